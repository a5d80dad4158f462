#pragma once
// A fake port bound to the channel, with waits shortened: one calibrated millisecond is a single
// count-down step, so time-outs cost nothing. The link's process-wide state is put back after
// each test.
#include <gtest/gtest.h>

#include "fake_port.h"
#include "link_state_guard.h"
#include "misc.h"
#include "ser_io32.h"

class FakeLink : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopsPerMs = 1;
    RxTimeout = false;
    Port.SetPortNum(1);
    AssignComm(&Port);
  }
  LinkStateGuard Kept;  // declared first: it outlives the port it unbinds
  FakeComm Port;
};
