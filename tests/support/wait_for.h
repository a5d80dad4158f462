#pragma once
// Waiting for a condition with a generous bound, never for a stretched clock: the condition is
// polled until it holds or the bound has passed on the monotonic clock.

#include <chrono>
#include <functional>

// Sleeps a millisecond: the step between two polls where nothing else needs the test's thread.
void SleepAMillisecond();

// Polls `done` until it holds or `bound` has passed, calling `between` after each poll that
// failed; true when it held. It is polled once more after the last `between`, so a condition met
// during the last step still counts.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
             const std::function<void()>& between = SleepAMillisecond);
