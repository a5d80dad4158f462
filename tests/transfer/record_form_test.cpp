// The record window at the desk: saved tables opened from the command line, the menu and drops,
// merged with their conflicts marked, driven with real clicks, and never a port.
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <sys/inotify.h>
#include <unistd.h>

#include <clocale>
#include <fstream>

#include "chart_base.h"
#include "csv_file.h"
#include "dialog_script.h"
#include "light_curve.h"
#include "main_window_fixture.h"
#include "pdf_pages.h"
#include "qt_prompts.h"
#include "quenching_form.h"
#include "record_form.h"
#include "record_table.h"
#include "serial_port.h"
#include "trans430_app.h"
#include "wait_for_events.h"

namespace {

const QString kFiles = QStringLiteral(QELT_TABLE_FILES) + '/';

QStringList Downloads() { return {kFiles + "download_1.csv", kFiles + "download_2.csv", kFiles + "download_3.csv"}; }

constexpr std::chrono::seconds kBound{30};  // generous for any window to come up or close

QList<TRecordForm*> RecordForms() {
  QList<TRecordForm*> forms;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TRecordForm*>(w); f != nullptr && f->isVisible()) forms.append(f);
  return forms;
}

void CloseRecordForms() {
  for (TRecordForm* f : RecordForms()) f->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A click on a menu of the window's menu bar, then on one of its items, as a user makes them.
void ClickMenuItem(QMainWindow& window, QMenu* menu, QAction* item) {
  QMenuBar* bar = window.menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(WaitForEvents([&] { return menu->isVisible(); }, kBound));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// Files dragged over the window to point at (in the window's own coordinates) and dropped there,
// through the window system's way into Qt, as a file manager's drag arrives.
void DropFiles(QWidget& window, QPoint at, const QStringList& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
  data.setUrls(urls);
  QWindow* handle = window.window()->windowHandle();
  ASSERT_NE(handle, nullptr);
  const QPoint pos = window.mapTo(window.window(), at);
  EXPECT_TRUE(QWindowSystemInterface::handleDrag(handle, &data, pos, Qt::CopyAction, Qt::LeftButton, {}).isAccepted());
  EXPECT_TRUE(QWindowSystemInterface::handleDrop(handle, &data, pos, Qt::CopyAction, Qt::LeftButton, {}).isAccepted());
}

class RecordWindow : public ::testing::Test {
 protected:
  void TearDown() override { CloseRecordForms(); }

  TRecordForm* Open(const QStringList& files) {
    TRecordForm* form = OpenRecordFiles(files, Prompts);
    if (form != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    return form;
  }

  FakePrompts Prompts;
};

TEST_F(RecordWindow, ThreeDownloadsShowAsOneTableWithTheConflictMarked) {
  TRecordForm* form = Open(Downloads());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "download_1.csv and 2 others");
  EXPECT_EQ(form->StatusLine->text(), "3 files, 27 records, 9 duplicates dropped, 1 conflict");
  ASSERT_EQ(form->MemGrid->RowCount(), 28);
  EXPECT_EQ(form->MemGrid->RowTexts(0).join(','), "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff");
  EXPECT_EQ(form->MemGrid->RowTexts(1).join(','), "1,19.06.03,09:00:00, 5, 3,   0,0.438,1.125,0.611,  0.0, 7,0.120");
  // Rows 18 and 19: record 18 of the second download and record 1 of the third, at one second.
  for (int row = 1; row < 28; ++row) {
    const QTableWidgetItem* cell = form->MemGrid->item(row - 1, 6);
    const bool conflict = row == 18 || row == 19;
    SCOPED_TRACE(row);
    EXPECT_EQ(cell->background().color() == TRecordForm::ConflictColor, conflict);
    EXPECT_EQ(cell->toolTip().contains("download_2.csv line 19") && cell->toolTip().contains("download_3.csv line 2"),
              conflict);
  }
  // The window has no instrument: no Update, Clear or kinetics.
  QStringList items;
  for (const QAction* a : form->File1->actions()) items.append(a->text());
  EXPECT_EQ(items, QStringList({"&Open...", "&Save as CSV", "Printer set&up", "&Print", "&Light curve", "&Quenching",
                                "&Close"}));
  EXPECT_EQ(form->findChild<QPushButton*>("RefreshButton"), nullptr);
  EXPECT_EQ(form->findChild<QToolButton*>("ClearButton"), nullptr);
  EXPECT_EQ(form->findChild<QToolButton*>("SpeedButton2"), nullptr);

  EXPECT_EQ(Open({kFiles + "saved.csv"})->windowTitle(), "saved.csv");
  EXPECT_EQ(Open({kFiles + "saved.csv", kFiles + "spreadsheet_de.csv"})->windowTitle(), "saved.csv and 1 other");
}

TEST_F(RecordWindow, SaveAsCsvAndPrintByClicksWriteTheMergedTableAndOfferNoClearing) {
  QTemporaryDir dir;
  std::vector<QByteArray> sources;
  for (const QString& f : Downloads()) sources.push_back(ReadAll(f));
  TRecordForm* form = Open(Downloads());
  ASSERT_NE(form, nullptr);

  Prompts.SaveAs = dir.filePath("merged.csv");
  QTest::mouseClick(form->CSVButton, Qt::LeftButton);
  EXPECT_EQ(Prompts.Shown, QStringList({"Save dialog: " + SaveStartFolder(QString::fromStdString(ProgramFolder())),
                                        "Information: QELT-430 data written to file " + Prompts.SaveAs + "!"}));
  const QByteArray saved = ReadAll(Prompts.SaveAs);
  EXPECT_EQ(saved, CsvBytes(form->MemGrid->Texts()));
  EXPECT_EQ(saved.count("\r\n"), 28);
  EXPECT_TRUE(
      saved.contains("\r\n18,20.06.03,11:08:56, 7, 3, 640,0.451,0.888,0.492,132.1, 7,0.120\r\n"
                     "1,20.06.03,11:08:56, 5, 3,   0,0.600,1.094,0.589,  0.0, 7,0.120\r\n"));
  // The merged file opens again to the same table, and the files opened were never written.
  const MergedTable again = MergeTables({ReadRecordTable(Prompts.SaveAs.toStdString())});
  ASSERT_EQ(again.Records.size(), form->Table().Records.size());
  for (size_t i = 0; i < again.Records.size(); ++i) EXPECT_EQ(again.Records[i].Texts, form->Table().Records[i].Texts);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(Downloads()[i]), sources[static_cast<size_t>(i)]);

  form->Printer().setOutputFormat(QPrinter::PdfFormat);
  form->Printer().setOutputFileName(dir.filePath("merged.pdf"));
  QTest::mouseClick(form->PrintButton, Qt::LeftButton);
  const QStringList pages = PdfPages(dir.filePath("merged.pdf"));
  ASSERT_FALSE(pages.isEmpty());
  EXPECT_TRUE(pages.join(QLatin1Char('\f')).contains("11:08:56"));
  EXPECT_TRUE(Prompts.Questions.isEmpty());
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(RecordWindow, LightCurveOpenedFromTheMenuFollowsTheTableAndItsSelection) {
  TRecordForm* form = Open(Downloads());
  ASSERT_NE(form, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem(*form, form->File1, form->LightCurve1));
  ASSERT_TRUE(
      WaitForEvents([&] { return form->LightCurveForm() != nullptr && form->LightCurveForm()->isVisible(); }, kBound));
  EXPECT_EQ(form->LightCurveForm()->Points().size(), 27u);
  // Two rows of the first morning, picked with Ctrl+click.
  QTableWidget* grid = form->MemGrid;
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(3, 5)).center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    grid->visualItemRect(grid->item(6, 5)).center());
  ASSERT_EQ(form->LightCurveForm()->Points().size(), 2u);
  EXPECT_EQ(form->LightCurveForm()->Points()[0].Par, 90.0);
  EXPECT_EQ(form->LightCurveForm()->Points()[1].Par, 340.0);
  // Files dropped onto the light curve window open as they do on the table's.
  ASSERT_NO_FATAL_FAILURE(DropFiles(*form->LightCurveForm()->CurveChart, QPoint(30, 30), {kFiles + "saved.csv"}));
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 2; }, kBound));
}

