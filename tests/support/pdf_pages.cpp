/*
 * Reads a printed PDF back by running the poppler tools as child processes and parsing their
 * standard output.
 */
#include "pdf_pages.h"

#include <QProcess>
#include <QRegularExpression>

QString ToolOutput(const char* program, const QStringList& args) {
  QProcess p;
  p.start(QString::fromLocal8Bit(program), args);
  // A tool still running after 120 s gives an empty string.
  if (!p.waitForFinished(120000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList PdfPages(const QString& pdf) {
  QStringList pages = ToolOutput(QELT_PDFTOTEXT, {"-layout", pdf, "-"}).split(QLatin1Char('\f'));
  // A trailing form feed leaves a blank last piece, which is dropped so it does not count as a
  // page.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

QList<QSizeF> PdfPageSizes(const QString& pdf) {
  static const QRegularExpression size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
  QList<QSizeF> sizes;
  // The range 1 to 1000 makes pdfinfo print one size line per page, each matched in page order.
  auto it = size.globalMatch(ToolOutput(QELT_PDFINFO, {"-f", "1", "-l", "1000", pdf}));
  while (it.hasNext()) {
    const auto m = it.next();
    sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return sizes;
}
