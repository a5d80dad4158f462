// Trans430's main window: start-up, the record table, Update, Clear and the shutdown.
#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QWindow>

#include "link_hook.h"
#include "main_window_fixture.h"
#include "pulskin.h"
#include "qt_prompts.h"
#include "records.h"
#include "wait_for_events.h"
#include "wchart.h"

namespace {

using Bytes = std::vector<Byte>;

// Where a run of bytes first stands in what was written from position `from` on; npos if nowhere.
size_t Find(const Bytes& written, const Bytes& run, size_t from = 0) {
  // Clamping `from` to the size lets a search start past the end, such as at npos from an earlier
  // failed Find; it then begins at end() and returns npos, so a chain of Finds stays npos once one
  // run is missing.
  const auto it = std::search(written.begin() + static_cast<long>(std::min(from, written.size())), written.end(),
                              run.begin(), run.end());
  // An iterator at end() means no match; any other iterator is turned back into an index from the
  // start of `written`.
  return it == written.end() ? std::string::npos : static_cast<size_t>(it - written.begin());
}

TEST_F(MainWindow, StartupFillsTheTable) {
  // Three records plus the heading row give the four grid rows checked below.
  AddRecords(3);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ready);
  EXPECT_EQ(Window->windowTitle(), "Trans430   v0.20");
  EXPECT_EQ(Window->ZeitFeld->text(), "06.12.24 15:45:07");
  EXPECT_EQ(Window->DataDir(), SaveStartFolder(Window->ProgDir()));
  // One width per column, in grid order; only column 0 is narrower than the rest.
  const int widths[12] = {34, 64, 64, 52, 52, 52, 52, 52, 52, 52, 52, 52};
  for (int c = 0; c < 12; ++c) {
    // Row 0 of the grid holds the headings; Cell takes the column first, then the row.
    EXPECT_EQ(Cell(c, 0).toStdString(), RecordHeadings[static_cast<size_t>(c)]);
    EXPECT_EQ(Window->MemGrid->ColWidth(c), widths[c]) << c;
  }
  ASSERT_EQ(Window->MemGrid->RowCount(), 4);
  // Row 2 is the second record; numeric fields keep their leading space padding, as the shown
  // texts require.
  const QStringList row2 = {"2",     "06.12.24", "10:02:00", " 5",    " 3", " 119",
                            "0.500", "1.000",    "0.500",    " 25.0", " 7", "0.120"};
  EXPECT_EQ(Window->MemGrid->Texts()[2], row2);
  EXPECT_TRUE(Prompts.Warnings.isEmpty());
  EXPECT_TRUE(Prompts.Errors.isEmpty());
  // Start-up must have restored any busy cursor it set.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The instrument holds the clock just set and the settings table.
  EXPECT_EQ(Model.ReadClock(), (InstrumentModel::ClockTime{2024, 12, 6, 15, 45, 7}));
  // A successful start-up leaves 26 in this cell; InvalidClockDuringStartupStopsTheSynchronisation
  // expects 0 there when no settings are written.
  EXPECT_EQ(Model.Cell(3072, 0), 26);
}

