// Trans430 during long instrument work, against qelt430-sim holding a full record store: the window
// is on the screen and painting while the start-up downloads 255 records, input waits for the end
// of the command (except Cancel), a close request is carried out after it, and Cancel stops the
// download at a record boundary.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <map>

#include "endtoend_fixture.h"
#include "mem_grid.h"
#include "record_image.h"
#include "records.h"
#include "uni_ctrl.h"
#include "wait_for_events.h"

namespace endtoend {
namespace {

constexpr int kRecords = recordimage::kFullStore;
// Bytes the PC sends from the link byte to the record count of the start-up's download.
constexpr int kBeforeRecords =
    kLinkByte + kMemoryTest + kSetClock + kReadClock + kWriteSetup + kReadClock + kDownloadHead;

// The bytes of one record's reading; a download's last bytes are these when it ended at a record
// boundary. (A reply that missed its wait makes the program read a record again, so the number of
// bytes before depends on the machine; the end of a record does not.)
const std::vector<Byte> kRecordBytes = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xA8, 0xB0,
                                        0xB1, 0xB2, 0xB3, 0xB4, 0xB6, 0xB5, 0xB7, 0xA8};
bool EndsWithRecord(const std::vector<Byte>& sent, size_t end) {
  return end >= kRecordBytes.size() && std::equal(kRecordBytes.begin(), kRecordBytes.end(),
                                                  sent.begin() + static_cast<long>(end - kRecordBytes.size()));
}

// Counts the paint events of the widgets it watches while the progress bar is up.
class PaintCounter : public QObject {
 public:
  std::map<QObject*, int> Paints;
  QProgressBar* Bar = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && Bar != nullptr && Bar->isVisible()) ++Paints[watched];
    return false;
  }
};

class LiveWindow : public EndToEnd {
 protected:
  void SetUp() override {
    // Every new window reports its progress here; new windows begin the record anew.
    WindowsMade = [this] {
      Progress.clear();
      VisibleAtFirstRecord = false;
      Actions.clear();
      QObject::connect(Window->ProgressBar, &QProgressBar::valueChanged, Window.get(), [this](int k) {
        if (k < 1) return;  // the bar's reset
        Progress.push_back(k);
        if (k == 1 && Progress.size() == 1) VisibleAtFirstRecord = Window->isVisible();
        if (const auto it = Actions.find(static_cast<int>(Progress.size())); it != Actions.end()) {
          // Carried out in the next pass of the event loop, as input that comes during the download.
          QTimer::singleShot(0, Window.get(), it->second);
        }
      });
      if (m_arrange) m_arrange();
    };
    EndToEnd::SetUp();
    ASSERT_TRUE(recordimage::WriteImageFile(Folder + "/records.img", recordimage::FullStore()));
    // At the real character time of the line, so that a download lasts as long as it does with the
    // instrument (about five seconds) and the window's event passes have time to come.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--load", Folder + "/records.img", "--pace"}));
  }

  // Sets up what the test does during the download, for the windows made anew here.
  void Arrange(std::function<void()> arrange) {
    m_arrange = std::move(arrange);
    NewWindows();
  }

  // Runs action in the event pass after the progress has shown its n-th value.
  void At(int n, std::function<void()> action) { Actions[n] = std::move(action); }

  // Bound of a wait for the window, with the event loop running: a whole paced download fits.
  static constexpr std::chrono::minutes kBound{2};

  // Where a widget's centre lies in its window, for input through the window system.
  QPoint InWindow(QWidget* w) const { return w->mapTo(Window.get(), w->rect().center()); }

  static std::vector<int> OneToN(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) v[static_cast<size_t>(k - 1)] = k;
    return v;
  }

  QList<QStringList> StoredRows(int n) const {
    QList<QStringList> rows;
    for (const auto& r : recordimage::FullStore()) {
      if (rows.size() == n) break;
      auto first = r.First;
      first[7] = 0;  // cell 7 of a record's first line is never read
      QStringList row;
      for (const std::string& t : RecordTexts(MeasurementRecord::FromLines(first, r.Second)))
        row.append(QString::fromStdString(t));
      rows.append(row);
    }
    return rows;
  }

  std::vector<int> Progress;  // every value the progress bar showed, in order
  bool VisibleAtFirstRecord = false;
  std::map<int, std::function<void()>> Actions;

 private:
  std::function<void()> m_arrange;
};

