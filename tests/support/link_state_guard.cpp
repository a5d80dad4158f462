/*
 * Copies the link's process-wide values and the bound port when constructed; on destruction writes
 * them back, rebinds that port, and clears the hook, the clocks and the port folder.
 */
#include "link_state_guard.h"

#include "link_hook.h"
#include "misc.h"
#include "ser_io32.h"
#include "zeit.h"
#ifndef _WIN32
#include "port_names.h"
#endif

LinkStateGuard::LinkStateGuard()
    : m_ctrl(UniCtrl),
      m_rxTimeout(RxTimeout),
      m_dateSeparator(DateSeparator),
      m_loopsPerMs(LoopsPerMs),
      m_port(BoundPort()) {}

LinkStateGuard::~LinkStateGuard() {
  UniCtrl = m_ctrl;
  RxTimeout = m_rxTimeout;
  DateSeparator = m_dateSeparator;
  LoopsPerMs = m_loopsPerMs;
  AssignComm(m_port);
  SetLinkHook({});
  SetLinkHookClock({});
  SetPcClock({});
#ifndef _WIN32
  SetPortFolder({});
#endif
}
