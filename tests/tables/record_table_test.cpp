// Saved record tables read back: the program's own file byte for byte, the copies spreadsheets
// save of it, the files that are no record table, and several downloads merged into one.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "csv_file.h"
#include "record_table.h"
#include "records.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFiles = QELT_TABLE_FILES;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The record table of a saved table as Save as CSV takes it: the headings, then the records.
QList<QStringList> TableRows(const SavedTable& t) {
  QList<QStringList> rows;
  QStringList headings;
  for (const std::string& h : RecordHeadings) headings.append(QString::fromStdString(h));
  rows.append(headings);
  for (const SavedRecord& r : t.Records) {
    QStringList row;
    for (const std::string& text : r.Texts) row.append(QString::fromStdString(text));
    rows.append(row);
  }
  return rows;
}

std::vector<RecordRow> Rows(const SavedTable& t) {
  std::vector<RecordRow> rows;
  for (const SavedRecord& r : t.Records) rows.push_back(r.Texts);
  return rows;
}

// A full instrument memory, every record decoded as a download decodes it.
QList<QStringList> FullMemoryTable() {
  QList<QStringList> rows;
  QStringList headings;
  for (const std::string& h : RecordHeadings) headings.append(QString::fromStdString(h));
  rows.append(headings);
  for (int k = 1; k <= 255; ++k) {
    const auto b = [](int v) { return static_cast<Byte>(v); };
    const MeasurementRecord r = MeasurementRecord::FromLines(
        {b(k), b(0x01 + k % 0x28), 0x06, 0x24, b(k % 0x24), b(k % 0x60), b(k * 7 % 0x60), 0},
        {b(k % 7), b(k * 13), b(0x08 + k % 5), b(k * 29), b((k * 37) % 256), b(k % 12), b(k % 16), b(k)});
    QStringList row;
    for (const std::string& text : RecordTexts(r)) row.append(QString::fromStdString(text));
    rows.append(row);
  }
  return rows;
}

