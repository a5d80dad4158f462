#pragma once
// Reference rules for the fuzz targets, written apart from the code under test and in a different
// way: character values of hexadecimal texts, exact decimal texts of fractions by long division,
// the twelve texts of a record straight from its two memory lines, and the reading of the clock
// cells. The code under test must agree with these on every input.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "typen.h"

namespace ref {

__extension__ typedef __int128 Int;
__extension__ typedef unsigned __int128 UInt;

// ---- hexadecimal texts --------------------------------------------------------------------------

// What one character of a hexadecimal text counts: digits and both cases of A to F as usual, any
// other character above '9' its code minus 55 modulo 16, any character below '0' its code minus 48
// (so it counts negative). Codes are 0 to 255.
inline int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c > '9') return (c - 55) % 16;
  return c - 48;
}

// The longest text whose exact value a 128-bit integer holds: |value| < 48 * 16^30 / 15 < 2^122.
inline constexpr std::size_t kExactHexLength = 30;

// The exact value of a text of at most kExactHexLength characters, result x 16 + digit from the
// left, reduced to 32 bits the way a 32-bit register wraps.
inline std::int32_t HexToInt(std::string_view text) {
  Int value = 0;
  for (const char ch : text) value = value * 16 + HexDigit(static_cast<unsigned char>(ch));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<UInt>(value) & 0xFFFFFFFFu));
}

// ---- number texts -------------------------------------------------------------------------------

inline std::string Digits(UInt v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

inline UInt Magnitude(Int v) { return v < 0 ? static_cast<UInt>(-v) : static_cast<UInt>(v); }

inline std::string PadLeft(std::string s, int width) {
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), ' ');
  return s;
}

// An integer right-aligned with leading blanks to width; never cut.
inline std::string Integer(Int value, int width) {
  return PadLeft((value < 0 ? "-" : "") + Digits(Magnitude(value)), width);
}

// num / den (den not 0) to `decimals` places by long division, the last place rounded up when the
// remainder is half a unit or more (halves away from zero); a minus sign only when the rounded value
// is not zero; right-aligned with leading blanks to width, never cut.
inline std::string Fraction(Int num, Int den, int width, int decimals) {
  const bool negative = (num < 0) != (den < 0);
  const UInt a = Magnitude(num), b = Magnitude(den);
  UInt whole = a / b, rest = a % b;
  std::string places;
  for (int i = 0; i < decimals; ++i) {
    rest *= 10;
    places += static_cast<char>('0' + static_cast<int>(rest / b));
    rest %= b;
  }
  if (2 * rest >= b) {
    int i = decimals - 1;
    while (i >= 0 && places[static_cast<std::size_t>(i)] == '9') places[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0)
      ++places[static_cast<std::size_t>(i)];
    else
      ++whole;
  }
  std::string text = Digits(whole);
  if (decimals > 0) text += '.' + places;
  const bool zero = whole == 0 && places.find_first_not_of('0') == std::string::npos;
  if (negative && !zero) text.insert(0, 1, '-');
  return PadLeft(text, width);
}

// ---- records ------------------------------------------------------------------------------------

using Line = std::array<Byte, 8>;
using Row = std::array<std::string, 12>;

inline std::string Hex2(Byte b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b / 16], kDigits[b % 16]};
}

inline int Par(int al, int ml, bool flag) {
  static constexpr int kAL[12] = {0, 50, 80, 110, 140, 200, 300, 430, 590, 840, 1240, 1850};
  static constexpr int kML[16] = {0, 2, 3, 5, 7, 9, 10, 12, 14, 16, 18, 19, 21, 23, 25, 27};
  const int a = al > 11 ? 11 : al;
  const int m = ml > 15 ? 15 : ml;
  return kAL[a] + (a > 0 || flag ? kML[m] : 0);
}

// The twelve texts of the record stored in two memory lines (cell 7 of the first line unused).
// Ft, Fm' = counts x 0.000625 = counts / 1600; Zoff = 16 x count x 0.000625 = count / 100;
// Yield = (Fm - Ft) / Fm when 0 < Fm and Ft < Fm, else 0; ETR = PAR x Yield x 0.42, = x 21 / 50.
inline Row RecordTexts(const Line& first, const Line& second) {
  const Int ft = second[0] * 256 + second[1];
  const Int fm = second[2] * 256 + second[3];
  const int ml = second[4] & 0x7F;
  const bool flag = (second[4] & 0x80) != 0;
  const int al = second[5];
  const Int par = Par(al, ml, flag);
  const bool yields = fm > 0 && ft < fm;
  return {
      Integer(first[0], 0),
      Hex2(first[1]) + "." + Hex2(first[2]) + "." + Hex2(first[3]),
      Hex2(first[4]) + ":" + Hex2(first[5]) + ":" + Hex2(first[6]),
      Integer(ml, 2),
      Integer(al, 2),
      Fraction(par, 1, 4, 0),
      Fraction(ft, 1600, 5, 3),
      Fraction(fm, 1600, 5, 3),
      yields ? Fraction(fm - ft, fm, 5, 3) : Fraction(0, 1, 5, 3),
      yields ? Fraction(par * (fm - ft) * 21, fm * 50, 5, 1) : Fraction(0, 1, 5, 1),
      Integer(second[6], 2),
      Fraction(second[7], 100, 5, 3),
  };
}

// Characters a record text may hold: none of them ever needs quoting in a CSV line.
inline bool IsRecordTextChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '.' || c == ':' || c == ' ';
}

// ---- clock --------------------------------------------------------------------------------------

// The byte read from the clock line with its bit order turned back.
inline Byte Unreverse(Byte b) {
  Byte r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<Byte>((r << 1) | ((b >> i) & 1));
  return r;
}

inline bool IsLeap(int y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

inline int DaysInMonth(int y, int m) {
  if (m == 2) return IsLeap(y) ? 29 : 28;
  return (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
}

struct ClockReading {
  std::string Text;  // "dd/mm/yy hh:nn:ss" as read, hexadecimal digits of each cell
  bool Valid = false;
  TDateTime Time;
};

// The clock cells 5, 6, 7, 3, 2, 1 as they came over the line, read with the PC clock in pcYear:
// the two-digit year is the one of the hundred years from pcYear - 50 that ends in those digits.
inline ClockReading ReadClock(const std::array<Byte, 6>& cells, int pcYear) {
  std::string pairs[6];
  for (int i = 0; i < 6; ++i) pairs[i] = Hex2(Unreverse(cells[static_cast<std::size_t>(i)]));
  ClockReading r;
  r.Text = pairs[0] + "/" + pairs[1] + "/" + pairs[2] + " " + pairs[3] + ":" + pairs[4] + ":" + pairs[5];
  int v[6];
  for (int i = 0; i < 6; ++i) {
    for (const char c : pairs[i])
      if (c < '0' || c > '9') return r;
    v[i] = (pairs[i][0] - '0') * 10 + (pairs[i][1] - '0');
  }
  const int low = pcYear - 50;
  const int year = low + ((v[2] - low) % 100 + 100) % 100;
  if (v[1] < 1 || v[1] > 12 || v[0] < 1 || v[0] > DaysInMonth(year, v[1])) return r;
  if (v[3] > 23 || v[4] > 59 || v[5] > 59) return r;
  r.Valid = true;
  r.Time = {year, v[1], v[0], v[3], v[4], v[5]};
  return r;
}

}  // namespace ref
