// The fault matrix: Trans430 against devices, files and printers that misbehave, end to end. Each
// row checks what the user is shown, what became of the records (in the instrument, in the table,
// in an earlier file), and that the program comes back: every wait of the program is bounded, and
// the fixture's watchdog ends a test that hangs.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "csv_file.h"
#include "endtoend_fixture.h"
#include "mem_grid.h"
#include "records.h"
#include "serial_port.h"
#include "uni_ctrl.h"

namespace endtoend {
namespace {

using FaultMatrix = EndToEnd;

QStringList Headings() {
  QStringList h;
  for (const std::string& t : RecordHeadings) h.append(QString::fromStdString(t));
  return h;
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// --- Devices on the port that are no instrument, or no device at all --------------------------

struct NoInstrumentCase {
  const char* name;
  std::vector<std::string> simArgs;
  int port;
  enum { Plain, DanglingLink, HeldByAnother } setup;
  bool opens;  // the port opens, so the instrument hears the link bytes and the memory test
};

void PrintTo(const NoInstrumentCase& c, std::ostream* os) { *os << c.name; }

class NoInstrument : public EndToEnd, public ::testing::WithParamInterface<NoInstrumentCase> {};

TEST_P(NoInstrument, WarnsOnceEndsAndLeavesTheRecordsAlone) {
  const NoInstrumentCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartSim(c.simArgs));
  std::string detail;
  int holder = -1;
  if (c.setup == NoInstrumentCase::DanglingLink) {
    // An adapter linked as COM2 and then unplugged: the link is skipped and no other device is there.
    ASSERT_EQ(symlink((Folder + "/ttyUSB0").c_str(), (Folder + "/COM2").c_str()), 0);
    detail = "COM2: no such device";
  } else if (c.setup == NoInstrumentCase::HeldByAnother) {
    holder = open(Sim->Pts().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    detail = "COM1 (" + Sim->Pts() + "): in use by another program";
  }

  EXPECT_FALSE(Start(c.port));
  EXPECT_EQ(Prompts().Warnings, QStringList{"No QELT-430 connected."});
  EXPECT_EQ(Prompts().WarningDetails, QStringList{QString::fromStdString(detail)});
  EXPECT_TRUE(Prompts().Errors.isEmpty());
  EXPECT_TRUE(Prompts().Infos.isEmpty());
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  EXPECT_FALSE(Window->isVisible());

  // The instrument heard the link byte, the memory test (a run ends at a reply it missed; a reply
  // that came late gives it a second run) and, after it failed, the return to local operation; no
  // clock and no settings.
  const auto log = Log();
  const std::vector<Byte> bytes = PcBytes(log);
  const std::vector<int> speeds = PcSpeeds(log);
  if (c.opens) {
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.front(), 0x19);
    EXPECT_EQ(speeds.front(), 7200);
    EXPECT_EQ(bytes.back(), 0x18);
    EXPECT_EQ(std::count(speeds.begin() + 1, speeds.end(), 19200), static_cast<long>(speeds.size()) - 1);
    const std::vector<Byte> test = MemoryTestBytes();
    const std::vector<Byte> middle(bytes.begin() + 1, bytes.end() - 1);
    // One or two runs, each a beginning of the memory test.
    const auto run = [&](size_t from, size_t to) {
      return to > from && to - from <= test.size() &&
             std::equal(middle.begin() + static_cast<long>(from), middle.begin() + static_cast<long>(to), test.begin());
    };
    bool runs = run(0, middle.size());
    for (size_t split = 1; split < middle.size(); ++split) runs = runs || (run(0, split) && run(split, middle.size()));
    EXPECT_TRUE(runs) << "memory test runs of " << middle.size() << " bytes";
    EXPECT_EQ(Find(bytes, AddressBytes(MemoryMap::ClockLine)), std::string::npos);     // no clock
    EXPECT_EQ(Find(bytes, AddressBytes(MemoryMap::SettingsLine)), std::string::npos);  // no settings
  } else {
    EXPECT_TRUE(bytes.empty());
  }

  DropWindows();  // the program ends
  if (holder >= 0) close(holder);
  const InstrumentModel image = StopSim();
  EXPECT_EQ(image.RecordCount(), kDemoRecords);
  EXPECT_EQ(image.Cell(MemoryMap::SettingsLine, 0), 0);  // no settings table
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, NoInstrument,
    ::testing::Values(
        NoInstrumentCase{"NoDeviceBehindThePort", {"--demo"}, 2, NoInstrumentCase::DanglingLink, false},
        NoInstrumentCase{"DeviceHeldByAnotherProgram", {"--demo"}, 1, NoInstrumentCase::HeldByAnother, false},
        NoInstrumentCase{"SilentInstrument", {"--demo", "--fault", "silent"}, 1, NoInstrumentCase::Plain, true},
        NoInstrumentCase{"GarbageStream", {"--demo", "--fault", "garbage"}, 1, NoInstrumentCase::Plain, true},
        // Each reply 2 s late, long after the receive wait of about 20 ms and the half second a
        // resynchronisation waits for a reply held back: it comes in as the reply to a later byte.
        NoInstrumentCase{"LateReplies", {"--demo", "--fault", "late=2000"}, 1, NoInstrumentCase::Plain, true},
        NoInstrumentCase{"EchoingDevice", {"--demo", "--fault", "echo"}, 1, NoInstrumentCase::Plain, true}),
    [](const ::testing::TestParamInfo<NoInstrumentCase>& row) { return std::string(row.param.name); });

// A port the user may not open: the device of the simulator, owned by root, opened by the user
// nobody in a child process. The message names the device and points to the dialout group.
TEST_F(FaultMatrix, PermissionDeniedForAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to open the port as another user";
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  chmod(Folder.c_str(), 0755);  // the user may look up COM1, but not open the device behind it
  const auto openAsNobody = [](int out) {
    std::string said = "could not become nobody";
    if (BecomeOrdinaryUser()) {
      TermiosComm port;
      port.SetDeviceName("COM%d");
      port.SetPortNum(1);
      try {
        port.Open();
        said = "opened";
      } catch (const SerialError& e) {
        said = std::string(e.what()) + "\n" + OpenFailureDetail(port.PortName(), e);
      }
    }
    return WriteReport(out, said) ? 0 : 1;
  };
  // A child that hangs is ended after the bound.
  const ChildOutcome child = RunInChild(openAsNobody, std::chrono::milliseconds(simtest::kWaitMs));
  EXPECT_TRUE(child.Finished) << "the child could not be started, or hung";
  const std::string& said = child.Report;
  EXPECT_EQ(said,
            "Unable to open specified device COM1 (13), Permission denied\n"
            "COM1 (" +
                Sim->Pts() + "): permission denied; is the user in the dialout group?");
  // The window shows this detail under "No QELT-430 connected." (NoInstrument rows); the
  // instrument heard nothing.
  EXPECT_TRUE(PcBytes(Log()).empty());
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

// --- Instruments that answer the memory test, then misbehave ------------------------------------

// Silent once the memory test has been read back: the window comes up with the clock field at
// the zero date and the table of the first showing, with headings; nothing is reported.
TEST_F(FaultMatrix, SilentAfterTheMemoryTest) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "silent-after-test"}));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->ZeitFeld->text(), "30.12.99");
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(Table()[0], Headings());
  EXPECT_TRUE(Prompts().Warnings.isEmpty());
  EXPECT_TRUE(Prompts().Errors.isEmpty());

  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);  // Update: no answer, nothing changes
  EXPECT_EQ(Window->ZeitFeld->text(), "30.12.99");
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Prompts().Errors.isEmpty());
  DropWindows();
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

