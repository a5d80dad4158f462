// Trans430's window during long instrument work: Updates of a full record store (255 records) from
// qelt430-sim pacing its line at 19200 baud, in this process on the offscreen platform.
//
// For each Update: the longest time in which the event loop ran no pass (from the start of the
// Update to its end, a zero-interval timer marks every pass), and the Update's wall time. The
// Updates alternate between the window's own event passes and none at all (the idle hook
// removed, as before the window had one), and each kind is summed up by its median.
//
// Usage: bench_live_window [UPDATES_EACH]   (default 5)
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "event_pass.h"
#include "fake_prompts.h"
#include "link_hook.h"
#include "main430.h"
#include "mem_grid.h"
#include "program_font.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "sim_process.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::LoadAverage;
using bench::Median;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ShmFolder() {
  char name[] = "/dev/shm/qelt430-bench-XXXXXX";
  return mkdtemp(name) ? name : simtest::MakeTempFolder();
}

struct UpdateRun {
  double WallMs = 0;
  double LongestGapMs = 0;
  long Passes = 0;
  bool Complete = false;
  int Resyncs = 0;  // the channel read a unit again after a missed reply
};

// One Update of the window, with every pass of the event loop marked by a zero-interval timer.
UpdateRun TimedUpdate(Ttrans430form& window, const QList<QStringList>& expected) {
  const int resyncs = Resynchronisations();
  std::vector<Clock::time_point> marks;
  QTimer mark;
  mark.setInterval(0);
  QObject::connect(&mark, &QTimer::timeout, [&marks] { marks.push_back(Clock::now()); });
  mark.start();
  const auto t0 = Clock::now();
  window.RefreshButtonClick();
  const auto t1 = Clock::now();
  mark.stop();

  UpdateRun run;
  run.WallMs = Ms(t1 - t0);
  run.Passes = static_cast<long>(marks.size());
  Clock::time_point last = t0;
  for (const auto& m : marks) {
    run.LongestGapMs = std::max(run.LongestGapMs, Ms(m - last));
    last = m;
  }
  run.LongestGapMs = std::max(run.LongestGapMs, Ms(t1 - last));
  run.Complete = window.MemGrid->Texts() == expected;
  run.Resyncs = Resynchronisations() - resyncs;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int each = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetProgramFont();  // the windows as the program shows them

  const std::string folder = ShmFolder();
  const std::string image = folder + "/full.img";
  const auto store = recordimage::FullStore();
  recordimage::WriteImageFile(image, store);
  simtest::SimProcess sim({"--pace", "--load", image}, false, folder);
  if (!sim.Start()) {
    std::fprintf(stderr, "bench_live_window: qelt430-sim did not start\n");
    return 1;
  }
  SetPortFolder(folder);

  FakePrompts prompts;
  auto window = std::make_unique<Ttrans430form>(std::make_unique<TermiosComm>(), prompts);
  if (!window->FormShow() || window->MemGrid->RowCount() != 256) {
    std::fprintf(stderr, "bench_live_window: the start-up did not read the 255 records in step\n");
    return 1;
  }
  // The table as the start-up read it is the one every Update must show again.
  QList<QStringList> expected = window->MemGrid->Texts();

  std::printf(
      "qelt430-sim paced at 19200 baud, 255 records; machine load (1 min) %.2f on %ld processors; "
      "event pass at most every %d ms\n",
      LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN), LinkHookIntervalMs);
  std::vector<double> withWall, withoutWall, withGap, withoutGap;
  int incomplete = 0;
  for (int i = 0; i < each; ++i) {
    for (const bool passes : {true, false}) {
      std::unique_ptr<TEventPass> hook;
      if (passes)
        hook = std::make_unique<TEventPass>();
      else
        SetLinkHook({});
      const UpdateRun run = TimedUpdate(*window, expected);
      hook.reset();
      if (!run.Complete) ++incomplete;
      (passes ? withWall : withoutWall).push_back(run.WallMs);
      (passes ? withGap : withoutGap).push_back(run.LongestGapMs);
      std::printf(
          "update %d %s event passes: %.0f ms, %ld passes, longest time without a pass %.1f ms; "
          "resynchronisations %d%s\n",
          i + 1, passes ? "with   " : "without", run.WallMs, run.Passes, run.LongestGapMs, run.Resyncs,
          run.Complete ? "" : " (table differs from the store)");
    }
  }
  const double gap = *std::max_element(withGap.begin(), withGap.end());
  std::printf(
      "with event passes: median %.0f ms per Update; longest time without a pass %.1f ms over all "
      "(median %.1f ms; target under 100 ms: %s)\n",
      Median(withWall), gap, Median(withGap), gap < 100 ? "met" : "missed");
  std::printf("without: median %.0f ms per Update, longest time without a pass %.0f ms (the whole Update)\n",
              Median(withoutWall), Median(withoutGap));
  std::printf("cost of the passes: %+.2f %% of the Update's time; Updates whose table differed: %d\n",
              (Median(withWall) / Median(withoutWall) - 1) * 100, incomplete);

  window->FormClose();
  window.reset();
  sim.Stop();
  return 0;
}
