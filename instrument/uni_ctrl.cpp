/*
 * Drives the instrument through the serial byte channel. Link modes are switched by sending link
 * bytes and reopening the port at 7200 or 19200 baud. Memory operations are pairs of bytes:
 * SetAddress picks a line, then ReadAt, ReadNext, WriteAt and WriteNext work on it. Inside
 * RunUnit, a reply missed ends the run through Done throwing TOutOfStep, and the unit is retried
 * after a resynchronisation. Clock cells are bit-reversed bytes whose two hex digits are the
 * decimal digits of the field.
 */
#include "uni_ctrl.h"

#include <cctype>
#include <string>

#include "misc.h"
#include "ser_io32.h"
#include "zeit.h"

TUniCtrl UniCtrl;

const std::array<TSetupPair, 26> StartupSettings = {{
    {0, 4},      {1, 0x91},  {2, 5},      {22, 4},     {23, 2},     {42, 4},     {43, 0x92}, {62, 4},     {63, 0x93},
    {82, 4},     {83, 0x94}, {102, 4},    {103, 0x95}, {122, 4},    {123, 0x96}, {142, 4},   {143, 0x97}, {162, 4},
    {163, 0x98}, {182, 4},   {183, 0x99}, {202, 4},    {203, 0x9A}, {222, 4},    {223, 2},   {223, 5},
}};

// SetupPairs starts zeroed; only SetupCount marks how many entries are valid.
TUniCtrl::TUniCtrl() : Mode(mdLocal), SetupCount(0), SetupPairs{} { ClearSetup(); }

namespace {
// Enter remote mode: the link byte at 7200 baud, then the instrument talks at 19200 baud.
void EnterRemote() {
  // The link byte goes out at the port's current speed. The 100 ms pause lets the instrument
  // answer, and that answer is dropped before the speed changes.
  SendByte(LinkEnterRemote);
  Delay(100);
  DrainInput();
  OpenPort19200();
}

void LeaveRemote() {
  SendByte(LinkLeaveRemote);
  Delay(1000);
}
}  // namespace

// Traces: Listen to Local enters remote at 7200 baud, then leaves remote at 19200. Remote to
// Listen leaves remote at 19200, then reopens at 7200. Local to Remote reopens at 7200, then
// enters remote. The same mode returns before any drain.
void TUniCtrl::SetMode(Byte target) {
  if (target == Mode) return;
  DrainInput();
  switch (target) {
    case mdLocal:
      if (Mode == mdListen) EnterRemote();  // the port is at 7200 baud here
      LeaveRemote();
      break;
    case mdListen:
      if (Mode == mdRemote) LeaveRemote();
      DrainInput();
      OpenPort7200();
      break;
    case mdRemote:
      OpenPort7200();
      EnterRemote();
      break;
    default:
      // Mode is kept, but the input has already been drained.
      return;  // not a link mode
  }
  Mode = target;
}

std::string NoAnswerMessages::Record(int k, int n) {
  return "The QELT-430 did not answer while record " + std::to_string(k) + " of " + std::to_string(n) + " was read.";
}

// The throw happens only while m_unitsUnderWay counts a running unit. Outside one, a reply taken
// out of step is returned as it is.
Byte TUniCtrl::Done(Byte reply) const {
  if (m_unitsUnderWay > 0 && !LineInStep()) throw UnitRuns::TOutOfStep{};
  return reply;
}

void TUniCtrl::Drain() {
  // Bytes still waiting are replies that came late, so the replies that follow no longer match
  // their commands.
  if (DrainInput() > 0) LineOutOfStep();
}

Byte TUniCtrl::SetAddress(int line) {
  Drain();
  int high = line / 256;
  if (high > 15) high = 15;
  // No Done here: the second byte must follow before the run may end.
  ExchangeByte(static_cast<Byte>(Command::SetAddressBase + high));
  return Done(ExchangeByte(static_cast<Byte>((line - 256 * high) & 0xFF)));
}

