// Trans430's main window: Save as CSV, Print and Printer set-up, and the real save and printer
// set-up dialogs driven offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dialog_script.h"
#include "german_desktop.h"
#include "main_window_fixture.h"
#include "pdf_pages.h"
#include "qt_printers.h"
#include "qt_prompts.h"

namespace {

// Runs fn with the rights of an ordinary user, in a child of the test process, and gives what
// report() says there after it. Root ignores file modes, so as root the child becomes the user
// nobody for good. The test process never changes its own IDs: whatever fails in the child, the
// rest of the run keeps its user.
void AsOrdinaryUser(const std::function<void()>& fn, const std::function<std::string()>& report,
                    std::string& reported) {
  enum : int { kDone, kStillRoot, kNoReport };
  const uid_t uid = getuid(), euid = geteuid();
  const gid_t gid = getgid(), egid = getegid();
  const ChildOutcome child = RunInChild(
      [&](int reportFd) {
        if (!BecomeOrdinaryUser()) return kStillRoot;
        fn();
        return WriteReport(reportFd, report()) ? kDone : kNoReport;
      },
      std::chrono::minutes(2));
  EXPECT_EQ(getuid(), uid);
  EXPECT_EQ(geteuid(), euid);
  EXPECT_EQ(getgid(), gid);
  EXPECT_EQ(getegid(), egid);
  ASSERT_TRUE(child.Finished) << "the ordinary user's part did not end";
  ASSERT_NE(child.ExitCode, kStillRoot) << "the child could not give up root";
  ASSERT_EQ(child.ExitCode, kDone);
  reported = child.Report;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every entry of a folder, hidden ones included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Width and height of a PDF's first page in points.
QSizeF PdfPageSize(const QString& pdf) { return PdfPageSizes(pdf).value(0); }

// The record numbers that begin the lines of a printed page, in order.
QList<int> RecordNumbers(const QString& page) {
  QList<int> numbers;
  for (const QString& line : page.split(QLatin1Char('\n'))) {
    bool ok = false;
    const int n = line.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (ok) numbers.append(n);
  }
  return numbers;
}

void TypeName(QFileDialog* dialog, const QString& name) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, name);
  QTest::keyClick(edit, Qt::Key_Return);
}

void ClickButton(QMessageBox* box, QMessageBox::StandardButton which) {
  QAbstractButton* b = box->button(which);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

// ---------------------------------------------------------------------------------------------
// Save as CSV, Print and Printer set-up through the main window, with scripted answers.

class MainWindowFiles : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    ASSERT_TRUE(Tmp.isValid());
    // Ordinary users must reach the folder for the tests of files they cannot create.
    ASSERT_EQ(chmod(QFile::encodeName(Tmp.path()).constData(), 0755), 0);
  }

  QString Path(const QString& name) const { return Tmp.filePath(name); }
  QString SaveBox() const { return "Save dialog: " + Window->DataDir(); }
  static QString Written(const QString& path) { return "Information: QELT-430 data written to file " + path + "!"; }
  static QString ClearQuestion() { return "Confirm: Do you want to clear the QELT-430 memory?"; }

  QTemporaryDir Tmp;
};

const QByteArray kHeadingLine = "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n";

TEST_F(MainWindowFiles, CancelledSaveWritesNothingAndAsksNothing) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  const bool dataDirBefore = QFileInfo::exists(Window->DataDir());
  const QList<QStringList> table = Window->MemGrid->Texts();
  Port->ClearLog();
  Prompts.Shown.clear();
  Prompts.SaveAs.clear();

  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);
  Window->SaveasCSV1->trigger();
  EXPECT_EQ(Prompts.Shown, QStringList({SaveBox(), SaveBox()}));
  EXPECT_TRUE(Port->Events.empty());
  EXPECT_EQ(Window->MemGrid->Texts(), table);
  EXPECT_TRUE(Entries(Tmp.path()).isEmpty());
  EXPECT_EQ(QFileInfo::exists(Window->DataDir()), dataDirBefore) << "the data folder is never created";
}

