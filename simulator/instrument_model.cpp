/*
 * Simulates the instrument's side of the serial line. Receive filters each byte by link mode and
 * line speed, Serve runs the memory commands against the current line and cell, and Cell and Store
 * map the clock line onto a six-byte BCD clock. Between calls, m_pending remembers a two-byte
 * command, so the next byte at remote speed is taken as its data. The clock keeps its last written
 * value and the time of that write: reads add the whole seconds elapsed since then, and writes
 * fold them in first. The helper methods fill the record area and the kinetics buffer without
 * going through the line.
 */
#include "instrument_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only the last two digits count: (v / 10) % 10 is 3 for 134, so 134 becomes 0x34, and 59 becomes
// 0x59.
std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// -1 when the byte is not two BCD digits.
int FromBcd(std::uint8_t b) {
  // A nibble above 9 makes the byte invalid: 0x1A has a low nibble of 10 and gives -1.
  const int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return -1;
  return hi * 10 + lo;
}

// Clock array order: seconds, minutes, hours, day, month, year (two digits).
enum { kSec, kMin, kHour, kDay, kMonth, kYear };

std::optional<InstrumentModel::ClockTime> Decode(const std::array<std::uint8_t, 6>& bcd) {
  std::array<int, 6> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = FromBcd(bcd[i]);
    if (v[i] < 0) return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day ymd{year{2000 + v[kYear]}, month{static_cast<unsigned>(v[kMonth])},
                           day{static_cast<unsigned>(v[kDay])}};
  // year_month_day::ok rejects month 0, day 0 and days past the end of the month, so cells reading
  // 31 April or all zeros give nothing and stop the clock.
  if (!ymd.ok() || v[kHour] > 23 || v[kMin] > 59 || v[kSec] > 59) return std::nullopt;
  return InstrumentModel::ClockTime{2000 + v[kYear], v[kMonth], v[kDay], v[kHour], v[kMin], v[kSec]};
}

std::array<std::uint8_t, 6> Encode(const InstrumentModel::ClockTime& t) {
  return {ToBcd(t.Second), ToBcd(t.Minute), ToBcd(t.Hour), ToBcd(t.Day), ToBcd(t.Month), ToBcd(t.Year % 100)};
}

