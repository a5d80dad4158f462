// The instrument protocol end to end: the programs' own link and protocol code (channel, UniCtrl,
// record download) through the termios back end, against qelt430-sim on a real pseudo-terminal.
// The delay is calibrated once per process from its start value, as both programs do.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instrument_model.h"
#include "link_state_guard.h"
#include "memory_image.h"
#include "misc.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "sim_process.h"
#include "uni_ctrl.h"
#include "wait_for.h"
#include "zeit.h"

namespace {

using namespace simtest;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs fn on a thread of its own and returns its result (or rethrows its error). An operation
// that has not ended after the bound is a hang: the test program stops with a message, since a
// blocked exchange cannot be taken back.
template <class Fn>
auto Bounded(const char* what, Fn fn, std::chrono::seconds bound = std::chrono::seconds(30)) {
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto result = task.get_future();
  std::thread worker(std::move(task));
  if (result.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not end within %lld s: the link hangs\n", what, static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  worker.join();
  return result.get();
}

// A temporary folder of the test's own, removed with everything in it when the test ends.
struct TempFolder {
  const std::string Path = MakeTempFolder();
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

class SimLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As both programs do, once per process from the start value. It sets the link-mode pauses;
    // the receive wait of the termios port is measured on the monotonic clock.
    s_kept = std::make_unique<LinkStateGuard>();
    LoopsPerMs = 100000;
    CalibrateDelay();
  }
  static void TearDownTestSuite() { s_kept.reset(); }

  void TearDown() override { Port.Close(); }

  // Starts qelt430-sim with its COM1 link in a folder of its own and binds the channel to a
  // termios port on that COM1.
  void StartSim(std::vector<std::string> args) {
    Port.Close();
    Sim = std::make_unique<SimProcess>(std::move(args));
    ASSERT_TRUE(Sim->Start());
    SetPortFolder(Sim->Folder());
    Port.SetPortNum(1);
    AssignComm(&Port);
  }

  // As Trans430 connects: the port opened at its design-time settings, then remote mode; the
  // simulator hears the link byte at 7200 baud.
  void Connect() {
    Port.Open();
    UniCtrl.Mode = mdLocal;
    UniCtrl.SetMode(mdRemote);
    ASSERT_TRUE(Sim->WaitLog("pc>sim 19 "));
    ASSERT_EQ(Count(Sim->Log(), "pc>sim 19 7200"), 1) << Sim->Log();
    ASSERT_TRUE(Port.IsOpen());
    ASSERT_EQ(Port.LineSpeed(), 19200);
  }

  LinkStateGuard Kept;              // declared first: it outlives the port it unbinds
  std::unique_ptr<SimProcess> Sim;  // it outlives the port
  TermiosComm Port;

 private:
  static inline std::unique_ptr<LinkStateGuard> s_kept;  // the calibration of this process
};

TEST_F(SimLink, RemoteModeAndMemoryTestWithOneReplyPerByte) {
  ASSERT_NO_FATAL_FAILURE(StartSim({}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(UniCtrl.Mode, mdRemote);
  EXPECT_EQ(Count(Sim->Log(), "pc>sim 19 7200 (no reply)"), 1);  // the link byte is not answered

  EXPECT_TRUE(UniCtrl.MemoryTest());
  EXPECT_FALSE(RxTimeout);
  // Every byte but the link bytes was answered by exactly one reply.
  const int linkBytes = Count(Sim->Log(), "pc>sim 19 ");
  const int sent = Count(Sim->Log(), "pc>sim");
  ASSERT_TRUE(Sim->WaitLog("sim>pc", sent - linkBytes));
  const std::string log = Sim->Log();
  EXPECT_EQ(Count(log, "sim>pc"), sent - linkBytes) << log;
  EXPECT_EQ(Count(log, "(no reply)"), linkBytes) << log;
}

TEST_F(SimLink, StartupSettingsLandInTheSavedMemoryImage) {
  const TempFolder keep;
  const std::string image = keep.Path + "/memory.img";
  ASSERT_NO_FATAL_FAILURE(StartSim({"--save", image}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  UniCtrl.ClearSetup();
  for (const TSetupPair& p : StartupSettings) UniCtrl.AddSetup(p.First, p.Second);
  // The writes land whether or not the PC takes every reply in time: no repeat needed.
  UniCtrl.WriteSetup();
  // Leave as Trans430 does when its window closes: back to local operation, then close the port.
  UniCtrl.SetMode(mdLocal);
  EXPECT_EQ(UniCtrl.Mode, mdLocal);
  Port.Close();
  ASSERT_TRUE(Sim->WaitLog("pc>sim 18 19200 (no reply)"));
  ASSERT_EQ(Sim->Stop(), 0);

  InstrumentModel saved;
  ASSERT_NO_THROW(LoadImageFile(saved, image));
  // The number of pairs, then a pair in cells 0 and 1 of each line after it, and nothing more.
  const auto line = [&saved](int n) {
    std::array<Byte, MemoryMap::CellsPerLine> cells{};
    for (int c = 0; c < MemoryMap::CellsPerLine; ++c) cells[static_cast<size_t>(c)] = saved.Cell(n, c);
    return cells;
  };
  const int pairs = static_cast<int>(StartupSettings.size());
  EXPECT_EQ(line(MemoryMap::SettingsLine), (std::array<Byte, 8>{static_cast<Byte>(pairs)}));
  for (int i = 0; i < pairs; ++i) {
    const TSetupPair& p = StartupSettings[static_cast<size_t>(i)];
    EXPECT_EQ(line(MemoryMap::FirstSettingsPairLine + i), (std::array<Byte, 8>{p.First, p.Second})) << "pair " << i + 1;
  }
  EXPECT_EQ(line(MemoryMap::FirstSettingsPairLine + pairs), (std::array<Byte, 8>{}));
}

TEST_F(SimLink, ClockSetFromThePcReadsBack) {
  SetPcClock([] { return PcTime{2003, 6, 19, 15, 7, 42, 0}; });
  ASSERT_NO_FATAL_FAILURE(StartSim({}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  UniCtrl.SetClock();
  const TDateTime t = UniCtrl.ReadClock();
  EXPECT_FALSE(RxTimeout);
  EXPECT_EQ(DateSeparator, '/');
  // The instrument clock runs on in real time between the set and the read.
  EXPECT_EQ(t.Year, 2003);
  EXPECT_EQ(t.Month, 6);
  EXPECT_EQ(t.Day, 19);
  EXPECT_EQ(t.Hour, 15);
  const int ran = (t.Minute * 60 + t.Second) - (7 * 60 + 42);
  EXPECT_GE(ran, 0);
  EXPECT_LE(ran, 60);
}

// What differs between a stored record and its download, the texts included; empty when they agree.
std::string Difference(const recordimage::StoredRecord& stored, const MeasurementRecord& r, const RecordRow& row) {
  std::string d = recordimage::Difference(stored, r);
  if (row != RecordTexts(r)) d += std::string(d.empty() ? "" : ", ") + "texts";
  return d;
}

// The texts of record 1 of the full store.
const RecordRow kWorkedExample = {"1",     "19.06.03", "15:07:42", " 5",    " 3", " 119",
                                  "0.500", "1.000",    "0.500",    " 25.0", " 7", "0.120"};

// A full record store read over lines of different timing: every record as stored, whatever
// the line does; the resynchronisations that took it are reported.
TEST_F(SimLink, DownloadOfAFullStoreEqualsTheLoadedImageOnEveryLine) {
  const TempFolder keep;
  const std::string image = keep.Path + "/records.img";
  const auto store = recordimage::FullStore();
  ASSERT_TRUE(recordimage::WriteImageFile(image, store));
  const struct {
    const char* line;
    std::vector<std::string> faults;
    bool late;  // a reply is sure to miss the receive wait of a line that keeps pace
  } lines[] = {
      {"keeping pace", {}, false},
      {"every reply 16 ms late (an FTDI adapter at its default latency)", {"--fault", "late=16"}, false},
      {"one reply in 50 late by 35 ms", {"--fault", "late-every=50,35"}, true},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line);
    std::vector<std::string> args = {"--load", image};
    args.insert(args.end(), l.faults.begin(), l.faults.end());
    ASSERT_NO_FATAL_FAILURE(StartSim(args));
    ASSERT_NO_FATAL_FAILURE(Connect());
    const RecordDownload d = Bounded(
        "DownloadRecords", [] { return DownloadRecords(UniCtrl); }, std::chrono::seconds(240));
    ASSERT_TRUE(d.Complete()) << d.Unanswered;
    ASSERT_EQ(d.Count, recordimage::kFullStore);
    ASSERT_EQ(d.Rows.size(), store.size());
    for (size_t k = 0; k < store.size(); ++k)
      ASSERT_EQ(Difference(store[k], d.Records[k], d.Rows[k]), "") << "record " << k + 1;
    EXPECT_EQ(d.Rows[0], kWorkedExample);
    if (l.late) {
      EXPECT_GE(Resynchronisations(), 1);
    }
    std::printf("%s: %d resynchronisations, receive wait %d polls\n", l.line, Resynchronisations(), ReceiveWait());
    RecordProperty(std::string("resynchronisations, ") + l.line, Resynchronisations());
  }
}

// The start-up's memory test over late lines: up to 80 ms late it connects, also on a busy PC
// (the wait after the first late reply is three times its lateness); 2 s late or silent it fails
// within a bounded time (the port dialog's answer to the warning is 2.5 s).
TEST_F(SimLink, MemoryTestOverLateAndSilentLines) {
  const struct {
    std::vector<std::string> faults;
    bool connects;
  } cases[] = {
      {{"--fault", "late=16"}, true},    {{"--fault", "late=60"}, true}, {{"--fault", "late=80"}, true},
      {{"--fault", "late=2000"}, false}, {{"--fault", "silent"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.back());
    ASSERT_NO_FATAL_FAILURE(StartSim(c.faults));
    const auto t0 = Clock::now();
    Port.Open();
    UniCtrl.Mode = mdLocal;
    UniCtrl.SetMode(mdRemote);
    EXPECT_EQ(UniCtrl.MemoryTest(), c.connects);
    std::printf("%s: lateness %d ms, receive wait %d polls\n", c.faults.back().c_str(), LatenessMs(), ReceiveWait());
    if (!c.connects) {
      EXPECT_LT(SecondsSince(t0), 2.5);
    }
  }
}

TEST_F(SimLink, SilentInstrumentFailsTheMemoryTestAfterItsFirstCommand) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "silent"}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_FALSE(UniCtrl.MemoryTest());
  EXPECT_TRUE(RxTimeout);
  EXPECT_EQ(Resynchronisations(), 1);
  // Both bytes of the address went out; no reply came, not even late: the test is not repeated.
  ASSERT_TRUE(Sim->WaitLog("19200 (no reply)", 2));
  EXPECT_EQ(Count(Sim->Log(), "pc>sim"), 1 + 2) << Sim->Log();
}

TEST_F(SimLink, InstrumentThatStopsAnsweringEndsTheDownloadAtThatRecord) {
  // Silent from the fifth exchange of record 100 on: the link byte, the count and the first
  // record's address, 99 records.
  const TempFolder keep;
  const std::string image = keep.Path + "/records.img";
  const auto store = recordimage::FullStore();
  ASSERT_TRUE(recordimage::WriteImageFile(image, store));
  ASSERT_NO_FATAL_FAILURE(
      StartSim({"--load", image, "--fault", "silent-after=" + std::to_string(1 + 5 + 17 * 99 + 4)}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  const RecordDownload d = Bounded("DownloadRecords", [] { return DownloadRecords(UniCtrl); });
  EXPECT_EQ(d.Unanswered, "The QELT-430 did not answer while record 100 of 255 was read.");
  ASSERT_EQ(d.Rows.size(), 99u);
  for (size_t k = 0; k < d.Rows.size(); ++k)
    ASSERT_EQ(Difference(store[k], d.Records[k], d.Rows[k]), "") << "record " << k + 1;
  // A silent instrument is not asked again: the one byte it left unanswered was the last one sent.
  // (A reply held up earlier by a busy machine costs a resynchronisation more, not a wrong result.)
  EXPECT_GE(Resynchronisations(), 1);
  ASSERT_TRUE(Sim->WaitLog("19200 (no reply)"));
  const std::string log = Sim->Log();
  EXPECT_EQ(Count(log, "19200 (no reply)"), 1) << log;
  EXPECT_EQ(log.find("pc>sim", log.find("19200 (no reply)")), std::string::npos) << log;
}

TEST_F(SimLink, DeviceVanishingMidDownloadEndsInASerialError) {
  // The link byte, the count and start address (5), two records (34) and part of the third.
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "vanish=50"}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  std::string message;
  try {
    const RecordDownload d = Bounded("DownloadRecords", [] { return DownloadRecords(UniCtrl); });
    ADD_FAILURE() << "the download ended without an error: " << d.Rows.size() << " records, " << d.Unanswered;
  } catch (const SerialError& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("Error retrieving statistics (", 0), 0u) << message;
  EXPECT_EQ(Sim->WaitExit(), 0);
  EXPECT_NE(Sim->Log().find("# vanished after 50 bytes"), std::string::npos);
}

TEST_F(SimLink, GarbageStreamDoesNotHoldTheDrain) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "garbage"}));
  Bounded("SetMode", [this] {
    Port.Open();
    UniCtrl.SetMode(mdRemote);
    return 0;
  });
  ASSERT_EQ(UniCtrl.Mode, mdRemote);
  ASSERT_TRUE(WaitFor([this] { return Port.RxCount() >= TVaComm::ReadSize / 2; },
                      std::chrono::milliseconds(kWaitMs)));  // a well-filled receive queue
  Bounded("DrainInput", [] {
    DrainInput();
    return 0;
  });
  EXPECT_TRUE(
      WaitFor([] { return RxReady(); }, std::chrono::milliseconds(kWaitMs)));  // the stream goes on after the drain
  EXPECT_FALSE(Bounded("MemoryTest", [] { return UniCtrl.MemoryTest(); }));
}

}  // namespace
