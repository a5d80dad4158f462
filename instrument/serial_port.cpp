/*
 * Implements the back-end-independent half of the serial port and builds its errors. TVaComm keeps
 * the device pattern, port number and line settings, refuses to change the pattern, number or
 * direct-write flag while open, and applies line settings at once when open. Byte operations reach
 * the back end's Impl methods only while open, giving 0 or false otherwise. SystemError and
 * OpenError fill the message patterns through Format.
 */
#include "serial_port.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "misc.h"

SerialError::SerialError(const std::string& message, int code, std::string device, std::string reason)
    : std::runtime_error(message), m_code(code), m_device(std::move(device)), m_reason(std::move(reason)) {}

namespace {

// Fills a message pattern: "%d" takes the error code, the last "%s" the system's text for it and
// an earlier "%s" (the open message only) the port name.
std::string Format(std::string_view pattern, const std::string& name, int code, const std::string& reason) {
  // Example: the open pattern with name "COM3", code 2 and its text gives "Unable to open
  // specified device COM3 (2), " followed by the text; SystemError passes no name, and its
  // patterns hold one %s, which is the last.
  const auto lastS = pattern.rfind("%s");
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%s") == 0) {
      out += (i == lastS) ? reason : name;
      ++i;
    } else if (pattern.compare(i, 2, "%d") == 0) {
      out += std::to_string(code);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

SerialError SystemError(const char* pattern, int code, const std::string& device) {
  return SystemError(pattern, code, device, std::strerror(code));
}

SerialError OpenError(const std::string& portName, int code, const std::string& device) {
  return OpenError(portName, code, device, std::strerror(code));
}

SerialError SystemError(const char* pattern, int code, const std::string& device, const std::string& reason) {
  return SerialError(Format(pattern, {}, code, reason), code, device, reason);
}

SerialError OpenError(const std::string& portName, int code, const std::string& device, const std::string& reason) {
  return SerialError(Format(SerialMessages::Open, portName, code, reason), code, device, reason);
}

void TVaComm::RequireClosed() const {
  if (IsOpen()) throw SerialError(SerialMessages::WhileOpen);
}

void TVaComm::SetDeviceName(const std::string& pattern) {
  RequireClosed();
  m_deviceName = pattern;
}

std::string TVaComm::PortName() const {
  std::string name = m_deviceName;
  const auto at = name.find("%d");
  // Only the first %d is replaced; a pattern without one is the name for every port number.
  if (at != std::string::npos) name.replace(at, 2, std::to_string(m_portNum));
  return name;
}

void TVaComm::SetPortNum(int n) {
  RequireClosed();
  m_portNum = n;
}

void TVaComm::SetDirectWrite(bool on) {
  RequireClosed();
  m_directWrite = on;
}

void TVaComm::SettingsChanged() {
  // While closed the value is only stored; while open the back end applies all settings at once.
  if (IsOpen()) ApplySettingsImpl();
}

void TVaComm::SetBaudrate(TBaudrate b) {
  m_baudrate = b;
  SettingsChanged();
}
void TVaComm::SetUserBaudrate(int baud) {
  m_userBaudrate = baud;
  SettingsChanged();
}
void TVaComm::SetParity(TParity p) {
  m_parity = p;
  SettingsChanged();
}
void TVaComm::SetDatabits(TDatabits d) {
  m_databits = d;
  SettingsChanged();
}
void TVaComm::SetStopbits(TStopbits s) {
  m_stopbits = s;
  SettingsChanged();
}

// br7200 and br19200 carry their speed as the enum value; brUser is 0, so its speed is the stored
// user rate.
int TVaComm::LineSpeed() const { return m_baudrate == brUser ? m_userBaudrate : static_cast<int>(m_baudrate); }

TVaComm::LineSettings TVaComm::Settings() const { return {LineSpeed(), m_parity, m_databits, m_stopbits}; }

void TVaComm::Open() {
  RequireClosed();
  OpenImpl(PortName());
}

void TVaComm::Close() {
  if (IsOpen()) CloseImpl();
}

int TVaComm::RxCount() { return IsOpen() ? RxCountImpl() : 0; }
int TVaComm::TxCount() { return IsOpen() ? TxCountImpl() : 0; }
int TVaComm::TxFree() { return IsOpen() ? WriteSize - TxCountImpl() : 0; }
bool TVaComm::WriteByte(Byte b) { return IsOpen() && WriteByteImpl(b); }
bool TVaComm::ReadByte(Byte& b) { return IsOpen() && ReadByteImpl(b); }
void TVaComm::WaitForInput(int ms) { Delay(ms); }
// Milliseconds since the steady clock's epoch: only differences between two readings mean
// anything, as in Resynchronise's lateness.
std::int64_t TVaComm::ClockMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
