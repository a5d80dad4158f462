/*
 * WaitFor with a Qt event processing step between polls.
 */
#include "wait_for_events.h"

#include <QCoreApplication>

void ProcessEventsAWhile() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

bool WaitForEvents(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  return WaitFor(done, bound, ProcessEventsAWhile);
}
