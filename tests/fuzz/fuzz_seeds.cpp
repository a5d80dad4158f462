// Writes the seed corpus of the fuzz targets: fuzz_seeds <corpus folder>.
//
// The download seeds are what the instrument model answers to a clock read and a record download
// (its replies recorded in the reply-script format), with variations the model does not make: a
// silent instrument, one that stops after the address, time-outs and late bytes inside a record.
// The other seeds are texts and fields chosen by hand.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_port.h"
#include "instrument_model.h"
#include "misc.h"
#include "model_port.h"
#include "records.h"
#include "reply_script.h"
#include "ser_io32.h"
#include "uni_ctrl.h"
#include "zeit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path g_root;

void Write(const std::string& target, const std::string& name, const Bytes& data) {
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

constexpr std::uint8_t kYear2024 = 2024 - 1950;  // the first byte of a download seed: the PC's year

// The model's answers to ReadClock and DownloadRecords, as a download seed.
Bytes Session(InstrumentModel& model) {
  Bytes script{kYear2024};
  FakeComm port;
  // Every byte goes out at 19200 baud, the instrument's remote-mode speed.
  port.Reply = ModelResponder(model, {}, [&](std::optional<Byte> reply) { fuzz::AppendReply(script, reply); });
  model.Receive(LinkEnterRemote, InstrumentModel::ListenSpeed);
  port.SetPortNum(1);
  AssignComm(&port);
  OpenPort19200();
  TUniCtrl ctrl;
  try {
    ctrl.ReadClock();
  } catch (const EConvertError&) {
  }
  DownloadRecords(ctrl);
  AssignComm(nullptr);
  return script;
}

std::int64_t Frozen() { return 0; }

// A clock read answered with the given BCD cells (day, month, year, hours, minutes, seconds) while
// the PC clock is in pcYear; the download after it finds a silent instrument.
Bytes ClockRead(int pcYear, const std::array<std::uint8_t, 6>& bcd) {
  Bytes script{static_cast<std::uint8_t>(pcYear - 1950), 0x3F, 0xFF};
  for (const std::uint8_t b : bcd) fuzz::AppendReply(script, BitReverse(b));
  return script;
}

void DownloadSeeds() {
  SetPcClock([] { return PcTime{2024, 6, 19, 12, 0, 0, 0}; });

  Write("download_fuzz", "silent", {kYear2024});

  InstrumentModel example(Frozen);
  example.SetClock(2003, 6, 19, 15, 7, 42);
  example.AddRecord({1, 0x19, 0x06, 0x03, 0x15, 0x07, 0x42, 0}, {0x03, 0x20, 0x06, 0x40, 0x85, 3, 7, 12});
  const Bytes one = Session(example);
  Write("download_fuzz", "one_record", one);
  // The address answered, then nothing: every clock cell reads 0.
  Write("download_fuzz", "silent_after_address", Bytes(one.begin(), one.begin() + 3));

  // A time-out on the record's FtRaw high byte and two late bytes behind its AL reply. The record's
  // replies start after the clock (2 + 6) and the download's head (5): cells 0-6, ReadNext, then
  // 0, 1, 2, 3, 4, 6, 5 of the second line.
  Bytes broken(one.begin(), one.begin() + 1 + 13 + 8);
  fuzz::AppendReply(broken, std::nullopt);
  broken.insert(broken.end(), {0x20, 0x06, 0x40, 0x85, 7});
  fuzz::AppendReplies(broken, {3, 0xA5, 0x99});
  broken.insert(broken.end(), {12, 0});
  Write("download_fuzz", "timeout_and_late_bytes", broken);

  InstrumentModel demo(Frozen);
  demo.SetClock(2024, 2, 29, 23, 59, 59);
  demo.LoadDemo();
  Write("download_fuzz", "demo_records", Session(demo));

  InstrumentModel badClock(Frozen);
  badClock.SetClock(2003, 6, 19, 15, 7, 42);
  badClock.SetFaults({.BadClock = true});
  badClock.AddRecord({255, 0x1A, 0xFF, 0x99, 0x23, 0x59, 0x59, 0}, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 255, 255, 255});
  Write("download_fuzz", "bad_clock", Session(badClock));

  // Two-digit years are read within 50 years of the PC's year; 2100 is not a leap year.
  Write("download_fuzz", "clock_year00_pc2050", ClockRead(2050, {0x29, 0x02, 0x00, 0x00, 0x00, 0x00}));
  Write("download_fuzz", "clock_year00_pc2051", ClockRead(2051, {0x29, 0x02, 0x00, 0x00, 0x00, 0x00}));
  Write("download_fuzz", "clock_april_31", ClockRead(2024, {0x31, 0x04, 0x03, 0x10, 0x00, 0x00}));
  Write("download_fuzz", "clock_hour_24", ClockRead(2024, {0x19, 0x06, 0x03, 0x24, 0x00, 0x00}));
  Write("download_fuzz", "clock_minute_60", ClockRead(2024, {0x19, 0x06, 0x03, 0x15, 0x60, 0x00}));
  Write("download_fuzz", "clock_second_60", ClockRead(2024, {0x19, 0x06, 0x03, 0x15, 0x07, 0x60}));
  Write("download_fuzz", "clock_last_second", ClockRead(2024, {0x31, 0x12, 0x99, 0x23, 0x59, 0x59}));
  SetPcClock({});
}

