#pragma once
// Keeps a test's changes to the link's process-wide state from reaching the next test: saves that
// state when made, puts it back when destroyed. Every fixture that binds a port, switches the link
// mode, fills the settings list, shortens the calibrated delay or installs a hook or a clock holds
// one, so it resets nothing of this by hand.
//
// Kept as they were: the instrument object (link mode, settings list), RxTimeout, DateSeparator
// and LoopsPerMs. The channel is bound again to the port it had, which puts the line in step with
// the receive wait of a line that keeps pace (a slow line's wait ends with the binding). The link
// hook and its clock, the PC clock and the port roots go back to the program's own: no hook, the
// monotonic clock, the system clock, the system's roots.

#include <cstdint>

#include "typen.h"
#include "uni_ctrl.h"

class TVaComm;

class LinkStateGuard {
 public:
  LinkStateGuard();
  ~LinkStateGuard();
  LinkStateGuard(const LinkStateGuard&) = delete;
  LinkStateGuard& operator=(const LinkStateGuard&) = delete;

 private:
  TUniCtrl m_ctrl;
  bool m_rxTimeout;
  char m_dateSeparator;
  std::int32_t m_loopsPerMs;
  TVaComm* m_port;
};
