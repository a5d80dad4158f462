#pragma once
// A port with a watch on the memory commands' exchanges (one byte out, one reply in), for the
// checks against a simulated or real instrument. A reply misses its receive wait only when the
// machine held the instrument up. The channel then reads 0 and the late reply is taken by a later
// exchange until a drain drops the surplus. The watch tells which exchanges took their own reply,
// so a check can judge those and repeat an operation that was held up. A reply out of turn with no
// missed wait before it is a fault of the channel.
//
// Whether an exchange's wait ran out is the channel's own verdict (RxTimeout), read at the port's
// next use after the exchange's receive wait began: the watch counts no polls of its own, so it
// holds for whatever receive wait the channel has in force.

#include <algorithm>
#include <vector>

#include "ser_io32.h"
#include "serial_port.h"

template <class Port>
class WatchedPort : public Port {
 public:
  // Starts counting afresh with no reply owed: right after the link was (re)opened.
  void ResetWatch() {
    m_owed = 0;
    m_missSinceInTurn = false;
    m_last = Last::Judged;
    NewRun();
  }
  // Starts a new numbering of the exchanges; replies still owed from earlier ones stay owed.
  void NewRun() {
    Judge();
    m_sentInTurn.clear();
    m_missed.clear();
    m_readsAtWrite.clear();
    m_reads = m_unexplained = 0;
  }
  int Exchanges() const { return static_cast<int>(m_sentInTurn.size()); }
  // Exchange w (from 1, in the order the bytes went out since NewRun) took its own reply: no
  // earlier reply was owed when its byte went out, and a reply came within the wait.
  bool Clean(int w) const {
    Judge();
    const auto i = static_cast<size_t>(w - 1);
    const int readsAfter = w < Exchanges() ? m_readsAtWrite[i + 1] : m_reads;
    return m_sentInTurn[i] && !m_missed[i] && readsAfter > m_readsAtWrite[i];
  }
  int Missed() const {
    Judge();
    return static_cast<int>(std::count(m_missed.begin(), m_missed.end(), true));
  }
  // Bytes sent while a reply was still owed although no wait had run out.
  int Unexplained() const { return m_unexplained; }
  bool AllClean() const {
    for (int w = 1; w <= Exchanges(); ++w)
      if (!Clean(w)) return false;
    return m_unexplained == 0;
  }

 protected:
  int RxCountImpl() override {
    Judge();
    // The first poll after a byte went out: the channel's receive wait for its reply has begun
    // (RxTimeout was cleared for it).
    if (m_last == Last::Sent) m_last = Last::Waiting;
    return Port::RxCountImpl();
  }
  int TxCountImpl() override {
    Judge();
    return Port::TxCountImpl();
  }
  bool ReadByteImpl(Byte& b) override {
    Judge();
    if (!Port::ReadByteImpl(b)) return false;
    if (m_last == Last::Waiting) m_last = Last::Judged;  // the wait took a byte
    if (m_owed > 0) {                                    // a byte that no exchange waits for is not a reply
      --m_owed;
      ++m_reads;
    }
    return true;
  }
  bool WriteByteImpl(Byte b) override {
    Judge();
    const bool inTurn = m_owed == 0;
    if (inTurn)
      m_missSinceInTurn = false;
    else if (!m_missSinceInTurn)
      ++m_unexplained;
    ++m_owed;
    m_sentInTurn.push_back(inTurn);
    m_missed.push_back(false);
    m_readsAtWrite.push_back(m_reads);
    m_last = Last::Sent;
    return Port::WriteByteImpl(b);
  }

 private:
  // Where the last exchange stands: its byte sent, its receive wait under way, or judged.
  enum class Last { Judged, Sent, Waiting };

  // A wait under way that the channel has since given up on: the last exchange missed its reply.
  // RxTimeout stays as the channel left it until its next receive wait begins, which polls the
  // port first.
  void Judge() const {
    if (m_last != Last::Waiting || !RxTimeout) return;
    m_last = Last::Judged;
    if (!m_missed.empty()) m_missed.back() = true;
    m_missSinceInTurn = true;
  }

  mutable std::vector<bool> m_missed;
  mutable bool m_missSinceInTurn = false;
  mutable Last m_last = Last::Judged;
  std::vector<bool> m_sentInTurn;
  std::vector<int> m_readsAtWrite;
  int m_owed = 0;
  int m_reads = 0;
  int m_unexplained = 0;
};
