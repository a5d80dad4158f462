// The guard of the link's process-wide state, and the watch on the exchanges against the fake port, whose own clock
// makes a reply come a given time after its byte: it must find exactly the exchanges that missed their wait, whatever
// receive wait the channel has in force, and tell a late reply from a reply out of turn.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_port.h"
#include "link_hook.h"
#include "link_state_guard.h"
#include "misc.h"
#include "port_names.h"
#include "ser_io32.h"
#include "uni_ctrl.h"
#include "watched_port.h"
#include "zeit.h"

namespace {

TEST(LinkStateGuard, PutsBackWhatATestChanged) {
  FakeComm before, during;
  AssignComm(&before);
  const std::int32_t loops = LoopsPerMs;
  int hookRuns = 0;
  {
    const LinkStateGuard guard;
    UniCtrl.Mode = mdRemote;
    UniCtrl.AddSetup(0x1A, 0x02);
    RxTimeout = true;
    DateSeparator = '/';
    LoopsPerMs = 1;
    AssignComm(&during);
    LineOutOfStep();
    SetLinkHook([&hookRuns] { ++hookRuns; });
    SetLinkHookClock([] { return std::chrono::steady_clock::time_point{}; });
    SetPcClock([] { return PcTime{}; });
    SetPortFolder("/nowhere");
  }
  EXPECT_EQ(UniCtrl.Mode, mdLocal);
  EXPECT_EQ(UniCtrl.SetupCount, 0);
  EXPECT_FALSE(RxTimeout);
  EXPECT_EQ(DateSeparator, '.');
  EXPECT_EQ(LoopsPerMs, loops);
  EXPECT_EQ(BoundPort(), &before);
  EXPECT_TRUE(LineInStep());
  EXPECT_EQ(ReceiveWait(), ReceivePolls);
  LinkIdle();
  EXPECT_EQ(hookRuns, 0);
  EXPECT_NE(PcNow().Year, PcTime{}.Year);
  EXPECT_EQ(PortFolder(), ProgramFolder());
  AssignComm(nullptr);
}

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopsPerMs = 1;  // the fake port's waits cost nothing
    Port.Reply = [](Byte b, int) { return std::vector<Byte>{b}; };
    Port.ReplyDelayMs = [this](int n) {
      const auto it = Late.find(n);
      return it == Late.end() ? 0 : it->second;
    };
    Port.SetPortNum(1);
    AssignComm(&Port);
    Port.Open();
    Port.ResetWatch();
  }
  std::vector<bool> CleanOnes() const {
    std::vector<bool> clean;
    for (int w = 1; w <= Port.Exchanges(); ++w) clean.push_back(Port.Clean(w));
    return clean;
  }

  LinkStateGuard Kept;  // first: it outlives the port it unbinds
  WatchedPort<FakeComm> Port;
  std::map<int, int> Late;  // the reply to the n-th byte written (from 1) comes this many ms late
};

TEST_F(Watch, EveryReplyInItsWaitIsClean) {
  for (Byte b = 1; b <= 5; ++b) EXPECT_EQ(ExchangeByte(b), b);
  EXPECT_EQ(Port.Exchanges(), 5);
  EXPECT_EQ(Port.Missed(), 0);
  EXPECT_TRUE(Port.AllClean());
}

TEST_F(Watch, LateReplyMarksItsExchangeAndTheOneThatTookIt) {
  Late[2] = ReceivePolls + 10;  // past the wait of a line that keeps pace
  for (Byte b = 1; b <= 4; ++b) ExchangeByte(b);
  // The miss is known as soon as the channel gave up, before any further use of the port.
  EXPECT_EQ(Port.Missed(), 1);
  EXPECT_EQ(CleanOnes(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(Port.Unexplained(), 0);  // the replies out of turn follow a missed wait
  EXPECT_FALSE(Port.AllClean());

  // After a resynchronisation the surplus is gone: a new run is clean again.
  Resynchronise();
  Port.ResetWatch();
  for (Byte b = 5; b <= 7; ++b) EXPECT_EQ(ExchangeByte(b), b);
  EXPECT_TRUE(Port.AllClean());
}

TEST_F(Watch, LastExchangeThatMissedIsKnownWithoutFurtherUse) {
  Late[3] = ReceivePolls + 10;
  for (Byte b = 1; b <= 3; ++b) ExchangeByte(b);
  EXPECT_TRUE(RxTimeout);
  EXPECT_EQ(CleanOnes(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(Port.Missed(), 1);
}

TEST_F(Watch, ReplyWithinTheSlowLinesWaitIsClean) {
  // A resynchronisation that caught a late reply gives the line the slow line's longer wait.
  Late[1] = ReceivePolls + 10;
  ExchangeByte(1);
  ASSERT_GT(Resynchronise(), 0);
  ASSERT_EQ(ReceiveWait(), SlowLineMinPolls);
  Port.ResetWatch();
  Late[2] = Late[3] = (ReceivePolls + SlowLineMinPolls) / 2;  // past the short wait, within the long one
  EXPECT_EQ(ExchangeByte(2), 2);
  EXPECT_EQ(ExchangeByte(3), 3);
  EXPECT_EQ(Port.Missed(), 0);
  EXPECT_TRUE(Port.AllClean());
}

TEST_F(Watch, ByteSentWithItsReplyStillOwedAndNoMissIsUnexplained) {
  SendByte(1);  // its reply is never awaited
  ExchangeByte(2);
  EXPECT_EQ(Port.Missed(), 0);
  EXPECT_EQ(Port.Unexplained(), 1);
  EXPECT_FALSE(Port.AllClean());
}

}  // namespace
