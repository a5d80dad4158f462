#pragma once
// The records of the record table as the analysis reads them: from the texts of a row's twelve
// columns ("No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"),
// exactly as the table (and so the CSV file) shows them.

#include <string>
#include <vector>

struct TableRecord {
  std::size_t Row = 0;  // the place of the row among the rows read
  int RecNo = 0;
  std::string Date;  // "dd.mm.yy", without blanks
  std::string Time;  // "hh:mm:ss"
  // The date and time as seconds since 1 January 2000, 00:00:00 (the instrument's years are those of
  // this century); only when Timed.
  bool Timed = false;
  long long Seconds = 0;
  // Values of the number columns; NaN where the text is not a number.
  double Al = 0.0;
  double Par = 0.0;
  double Ft = 0.0;
  double Fm = 0.0;  // the record's Fm' (Fm for a dark-adapted record)
  double Etr = 0.0;
  std::string ParText;  // as the table shows it, without blanks
};

// The row's record, or false when the row is none (no record number: the heading, an empty row).
bool ReadRecord(const std::vector<std::string>& row, std::size_t place, TableRecord& record);
// The records among the rows, in their order.
std::vector<TableRecord> ReadRecords(const std::vector<std::vector<std::string>>& rows);
