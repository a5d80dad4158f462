#pragma once
// The instrument of the download fuzzer: a script of what it answers, byte by byte, to each byte
// the PC sends. Plain bytes are replies; the byte 0xA5 starts an escape:
//
//   A5 A5          the reply 0xA5
//   A5 n (n 1-3)   n + 1 reply bytes, taken as they are from what follows: the extra bytes wait in
//                  the receive queue as late replies (the next ReadAt takes one, DrainInput drops them)
//   A5 other       no reply at all: the PC's read times out
//
// Once the script is used up the instrument is silent.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fuzz {

inline constexpr std::uint8_t kEscape = 0xA5;
inline constexpr std::uint8_t kNoReply = 0x00;

// The bytes that arrive in answer to one byte sent: none, one, or a reply with late bytes behind it.
struct Answer {
  std::array<std::uint8_t, 4> Bytes{};
  std::size_t Size = 0;
  const std::uint8_t* begin() const { return Bytes.data(); }
  const std::uint8_t* end() const { return Bytes.data() + Size; }
};

class ReplyScript {
 public:
  ReplyScript(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  Answer Next() {
    Answer a;
    if (m_pos >= m_size) return a;
    const std::uint8_t c = m_data[m_pos++];
    if (c != kEscape) return One(c);
    if (m_pos >= m_size) return a;
    const std::uint8_t n = m_data[m_pos++];
    if (n == kEscape) return One(kEscape);
    if (n < 1 || n > 3) return a;
    a.Size = std::min<std::size_t>(n + 1u, m_size - m_pos);
    std::copy(m_data + m_pos, m_data + m_pos + a.Size, a.Bytes.begin());
    m_pos += a.Size;
    return a;
  }

 private:
  static Answer One(std::uint8_t b) {
    Answer a;
    a.Bytes[0] = b;
    a.Size = 1;
    return a;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// Appends one answer to a script: a single reply byte, or none.
inline void AppendReply(std::vector<std::uint8_t>& script, std::optional<std::uint8_t> reply) {
  if (!reply) {
    script.insert(script.end(), {kEscape, kNoReply});
  } else if (*reply == kEscape) {
    script.insert(script.end(), {kEscape, kEscape});
  } else {
    script.push_back(*reply);
  }
}

// Appends an answer of two to four bytes: the reply and late bytes behind it.
inline void AppendReplies(std::vector<std::uint8_t>& script, const std::vector<std::uint8_t>& bytes) {
  script.push_back(kEscape);
  script.push_back(static_cast<std::uint8_t>(bytes.size() - 1));
  script.insert(script.end(), bytes.begin(), bytes.end());
}

}  // namespace fuzz