void HexSeeds() {
  const std::pair<const char*, std::string> texts[] = {
      {"bcd_59", "59"},
      {"zero", "0"},
      {"all_ones", "FFFFFFFF"},
      {"int_max_lower_case", "7fffffff"},
      {"int_min", "80000000"},
      {"mixed_case", "aBcDeF"},
      {"above_nine", ":;<=>?@G"},
      {"below_zero", "/ -!"},
      {"long", "123456789ABCDEF0123456789abcdef0"},
      {"high_codes", "\xff\x80z"},
      {"empty", ""},
  };
  for (const auto& [name, text] : texts) Write("hextoint_fuzz", name, Bytes(text.begin(), text.end()));
}

Bytes LittleEndian(long long v) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
  return b;
}

// Case 1 of the number texts: a fraction with its width (-4 to 40) and decimals.
Bytes Fraction(long long num, long long den, int width, int decimals) {
  Bytes b{1};
  const Bytes n = LittleEndian(num), d = LittleEndian(den);
  b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), d.begin(), d.end());
  b.insert(b.end(), {0, 0, static_cast<std::uint8_t>(width + 4), static_cast<std::uint8_t>(decimals)});
  return b;
}

void NumberSeeds() {
  Write("numbertext_fuzz", "worked_example",
        {0, 1, 0x19, 0x06, 0x03, 0x15, 0x07, 0x42, 0, 0x03, 0x20, 0x06, 0x40, 0x85, 3, 7, 12});
  Write("numbertext_fuzz", "full_scale",
        {0, 255, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59, 0, 0x00, 0x01, 0xFF, 0xFF, 0x8F, 11, 255, 255});
  Write("numbertext_fuzz", "yield_0.001", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0x9E, 0x0F, 0xA0, 0x85, 3, 0, 0});
  Write("numbertext_fuzz", "half_up", Fraction(2499, 1000, 5, 1));
  Write("numbertext_fuzz", "negative_half", Fraction(-25, 10, 0, 0));
  Write("numbertext_fuzz", "third_18_places", Fraction(1, 3, 24, 18));
  Write("numbertext_fuzz", "carry_into_whole", Fraction(99995, 10000, 5, 3));
  Bytes integer{2};
  const Bytes v = LittleEndian(-9223372036854775807LL - 1);
  integer.insert(integer.end(), v.begin(), v.end());
  integer.push_back(30);
  Write("numbertext_fuzz", "int_min", integer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  LoopsPerMs = 1;
  DownloadSeeds();
  HexSeeds();
  NumberSeeds();
  return 0;
}
