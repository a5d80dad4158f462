#include "ser_io32.h"

#include <algorithm>
#include <chrono>

#include "link_hook.h"
#include "misc.h"
#include "protocol.h"

bool RxTimeout = false;

namespace {

TVaComm* g_port = nullptr;
bool g_inStep = true;
int g_receivePolls = ReceivePolls;
int g_resyncs = 0;
int g_latenessMs = 0;
std::int64_t g_sentAt = 0;  // by the port's clock: when the last command of an exchange went out

void Reopen(TBaudrate rate, int userRate) {
  g_port->Close();
  g_port->SetDirectWrite(true);
  g_port->SetBaudrate(rate);
  if (rate == brUser) g_port->SetUserBaudrate(userRate);
  g_port->SetParity(paNone);
  g_port->SetDatabits(db8);
  g_port->SetStopbits(sb1);
  g_port->Open();
}

// Polls cond without pause until it holds or the port's write time-out has passed; the windows
// get their turn through the idle hook meanwhile, after which cond is tested again.
template <class Cond>
void WaitBounded(Cond cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TVaComm::ReadTimeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    LinkIdle();
  }
}

// One pause between two polls of the receive queue: the port's wait for input of at most 1 ms.
void PollPause() {
  if (g_port != nullptr)
    g_port->WaitForInput(1);
  else
    Delay(1);
}

}  // namespace

void AssignComm(TVaComm* port) {
  g_port = port;
  g_inStep = true;
  g_receivePolls = ReceivePolls;
  g_resyncs = 0;
  g_latenessMs = 0;
  g_sentAt = 0;
}
TVaComm* BoundPort() { return g_port; }

void OpenPort7200() { Reopen(brUser, ListenSpeed); }
void OpenPort19200() { Reopen(br19200, RemoteSpeed); }

bool RxReady() { return g_port != nullptr && g_port->RxCount() > 0; }

void SendByte(Byte value) {
  if (g_port == nullptr || !g_port->IsOpen()) return;
  WaitBounded([] { return g_port->TxFree() > 0; });
  g_port->WriteByte(value);
  WaitBounded([] { return g_port->TxCount() == 0; });
}

Byte ReceiveByte() {
  RxTimeout = false;
  for (int poll = 0; poll < g_receivePolls; ++poll) {
    LinkIdle();  // also when the reply is there at once, so a fast line gets its passes too
    if (RxReady()) {
      Byte b = 0;
      g_port->ReadByte(b);
      return b;
    }
    PollPause();
  }
  RxTimeout = true;
  return 0;
}

int DrainInput() {
  int dropped = 0;
  while (dropped < TVaComm::ReadSize && RxReady()) {
    ReceiveByte();
    ++dropped;
  }
  return dropped;
}

Byte ExchangeByte(Byte command) {
  if (RxReady()) g_inStep = false;  // a byte already waiting cannot be the reply to this command
  SendByte(command);
  if (g_port != nullptr) g_sentAt = g_port->ClockMs();
  const Byte reply = ReceiveByte();
  if (RxTimeout) g_inStep = false;
  return reply;
}

bool LineInStep() { return g_inStep; }
void LineOutOfStep() { g_inStep = false; }

int Resynchronise() {
  ++g_resyncs;
  // A reply owed comes up to one receive wait after the one before it: the line counts as quiet
  // only after longer than that. The first reply owed may be held back longer by a busy PC.
  const int quietPolls = std::max(QuietPolls, g_receivePolls + ReceivePolls);
  int dropped = 0;
  int quiet = 0;
  std::int64_t lastCame = 0;
  for (int polls = 0; dropped < TVaComm::ReadSize;) {
    if (RxReady()) {
      Byte b = 0;
      g_port->ReadByte(b);
      lastCame = g_port->ClockMs();
      ++dropped;
      quiet = 0;
      continue;
    }
    if (quiet >= (dropped > 0 ? quietPolls : SilentPolls) || polls >= ResyncPollBound) break;
    LinkIdle();  // the wait for a quiet line lasts up to half a second
    PollPause();
    ++quiet;
    ++polls;
  }
  g_inStep = true;
  // A reply came after its wait: the line is slow (an adapter that holds bytes back, a busy PC).
  // Later replies are awaited a few times as long as the latest of them took, so that they are
  // taken in turn also when the PC holds one back further.
  if (dropped > 0) {
    g_latenessMs = std::max(g_latenessMs, static_cast<int>(std::clamp<std::int64_t>(lastCame - g_sentAt, 0, 60000)));
    g_receivePolls = std::clamp(SlowLineFactor * g_latenessMs, SlowLineMinPolls, SlowLineMaxPolls);
  }
  return dropped;
}

int Resynchronisations() { return g_resyncs; }
int ReceiveWait() { return g_receivePolls; }
int LatenessMs() { return g_latenessMs; }
