// Trans430's main window printing through a real print system: a print server of the test's own
// (PrintServer) whose default queue writes every job to a file, and printers that go away between
// the printer set-up and Print.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <functional>
#include <memory>
#include <ostream>

#include "dialog_script.h"
#include "main_window_fixture.h"
#include "pdf_pages.h"
#include "print_server.h"
#include "qt_printers.h"
#include "qt_prompts.h"
#include "wait_for.h"

namespace {

// A whole PDF document: written to its end.
bool CompletePdf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().endsWith("%%EOF");
}

class PrintSystem : public MainWindow {
 public:
  // Qt and the print system's library read the server's address once per process, so every
  // test of the process, of whichever suite, uses a server at the same socket, started afresh
  // for each test.
  static void SetUpTestSuite() { qputenv("CUPS_SERVER", QFile::encodeName(Folder().path() + "/cups.sock")); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(Folder().isValid());
    QDir(Out()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Out()));
    Server = std::make_unique<PrintServer>(Folder().path());
    QString why;
    ASSERT_TRUE(Server->Start(&why)) << why.toStdString();
    ASSERT_TRUE(Server->AddFileQueue("lab", Out("lab.pdf"), true, &why)) << why.toStdString();
    ASSERT_TRUE(Server->AddFileQueue("second", Out("second.pdf"), false, &why)) << why.toStdString();
    // The window is made now, so that its printer is the default printer of this print system.
    MainWindow::SetUp();
    m_windowMade = true;
  }

  void TearDown() override {
    if (m_windowMade) MainWindow::TearDown();
    Server.reset();
  }

  static QString Out(const QString& name = {}) { return Folder().path() + "/out/" + name; }

  // Waits until the queue has finished its one job and the output file is complete.
  ::testing::AssertionResult JobDone(const QString& queue) {
    const QString file = Out(queue + ".pdf");
    if (WaitFor([&] { return Server->Jobs(queue, true).size() == 1 && CompletePdf(file); },
                std::chrono::milliseconds(PrintServer::kWaitMs), [] { QThread::msleep(50); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no complete job on " << queue.toStdString() << "; jobs "
                                         << Server->Jobs(queue, false).join(' ').toStdString() << "\n"
                                         << Server->Log().right(4000).toStdString();
  }

  std::unique_ptr<PrintServer> Server;

 private:
  // One folder for the process, removed as it ends.
  static QTemporaryDir& Folder() {
    static QTemporaryDir folder(QDir::tempPath() + "/qelt-print-XXXXXX");
    return folder;
  }
  bool m_windowMade = false;
};

// A full record store printed on the print system's default printer: the job the print server
// received holds every record's text, on A4 pages, the footer of each page counting them.
TEST_F(PrintSystem, FullTablePrintsThroughTheDefaultQueue) {
  AddRecords(255);
  ASSERT_TRUE(Start());
  ASSERT_EQ(Window->Printer().printerName(), "lab") << "the default printer of the print system";
  const QList<QStringList> table = Window->MemGrid->Texts();
  ASSERT_EQ(table.size(), 256);
  Port->ClearLog();
  Prompts.Shown.clear();

  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_TRUE(Prompts.Shown.isEmpty()) << Prompts.Shown.join('\n').toStdString();
  EXPECT_TRUE(Port->Events.empty()) << "printing does not touch the instrument";
  ASSERT_TRUE(JobDone("lab"));
  EXPECT_EQ(Server->Jobs("lab", false).size(), 1);
  EXPECT_FALSE(QFileInfo::exists(Out("second.pdf")));

  const QString pdf = Out("lab.pdf");
  const QList<QSizeF> sizes = PdfPageSizes(pdf);
  ASSERT_EQ(sizes.size(), 5);
  for (const QSizeF& s : sizes) {
    EXPECT_NEAR(s.width(), 595.3, 0.5) << "A4 in portrait";
    EXPECT_NEAR(s.height(), 841.9, 0.5) << "A4 in portrait";
  }

  // Every record's twelve texts, in order, one line each; the headings on the first page only.
  const QStringList pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 5);
  QList<QStringList> printed;
  for (int p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p].contains("Zoff"), p == 0) << "page " << p + 1;
    EXPECT_TRUE(
        pages[p].contains(QRegularExpression(QStringLiteral("\\n\\s*%1/5\\s+15:45 06/12/2024\\s*$").arg(p + 1))))
        << "page " << p + 1 << ":\n"
        << pages[p].right(200).toStdString();
    for (const QString& line : pages[p].split(QLatin1Char('\n'))) {
      const QStringList fields = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
      bool number = false;
      if (fields.size() == 12 && (fields[0].toInt(&number), number)) printed << fields;
    }
  }
  ASSERT_EQ(printed.size(), 255);
  for (int k = 1; k <= 255; ++k) {
    QStringList expected;
    for (const QString& cell : table[k]) expected << cell.trimmed();
    EXPECT_EQ(printed[k - 1], expected) << "record " << k;
  }
}

