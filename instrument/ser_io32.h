#pragma once
// The serial byte channel: the only path by which bytes reach and leave the instrument. Blocking
// single-byte operations with bounded waits on the GUI thread, and the two reopenings of the port
// at the instrument's line speeds. The channel refers to the port component; a window owns it.
//
// The channel also keeps the line's step: the line is in step while every reply awaited since the
// last resynchronisation came within its wait and no byte waited in the receive queue when a
// command went out. Out of step, the next reply may belong to an earlier command; only a
// resynchronisation (a quiet line, everything that came dropped) puts it in step again.

#include "serial_port.h"

// True when the last ReceiveByte gave up without a byte.
extern bool RxTimeout;

// The receive wait in polls of the receive queue, each followed by a wait for input of at most
// 1 ms. A line that keeps pace: ReceivePolls. A line that has shown itself slow (a
// resynchronisation caught a reply that came after its wait): SlowLineFactor polls for every
// millisecond of the largest lateness measured, at least SlowLineMinPolls and at most
// SlowLineMaxPolls, so that a busy PC, which holds replies back further now and then, still
// takes them in step.
inline constexpr int ReceivePolls = 20;
inline constexpr int SlowLineFactor = 3;
inline constexpr int SlowLineMinPolls = 100;
inline constexpr int SlowLineMaxPolls = 250;
// A resynchronisation waits until the line has been quiet for QuietPolls polls, or for
// ReceivePolls more than the receive wait in force when that is longer (a reply owed may come one
// receive wait after the one before it), at most ResyncPollBound polls and one receive buffer of
// bytes in all. Before the first byte has come it waits SilentPolls: a busy PC can hold a reply
// back in the serial driver for a few hundred milliseconds, and only a line that stays quiet that
// long is taken for a silent instrument.
inline constexpr int QuietPolls = 100;
inline constexpr int SilentPolls = 500;
inline constexpr int ResyncPollBound = 800;

// Binds the channel to a port component; must come before every other operation. The line
// starts in step, with the receive wait of a line that keeps pace.
void AssignComm(TVaComm* port);
TVaComm* BoundPort();

// Reopen the bound port at 7200 or 19200 baud, 8N1. Errors of the open reach the caller.
void OpenPort7200();
void OpenPort19200();

bool RxReady();
// Sends one byte and returns when it has left the transmit queue (each wait bounded by the port's
// write time-out). On a closed port nothing is sent and it returns at once.
void SendByte(Byte value);
// The next received byte, or 0 after the receive wait (ReceiveWait polls of the receive queue,
// each followed by the port's wait for input of at most 1 ms); sets RxTimeout. A byte is taken as
// soon as it is there.
Byte ReceiveByte();
// Discards the bytes waiting, at most one receive buffer's worth per call, so a device that floods
// the line cannot hold the program. Returns the number of bytes dropped.
int DrainInput();

// One exchange of the memory commands: the byte out, its reply in (0 after the receive wait). A
// byte found waiting before the command, or a reply that did not come within the wait, puts the
// line out of step. The bytes on the line are those of SendByte and ReceiveByte.
Byte ExchangeByte(Byte command);
bool LineInStep();
// Marks the line out of step (bytes that no exchange took were dropped).
void LineOutOfStep();
// Waits until the line has been quiet (bounded; longer while nothing has come at all), drops what
// came and puts the line in step.
// Returns the number of bytes dropped. When it caught any, the last of them was late by the time
// from the last command's going out to its coming (by the port's clock; a byte that was already
// waiting counts as come when the resynchronisation began), and the receive wait is the slow
// line's for that lateness for the rest of the binding; it never shortens.
int Resynchronise();
// Resynchronisations since the channel was bound, the receive wait now in force, in polls, and
// the largest lateness a resynchronisation measured, in ms (0 when none caught a reply).
int Resynchronisations();
int ReceiveWait();
int LatenessMs();