TEST_F(MainWindowFiles, SaveThenNoKeepsTheInstrumentAndTheTable) {
  AddRecords(3);
  ASSERT_TRUE(Start());
  const QList<QStringList> table = Window->MemGrid->Texts();
  Port->ClearLog();
  Prompts.Shown.clear();
  Prompts.SaveAs = Path("june.csv");
  Prompts.Answers = {false};

  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);
  EXPECT_EQ(Prompts.Shown, QStringList({SaveBox(), Written(Path("june.csv")), ClearQuestion()}));
  const QList<QByteArray> lines = ReadAll(Path("june.csv")).split('\n');
  ASSERT_EQ(lines.size(), 5);  // four lines, each ended by CR LF
  EXPECT_EQ(lines[0] + '\n', kHeadingLine);
  EXPECT_EQ(lines[2], "2,06.12.24,10:02:00, 5, 3, 119,0.500,1.000,0.500, 25.0, 7,0.120\r");
  EXPECT_EQ(lines[4], "");
  // Nothing went to the instrument after the save: the file holds the table as it stood.
  EXPECT_TRUE(Port->Events.empty());
  EXPECT_EQ(Model.RecordCount(), 3);
  EXPECT_EQ(Window->MemGrid->Texts(), table);
  EXPECT_EQ(Entries(Tmp.path()), QStringList{"june.csv"}) << "no temporary file is left";

  // The next save opens the dialog in the data folder again, whatever was chosen before.
  Prompts.SaveAs.clear();
  Window->SaveasCSV1->trigger();
  EXPECT_EQ(Prompts.SaveFolders, QStringList({Window->DataDir(), Window->DataDir()}));
}

TEST_F(MainWindowFiles, SaveThenYesClearsTheInstrumentAndRereadsTheTable) {
  AddRecords(3);
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(WriteAll(Path("june.csv"), QByteArray(5000, 'x')));  // an earlier file, replaced entirely
  Prompts.Shown.clear();
  Prompts.SaveAs = Path("june.csv");
  Prompts.Answers = {true};
  ModelMs += 3000;

  Window->SaveasCSV1->trigger();
  EXPECT_EQ(Prompts.Shown, QStringList({SaveBox(), Written(Path("june.csv")), ClearQuestion()}));
  EXPECT_EQ(Model.RecordCount(), 0);
  EXPECT_EQ(Window->MemGrid->RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "No.");
  EXPECT_EQ(Window->ZeitFeld->text(), "06.12.24 15:45:10");
  // The file was complete before the memory was cleared.
  const QByteArray file = ReadAll(Path("june.csv"));
  EXPECT_TRUE(file.startsWith(kHeadingLine));
  EXPECT_EQ(file.count("\r\n"), 4);
  EXPECT_FALSE(file.contains('x'));
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

// An Update that could not read every record: the error box names the record, the table keeps the
// records before it, and the table is no copy of the instrument until an Update completes.
TEST_F(MainWindowFiles, UpdateThatStoppedAtARecordOffersNoClearing) {
  AddRecords(5);
  ASSERT_TRUE(Start());
  const QList<QStringList> full = Window->MemGrid->Texts();
  int replies = 0;
  const auto answering = Port->Reply;
  Port->Reply = [&](Byte b, int speed) {
    // The clock (8) and the count with the first record's address (5), three records, then nothing.
    return ++replies <= 8 + 5 + 3 * 17 ? answering(b, speed) : std::vector<Byte>{};
  };
  Prompts.Shown.clear();
  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Prompts.Errors, QStringList{"The QELT-430 did not answer while record 4 of 5 was read."});
  EXPECT_EQ(Window->MemGrid->RowCount(), 4);
  EXPECT_EQ(Window->MemGrid->Texts(), full.mid(0, 4));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  Prompts.SaveAs = Path("part.csv");
  Window->SaveasCSV1->trigger();
  EXPECT_EQ(Prompts.Shown.back(), Written(Path("part.csv")));  // saved, and no clearing offered
  EXPECT_FALSE(Prompts.Shown.contains(ClearQuestion()));
  EXPECT_EQ(Model.RecordCount(), 5);

  Port->Reply = answering;  // an Update that completes makes the table a copy again
  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Window->MemGrid->Texts(), full);
  Prompts.Answers = {false};
  Window->SaveasCSV1->trigger();
  EXPECT_EQ(Prompts.Shown.back(), ClearQuestion());
}

