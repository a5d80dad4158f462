// Late and missing replies against the fake port: the port's own clock makes a reply arrive a given
// time after its byte, as a slow adapter delivers it. A reply is taken only in step; a unit of
// memory whose reply was missed is read again after a resynchronisation.
#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "model_fixture.h"
#include "records.h"
#include "scal.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kRecordBytes = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xA8, 0xB0,
                            0xB1, 0xB2, 0xB3, 0xB4, 0xB6, 0xB5, 0xB7, 0xA8};

class LateReplies : public ModelLink {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModelLink::SetUp());
    std::mt19937 rng(13);
    for (int k = 0; k < 3; ++k) {
      std::array<Byte, 8> a{}, b{};
      for (auto& x : a) x = static_cast<Byte>(rng());
      for (auto& x : b) x = static_cast<Byte>(rng());
      ASSERT_TRUE(Model.AddRecord(a, b));
      a[7] = 0;  // never read
      Stored.push_back(RecordTexts(MeasurementRecord::FromLines(a, b)));
    }
    std::array<std::uint8_t, InstrumentModel::KineticsLines> buffer{};
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(7 * i + 3);
    Model.SetKinetics(buffer);
    for (std::size_t i = 0; i < buffer.size(); ++i) Kinetics[i] = KineticsEntry(buffer[i]);
    Model.SetClock(2003, 6, 19, 15, 7, 42);
  }

  // The reply to the byte `late` of the operation (from 0) comes `ms` late; a fresh binding.
  void DelayOne(int late, int ms) {
    AssignComm(&Port);
    ClearLog();
    const int first = Port.Writes + 1;
    Port.ReplyDelayMs = [first, late, ms](int n) { return n - first == late ? ms : 0; };
  }

 public:
  std::vector<RecordRow> Stored;
  TKineticsSamples Kinetics{};
};

// One operation that reads a unit of memory: its bytes on a good line, where the unit's run starts
// and where its data commands start, the address that a second run begins with, and whether what
// it read is right.
struct UnitCase {
  const char* name;
  std::function<bool(TUniCtrl&, const LateReplies&)> readsRight;
  Bytes clean;
  std::size_t unitStart, dataStart, unitEnd;
  Bytes readdress;
};

TEST_F(LateReplies, ReplyPastTheWaitAtEveryPositionOfAUnitIsReadAgainInStep) {
  const Bytes head = {0x30, 0xFF, 0xB0, 0x31, 0x02};  // the count, and the first record's line
  const Bytes records = Concat({head, kRecordBytes, kRecordBytes, kRecordBytes});
  Bytes kinetics = {0x30, 0x00, 0xB0};
  kinetics.insert(kinetics.end(), 128, 0xA8);
  const UnitCase cases[] = {
      {"record 2 of 3",
       [](TUniCtrl& c, const LateReplies& f) {
         const RecordDownload d = DownloadRecords(c);
         return d.Complete() && d.Rows == f.Stored;
       },
       records,
       5 + 17,
       5 + 17,
       5 + 34,
       {0x31, 0x04}},
      {"clock",
       [](TUniCtrl& c, const LateReplies&) { return c.ReadClock() == TDateTime{2003, 6, 19, 15, 7, 42}; },
       {0x3F, 0xFF, 0xB5, 0xB6, 0xB7, 0xB3, 0xB2, 0xB1},
       0,
       2,
       8,
       {0x3F, 0xFF}},
      {"kinetics",
       [](TUniCtrl& c, const LateReplies& f) { return CaptureKinetics(c) == f.Kinetics; },
       kinetics,
       0,
       2,
       kinetics.size(),
       {0x30, 0x00}},
  };
  for (const UnitCase& c : cases) {
    for (std::size_t late = c.unitStart; late < c.unitEnd; ++late) {
      SCOPED_TRACE(std::string(c.name) + ", reply " + std::to_string(late) + " late");
      DelayOne(static_cast<int>(late), 35);
      EXPECT_TRUE(c.readsRight(Ctrl, *this));
      EXPECT_EQ(Resynchronisations(), 1);
      // The line has shown itself slow: the wait is set from the lateness measured, at most the
      // 35 ms of the late reply (less when a command went out after it).
      EXPECT_GT(LatenessMs(), 0);
      EXPECT_LE(LatenessMs(), 35);
      EXPECT_EQ(ReceiveWait(), std::max(SlowLineMinPolls, SlowLineFactor * LatenessMs()));
      // The run ends with the command of the late reply (both bytes of an address); the unit is
      // then read again from its line, and the operation goes on as on a good line.
      const std::size_t runEnd = late < c.dataStart ? c.dataStart : late + 1;
      Bytes wire(c.clean.begin(), c.clean.begin() + static_cast<long>(runEnd));
      wire.insert(wire.end(), c.readdress.begin(), c.readdress.end());
      wire.insert(wire.end(), c.clean.begin() + static_cast<long>(c.dataStart), c.clean.end());
      EXPECT_EQ(Port.Written(), wire);
    }
  }
}

