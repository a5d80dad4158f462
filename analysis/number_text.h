#pragma once
// Numbers as the analysis writes them in windows, copied text and files: a full stop and no
// grouping whatever the desktop's locale (std::to_chars and std::from_chars never consult it), and
// the number texts of the record table read back the same way.

#include <string>
#include <string_view>
#include <vector>

// Fixed decimals, rounded: FixedText(0.4567, 3) is "0.457". A value that rounds to zero is written
// without a minus sign.
std::string FixedText(double value, int decimals);
// Significant digits as the C library's "%g" gives them: GeneralText(571.4286, 5) is "571.43",
// GeneralText(1e-7, 5) is "1e-07".
std::string GeneralText(double value, int digits = 5);
// The number of a record-table text: blanks around it are allowed, anything else is not. Only
// finite numbers are numbers.
bool ParseNumber(std::string_view text, double& value);
// One line of a table written as text: the fields joined by separator and ended by lineEnd. A field
// holding the separator or a double quote is put in double quotes, its own quotes doubled.
std::string FieldsLine(const std::vector<std::string>& fields, char separator, const char* lineEnd);
// The text without the blanks around it (the table's texts are right-aligned with blanks).
std::string_view Trimmed(std::string_view text);
