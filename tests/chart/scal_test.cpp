// Scaling of kinetics samples, the capture from instrument memory and the points it plots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scal.h"
#include "wchart.h"

namespace {

// The value is the low twelve bits minus 2048, times 5/2048, and anything at or below 2048 gives
// 0. For example, 0x1801 keeps 0x801 = 2049, which gives 5/2048 = 0.00244140625.
TEST(KineticsValue, ScalesTheLowTwelveBitsAboveTheZeroPoint) {
  struct Case {
    std::uint16_t sample;
    double value;
  };
  const Case cases[] = {
      {2048, 0.0},
      {2049, 0.00244140625},
      {4095, 4.99755859375},
      {2047, 0.0},
      {0, 0.0},
      {0x1801, 0.00244140625},
      {0xF800, 0.0},
      {0xFFFF, 4.99755859375},
      {KineticsEntry(1), 0.01953125},
      {KineticsEntry(105), 2.05078125},
      {KineticsEntry(255), 4.98046875},
  };
  for (const Case& c : cases) EXPECT_EQ(KineticsValue(c.sample), c.value) << "sample " << c.sample;
}

// An entry is 2048 + 8 times the byte, so byte 1 gives 8 × 5/2048 = 0.01953125.
TEST(KineticsValue, EntriesRunFrom2048To4088) {
  EXPECT_EQ(KineticsEntry(0), 2048);
  EXPECT_EQ(KineticsEntry(1), 2056);
  EXPECT_EQ(KineticsEntry(255), 4088);
}

// KineticsTime(i) is 0.01 × i - 0.02.
TEST(KineticsTime, TenMillisecondsApartWithSampleTwoAtZero) {
  EXPECT_EQ(KineticsTime(0), -0.02);
  EXPECT_EQ(KineticsTime(2), 0.0);
  EXPECT_DOUBLE_EQ(KineticsTime(1), -0.01);
  EXPECT_DOUBLE_EQ(KineticsTime(99), 0.97);
}

// Instrument memory as the capture sees it: logs every command, replies to reads from a table.
struct FakeMemory {
  std::vector<std::string> log;
  // ReadNext hands these out in order and gives 0 once they are used up.
  std::vector<Byte> replies;  // empty: every reply 0
  std::size_t next = 0;
  bool answers = true;  // false: the unit cannot be read

  // The read runs once whatever answers says; only the returned flag tells the capture that the
  // unit failed.
  template <class Read>
  bool ReadUnit(Read read, int = 3) {
    log.push_back("unit");
    read();
    return answers;
  }

  // 0x55 and 0x66 differ from every reply, so a sample taken from them would show in the checks at
  // the end.
  Byte SetAddress(int line) {
    log.push_back("SetAddress " + std::to_string(line));
    return 0x55;
  }
  Byte ReadAt(Byte offset) {
    log.push_back("ReadAt " + std::to_string(offset));
    return 0x66;
  }
  Byte ReadNext() {
    log.push_back("ReadNext");
    return next < replies.size() ? replies[next++] : Byte{0};
  }
};

TEST(CaptureKinetics, SelectsLineZeroCellZeroThenReads128Lines) {
  FakeMemory memory;
  // Line i replies 255 - i, so the samples fall from 4088 down to 3072.
  for (int i = 0; i < 128; ++i) memory.replies.push_back(static_cast<Byte>(255 - i));
  const TKineticsSamples samples = CaptureKinetics(memory);

  // One unit of memory: SetAddress(0), ReadAt(0), then the 128 reads.
  ASSERT_EQ(memory.log.size(), 131u);
  EXPECT_EQ(memory.log[0], "unit");
  EXPECT_EQ(memory.log[1], "SetAddress 0");
  EXPECT_EQ(memory.log[2], "ReadAt 0");
  for (std::size_t i = 3; i < memory.log.size(); ++i) EXPECT_EQ(memory.log[i], "ReadNext");
  // The replies to the address and cell selection are not samples.
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i], 8 * (255 - i) + 2048);
}