TEST_F(MainWindowFiles, FileThatCannotBeCreatedShowsTheErrorAndNothingElse) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  // A read-only folder, a folder holding a read-only file, and a regular file in the place of
  // a folder (which holds for every user).
  ASSERT_TRUE(QDir(Tmp.path()).mkdir("locked"));
  ASSERT_TRUE(QDir(Tmp.path()).mkdir("open"));
  ASSERT_NO_FATAL_FAILURE(WriteAll(Path("open/old.csv"), "kept\r\n"));
  ASSERT_NO_FATAL_FAILURE(WriteAll(Path("plain"), "a file\n"));
  ASSERT_EQ(chmod(QFile::encodeName(Path("locked")).constData(), 0555), 0);
  ASSERT_EQ(chmod(QFile::encodeName(Path("open")).constData(), 0777), 0);
  ASSERT_EQ(chmod(QFile::encodeName(Path("open/old.csv")).constData(), 0444), 0);

  const struct {
    const char* name;
    QString path;
  } cases[] = {
      {"read-only folder", Path("locked/june.csv")},
      {"read-only existing file", Path("open/old.csv")},
      {"folder part is a file", Path("plain/june.csv")},
  };
  for (const auto& c : cases) {
    Port->ClearLog();
    Prompts.Shown.clear();
    Prompts.SaveAs = c.path;
    Prompts.Answers = {true};  // would clear, were it asked
    // The child tells the port events, the instrument's records and the boxes shown, a line each.
    const auto click = [&] { QTest::mouseClick(Window->CSVButton, Qt::LeftButton); };
    const auto state = [&] {
      return std::to_string(Port->Events.size()) + '\n' + std::to_string(Model.RecordCount()) + '\n' +
             Prompts.Shown.join('\n').toStdString() + '\n';
    };
    std::string reported;
    ASSERT_NO_FATAL_FAILURE(AsOrdinaryUser(click, state, reported)) << c.name;
    const QStringList lines = QString::fromStdString(reported).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << c.name;
    EXPECT_EQ(lines.mid(2), QStringList({SaveBox(), "Error: Cannot Create file " + c.path + "."})) << c.name;
    EXPECT_EQ(lines[0], "0") << c.name << ": the port saw nothing";
    EXPECT_EQ(lines[1], "2") << c.name << ": the instrument's records";
  }
  EXPECT_EQ(Model.RecordCount(), 2);
  EXPECT_TRUE(Entries(Path("locked")).isEmpty());
  EXPECT_EQ(Entries(Path("open")), QStringList{"old.csv"});
  EXPECT_EQ(ReadAll(Path("open/old.csv")), "kept\r\n");
  EXPECT_EQ(ReadAll(Path("plain")), "a file\n");
}

// Points the window's printer at a PDF file on A4 paper with 10 mm margins.
void PrintToPdf(QPrinter& printer, const QString& pdf) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

TEST_F(MainWindowFiles, PrintButtonPrintsTheWholeTableWithItsFooters) {
  AddRecords(120);
  ASSERT_TRUE(Start());
  ASSERT_EQ(Window->MemGrid->RowCount(), 121);
  Window->MemGrid->scrollToBottom();  // what is in view does not matter
  PrintToPdf(Window->Printer(), Path("table.pdf"));
  Port->ClearLog();

  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_TRUE(Prompts.Errors.isEmpty());
  EXPECT_TRUE(Port->Events.empty());
  const QStringList pages = PdfPages(Path("table.pdf"));
  ASSERT_GE(pages.size(), 2);
  QList<int> numbers;
  for (int p = 0; p < pages.size(); ++p) {
    const QString footer = QStringLiteral("%1/%2").arg(p + 1).arg(pages.size());
    EXPECT_TRUE(pages[p].contains(QRegularExpression("\\n\\s*" + footer + "\\s+15:45 06/12/2024\\s*$")))
        << "page " << p + 1 << ":\n"
        << pages[p].right(200).toStdString();
    EXPECT_EQ(pages[p].contains("Zoff"), p == 0) << "the heading row stands on the first page only";
    numbers += RecordNumbers(pages[p]);
  }
  QList<int> expected;
  for (int k = 1; k <= 120; ++k) expected.append(k);
  EXPECT_EQ(numbers, expected);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(
      R"(\n\s*2\s+06\.12\.24\s+10:02:00\s+5\s+3\s+119\s+0\.500\s+1\.000\s+0\.500\s+25\.0\s+7\s+0\.120\s*\n)")));

  // The menu's Print prints the same pages.
  Window->Printer().setOutputFileName(Path("again.pdf"));
  Window->Print1->trigger();
  EXPECT_EQ(PdfPages(Path("again.pdf")), pages);
}

