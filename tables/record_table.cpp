#include "record_table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <span>
#include <system_error>
#include <unordered_map>

namespace {

// Number columns: width and decimals of their texts in the record table.
struct NumberColumn {
  int width;
  int decimals;
};
constexpr NumberColumn kNumbers[RecordColumns] = {
    {0, 0},                                          // No.: record number, no blanks
    {0, 0}, {0, 0},                                  // Date, Time: not numbers
    {2, 0}, {2, 0}, {4, 0},                          // ML, AL, PAR
    {5, 3}, {5, 3}, {5, 3}, {5, 1}, {2, 0}, {5, 3},  // Ft, Fm', Yield, ETR, FR, Zoff
};
// Digits before the decimal mark a number field may have: beyond any record's (no column is wider
// than five characters), and small enough that the value in thousandths, doubled and scaled again
// when it is rounded to the column's decimals, stays far within 64-bit arithmetic.
constexpr std::size_t kMaxDigits = 6;

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw TableError(name + ", line " + std::to_string(line) + ": " + what + '.');
}

[[noreturn]] void FailFile(const std::string& name, const std::string& what) {
  throw TableError(name + ": " + what + '.');
}

[[noreturn]] void CannotRead(const std::string& name, int error) {
  FailFile(name, "cannot be read" + (error ? " (" + std::generic_category().message(error) + ")" : std::string()));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameHeading(std::string_view field, std::string_view heading) {
  field = Trim(field);
  return field.size() == heading.size() &&
         std::equal(field.begin(), field.end(), heading.begin(), [](char a, char b) { return Upper(a) == Upper(b); });
}

// Splits one line into its fields at sep; a field in double quotes may hold sep, and "" in it
// stands for one quote. Returns false for a quote that is not closed or text after a closing quote.
bool SplitFields(std::string_view line, char sep, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t pos = 0;
  for (;;) {
    std::string field;
    std::size_t start = pos;
    while (start < line.size() && line[start] == ' ') ++start;  // blanks before an opening quote
    if (start < line.size() && line[start] == '"') {
      pos = start + 1;
      for (;;) {
        if (pos >= line.size()) return false;
        if (line[pos] == '"') {
          if (pos + 1 < line.size() && line[pos + 1] == '"') {
            field += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        field += line[pos++];
      }
      while (pos < line.size() && line[pos] == ' ') ++pos;
      if (pos < line.size() && line[pos] != sep) return false;
    } else {
      const std::size_t end = std::min(line.find(sep, pos), line.size());
      field.assign(line.substr(pos, end - pos));
      pos = end;
    }
    fields.push_back(std::move(field));
    if (pos >= line.size()) return true;
    ++pos;  // the separator
  }
}

// A decimal number as the record table writes it: the text of the column's width and decimals.
// Takes a full stop or a comma as the decimal mark and any number of decimals the column's text
// holds (a spreadsheet drops trailing zeros); further decimals must be zeros, so that nothing is
// rounded. Returns false for anything else.
bool NumberText(std::string_view text, NumberColumn col, std::string& out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t mark = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, mark);
  const std::string_view frac = mark == std::string_view::npos ? std::string_view{} : text.substr(mark + 1);
  if (mark != std::string_view::npos && frac.empty() && whole.empty()) return false;
  if (whole.empty() && frac.empty()) return false;
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(frac) || whole.size() > kMaxDigits) return false;
  long long value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  long long den = 1;
  for (std::size_t i = 0; i < frac.size(); ++i) {
    if (static_cast<int>(i) < col.decimals) {
      value = value * 10 + (frac[i] - '0');
      den *= 10;
    } else if (frac[i] != '0') {
      return false;
    }
  }
  out = RatioText(negative ? -value : value, den, col.width, col.decimals);
  return true;
}

bool RecordNumberText(std::string_view text, std::string& out) {
  text = Trim(text);
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  out = IntText(value, 0);
  return true;
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Three two-character hexadecimal pairs joined by sep, as the instrument's clock bytes give them. A
// spreadsheet's date or time is taken back too: single digits ("9:07:42", "1.6.03") and, for a
// date, a four-digit year ("19.06.2003").
bool PairsText(std::string_view text, char sep, bool date, std::string& out) {
  text = Trim(text);
  out.clear();
  for (int part = 0; part < 3; ++part) {
    const std::size_t end = part < 2 ? text.find(sep) : text.size();
    if (end == std::string_view::npos) return false;
    std::string_view p = text.substr(0, end);
    text.remove_prefix(part < 2 ? end + 1 : end);
    if (date && part == 2 && p.size() == 4 && Digit(p[0]) && Digit(p[1])) p.remove_prefix(2);
    if (p.size() == 1 && Digit(p[0])) {
      out += '0';
      out += p[0];
    } else if (p.size() == 2 && HexDigit(Upper(p[0])) && HexDigit(Upper(p[1]))) {
      out += Upper(p[0]);
      out += Upper(p[1]);
    } else {
      return false;
    }
    if (part < 2) out += sep;
  }
  return true;
}

// The table's own texts of one line's twelve fields; Fail names the first field that is not one.
RecordRow RecordFromFields(const std::vector<std::string>& fields, const std::string& name, int line) {
  RecordRow row;
  for (std::size_t c = 0; c < RecordColumns; ++c) {
    const std::string& field = fields[c];
    const std::string& heading = RecordHeadings[c];
    if (Trim(field).empty()) Fail(name, line, heading + " is empty");
    bool ok = false;
    if (c == ColNo) {
      ok = RecordNumberText(field, row[c]);
      if (!ok) Fail(name, line, "No. \"" + field + "\" is not a record number");
    } else if (c == ColDate || c == ColTime) {
      ok = PairsText(field, c == ColDate ? '.' : ':', c == ColDate, row[c]);
      if (!ok) Fail(name, line, heading + " \"" + field + "\" is not a " + (c == ColDate ? "date" : "time"));
    } else {
      ok = NumberText(field, kNumbers[c], row[c]);
      if (!ok) {
        const int d = kNumbers[c].decimals;
        Fail(name, line,
             heading + " \"" + field + "\" is not a number" +
                 (d == 0 ? std::string(" without decimals")
                         : " with " + std::to_string(d) + (d == 1 ? " decimal" : " decimals")));
      }
    }
  }
  return row;
}

// The separator of the heading line: the one that splits it into the twelve headings.
bool HeadingSeparator(std::string_view line, char& sep) {
  std::vector<std::string> fields;
  for (char candidate : {',', ';', '\t'}) {
    if (!SplitFields(line, candidate, fields) || fields.size() != RecordColumns) continue;
    bool all = true;
    for (std::size_t c = 0; c < RecordColumns && all; ++c) all = SameHeading(fields[c], RecordHeadings[c]);
    if (all) {
      sep = candidate;
      return true;
    }
  }
  return false;
}

// The sort key of a row's date and time: year, month, day, hour, minute, second, two characters
// each. Texts of a clock that was never set (hexadecimal letters) sort after the digits.
std::string TimeKey(const RecordRow& r) {
  const std::string& d = r[ColDate];
  const std::string& t = r[ColTime];
  return d.substr(6, 2) + d.substr(3, 2) + d.substr(0, 2) + t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
}

// Every field but "No.", joined: what makes two rows the same record.
std::string Content(const RecordRow& r) {
  std::string s;
  for (std::size_t c = 1; c < RecordColumns; ++c) {
    s += r[c];
    s += ',';
  }
  return s;
}

}  // namespace

SavedTable ParseRecordTable(std::string_view bytes, const std::string& name) {
  SavedTable table;
  table.Name = name;
  if (bytes.empty()) FailFile(name, "the file is empty");
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  char sep = ',';
  bool headings = false;
  std::vector<std::string> fields;
  int line = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    ++line;
    // One line, ended by CR LF, LF or CR; its bytes must be those of a text.
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
      const auto b = static_cast<unsigned char>(bytes[end]);
      if ((b < 0x20 && b != '\t') || b >= 0x7F) {
        static constexpr char hex[] = "0123456789ABCDEF";
        Fail(name, line, std::string("byte 0x") + hex[b >> 4] + hex[b & 15] + ", not the text of a record table");
      }
      ++end;
    }
    const std::string_view text = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;

    if (Trim(text).empty()) continue;  // an empty line, as a spreadsheet leaves at the end
    if (!headings) {
      if (!HeadingSeparator(text, sep)) Fail(name, line, "not the heading line of a record table");
      headings = true;
      continue;
    }
    if (!SplitFields(text, sep, fields)) Fail(name, line, "a field in quotes is not closed");
    if (fields.size() != RecordColumns)
      Fail(name, line,
           std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + " where a record has 12");
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return Trim(f).empty(); })) continue;
    table.Records.push_back({RecordFromFields(fields, name, line), line});
  }
  if (!headings) FailFile(name, "no text but empty lines");
  return table;
}

