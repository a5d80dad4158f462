// The Win32 port's own settings and messages, and the system's clocks and program folder.
#include <gtest/gtest.h>

#include <cstring>

#include "misc.h"
#include "serial_port.h"
#include "serial_win32.h"

namespace {

// Every field starts set, so each one the line needs cleared is seen to be cleared.
DCB AllSet() {
  DCB dcb;
  std::memset(&dcb, 0xFF, sizeof dcb);
  return dcb;
}

TEST(Win32Port, LineDcbAtBothLineSpeedsHasNoHandshakeAndInactiveModemLines) {
  for (const int speed : {7200, 19200}) {
    DCB dcb = AllSet();
    SetLineDcb(dcb, speed, paNone, db8, sb1);
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(speed));  // 7200 asked for as it is, not rounded
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fDsrSensitivity, 0u);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 0u);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fErrorChar, 0u);  // every byte passes unaltered
    EXPECT_EQ(dcb.fNull, 0u);
    EXPECT_EQ(dcb.fAbortOnError, 0u);
    EXPECT_NE(dcb.XonChar, dcb.XoffChar);
  }
}

TEST(Win32Port, OtherLineSettingsReachTheDcb) {
  DCB dcb = AllSet();
  SetLineDcb(dcb, 9600, paEven, db7, sb2);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.fParity, 1u);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
}

TEST(Win32Port, ReadsReturnAtOnceAndWritesWaitAtMostOneSecond) {
  const COMMTIMEOUTS t = PortTimeouts();
  EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
}

TEST(Win32Port, PortNamesAreTheSystemDevices) {
  EXPECT_EQ(ResolvePortDevice("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(ResolvePortDevice("COM12"), "\\\\.\\COM12");
  EXPECT_EQ(ResolvePortDevice("\\\\.\\COM5"), "\\\\.\\COM5");
  EXPECT_EQ(ShownDevice(ResolvePortDevice("COM249")), "(none)");  // the port dialog's text for no device
}

// The text is the system's own ("The system cannot find the file specified." on Windows, Wine has
// its own wording), without the line break that ends it there.
TEST(Win32Port, ErrorTextIsTheSystemsOneLine) {
  const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ');
  EXPECT_EQ(Win32ErrorText(0xDEADBEEF), "Unknown error 3735928559");
}

// A COM number that nothing stands for: the open message carries the system's code and text, the
// port stays closed and the channel's operations find it so.
TEST(Win32Port, FailedOpenNamesThePortWithTheSystemsCodeAndText) {
  Win32Comm port;
  port.SetPortNum(199);
  try {
    port.Open();
    FAIL() << "COM199 opened";
  } catch (const SerialError& e) {
    const std::string text = Win32ErrorText(static_cast<DWORD>(e.Code()));
    EXPECT_NE(e.Code(), 0);
    EXPECT_EQ(std::string(e.what()),
              "Unable to open specified device COM199 (" + std::to_string(e.Code()) + "), " + text);
    EXPECT_EQ(e.Device(), "\\\\.\\COM199");
  }
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.RxCount(), 0);
  EXPECT_EQ(port.TxFree(), 0);
  EXPECT_FALSE(port.WriteByte(0x55));
}

// The reason shown under "No QELT-430 connected.": plain words for the usual codes, otherwise the
// system's text.
TEST(Win32Port, OpenFailureDetailNamesThePortAndTheReason) {
  const struct {
    DWORD code;
    const char* reason;
    const char* detail;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "File not found.", "COM3: no such port"},
      {ERROR_PATH_NOT_FOUND, "Path not found.", "COM3: no such port"},
      {ERROR_ACCESS_DENIED, "Access is denied.", "COM3: in use by another program"},
      {ERROR_SHARING_VIOLATION, "Sharing violation.", "COM3: in use by another program"},
      {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.",
       "COM3: a device attached to the system is not functioning"},
  };
  for (const auto& c : cases) {
    const SerialError e = OpenError("COM3", static_cast<int>(c.code), "\\\\.\\COM3", c.reason);
    EXPECT_EQ(OpenFailureDetail("COM3", e), c.detail) << c.code;
  }
}

TEST(Win32Port, ThreadClockLeavesOutTimeNotRunning) {
  const double wall0 = WallClockMs(), cpu0 = ThreadClockMs();
  Sleep(300);
  const double wall1 = WallClockMs(), cpu1 = ThreadClockMs();
  EXPECT_GE(wall1 - wall0, 250.0);
  EXPECT_LT(cpu1 - cpu0, 150.0);
  // Busy work is counted: run until the thread's own clock has moved on.
  volatile unsigned long long spin = 0;
  while (ThreadClockMs() - cpu1 < 30.0 && WallClockMs() - wall1 < 60000.0) spin = spin + 1;
  EXPECT_GE(ThreadClockMs() - cpu1, 30.0);
}

TEST(Win32Port, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  const DWORD attributes = GetFileAttributesA((folder + "link_tests.exe").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
}

}  // namespace