// A clock cell that is not BCD: the start-up stops at the clock read with the conversion error;
// the window comes up without headings, settings or records, and every Update says the same.
TEST_F(FaultMatrix, BadClockCell) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "bad-clock"}));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Window->isVisible());
  const QRegularExpression conversion("^'1A/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d' is not a valid date and time\\.$");
  ASSERT_EQ(Prompts().Errors.size(), 1);
  EXPECT_TRUE(conversion.match(Prompts().Errors[0]).hasMatch()) << Prompts().Errors[0].toStdString();
  EXPECT_EQ(Window->ZeitFeld->text(), "ZeitFeld");
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(Table()[0], QStringList(12, QString()));

  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  ASSERT_EQ(Prompts().Errors.size(), 2);
  EXPECT_TRUE(conversion.match(Prompts().Errors[1]).hasMatch());
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  DropWindows();
  const InstrumentModel image = StopSim();
  EXPECT_EQ(image.RecordCount(), kDemoRecords);
  EXPECT_EQ(image.Cell(MemoryMap::SettingsLine, 0), 0);  // the settings come after the clock read: not written
}

// A table that no Update has filled holds none of the instrument's records, so its file is no
// copy of them: the save must not lead to clearing the memory, or Yes would erase records that
// are in no file.
TEST_F(FaultMatrix, SavingATableNoUpdateFilledDoesNotLeadToClearingTheInstrument) {
  for (const char* fault : {"bad-clock", "silent-after-test"}) {
    SCOPED_TRACE(fault);
    NewWindows();
    ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", fault}));
    ASSERT_TRUE(Start());
    const QString path = QString::fromStdString(Folder) + "/june.csv";
    Prompts().SaveAs = path;
    Prompts().Answers = {true};
    QTest::mouseClick(Window->CSVButton, Qt::LeftButton);
    EXPECT_EQ(FileBytes(path), CsvBytes(Table()));  // the table as it stands is saved
    EXPECT_TRUE(Prompts().Questions.isEmpty());
    DropWindows();
    EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
  }
}

