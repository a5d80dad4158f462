// The termios back end against a pseudo-terminal that the test opens itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "line_speed.h"
#include "link_state_guard.h"
#include "misc.h"
#include "ser_io32.h"
#include "serial_low_latency.h"
#include "serial_port.h"
#include "serial_termios2.h"
#include "wait_for.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kBound{10};  // generous for what a pseudo-terminal does at once

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    // Hold a slave descriptor of our own so the master never sees a hang-up between opens.
    m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
    ASSERT_GE(m_slave, 0);
    m_folder = fs::temp_directory_path() / ("qelt-termios-" + std::to_string(getpid()));
    fs::create_directories(m_folder);
    fs::create_symlink(ptsname(m_master), m_folder / "COM1");
    SetPortFolder(m_folder.string());
    LoopsPerMs = 1;
    Port.SetPortNum(1);
    AssignComm(&Port);
  }
  void TearDown() override {
    Port.Close();
    fs::remove_all(m_folder);
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
  }
  void CloseMaster() {
    close(m_master);
    m_master = -1;
    close(m_slave);
    m_slave = -1;
  }

  LinkStateGuard Kept;  // declared first: it outlives the port it unbinds
  TermiosComm Port;
  int m_master = -1;
  int m_slave = -1;
  fs::path m_folder;
};

TEST_F(PseudoTerminal, MasterSeesBothLineSpeeds) {
  OpenPort7200();
  EXPECT_EQ(ReadLineSpeed(m_master), 7200);
  OpenPort19200();
  EXPECT_EQ(ReadLineSpeed(m_master), 19200);
}

TEST_F(PseudoTerminal, BytesTravelBothWays) {
  OpenPort19200();
  const Byte incoming[] = {0x00, 0xFF, 0x0D};
  ASSERT_EQ(write(m_master, incoming, 3), 3);
  ASSERT_TRUE(WaitFor([&] { return Port.RxCount() == 3; }, kBound));
  EXPECT_EQ(ReceiveByte(), 0x00);  // raw: nothing is translated or swallowed
  EXPECT_FALSE(RxTimeout);
  EXPECT_EQ(ReceiveByte(), 0xFF);
  EXPECT_EQ(ReceiveByte(), 0x0D);

  SendByte(0x11);  // XON passes as data: no software handshake
  Byte out = 0;
  ASSERT_TRUE(WaitFor([&] { return read(m_master, &out, 1) == 1; }, kBound));
  EXPECT_EQ(out, 0x11);
}

// The receive wait sleeps on the descriptor: it takes its full time on a quiet line (measured on the
// monotonic clock, not in calibrated milliseconds, which this fixture makes tiny), and it ends as
// soon as a byte is there.
TEST_F(PseudoTerminal, WaitForInputSleepsOnTheLineAndWakesForAByte) {
  OpenPort19200();
  const auto t0 = std::chrono::steady_clock::now();
  Port.WaitForInput(30);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
  EXPECT_EQ(ReceiveByte(), 0);
  EXPECT_TRUE(RxTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));  // 20 waits of 1 ms

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Byte b = 0x5A;
    ASSERT_EQ(write(m_master, &b, 1), 1);
  });
  const auto t1 = std::chrono::steady_clock::now();
  Port.WaitForInput(60000);
  const auto waited = std::chrono::steady_clock::now() - t1;
  writer.join();
  EXPECT_LT(waited, std::chrono::seconds(30));  // woken by the byte, not by the bound
  ASSERT_TRUE(WaitFor([&] { return Port.RxCount() == 1; }, kBound));
  EXPECT_EQ(ReceiveByte(), 0x5A);
}

TEST_F(PseudoTerminal, HeldDeviceCannotBeOpenedAgain) {
  OpenPort19200();
  TermiosComm second;
  second.SetPortNum(1);
  try {
    second.Open();
    FAIL() << "second open succeeded";
  } catch (const SerialError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unable to open specified device COM1 (", 0), 0u) << e.what();
  }
  EXPECT_FALSE(second.IsOpen());
  Port.Close();
  EXPECT_NO_THROW(second.Open());  // released on close
}

TEST_F(PseudoTerminal, MissingDeviceLeavesPortClosed) {
  fs::create_symlink(m_folder / "no-such-adapter", m_folder / "COM2");
  Port.SetPortNum(2);
  try {
    OpenPort19200();
    FAIL() << "open succeeded";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), "Unable to open specified device COM2 (2), No such file or directory");
  }
  EXPECT_FALSE(Port.IsOpen());
  SendByte(0x42);
  EXPECT_EQ(ReceiveByte(), 0);
  EXPECT_TRUE(RxTimeout);
}