Byte TUniCtrl::ReadAt(Byte offset) { return Done(ExchangeByte(static_cast<Byte>(Command::ReadAtBase + offset))); }

Byte TUniCtrl::ReadNext() {
  Drain();
  return Done(ExchangeByte(Command::ReadNext));
}

Byte TUniCtrl::WriteCommand(Byte command, Byte value) {
  Drain();
  ExchangeByte(command);
  return Done(ExchangeByte(value));
}

Byte TUniCtrl::WriteAt(Byte value) { return WriteCommand(Command::WriteAt, value); }
Byte TUniCtrl::WriteNext(Byte value) { return WriteCommand(Command::WriteNext, value); }

bool TUniCtrl::MemoryTest() {
  bool ok = false;
  const bool inStep = ReadUnit(
      [&] {
        // The ReadAt(0) after each SetAddress comes before the first WriteNext or ReadNext.
        SetAddress(MemoryMap::TestLine);
        ReadAt(0);
        for (int i = 1; i <= 10; ++i) WriteNext(static_cast<Byte>(i));
        SetAddress(MemoryMap::TestLine);
        ReadAt(0);
        // ok is reset in every run. Only an in-step run can pass, because the result also needs
        // inStep.
        ok = true;
        for (int i = 1; i <= 10; ++i) ok = (ReadNext() == i) && ok;  // all ten are read, also after a mismatch
      },
      MemoryTestTries);
  return inStep && ok;
}

namespace {

// A bad digit only clears ok; the value is still returned, and the caller checks ok once after all
// six fields. s needs at least at+2 characters.
int TwoDecimalDigits(const std::string& s, size_t at, bool& ok) {
  const char a = s[at], b = s[at + 1];
  if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b))) ok = false;
  return (a - '0') * 10 + (b - '0');
}

// The date and time of the clock cells 1, 2, 3, 5, 6 and 7 as they came over the line.
TDateTime ClockFromCells(const std::array<Byte, 8>& cells) {
  std::string digits[8];
  for (const int cell : {5, 6, 7, 3, 2, 1}) digits[cell] = ByteToHex(BitReverse(cells[static_cast<size_t>(cell)]));
  // The text has the form DD/MM/YY HH:MM:SS, so the fields start at 0, 3, 6, 9, 12 and 15.
  const std::string text =
      digits[5] + "/" + digits[6] + "/" + digits[7] + " " + digits[3] + ":" + digits[2] + ":" + digits[1];
  DateSeparator = '/';

  bool ok = true;
  TDateTime t;
  t.Day = TwoDecimalDigits(text, 0, ok);
  t.Month = TwoDecimalDigits(text, 3, ok);
  const int yy = TwoDecimalDigits(text, 6, ok);
  t.Hour = TwoDecimalDigits(text, 9, ok);
  t.Minute = TwoDecimalDigits(text, 12, ok);
  t.Second = TwoDecimalDigits(text, 15, ok);
  // Two-digit years lie within 50 years of the current year.
  const int pivot = PcNow().Year - 50;
  t.Year = yy + 100 * (pivot / 100);
  if (t.Year < pivot) t.Year += 100;
  if (!ok || !IsValidDate(t.Year, t.Month, t.Day) || t.Hour > 23 || t.Minute > 59 || t.Second > 59)
    throw EConvertError("'" + text + "' is not a valid date and time");
  return t;
}

}  // namespace