// --- The device vanishing (an adapter pulled out) -----------------------------------------------

// The byte after which the simulator's line goes, in each phase of the work.
constexpr int kMidSettings = kLinkByte + kMemoryTest + kSetClock + kReadClock + 80;
constexpr int kMidDownload = kDemoStartup - 300;
constexpr int kMidKinetics = kDemoStartup + kKinetics / 2;

const char* const kLineGone = "Error retrieving statistics (5), Input/output error.";

TEST_F(FaultMatrix, DeviceVanishesWhileTheSettingsAreWritten) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "vanish=" + std::to_string(kMidSettings)}));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Prompts().Errors, QStringList{kLineGone});
  EXPECT_TRUE(Prompts().Warnings.isEmpty());
  EXPECT_NE(Window->ZeitFeld->text(), "ZeitFeld");  // the clock was read before
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(Table()[0], QStringList(12, QString()));  // headings come after the settings
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_GE(Sim->WaitExit(), 0);
  EXPECT_EQ(simtest::Count(Sim->Log(), "vanished after " + std::to_string(kMidSettings) + " bytes"), 1);

  Window->close();  // the shutdown cannot reach the instrument either, and says so
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  EXPECT_FALSE(Window->VaComm1().IsOpen());
  EXPECT_EQ(Prompts().Errors, QStringList({kLineGone, kLineGone}));
  const InstrumentModel image = StopSim();
  EXPECT_EQ(image.RecordCount(), kDemoRecords);
  EXPECT_EQ(image.Cell(MemoryMap::SettingsLine, 0), StartupSettings.size());  // the table was under way
  const int lastPair = MemoryMap::FirstSettingsPairLine + static_cast<int>(StartupSettings.size()) - 1;
  EXPECT_EQ(image.Cell(lastPair, 0), 0);  // but did not come to its end
}

TEST_F(FaultMatrix, DeviceVanishesDuringTheDownload) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "vanish=" + std::to_string(kMidDownload)}));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Prompts().Errors, QStringList{kLineGone});
  EXPECT_EQ(Table()[0], Headings());
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);  // no half table: the rows are set once all are read
  EXPECT_EQ(Table()[1], QStringList(12, QString()));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_GE(Sim->WaitExit(), 0);

  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Prompts().Errors, QStringList({kLineGone, kLineGone}));
  EXPECT_EQ(Window->MemGrid->RowCount(), 512);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  DropWindows();
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

TEST_F(FaultMatrix, DeviceVanishesWhileTheKineticsAreRead) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "vanish=" + std::to_string(kMidKinetics)}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Prompts().Errors.isEmpty());
  const QList<QStringList> table = Table();
  ASSERT_EQ(table.size(), kDemoRecords + 1);
  bool shown = false;
  QTimer guard;  // should the kinetics window come up, it is closed again
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (Kinetics->isVisible()) {
      shown = true;
      Kinetics->reject();
    }
  });
  guard.start(20);
  QTest::mouseClick(Window->SpeedButton2, Qt::LeftButton);
  guard.stop();
  EXPECT_FALSE(shown);
  EXPECT_EQ(Prompts().Errors, QStringList{kLineGone});
  EXPECT_EQ(Table(), table);
  EXPECT_GE(Sim->WaitExit(), 0);
  DropWindows();
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

// --- Save as CSV where the file cannot be written -----------------------------------------------

