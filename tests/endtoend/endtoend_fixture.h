#pragma once
// Trans430's main window in-process with the termios port, against qelt430-sim on a real
// pseudo-terminal. Every box and dialog, the port dialog too, goes through FakePrompts. The PC clock
// is the real one; the calibration is the real one, run once per test program.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_prompts.h"
#include "instrument_model.h"
#include "link_state_guard.h"
#include "main430.h"
#include "pulskin.h"
#include "qt_printers.h"
#include "sim_process.h"
#include "typen.h"

namespace endtoend {

// Bytes the PC sends in each step of the start-up, as the instrument hears them.
inline constexpr int kLinkByte = 1;     // 0x19 at 7200 baud
inline constexpr int kMemoryTest = 36;  // two addresses, ten writes and ten read-backs
inline constexpr int kSetClock = 26;
inline constexpr int kReadClock = 8;
inline constexpr int kWriteSetup = 161;  // 26 pairs
inline constexpr int kDownloadHead = 5;  // the record count, then the address of the first record
inline constexpr int kPerRecord = 17;
inline constexpr int kKinetics = 131;  // address, first cell, 128 samples
inline constexpr int kDemoRecords = 34;
// Everything up to the ready window with the demo records stored.
inline constexpr int kDemoStartup = kLinkByte + kMemoryTest + kSetClock + kReadClock + kWriteSetup + kReadClock +
                                    kDownloadHead + kDemoRecords * kPerRecord;

// The address command of a memory line as the instrument hears it.
std::vector<Byte> AddressBytes(int line);
// The memory test as the instrument hears it.
std::vector<Byte> MemoryTestBytes();

// One line of the simulator's byte log.
struct LogLine {
  enum Kind { ToSim, FromSim, Note };
  Kind kind = Note;
  Byte value = 0;
  int speed = 0;
  std::string text;  // a note's text, or what follows a byte's line speed, e.g. "(echo)"
};
std::vector<LogLine> ParseLog(const std::string& log);
// The bytes the PC sent, in order, and their line speeds.
std::vector<Byte> PcBytes(const std::vector<LogLine>& log);
std::vector<int> PcSpeeds(const std::vector<LogLine>& log);
// Where `run` first stands in `bytes` from `from` on; npos if nowhere.
size_t Find(const std::vector<Byte>& bytes, const std::vector<Byte>& run, size_t from = 0);

// The twelve texts of every record an instrument memory stores, as the record table shows them.
QList<QStringList> RecordRows(const InstrumentModel& memory);

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts qelt430-sim on COM1 in a folder of its own with these arguments; it saves its memory
  // image when it ends. COM1 to COM8 are looked up in that folder.
  void StartSim(std::vector<std::string> args);
  // The start-up as the program runs it: the port dialog answered with `port`, FormShow, and the
  // window shown when an instrument is connected.
  bool Start(int port = 1);
  // A new main window and kinetics window, as at program start.
  void NewWindows();
  // The program's end: the window closes (if it is up) and everything is destroyed.
  void DropWindows();
  // The simulator's end (by itself after a vanishing, or stopped) and the memory it saved; a
  // memory image that cannot be read is a failure of the test, and an empty memory stands for it.
  InstrumentModel StopSim();
  std::vector<LogLine> Log() const;
  QList<QStringList> Table() const;

  LinkStateGuard Kept;  // declared first: it outlives the windows and their port
  std::string Folder;   // the simulator's folder, where the COMn links are
  std::unique_ptr<simtest::SimProcess> Sim;
  // What the windows of this program run have asked and told.
  FakePrompts& Prompts() { return *m_prompts; }
  std::unique_ptr<Ttrans430form> Window;
  std::unique_ptr<TForm1> Kinetics;
  // Called for every new set of windows (NewWindows, at SetUp and when a test makes them again).
  std::function<void()> WindowsMade;

 private:
  std::unique_ptr<FakePrompts> m_prompts;
};

}  // namespace endtoend
