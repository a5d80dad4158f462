// The kinetics capture through the instrument object, the byte channel and a fake port served by
// the instrument model.
#include <gtest/gtest.h>

#include "fake_port.h"
#include "instrument_model.h"
#include "link_state_guard.h"
#include "misc.h"
#include "model_port.h"
#include "scal.h"
#include "ser_io32.h"
#include "uni_ctrl.h"

namespace {

class KineticsCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopsPerMs = 1;  // one calibrated millisecond is one step: time-outs cost nothing
    RxTimeout = false;
    Port.SetPortNum(1);
    Port.Reply = ModelResponder(Model);
    AssignComm(&Port);
    Ctrl.SetMode(mdRemote);
    Port.ClearLog();
  }
  LinkStateGuard Kept;  // declared first: it outlives the port it unbinds
  InstrumentModel Model;
  FakeComm Port;
  TUniCtrl Ctrl;
};

TEST_F(KineticsCapture, ReadsCellZeroOfLinesZeroTo127) {
  std::array<std::uint8_t, InstrumentModel::KineticsLines> buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(3 * i + 1);
  Model.SetKinetics(buffer);
  Model.SetCell(0, 1, 0xEE);  // a neighbouring cell must not be taken for a sample

  const TKineticsSamples samples = CaptureKinetics(Ctrl);

  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i], 8 * buffer[i] + 2048) << "sample " << i;
  // SetAddress(0), ReadAt(0), then ReadNext for every line, all at 19200 baud.
  std::vector<std::pair<Byte, int>> wire = {{0x30, 19200}, {0x00, 19200}, {0xB0, 19200}};
  wire.insert(wire.end(), 128, {0xA8, 19200});
  EXPECT_EQ(Port.WrittenWithSpeed(), wire);
}

TEST_F(KineticsCapture, SilentInstrumentGivesNoSamples) {
  Model.SetFaults({.Silent = true, .SilentAfterTest = false, .BadClock = false});
  EXPECT_THROW(CaptureKinetics(Ctrl), ENoAnswer);
  EXPECT_EQ(Port.Written(), (std::vector<Byte>{0x30, 0x00}));  // the address, unanswered; no second run
}

}  // namespace