TEST(CaptureKinetics, ZeroRepliesGiveTheZeroPointEverywhere) {
  FakeMemory memory;
  // With no replies every byte is 0, and KineticsEntry(0) is 2048.
  for (std::uint16_t s : CaptureKinetics(memory)) EXPECT_EQ(s, 2048);
}

TEST(CaptureKinetics, UnitThatCannotBeReadGivesNoSamples) {
  FakeMemory memory;
  memory.answers = false;
  try {
    CaptureKinetics(memory);
    FAIL() << "no error";
  } catch (const ENoAnswer& e) {
    EXPECT_STREQ(e.what(), "The QELT-430 did not answer while the kinetics of the last pulse were read.");
  }
}

TKineticsSamples SamplesOf(Byte (*byteAt)(int)) {
  TKineticsSamples samples{};
  for (int i = 0; i < KineticsSamples; ++i) samples[static_cast<std::size_t>(i)] = KineticsEntry(byteAt(i));
  return samples;
}

// Checks that the chart holds a move-to at point 0 and draw-tos at points 1 to 99 of valueAt.
void ExpectKineticsPlot(const WinRChart& chart, double (*valueAt)(int)) {
  ASSERT_EQ(chart.ItemCount(), 100u);
  int i = 0;
  for (const TDrawItem* item = chart.FirstItem(); item != nullptr; item = chart.NextItem(item), ++i) {
    EXPECT_EQ(item->Kind(), i == 0 ? ikMoveTo : ikDrawTo) << "point " << i;
    EXPECT_DOUBLE_EQ(item->X(), 0.01 * i - 0.02) << "point " << i;
    EXPECT_EQ(item->Y(), valueAt(i)) << "point " << i;
    EXPECT_EQ(item->Class(), 0) << "point " << i;
    EXPECT_EQ(item->Color(), clBlack);
  }
  EXPECT_EQ(i, 100);
}

TEST(PlotKinetics, RampOfBytesGivesTheFirstHundredPoints) {
  WinRChart chart;
  TKineticsSamples samples = SamplesOf([](int i) { return static_cast<Byte>(i); });
  PlotKinetics(samples, chart);
  // The last point is 99 × 0.01953125 = 1.93359375.
  ExpectKineticsPlot(chart, [](int i) { return i * 0.01953125; });
  EXPECT_EQ(chart.FirstItem()->X(), -0.02);
  EXPECT_EQ(chart.LastItem()->Y(), 1.93359375);

  // Samples 100 to 127 never reach the plot.
  for (std::size_t i = 100; i < samples.size(); ++i) samples[i] = KineticsEntry(255);
  // Plotting again into the same chart still leaves exactly 100 items, so the chart is replaced
  // rather than appended to.
  PlotKinetics(samples, chart);
  ExpectKineticsPlot(chart, [](int i) { return i * 0.01953125; });
}

TEST(PlotKinetics, SilentInstrumentGivesAFlatTraceAtZero) {
  WinRChart chart;
  PlotKinetics(SamplesOf([](int) { return Byte{0}; }), chart);
  ExpectKineticsPlot(chart, [](int) { return 0.0; });
  EXPECT_DOUBLE_EQ(chart.LastItem()->X(), 0.97);
}

TEST(PlotKinetics, ReplacesWhatTheChartHeld) {
  WinRChart chart;
  chart.Draw(0, 0, 1, 1);
  chart.MarkAtClass(0.5, 0.5, 1, 7);
  // The earlier line and mark (class 7) must be gone after plotting.
  PlotKinetics(SamplesOf([](int) { return Byte{255}; }), chart);
  ExpectKineticsPlot(chart, [](int) { return 4.98046875; });
  // The searches find the ends of the trace.
  EXPECT_EQ(chart.FindminXItemReal(), chart.FirstItem());
  EXPECT_EQ(chart.FindmaxXItemReal(), chart.LastItem());
}

}  // namespace