TEST_F(RecordWindow, QuenchingOpenedFromTheMenuFollowsTheMergedTable) {
  TRecordForm* form = Open(Downloads());
  ASSERT_NE(form, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem(*form, form->File1, form->Quenching1));
  ASSERT_TRUE(
      WaitForEvents([&] { return form->QuenchingForm() != nullptr && form->QuenchingForm()->isVisible(); }, kBound));
  // These downloads were all measured with the actinic light on: no reference is taken by itself.
  EXPECT_EQ(form->QuenchingForm()->ReferenceRow(), -1);
  // The first record chosen: every record of the merged table is quenched against it.
  form->QuenchingForm()->SetReferenceRow(1);
  EXPECT_EQ(form->QuenchingForm()->ReferenceRow(), 1);
  EXPECT_EQ(form->QuenchingForm()->Values().Rows.size(), form->Table().Records.size());
  // Files dropped onto the quenching window open as they do on the table's.
  ASSERT_NO_FATAL_FAILURE(DropFiles(*form->QuenchingForm(), QPoint(30, 30), {kFiles + "saved.csv"}));
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 2; }, kBound));
}

TEST_F(RecordWindow, FilesThatAreNoRecordTableOpenNothingAndGetTheirMessages) {
  EXPECT_EQ(Open({kFiles + "short_line.csv", kFiles + "binary.csv", kFiles}), nullptr);
  EXPECT_TRUE(RecordForms().isEmpty());
  ASSERT_EQ(Prompts.Errors.size(), 1);
  EXPECT_EQ(Prompts.Errors[0],
            "short_line.csv, line 7: 9 fields where a record has 12.\n"
            "binary.csv, line 1: byte 0x89, not the text of a record table.\n"
            "files: a folder, not a file.");
  // Beside a table that opens, a bad file still gets its message; the others open.
  TRecordForm* form = Open({kFiles + "empty.csv", kFiles + "saved.csv"});
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Prompts.Errors.last(), "empty.csv: the file is empty.");
  EXPECT_EQ(form->StatusLine->text(), "1 file, 9 records, 0 duplicates dropped, 0 conflicts");
}

