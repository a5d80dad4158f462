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

#include "misc.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "sim_process.h"
#include "uni_ctrl.h"
#include "watched_port.h"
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
    std::fprintf(stderr, "%s did not end within %lld s: the link hangs\n", what,
                 static_cast<long long>(bound.count()));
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

bool WaitFor(const std::function<bool()>& cond) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!cond()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The wall time of one calibrated millisecond: the fastest of a few runs of Delay(50), since load
// can only lengthen a run.
double FastestDelayMs() {
  double ms = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    Delay(50);
    ms = std::min(ms, SecondsSince(t0) * 1000.0 / 50.0);
  }
  return ms;
}

class SimLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_savedLoops = LoopsPerMs;
    // A calibration that other work on the machine interrupted leaves the calibrated millisecond
    // short, and with it the receive wait; such a calibration is made again (at most five times).
    for (int run = 0; run < 5; ++run) {
      LoopsPerMs = 100000;
      CalibrateDelay();
      if (FastestDelayMs() >= 0.7) break;
    }
  }
  static void TearDownTestSuite() { LoopsPerMs = s_savedLoops; }

  void SetUp() override { m_savedSeparator = DateSeparator; }

  void TearDown() override {
    Port.Close();
    AssignComm(nullptr);
    UniCtrl.Mode = mdLocal;
    UniCtrl.ClearSetup();
    SetPortFolder("");
    SetPcClock({});
    RxTimeout = false;
    DateSeparator = m_savedSeparator;
  }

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

  // As Trans430 connects: the port opened at its design-time settings, then remote mode. The
  // simulator takes the line speed of a byte when it reads it; held up by the machine for longer
  // than the Delay(100) after the link byte, it reads that byte after the port went to 19200
  // baud and ignores it. The entry is then made again, at most three times in all.
  void Connect() {
    Port.Open();
    for (int attempt = 1; attempt <= 3; ++attempt) {
      UniCtrl.Mode = mdLocal;
      UniCtrl.SetMode(mdRemote);
      ASSERT_TRUE(Sim->WaitLog("pc>sim 19 ", attempt));
      if (Count(Sim->Log(), "pc>sim 19 7200") > 0) break;
    }
    ASSERT_EQ(Count(Sim->Log(), "pc>sim 19 7200"), 1);
    ASSERT_TRUE(Port.IsOpen());
    ASSERT_EQ(Port.LineSpeed(), 19200);
    Port.ResetWatch();
  }

  // Runs an operation until one run of it took every reply in turn and returns the result of
  // that run. A busy machine holds up a run now and then, and in a busy spell most runs: the runs
  // go on, with a pause between them, for up to 30 s. An error of a run that was held up (a clock
  // text made of shifted replies) counts as held up.
  template <class Fn>
  auto InTurn(Fn fn) {
    const auto t0 = Clock::now();
    for (int run = 1;; ++run) {
      Port.NewRun();
      const bool last = SecondsSince(t0) > 30.0;
      try {
        auto result = fn();
        EXPECT_EQ(Port.Unexplained(), 0) << "run " << run;
        if (Port.AllClean() || last) {
          EXPECT_TRUE(Port.AllClean()) << run << " runs in a row were held up";
          return result;
        }
      } catch (const std::exception&) {
        if (Port.AllClean() || last) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  std::unique_ptr<SimProcess> Sim;  // declared first: it outlives the port
  WatchedPort<TermiosComm> Port;  // the watch on the exchanges (watched_port.h)

 private:
  static inline std::int32_t s_savedLoops = 0;
  char m_savedSeparator = '.';
};

TEST_F(SimLink, RemoteModeAndMemoryTestWithOneReplyPerByte) {
  ASSERT_NO_FATAL_FAILURE(StartSim({}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(UniCtrl.Mode, mdRemote);
  EXPECT_EQ(Count(Sim->Log(), "pc>sim 19 7200 (no reply)"), 1);  // the link byte is not answered

  EXPECT_TRUE(InTurn([] { return UniCtrl.MemoryTest(); }));
  EXPECT_EQ(Port.Exchanges(), 36);  // 24 commands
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
  EXPECT_EQ(Port.Exchanges(), 5 + 26 * 6);
  // Leave as Trans430 does when its window closes: back to local operation, then close the port.
  UniCtrl.SetMode(mdLocal);
  EXPECT_EQ(UniCtrl.Mode, mdLocal);
  Port.Close();
  ASSERT_TRUE(Sim->WaitLog("pc>sim 18 19200 (no reply)"));
  ASSERT_EQ(Sim->Stop(), 0);

  const std::string saved = ReadFile(image);
  EXPECT_NE(saved.find("\n3072: 1A 00 00 00 00 00 00 00\n"), std::string::npos) << saved;
  for (size_t i = 0; i < StartupSettings.size(); ++i) {
    const std::string line =
        recordimage::ImageLine(3073 + static_cast<int>(i), {StartupSettings[i].First, StartupSettings[i].Second});
    EXPECT_NE(saved.find("\n" + line), std::string::npos) << "pair " << i + 1 << ": " << line;
  }
  EXPECT_EQ(saved.find("\n3099:"), std::string::npos);  // nothing beyond the 26 pairs
}

TEST_F(SimLink, ClockSetFromThePcReadsBack) {
  SetPcClock([] { return PcTime{2003, 6, 19, 15, 7, 42, 0}; });
  ASSERT_NO_FATAL_FAILURE(StartSim({}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  UniCtrl.SetClock();
  EXPECT_EQ(Port.Exchanges(), 26);
  const TDateTime t = InTurn([] { return UniCtrl.ReadClock(); });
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
const RecordRow kWorkedExample = {"1", "19.06.03", "15:07:42", " 5", " 3", " 119",
                                  "0.500", "1.000", "0.500", " 25.0", " 7", "0.120"};

TEST_F(SimLink, DownloadOfAFullStoreEqualsTheLoadedImage) {
  const TempFolder keep;
  const std::string image = keep.Path + "/records.img";
  const auto store = recordimage::FullStore();
  ASSERT_TRUE(recordimage::WriteImageFile(image, store));
  ASSERT_NO_FATAL_FAILURE(StartSim({"--load", image}));
  ASSERT_NO_FATAL_FAILURE(Connect());

  // A record is judged when each of its 17 exchanges took its own reply. On a quiet machine the
  // first download judges every record; a busy one holds up a few, which further downloads judge
  // (at most 20 downloads, for at most two minutes).
  std::vector<bool> judged(store.size());
  int downloads = 0;
  const auto t0 = Clock::now();
  while (std::count(judged.begin(), judged.end(), false) > 0 && downloads < 20 && SecondsSince(t0) < 120) {
    Port.NewRun();
    const RecordDownload d = DownloadRecords(UniCtrl);
    ++downloads;
    EXPECT_EQ(Port.Unexplained(), 0);
    // Exchange 3 is the count, ReadAt(0) after SetAddress(255).
    if (Port.Clean(3)) {
      ASSERT_EQ(d.Count, 255);
    } else if (d.Count != 255) {
      continue;  // the count was held up
    }
    ASSERT_EQ(d.Rows.size(), 255u);
    ASSERT_EQ(Port.Exchanges(), 5 + 255 * 17);
    for (size_t k = 0; k < store.size(); ++k) {
      const int first = 6 + 17 * static_cast<int>(k);  // the record's first exchange
      bool clean = true;
      for (int w = first; w < first + 17; ++w) clean = clean && Port.Clean(w);
      if (!clean) continue;
      judged[k] = true;
      ASSERT_EQ(Difference(store[k], d.Records[k], d.Rows[k]), "") << "record " << k + 1;
      if (k == 0) {
        EXPECT_EQ(d.Rows[0], kWorkedExample);
      }
    }
  }
  EXPECT_EQ(std::count(judged.begin(), judged.end(), false), 0) << "after " << downloads << " downloads";
}

TEST_F(SimLink, SilentInstrumentFailsTheMemoryTestAfterEveryWait) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "silent"}));
  ASSERT_NO_FATAL_FAILURE(Connect());
  const double ms = FastestDelayMs();
  const auto t0 = Clock::now();
  EXPECT_FALSE(UniCtrl.MemoryTest());
  const double s = SecondsSince(t0);
  EXPECT_TRUE(RxTimeout);
  EXPECT_EQ(Port.Missed(), 36);
  // 36 replies awaited for 20 calibrated milliseconds each: about 0.72 s. The lower bound keeps
  // half of that for a machine whose speed changed since the delay was measured.
  EXPECT_GT(s, 0.5 * 36 * 20 * ms / 1000.0) << "calibrated ms " << ms;
  EXPECT_LT(s, 20.0);
  // Every byte still went out (besides any link byte of an entry made again).
  const int retries = Count(Sim->Log(), "pc>sim 19 19200");
  ASSERT_TRUE(Sim->WaitLog("19200 (no reply)", 36 + retries));
  EXPECT_EQ(Count(Sim->Log(), "19200 (no reply)"), 36 + retries);
}

TEST_F(SimLink, DeviceVanishingMidDownloadEndsInASerialError) {
  // The link byte, the count and start address (5), two records (34) and part of the third. A
  // count held up on a busy machine reads as no records and ends the download before the device
  // goes; the device is then set up afresh.
  std::string message;
  for (int attempt = 1; attempt <= 5 && message.empty(); ++attempt) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--demo", "--fault", "vanish=50"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    try {
      const RecordDownload d = Bounded("DownloadRecords", [] { return DownloadRecords(UniCtrl); });
      bool head = true;
      for (int w = 1; w <= 5; ++w) head = head && Port.Clean(w);
      ASSERT_FALSE(head) << "the download of " << d.Count << " records ended without an error";
    } catch (const SerialError& e) {
      message = e.what();
    }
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
  ASSERT_TRUE(WaitFor([this] { return Port.RxCount() >= 2048; }));  // a well-filled receive queue
  Bounded("DrainInput", [] {
    DrainInput();
    return 0;
  });
  EXPECT_TRUE(WaitFor([] { return RxReady(); }));  // the stream goes on after the drain
  EXPECT_FALSE(Bounded("MemoryTest", [] { return UniCtrl.MemoryTest(); }));
}

}  // namespace
