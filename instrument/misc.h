#pragma once
// Calibrated busy-wait delay and the small hexadecimal conversions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "typen.h"
#include "zeit.h"

// Count-down steps that make one calibrated millisecond. 100000 until the calibration.
extern std::int32_t LoopsPerMs;

// Busy-waits for about ms calibrated milliseconds; 0 or less returns at once. Never sleeps, never
// yields and processes no window events.
void Delay(std::int32_t ms);
// Rescales LoopsPerMs from the measured duration, in seconds, of a nominal 1000 ms run.
void SetDelayFactor(double seconds);
// The readings a calibration takes: the PC clock, and in milliseconds a steady wall clock and the
// processor time that the calling thread has used.
struct CalibrationClocks {
  std::function<PcTime()> Pc;
  std::function<double()> Wall;
  std::function<double()> Thread;
};
// Times twenty Delay(50) against the PC clock and rescales LoopsPerMs from it; then times the same
// run again, now of about one second, and rescales once more. Time in which the calling thread did
// not run (other programs had the processor) is not counted.
void CalibrateDelay(const CalibrationClocks& clocks);
// The calibration against PcNow, WallClockMs and ThreadClockMs.
void CalibrateDelay();

// Two upper-case hexadecimal digits, high nibble first.
std::string ByteToHex(Byte b);
// Reads hexadecimal digits left to right; characters that are not digits still count (see .cpp).
int HexToInt(std::string_view text);

// The folder that holds the running program file, with a trailing separator ('/'; '\\' on Windows).
std::string ProgramFolder();

// The clocks of the calibration, in milliseconds: a steady wall clock, and the processor time that
// the calling thread has used. One source per system (misc_posix.cpp, misc_win32.cpp).
double WallClockMs();
double ThreadClockMs();