// A small file system of its own for one test, where mounting one is allowed (root); unmounted
// at the end. Elsewhere a plain folder, which an ordinary user can still make read-only.
class SmallDisk {
 public:
  SmallDisk() {
    char name[] = "/tmp/qelt430-e2e-disk-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    m_path = name;
    m_mounted = mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (m_path.empty()) return;
    if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    chmod(m_path.c_str(), 0755);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_mounted; }
  QString Path(const char* name) const { return QString::fromStdString(m_path) + "/" + name; }
  // Takes every byte left with a file of its own.
  void Fill() const {
    const int fd = open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    for (size_t size = block.size(); size > 0;)
      if (write(fd, block.data(), size) < 0) size /= 2;
    close(fd);
  }
  // Nothing in the folder can be written or created any more; false where that cannot be had.
  bool MakeReadOnly() const {
    if (m_mounted)
      return mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    if (geteuid() == 0 || m_path.empty()) return false;  // root writes whatever the modes say
    for (const auto& f : std::filesystem::directory_iterator(m_path)) chmod(f.path().c_str(), 0444);
    return chmod(m_path.c_str(), 0555) == 0;
  }
  QStringList Files() const { return QDir(QString::fromStdString(m_path)).entryList(QDir::Files | QDir::Hidden); }

 private:
  std::string m_path;
  bool m_mounted = false;
};

// The earlier file in the folder: the headings of an earlier save of an empty table.
QByteArray EarlierCsv() { return CsvBytes({Headings()}); }

TEST_F(FaultMatrix, SaveAsCsvOnAFullDisk) {
  SmallDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  ASSERT_TRUE(Start());
  const QList<QStringList> table = Table();
  const QString path = disk.Path("june.csv");
  ASSERT_NO_FATAL_FAILURE(WriteBytes(path, EarlierCsv()));
  ASSERT_NO_FATAL_FAILURE(disk.Fill());
  Prompts().SaveAs = path;
  Prompts().Answers = {true};
  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);

  EXPECT_EQ(Prompts().Errors, QStringList{"No space left on device."});
  EXPECT_TRUE(Prompts().Infos.isEmpty());
  EXPECT_TRUE(Prompts().Questions.isEmpty());                    // no offer to clear
  EXPECT_EQ(FileBytes(path), EarlierCsv());                      // the earlier file is intact
  EXPECT_EQ(disk.Files(), QStringList({"filler", "june.csv"}));  // and no partial file
  EXPECT_EQ(Table(), table);
  DropWindows();
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

TEST_F(FaultMatrix, SaveAsCsvToAReadOnlyTarget) {
  SmallDisk disk;
  const QString path = disk.Path("june.csv");
  ASSERT_NO_FATAL_FAILURE(WriteBytes(path, EarlierCsv()));
  if (!disk.MakeReadOnly()) GTEST_SKIP() << "cannot make a folder read-only here (root without mount rights)";
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  ASSERT_TRUE(Start());
  Prompts().SaveAs = path;
  Prompts().Answers = {true};
  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);

  EXPECT_EQ(Prompts().Errors, QStringList{"Cannot Create file " + path + "."});
  EXPECT_TRUE(Prompts().Infos.isEmpty());
  EXPECT_TRUE(Prompts().Questions.isEmpty());
  EXPECT_EQ(FileBytes(path), EarlierCsv());
  EXPECT_EQ(disk.Files(), QStringList{"june.csv"});
  DropWindows();
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

// --- Print with no printer ------------------------------------------------------------------------

class PrintWithNoPrinter : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  }
  // Prints the table of the demo instrument: the command ends in the error box at once, and the
  // table and the instrument are untouched. Returns the box's text.
  QString Print() {
    StartSim({"--demo"});
    if (HasFatalFailure()) return {};  // no simulator: the failure is reported, nothing to print
    EXPECT_TRUE(Start());
    const QList<QStringList> table = Table();
    const size_t sent = PcBytes(Log()).size();
    QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
    EXPECT_EQ(Prompts().Errors.size(), 1);
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(PcBytes(Log()).size(), sent);  // printing does not touch the instrument
    DropWindows();
    EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
    return Prompts().Errors.value(0);
  }
};

TEST_F(PrintWithNoPrinter, EndsInTheErrorBoxAndTouchesNothing) {
  EXPECT_TRUE(Print().startsWith("The printer cannot be used (")) << Prompts().Errors.value(0).toStdString();
}

// Where the system has no print service at all, Qt's printer is a PDF writer without a file: the
// user never chose a file, and has no printer.
TEST_F(PrintWithNoPrinter, SaysThatNoPrinterIsInstalled) {
  EXPECT_EQ(Print(), "The printer cannot be used (no printer is installed).");
}

}  // namespace
}  // namespace endtoend
