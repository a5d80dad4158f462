// The calibration's clocks and the program folder on Windows.

#include <windows.h>

#include <vector>

#include "misc.h"
#include "win32_text.h"

double WallClockMs() {
  // The frequency, in counts per second, is asked for once per process and turned into counts per
  // millisecond; 10000000 per second gives 10000 per ms.
  static const double ticksPerMs = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticksPerMs;
}

double ThreadClockMs() {
  FILETIME created{}, exited{}, kernel{}, user{};
  // Kernel plus user time of the calling thread, in 100 ns units, so dividing by 10000 gives
  // milliseconds; a failed call gives 0.
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
  const auto hundredNs = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(hundredNs(kernel) + hundredNs(user)) / 10000.0;
}

std::string ProgramFolder() {
  // The path may be longer than MAX_PATH: grow the buffer until it fits.
  std::vector<wchar_t> path(MAX_PATH);
  DWORD n = 0;
  for (;;) {
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call repeats; 0 means failure.
    n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) break;
    path.resize(path.size() * 2);
  }
  const std::string utf8 = Utf8FromWide(path.data(), n);
  // Either separator is accepted, and the one found is kept at the end of the folder.
  const auto sep = utf8.find_last_of("\\/");
  return sep == std::string::npos ? std::string(".\\") : utf8.substr(0, sep + 1);
}
