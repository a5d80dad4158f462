// The record table's printed pages, printed to PDF and read back with the poppler tools: where
// each text stands (pdftotext -bbox gives every word's box in points), the page texts, the
// orientation, the fonts and the errors of a printer that cannot be used.
#include "table_print.h"
#include "link_state_guard.h"
#include "pdf_pages.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The twelve column headings of a record table; Table puts them as row 0, and the layout tests
// look for them by text.
const QStringList kHeadings = {"No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"};

// One record row whose texts, blanks included, are the same for every k except No. and the time's
// minutes, which are k % 60 padded to two digits: k = 75 gives "15:15:42".
QStringList Record(int k) {
  return {QString::number(k),
          "19.06.03",
          QStringLiteral("15:%1:42").arg(k % 60, 2, 10, QChar('0')),
          " 5",
          " 3",
          " 119",
          "0.500",
          "1.000",
          "0.500",
          " 25.0",
          " 7",
          "0.120"};
}

// The heading row followed by records 1 to records, so Table(0) is the heading row alone and
// Table(255) has 256 rows.
QList<QStringList> Table(int records) {
  QList<QStringList> rows{kHeadings};
  for (int k = 1; k <= records; ++k) rows.append(Record(k));
  return rows;
}

// The same margin on all four sides, set in SetUp.
constexpr double kMarginMm = 10;
// 72 points to the inch of 25.4 mm: 10 mm is about 28.35 pt.
double MmToPt(double mm) { return mm * 72.0 / 25.4; }

struct Word {
  QString text;
  double x0, y0, x1, y1;  // points from the page's top-left corner
};
struct Page {
  double width = 0, height = 0;
  QList<Word> words;
};

// Runs pdftotext with "-" as its output so the bbox HTML comes back as text; the one pattern
// matches page and word tags in document order, so each word joins the last page opened before it.
QList<Page> ReadPages(const QString& pdf) {
  const QString html = ToolOutput(QELT_PDFTOTEXT, {"-bbox", pdf, "-"});
  static const QRegularExpression tag(
      R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  QList<Page> pages;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // Group 1 is only filled when the page alternative matched; a word tag seen before any page
    // tag is dropped.
    if (!m.captured(1).isEmpty()) {
      pages.append({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
    } else if (!pages.isEmpty()) {
      QString text = m.captured(7);
      // Only these two entities are turned back; any other stays as pdftotext wrote it.
      text.replace("&apos;", "'").replace("&amp;", "&");
      pages.last().words.append({text, m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(),
                                 m.captured(6).toDouble()});
    }
  }
  return pages;
}

// The first word with exactly this text, in pdftotext's order, or nullptr; the pointer is into
// page.words and lives as long as the page.
const Word* Find(const Page& page, const QString& text) {
  for (const Word& w : page.words)
    if (w.text == text) return &w;
  return nullptr;
}

// Device pixels of the printer in points.
double PxToPt(const QPrinter& printer, double px) { return px * 72.0 / printer.resolution(); }

// Each test prints to table.pdf in its own temporary folder on A4 with 10 mm margins, under a
// fixed clock and '/' as the date separator.
class TablePrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(m_tmp.isValid());
    DateSeparator = '/';
    // The clock reads 14:05:33 on 10 December 2025, and the footer shows it as "14:05" and
    // "10/12/2025".
    SetPcClock([] {
      PcTime t;
      t.Year = 2025, t.Month = 12, t.Day = 10, t.Hour = 14, t.Minute = 5, t.Second = 33;
      return t;
    });
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    m_printer.setOutputFileName(m_tmp.filePath("table.pdf"));
    m_printer.setPageSize(QPageSize(QPageSize::A4));
    m_printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
  }
  QList<Page> Print(const QList<QStringList>& rows) {
    PrintTable(m_printer, rows);
    return ReadPages(m_printer.outputFileName());
  }
  // Footer words lie below this line, rows above it (the footer reserve is some 17 mm).
  double FooterTop() const { return Area().bottom() - MmToPt(16); }
  // The printable area in points of the page, as the printer has it (Qt rounds the margins).
  QRectF Area() const { return m_printer.pageLayout().paintRect(QPageLayout::Point); }

  // Declared first, so it is constructed before SetUp changes the separator or the clock.
  const LinkStateGuard m_kept;  // the date separator and the PC clock
  QTemporaryDir m_tmp;
  // At high resolution device pixels are not points, so every font measure in the tests goes
  // through PxToPt.
  QPrinter m_printer{QPrinter::HighResolution};
};