// The real set-up dialog on a machine with a default printer opens on the printer in use, and
// Cancel, or OK with nothing changed, keeps that printer, a PDF file or a printer other than the
// default, for the next print.
TEST_F(PrintSystem, SetupDialogKeepsThePrinterInUse) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  Prompts.SetUpPrinter = [](QPrinter& printer) { return QtPrompts().PrinterSetup(printer); };
  const struct {
    const char* name;
    std::function<void(QPrinter&)> use;
    QString item;
  } cases[] = {
      {"PDF file",
       [](QPrinter& p) {
         p.setOutputFormat(QPrinter::PdfFormat);
         p.setOutputFileName(Out("table.pdf"));
       },
       QPrintDialog::tr("Print to File (PDF)")},
      {"other printer", [](QPrinter& p) { p.setPrinterName("second"); }, "second"},
  };
  for (const auto& c : cases) {
    c.use(Window->Printer());
    const QPrinter::OutputFormat format = Window->Printer().outputFormat();
    for (const auto button : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok}) {
      QString shown;
      DialogScript script;
      script.On<QPrintDialog>([&](QPrintDialog* d) {
        auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
        ASSERT_NE(printers, nullptr);
        shown = printers->currentText();
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(button), Qt::LeftButton);
      });
      script.Start();
      Window->Printersetup1->trigger();
      EXPECT_TRUE(script.Done()) << c.name;
      EXPECT_EQ(shown, c.item) << c.name << " " << button;
      EXPECT_EQ(Window->Printer().outputFormat(), format) << c.name << " " << button;
    }
    if (format == QPrinter::PdfFormat) {
      EXPECT_EQ(Window->Printer().outputFileName(), Out("table.pdf"));
    }
  }
  EXPECT_EQ(Window->Printer().printerName(), "second");
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_TRUE(JobDone("second"));
  EXPECT_TRUE(Server->Jobs("lab", false).isEmpty()) << "nothing went to the default printer";
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

// The printer chosen in the set-up has gone when Print is pressed: the error box says so, no job
// is handed to the print system, and the table, the instrument and the printer choice stay as
// they were.
class PrinterGone : public PrintSystem {
 protected:
  void PrintAfter(const std::function<void()>& takeAway) {
    AddRecords(3);
    ASSERT_TRUE(Start());
    Prompts.SetUpPrinter = [](QPrinter& printer) {
      printer.setPrinterName("second");
      return true;
    };
    Window->Printersetup1->trigger();
    ASSERT_EQ(Window->Printer().printerName(), "second");
    const QList<QStringList> table = Window->MemGrid->Texts();
    Port->ClearLog();
    Prompts.Shown.clear();

    ASSERT_NO_FATAL_FAILURE(takeAway());
    QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
    EXPECT_EQ(Prompts.Shown,
              QStringList{"Error: The printer cannot be used (printer \"second\" is no longer available)."});
    EXPECT_TRUE(Port->Events.empty());
    EXPECT_EQ(Window->MemGrid->Texts(), table);
    EXPECT_EQ(Window->Printer().printerName(), "second");
    EXPECT_EQ(Window->Printer().outputFormat(), QPrinter::NativeFormat);
    EXPECT_TRUE(QDir(Out()).isEmpty()) << "no job reached a queue";
  }
};

TEST_F(PrinterGone, QueueDeleted) {
  QString why;
  ASSERT_NO_FATAL_FAILURE(PrintAfter([&] { ASSERT_TRUE(Server->DeleteQueue("second", &why)) << why.toStdString(); }));
  EXPECT_TRUE(Server->Jobs("lab", false).isEmpty());

  // Once the queue is back, the same choice prints again.
  ASSERT_TRUE(Server->AddFileQueue("second", Out("second.pdf"), false, &why)) << why.toStdString();
  Prompts.Shown.clear();
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_TRUE(Prompts.Shown.isEmpty()) << Prompts.Shown.join('\n').toStdString();
  EXPECT_TRUE(JobDone("second"));
}

TEST_F(PrinterGone, PrintServerStopped) {
  ASSERT_NO_FATAL_FAILURE(PrintAfter([&] { Server->Stop(); }));
}

}  // namespace
