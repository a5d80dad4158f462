// The channel's idle hook: when it runs within the channel's waits, how often, and what it never
// changes about them.
#include <chrono>

#include "link_fixture.h"
#include "link_hook.h"
#include "uni_ctrl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LinkHook : public FakeLink {
 protected:
  void SetUp() override {
    FakeLink::SetUp();
    SetLinkHookClock([this] { return Now; });
  }
  // Installs a hook that counts its runs; every reading of the clock advances it by step.
  void CountRuns(Clock::duration step) {
    SetLinkHookClock([this, step] { return Now += step; });  // so every call finds its interval passed
    SetLinkHook([this] { ++Runs; });
  }
  Clock::time_point Now{};
  int Runs = 0;
};

TEST_F(LinkHook, RunsAtMostOncePerIntervalCountedFromTheEndOfTheLastRun) {
  SetLinkHook([this] {
    ++Runs;
    Now += 30ms;  // a run that takes its time
  });
  LinkIdle();
  EXPECT_EQ(Runs, 1);  // the first wait after the installation
  Now += 49ms;
  LinkIdle();
  EXPECT_EQ(Runs, 1);
  Now += 1ms;
  LinkIdle();
  EXPECT_EQ(Runs, 2);
  SetLinkHook([this] { Runs += 10; });  // a new hook runs at its first chance
  LinkIdle();
  EXPECT_EQ(Runs, 12);
}

TEST_F(LinkHook, NeverRunsInsideItselfAndMayRemoveItself) {
  SetLinkHook([this] {
    ++Runs;
    EXPECT_TRUE(InLinkHook());
    Now += 1s;
    LinkIdle();  // a wait inside the hook's own pass
    SetLinkHook({});
  });
  LinkIdle();
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(InLinkHook());
  Now += 1s;
  LinkIdle();
  EXPECT_EQ(Runs, 1);
}

TEST_F(LinkHook, ReceiveRunsItAtEachPollAndStillPollsTwentyTimes) {
  Port.Open();
  CountRuns(50ms);
  EXPECT_EQ(ReceiveByte(), 0);
  EXPECT_TRUE(RxTimeout);
  EXPECT_EQ(Port.RxPolls, 20);
  EXPECT_EQ(Runs, 20);

  // A reply that is there at once: a fast line gets its passes as well.
  Port.RxPolls = 0;
  Port.Inject({0x33});
  EXPECT_EQ(ReceiveByte(), 0x33);
  EXPECT_EQ(Runs, 21);

  // A reply that came during the hook's run is taken at the poll that follows it.
  Port.RxPolls = 0;
  SetLinkHook([this] { Port.Inject({0x5A}); });
  EXPECT_EQ(ReceiveByte(), 0x5A);
  EXPECT_FALSE(RxTimeout);
  EXPECT_EQ(Port.RxPolls, 1);
}

TEST_F(LinkHook, SendWaitRunsItAndStillEndsAtTheWriteTimeOut) {
  Port.Open();
  Port.StuckTransmit = true;
  CountRuns(60ms);
  const auto t0 = Clock::now();
  SendByte(0x42);
  const auto waited = Clock::now() - t0;
  EXPECT_GT(Runs, 0);
  // The wait for the stuck byte ends at the write time-out, not before it, however long the
  // hook's runs made it seem by the hook's clock.
  EXPECT_GE(waited, std::chrono::milliseconds(TVaComm::ReadTimeoutMs));
  EXPECT_EQ(Port.Written(), std::vector<Byte>{0x42});
}

TEST_F(LinkHook, CalibrationAndLinkModePausesNeverRunIt) {
  CountRuns(1s);
  LoopsPerMs = 1;
  CalibrateDelay();
  LoopsPerMs = 1;
  Delay(100);
  EXPECT_EQ(Runs, 0);
  // Leaving remote mode: the link byte's send wait may run it, its pause never does.
  Port.Open();
  UniCtrl.Mode = mdRemote;
  UniCtrl.SetMode(mdLocal);
  EXPECT_LE(Runs, 2);
}

}  // namespace
