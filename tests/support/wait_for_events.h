#pragma once
// Waiting for a condition in a window test: between polls the event loop runs, so windows paint,
// timers fire and posted events arrive.

#include <chrono>
#include <functional>

#include "wait_for.h"

// Processes the pending events, for at most 20 ms: the step between two polls of a window test.
void ProcessEventsAWhile();

// WaitFor with the event loop running between polls.
bool WaitForEvents(const std::function<bool()>& done, std::chrono::milliseconds bound);