TEST_F(LiveWindow, StartupDownloadRunsWithTheWindowOnTheScreenAndAClickOnUpdateWaitsForItsEnd) {
  PaintCounter paints;
  QTimer exposeTable;  // stands for a window laid over the table and taken away again
  const auto watch = [&] {
    paints.Paints.clear();
    paints.Bar = Window->ProgressBar;
    Window->ProgressBar->installEventFilter(&paints);
    Window->MemGrid->viewport()->installEventFilter(&paints);
    QObject::disconnect(&exposeTable, nullptr, nullptr, nullptr);
    QObject::connect(&exposeTable, &QTimer::timeout, Window.get(), [this] { Window->MemGrid->viewport()->update(); });
  };
  Arrange([&] {
    watch();
    // Update clicked during the download; a Clear asked for by other means is refused outright.
    At(100, [this] { QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {}, InWindow(Window->RefreshButton)); });
    At(200, [this] { Window->ClearButtonClick(); });
  });
  exposeTable.start(40);

  ASSERT_TRUE(Start());
  EXPECT_TRUE(VisibleAtFirstRecord);
  EXPECT_EQ(Progress, OneToN(kRecords));
  // Painted while the records came in: the table as it was uncovered, the bar as it moved on.
  EXPECT_GE(paints.Paints[Window->MemGrid->viewport()], 2);
  EXPECT_GE(paints.Paints[Window->ProgressBar], 3);
  EXPECT_FALSE(Window->ProgressBar->isVisible());
  EXPECT_FALSE(Window->CancelButton->isVisible());
  EXPECT_TRUE(Prompts().Questions.isEmpty());  // the Clear never started
  const size_t afterStartup = PcBytes(Log()).size();
  EXPECT_GE(afterStartup, static_cast<size_t>(kBeforeRecords + kRecords * kPerRecord));
  EXPECT_TRUE(EndsWithRecord(PcBytes(Log()), afterStartup));

  // The click acts once the start-up has ended: a second download, after the first, never inside it.
  ASSERT_TRUE(
      WaitForEvents([this] { return Progress.size() == 2u * kRecords && !Window->ProgressBar->isVisible(); }, kBound));
  std::vector<int> twice = OneToN(kRecords);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(Progress, twice);
  EXPECT_GE(PcBytes(Log()).size(), afterStartup + kReadClock + kDownloadHead + kRecords * kPerRecord);
  const QList<QStringList> table = Table();
  ASSERT_EQ(table.size(), kRecords + 1);
  EXPECT_EQ(table.mid(1), StoredRows(kRecords));
  EXPECT_TRUE(Prompts().Errors.isEmpty());
}

TEST_F(LiveWindow, CloseDuringTheDownloadIsCarriedOutAfterItsLastRecord) {
  // The window system's close request, as from the close box or Alt+F4.
  Arrange([this] { At(50, [this] { Window->windowHandle()->close(); }); });
  ASSERT_TRUE(Start());
  EXPECT_EQ(Progress, OneToN(kRecords));
  ASSERT_TRUE(WaitForEvents([this] { return Window->State() == Ttrans430form::TState::Ended; }, kBound));
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Window->VaComm1().IsOpen());
  // The last byte is the one that leaves remote mode, right after the last record's bytes.
  const auto log = Log();
  const std::vector<Byte> sent = PcBytes(log);
  ASSERT_GE(sent.size(), static_cast<size_t>(kBeforeRecords + kRecords * kPerRecord + 1));
  EXPECT_EQ(sent.back(), LinkLeaveRemote);
  EXPECT_TRUE(EndsWithRecord(sent, sent.size() - 1));
  EXPECT_EQ(PcSpeeds(log).back(), 19200);
  EXPECT_EQ(Table().size(), kRecords + 1);
}

struct CancelWay {
  const char* name;
  void (*act)(Ttrans430form& w, QPoint cancelAt);
};
void PrintTo(const CancelWay& way, std::ostream* os) { *os << way.name; }

class CancelDownload : public LiveWindow, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(CancelDownload, StopsAtARecordBoundaryAndTheTableOffersNoClearing) {
  Arrange([this] { At(100, [this] { GetParam().act(*Window, InWindow(Window->CancelButton)); }); });
  ASSERT_TRUE(Start());
  const int read = static_cast<int>(Table().size()) - 1;
  ASSERT_GE(read, 100);
  ASSERT_LT(read, kRecords);
  EXPECT_EQ(Progress, OneToN(read));
  // The table holds exactly the records read, and not a byte of the next record was sent.
  EXPECT_EQ(Table().mid(1), StoredRows(read));
  const std::vector<Byte> sent = PcBytes(Log());
  EXPECT_GE(sent.size(), static_cast<size_t>(kBeforeRecords + read * kPerRecord));
  EXPECT_TRUE(EndsWithRecord(sent, sent.size()));
  EXPECT_FALSE(Window->ProgressBar->isVisible());
  EXPECT_FALSE(Window->CancelButton->isVisible());
  EXPECT_TRUE(Window->ProgressText->isVisible());
  EXPECT_EQ(Window->ProgressText->text(), QString("Update cancelled after record %1 of %2").arg(read).arg(kRecords));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The table is saved as it is, and no clearing of the instrument is offered.
  Prompts().SaveAs = QString::fromStdString(Folder + "/cancelled.csv");
  Window->CSVButtonClick();
  EXPECT_EQ(Prompts().Infos.size(), 1);
  EXPECT_TRUE(Prompts().Questions.isEmpty());
  EXPECT_FALSE(Window->ProgressText->isVisible());  // kept until the next command
  EXPECT_TRUE(Prompts().Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(LiveWindow, CancelDownload,
                         ::testing::Values(CancelWay{"Button",
                                                     [](Ttrans430form& w, QPoint at) {
                                                       QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
                                                     }},
                                           CancelWay{"EscapeKey",
                                                     [](Ttrans430form& w, QPoint) {
                                                       QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
                                                     }}),
                         [](const ::testing::TestParamInfo<CancelWay>& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace endtoend