TEST_F(PseudoTerminal, VanishedDeviceRaisesStatisticsError) {
  OpenPort19200();
  CloseMaster();  // the adapter is unplugged
  try {
    RxReady();
    FAIL() << "no error";
  } catch (const SerialError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error retrieving statistics (", 0), 0u) << e.what();
  }
}

// The two ioctls of the low-latency request, answered by the test: the settings a device reports,
// what was written back, and the errno each call fails with (0: it succeeds).
struct SerialIoctls {
  static inline serial_struct Reported{};
  static inline std::vector<serial_struct> Written;
  static inline int GetError = 0;
  static inline int SetError = 0;
  static int Call(int, unsigned long request, void* arg) {
    auto* s = static_cast<serial_struct*>(arg);
    if (request == TIOCGSERIAL) {
      if (GetError != 0) return errno = GetError, -1;
      *s = Reported;
      return 0;
    }
    if (request == TIOCSSERIAL) {
      Written.push_back(*s);
      if (SetError != 0) return errno = SetError, -1;
      return 0;
    }
    return errno = ENOTTY, -1;
  }
};

TEST(LowLatency, SetsTheFlagAndWritesEveryOtherFieldBackUnchanged) {
  serial_struct reported{};
  reported.type = PORT_16550A;
  reported.line = 3;
  reported.port = 0x2F8;
  reported.irq = 3;
  reported.flags = ASYNC_SKIP_TEST | ASYNC_SPD_VHI;
  reported.xmit_fifo_size = 16;
  reported.custom_divisor = 7;
  reported.baud_base = 115200;
  reported.close_delay = 50;
  reported.closing_wait = 3000;
  SerialIoctls::Reported = reported;
  SerialIoctls::Written.clear();
  SerialIoctls::GetError = SerialIoctls::SetError = 0;
  EXPECT_EQ(RequestLowLatency(5, SerialIoctls::Call), 0);
  ASSERT_EQ(SerialIoctls::Written.size(), 1u);
  serial_struct expected = reported;
  expected.flags |= ASYNC_LOW_LATENCY;
  EXPECT_EQ(std::memcmp(&SerialIoctls::Written[0], &expected, sizeof expected), 0);
}

TEST(LowLatency, RefusalsAreNotErrorsAndOtherFailuresAre) {
  const struct {
    int getError, setError, result;
    size_t writes;
  } cases[] = {
      {ENOTTY, 0, 0, 0}, {EINVAL, 0, 0, 0}, {EPERM, 0, 0, 0},  // the settings cannot be read
      {0, ENOTTY, 0, 1}, {0, EINVAL, 0, 1}, {0, EPERM, 0, 1},  // nor written back
      {EIO, 0, EIO, 0},  {0, EIO, EIO, 1},                     // a device that fails
  };
  for (const auto& c : cases) {
    SerialIoctls::Reported = {};
    SerialIoctls::Written.clear();
    SerialIoctls::GetError = c.getError;
    SerialIoctls::SetError = c.setError;
    EXPECT_EQ(RequestLowLatency(5, SerialIoctls::Call), c.result) << c.getError << " " << c.setError;
    EXPECT_EQ(SerialIoctls::Written.size(), c.writes);
  }
}

// A pseudo-terminal has no serial settings: the request is refused (ENOTTY) and the port opens.
TEST_F(PseudoTerminal, LowLatencyRefusedByAPseudoTerminalIsHarmless) {
  serial_struct settings{};
  ASSERT_NE(ioctl(m_slave, TIOCGSERIAL, &settings), 0);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(RequestLowLatency(m_slave), 0);
  EXPECT_NO_THROW(OpenPort19200());
  EXPECT_TRUE(Port.IsOpen());
}

}  // namespace