TEST_F(LateReplies, GoodLineChangesNothing) {
  AssignComm(&Port);
  ClearLog();
  const RecordDownload d = DownloadRecords(Ctrl);
  EXPECT_EQ(d.Rows, Stored);
  EXPECT_EQ(Resynchronisations(), 0);
  EXPECT_EQ(ReceiveWait(), ReceivePolls);
  EXPECT_EQ(Port.NowMs, 0);  // no reply was waited for
}

// A reply missed in a write sequence leaves the line out of step: the next read waits for it and
// drops it before its first command, and reads in step.
TEST_F(LateReplies, ReplyMissedWhileWritingIsDroppedBeforeTheNextRead) {
  DelayOne(12, 35);  // within the clock set
  Ctrl.SetClock();
  EXPECT_FALSE(LineInStep());
  ClearLog();
  EXPECT_EQ(Ctrl.ReadClock(), (TDateTime{2003, 6, 19, 15, 7, 42}));
  EXPECT_EQ(Resynchronisations(), 1);
  EXPECT_EQ(Port.Written(), (Bytes{0x3F, 0xFF, 0xB5, 0xB6, 0xB7, 0xB3, 0xB2, 0xB1}));  // read once
}

// Every reply late by the same time: the first resynchronisation measures it and sets the wait
// to three times that (at least 100 polls, at most 250), after which every reply is taken in step.
TEST_F(LateReplies, EveryReplyLateIsTakenOnceTheLineShowedItself) {
  const struct {
    int lateMs;
    int wait;
  } cases[] = {{35, 105}, {60, 180}, {80, 240}, {120, SlowLineMaxPolls}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lateMs) + " ms late");
    AssignComm(&Port);
    Port.ReplyDelayMs = [late = c.lateMs](int) { return late; };
    EXPECT_TRUE(Ctrl.MemoryTest());
    EXPECT_EQ(LatenessMs(), c.lateMs);
    EXPECT_EQ(ReceiveWait(), c.wait);
    EXPECT_EQ(Ctrl.ReadClock(), (TDateTime{2003, 6, 19, 15, 7, 42}));
    const RecordDownload d = DownloadRecords(Ctrl);
    EXPECT_EQ(d.Rows, Stored);
    EXPECT_EQ(CaptureKinetics(Ctrl), Kinetics);
    EXPECT_EQ(Resynchronisations(), 1);  // the memory test's first run; after it the wait is long enough
  }
}

