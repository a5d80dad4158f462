// An Update against an arbitrary instrument: the clock read and then the whole record download, with
// every reply taken from the fuzz input through the fake port (reply_script.h), so garbage replies,
// late bytes and time-outs anywhere in the exchange all come from the fuzzer. The first input byte
// sets the PC's year (1950 to 2205), which decides the century of the clock's two-digit year.
//
// Each byte sent is logged with the receive queue as it stood, the bytes that arrived in answer and
// the first byte read after it. A model of the receive queue works out from that log which reply
// each command must have taken, and the target checks:
// - the bytes sent are exactly the command sequence (a record is read in full whatever it answers),
//   and the commands that drain the queue found it empty, while ReadAt took a late byte as its reply;
// - the clock read gives the zero date-time after an unanswered address, else the date-time of its
//   cells, else the conversion error quoting the clock text (no other error may escape);
// - the record count is the reply to the count read, and every record decodes from its replies into
//   the reference texts, which hold only characters that never need quoting in a CSV line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_port.h"
#include "fuzz_check.h"
#include "misc.h"
#include "records.h"
#include "reference.h"
#include "reply_script.h"
#include "ser_io32.h"
#include "uni_ctrl.h"
#include "zeit.h"

namespace {

// The fake port answering from the reply script, logging each byte written with the receive queue
// as it stood, the bytes that arrived in answer and the first byte read after it: the reply the
// command took.
class TapPort : public FakeComm {
 public:
  explicit TapPort(fuzz::ReplyScript& script) : m_script(script) {}

  struct Exchange {
    Byte Sent;
    std::size_t QueuedBefore;
    fuzz::Answer Arrived;
    std::optional<Byte> Reply;
  };
  std::vector<Exchange> Exchanges;

 protected:
  bool WriteByteImpl(Byte b) override {
    const std::size_t before = Rx.size();
    const bool written = FakeComm::WriteByteImpl(b);
    const fuzz::Answer answer = m_script.Next();
    for (const Byte x : answer) Rx.push_back(x);
    Exchanges.push_back({b, before, answer, std::nullopt});
    return written;
  }
  bool ReadByteImpl(Byte& b) override {
    const bool got = FakeComm::ReadByteImpl(b);
    if (got && !Exchanges.empty() && !Exchanges.back().Reply) Exchanges.back().Reply = b;
    return got;
  }

 private:
  fuzz::ReplyScript& m_script;
};

// The receive queue as the line protocol says it must be: commands that drain it first find it
// empty, ReadAt takes whatever waits (a late byte before its own reply), and a read that finds
// nothing times out and reads as 0. Gives the reply each exchange must have taken.
class QueueModel {
 public:
  Byte Take(const TapPort::Exchange& e, bool drains) {
    if (drains) m_head = m_queue.size();
    FUZZ_CHECK(e.QueuedBefore == m_queue.size() - m_head);
    for (const Byte x : e.Arrived) m_queue.push_back(x);
    if (m_head == m_queue.size()) {
      FUZZ_CHECK(!e.Reply);
      return 0;
    }
    const Byte reply = m_queue[m_head++];
    FUZZ_CHECK(e.Reply == reply);
    return reply;
  }

 private:
  std::vector<Byte> m_queue;
  std::size_t m_head = 0;
};

void CheckClockRead(TUniCtrl& ctrl, const TapPort& port, int pcYear) {
  std::optional<TDateTime> result;
  std::string error;
  try {
    result = ctrl.ReadClock();
  } catch (const EConvertError& e) {
    error = e.what();
  }
  const auto& ex = port.Exchanges;
  QueueModel queue;
  FUZZ_CHECK(ex.size() >= 2 && ex[0].Sent == 0x3F && ex[1].Sent == 0xFF);  // SetAddress(4095)
  queue.Take(ex[0], true);
  queue.Take(ex[1], false);
  if (!ex[1].Reply) {
    // No answer to the address: nothing more is sent and the separator is left alone.
    FUZZ_CHECK(ex.size() == 2);
    FUZZ_CHECK(result && result->IsZero());
    FUZZ_CHECK(RxTimeout && DateSeparator == '.');
    return;
  }
  static constexpr Byte kCells[6] = {5, 6, 7, 3, 2, 1};
  FUZZ_CHECK(ex.size() == 8);
  std::array<Byte, 6> cells{};
  for (std::size_t i = 0; i < 6; ++i) {
    FUZZ_CHECK(ex[2 + i].Sent == 0xB0 + kCells[i]);
    cells[i] = queue.Take(ex[2 + i], false);
  }
  FUZZ_CHECK(DateSeparator == '/');
  const ref::ClockReading expected = ref::ReadClock(cells, pcYear);
  if (expected.Valid) {
    FUZZ_CHECK(result && *result == expected.Time);
  } else {
    FUZZ_CHECK(!result);
    FUZZ_CHECK(error == "'" + expected.Text + "' is not a valid date and time");
  }
}

// The bytes of one record: cells 0 to 6 of its first line, ReadNext, cells 0 to 4, 6, 5, 7 of its
// second line, ReadNext.
constexpr Byte kReadNext = 0xA8;
constexpr Byte kRecordBytes[17] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, kReadNext, 0xB0,
                                   0xB1, 0xB2, 0xB3, 0xB4, 0xB6, 0xB5, 0xB7, kReadNext};

