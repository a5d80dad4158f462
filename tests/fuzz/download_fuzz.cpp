// An Update against an arbitrary instrument: the clock read and then the whole record download, with
// every reply taken from the fuzz input through the fake port (reply_script.h), so garbage replies,
// late bytes and time-outs anywhere in the exchange all come from the fuzzer. The first input byte
// sets the PC's year (1950 to 2205), which decides the century of the clock's two-digit year.
//
// Each byte sent is logged with the receive queue as it stood, the bytes that arrived in answer and
// every byte read after it (until the next byte is sent). A run of exchanges is clean when the queue
// was empty as each byte went out and each took the byte that answered it, with nothing else
// arriving or read within the run. The target checks:
// - the clock read gives the zero date-time, the date-time of a clean run of its six cells, the
//   conversion error quoting the text of such a run, or the clock's no-answer error (no other
//   error may escape);
// - the download gives the count's no-answer error, or records each decoded from a clean run of
//   its 17 exchanges (in order), into the reference texts, which hold only characters that never
//   need quoting in a CSV line; a download that stops names the record it stopped at.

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
// as it stood, the bytes that arrived in answer and the bytes read after it.
class TapPort : public FakeComm {
 public:
  explicit TapPort(fuzz::ReplyScript& script) : m_script(script) {}

  struct Exchange {
    Byte Sent;
    std::size_t QueuedBefore;
    fuzz::Answer Arrived;
    std::vector<Byte> Read;
    // In step: the queue was empty, a reply came and was taken. Within a run, also nothing came
    // or was read besides it; bytes behind the reply to a run's last byte are the next run's concern.
    bool Clean(bool lastOfRun) const {
      const bool taken = QueuedBefore == 0 && Arrived.Size >= 1 && !Read.empty() && Read[0] == Arrived.Bytes[0];
      return taken && (lastOfRun || (Arrived.Size == 1 && Read.size() == 1));
    }
  };
  std::vector<Exchange> Exchanges;

 protected:
  bool WriteByteImpl(Byte b) override {
    const std::size_t before = Rx.size();
    const bool written = FakeComm::WriteByteImpl(b);
    const fuzz::Answer answer = m_script.Next();
    for (const Byte x : answer) Rx.push_back(x);
    Exchanges.push_back({b, before, answer, {}});
    return written;
  }
  bool ReadByteImpl(Byte& b) override {
    const bool got = FakeComm::ReadByteImpl(b);
    if (got && !Exchanges.empty()) Exchanges.back().Read.push_back(b);
    return got;
  }

 private:
  fuzz::ReplyScript& m_script;
};

// Where the bytes of `pattern` go out in clean exchanges, from `from` on: the first such run, or
// npos.
std::size_t CleanRun(const std::vector<TapPort::Exchange>& ex, const std::vector<Byte>& pattern, std::size_t from,
                     bool last = false) {
  std::size_t found = std::string::npos;
  for (std::size_t i = from; i + pattern.size() <= ex.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < pattern.size() && match; ++j)
      match = ex[i + j].Sent == pattern[j] && ex[i + j].Clean(j + 1 == pattern.size());
    if (!match) continue;
    found = i;
    if (!last) break;
  }
  return found;
}

void CheckClockRead(TUniCtrl& ctrl, const TapPort& port, int pcYear) {
  std::optional<TDateTime> result;
  std::string error;
  bool unanswered = false;
  try {
    result = ctrl.ReadClock();
  } catch (const EConvertError& e) {
    error = e.what();
  } catch (const ENoAnswer& e) {
    FUZZ_CHECK(std::string(e.what()) == NoAnswerMessages::Clock);
    unanswered = true;
  }
  const auto& ex = port.Exchanges;
  FUZZ_CHECK(ex.size() >= 2 && ex[0].Sent == 0x3F && ex[1].Sent == 0xFF);  // SetAddress(4095)
  if (unanswered || (result && result->IsZero())) return;
  // A date-time or its conversion error: from the last run of the six cells, which was clean.
  static const std::vector<Byte> kCellBytes = {0xB5, 0xB6, 0xB7, 0xB3, 0xB2, 0xB1};
  const std::size_t run = CleanRun(ex, kCellBytes, 0, true);
  FUZZ_CHECK(run != std::string::npos && run + kCellBytes.size() == ex.size());
  std::array<Byte, 6> cells{};
  for (std::size_t i = 0; i < 6; ++i) cells[i] = ex[run + i].Read[0];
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
const std::vector<Byte> kRecordBytes = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, kReadNext, 0xB0,
                                        0xB1, 0xB2, 0xB3, 0xB4, 0xB6, 0xB5, 0xB7, kReadNext};

void CheckDownload(TUniCtrl& ctrl, const TapPort& port) {
  RecordDownload d;
  try {
    d = DownloadRecords(ctrl);
  } catch (const ENoAnswer& e) {
    FUZZ_CHECK(std::string(e.what()) == NoAnswerMessages::RecordCount);
    return;
  }
  const auto& ex = port.Exchanges;
  // The count from a clean run of SetAddress(255), ReadAt(0), SetAddress(258).
  const std::size_t head = CleanRun(ex, {0x30, 0xFF, 0xB0, 0x31, 0x02}, 0);
  FUZZ_CHECK(head != std::string::npos);
  FUZZ_CHECK(d.Count == ex[head + 2].Read[0]);
  FUZZ_CHECK(d.Rows.size() == d.Records.size() && d.Rows.size() <= static_cast<std::size_t>(d.Count));
  FUZZ_CHECK(d.Complete() == (d.Rows.size() == static_cast<std::size_t>(d.Count)));
  if (!d.Complete()) FUZZ_CHECK(d.Unanswered == NoAnswerMessages::Record(static_cast<int>(d.Rows.size()) + 1, d.Count));

  std::size_t at = head + 5;
  for (std::size_t k = 0; k < d.Rows.size(); ++k) {
    // The first clean run of the record's bytes: the runs before it were not clean, or their
    // record would have been taken from them.
    const std::size_t run = CleanRun(ex, kRecordBytes, at);
    FUZZ_CHECK(run != std::string::npos);
    at = run + kRecordBytes.size();
    ref::Line first{}, second{};
    for (std::size_t s = 0; s < 17; ++s) {
      const Byte reply = ex[run + s].Read[0];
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
