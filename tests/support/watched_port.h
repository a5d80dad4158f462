#pragma once
// A real port with a watch on the memory commands' exchanges (one byte out, one reply in), for the
// checks against qelt430-sim. The simulator answers at once, so a reply misses the receive wait of
// about 20 ms only when the machine held the simulator up. The channel then reads 0 and the late
// reply is taken by a later exchange until a drain drops the surplus. The watch tells which
// exchanges took their own reply, so a check can judge those and repeat an operation that was held
// up. A reply out of turn with no missed wait before it is a fault of the channel.

#include <algorithm>
#include <vector>

#include "serial_port.h"

template <class Port>
class WatchedPort : public Port {
 public:
  // Starts counting afresh with no reply owed: right after the link was (re)opened.
  void ResetWatch() {
    m_owed = 0;
    m_missSinceInTurn = false;
    NewRun();
  }
  // Starts a new numbering of the exchanges; replies still owed from earlier ones stay owed.
  void NewRun() {
    m_sentInTurn.clear();
    m_missed.clear();
    m_readsAtWrite.clear();
    m_reads = m_emptyPolls = m_unexplained = 0;
  }
  int Exchanges() const { return static_cast<int>(m_sentInTurn.size()); }
  // Exchange w (from 1, in the order the bytes went out since NewRun) took its own reply: no
  // earlier reply was owed when its byte went out, and a reply came within the wait.
  bool Clean(int w) const {
    const auto i = static_cast<size_t>(w - 1);
    const int readsAfter = w < Exchanges() ? m_readsAtWrite[i + 1] : m_reads;
    return m_sentInTurn[i] && !m_missed[i] && readsAfter > m_readsAtWrite[i];
  }
  int Missed() const { return static_cast<int>(std::count(m_missed.begin(), m_missed.end(), true)); }
  // Bytes sent while a reply was still owed although no wait had run out.
  int Unexplained() const { return m_unexplained; }
  bool AllClean() const {
    for (int w = 1; w <= Exchanges(); ++w)
      if (!Clean(w)) return false;
    return m_unexplained == 0;
  }

 protected:
  int RxCountImpl() override {
    const int n = Port::RxCountImpl();
    // Twenty empty polls after a byte went out: its reply missed the wait.
    if (n == 0 && !m_missed.empty() && ++m_emptyPolls == 20) {
      m_missed.back() = true;
      m_missSinceInTurn = true;
    }
    return n;
  }
  bool ReadByteImpl(Byte& b) override {
    if (!Port::ReadByteImpl(b)) return false;
    if (m_owed > 0) {  // a byte that no exchange waits for is not a reply
      --m_owed;
      ++m_reads;
    }
    return true;
  }
  bool WriteByteImpl(Byte b) override {
    const bool inTurn = m_owed == 0;
    if (inTurn)
      m_missSinceInTurn = false;
    else if (!m_missSinceInTurn)
      ++m_unexplained;
    ++m_owed;
    m_sentInTurn.push_back(inTurn);
    m_missed.push_back(false);
    m_readsAtWrite.push_back(m_reads);
    m_emptyPolls = 0;
    return Port::WriteByteImpl(b);
  }

 private:
  std::vector<bool> m_sentInTurn;
  std::vector<bool> m_missed;
  std::vector<int> m_readsAtWrite;
  int m_owed = 0;
  int m_reads = 0;
  int m_emptyPolls = 0;
  int m_unexplained = 0;
  bool m_missSinceInTurn = false;
};
