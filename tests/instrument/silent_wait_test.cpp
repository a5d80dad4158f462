// The waits for a silent instrument, timed against the calibrated delay of the fake port. In the
// delay tests' program, which runs alone: a busy test beside it would slow the count-down that the
// calibration times.
#include <chrono>

#include "model_fixture.h"

namespace {

using Bytes = std::vector<Byte>;

TEST_F(ModelLink, MemoryTestOfASilentInstrumentEndsAfterItsFirstCommand) {
  Answering = false;
  SetPcClock({});  // a real calibration from the start value: the waits take their real time
  LoopsPerMs = 100000;
  CalibrateDelay();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(Ctrl.MemoryTest());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Both bytes of the address go out; their replies never come, not even late, so the test is
  // not made again: two waits of about 20 ms and a resynchronisation of about half a second.
  EXPECT_EQ(Port.Written(), (Bytes{0x38, 0x00}));
  EXPECT_EQ(Resynchronisations(), 1);
  // The lower bound is half of that: a virtual machine's processor drifts in speed by a third
  // between the calibration and the waits.
  EXPECT_GT(s, 0.27);
  EXPECT_LT(s, 2.5);
}

}  // namespace
