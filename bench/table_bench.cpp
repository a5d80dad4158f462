// Saved record tables at the desk: ten downloads of a full instrument memory (255 records each,
// every one overlapping the one before, as downloads saved without clearing do) read and merged;
// one file of 100 000 records read and merged, with the peak memory of that alone; and the same
// table filled into a record window.
#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "fake_prompts.h"
#include "program_font.h"
#include "record_form.h"
#include "record_table.h"
#include "records.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

Byte Bcd(int v) { return static_cast<Byte>((v / 10) * 16 + v % 10); }

// Record k of an instrument that measures every minute from 1 January 2003, as Save as CSV writes it.
std::string RecordLine(int k, int no) {
  const int minutes = k;
  const int day = minutes / 1440, hour = minutes / 60 % 24, minute = minutes % 60;
  const Byte b = static_cast<Byte>(k);
  const MeasurementRecord r = MeasurementRecord::FromLines(
      {static_cast<Byte>(no), Bcd(1 + day % 28), Bcd(1 + day / 28 % 12), Bcd(3 + day / 336), Bcd(hour), Bcd(minute),
       Bcd(k % 60), 0},
      {static_cast<Byte>(2 + k % 3), b, static_cast<Byte>(8 + k % 5), static_cast<Byte>(k * 7),
       static_cast<Byte>(1 + k % 12), static_cast<Byte>(k % 12), static_cast<Byte>(k % 16), b});
  const RecordRow row = RecordTexts(r);
  std::string line;
  for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "," : "") + row[c];
  return line + "\r\n";
}

void WriteTable(const std::string& path, int first, int count) {
  std::ofstream out(path, std::ios::binary);
  out << "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n";
  for (int k = 0; k < count; ++k) out << RecordLine(first + k, 1 + k % 255);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetProgramFont();  // the windows as the program shows them
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;

  // 100 000 records first, while the process holds little else.
  const std::string big = dir.filePath("big.csv").toStdString();
  WriteTable(big, 0, 100000);
  const bool peakKnown = bench::ResetPeak();
  const double before = bench::PeakMiB();
  auto start = Clock::now();
  MergedTable merged = MergeTables({ReadRecordTable(big)});
  const double bigMs = Ms(start);
  const double bigPeak = bench::PeakMiB();
  std::printf(
      "big  : 1 file of 100000 records (%.1f MB) read and merged in %.0f ms (target < 1000 ms), "
      "peak %.1f MiB of which %.1f MiB for the table%s (target < 200 MiB)\n",
      static_cast<double>(std::ifstream(big, std::ios::ate | std::ios::binary).tellg()) / 1e6, bigMs, bigPeak,
      bigPeak - before, peakKnown ? "" : " (peak not resettable here)");

  std::vector<std::string> files;
  for (int f = 0; f < 10; ++f) {
    files.push_back(dir.filePath(QString("download_%1.csv").arg(f)).toStdString());
    WriteTable(files.back(), 100 * f, 255);  // 155 records of the one before, 100 new
  }
  std::vector<double> ms;
  std::size_t records = 0, duplicates = 0;
  for (int run = 0; run < 21; ++run) {
    start = Clock::now();
    std::vector<SavedTable> tables;
    for (const std::string& f : files) tables.push_back(ReadRecordTable(f));
    const MergedTable m = MergeTables(tables);
    ms.push_back(Ms(start));
    records = m.Records.size();
    duplicates = m.Duplicates;
  }
  std::printf(
      "merge: 10 files of 255 records to %zu records, %zu duplicates dropped, median %.2f ms over 21 runs "
      "(target < 50 ms)\n",
      records, duplicates, bench::Median(ms));

  // The big table in a record window: the table widget holds a text item per cell.
  FakePrompts prompts;
  bench::ResetPeak();
  const double beforeWindow = bench::PeakMiB();
  start = Clock::now();
  {
    TRecordForm window(std::move(merged), prompts);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    const double windowMs = Ms(start);
    std::printf("window: the 100000 records filled into a record window in %.0f ms, peak %.1f MiB (%.1f MiB more)\n",
                windowMs, bench::PeakMiB(), bench::PeakMiB() - beforeWindow);
  }
  return 0;
}
