// Start-up to ready of Trans430 against qelt430-sim holding 255 records, the line paced at the real
// character time: first the main window's own start-up in this process (wall time, and the peak
// resident memory once the table is filled), then the same steps one by one through the instrument
// object, each timed: calibration, link (open and remote mode), memory test, clock (set and read
// back), settings upload, download.
#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_figures.h"
#include "fake_prompts.h"
#include "main430.h"
#include "mem_grid.h"
#include "misc.h"
#include "program_font.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "sim_process.h"
#include "uni_ctrl.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The full record store of the download benchmark.
std::string WriteFullImage(const std::string& folder) {
  const std::string path = folder + "/full.img";
  recordimage::WriteImageFile(path, recordimage::FullStore());
  return path;
}

bool WindowStartup(const std::string& folder) {
  SetPortFolder(folder);
  FakePrompts prompts;  // a box during the start-up is a failed run
  auto window = std::make_unique<Ttrans430form>(std::make_unique<TermiosComm>(), prompts);
  const auto t0 = Clock::now();
  const bool ready = window->FormShow();
  const double wall = Seconds(t0);
  const int rows = window->MemGrid->RowCount();
  std::printf("window start-up to ready: %.2f s, %d table rows, peak resident memory %.1f MiB (target under 80)\n",
              wall, rows, bench::PeakMiB());
  if (!prompts.Shown.isEmpty()) std::printf("boxes shown: %s\n", qPrintable(prompts.Shown.join("; ")));
  window->FormClose();
  window.reset();
  return ready && rows == 256;
}

void Phases(const std::string& folder) {
  SetPortFolder(folder);
  TermiosComm port;
  port.SetPortNum(1);
  double t[6];
  auto t0 = Clock::now();
  CalibrateDelay();
  t[0] = Seconds(t0);
  AssignComm(&port);
  t0 = Clock::now();
  port.Open();
  UniCtrl.SetMode(mdRemote);
  t[1] = Seconds(t0);
  t0 = Clock::now();
  const bool answered = UniCtrl.MemoryTest();
  t[2] = Seconds(t0);
  t0 = Clock::now();
  UniCtrl.SetClock();
  (void)UniCtrl.ReadClock();
  t[3] = Seconds(t0);
  t0 = Clock::now();
  UniCtrl.ClearSetup();
  for (const TSetupPair& p : StartupSettings) UniCtrl.AddSetup(p.First, p.Second);
  UniCtrl.WriteSetup();
  t[4] = Seconds(t0);
  t0 = Clock::now();
  const RecordDownload d = DownloadRecords(UniCtrl);
  t[5] = Seconds(t0);
  UniCtrl.SetMode(mdLocal);
  port.Close();
  AssignComm(nullptr);
  std::printf(
      "phases: calibration %.3f s, link %.3f s, memory test %.3f s (%s), clock %.3f s, settings %.3f s, "
      "download %.3f s (%d records); sum %.2f s\n",
      t[0], t[1], t[2], answered ? "passed" : "FAILED", t[3], t[4], t[5], d.Count,
      t[0] + t[1] + t[2] + t[3] + t[4] + t[5]);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetProgramFont();  // the windows as the program shows them
  const std::string folder = simtest::MakeTempFolder();
  const std::string image = WriteFullImage(folder);
  simtest::SimProcess sim({"--pace", "--load", image}, false, folder);
  if (!sim.Start()) {
    std::printf("qelt430-sim did not start\n");
    return 1;
  }
  const bool ok = WindowStartup(folder);
  Phases(folder);
  sim.Stop();
  return ok ? 0 : 1;
}
