// The calibrated busy-wait: the rescaling arithmetic, the calibration against scripted clocks, and
// one real calibration.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "link_state_guard.h"
#include "misc.h"
#include "zeit.h"

namespace {

// Clocks for a calibration: the PC clock as scripted, a wall clock that advances by notRunningMs
// over each timed run and a thread clock that stands still, so each run counts notRunningMs in
// which the program was kept from running.
CalibrationClocks Scripted(std::function<PcTime()> pc, double notRunningMs = 0) {
  auto wallReads = std::make_shared<int>(0);
  return {std::move(pc), [wallReads, notRunningMs] { return (*wallReads)++ % 2 == 0 ? 0.0 : notRunningMs; },
          [] { return 0.0; }};
}

TEST(SetDelayFactor, RescalesByNominalOverMeasured) {
  struct Case {
    double seconds;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0.0, 100000},                // the clock did not advance: unchanged
      {-1.0, 100000},               // nonsense: unchanged
      {std::nan(""), 100000},       // not a number: unchanged
      {0.0004, 100000},             // rounds to 0 ms: unchanged, no division by zero
      {0.040, 100000 * 1000 / 40},  // a fast machine: 25 times as many steps
      {0.003, 33333333},            // 100000000 / 3 truncated, not rounded
      {2.0, 50000},                 // a slow run halves it
  };
  for (const Case& c : cases) {
    const LinkStateGuard guard;
    LoopsPerMs = 100000;
    SetDelayFactor(c.seconds);
    EXPECT_EQ(LoopsPerMs, c.expected) << "measured " << c.seconds << " s";
  }
}

TEST(SetDelayFactor, StaysWithinThirtyTwoBits) {
  const LinkStateGuard guard;
  LoopsPerMs = 2000000000;
  SetDelayFactor(0.001);
  EXPECT_EQ(LoopsPerMs, INT32_MAX);
}

TEST(CalibrateDelay, CountsOnlySecondsAndMillisecondsOfTheRunInWhichItRan) {
  const LinkStateGuard guard;
  struct Case {
    PcTime start, end;
    double notRunningMs;
    std::int32_t expected;
  };
  // 3000 steps per ms keep the real run short; the scripted clocks say how long it took.
  const Case cases[] = {
      {{2024, 1, 1, 10, 0, 0, 0}, {2024, 1, 1, 10, 1, 1, 500}, 0, 3000 * 1000 / 1500},  // 61.5 s counts as 1.5 s
      {{2024, 1, 1, 10, 0, 0, 0}, {2024, 1, 1, 10, 0, 0, 40}, 0, 3000 * 1000 / 40},
      {{2024, 1, 1, 23, 59, 59, 980}, {2024, 1, 2, 0, 0, 0, 20}, 0, 3000 * 1000 / 40},  // across midnight
      {{2024, 1, 1, 10, 0, 5, 0}, {2024, 1, 1, 10, 0, 5, 0}, 0, 3000},                  // no advance
      // Other programs had the processor for 700 ms of the 1.5 s: 800 ms of count-down.
      {{2024, 1, 1, 10, 0, 0, 0}, {2024, 1, 1, 10, 0, 1, 500}, 700, 3000 * 1000 / 800},
      {{2024, 1, 1, 10, 0, 0, 0}, {2024, 1, 1, 10, 0, 1, 0}, 1000, 3000},  // it never ran: unchanged
  };
  for (const Case& c : cases) {
    LoopsPerMs = 3000;
    int reads = 0;
    // The second timed run reads the clock standing still: it leaves the count as the first set it.
    CalibrateDelay(Scripted([&] { return reads++ == 0 ? c.start : c.end; }, c.notRunningMs));
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(LoopsPerMs, c.expected);
  }
}

TEST(CalibrateDelay, SecondRunOfAboutASecondSetsTheCountAfresh) {
  const LinkStateGuard guard;
  LoopsPerMs = 3000;
  // The first run seems to take 40 ms (75000 steps per ms), the second 1250 ms.
  const PcTime times[] = {
      {2024, 1, 1, 10, 0, 0, 0}, {2024, 1, 1, 10, 0, 0, 40}, {2024, 1, 1, 10, 0, 1, 0}, {2024, 1, 1, 10, 0, 2, 250}};
  int reads = 0;
  CalibrateDelay(Scripted([&] { return times[std::min(reads++, 3)]; }));
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(LoopsPerMs, 3000 * 1000 / 40 * 1000 / 1250);
}

// A count-down of even one millisecond at this count takes seconds of processor time; nothing at
// all takes next to none. The calls run in a child process, so a wait that never ends is ended
// there after a bound and reported, and the processor time the child's thread used is measured:
// other programs on the processor do not add to it.
TEST(Delay, NothingForZeroOrLess) {
  const LinkStateGuard guard;
  LoopsPerMs = INT32_MAX;
  const ChildOutcome child = RunInChild(
      [](int report) {
        const double t0 = ThreadClockMs();
        Delay(0);
        Delay(-5);
        return WriteReport(report, std::to_string(ThreadClockMs() - t0)) ? 0 : 1;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(child.Finished) << "Delay(0) and Delay(-5) still counted down after 60 s";
  ASSERT_EQ(child.ExitCode, 0);
  EXPECT_LT(std::stod(child.Report), 100.0) << "processor ms used by Delay(0) and Delay(-5)";
}

TEST(Delay, LastsAboutTheCalibratedTime) {
  const LinkStateGuard guard;
  CalibrateDelay();
  const auto t0 = std::chrono::steady_clock::now();
  Delay(200);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Generous: a loaded machine stretches a busy-wait, and the calibration itself was measured on it.
  EXPECT_GT(ms, 80.0);
  EXPECT_LT(ms, 2000.0);
}

// The calibration shares its processor with three busy programs (threads pinned to the same
// core): the calibrated millisecond must still be a whole one, or every later wait for the
// instrument would be cut short.
TEST(CalibrateDelay, ProcessorSharedWithBusyProgramsIsNotCountedAsWaiting) {
  const LinkStateGuard guard;
  cpu_set_t before;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) GTEST_SKIP() << "cannot pin threads here";
  constexpr int kBusy = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::vector<std::thread> busy;
  for (int i = 0; i < kBusy; ++i)
    busy.emplace_back([&] {
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      ++running;
      while (!stop) {
      }
    });
  while (running < kBusy) std::this_thread::yield();
  CalibrateDelay();
  // The wait is timed at once, by the processor time of this thread, with the busy programs still
  // beside it: the speed of a virtual machine's processor drifts by a third over seconds, and the
  // time the busy programs take is not the wait's own either way.
  const double t0 = ThreadClockMs();
  Delay(200);
  const double ms = ThreadClockMs() - t0;
  stop = true;
  for (auto& t : busy) t.join();
  pthread_setaffinity_np(pthread_self(), sizeof before, &before);
  // Counting the busy programs' share as waiting would give about a quarter (50 ms); the margin
  // on both sides is wider than any drift of the processor's speed.
  EXPECT_GT(ms, 100.0);
}

}  // namespace