TEST_F(MainWindow, StartupWireOrder) {
  AddRecords(1);
  ASSERT_TRUE(Start());
  // The calibration ran once, before the port was opened at all; then the port dialog was shown.
  EXPECT_EQ(CalibratedAt, std::vector<size_t>{0});
  EXPECT_EQ(Prompts.PortDialogs, 1);
  // The port opens with its design-time settings, then reopens at 7200 baud for the link byte.
  const std::vector<PortEvent> opening = {{PortEvent::Open, 19200}, {PortEvent::Close, 19200},
                                          {PortEvent::Open, 7200},  {PortEvent::Write, 7200, 0x19},
                                          {PortEvent::Close, 7200}, {PortEvent::Open, 19200}};
  // Only the first six events must match exactly; every later event must then be at 19200 baud.
  ASSERT_GE(Port->Events.size(), opening.size());
  EXPECT_TRUE(std::equal(opening.begin(), opening.end(), Port->Events.begin()));
  for (size_t i = opening.size(); i < Port->Events.size(); ++i) EXPECT_EQ(Port->Events[i].Speed, 19200);

  const Bytes w = Port->Written();
  // Each search starts where the previous run was found, so these commands must appear in this
  // order; a missing one makes every later index npos through Find's clamp.
  const size_t test = Find(w, {0x38, 0x00, 0xB0, 0x2D, 0x01});
  const size_t clock = Find(w, {0x3F, 0xFF, 0xB0, 0x29, 0x01}, test);
  const size_t settings = Find(w, {0x3C, 0x00, 0xB0, 0x2D, 0x1A}, clock);
  const size_t download = Find(w, {0x30, 0xFF, 0xB0, 0x31, 0x02}, settings);
  // Index 0 holds the link byte written at 7200 baud.
  EXPECT_EQ(test, 1u);  // right after the link byte
  EXPECT_NE(clock, std::string::npos);
  EXPECT_NE(settings, std::string::npos);
  ASSERT_NE(download, std::string::npos);
  // Exactly 17 bytes follow the five command bytes found at `download`.
  EXPECT_EQ(w.size(), download + 5 + 17);  // the one record, and nothing after it
}

TEST_F(MainWindow, UpdateShowsTheRecordsStoredNow) {
  AddRecords(10);
  ASSERT_TRUE(Start());
  // Ten records plus the heading row.
  ASSERT_EQ(Window->MemGrid->RowCount(), 11);
  // After this reset and three new records, Update shows only those three, so it replaces the
  // table rather than appending to it.
  Model.SetCell(255, 0, 0);
  AddRecords(3);
  // The model clock moves on 5 s, so the clock field goes from 15:45:07 to 15:45:12.
  ModelMs += 5000;
  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Window->MemGrid->RowCount(), 4);
  EXPECT_EQ(Cell(0, 3), "3");
  EXPECT_EQ(Cell(0, 0), "No.");
  EXPECT_EQ(Window->ZeitFeld->text(), "06.12.24 15:45:12");
}

TEST_F(MainWindow, UpdateWithoutAnswerChangesNothing) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  const QList<QStringList> before = Window->MemGrid->Texts();
  // A silent model: Update must leave the grid and the clock field as they were, even after 60 s
  // of model time.
  Answering = false;
  Model.SetCell(255, 0, 0);
  ModelMs += 60000;
  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Window->MemGrid->Texts(), before);
  EXPECT_EQ(Window->ZeitFeld->text(), "06.12.24 15:45:07");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(MainWindow, ClearOnlyWhenAnsweredYes) {
  AddRecords(4);
  ASSERT_TRUE(Start());
  // With the log cleared, an empty Written() below proves that answering No sent no byte at all.
  Port->ClearLog();
  Prompts.Answers = {false};
  QTest::mouseClick(Window->ClearButton, Qt::LeftButton);
  EXPECT_EQ(Prompts.Questions, QStringList{"Do you want to clear the QELT-430 memory?"});
  EXPECT_TRUE(Port->Written().empty());
  EXPECT_EQ(Model.RecordCount(), 4);

  Prompts.Answers = {true};
  ModelMs += 2000;
  // The menu action takes the same path as the button; with Yes the instrument is cleared and the
  // table keeps only its heading row.
  Window->ClearMemory1->trigger();
  EXPECT_EQ(Model.RecordCount(), 0);
  EXPECT_EQ(Window->MemGrid->RowCount(), 1);
  EXPECT_EQ(Cell(11, 0), "Zoff");
  // 15:45:07 plus the 2000 ms added above.
  EXPECT_EQ(Window->ZeitFeld->text(), "06.12.24 15:45:09");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, ClearWithTheRealBoxAndEscape) {
  QtPrompts real;
  auto port = std::make_unique<FakeComm>();
  FakeComm* fake = port.get();
  // A real QtPrompts shows an actual QMessageBox, so no answers are scripted here.
  Ttrans430form window(std::move(port), real);
  fake->Open();
  QString caption, yes, no;
  bool yesDefault = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The box's exec blocks ClearButtonClick, so the inspection is queued beforehand; it runs inside
  // the box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    icon = box->icon();
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    yes = buttons[0]->text();
    no = buttons[1]->text();
    yesDefault = box->defaultButton() == buttons[0];
    // Escape closes the box as No, which the empty write log then confirms.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  window.ClearButtonClick();
  EXPECT_EQ(caption, "Confirm");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(QStringList({yes, no}), QStringList({"&Yes", "&No"}));
  EXPECT_TRUE(yesDefault);
  EXPECT_TRUE(fake->Written().empty());
}

