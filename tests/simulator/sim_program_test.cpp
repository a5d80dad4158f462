// qelt430-sim end to end: the program on a real pseudo-terminal, driven through the COM1 link it
// makes, with a termios client of the test's own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "pty_client.h"
#include "sim_process.h"

namespace {

namespace fs = std::filesystem;
using namespace simtest;
using Clock = std::chrono::steady_clock;

// Opens the port at 7200, sends the link byte, and reopens at 19200 once the simulator has heard
// it, the way the PC enters remote mode.
void EnterRemote(const SimProcess& sim, PtyClient& c) {
  ASSERT_EQ(c.Open(sim.Link(), 7200), 0);
  ASSERT_TRUE(c.Send(0x19));
  ASSERT_TRUE(sim.WaitLog("pc>sim 19 7200"));
  ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
}

void ExpectExchanges(PtyClient& c, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
  for (const auto& [sent, reply] : pairs) {
    const auto r = c.Exchange(sent);
    ASSERT_TRUE(r.has_value()) << "no reply to " << int(sent);
    EXPECT_EQ(*r, reply) << "reply to " << int(sent);
  }
}

// Opens and closes the slave as the user nobody when the test runs as root (root would pass the
// exclusive flag regardless); returns errno of the open, 0 on success.
int OpenAsOrdinaryUser(const std::string& path) {
  const ChildOutcome child = RunInChild(
      [&](int) {
        if (!BecomeOrdinaryUser()) return 126;
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd < 0 ? errno : 0;
      },
      std::chrono::milliseconds(kWaitMs));
  return child.Finished && child.ExitCode < 128 ? child.ExitCode : -1;
}

TEST(SimProgram, EntersRemoteAt7200AndServesTheDemoAt19200) {
  SimProcess sim({"--demo"});
  ASSERT_TRUE(sim.Start());
  struct stat st {};
  ASSERT_EQ(lstat(sim.Link().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(fs::read_symlink(sim.Link()).string(), sim.Pts());

  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
  // SetAddress(255), ReadAt(0): the record count; SetAddress(258), ReadAt(1): the first date byte.
  ASSERT_NO_FATAL_FAILURE(
      ExpectExchanges(c, {{0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}, {0x31, 0x31}, {0x02, 0x02}, {0xB1, 0x14}}));

  // At 7200 the instrument hears garbage: no reply to ReadAt, and 0x18 does not end remote mode.
  ASSERT_TRUE(c.SetSpeed(7200));
  ASSERT_TRUE(c.Send(0xB0));
  ASSERT_TRUE(c.Send(0x18));
  ASSERT_TRUE(sim.WaitLog("pc>sim 18 7200 (no reply)"));
  EXPECT_EQ(Count(sim.Log(), "pc>sim B0 7200 (no reply)"), 1);
  ASSERT_TRUE(c.SetSpeed(19200));
  ASSERT_NO_FATAL_FAILURE(
      ExpectExchanges(c, {{0xB0, 0x01}}));  // the first byte to come is this reply: nothing in between
  EXPECT_EQ(sim.Stop(), 0);
}

// Started in remote mode, as rc430 leaves the instrument: the first command at 19200 is answered
// with no link byte before it, and a link byte at a speed other than 7200 changes nothing.
TEST(SimProgram, StartsInRemoteModeWhenAsked) {
  SimProcess sim({"--demo", "--start-remote"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectExchanges(c, {{0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}}));
  ASSERT_TRUE(c.SetSpeed(38400));
  ASSERT_TRUE(c.Send(0x19));
  ASSERT_TRUE(sim.WaitLog("pc>sim 19 38400 (no reply)"));
  ASSERT_TRUE(c.SetSpeed(19200));
  ASSERT_NO_FATAL_FAILURE(ExpectExchanges(c, {{0xB0, 34}}));
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, PortReopensCleanAnyNumberOfTimesAndForOrdinaryUsers) {
  SimProcess sim({"--demo"}, geteuid() == 0);
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
  c.Close();
  int closes = 2;
  ASSERT_TRUE(sim.WaitLog("port closed (0 open)", closes));
  for (int i = 0; i < 5; ++i) {
    // Each time a reply is left unread, and the port is held exclusively and closed without
    // giving that up, as a program that crashed would.
    ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
    ASSERT_TRUE(c.SetExclusive());
    ASSERT_TRUE(c.Send(0xB0));
    ASSERT_TRUE(sim.WaitLog("sim>pc", i + 1));
    c.Close();
    ASSERT_TRUE(sim.WaitLog("port closed (0 open)", ++closes));
    EXPECT_EQ(OpenAsOrdinaryUser(sim.Pts()), 0) << "round " << i;
    ASSERT_TRUE(sim.WaitLog("port closed (0 open)", ++closes));
  }
  ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectExchanges(c, {{0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}}));  // no stale reply first
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST(SimProgram, StopRemovesTheLinkAndKeepsTheMemoryInTheImage) {
  const std::string keep = MakeTempFolder();
  const std::string image = keep + "/memory.img";
  {
    SimProcess sim({"--demo", "--image", image});
    ASSERT_TRUE(sim.Start());
    PtyClient c;
    ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
    // SetAddress(2048), ReadAt(0), WriteAt(0x5A).
    ASSERT_NO_FATAL_FAILURE(ExpectExchanges(c, {{0x38, 0x38}, {0x00, 0x00}, {0xB0, 0x00}, {0x29, 0x29}, {0x5A, 0x5A}}));
    c.Close();
    EXPECT_EQ(sim.Stop(), 0);
    struct stat st {};
    EXPECT_NE(lstat(sim.Link().c_str(), &st), 0);
  }
  const std::string saved = ReadFile(image);
  EXPECT_NE(saved.find("\n0255: 22 00 00 00 00 00 00 00\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\n2048: 5A 00 00 00 00 00 00 00\n"), std::string::npos) << saved;
  {
    SimProcess sim({"--image", image});
    ASSERT_TRUE(sim.Start());
    PtyClient c;
    ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
    ASSERT_NO_FATAL_FAILURE(
        ExpectExchanges(c, {{0x38, 0x38}, {0x00, 0x00}, {0xB0, 0x5A}, {0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}}));
    EXPECT_EQ(sim.Stop(), 0);
  }
  fs::remove_all(keep);
}

TEST(SimProgram, VanishingDeviceAnswersNBytesThenHangsUpAndLeaves) {
  SimProcess sim({"--demo", "--fault", "vanish=4"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));  // the link byte is the first
  ASSERT_NO_FATAL_FAILURE(ExpectExchanges(c, {{0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}}));
  EXPECT_EQ(sim.WaitExit(), 0);
  int error = 0;
  EXPECT_EQ(c.Receive(kWaitMs, &error), std::nullopt);
  EXPECT_NE(error, 0);  // the line has gone
  struct stat st {};
  EXPECT_NE(lstat(sim.Link().c_str(), &st), 0);
}

TEST(SimProgram, LateRepliesArriveAfterThePcsReceiveWaitAndInOrder) {
  SimProcess sim({"--demo", "--fault", "late"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
  const auto t0 = Clock::now();
  ASSERT_TRUE(c.Send(0x30));
  ASSERT_TRUE(c.Send(0xFF));
  ASSERT_TRUE(c.Send(0xB0));
  EXPECT_EQ(c.Receive(), 0x30);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(25));  // a lower bound: load only adds
  EXPECT_EQ(c.Receive(), 0xFF);
  EXPECT_EQ(c.Receive(), 34);
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, LateEveryHoldsBackEveryNthReplyAndKeepsTheOrder) {
  SimProcess sim({"--demo", "--fault", "late-every=3,80"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));  // the link byte gets no reply and does not count
  EXPECT_EQ(c.Exchange(0x30), 0x30);
  EXPECT_EQ(c.Exchange(0xFF), 0xFF);
  const auto t0 = Clock::now();
  ASSERT_TRUE(c.Send(0xB0));  // the third reply
  ASSERT_TRUE(c.Send(0xB1));
  EXPECT_EQ(c.Receive(), 34);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(75));  // a lower bound: load only adds
  EXPECT_EQ(c.Receive(), 0x00);  // the reply behind it did not overtake it (cell 1 of line 255)
  EXPECT_EQ(Count(sim.Log(), "# the next reply is 80 ms late"), 1);
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, EchoingDeviceSendsEveryByteBackAheadOfTheReply) {
  {
    SimProcess sim({"--demo", "--fault", "echo"});
    ASSERT_TRUE(sim.Start());
    PtyClient c;
    ASSERT_EQ(c.Open(sim.Link(), 7200), 0);
    ASSERT_TRUE(c.Send(0x19));
    EXPECT_EQ(c.Receive(), 0x19);  // the link byte comes back too, though the instrument is quiet
    ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
    // SetAddress(255), ReadAt(0): each byte comes back, then the instrument's reply.
    for (const auto& [sent, reply] :
         std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x30, 0x30}, {0xFF, 0xFF}, {0xB0, 34}}) {
      ASSERT_TRUE(c.Send(sent));
      EXPECT_EQ(c.Receive(), sent);
      EXPECT_EQ(c.Receive(), reply);
    }
    EXPECT_EQ(Count(sim.Log(), "sim>pc B0 19200 (echo)"), 1);
    EXPECT_EQ(sim.Stop(), 0);
  }
  {
    // With a silent instrument, the echoing device is all there is on the line.
    SimProcess sim({"--demo", "--fault", "echo", "--fault", "silent"});
    ASSERT_TRUE(sim.Start());
    PtyClient c;
    ASSERT_EQ(c.Open(sim.Link(), 7200), 0);
    ASSERT_TRUE(c.Send(0x19));
    EXPECT_EQ(c.Receive(), 0x19);
    ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
    EXPECT_EQ(c.Exchange(0xA8), 0xA8);
    EXPECT_EQ(c.Exchange(0xB0), 0xB0);
    EXPECT_EQ(c.Receive(200), std::nullopt);
    EXPECT_EQ(sim.Stop(), 0);
  }
}

TEST(SimProgram, PacedLineTakesTwoCharacterTimesPerExchange) {
  SimProcess sim({"--pace"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_NO_FATAL_FAILURE(EnterRemote(sim, c));
  const auto t0 = Clock::now();
  constexpr int kExchanges = 40;
  for (int i = 0; i < kExchanges; ++i) ASSERT_EQ(c.Exchange(0xB0), 0x00);
  // 10 bit times each way at 19200 baud; a lower bound, which load cannot break.
  EXPECT_GE(Clock::now() - t0, std::chrono::microseconds(kExchanges * 2 * 10 * 1'000'000 / 19200));
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, GarbageStreamsWithoutBeingAsked) {
  SimProcess sim({"--fault", "garbage"});
  ASSERT_TRUE(sim.Start());
  PtyClient c;
  ASSERT_EQ(c.Open(sim.Link(), 19200), 0);
  int distinct = 0;
  bool seen[256] = {};
  for (int i = 0; i < 2000; ++i) {
    const auto b = c.Receive();
    ASSERT_TRUE(b.has_value()) << "after " << i << " bytes";
    if (!seen[*b]) ++distinct, seen[*b] = true;
  }
  EXPECT_GT(distinct, 100);
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, RefusesBadOptionsAndForeignFilesInItsPlace) {
  {
    SimProcess sim({"--port", "9"});
    EXPECT_FALSE(sim.Start());
    EXPECT_EQ(sim.WaitExit(), 2);
  }
  {
    SimProcess sim({});
    std::ofstream(sim.Link()) << "someone else's";
    EXPECT_FALSE(sim.Start());
    EXPECT_EQ(sim.WaitExit(), 1);
    EXPECT_EQ(ReadFile(sim.Link()), "someone else's");
  }
  {
    // A link into /dev/pts/ is a leftover of an earlier run and is replaced.
    SimProcess sim({});
    fs::create_symlink("/dev/pts/999", sim.Link());
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(fs::read_symlink(sim.Link()).string(), sim.Pts());
    EXPECT_EQ(sim.Stop(), 0);
  }
}

}  // namespace