// Under a German desktop an Update and a print write their numbers as under any other, with a full
// stop: the record table, the clock field, the printed rows and the footers.
TEST_F(MainWindowFiles, UpdateAndPrintUnderAGermanDesktopWriteTheSameNumbers) {
  AddRecords(120);
  ASSERT_TRUE(Start());
  const QList<QStringList> table = Window->MemGrid->Texts();
  const QString clock = Window->ZeitFeld->text();
  const QString progress = Window->ProgressText->text();
  PrintToPdf(Window->Printer(), Path("c.pdf"));
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  const QStringList pages = PdfPages(Path("c.pdf"));
  ASSERT_GE(pages.size(), 2);
  {
    GermanDesktop german;
    ASSERT_TRUE(german.Active) << "the locale de_DE.UTF-8 is missing (scripts/setup.sh generates it)";
    QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
    EXPECT_EQ(Window->MemGrid->Texts(), table);
    EXPECT_EQ(Window->ZeitFeld->text(), clock);
    EXPECT_EQ(Window->ProgressText->text(), progress);
    Window->Printer().setOutputFileName(Path("de.pdf"));
    QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  }
  EXPECT_EQ(PdfPages(Path("de.pdf")), pages);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(R"(\s0\.500\s+1\.000\s+0\.500\s+25\.0\s)")));
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();
}