// Moves a valid time forward through the system calendar, so minutes, hours, month ends and leap
// days carry over: 2024-02-28 23:59:30 plus 45 seconds gives 2024-02-29 00:00:15.
InstrumentModel::ClockTime Advance(const InstrumentModel::ClockTime& t, std::int64_t seconds) {
  using namespace std::chrono;
  const sys_days day0{year{t.Year} / month{static_cast<unsigned>(t.Month)} / day{static_cast<unsigned>(t.Day)}};
  const sys_seconds start = day0 + hours{t.Hour} + minutes{t.Minute} + std::chrono::seconds{t.Second};
  sys_seconds now = start + std::chrono::seconds{seconds};
  const sys_days d = floor<days>(now);
  year_month_day ymd{d};
  // The two-digit year wraps from 99 to 00.
  int y = static_cast<int>(ymd.year());
  // Example: 23:59:59 on 31 December 2099 plus one second is 2100, which maps back to 00:00:00 on
  // 1 January 2000.
  y = 2000 + ((y - 2000) % 100 + 100) % 100;
  const hh_mm_ss hms{now - d};
  return {y,
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

}  // namespace

// An empty time source is replaced by SteadyMs before Now() is first called; the cells start as
// the BCD of ClockTime{}, a valid time, so the clock runs from construction.
InstrumentModel::InstrumentModel(TimeSource now) : m_now(now ? std::move(now) : TimeSource(SteadyMs)) {
  m_clockBase = Now();
  m_clock = Encode(ClockTime{});
}

std::optional<std::uint8_t> InstrumentModel::Receive(std::uint8_t byte, int speed) {
  if (m_link == Link::Local) {
    // Entering remote mode drops any half-received two-byte command, so the first remote byte is
    // read as a command.
    if (byte == EnterRemote && speed == ListenSpeed) {
      m_link = Link::Remote;
      m_pending = Pending::None;
    }
    return std::nullopt;
  }
  if (speed != RemoteSpeed) return std::nullopt;  // garbage on the line: not heard at all
  // Serve runs before the fault checks, so a silenced instrument still carries out every command
  // and keeps its state.
  const std::optional<std::uint8_t> reply = Serve(byte);
  if (m_faults.Silent || m_silenced) return std::nullopt;
  if (m_faults.SilentAfterTest && byte == ReadNextCmd && reply && m_line == TestLine + TestLines && m_cell == 0)
    m_silenced = true;  // this reply still goes out; nothing after it
  return reply;
}

std::optional<std::uint8_t> InstrumentModel::Serve(std::uint8_t byte) {
  // A pending command takes this byte as its data before any decoding, so 0x18 or 0x19 in that
  // place is stored, not acted on.
  switch (m_pending) {
    case Pending::AddressLow:
      m_pending = Pending::None;
      // 0x3F then 0xFF gives 15 * 256 + 255 = 4095; with a high part of 0 to 15, the line stays
      // inside the 4096 lines.
      m_line = m_addressHigh * 256 + byte;
      return byte;
    case Pending::WriteAtValue:
      m_pending = Pending::None;
      Store(m_line, m_cell, byte);
      return byte;
    case Pending::WriteNextValue:
      m_pending = Pending::None;
      Store(m_line, m_cell, byte);
      NextLine();
      return byte;
    case Pending::None:
      break;
  }
  if (byte == LeaveRemote) {
    m_link = Link::Local;
    return std::nullopt;
  }
  if (byte >= SetAddressBase && byte <= SetAddressBase + 0x0F) {
    m_addressHigh = byte - SetAddressBase;
    m_pending = Pending::AddressLow;
    return byte;
  }
  // 0xB0 to 0xB7 select cells 0 to 7 and read at once; the line does not move, so repeated reads
  // see the same place.
  if (byte >= ReadAtBase && byte < ReadAtBase + CellsPerLine) {
    m_cell = byte - ReadAtBase;
    return ReadForLine(m_line, m_cell);
  }
  switch (byte) {
    case ReadNextCmd: {
      const std::uint8_t v = ReadForLine(m_line, m_cell);
      NextLine();
      return v;
    }
    case WriteAtCmd:
      m_pending = Pending::WriteAtValue;
      return byte;
    case WriteNextCmd:
      m_pending = Pending::WriteNextValue;
      return byte;
    case ClearCmd:
      m_memory[CountLine][0] = 0;
      for (int line = FirstRecordLine; line < FirstRecordLine + 2 * MaxRecords; ++line) m_memory[line] = {};
      return m_memory[CountLine][0];
    default:
      return UnknownReply;
  }
}

std::uint8_t InstrumentModel::ReadForLine(int line, int cell) const {
  // Applied only on the line path: Cell() and ReadClock() still see the true day.
  if (m_faults.BadClock && line == ClockLine && cell == 5) return BitReverse(0x1A);
  return Cell(line, cell);
}

// Cell 4 is skipped in the mapping, so day, month and year sit in cells 5 to 7 but in slots 3 to 5
// of m_clock.
int InstrumentModel::ClockIndex(int cell) {
  switch (cell) {
    case 1:
      return kSec;
    case 2:
      return kMin;
    case 3:
      return kHour;
    case 5:
      return kDay;
    case 6:
      return kMonth;
    case 7:
      return kYear;
    default:
      return -1;
  }
}

std::uint8_t InstrumentModel::Cell(int line, int cell) const {
  if (line < 0 || line >= Lines || cell < 0 || cell >= CellsPerLine) return 0;
  if (line == ClockLine) {
    const int i = ClockIndex(cell);
    // m_clock holds plain BCD, and reversing it on the way out gives the line's order: seconds
    // 0x45 read as 0xA2.
    if (i >= 0) return BitReverse(RunningClock()[static_cast<std::size_t>(i)]);
  }
  return m_memory[static_cast<std::size_t>(line)][static_cast<std::size_t>(cell)];
}

void InstrumentModel::SetCell(int line, int cell, std::uint8_t v) { Store(line, cell, v); }

void InstrumentModel::Store(int line, int cell, std::uint8_t v) {
  if (line < 0 || line >= Lines || cell < 0 || cell >= CellsPerLine) return;
  if (line == ClockLine) {
    const int i = ClockIndex(cell);
    if (i >= 0) {
      // Folding the elapsed seconds in before one cell is overwritten keeps the other cells at the
      // running time rather than the time of the last write.
      CommitClock(i == kSec);
      // Turns the line's bit-reversed byte back into plain BCD, the inverse of Cell().
      m_clock[static_cast<std::size_t>(i)] = BitReverse(v);
      return;
    }
  }
  m_memory[static_cast<std::size_t>(line)][static_cast<std::size_t>(cell)] = v;
}

void InstrumentModel::ClearAll() {
  for (auto& line : m_memory) line = {};
  m_clock = {};
  m_clockBase = Now();
}

std::array<std::uint8_t, 6> InstrumentModel::RunningClock() const {
  // Counts whole seconds since the base; the remainder waits for a later read, so ticks keep the
  // phase of the base.
  const std::int64_t elapsed = (Now() - m_clockBase) / 1000;
  if (elapsed <= 0) return m_clock;
  const auto t = Decode(m_clock);
  if (!t) return m_clock;  // not a valid date and time: the clock stands still
  return Encode(Advance(*t, elapsed));
}

// Example: base at 0 ms and now at 2500 ms advances the cells two seconds and moves the base to
// 2000, keeping the half second already run; with restartSecond the base becomes 2500.
void InstrumentModel::CommitClock(bool restartSecond) {
  const std::int64_t now = Now();
  // If the time source went backwards, the max leaves the base where it was.
  const std::int64_t whole = std::max<std::int64_t>(0, (now - m_clockBase) / 1000);
  m_clock = RunningClock();
  m_clockBase = restartSecond ? now : m_clockBase + whole * 1000;
}

void InstrumentModel::SetClock(int year, int month, int day, int hour, int minute, int second) {
  // Out-of-range values such as month 13 encode to cells that Decode rejects, so the clock then
  // stands still.
  m_clock = Encode(ClockTime{year, month, day, hour, minute, second});
  m_clockBase = Now();
}

std::optional<InstrumentModel::ClockTime> InstrumentModel::ReadClock() const { return Decode(RunningClock()); }

bool InstrumentModel::AddRecord(const std::array<std::uint8_t, 8>& first, const std::array<std::uint8_t, 8>& second) {
  const int count = RecordCount();
  if (count >= MaxRecords) return false;
  const int line = FirstRecordLine + 2 * count;
  m_memory[static_cast<std::size_t>(line)] = first;
  m_memory[static_cast<std::size_t>(line + 1)] = second;
  m_memory[CountLine][0] = static_cast<std::uint8_t>(count + 1);
  return true;
}

void InstrumentModel::SetKinetics(const std::array<std::uint8_t, KineticsLines>& samples) {
  for (int i = 0; i < KineticsLines; ++i)
    m_memory[static_cast<std::size_t>(i)][0] = samples[static_cast<std::size_t>(i)];
}

void InstrumentModel::LoadDemo() {
  // A light curve: one dark-adapted measurement, then three at each actinic light level 1 to 11
  // with the measuring light fixed at 8. The PAR values these give (the instrument's tables) rise
  // from 0 to 1864; the yield falls from about 0.8 to about 0.2 and Fm' with it.
  static constexpr int kAlPar[12] = {0, 50, 80, 110, 140, 200, 300, 430, 590, 840, 1240, 1850};
  constexpr int kMl = 8, kMlPar = 14, kRecords = 34;
  constexpr int kStart = 9 * 3600 + 12 * 60 + 5;  // 09:12:05, one record every three minutes
  for (int k = 1; k <= kRecords; ++k) {
    // Record 1 is dark; records 2 to 4 get level 1, 5 to 7 get level 2, and so on up to records 32
    // to 34 at level 11.
    const int al = k == 1 ? 0 : 1 + (k - 2) / 3;
    const bool mlFlag = k != 1;  // measuring light counted into PAR only under actinic light
    const double par = kAlPar[al] + (al > 0 || mlFlag ? kMlPar : 0);
    // k % 3 cycles 1, 2, 0, giving factors 1.00, 1.01 and 0.99, so the three records of a level
    // differ slightly.
    const double jitter = 1.0 + 0.01 * ((k % 3) - 1);
    const double yield = 0.80 / (1.0 + par / 700.0) * jitter;
    const double fm = 2.0 * (1.0 - 0.55 * par / (par + 400.0)) / jitter;
    // Ft follows from Fm and the yield, since the yield here equals 1 - Ft/Fm.
    const double ft = fm * (1.0 - yield);
    const auto raw = [](double f) { return static_cast<int>(std::lround(f / 0.000625)); };
    const int ftRaw = raw(ft), fmRaw = raw(fm);
    // Record 34 comes 33 * 180 = 5940 seconds after 09:12:05, at 10:51:05.
    const int t = kStart + (k - 1) * 180;
    const std::array<std::uint8_t, 8> first{static_cast<std::uint8_t>(k), 0x14,          0x05, 0x24, ToBcd(t / 3600),
                                            ToBcd(t / 60 % 60),           ToBcd(t % 60), 0};
    // Ft and Fm' are sent as 16-bit values, high byte first; bit 7 of the measuring light byte
    // carries mlFlag, and the actinic level follows it.
    const std::array<std::uint8_t, 8> second{static_cast<std::uint8_t>(ftRaw >> 8),
                                             static_cast<std::uint8_t>(ftRaw & 0xFF),
                                             static_cast<std::uint8_t>(fmRaw >> 8),
                                             static_cast<std::uint8_t>(fmRaw & 0xFF),
                                             static_cast<std::uint8_t>(kMl | (mlFlag ? 0x80 : 0)),
                                             static_cast<std::uint8_t>(al),
                                             2,
                                             12};
    AddRecord(first, second);
  }

  // The last saturation pulse, one sample per 10 ms with the pulse starting at sample 2: the
  // steady-state baseline, a fast rise to the plateau of maximal fluorescence that sags a little
  // while the pulse lasts, and the decay once it ends. Byte 105 is the top of the chart (2.05).
  std::array<std::uint8_t, KineticsLines> k{};
  constexpr double kBase = 22, kPeak = 96, kEnd = 80;
  for (int i = 0; i < KineticsLines; ++i) {
    double v = kBase;
    // Samples 0 and 1 stay at the baseline of 22; at sample 2 the rise term is 0, and by sample 9
    // it is 1 - e^-5, about 0.99.
    if (i >= 2 && i < kEnd) {
      const double rise = 1.0 - std::exp(-(i - 2) / 1.4);
      // The plateau sags linearly from 96 to 93% of it at sample 80, where the decay starts from
      // the same 96 * 0.93.
      const double sag = 1.0 - 0.07 * (i - 2) / (kEnd - 2);
      v = kBase + (kPeak * sag - kBase) * rise;
    } else if (i >= kEnd) {
      const double top = kPeak * 0.93;
      // At sample 80 this gives 26 + 63.28 = 89.28, stored as 89, and then it falls toward 26.
      v = kBase + 4 + (top - kBase - 4) * std::exp(-(i - kEnd) / 5.0);
    }
    k[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(v));
  }
  SetKinetics(k);
}
