/*
 * Turns the table's text rows into TableRecords. ReadRecords walks every row and keeps those
 * ReadRecord accepts, which needs at least RecordColumns texts and an integer record number, so
 * the heading and empty rows drop out. A date and time of exact "dd.mm.yy" and "hh:mm:ss" form
 * that names a real day becomes seconds since 2000, and number columns that do not parse hold NaN.
 */
#include "table_records.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <string_view>

#include "number_text.h"
#include "record_columns.h"

namespace {

bool Integer(std::string_view text, int& value) {
  text = Trimmed(text);
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // The whole trimmed text must be the integer: "12a" fails because ptr stops before end, and an
  // empty text fails.
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// "a<sep>b<sep>c" of two-digit integers.
bool Triple(std::string_view text, char sep, int (&parts)[3]) {
  // Only the fixed eight-character form passes, so "5.3.25" or a date with blanks is left untimed.
  if (text.size() != 8 || text[2] != sep || text[5] != sep) return false;
  for (int k = 0; k < 3; ++k)
    if (!Integer(text.substr(static_cast<std::size_t>(3 * k), 2), parts[k]) || parts[k] < 0) return false;
  return true;
}

double NumberOr(std::string_view text) {
  double v = 0.0;
  return ParseNumber(text, v) ? v : std::nan("");
}

}  // namespace

bool ReadRecord(const std::vector<std::string>& row, std::size_t place, TableRecord& r) {
  if (row.size() < RecordColumns || !Integer(row[ColNo], r.RecNo)) return false;
  r.Row = place;
  r.Date = std::string(Trimmed(row[ColDate]));
  r.Time = std::string(Trimmed(row[ColTime]));
  int d[3], t[3];
  // Reset on every row because ReadRecords passes the same record for each row.
  r.Timed = false;
  if (Triple(r.Date, '.', d) && Triple(r.Time, ':', t) && t[0] < 24 && t[1] < 60 && t[2] < 60) {
    using namespace std::chrono;
    const year_month_day day{year(2000 + d[2]), month(static_cast<unsigned>(d[1])),
                             std::chrono::day(static_cast<unsigned>(d[0]))};
    // A triple that names no day, such as 31.02.25, leaves the record untimed.
    if (day.ok()) {
      const auto days = (sys_days(day) - sys_days(year(2000) / January / 1)).count();
      // For example, 02.01.00 at 12:00:00 is 1 day after the start, so 86400 + 43200 = 129600
      // seconds.
      r.Seconds = days * 86400LL + t[0] * 3600LL + t[1] * 60LL + t[2];
      r.Timed = true;
    }
  }
  r.Al = NumberOr(row[ColAl]);
  r.Par = NumberOr(row[ColPar]);
  r.Ft = NumberOr(row[ColFt]);
  r.Fm = NumberOr(row[ColFm]);
  r.Etr = NumberOr(row[ColEtr]);
  r.ParText = std::string(Trimmed(row[ColPar]));
  return true;
}

std::vector<TableRecord> ReadRecords(const std::vector<std::vector<std::string>>& rows) {
  std::vector<TableRecord> records;
  records.reserve(rows.size());
  TableRecord r;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (ReadRecord(rows[k], k, r)) records.push_back(r);
  return records;
}