TEST(PageTextTest, NumberCountAndBand) {
  const struct {
    int page, pages, band, bands;
    const char* text;
  } cases[] = {
      {1, 1, 1, 1, "1"}, {1, 2, 1, 1, "1/2"}, {2, 2, 1, 1, "2/2"}, {1, 1, 2, 2, "1-2"}, {3, 4, 2, 3, "3-2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageText(c.page, c.pages, c.band, c.bands), c.text)
        << c.page << " " << c.pages << " " << c.band << " " << c.bands;
}

TEST_F(TablePrintTest, HeadingRowAloneStandsWhereTheSettingsPutIt) {
  const QList<Page> pages = Print(Table(0));
  ASSERT_EQ(pages.size(), 1);
  const Page& page = pages[0];

  // Measured on the printer itself, so the advances are in its device pixels, as the printed text
  // is.
  const QFontMetricsF cell(PrintCellFont(), &m_printer);
  const QFontMetricsF footer(PrintFooterFont(), &m_printer);
  const double left = Area().left() + MmToPt(25);
  const double a_width = PxToPt(m_printer, cell.horizontalAdvance("a"));
  const double blank = PxToPt(m_printer, footer.horizontalAdvance(" "));
  constexpr double tol = 0.25;

  // Cells: top 15 mm, first text one "a" right of 25 mm, each column its text plus 2 mm wide.
  const Word* no = Find(page, "No.");
  ASSERT_NE(no, nullptr);
  EXPECT_NEAR(no->x0, left + a_width, tol);
  EXPECT_NEAR(no->y0, Area().top() + MmToPt(15), tol);
  EXPECT_NEAR(no->y1 - no->y0, PxToPt(m_printer, cell.height()), tol);
  // With no records each heading is its column's text, so each next column starts one heading
  // width plus 2 mm to the right.
  double x = no->x0;
  for (int c = 1; c < 12; ++c) {
    x += PxToPt(m_printer, cell.horizontalAdvance(kHeadings[c - 1])) + MmToPt(2);
    const Word* w = Find(page, kHeadings[c]);
    ASSERT_NE(w, nullptr) << kHeadings[c].toStdString();
    EXPECT_NEAR(w->x0, x, tol) << kHeadings[c].toStdString();
    EXPECT_NEAR(w->y0, no->y0, tol);
  }

  // Footer: " 1" from 25 mm, " 14:05 10/12/2025" centred, text bottom 10 mm plus an eighth of
  // the cell text height above the bottom edge.
  const Word* number = Find(page, "1");
  const Word* time = Find(page, "14:05");
  const Word* date = Find(page, "10/12/2025");
  ASSERT_TRUE(number && time && date);
  // The page number is " 1", so its word begins one footer blank right of 25 mm.
  EXPECT_NEAR(number->x0, left + blank, tol);
  // The eighth of the cell height is floored in device pixels before it becomes points.
  const double bottom = Area().bottom() - MmToPt(10) - PxToPt(m_printer, std::floor(cell.height() / 8));
  for (const Word* w : {number, time, date}) EXPECT_NEAR(w->y1, bottom, tol) << w->text.toStdString();
  // time->x0 minus one blank is where " 14:05 10/12/2025" begins, so the middle of that text and
  // the date's end is the area's centre.
  EXPECT_NEAR((time->x0 - blank + date->x1) / 2, Area().center().x(), tol);
  EXPECT_EQ(page.words.size(), 12 + 3) << "nothing else on the page";

  // The substitutes of the two fonts are embedded, and nothing else.
  const QString fonts = ToolOutput(QELT_PDFFONTS, {m_printer.outputFileName()});
  // pdffonts prints two heading lines before one line per font; mid(2) leaves the fonts.
  const QStringList names = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(names.size(), 2) << fonts.toStdString();
  EXPECT_TRUE(names[0].startsWith("LiberationSerif-Bold ")) << fonts.toStdString();
  EXPECT_TRUE(names[1].startsWith("LiberationSans ")) << fonts.toStdString();
}

TEST_F(TablePrintTest, FooterDateFollowsTheDateSeparator) {
  for (const auto& [sep, text] : {std::pair{'/', "10/12/2025"}, std::pair{'-', "10-12-2025"}}) {
    DateSeparator = sep;
    EXPECT_EQ(FooterTimeDate(PcNow()), QString(" 14:05 ") + text);
    const QList<Page> pages = Print(Table(0));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_NE(Find(pages[0], text), nullptr) << text;
  }
}

TEST_F(TablePrintTest, LandscapeOnThePrinterStillPrintsPortrait) {
  // Set before printing; after it the printer's own layout must be back to portrait.
  m_printer.setPageOrientation(QPageLayout::Landscape);
  const QList<Page> pages = Print(Table(60));
  ASSERT_GE(pages.size(), 2);
  for (const Page& p : pages) {
    // A4 portrait is 595 by 842 points.
    EXPECT_NEAR(p.width, 595, 1);
    EXPECT_NEAR(p.height, 842, 1);
  }
  EXPECT_EQ(m_printer.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(TablePrintTest, FullMemoryPrintsEveryRowOnceAndFillsEachPageUpToTheFooter) {
  // A clock that moves on a minute at every read: each page's footer has a reading of its own.
  int reads = 0;
  // Each read returns one minute later than the last, so reads equals the number of times the
  // clock was asked.
  SetPcClock([&reads] {
    PcTime t;
    t.Year = 2025, t.Month = 12, t.Day = 10, t.Hour = 14, t.Minute = 5 + reads++;
    return t;
  });
  const QList<QStringList> rows = Table(255);
  const QList<Page> pages = Print(rows);
  const int n = static_cast<int>(pages.size());
  ASSERT_GT(n, 1);
  EXPECT_EQ(reads, n);

  const QFontMetricsF cell(PrintCellFont(), &m_printer);
  const QFontMetricsF footer(PrintFooterFont(), &m_printer);
  const double row_height = PxToPt(m_printer, cell.height());
  // The space kept at the area's bottom for the footer: 10 mm plus two footer lines plus the
  // floored eighth of a cell height.
  const double reserve = MmToPt(10) + 2 * PxToPt(m_printer, footer.height() + std::floor(cell.height() / 8));
  const double col0_x = Area().left() + MmToPt(25) + PxToPt(m_printer, cell.horizontalAdvance("a"));
  // Column 1 starts after column 0's width, taken here as the width of "255".
  const double col1_x = col0_x + PxToPt(m_printer, cell.horizontalAdvance("255")) + MmToPt(2);

  QStringList first_column;
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(k + 1);
    const Page& page = pages[k];
    const double area_bottom = Area().bottom();
    double last_row_bottom = 0;
    QStringList footer_words;
    for (const Word& w : page.words) {
      // Words starting at or below FooterTop are footer words; all others belong to rows.
      if (w.y0 >= FooterTop()) {
        footer_words << w.text;
        continue;
      }
      // Column 0's texts are recognised by their x position alone, so headings and record numbers
      // are collected in page order.
      if (std::abs(w.x0 - col0_x) < 0.25) first_column << w.text;
      if (w.text == "19.06.03") {
        EXPECT_NEAR(w.x0, col1_x, 0.25);
      }
      last_row_bottom = std::max(last_row_bottom, w.y1);
    }
    EXPECT_EQ(footer_words, (QStringList{QString("%1/%2").arg(k + 1).arg(n),
                                         QString("14:%1").arg(5 + k, 2, 10, QChar('0')), "10/12/2025"}));
    // Rows keep clear of the footer reserve; a page ends only when one more row would not.
    EXPECT_GT(last_row_bottom, 0) << "rows on the page";
    EXPECT_GE(area_bottom - last_row_bottom, reserve - 0.25);
    if (k + 1 < n) {
      // Only a page that is not the last must be full: one more row would have entered the
      // reserve.
      EXPECT_LT(area_bottom - last_row_bottom - row_height, reserve);
    }
  }
  QStringList expected{"No."};
  for (int r = 1; r <= 255; ++r) expected << QString::number(r);
  EXPECT_EQ(first_column, expected) << "the headings on page 1 only, every record once, in order";
  // The page count the layout predicts is the count printed.
  EXPECT_EQ(n, LayoutTable(m_printer, rows).PageCount());
}

TEST_F(TablePrintTest, ColumnsTooWideForThePageGoInBandsOfWholeColumns) {
  QList<QStringList> rows = Table(70);
  // Row 1 is record 1; its twelve long texts widen every column until they no longer fit across
  // one page.
  for (int c = 0; c < 12; ++c) rows[1][c] = QString("WIDE%1WIDEWIDE").arg(c);
  const TablePrintLayout layout = LayoutTable(m_printer, rows);
  const int bands = static_cast<int>(layout.bands.size());
  const int per_band = static_cast<int>(layout.pages.size());
  ASSERT_GT(bands, 1);
  ASSERT_GT(per_band, 1);

  const QList<Page> pages = Print(rows);
  // Printed band by band, so band b's page p is at b * per_band + p.
  ASSERT_EQ(pages.size(), bands * per_band);
  QStringList headings_seen;
  for (int b = 0; b < bands; ++b) {
    for (int p = 0; p < per_band; ++p) {
      const Page& page = pages[b * per_band + p];
      SCOPED_TRACE(QString("band %1 page %2").arg(b + 1).arg(p + 1).toStdString());
      const Word* page_text = Find(page, QString("%1-%2").arg(p + 1).arg(b + 1));
      ASSERT_NE(page_text, nullptr);
      EXPECT_GE(page_text->y0, FooterTop());
      QStringList headings_here;
      for (const Word& w : page.words) {
        if (kHeadings.contains(w.text)) headings_here << w.text;
        EXPECT_LE(w.x1, Area().right() + 0.25) << w.text.toStdString();
      }
      // Row 0 opens the first page of each band, with exactly that band's columns.
      if (p == 0) {
        // Only the first page of a band has the headings, and they are columns first to first +
        // count - 1 of kHeadings.
        EXPECT_EQ(headings_here, kHeadings.mid(layout.bands[b].first, layout.bands[b].count));
        headings_seen << headings_here;
      } else {
        EXPECT_TRUE(headings_here.isEmpty());
      }
    }
  }
  EXPECT_EQ(headings_seen, kHeadings) << "every column printed once, bands left to right";
}

TEST_F(TablePrintTest, PaperTooSmallForTheFooterStillPrintsEveryRow) {
  // A 60 by 30 mm sheet without margins.
  m_printer.setPageSize(QPageSize(QSizeF(60, 30), QPageSize::Millimeter));
  m_printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  const QList<QStringList> rows = Table(4);
  const TablePrintLayout layout = LayoutTable(m_printer, rows);
  ASSERT_EQ(layout.pages.size(), 5);
  // Headings and four records give five pages, each page starting with the next row.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(layout.pages[r].first, r);
  EXPECT_EQ(Print(rows).size(), 5 * layout.bands.size());
}

TEST_F(TablePrintTest, PrinterThatCannotBeUsedThrowsAndPrintsNothing) {
  const struct {
    const char* name;
    QString file;
  } cases[] = {
      {"output folder missing", m_tmp.filePath("missing/table.pdf")},
      {"no output file", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The format is set after the file name so each case is again a PDF print.
    m_printer.setOutputFileName(c.file);
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    try {
      PrintTable(m_printer, Table(3));
      ADD_FAILURE() << "no PrintError";
    } catch (const PrintError& e) {
      EXPECT_STRNE(e.what(), "");
    }
    // The temporary folder stays empty after every case: no file at all is left behind.
    EXPECT_TRUE(QDir(m_tmp.path()).isEmpty());
  }
}

}  // namespace
