#pragma once
// Saved record tables read back, and several of them merged into one.
//
// A saved table is the file Save as CSV writes (a heading line, then one line of twelve fields a
// record, CR LF, "" for an empty cell) or the same table after a spreadsheet has saved it again
// (LF line ends, a UTF-8 byte-order mark, fields in double quotes, semicolons with decimal commas,
// leading blanks trimmed, trailing zeros dropped, empty lines). Every record comes back as the
// record table's own texts, with their widths and decimals, so that rows from either kind of file
// compare and save exactly like downloaded ones. Reading never writes to the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

// A file that is no record table. The message names the file and, where there is one, the first
// line that is not part of a record table, for example "june.csv, line 7: 9 fields where a record
// has 12."
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files above this size are refused unread: a full instrument memory saves as 16 kB, and a hundred
// thousand merged records as about 6.5 MB.
inline constexpr std::uintmax_t MaxTableFileSize = 64u * 1024u * 1024u;

struct SavedRecord {
  RecordRow Texts;
  int Line = 0;  // line of the file, from 1 (the heading line)
};

struct SavedTable {
  std::string Name;  // the file's name, as messages and tool tips show it
  // The records in the order of the file. Rows whose every cell is empty (the unfilled rows of a
  // table saved before any download) are no records and are left out.
  std::vector<SavedRecord> Records;
};

// Reads the bytes of a saved table; name is the file's name for the messages. Throws TableError.
SavedTable ParseRecordTable(std::string_view bytes, const std::string& name);

// Reads the file at path (opened for reading only). Throws TableError, naming the file, for a file
// that is missing, a folder, unreadable, empty, too large, or no record table.
SavedTable ReadRecordTable(const std::filesystem::path& path);

// The name messages give a file: its last path component.
std::string TableFileName(const std::filesystem::path& path);

// Where a row of a merged table comes from.
struct RowSource {
  std::size_t File = 0;  // index into the tables merged
  int Line = 0;
};

struct MergedRecord {
  RecordRow Texts;  // as in its file, record number included
  RowSource Source;
  // Rows of other files kept beside this one at the same date and time with other values (at
  // most MaxConflictsNamed of them; ConflictCount counts them all). Empty when there is none.
  std::vector<RowSource> ConflictsWith;
  std::size_t ConflictCount = 0;
  bool Conflict() const { return ConflictCount > 0; }
};

inline constexpr std::size_t MaxConflictsNamed = 4;

struct MergedTable {
  std::vector<std::string> Files;  // names of the tables merged, in order
  std::vector<MergedRecord> Records;
  std::size_t Duplicates = 0;  // rows dropped as equal, but for "No.", to a row of another file
  std::size_t Conflicts = 0;   // dates and times at which files hold differing records

  // "3 files, 412 records, 120 duplicates dropped, 2 conflicts"
  std::string Summary() const;
  // The tool tip of a conflicting row, naming its file and the others, e.g. "19.06.03 15:07:42:
  // june.csv line 7 and july.csv line 3 hold different records."; empty for a row without one.
  std::string ConflictText(const MergedRecord& r) const;
};

// Merges tables into one, rows ordered by date and time, then by file and line. A row equal in
// every field but "No." to a row of another file already taken is dropped as a duplicate; rows of
// different files at the same date and time that differ otherwise are all kept, as conflicts.
// Rows of one file are the distinct records of one download and are all kept. The tables' rows
// move into the merged table.
MergedTable MergeTables(std::vector<SavedTable> tables);
