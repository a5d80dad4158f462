// The Win32 back end of the serial port component, and the port names on Windows.

#include "serial_win32.h"

#include <cctype>
#include <chrono>

#include "win32_text.h"

namespace {

HANDLE Handle(void* h) { return static_cast<HANDLE>(h); }

int Code(DWORD err) { return static_cast<int>(err); }

}  // namespace

void SetLineDcb(DCB& dcb, int speed, TParity parity, TDatabits databits, TStopbits stopbits) {
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(speed);
  dcb.ByteSize = static_cast<BYTE>(databits);
  dcb.Parity = static_cast<BYTE>(parity == paOdd ? ODDPARITY : parity == paEven ? EVENPARITY : NOPARITY);
  dcb.StopBits = static_cast<BYTE>(stopbits == sb2 ? TWOSTOPBITS : ONESTOPBIT);
  dcb.fBinary = TRUE;
  dcb.fParity = parity == paNone ? FALSE : TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  // Unused without software handshake, but a driver refuses equal characters.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
}

COMMTIMEOUTS PortTimeouts() {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;  // with both read totals 0: return at once with what is waiting
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = TVaComm::ReadTimeoutMs;
  return t;
}

std::string Win32ErrorText(DWORD code) {
  std::string out = SystemErrorText(code);
  if (out.empty()) out = "Unknown error " + std::to_string(code);
  return out;
}

Win32Comm::~Win32Comm() { Close(); }

bool Win32Comm::IsOpenImpl() const { return m_handle != nullptr; }

void Win32Comm::OpenImpl(const std::string& portName) {
  const std::string device = ResolvePortDevice(portName);
  // Reading and writing, no sharing: a port that another program holds does not open.
  const HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    throw OpenError(portName, Code(err), device, Win32ErrorText(err));
  }
  m_handle = h;
  m_device = device;
  // Every later step that fails closes the device again: a failed open leaves the port closed.
  const auto fail = [&](const char* pattern) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    m_handle = nullptr;
    throw SystemError(pattern, Code(err), device, Win32ErrorText(err));
  };
  if (!SetupComm(h, ReadSize, WriteSize)) fail(SerialMessages::Buffers);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  const LineSettings s = Settings();
  if (!GetCommState(h, &dcb)) fail(SerialMessages::Dcb);
  SetLineDcb(dcb, s.Speed, s.Parity, s.Databits, s.Stopbits);
  if (!SetCommState(h, &dcb)) fail(SerialMessages::Dcb);
  COMMTIMEOUTS timeouts = PortTimeouts();
  if (!SetCommTimeouts(h, &timeouts)) fail(SerialMessages::Timeouts);
  // Whatever waited on the line from before the open was sent at an unknown speed.
  PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
}

void Win32Comm::CloseImpl() {
  const HANDLE h = Handle(m_handle);
  m_handle = nullptr;
  // A stuck adapter must not hold the close: give the transmit queue the write time-out, then drop it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
  DWORD errors = 0;
  COMSTAT stat{};
  while (ClearCommError(h, &errors, &stat) && stat.cbOutQue > 0 && std::chrono::steady_clock::now() < deadline) {
  }
  PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR);
  CloseHandle(h);
}

void Win32Comm::ApplySettingsImpl() {
  const HANDLE h = Handle(m_handle);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  const LineSettings s = Settings();
  bool ok = GetCommState(h, &dcb);
  if (ok) {
    SetLineDcb(dcb, s.Speed, s.Parity, s.Databits, s.Stopbits);
    ok = SetCommState(h, &dcb);
  }
  if (!ok) {
    const DWORD err = GetLastError();
    throw SystemError(SerialMessages::Dcb, Code(err), m_device, Win32ErrorText(err));
  }
}

namespace {

// The queue counts; the line errors that ClearCommError reports are cleared by it and not passed on.
COMSTAT QueueCounts(HANDLE h, const std::string& device) {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(h, &errors, &stat)) {
    const DWORD err = GetLastError();
    throw SystemError(SerialMessages::Statistics, Code(err), device, Win32ErrorText(err));
  }
  return stat;
}

}  // namespace

int Win32Comm::RxCountImpl() { return static_cast<int>(QueueCounts(Handle(m_handle), m_device).cbInQue); }

int Win32Comm::TxCountImpl() { return static_cast<int>(QueueCounts(Handle(m_handle), m_device).cbOutQue); }

bool Win32Comm::WriteByteImpl(Byte b) {
  DWORD written = 0;
  if (!WriteFile(Handle(m_handle), &b, 1, &written, nullptr)) {
    const DWORD err = GetLastError();
    // A driver may report the write time-out as an error: the byte was not written, nothing worse.
    if (err == ERROR_SEM_TIMEOUT || err == ERROR_TIMEOUT) return false;
    throw SystemError(SerialMessages::Write, Code(err), m_device, Win32ErrorText(err));
  }
  return written == 1;  // none written: the write time-out ran out
}

bool Win32Comm::ReadByteImpl(Byte& b) {
  DWORD read = 0;
  if (!ReadFile(Handle(m_handle), &b, 1, &read, nullptr)) {
    const DWORD err = GetLastError();
    throw SystemError(SerialMessages::Read, Code(err), m_device, Win32ErrorText(err));
  }
  return read == 1;
}

// Port names on Windows: COMn is the system's own device \\.\COMn (the form that also reaches
// COM10 and above); a name that already is a path is used as it is.
std::string ResolvePortDevice(const std::string& portName) {
  if (portName.find('\\') != std::string::npos || portName.find('/') != std::string::npos) return portName;
  return "\\\\.\\" + portName;
}

// The port dialog shows the system's device behind a COM name (for example \Device\Serial0), or
// "(none)" when the name stands for no device.
std::string ShownDevice(const std::string& device) {
  const std::string prefix = "\\\\.\\";
  const std::string name = device.rfind(prefix, 0) == 0 ? device.substr(prefix.size()) : device;
  char target[1024];
  if (name.empty() || QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) return "(none)";
  return target;
}

std::string OpenFailureDetail(const std::string& portName, const SerialError& e) {
  std::string why = e.Reason().empty() ? std::string(e.what()) : e.Reason();
  if (!e.Reason().empty()) {
    switch (e.Code()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        why = "no such port";
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        why = "in use by another program";
        break;
      default:
        break;
    }
  }
  if (!why.empty() && why.back() == '.') why.pop_back();
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return portName + ": " + why;
}