TEST_F(MainWindowFiles, PrinterChosenInSetupServesEveryLaterPrint) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  PrintToPdf(Window->Printer(), Path("a4.pdf"));
  Prompts.SetUpPrinter = [this](QPrinter& printer) {
    printer.setOutputFileName(Path("letter.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  };
  Window->Printersetup1->trigger();
  EXPECT_EQ(Prompts.PrinterSetups, 1);

  for (const auto& print : {std::function<void()>([this] { QTest::mouseClick(Window->PrintButton, Qt::LeftButton); }),
                            std::function<void()>([this] { Window->Print1->trigger(); })}) {
    QFile::remove(Path("letter.pdf"));
    print();
    EXPECT_EQ(PdfPageSize(Path("letter.pdf")), QSizeF(612, 792)) << "letter paper, in portrait";
    EXPECT_FALSE(QFileInfo::exists(Path("a4.pdf")));
  }

  // A cancelled set-up leaves the printer as it was.
  Prompts.SetUpPrinter = [](QPrinter&) { return false; };
  Window->Printersetup1->trigger();
  QFile::remove(Path("letter.pdf"));
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_EQ(PdfPageSize(Path("letter.pdf")), QSizeF(612, 792));
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

// The real printer set-up dialog, opened from the menu: what is chosen in it counts only when
// it is confirmed.
TEST_F(MainWindowFiles, RealPrinterSetupDialogOkAndCancel) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  PrintToPdf(Window->Printer(), Path("a4.pdf"));
  Prompts.SetUpPrinter = [](QPrinter& printer) { return QtPrompts().PrinterSetup(printer); };

  // In the dialog: another output file and, under Properties, letter paper in landscape.
  const auto choose = [this](QPrintDialog* dialog) {
    // The dialog opens on the printer in use, the PDF file, whatever printers the machine has.
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(printers->currentText(), QPrintDialog::tr("Print to File (PDF)"));
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    file->setText(Path("letter.pdf"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("properties")), Qt::LeftButton);
  };
  const auto letterLandscape = [](QDialog* properties) {
    auto* size = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    ASSERT_NE(size, nullptr);
    const int letter = size->findText(QStringLiteral("Letter"), Qt::MatchStartsWith);
    ASSERT_GE(letter, 0);
    size->setCurrentIndex(letter);
    QTest::mouseClick(properties->findChild<QRadioButton*>(QStringLiteral("landscape")), Qt::LeftButton);
    properties->accept();
  };
  const auto press = [](QDialogButtonBox::StandardButton which) {
    return [which](QPrintDialog* dialog) {
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      QTest::mouseClick(buttons->button(which), Qt::LeftButton);
    };
  };

  QString okText;
  DialogScript cancelled;
  cancelled
      .On<QPrintDialog>([&](QPrintDialog* d) {
        okText = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
        choose(d);
      })
      .On<QDialog>(letterLandscape)
      .On<QPrintDialog>(press(QDialogButtonBox::Cancel), false);
  cancelled.Start();
  Window->Printersetup1->trigger();
  EXPECT_TRUE(cancelled.Done());
  EXPECT_EQ(okText, "OK") << "the set-up dialog chooses; it does not print";
  EXPECT_EQ(Window->Printer().outputFileName(), Path("a4.pdf"));
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_NEAR(PdfPageSize(Path("a4.pdf")).width(), 595.3, 0.5);
  EXPECT_FALSE(QFileInfo::exists(Path("letter.pdf")));

  DialogScript confirmed;
  confirmed.On<QPrintDialog>(choose).On<QDialog>(letterLandscape).On<QPrintDialog>(press(QDialogButtonBox::Ok), false);
  confirmed.Start();
  Window->Printersetup1->trigger();
  EXPECT_TRUE(confirmed.Done());
  EXPECT_FALSE(QFileInfo::exists(Path("letter.pdf"))) << "the set-up prints nothing";
  for (int run = 0; run < 2; ++run) {
    QFile::remove(Path("letter.pdf"));
    QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
    EXPECT_EQ(PdfPageSize(Path("letter.pdf")), QSizeF(612, 792)) << "letter paper, in portrait; run " << run;
  }
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The real save dialog, driven offscreen.

class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    DataDir = Tmp.path() + "/Data_Teach/";
    ASSERT_TRUE(QDir().mkpath(DataDir));
  }

  // Shows the dialog for the data folder with the script answering it.
  QString Show(DialogScript& script, const QString& folder) {
    script.Start();
    const QString name = QtPrompts().SaveFileName(folder);
    EXPECT_TRUE(script.Done());
    return name;
  }
  QString Show(DialogScript& script) { return Show(script, DataDir); }

  static QString Folder(QFileDialog* dialog) { return dialog->directory().absolutePath() + '/'; }

  QTemporaryDir Tmp;
  QString DataDir;
};

// What a save dialog showed as it came up.
struct DialogSeen {
  QString folder, title, suffix;
  QStringList filters;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QFileDialog::Options options;
  bool readOnlyBox = true;

  void Note(QFileDialog* d) {
    folder = d->directory().absolutePath() + '/';
    title = d->windowTitle();
    suffix = d->defaultSuffix();
    filters = d->nameFilters();
    mode = d->acceptMode();
    options = d->options();
    readOnlyBox = d->findChild<QCheckBox*>() != nullptr;
  }
};

TEST_F(SaveDialog, SettingsAndTheDefaultSuffix) {
  DialogSeen seen;
  DialogScript script;
  script.On<QFileDialog>([&](QFileDialog* d) {
    seen.Note(d);
    TypeName(d, "june");
  });
  EXPECT_EQ(Show(script), DataDir + "june.csv");
  EXPECT_EQ(seen.folder, DataDir);
  EXPECT_EQ(seen.title, QFileDialog::tr("Save As")) << "the platform's own title";
  EXPECT_EQ(seen.suffix, "csv");
  EXPECT_EQ(seen.filters, QStringList{"*.csv"});
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
  EXPECT_FALSE(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
  EXPECT_FALSE(seen.readOnlyBox);
  EXPECT_FALSE(QFileInfo::exists(DataDir + "june.csv")) << "the dialog only names the file";

  // A name typed with its own extension keeps it.
  DialogScript other;
  other.On<QFileDialog>([](QFileDialog* d) { TypeName(d, "june.txt"); });
  EXPECT_EQ(Show(other), DataDir + "june.txt");
}

// The charts' save dialog: it opens in the folder given, offers PNG and PDF, and the type chosen
// is the suffix a name typed without one is given.
TEST_F(SaveDialog, ChartsDialogGivesTheTypeChosenAndItsSuffix) {
  DialogSeen seen;
  DialogScript png;
  png.On<QFileDialog>([&](QFileDialog* d) {
    seen.Note(d);
    TypeName(d, "june");
  });
  png.Start();
  const TChartFile a = QtPrompts().ChartFileName(DataDir);
  EXPECT_TRUE(png.Done());
  EXPECT_EQ(seen.folder, DataDir);
  EXPECT_EQ(seen.title, "Save charts");
  EXPECT_EQ(seen.filters, QStringList({"PNG image (*.png)", "PDF document (*.pdf)"}));
  EXPECT_EQ(seen.suffix, "png");
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
  EXPECT_FALSE(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(a.Name, DataDir + "june.png");
  EXPECT_EQ(a.Format, TChartFormat::Png);

  // The user picks the second type in the dialog's list of types.
  DialogScript pdf;
  pdf.On<QFileDialog>([](QFileDialog* d) {
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);
    TypeName(d, "june");
  });
  pdf.Start();
  const TChartFile b = QtPrompts().ChartFileName(DataDir);
  EXPECT_TRUE(pdf.Done());
  EXPECT_EQ(b.Name, DataDir + "june.pdf");
  EXPECT_EQ(b.Format, TChartFormat::Pdf);
}

TEST_F(SaveDialog, ReplacingAnExistingFileIsAskedFirst) {
  ASSERT_NO_FATAL_FAILURE(WriteAll(DataDir + "june.csv", "old\r\n"));
  QString question;
  DialogScript declined;
  declined.On<QFileDialog>([](QFileDialog* d) { TypeName(d, "june"); })
      .On<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        ClickButton(box, QMessageBox::No);
      })
      .On<QFileDialog>([](QFileDialog* d) { d->reject(); }, false);
  EXPECT_EQ(Show(declined), QString());
  EXPECT_TRUE(question.startsWith("june.csv already exists.")) << question.toStdString();

  DialogScript accepted;
  accepted.On<QFileDialog>([](QFileDialog* d) { TypeName(d, "june"); }).On<QMessageBox>([](QMessageBox* box) {
    ClickButton(box, QMessageBox::Yes);
  });
  EXPECT_EQ(Show(accepted), DataDir + "june.csv");
  EXPECT_EQ(ReadAll(DataDir + "june.csv"), "old\r\n");
}

