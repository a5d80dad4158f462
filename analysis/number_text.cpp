/*
 * Formats and parses numbers with std::to_chars and std::from_chars, and joins fields into one
 * quoted text line. Chars is the only formatting path. A conversion that fails, for example
 * because the buffer is too small, gives an empty string rather than a partial one.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>

namespace {

std::string Chars(double value, std::chars_format format, int precision) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

}  // namespace

std::string FixedText(double value, int decimals) {
  std::string text = Chars(value, std::chars_format::fixed, decimals);
  // At three decimals, -0.0004 becomes "-0.000". A text made only of minus signs, zeros and the
  // point loses its sign.
  if (!text.empty() && text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);  // -0.000
  return text;
}

std::string GeneralText(double value, int digits) {
  if (value == 0.0) return "0";  // never "-0"
  return Chars(value, std::chars_format::general, digits);
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool ParseNumber(std::string_view text, double& value) {
  text = Trimmed(text);
  if (text.empty()) return false;
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, v);
  // The ptr != end test rejects text with anything after the number, such as "12 3". The last test
  // rejects an infinity or a NaN that parsed successfully.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FieldsLine(const std::vector<std::string>& fields, char separator, const char* lineEnd) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) line += separator;
    const std::string& f = fields[k];
    if (f.find(separator) == std::string::npos && f.find('"') == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    // With separator ';', the field a"b becomes "a""b".
    for (char c : f) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + lineEnd;
}
