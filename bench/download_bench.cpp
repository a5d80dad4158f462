// Download figures: a full record store (255 records) read through the termios back end from
// qelt430-sim pacing its line at 19200 baud, against two yardsticks: the bare wire time of the
// bytes exchanged, and the time that the receive poll pattern implies.
//
// Usage: bench_download [DOWNLOADS]   (default 3)
//
// The poll pattern: ReceiveByte polls right after the byte has gone out, then after each
// Delay(1), up to 20 times. On the paced line a reply comes two character times (1.04 ms) after
// its byte went out: one character time for the byte to arrive, one for the reply. A reply that is
// not there at the first poll therefore costs whole calibrated milliseconds: the poll after one
// comes before the reply, the poll after two finds it. The pattern implies 2 calibrated ms per
// exchange, each as long as a calibrated millisecond takes on the machine at the time.
//
// A reply that misses the 20 ms wait is taken by the next exchange, and the replies after it
// follow one exchange late until a drain catches up: such a download is faster and wrong, so the
// target is judged on the downloads in which no reply missed its wait.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "misc.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "sim_process.h"
#include "uni_ctrl.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBaud = 19200;
constexpr double kCharSeconds = 10 / kBaud;  // start bit, 8 data bits, stop bit
constexpr int kRecords = recordimage::kFullStore;
constexpr int kExchanges = 5 + 17 * kRecords;  // count and start address, then 17 per record

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The wall time of one calibrated millisecond, in ms: the fastest and the median of a few
// Delay(100). Load only lengthens a run, so the fastest is the unloaded length and the median
// what a wait takes under the machine's present load.
struct DelayLength {
  double Fastest;
  double Typical;
};
DelayLength MeasureDelay() {
  std::vector<double> ms;
  for (int run = 0; run < 7; ++run) {
    const auto t0 = Clock::now();
    Delay(100);
    ms.push_back(Seconds(Clock::now() - t0) * 1000.0 / 100.0);
  }
  return {*std::min_element(ms.begin(), ms.end()), Median(ms)};
}

// The 1-minute load average of the machine, which these figures depend on; -1 if unknown.
double LoadAverage() {
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// The termios port, timing each byte that goes out and counting the replies that missed the
// receive wait (twenty empty polls after a byte went out).
class TimedPort : public TermiosComm {
 public:
  std::vector<Clock::time_point> Sent;
  int Missed = 0;
  void Reset() {
    Sent.clear();
    Missed = 0;
    m_emptyPolls = 0;
  }

 protected:
  int RxCountImpl() override {
    const int n = TermiosComm::RxCountImpl();
    if (n == 0 && !Sent.empty() && ++m_emptyPolls == 20) ++Missed;
    return n;
  }
  bool WriteByteImpl(Byte b) override {
    Sent.push_back(Clock::now());
    m_emptyPolls = 0;
    return TermiosComm::WriteByteImpl(b);
  }

 private:
  int m_emptyPolls = 0;
};

// A folder in memory for the simulator's link and its byte log, so that no write to a disk holds
// the simulator up; empty (a folder under /tmp) where there is no /dev/shm.
std::string ShmFolder() {
  char name[] = "/dev/shm/qelt430-bench-XXXXXX";
  return mkdtemp(name) ? name : "";
}

}  // namespace