std::string Message(const std::function<void()>& read) {
  try {
    read();
  } catch (const TableError& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(RecordTable, FullMemorySavedByTheProgramOpensAndSavesAgainByteForByte) {
  const QByteArray saved = CsvBytes(FullMemoryTable());
  const SavedTable table = ParseRecordTable(std::string_view(saved.constData(), saved.size()), "june.csv");
  ASSERT_EQ(table.Records.size(), 255u);
  EXPECT_EQ(table.Records.front().Line, 2);
  EXPECT_EQ(CsvBytes(TableRows(table)), saved);
  // The same through the file, as the windows read it.
  EXPECT_EQ(CsvBytes(TableRows(ReadRecordTable(kFiles / "saved.csv"))).toStdString(), Bytes(kFiles / "saved.csv"));
}

TEST(RecordTable, SpreadsheetCopiesOpenToTheProgramsOwnTexts) {
  const SavedTable saved = ReadRecordTable(kFiles / "saved.csv");
  ASSERT_EQ(saved.Records.size(), 9u);
  EXPECT_EQ(saved.Records[1].Texts[3], " 6");  // ML keeps its width
  // LF, every field quoted, blanks trimmed and trailing zeros dropped ("0.12", "25");
  // semicolons, decimal commas, a byte-order mark, four-digit years and one-digit hours, empty
  // lines at the end; the same with quotes and a line of empty fields.
  for (const char* copy : {"spreadsheet_lf_quoted.csv", "spreadsheet_de.csv", "spreadsheet_de_quoted.csv"}) {
    SCOPED_TRACE(copy);
    const SavedTable t = ReadRecordTable(kFiles / copy);
    EXPECT_EQ(Rows(t), Rows(saved));
    EXPECT_EQ(CsvBytes(TableRows(t)).toStdString(), Bytes(kFiles / "saved.csv"));
  }
}

TEST(RecordTable, FieldsTurnedBackIntoTheirColumnsTexts) {
  const std::string heading = "No.;Date;Time;ML;AL;PAR;Ft;Fm';Yield;ETR;FR;Zoff\n";
  struct Case {
    const char* line;
    RecordRow texts;
  };
  const Case cases[] = {
      {"7;1.6.03;9:5:0;5;3;119;0,5;1;0,5;25;7;0,12",
       {"7", "01.06.03", "09:05:00", " 5", " 3", " 119", "0.500", "1.000", "0.500", " 25.0", " 7", "0.120"}},
      // More decimals than the column's are taken when they are zeros; a clock never set keeps its
      // hexadecimal letters.
      {"255;3F.0a.FF;FF:FF:FF;127;12;1877;40.9590;0.0000;.5;788.3;15;2.55",
       {"255", "3F.0A.FF", "FF:FF:FF", "127", "12", "1877", "40.959", "0.000", "0.500", "788.3", "15", "2.550"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SavedTable t = ParseRecordTable(heading + c.line, "t.csv");
    ASSERT_EQ(t.Records.size(), 1u);
    EXPECT_EQ(t.Records[0].Texts, c.texts);
  }
}

TEST(RecordTable, BlankRowsOfATableNeverFilledAreNoRecords) {
  const SavedTable t = ReadRecordTable(kFiles / "never_filled.csv");
  EXPECT_TRUE(t.Records.empty());
  EXPECT_TRUE(ParseRecordTable("No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n", "h.csv").Records.empty());
}

TEST(RecordTable, FilesThatAreNoRecordTableGetTheirMessage) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"short_line.csv", "short_line.csv, line 7: 9 fields where a record has 12."},
      {"other_table.csv", "other_table.csv, line 1: not the heading line of a record table."},
      {"bad_number.csv", "bad_number.csv, line 4: Ft \"0.5x\" is not a number with 3 decimals."},
      {"empty.csv", "empty.csv: the file is empty."},
      {"binary.csv", "binary.csv, line 1: byte 0x89, not the text of a record table."},
      {"missing.csv", "missing.csv: no such file."},
  };
  for (const auto& c : cases) EXPECT_EQ(Message([&] { ReadRecordTable(kFiles / c.file); }), c.message);
  EXPECT_EQ(Message([&] { ReadRecordTable(kFiles); }), "files: a folder, not a file.");
  // A read that fails after the file has opened (at offset 0 the process's memory map has nothing).
  EXPECT_EQ(Message([&] { ReadRecordTable("/proc/self/mem"); }), "mem: cannot be read (Input/output error).");

  const std::string heading = "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n";
  const struct {
    std::string bytes;
    const char* message;
  } texts[] = {
      {"\n\n  \n", "t.csv: no text but empty lines."},
      {heading + "1,\"19.06.03,15:07:42, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120\r\n",
       "t.csv, line 2: a field in quotes is not closed."},
      {heading + "1,19.06.03,15:07:42, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120,\r\n",
       "t.csv, line 2: 13 fields where a record has 12."},
      {heading + "1,19.06.03,, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120\r\n", "t.csv, line 2: Time is empty."},
      {heading + "1,2003-06-19,15:07:42, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120\r\n",
       "t.csv, line 2: Date \"2003-06-19\" is not a date."},
      {heading + "1,19.06.03,15:07:42, 5, 3, 119.5,0.500,1.000,0.500, 25.0, 7,0.120\r\n",
       "t.csv, line 2: PAR \" 119.5\" is not a number without decimals."},
      {heading + "-1,19.06.03,15:07:42, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120\r\n",
       "t.csv, line 2: No. \"-1\" is not a record number."},
      {heading + "1,19.06.03,15:07:42, 5, 3, 119,0.500,1.000,0.500, 25.04, 7,0.120\r\n",
       "t.csv, line 2: ETR \" 25.04\" is not a number with 1 decimal."},
      // Far more digits than any record's value: refused before any arithmetic on it could overflow.
      {heading + "1,19.06.03,15:07:42, 5, 3, 119,0.500,1.000,6001390906420.611, 25.0, 7,0.120\r\n",
       "t.csv, line 2: Yield \"6001390906420.611\" is not a number with 3 decimals."},
  };
  for (const auto& c : texts) EXPECT_EQ(Message([&] { ParseRecordTable(c.bytes, "t.csv"); }), c.message);
}

TEST(RecordTable, ThreeOverlappingDownloadsMergeWithDuplicatesDroppedAndTheConflictKept) {
  std::vector<SavedTable> tables;
  for (const char* f : {"download_1.csv", "download_2.csv", "download_3.csv"})
    tables.push_back(ReadRecordTable(kFiles / f));
  const MergedTable m = MergeTables(tables);
  EXPECT_EQ(m.Summary(), "3 files, 27 records, 9 duplicates dropped, 1 conflict");
  ASSERT_EQ(m.Records.size(), 27u);
  // Ordered by date and time: the first morning from the first file (its duplicates in the second
  // dropped), then the second morning, the third file's records among the second file's.
  EXPECT_EQ(m.Records[0].Source.File, 0u);
  EXPECT_EQ(m.Records[8].Texts[2], "09:08:56");
  EXPECT_EQ(m.Records[9].Texts[1], "20.06.03");
  for (std::size_t i = 1; i < m.Records.size(); ++i) {
    const RecordRow &a = m.Records[i - 1].Texts, &b = m.Records[i].Texts;
    EXPECT_LE(a[1].substr(6) + a[1].substr(3, 2) + a[1].substr(0, 2) + a[2],
              b[1].substr(6) + b[1].substr(3, 2) + b[1].substr(0, 2) + b[2]);
  }
  std::vector<const MergedRecord*> marked;
  for (const MergedRecord& r : m.Records)
    if (r.Conflict()) marked.push_back(&r);
  ASSERT_EQ(marked.size(), 2u);
  // Same date and time: by file, so the second file's record 18 comes before the third's record 1.
  EXPECT_EQ(marked[0]->Texts[0], "18");
  EXPECT_EQ(marked[1]->Texts[0], "1");
  EXPECT_EQ(m.ConflictText(*marked[0]),
            "20.06.03 11:08:56: download_2.csv line 19 and download_3.csv line 2 hold different records.");
  EXPECT_EQ(m.ConflictText(*marked[1]),
            "20.06.03 11:08:56: download_3.csv line 2 and download_2.csv line 19 hold different records.");
  EXPECT_EQ(m.ConflictText(m.Records[0]), "");
}

TEST(RecordTable, MergeDropsOnlyRowsOfAnotherFileAndNamesManyConflictsInShort) {
  const std::string heading = "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n";
  const auto row = [](int no, const char* ft) {
    return std::to_string(no) + ",19.06.03,15:07:42, 5, 3, 119," + ft + ",1.000,0.500, 25.0, 7,0.120\r\n";
  };
  // One download holding two equal records keeps both; the same table again is dropped whole,
  // record numbers aside.
  const SavedTable twice = ParseRecordTable(heading + row(1, "0.500") + row(2, "0.500"), "a.csv");
  const SavedTable again = ParseRecordTable(heading + row(7, "0.500"), "b.csv");
  MergedTable m = MergeTables({twice, again});
  EXPECT_EQ(m.Summary(), "2 files, 2 records, 1 duplicate dropped, 0 conflicts");

  std::vector<SavedTable> tables;
  for (int f = 0; f < 7; ++f)
    tables.push_back(
        ParseRecordTable(heading + row(1, ("0.50" + std::to_string(f)).c_str()), "f" + std::to_string(f) + ".csv"));
  m = MergeTables(tables);
  EXPECT_EQ(m.Summary(), "7 files, 7 records, 0 duplicates dropped, 1 conflict");
  EXPECT_EQ(m.ConflictText(m.Records[0]),
            "19.06.03 15:07:42: f0.csv line 2, f1.csv line 2, f2.csv line 2, f3.csv line 2, f4.csv line 2 and 2 other "
            "rows hold different records.");
  EXPECT_EQ(MergeTables({}).Summary(), "0 files, 0 records, 0 duplicates dropped, 0 conflicts");
}

}  // namespace
