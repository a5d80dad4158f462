// The calibration's clocks and the program folder on Linux.

#include <time.h>
#include <unistd.h>

#include "misc.h"

namespace {

// Whole seconds times 1000 plus nanoseconds over a million, so 2 s and 500000 ns give 2000.5 ms;
// if the call fails, ts stays zeroed and the result is 0.
double ClockMs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

double WallClockMs() { return ClockMs(CLOCK_MONOTONIC); }

double ThreadClockMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }

std::string ProgramFolder() {
  char buf[4096];
  // readlink does not end the text with a zero; the length n builds the string, and a failed or
  // empty read falls back to "./".
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