TEST_F(MainWindow, InvalidClockDuringStartupStopsTheSynchronisation) {
  AddRecords(2);
  Model.SetFaults({.BadClock = true});
  // Start still succeeds; synchronisation stops at the clock error, and the steps after it never
  // run.
  ASSERT_TRUE(Start());  // the window still shows, with what was done before the error
  ASSERT_EQ(Prompts.Errors.size(), 1);
  EXPECT_TRUE(Prompts.Errors[0].endsWith("' is not a valid date and time.")) << Prompts.Errors[0].toStdString();
  EXPECT_TRUE(Prompts.Errors[0].startsWith("'1A/12/24 "));
  // Width 64, an empty heading and 512 rows differ from the 34, "No." and record rows a full
  // start-up gives, so the table was never laid out.
  EXPECT_EQ(Window->MemGrid->ColWidth(0), 64);
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(Model.Cell(3072, 0), 0);  // no settings written
}

TEST_F(MainWindow, ClearWhoseUpdateMeetsABadClock) {
  AddRecords(3);
  ASSERT_TRUE(Start());
  Model.SetFaults({.BadClock = true});
  Prompts.Answers = {true};
  QTest::mouseClick(Window->ClearButton, Qt::LeftButton);
  EXPECT_EQ(Model.RecordCount(), 0);          // cleared
  // The Update that follows the clear meets the bad clock, so the grid keeps its three records and
  // heading.
  EXPECT_EQ(Window->MemGrid->RowCount(), 4);  // but the table keeps the old records
  EXPECT_EQ(Prompts.Errors.size(), 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, EveryWayOfClosingReturnsTheInstrumentToLocal) {
  const std::function<void(Ttrans430form&)> ways[] = {
      [](Ttrans430form& w) { QTest::mouseClick(w.SpeedButton1, Qt::LeftButton); },
      [](Ttrans430form& w) { w.exit1->trigger(); }, [](Ttrans430form& w) { w.close(); },  // the window's close box
  };
  for (const auto& close : ways) {
    // gtest has already run SetUp for the test body, so each pass rebuilds the fixture and every
    // way of closing starts from a fresh window; gtest's own TearDown ends the last pass.
    TearDown();
    SetUp();
    ASSERT_TRUE(Start());
    // Only the events of closing remain: one byte written, then the port closed.
    Port->ClearLog();
    close(*Window);
    const std::vector<PortEvent> expected = {{PortEvent::Write, 19200, 0x18}, {PortEvent::Close, 19200}};
    EXPECT_EQ(Port->Events, expected);
    EXPECT_EQ(Model.LinkMode(), InstrumentModel::Link::Local);
    EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  }
}

TEST_F(MainWindow, SilentInstrumentWarnsOnceAndEnds) {
  Answering = false;
  // Start fails when the instrument test gets no answer, and the window ends.
  EXPECT_FALSE(Start());
  EXPECT_EQ(Prompts.Warnings, QStringList{"No QELT-430 connected."});
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  const Bytes w = Port->Written();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), 0x18);                            // back to local after the failed test
  // 1 + 2 + 1 = 4 bytes.
  EXPECT_EQ(w.size(), 1 + 2 + 1u);                      // link byte, the test's address (never answered), link byte
  EXPECT_EQ(Find(w, {0x3F, 0xFF}), std::string::npos);  // no clock
  EXPECT_EQ(Find(w, {0x3C, 0x00}), std::string::npos);  // no settings
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(MainWindow, PortThatWillNotOpenWarnsWithTheReason) {
  // The open failure carries the port name, an errno and a device path; the detail line below is
  // built from all three.
  Port->OpenFailure = OpenError("COM2", EACCES, "/dev/ttyUSB0");
  // Start(2) asks for port number 2, which the port then reports.
  EXPECT_FALSE(Start(2));
  EXPECT_EQ(Window->VaComm1().PortNum(), 2);
  EXPECT_EQ(Prompts.Warnings, QStringList{"No QELT-430 connected."});
  EXPECT_EQ(Prompts.WarningDetails,
            QStringList{"COM2 (/dev/ttyUSB0): permission denied; is the user in the dialout group?"});
  EXPECT_TRUE(Port->Written().empty());
  EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(MainWindow, LayoutAndCommandsAsDesigned) {
  ASSERT_TRUE(Start());
  struct Control {
    const char* name;
    QRect geometry;
    const char* hint;
  };
  const Control controls[] = {
      {"CSVButton", {24, 8, 25, 25}, "Save as CSV File"},
      {"PrintButton", {64, 8, 25, 25}, "Print"},
      {"ClearButton", {104, 8, 25, 25}, "Clear Memory"},
      {"SpeedButton2", {144, 8, 25, 25}, "Show kinetics of last pulse"},
      {"RefreshButton", {200, 8, 65, 25}, "Read new data sets from QELT-430"},
      {"SpeedButton1", {656, 8, 25, 25}, "Exit"},
  };
  for (const Control& c : controls) {
    auto* w = Window->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    EXPECT_EQ(w->toolTip(), c.hint) << c.name;
  }
  EXPECT_EQ(Window->ZeitFeld->geometry(), QRect(280, 8, 129, 24));
  EXPECT_TRUE(Window->ZeitFeld->isReadOnly());
  EXPECT_EQ(Window->MemGrid->geometry(), QRect(16, 48, 665, 402));
  EXPECT_EQ(Window->MemGrid->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(Window->MemGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(Window->MemGrid->horizontalHeader()->height(), 21);  // the heading row
  EXPECT_EQ(Window->MemGrid->verticalHeader()->defaultSectionSize(), 21);
  QStringList items;
  for (const QAction* a : Window->File1->actions()) items.append(a->text());
  EXPECT_EQ(items, QStringList({"&Open...", "&Save as CSV", "&Clear Memory", "Printer set&up", "&Print", "&Light curve",
                                "&Quenching", "&Exit"}));
  EXPECT_EQ(Window->File1->title(), "&File");
  // The progress area fills the free part of the tool bar, between the clock field and the exit
  // door, and is hidden while no records are downloaded.
  for (QWidget* w : std::initializer_list<QWidget*>{Window->ProgressBar, Window->CancelButton, Window->ProgressText}) {
    // QRect::right() is x + width - 1, so these are strict checks that the widgets stay between
    // the two neighbours.
    EXPECT_GT(w->x(), Window->ZeitFeld->geometry().right()) << w->objectName().toStdString();
    EXPECT_LT(w->geometry().right(), Window->SpeedButton1->x()) << w->objectName().toStdString();
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
}

TEST_F(MainWindow, ClicksAndKeysDuringACommandActAfterItInTheirOrder) {
  AddRecords(20);
  ASSERT_TRUE(Start());
  // Every wait of the channel finds its interval passed, so every wait runs an event pass.
  auto now = std::chrono::steady_clock::now();
  // Each call moves the fake clock one second forward, so every interval check the channel makes
  // finds its time already passed.
  SetLinkHookClock([&now] { return now += std::chrono::seconds(1); });
  QWindow* window = Window->windowHandle();
  // QTest input sent to a QWindow takes window coordinates, so the button centre is mapped into
  // the main window.
  const QPoint clear = Window->ClearButton->mapTo(Window.get(), Window->ClearButton->rect().center());
  bool heldInPass = false;
  // This runs in the first event pass of the Update's waits, while RefreshButtonClick has not yet
  // returned.
  QTimer::singleShot(0, Window.get(), [&] {
    // Input through the window system while the Update works: a click on Clear, then Alt+F for
    // the File menu.
    QTest::mouseClick(window, Qt::LeftButton, {}, clear);
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    // A later pass, still inside the Update: no question asked and no menu open means the click
    // and key were held back.
    QTimer::singleShot(0, Window.get(),
                       [&] { heldInPass = Prompts.Questions.isEmpty() && !Window->File1->isVisible(); });
  });
  Prompts.Answers = {false};
  // Synchronous: it returns only when the download of all 20 records is done.
  Window->RefreshButtonClick();
  EXPECT_TRUE(heldInPass);
  EXPECT_TRUE(Prompts.Questions.isEmpty());
  EXPECT_EQ(Window->MemGrid->RowCount(), 21);

  // Back in the event loop: the Clear first (answered No), then the menu.
  WaitForEvents([this] { return Window->File1->isVisible(); }, std::chrono::seconds(10));
  EXPECT_EQ(Prompts.Questions, QStringList{"Do you want to clear the QELT-430 memory?"});
  EXPECT_TRUE(Window->File1->isVisible());
  // Hiding the menu keeps it from outliving the test.
  Window->File1->hide();
}

}  // namespace

namespace {

TEST_F(MainWindow, KineticsButtonPlotsTheLastPulse) {
  TForm1 kinetics;
  Window->SetKineticsForm(&kinetics);
  std::array<Byte, 128> pulse{};
  // Pulse byte i holds the value i, so each plotted point's Y reveals which byte it came from.
  for (int i = 0; i < 128; ++i) pulse[static_cast<size_t>(i)] = static_cast<Byte>(i);
  Model.SetKinetics(pulse);
  ASSERT_TRUE(Start());
  Port->ClearLog();
  bool shown = false;
  OkWhenShown(kinetics, shown);
  QTest::mouseClick(Window->SpeedButton2, Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(kinetics.isVisible());
  // After the log was cleared, reading the kinetics writes 2 + 1 + 128 = 131 bytes.
  EXPECT_EQ(Port->Written().size(), 2u + 1 + 128);
  EXPECT_EQ(kinetics.PulsChart->ItemCount(), 100);
  const TDrawItem* last = kinetics.PulsChart->LastItem();
  ASSERT_NE(last, nullptr);
  EXPECT_DOUBLE_EQ(last->X(), 0.97);
  // Y of the last point is byte 99, whose value is 99, times the factor 0.01953125.
  EXPECT_DOUBLE_EQ(last->Y(), 99 * 0.01953125);
}

TEST_F(MainWindow, KineticsThatCannotBeReadGiveTheErrorBoxAndNoWindow) {
  TForm1 kinetics;
  Window->SetKineticsForm(&kinetics);
  ASSERT_TRUE(Start());
  Answering = false;
  bool shown = false;
  QTimer guard;  // should the kinetics window come up, it is closed again
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (kinetics.isVisible()) {
      shown = true;
      kinetics.reject();
    }
  });
  // The guard polls every 10 ms throughout the click, so a wrongly shown modal window is rejected
  // instead of blocking the test.
  guard.start(10);
  QTest::mouseClick(Window->SpeedButton2, Qt::LeftButton);
  guard.stop();
  EXPECT_FALSE(shown);
  // The exact error text is the only message; the guard never found the window visible.
  EXPECT_EQ(Prompts.Errors, QStringList{"The QELT-430 did not answer while the kinetics of the last pulse were read."});
}

}  // namespace