// Each try addresses the clock line in a run of its own, then reads the cells in another run. A
// late address or a late read uses up one of the UnitTries tries. A silent read ends the tries at
// once with ENoAnswer.
TDateTime TUniCtrl::ReadClock() {
  static constexpr Byte kCells[6] = {5, 6, 7, 3, 2, 1};
  std::array<Byte, 8> cells{};
  for (int run = 0; run < UnitTries; ++run) {
    // The address first: an instrument that does not answer it gives the zero date-time.
    auto address = [this] { SetAddress(MemoryMap::ClockLine); };
    const TRun addressed = RunUnit(address);
    if (addressed == TRun::Silent) return TDateTime{};
    if (addressed == TRun::Late) continue;
    auto read = [&] {
      for (const Byte cell : kCells) cells[cell] = ReadAt(cell);
    };
    const TRun r = RunUnit(read);
    if (r == TRun::InStep) return ClockFromCells(cells);
    if (r == TRun::Silent) break;
  }
  throw ENoAnswer(NoAnswerMessages::Clock);
}

void TUniCtrl::SetClock() {
  // One reading of the PC clock for date and time, so a set just before midnight cannot combine
  // one day's date with the next day's time.
  const PcTime now = PcNow();
  const std::string date = DateText(now);
  const std::string time = TimeText(now);
  // The fields run seconds, minutes, hours, day, month, year, matching kCells 1, 2, 3, 5, 6, 7.
  // HexToInt turns the text "45" into 0x45, so each decimal digit becomes one hex digit.
  const std::string fields[6] = {time.substr(6, 2), time.substr(3, 2), time.substr(0, 2),
                                 date.substr(0, 2), date.substr(3, 2), date.substr(6, 2)};
  static constexpr Byte kCells[6] = {1, 2, 3, 5, 6, 7};

  SetAddress(MemoryMap::ClockLine);
  ReadAt(0);
  // Cell 0 is written with one value before the six fields and with another after them.
  WriteAt(BitReverse(0x80));
  for (int i = 0; i < 6; ++i) {
    ReadAt(kCells[i]);
    WriteAt(BitReverse(static_cast<Byte>(HexToInt(fields[i]))));
  }
  ReadAt(0);
  WriteAt(BitReverse(0x01));
}

Byte TUniCtrl::ClearMemory() {
  SetAddress(MemoryMap::RecordCountLine);
  ReadAt(0);
  WriteAt(0);
  Drain();
  // Clear is a single-byte command, so it gets its own drain and Done.
  return Done(ExchangeByte(Command::Clear));
}

int TUniCtrl::CalcPAR(int AL, int ML, bool MLFlag) {
  static constexpr int kALParTable[12] = {0, 50, 80, 110, 140, 200, 300, 430, 590, 840, 1240, 1850};
  static constexpr int kMLParTable[16] = {0, 2, 3, 5, 7, 9, 10, 12, 14, 16, 18, 19, 21, 23, 25, 27};
  // Out-of-range levels are clamped to the table ends. An AL of 20 reads as 11.
  const int a = AL < 0 ? 0 : AL > 11 ? 11 : AL;
  const int m = ML < 0 ? 0 : ML > 15 ? 15 : ML;
  int p = kALParTable[a];
  // The ML term counts only with AL above 0 or with MLFlag. CalcPAR(3,4,false) is 110+7=117;
  // CalcPAR(0,4,false) is 0; CalcPAR(0,4,true) is 7.
  if (a > 0 || MLFlag) p += kMLParTable[m];
  return p;
}

void TUniCtrl::ClearSetup() { SetupCount = 0; }

void TUniCtrl::AddSetup(Byte first, Byte second) {
  // Pairs beyond MaxSetup are dropped without notice.
  if (SetupCount >= MaxSetup) return;
  SetupPairs[static_cast<size_t>(SetupCount)] = {first, second};
  ++SetupCount;
}

void TUniCtrl::WriteSetup() {
  // An empty list sends nothing, not even a count of 0.
  if (SetupCount == 0) return;
  SetAddress(MemoryMap::SettingsLine);
  ReadAt(0);
  WriteNext(static_cast<Byte>(SetupCount));
  for (int i = 0; i < SetupCount; ++i) {
    const TSetupPair& p = SetupPairs[static_cast<size_t>(i)];
    ReadAt(0);
    WriteAt(p.First);
    ReadAt(1);
    WriteNext(p.Second);
  }
}