std::string TableFileName(const std::filesystem::path& path) {
  // A folder named with a separator at its end is named by its last part too.
  const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
  const std::u8string name = (named.has_filename() ? named.filename() : named).u8string();
  return std::string(name.begin(), name.end());
}

SavedTable ReadRecordTable(const std::filesystem::path& path) {
  const std::string name = TableFileName(path);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) FailFile(name, "no such file");
  if (status.type() == std::filesystem::file_type::directory) FailFile(name, "a folder, not a file");
  if (!ec && status.type() != std::filesystem::file_type::regular) FailFile(name, "not a file");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > MaxTableFileSize)
    FailFile(name, std::to_string(size / (1024 * 1024)) + " MiB, too large for a record table");

  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) CannotRead(name, errno);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(ec ? 0 : size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew since its size was taken (or whose size the system does not know): the rest,
  // within the limit.
  char chunk[65536];
  while (in && bytes.size() <= MaxTableFileSize) {
    in.read(chunk, sizeof chunk);
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) CannotRead(name, errno);
  if (bytes.size() > MaxTableFileSize) FailFile(name, "too large for a record table");
  return ParseRecordTable(bytes, name);
}

std::string MergedTable::Summary() const {
  return Plural(Files.size(), "file", "files") + ", " + Plural(Records.size(), "record", "records") + ", " +
         Plural(Duplicates, "duplicate", "duplicates") + " dropped, " + Plural(Conflicts, "conflict", "conflicts");
}

