/*
 * Polls a condition until it holds or a steady-clock deadline passes.
 */
#include "wait_for.h"

#include <thread>

void SleepAMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound, const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    // The deadline is checked only after a failed poll, so done is called at least once, even with
    // a zero bound.
    if (std::chrono::steady_clock::now() > deadline) return false;
    between();
  }
  return true;
}