int main(int argc, char** argv) {
  const int downloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (access(QELT_SIM_PATH, X_OK) != 0) {
    std::fprintf(stderr, "bench_download: no simulator at %s\n", QELT_SIM_PATH);
    return 1;
  }

  // As the programs start: a calibration from the start value. One that other work on the machine
  // interrupted leaves the calibrated millisecond short; it is made again, at most five times.
  int calibrations = 0;
  do {
    LoopsPerMs = 100000;
    CalibrateDelay();
  } while (++calibrations < 5 && MeasureDelay().Fastest < 0.7);

  const std::string folder = simtest::MakeTempFolder();
  const std::string image = folder + "/records.img";
  const auto store = recordimage::FullStore();
  if (!recordimage::WriteImageFile(image, store)) {
    std::fprintf(stderr, "bench_download: cannot write %s\n", image.c_str());
    return 1;
  }
  {
    simtest::SimProcess sim({"--load", image, "--pace"}, false, ShmFolder());
    if (!sim.Start()) {
      std::fprintf(stderr, "bench_download: %s did not start\n", QELT_SIM_PATH);
      return 1;
    }
    SetPortFolder(sim.Folder());
    TimedPort port;
    port.SetPortNum(1);
    AssignComm(&port);
    port.Open();
    // The simulator takes a byte's line speed when it reads it: held up past the Delay(100) after
    // the link byte, it hears that byte at 19200 baud and stays local. The entry is then made again.
    for (int attempt = 1; attempt <= 3 && simtest::Count(sim.Log(), "pc>sim 19 7200") == 0; ++attempt) {
      UniCtrl.Mode = mdLocal;
      UniCtrl.SetMode(mdRemote);
      sim.WaitLog("pc>sim 19 ", attempt);
    }
    if (simtest::Count(sim.Log(), "pc>sim 19 7200") == 0) {
      std::fprintf(stderr, "bench_download: the simulator did not enter remote mode\n");
      return 1;
    }

    const double wireS = 2.0 * kExchanges * kCharSeconds;
    const double replyMs = 2.0 * kCharSeconds * 1000.0;  // byte out to reply in
    const int waits = static_cast<int>(std::ceil(replyMs));  // Delay(1) per exchange at 1 ms each
    std::printf("simulator %s, paced at %.0f baud; %d records, %d exchanges (%d bytes each way)\n", QELT_SIM_PATH,
                kBaud, kRecords, kExchanges, kExchanges);
    std::printf("machine load (1 min) %.2f on %ld processors; LoopsPerMs %d (%d calibration%s)\n", LoadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN), LoopsPerMs, calibrations, calibrations > 1 ? "s" : "");
    std::printf("bare wire time: %d bytes x 10 bit times at %.0f baud = %.3f s\n", 2 * kExchanges, kBaud, wireS);
    std::printf("poll pattern: reply %.3f ms after its byte, so %d Delay(1) per exchange, %d calibrated ms in all "
                "(%.3f s at 1 ms each)\n",
                replyMs, waits, kExchanges * waits, kExchanges * waits * 1e-3);

    std::vector<double> cleanRatios;
    for (int run = 1; run <= downloads; ++run) {
      // The poll pattern's waits, each as long as a calibrated millisecond takes now.
      const DelayLength ms = MeasureDelay();
      const double pollS = kExchanges * waits * ms.Typical * 1e-3;

      port.Reset();
      const auto t0 = Clock::now();
      const RecordDownload d = DownloadRecords(UniCtrl);
      const auto t1 = Clock::now();
      const double wallS = Seconds(t1 - t0);

      // Each exchange by the whole calibrated milliseconds it took (to the next byte sent).
      int byWaits[5] = {};
      port.Sent.push_back(t1);
      for (size_t i = 0; i + 1 < port.Sent.size(); ++i) {
        const double waited = Seconds(port.Sent[i + 1] - port.Sent[i]) * 1000.0 / ms.Typical;
        ++byWaits[std::min(4, static_cast<int>(std::lround(waited)))];
      }
      int stored = 0;
      for (size_t r = 0; r < d.Records.size() && r < store.size(); ++r) {
        auto [a, b] = store[r];
        a[7] = 0;  // cell 7 of a record's first line is never read
        if (d.Rows[r] == RecordTexts(MeasurementRecord::FromLines(a, b)) && d.Records[r].RecNo == a[0]) ++stored;
      }

      std::printf("download %d: %.3f s wall (calibrated ms %.3f ms now, %.3f ms unloaded; poll pattern %.3f s)\n",
                  run, wallS, ms.Typical, ms.Fastest, pollS);
      std::printf("  per exchange %.3f ms = %.2f calibrated ms; exchanges taking 0-1 / 2 / 3 / 4+ calibrated ms: "
                  "%d / %d / %d / %d; replies that missed the wait %d; records as stored %d of %d\n",
                  wallS * 1000.0 / kExchanges, wallS * 1000.0 / kExchanges / ms.Typical, byWaits[0] + byWaits[1],
                  byWaits[2], byWaits[3], byWaits[4], port.Missed, stored, kRecords);
      std::printf("  wall / wire %.3f, wall / poll pattern %.3f\n", wallS / wireS, wallS / pollS);
      if (port.Missed == 0) cleanRatios.push_back(wallS / pollS);
    }
    if (cleanRatios.empty()) {
      std::printf("target (wall <= 1.05 x poll pattern) not judged: every download had replies that missed the "
                  "wait on this busy machine\n");
    } else {
      const double median = Median(cleanRatios);
      std::printf("wall / poll pattern over the %zu downloads without a missed reply: median %.3f (target <= 1.05: "
                  "%s)\n",
                  cleanRatios.size(), median, median <= 1.05 ? "met" : "missed");
    }
    port.Close();
    AssignComm(nullptr);
    sim.Stop();
  }
  std::filesystem::remove_all(folder);
  return 0;
}
