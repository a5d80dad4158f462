#pragma once
// The channel's idle hook: while the channel waits for the line (a byte to leave, a reply to
// come), it gives the program's windows a chance to paint and answer the desktop. The windows
// install the callback; this library knows nothing of them.
//
// The callback runs from LinkIdle at most once per LinkHookIntervalMs of wall-clock time, counted
// from the end of its previous run, so the line keeps at least that long to itself between two
// runs. Only the channel's waits call LinkIdle: the calibrated Delay never does, so neither the
// delay calibration nor the link-mode pauses run it. A callback never runs inside itself.

#include <chrono>
#include <functional>

inline constexpr int LinkHookIntervalMs = 50;

// Installs the callback; an empty one removes it. The first wait after an installation runs it.
void SetLinkHook(std::function<void()> hook);
// Called by the channel's waits: runs the callback if one is installed and its interval has passed.
void LinkIdle();
// True while the callback runs.
bool InLinkHook();

// The clock that times the interval: the monotonic clock, or another one (empty: back to it).
void SetLinkHookClock(std::function<std::chrono::steady_clock::time_point()> clock);
