/*
 * Simulates the line: each write is logged as an event and, when a responder is set, its reply
 * bytes are queued as due at the port's clock plus any delay. Waits for input advance that clock
 * and move due bytes into the receive queue, which reads drain. Once the device is gone, every
 * count, write and read throws.
 */
#include "fake_port.h"

#include <cerrno>

FakeComm::~FakeComm() { Close(); }

std::vector<Byte> FakeComm::Written() const {
  std::vector<Byte> out;
  for (const PortEvent& e : Events)
    if (e.What == PortEvent::Write) out.push_back(e.Value);
  return out;
}

std::vector<std::pair<Byte, int>> FakeComm::WrittenWithSpeed() const {
  std::vector<std::pair<Byte, int>> out;
  for (const PortEvent& e : Events)
    if (e.What == PortEvent::Write) out.emplace_back(e.Value, e.Speed);
  return out;
}

void FakeComm::OpenImpl(const std::string& portName) {
  if (OpenFailure) throw *OpenFailure;
  if (m_gone) throw OpenError(portName, ENOENT, "/dev/fake");
  m_open = true;
  m_stuck = 0;
  Rx.clear();  // like the termios back end, an open starts with empty queues
  m_onTheWay.clear();
  Events.push_back({PortEvent::Open, LineSpeed()});
}

void FakeComm::CloseImpl() {
  m_open = false;
  Events.push_back({PortEvent::Close, LineSpeed()});
}

void FakeComm::Deliver() {
  // Only the front is checked, so nothing overtakes a byte still on its way: a reply due at 80 ms
  // holds back one queued after it that is due at 0 ms until the clock reaches 80.
  while (!m_onTheWay.empty() && m_onTheWay.front().Due <= NowMs) {
    Rx.push_back(m_onTheWay.front().Value);
    m_onTheWay.pop_front();
  }
}

void FakeComm::WaitForInput(int ms) {
  NowMs += ms;
  Deliver();
  TVaComm::WaitForInput(ms);
}

int FakeComm::RxCountImpl() {
  ++RxPolls;
  if (m_gone) throw SystemError(SerialMessages::Statistics, EIO, "/dev/fake");
  if (Flood) return ReadSize;
  return static_cast<int>(Rx.size());
}

int FakeComm::TxCountImpl() {
  if (m_gone) throw SystemError(SerialMessages::Statistics, EIO, "/dev/fake");
  return StuckTransmit ? m_stuck : 0;
}

bool FakeComm::WriteByteImpl(Byte b) {
  if (m_gone) throw SystemError(SerialMessages::Write, EIO, "/dev/fake");
  ++Writes;
  Events.push_back({PortEvent::Write, LineSpeed(), b});
  // Stuck bytes get no reply; they only raise the transmit count.
  if (StuckTransmit) {
    ++m_stuck;
    return true;
  }
  if (Reply) {
    const std::vector<Byte> reply = Reply(b, LineSpeed());
    const int late = ReplyDelayMs ? ReplyDelayMs(Writes) : 0;
    for (const Byte x : reply) m_onTheWay.push_back({NowMs + late, x});
    Deliver();
  }
  // With VanishAfterWrites = 4, the fourth write still succeeds and its reply is queued; the next
  // call throws.
  if (VanishAfterWrites >= 0 && Writes >= VanishAfterWrites) m_gone = true;
  return true;
}

bool FakeComm::ReadByteImpl(Byte& b) {
  if (m_gone) throw SystemError(SerialMessages::Read, EIO, "/dev/fake");
  if (Flood) {
    b = 0x55;
    return true;
  }
  if (Rx.empty()) return false;
  b = Rx.front();
  Rx.pop_front();
  return true;
}
