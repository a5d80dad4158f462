#include "misc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "zeit.h"

std::int32_t LoopsPerMs = 100000;

// The calibration and every later wait must run the very same machine code: a copy of the loop
// inlined into the calibration (or a clone of Delay made for its constant argument) may run at
// another speed, which put every calibrated millisecond off by a third in some builds.
#if defined(__clang__)
#define QELT_SINGLE_COPY [[gnu::noinline]]
#else
#define QELT_SINGLE_COPY [[gnu::noinline, gnu::noclone]]
#endif

QELT_SINGLE_COPY void Delay(std::int32_t ms) {
  for (std::int32_t i = 0; i < ms; ++i) {
    // One calibrated millisecond: the very count-down that CalibrateDelay timed. The counter is
    // volatile so the compiler can neither drop the loop nor fold it into one step.
    volatile std::int32_t k = LoopsPerMs;
    while (k > 0) k = k - 1;
  }
}

void SetDelayFactor(double seconds) {
  if (!(seconds > 0)) return;  // also NaN
  const long long elapsedMs = std::llround(seconds * 1000.0);
  // A run too short to measure (the clock did not advance) tells nothing: keep the old value.
  if (elapsedMs <= 0) return;
  long long loops = static_cast<long long>(LoopsPerMs) * 1000 / elapsedMs;
  // Keep the count usable: at least one step per millisecond, and within 32 bits.
  if (loops < 1) loops = 1;
  if (loops > INT32_MAX) loops = INT32_MAX;
  LoopsPerMs = static_cast<std::int32_t>(loops);
}

namespace {
long long MsOfDay(const PcTime& t) { return ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 1000 + t.Msec; }

// Milliseconds of wall time, and of processor time used by the calling thread.
struct RunClocks {
  double wall;
  double cpu;
  explicit RunClocks(const CalibrationClocks& c) : wall(c.Wall()), cpu(c.Thread()) {}
};

// One timed run: twenty Delay(50) between two readings of the PC clock. Returns the measured
// duration in seconds, of which whole minutes and hours are not counted.
double TimedRunSeconds(const CalibrationClocks& clocks) {
  const RunClocks r0(clocks);
  const PcTime t0 = clocks.Pc();
  for (int i = 0; i < 20; ++i) Delay(50);
  const PcTime t1 = clocks.Pc();
  const RunClocks r1(clocks);
  long long d = MsOfDay(t1) - MsOfDay(t0);
  if (d < 0) d += 24LL * 60 * 60 * 1000;  // the run spanned midnight
  // Whole minutes and hours are not counted: only seconds and milliseconds of the difference.
  const long long seconds = (d / 1000) % 60;
  const long long elapsed = seconds * 1000 + d % 1000;
  // Time in which other programs had the processor is no time of the count-down: on a busy machine
  // it would make the calibrated millisecond too short, and every later wait for the instrument
  // with it. Only the part of the run that this thread spent running is counted.
  const double notRunning = std::max(0.0, (r1.wall - r0.wall) - (r1.cpu - r0.cpu));
  return (static_cast<double>(elapsed) - notRunning) / 1000.0;
}

}  // namespace

void CalibrateDelay(const CalibrationClocks& clocks) {
  SetDelayFactor(TimedRunSeconds(clocks));
  // From the start value a fast PC runs that first timing in a few tens of milliseconds, in which
  // one tick of the clock and the processor's warming up weigh heavily: the calibrated millisecond
  // came out a third short. The same run once more, now of about a whole second, sets the count
  // from a measurement that is long enough to be exact.
  SetDelayFactor(TimedRunSeconds(clocks));
}

void CalibrateDelay() { CalibrateDelay({&PcNow, &WallClockMs, &ThreadClockMs}); }

std::string ByteToHex(Byte b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

int HexToInt(std::string_view text) {
  // Unsigned arithmetic: a long text wraps around instead of overflowing.
  std::uint32_t result = 0;
  for (const char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c > '9')
      digit = (c - 55) % 16;
    else
      digit = c - 48;  // below '0': counts negative
    result = result * 16u + static_cast<std::uint32_t>(digit);
  }
  return static_cast<int>(result);
}