void CheckDownload(TUniCtrl& ctrl, const TapPort& port) {
  const RecordDownload d = DownloadRecords(ctrl);
  const auto& ex = port.Exchanges;
  QueueModel queue;
  // SetAddress(255), ReadAt(0) for the count, SetAddress(258); each SetAddress drains first.
  static constexpr Byte kHead[5] = {0x30, 0xFF, 0xB0, 0x31, 0x02};
  static constexpr bool kHeadDrains[5] = {true, false, false, true, false};
  FUZZ_CHECK(ex.size() >= 5);
  int count = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    FUZZ_CHECK(ex[i].Sent == kHead[i]);
    const Byte reply = queue.Take(ex[i], kHeadDrains[i]);
    if (i == 2) count = reply;
  }
  FUZZ_CHECK(d.Count == count && d.Count >= 0 && d.Count <= 255);
  FUZZ_CHECK(d.Rows.size() == static_cast<std::size_t>(count));
  FUZZ_CHECK(d.Records.size() == static_cast<std::size_t>(count));
  FUZZ_CHECK(ex.size() == 5 + 17 * static_cast<std::size_t>(count));

  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    ref::Line first{}, second{};
    for (std::size_t s = 0; s < 17; ++s) {
      const auto& e = ex[5 + 17 * k + s];
      FUZZ_CHECK(e.Sent == kRecordBytes[s]);
      const Byte reply = queue.Take(e, e.Sent == kReadNext);
      if (s < 7) first[kRecordBytes[s] - 0xB0] = reply;
      if (s > 7 && s < 16) second[kRecordBytes[s] - 0xB0] = reply;
    }
    const MeasurementRecord& r = d.Records[k];
    FUZZ_CHECK(r.RecNo == first[0]);
    FUZZ_CHECK(r.DateBytes[0] == first[1] && r.DateBytes[1] == first[2] && r.DateBytes[2] == first[3]);
    FUZZ_CHECK(r.TimeBytes[0] == first[4] && r.TimeBytes[1] == first[5] && r.TimeBytes[2] == first[6]);
    FUZZ_CHECK(r.FtRaw == second[0] * 256 + second[1] && r.FmRaw == second[2] * 256 + second[3]);
    FUZZ_CHECK(r.ML == (second[4] & 0x7F) && r.MLFlag == ((second[4] & 0x80) != 0));
    FUZZ_CHECK(r.AL == second[5] && r.FR == second[6] && r.ZoffRaw == second[7]);

    const ref::Row expected = ref::RecordTexts(first, second);
    for (std::size_t c = 0; c < RecordColumns; ++c) {
      const std::string& text = d.Rows[k][c];
      FUZZ_CHECK(text == expected[c]);
      FUZZ_CHECK(!text.empty());
      for (const char ch : text) FUZZ_CHECK(ref::IsRecordTextChar(ch));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoopsPerMs = 1;  // a calibrated millisecond of one step: time-outs cost nothing
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int pcYear = 1950 + data[0];
  SetPcClock([pcYear] {
    PcTime t;
    t.Year = pcYear;
    t.Month = 6;
    t.Day = 19;
    return t;
  });
  fuzz::ReplyScript script(data + 1, size - 1);
  TapPort port(script);
  port.SetPortNum(1);
  AssignComm(&port);
  OpenPort19200();
  DateSeparator = '.';

  TUniCtrl ctrl;
  ctrl.Mode = mdRemote;
  CheckClockRead(ctrl, port, pcYear);
  port.Exchanges.clear();
  CheckDownload(ctrl, port);

  AssignComm(nullptr);
  SetPcClock({});
  return 0;
}
