// Download figures: a full record store (255 records) read through the termios back end from
// qelt430-sim pacing its line at 19200 baud, against the bare wire time of the bytes exchanged:
// a line that keeps pace (DOWNLOADS downloads, median), then in the same run one on which one
// reply in 97 comes 35 ms late and one on which every reply comes 16 ms late (an FTDI adapter at
// its default latency timer). For each: wall time, resynchronisations and wrong records (which
// must be 0).
//
// Usage: bench_download [DOWNLOADS]   (default 5)
//
// Target: the download on a line that keeps pace takes at most 1.2 times the bare wire time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "link_state_guard.h"
#include "misc.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "sim_process.h"
#include "uni_ctrl.h"

namespace {

using bench::LoadAverage;
using bench::Median;

using Clock = std::chrono::steady_clock;

constexpr double kBaud = 19200;
constexpr double kCharSeconds = 10 / kBaud;  // start bit, 8 data bits, stop bit
constexpr int kRecords = recordimage::kFullStore;
constexpr int kExchanges = 5 + 17 * kRecords;  // count and start address, then 17 per record

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A folder in memory for the simulator's link and its byte log, so that no write to a disk holds
// the simulator up; empty (a folder under /tmp) where there is no /dev/shm.
std::string ShmFolder() {
  char name[] = "/dev/shm/qelt430-bench-XXXXXX";
  return mkdtemp(name) ? name : "";
}

struct LineFigures {
  std::vector<double> Seconds;  // each download's wall time
  int Resyncs = 0;              // in all downloads
  int Wrong = 0;                // records not as stored, in all downloads
  int Incomplete = 0;           // downloads that stopped at a record
};

// Runs the simulator paced at 19200 baud with the given faults and downloads the full store
// `downloads` times through a fresh binding of the channel each time.
bool MeasureLine(const std::string& image, const std::vector<recordimage::StoredRecord>& store,
                 const std::vector<std::string>& faults, int downloads, LineFigures& f) {
  std::vector<std::string> args = {"--load", image, "--pace"};
  args.insert(args.end(), faults.begin(), faults.end());
  simtest::SimProcess sim(args, false, ShmFolder());
  if (!sim.Start()) {
    std::fprintf(stderr, "bench_download: %s did not start; its log:\n%s\n", QELT_SIM_PATH, sim.Log().c_str());
    return false;
  }
  // Whichever way this ends, the channel is unbound from the port and the link state is as before.
  const LinkStateGuard kept;
  SetPortFolder(sim.Folder());
  TermiosComm port;
  port.SetPortNum(1);
  AssignComm(&port);
  port.Open();
  UniCtrl.SetMode(mdRemote);
  sim.WaitLog("pc>sim 19 ");
  if (simtest::Count(sim.Log(), "pc>sim 19 7200") != 1) {
    std::fprintf(stderr, "bench_download: the simulator did not hear the link byte at 7200 baud\n");
    return false;
  }
  for (int run = 0; run < downloads; ++run) {
    AssignComm(&port);  // each download starts with the receive wait of a line that keeps pace
    const auto t0 = Clock::now();
    const RecordDownload d = DownloadRecords(UniCtrl);
    f.Seconds.push_back(Seconds(Clock::now() - t0));
    f.Resyncs += Resynchronisations();
    if (!d.Complete()) ++f.Incomplete;
    for (size_t r = 0; r < store.size(); ++r) {
      auto [a, b] = store[r];
      a[7] = 0;  // cell 7 of a record's first line is never read
      if (r >= d.Rows.size() || d.Rows[r] != RecordTexts(MeasurementRecord::FromLines(a, b))) ++f.Wrong;
    }
  }
  UniCtrl.SetMode(mdLocal);
  port.Close();
  sim.Stop();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int downloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (access(QELT_SIM_PATH, X_OK) != 0) {
    std::fprintf(stderr, "bench_download: no simulator at %s\n", QELT_SIM_PATH);
    return 1;
  }
  // As the programs start: a calibration from the start value (it sets the link-mode pauses).
  LoopsPerMs = 100000;
  CalibrateDelay();

  const std::string folder = simtest::MakeTempFolder();
  const std::string image = folder + "/records.img";
  const auto store = recordimage::FullStore();
  if (!recordimage::WriteImageFile(image, store)) {
    std::fprintf(stderr, "bench_download: cannot write %s\n", image.c_str());
    return 1;
  }
  const double wireS = 2.0 * kExchanges * kCharSeconds;
  std::printf("simulator %s, paced at %.0f baud; %d records, %d exchanges (%d bytes each way)\n", QELT_SIM_PATH, kBaud,
              kRecords, kExchanges, kExchanges);
  std::printf("machine load (1 min) %.2f on %ld processors\n", LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("bare wire time: %d bytes x 10 bit times at %.0f baud = %.3f s\n", 2 * kExchanges, kBaud, wireS);

  const struct {
    const char* name;
    std::vector<std::string> faults;
    int downloads;
  } lines[] = {
      {"line keeping pace", {}, downloads},
      {"one reply in 97 late by 35 ms", {"--fault", "late-every=97,35"}, 1},
      {"every reply 16 ms late", {"--fault", "late=16"}, 1},
  };
  double cleanS = 0;
  bool ok = true;
  for (const auto& l : lines) {
    LineFigures f;
    if (!MeasureLine(image, store, l.faults, l.downloads, f)) return 1;
    const double median = Median(f.Seconds);
    if (cleanS == 0) cleanS = median;
    std::printf("%s: %d download%s, median %.3f s (", l.name, l.downloads, l.downloads > 1 ? "s" : "", median);
    for (size_t i = 0; i < f.Seconds.size(); ++i) std::printf("%s%.3f", i ? " " : "", f.Seconds[i]);
    std::printf(
        " s); %.3f ms per exchange; wall / wire %.3f; wall / line keeping pace %.3f; resynchronisations %d; "
        "wrong records %d; stopped downloads %d\n",
        median * 1000.0 / kExchanges, median / wireS, median / cleanS, f.Resyncs, f.Wrong, f.Incomplete);
    ok = ok && f.Wrong == 0 && f.Incomplete == 0;
  }
  std::printf("target (line keeping pace: wall <= 1.2 x wire): %s\n", cleanS <= 1.2 * wireS ? "met" : "missed");
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