std::string MergedTable::ConflictText(const MergedRecord& r) const {
  if (!r.Conflict()) return {};
  const auto where = [this](const RowSource& s) { return Files[s.File] + " line " + std::to_string(s.Line); };
  std::string text = r.Texts[ColDate] + ' ' + r.Texts[ColTime] + ": " + where(r.Source);
  for (std::size_t i = 0; i < r.ConflictsWith.size(); ++i)
    text += (i + 1 == r.ConflictsWith.size() && r.ConflictCount == r.ConflictsWith.size() ? " and " : ", ") +
            where(r.ConflictsWith[i]);
  if (r.ConflictCount > r.ConflictsWith.size())
    text += " and " + Plural(r.ConflictCount - r.ConflictsWith.size(), "other row", "other rows");
  return text + " hold different records.";
}

MergedTable MergeTables(std::vector<SavedTable> tables) {
  MergedTable merged;
  struct Entry {
    SavedRecord* record;
    std::size_t file;
    std::string key;
  };
  std::vector<Entry> entries;
  std::size_t total = 0;
  for (const SavedTable& t : tables) total += t.Records.size();
  entries.reserve(total);
  for (std::size_t f = 0; f < tables.size(); ++f) {
    merged.Files.push_back(tables[f].Name);
    for (SavedRecord& r : tables[f].Records) entries.push_back({&r, f, TimeKey(r.Texts)});
  }
  // In file and line order already: a stable sort keeps it among rows of one date and time.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  merged.Records.reserve(entries.size());
  std::unordered_map<std::string, std::size_t> takenFrom;  // content of a row taken -> its file
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first;
    while (last < entries.size() && entries[last].key == entries[first].key) ++last;
    // One date and time. Equal rows of one file are all taken, so a content taken comes from one
    // file only; a row of another file with that content is a duplicate.
    takenFrom.clear();
    const std::size_t groupStart = merged.Records.size();
    for (std::size_t i = first; i < last; ++i) {
      const Entry& e = entries[i];
      const auto [at, fresh] = takenFrom.try_emplace(Content(e.record->Texts), e.file);
      if (!fresh && at->second != e.file) {
        ++merged.Duplicates;
        continue;
      }
      MergedRecord m;
      m.Texts = std::move(e.record->Texts);
      m.Source = {e.file, e.record->Line};
      merged.Records.push_back(std::move(m));
    }
    // Rows kept from different files at one date and time differ: each conflicts with those of
    // the other files.
    const auto group = std::span(merged.Records).subspan(groupStart);
    bool conflict = false;
    if (group.size() > 1) {
      std::unordered_map<std::size_t, std::size_t> perFile;
      for (const MergedRecord& m : group) ++perFile[m.Source.File];
      if (perFile.size() > 1) {
        conflict = true;
        for (MergedRecord& m : group) {
          m.ConflictCount = group.size() - perFile[m.Source.File];
          for (const MergedRecord& other : group) {
            if (m.ConflictsWith.size() == MaxConflictsNamed) break;
            if (other.Source.File != m.Source.File) m.ConflictsWith.push_back(other.Source);
          }
        }
      }
    }
    if (conflict) ++merged.Conflicts;
    first = last;
  }
  return merged;
}
