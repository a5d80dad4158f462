// HexToInt on arbitrary text against the exact value of its characters (reference.h): result x 16
// + digit from the left, with every character counting, letters case-blind, characters above '9'
// by their code minus 55 modulo 16 and characters below '0' negative. A value beyond 32 bits wraps
// as a 32-bit register would; since 16^8 = 2^32, only the last eight characters then count.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "misc.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int value = HexToInt(text);

  if (size <= ref::kExactHexLength) {
    FUZZ_CHECK(value == ref::HexToInt(text));
  } else {
    // Digits shifted out by 30 more places no longer count.
    FUZZ_CHECK(value == HexToInt(text.substr(size - ref::kExactHexLength)));
  }

  // Up to seven plain hexadecimal digits: the usual reading, with no wrap.
  if (size >= 1 && size <= 7 && text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos) {
    const std::string s(text);
    FUZZ_CHECK(value == static_cast<int>(std::strtol(s.c_str(), nullptr, 16)));
  }
  return 0;
}
