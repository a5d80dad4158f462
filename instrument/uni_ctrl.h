#pragma once
// The instrument object: the link mode, the settings list, and every operation on the instrument
// (memory commands, memory test, clock, record clearing, settings upload). Every byte goes through
// the serial byte channel.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "protocol.h"
#include "ser_io32.h"
#include "typen.h"

// Link modes.
enum : Byte { mdLocal = 0, mdListen = 1, mdRemote = 2 };

// The clock text that does not form a valid date and time.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instrument did not answer while a part of its memory was read, also after the part was read
// again; the message is the one the user sees.
class ENoAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace NoAnswerMessages {
inline constexpr const char* Clock = "The QELT-430 did not answer while its clock was read.";
inline constexpr const char* RecordCount = "The QELT-430 did not answer while the record count was read.";
inline constexpr const char* Kinetics = "The QELT-430 did not answer while the kinetics of the last pulse were read.";
// "The QELT-430 did not answer while record k of n was read."
std::string Record(int k, int n);
}  // namespace NoAnswerMessages

struct TSetupPair {
  Byte First = 0;
  Byte Second = 0;
  friend bool operator==(const TSetupPair&, const TSetupPair&) = default;
};

class TUniCtrl {
 public:
  static constexpr int MaxSetup = 32;
  // Reads of one unit of memory (a record, the clock, the kinetics buffer) before it counts as
  // unanswered; the memory test is run at most twice.
  static constexpr int UnitTries = 3;
  static constexpr int MemoryTestTries = 2;

  Byte Mode;
  std::int32_t SetupCount;
  std::array<TSetupPair, MaxSetup> SetupPairs;

  TUniCtrl();

  // Link modes.
  void SetMode(Byte target);

  // Memory commands: exactly one reply taken per byte sent; a reply that times out reads as 0 and
  // puts the line out of step (see ser_io32.h).
  Byte SetAddress(int line);
  Byte ReadAt(Byte offset);
  Byte ReadNext();
  Byte WriteAt(Byte value);
  Byte WriteNext(Byte value);
  // Writes 1 to 10 into the test area and reads them back; true only if all ten came back. A run
  // that missed a reply is made once more after a resynchronisation.
  bool MemoryTest();

  // Reads one unit of instrument memory with `read`, which runs the unit's commands from its
  // first line. Replies owed from before (the line out of step) are first waited for and dropped
  // (Resynchronise). A run that misses a reply ends at that reply; the line is resynchronised and
  // the unit read again, at most `tries` runs in all. True when one run took every reply in step:
  // what it read is the instrument's. False when a missed reply never came (a silent instrument:
  // no further run) or every run missed one.
  template <class Read>
  bool ReadUnit(Read read, int tries = UnitTries);

  // Clock. ReadClock returns the zero date-time when the instrument did not answer the address,
  // throws ENoAnswer when it did not answer while the cells were read, and EConvertError when the
  // cells do not form a valid date and time.
  TDateTime ReadClock();
  void SetClock();

  // Empties the record store; returns the reply to its last byte.
  Byte ClearMemory();
  // PAR from the actinic and measuring light levels.
  static int CalcPAR(int AL, int ML, bool MLFlag);

  // Settings list and its upload.
  void ClearSetup();
  void AddSetup(Byte first, Byte second);
  void WriteSetup();

 private:
  // How one run of a unit went: every reply in step; a reply missed and caught late by the
  // resynchronisation; a reply missed that never came.
  enum class TRun { InStep, Late, Silent };
  template <class Read>
  TRun RunUnit(Read& read);
  // The end of a command: while a unit is read, a line out of step ends the run here. Never
  // between the two bytes of a command: the instrument would take the next command's first byte
  // for the missing second one.
  Byte Done(Byte reply) const;
  // Drops the bytes waiting before a command; any there put the line out of step.
  void Drain();
  // A command byte and its value byte, after a drain.
  Byte WriteCommand(Byte command, Byte value);

  int m_unitsUnderWay = 0;
};

namespace UnitRuns {
// Thrown by an exchange out of step while a unit is read: ends the run there.
struct TOutOfStep {};
}  // namespace UnitRuns

template <class Read>
TUniCtrl::TRun TUniCtrl::RunUnit(Read& read) {
  if (!LineInStep()) Resynchronise();
  struct UnderWay {
    int& n;
    explicit UnderWay(int& count) : n(count) { ++n; }
    ~UnderWay() { --n; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
  };
  try {
    const UnderWay guard(m_unitsUnderWay);
    read();
  } catch (const UnitRuns::TOutOfStep&) {
  }
  if (LineInStep()) return TRun::InStep;
  return Resynchronise() > 0 ? TRun::Late : TRun::Silent;
}

template <class Read>
bool TUniCtrl::ReadUnit(Read read, int tries) {
  for (int run = 0; run < tries; ++run) {
    const TRun r = RunUnit(read);
    if (r == TRun::InStep) return true;
    if (r == TRun::Silent) return false;
  }
  return false;
}

// The one instrument object of the process.
extern TUniCtrl UniCtrl;

// The settings table that Trans430 writes into the instrument at every start.
extern const std::array<TSetupPair, 26> StartupSettings;
