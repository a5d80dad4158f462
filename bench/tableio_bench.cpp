// Times the two outputs of a full record table (255 records, 256 rows): writing the CSV file
// and laying out and printing the pages to PDF. Prints the median of several runs.
#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "csv_file.h"
#include "table_print.h"

namespace {

// Builds the header and 255 data rows, 256 rows in all, from k alone, so every run prints the same
// table; for k = 7 the date is "08.08.25" and the time "08:07:49".
QList<QStringList> FullTable() {
  QList<QStringList> rows{{"No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"}};
  for (int k = 1; k <= 255; ++k) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // ft lies in 300..999, and fm adds 200 to 1099 more, so fm is always above ft and Yield
    // (fm-ft)/fm stays between 0 and 1; for k = 1, ft = 337, fm = 590 and Yield prints "0.429".
    const int ft = 300 + (k * 37) % 700;
    const int fm = ft + 200 + (k * 53) % 900;
    rows.append({QString::number(k), two(1 + k % 28) + "." + two(1 + k % 12) + ".25",
                 two(8 + k / 30) + ":" + two(k % 60) + ":" + two((k * 7) % 60), QStringLiteral("%1").arg(1 + k % 12, 2),
                 QStringLiteral("%1").arg(k % 10, 2), QStringLiteral("%1").arg(50 * (k % 20), 4),
                 QStringLiteral("%1").arg(ft / 1000.0, 5, 'f', 3), QStringLiteral("%1").arg(fm / 1000.0, 5, 'f', 3),
                 QStringLiteral("%1").arg(double(fm - ft) / fm, 5, 'f', 3),
                 QStringLiteral("%1").arg(50 * (k % 20) * double(fm - ft) / fm * 0.42, 5, 'f', 1),
                 QStringLiteral("%1").arg(k % 16, 2), QStringLiteral("%1").arg((k % 90) / 1000.0, 5, 'f', 3)});
  }
  return rows;
}

// Times each run on the steady clock, sorts the times and takes the element at size/2, the true
// middle for an odd count (index 10 of 21, index 5 of 11); runs must be at least 1, since with
// none ms is empty.
double MedianMs(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QList<QStringList> rows = FullTable();

  const QString csv = dir.filePath("full.csv");
  // Kept out of the median so that costs paid only on the first call do not count.
  WriteCsvFile(csv, rows);  // warm-up
  const double csv_ms = MedianMs(21, [&] { WriteCsvFile(csv, rows); });

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("full.pdf"));
  PrintTable(printer, rows);  // warm-up: fonts loaded once per process
  // The page count is laid out once outside the timed runs and serves only the report.
  const int pages = LayoutTable(printer, rows).PageCount();
  // Every timed run prints to the same printer and output file.
  const double print_ms = MedianMs(11, [&] { PrintTable(printer, rows); });

  // The size is read after the last timed run, so it is that of the file as the final write left
  // it.
  std::printf("csv  : 256 rows, %lld bytes, median %.2f ms over 21 runs (target < 5 ms)\n",
              static_cast<long long>(QFileInfo(csv).size()), csv_ms);
  std::printf("print: 256 rows, %d pages to PDF, median %.1f ms over 11 runs (target < 300 ms)\n", pages, print_ms);
  return 0;
}