TEST_F(SaveDialog, FolderPartMustExist) {
  ASSERT_NO_FATAL_FAILURE(WriteAll(DataDir + "plain", "a file\n"));
  QStringList warnings;
  QString folderAfter;
  DialogScript script;
  script.On<QFileDialog>([](QFileDialog* d) { TypeName(d, "nosuch/june"); })
      .On<QMessageBox>([&](QMessageBox* box) {
        warnings << box->text();
        ClickButton(box, QMessageBox::Ok);
      })
      .On<QFileDialog>([](QFileDialog* d) { TypeName(d, "plain/june"); }, false)
      .On<QMessageBox>([&](QMessageBox* box) {
        warnings << box->text();
        ClickButton(box, QMessageBox::Ok);
      })
      .On<QFileDialog>(
          [&](QFileDialog* d) {
            folderAfter = Folder(d);
            TypeName(d, "june");
          },
          false);
  EXPECT_EQ(Show(script), DataDir + "june.csv");
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].contains("Directory not found")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].startsWith(DataDir + "nosuch")) << warnings[0].toStdString();
  EXPECT_EQ(folderAfter, DataDir) << "the dialog stays open where it was";
  EXPECT_FALSE(QFileInfo::exists(DataDir + "nosuch"));
}

TEST_F(SaveDialog, OpensInTheDataFolderEveryTime) {
  const QString elsewhere = Tmp.path() + "/elsewhere/";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // The first time the user goes to another folder and saves there.
  DialogScript first;
  first.On<QFileDialog>([&](QFileDialog* d) { TypeName(d, elsewhere); })
      .On<QFileDialog>([](QFileDialog* d) { TypeName(d, "june"); }, false);
  EXPECT_EQ(Show(first), elsewhere + "june.csv");

  QString folder;
  DialogScript second;
  second.On<QFileDialog>([&](QFileDialog* d) {
    folder = Folder(d);
    d->reject();
  });
  EXPECT_EQ(Show(second), QString());
  EXPECT_EQ(folder, DataDir);
}

TEST_F(SaveDialog, StartsInDataTeachBesideTheProgramOrInTheDocuments) {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.endsWith('/')) documents += '/';
  const bool documentsBefore = QFileInfo::exists(documents);
  const QString program = Tmp.path() + "/";
  EXPECT_EQ(SaveStartFolder(program), DataDir);
  ASSERT_TRUE(QDir(DataDir).removeRecursively());
  // An installed program: no Data_Teach beside it, and none is made.
  EXPECT_EQ(SaveStartFolder(program), documents);
  EXPECT_EQ(SaveStartFolder(QString()), documents);
  EXPECT_FALSE(QFileInfo::exists(DataDir));
  EXPECT_EQ(QFileInfo::exists(documents), documentsBefore);
}

TEST_F(SaveDialog, MissingDataFolderIsLeftToThePlatformAndNotCreated) {
  const QString missing = Tmp.path() + "/gone/Data_Teach/";
  QString folder;
  DialogScript script;
  script.On<QFileDialog>([&](QFileDialog* d) {
    folder = Folder(d);
    d->reject();
  });
  EXPECT_EQ(Show(script, missing), QString());
  EXPECT_NE(folder, missing);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_FALSE(QFileInfo::exists(Tmp.path() + "/gone"));
}

}  // namespace