// A line that turns later than the longest wait after it has shown itself slow: each
// resynchronisation catches the replies, none comes in time, and the unit fails after its runs.
TEST_F(LateReplies, RepliesLaterThanTheLongestWaitFailTheUnitAfterItsRuns) {
  AssignComm(&Port);
  // The first run's address 60 ms late, every later reply 400 ms.
  Port.ReplyDelayMs = [first = Port.Writes + 1](int n) { return n - first < 2 ? 60 : 400; };
  EXPECT_FALSE(Ctrl.MemoryTest());
  EXPECT_EQ(Resynchronisations(), TUniCtrl::MemoryTestTries);
  try {
    DownloadRecords(Ctrl);
    FAIL() << "no error";
  } catch (const ENoAnswer& e) {
    EXPECT_STREQ(e.what(), "The QELT-430 did not answer while the record count was read.");
  }
  EXPECT_EQ(Resynchronisations(), TUniCtrl::MemoryTestTries + TUniCtrl::UnitTries);
}

TEST_F(LateReplies, InstrumentThatStopsAnsweringEndsTheDownloadWithTheRecordsBefore) {
  AssignComm(&Port);
  ClearLog();
  const std::size_t stop = 5 + 17 + 17 + 4;  // the fifth exchange of record 3
  Port.Reply = [inner = Port.Reply, stop, n = std::size_t{0}](Byte b, int speed) mutable {
    return ++n <= stop ? inner(b, speed) : Bytes{};
  };
  const RecordDownload d = DownloadRecords(Ctrl);
  EXPECT_FALSE(d.Complete());
  EXPECT_EQ(d.Unanswered, "The QELT-430 did not answer while record 3 of 3 was read.");
  EXPECT_EQ(d.Count, 3);
  EXPECT_EQ(d.Rows, (std::vector<RecordRow>{Stored[0], Stored[1]}));
  EXPECT_EQ(Resynchronisations(), 1);
  EXPECT_EQ(Port.Written().size(), stop + 1);  // a silent instrument is not asked again
}

// A unit whose first reply never comes: the message of each, and no second run.
TEST_F(LateReplies, SilentInstrumentNamesTheUnitItDidNotAnswer) {
  const struct {
    const char* message;
    std::function<void()> read;
    std::size_t answered;  // bytes answered before the instrument falls silent
  } cases[] = {
      {"The QELT-430 did not answer while its clock was read.", [this] { Ctrl.ReadClock(); }, 2},
      {"The QELT-430 did not answer while the record count was read.", [this] { DownloadRecords(Ctrl); }, 0},
      {"The QELT-430 did not answer while the kinetics of the last pulse were read.", [this] { CaptureKinetics(Ctrl); },
       0},
  };
  const auto answering = Port.Reply;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    AssignComm(&Port);
    ClearLog();
    Port.Reply = [answering, left = c.answered](Byte b, int speed) mutable {
      if (left == 0) return Bytes{};
      --left;
      return answering(b, speed);
    };
    try {
      c.read();
      ADD_FAILURE() << "no error";
    } catch (const ENoAnswer& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(Resynchronisations(), 1);
  }
}

// A reply late by an adapter's latency, and one held back for 300 ms by a busy PC: the
// resynchronisation waits for it, and the test is made once more instead of failing.
TEST_F(LateReplies, MemoryTestIsMadeOnceMoreAfterALateReply) {
  for (const int ms : {35, 300}) {
    SCOPED_TRACE(ms);
    DelayOne(20, ms);
    EXPECT_TRUE(Ctrl.MemoryTest());
    EXPECT_EQ(Resynchronisations(), 1);
    EXPECT_EQ(Port.Written().size(), 21u + 36u);  // the first run up to the late reply, then a whole run
  }
}

// A byte that waits before a command is no reply to it: the unit's run ends and it is read again.
TEST_F(LateReplies, ByteWaitingBeforeACommandIsNoReply) {
  AssignComm(&Port);
  ClearLog();
  int writes = 0;
  Port.Reply = [inner = Port.Reply, &writes](Byte b, int speed) {
    Bytes r = inner(b, speed);
    if (++writes == 8) r.push_back(0x77);  // a stray byte behind the reply to the first record's 3rd cell
    return r;
  };
  const RecordDownload d = DownloadRecords(Ctrl);
  EXPECT_EQ(d.Rows, Stored);
  EXPECT_EQ(Resynchronisations(), 1);
}

}  // namespace
