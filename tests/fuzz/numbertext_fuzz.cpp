// The number texts of the record table against exact decimal arithmetic (reference.h): a record's
// twelve texts from its two memory lines, the fraction text of any numerator and denominator, and
// the integer text of any value, each with width, decimals and halves rounded away from zero.
//
// Input: one byte picks the case, then its fields in a fixed layout (bytes past the end read as 0):
//   0  record:   first line (8 bytes), second line (8 bytes)
//   1  fraction: numerator, denominator (8 bytes each, little-endian), a right shift for each
//                (0 to 63, to reach every magnitude), width (-4 to 40), decimals (0 to 18)
//   2  integer:  value (8 bytes), width (-4 to 40)

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "records.h"
#include "reference.h"

namespace {

class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  long long Int64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte8()) << (8 * i);
    return static_cast<long long>(v);
  }
  int Width() { return Byte8() % 45 - 4; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

void CheckRecord(Fields& in) {
  ref::Line first{}, second{};
  for (auto& b : first) b = in.Byte8();
  for (auto& b : second) b = in.Byte8();
  const MeasurementRecord r = MeasurementRecord::FromLines(first, second);
  const RecordRow row = RecordTexts(r);
  const ref::Row expected = ref::RecordTexts(first, second);
  for (std::size_t c = 0; c < RecordColumns; ++c) FUZZ_CHECK(row[c] == expected[c]);

  // The derived values stay within the ranges the table's widths were made for.
  FUZZ_CHECK(r.PAR() >= 0 && r.PAR() <= 1877);
  FUZZ_CHECK(r.Yield() >= 0.0 && r.Yield() <= 1.0);
  FUZZ_CHECK(r.ETR() >= 0.0 && r.ETR() <= 788.34 + 1e-9);
  FUZZ_CHECK(r.Ft() >= 0.0 && r.Ft() <= 40.959375 + 1e-9 && r.Fm() >= 0.0 && r.Fm() <= 40.959375 + 1e-9);
  FUZZ_CHECK(r.Zoff() >= 0.0 && r.Zoff() <= 2.55 + 1e-9);
}

// RatioText works in 64-bit integers: twice the denominator, and twice the numerator scaled to
// the decimals plus the denominator, must fit. Outside that the text is not defined.
bool RatioFits(long long num, long long den, int decimals) {
  if (den == 0 || den == LLONG_MIN || num == LLONG_MIN) return false;
  ref::Int scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const ref::Int n = num < 0 ? -static_cast<ref::Int>(num) : num;
  const ref::Int d = den < 0 ? -static_cast<ref::Int>(den) : den;
  return 2 * d <= LLONG_MAX && 2 * n * scale + d <= LLONG_MAX;
}

void CheckRatio(Fields& in) {
  long long num = in.Int64(), den = in.Int64();
  num >>= in.Byte8() % 64;
  den >>= in.Byte8() % 64;
  const int width = in.Width();
  const int decimals = in.Byte8() % 19;
  if (!RatioFits(num, den, decimals)) return;
  FUZZ_CHECK(RatioText(num, den, width, decimals) == ref::Fraction(num, den, width, decimals));
}

void CheckInteger(Fields& in) {
  const long long value = in.Int64();
  const int width = in.Width();
  FUZZ_CHECK(IntText(value, width) == ref::Integer(value, width));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fields in(data, size);
  switch (in.Byte8() % 3) {
    case 0:
      CheckRecord(in);
      break;
    case 1:
      CheckRatio(in);
      break;
    default:
      CheckInteger(in);
      break;
  }
  return 0;
}