TEST_F(RecordWindow, OpenAndDropsOnARecordWindowOpenNewWindowsBesideIt) {
  TRecordForm* form = Open({kFiles + "download_1.csv"});
  ASSERT_NE(form, nullptr);
  Prompts.OpenNames = {kFiles + "download_2.csv"};
  QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 2; }, kBound));
  EXPECT_EQ(Prompts.OpenFolders.size(), 1);

  ASSERT_NO_FATAL_FAILURE(
      DropFiles(*form->MemGrid->viewport(), QPoint(100, 100), {kFiles + "download_3.csv", kFiles + "saved.csv"}));
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 3; }, kBound));
  for (TRecordForm* f : RecordForms()) {
    if (f == form) continue;
    EXPECT_EQ(f->pos(), form->pos() + QPoint(40, 40));
  }
  EXPECT_EQ(form->StatusLine->text(), "1 file, 9 records, 0 duplicates dropped, 0 conflicts");
}

TEST_F(RecordWindow, UnderAGermanDesktopTheTableKeepsItsFullStops) {
  // As Qt sets it at start on a German desktop: the C library's and Qt's default locale.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTemporaryDir dir;
  TRecordForm* form = Open({kFiles + "spreadsheet_de.csv", kFiles + "download_2.csv"});
  std::setlocale(LC_ALL, before.c_str());
  QLocale::setDefault(QLocale::c());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->StatusLine->text(), "2 files, 18 records, 9 duplicates dropped, 0 conflicts");
  EXPECT_EQ(form->MemGrid->RowTexts(9).join(','), "9,19.06.03,09:08:56, 7, 3, 640,0.483,0.825,0.415,111.6, 7,0.120");
  Prompts.SaveAs = dir.filePath("de.csv");
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  form->CSVButtonClick();
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(ReadAll(Prompts.SaveAs), ReadAll(kFiles + "download_2.csv"));
}

// The open dialog as it is shown: it starts in the folder asked for, offers the CSV files, and
// takes several files typed at once.
TEST(OpenDialog, TakesSeveralFilesOfTheFolder) {
  QString folder;
  QStringList filters;
  DialogScript script;
  script.On<QFileDialog>([&](QFileDialog* d) {
    folder = d->directory().absolutePath() + '/';
    filters = d->nameFilters();
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "\"download_1.csv\" \"download_3.csv\"");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  script.Start();
  const QStringList files = QtPrompts().OpenFileNames(kFiles);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(folder, kFiles);
  EXPECT_EQ(filters, QStringList({"*.csv", "*"}));
  EXPECT_EQ(files, QStringList({kFiles + "download_1.csv", kFiles + "download_3.csv"}));
}

// The instrument's window: File, Open and drops open record windows; its table and the instrument
// are left alone.
class InstrumentWindowOpens : public MainWindow {
 protected:
  void TearDown() override {
    CloseRecordForms();
    MainWindow::TearDown();
  }
};

TEST_F(InstrumentWindowOpens, SavedTablesByCtrlOAndByDropWithoutTouchingTheInstrument) {
  AddRecords(3);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  const QList<QStringList> table = Window->MemGrid->Texts();
  const size_t events = Port->Events.size();

  Prompts.OpenNames = {kFiles + "download_1.csv", kFiles + "download_2.csv"};
  QTest::keyClick(Window.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 1; }, kBound));
  TRecordForm* opened = RecordForms().constFirst();
  EXPECT_EQ(opened->StatusLine->text(), "2 files, 18 records, 9 duplicates dropped, 0 conflicts");
  EXPECT_EQ(opened->pos(), Window->pos() + QPoint(40, 40));

  ASSERT_NO_FATAL_FAILURE(DropFiles(*Window->MemGrid->viewport(), QPoint(50, 50), {kFiles + "download_3.csv"}));
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 2; }, kBound));
  ASSERT_NO_FATAL_FAILURE(DropFiles(*Window->ZeitFeld, QPoint(5, 5), {kFiles + "saved.csv"}));
  ASSERT_TRUE(WaitForEvents([] { return RecordForms().size() == 3; }, kBound));

  EXPECT_EQ(Window->MemGrid->Texts(), table);
  EXPECT_EQ(Port->Events.size(), events);  // not a byte to the instrument
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

// Trans430 FILE: the record window, and no port. The port folders are watched: the runtime
// folder holds a file COM1 where no device is, which an instrument window would open as its port.
TEST(Trans430WithFiles, OpensTheRecordWindowAndNeverAPort) {
  QTemporaryDir runtime;
  ASSERT_TRUE(QDir(runtime.path()).mkpath("qelt430"));
  const QString com1 = runtime.filePath("qelt430/COM1");
  { std::ofstream(com1.toStdString()) << ""; }
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(
      inotify_add_watch(watch, runtime.filePath("qelt430").toLocal8Bit().constData(), IN_OPEN | IN_ACCESS | IN_MODIFY),
      0);

  FakePrompts prompts;
  int portsMade = 0;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    shown = WaitForEvents([] { return RecordForms().size() == 1; }, kBound);
    CloseRecordForms();  // the last window: the program ends
  });
  QApplication::setQuitOnLastWindowClosed(true);
  const int result = RunTrans430({kFiles + "saved.csv"}, prompts, [&] {
    ++portsMade;
    return std::make_unique<SystemComm>();
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(portsMade, 0);
  EXPECT_EQ(prompts.PortDialogs, 0);
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "the port folder was touched";
  close(watch);
  // A file that is no record table ends the program at once, after its message.
  EXPECT_EQ(RunTrans430({kFiles + "other_table.csv"}, prompts,
                        [&] {
                          ++portsMade;
                          return std::make_unique<SystemComm>();
                        }),
            1);
  EXPECT_EQ(prompts.Errors, QStringList({"other_table.csv, line 1: not the heading line of a record table."}));
  EXPECT_EQ(portsMade, 0);
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

}  // namespace
