// qelt430-check: the programs' own link and protocol code (channel, UniCtrl, record download)
// through the system's serial port (termios on Linux, Win32 on Windows), against an instrument on a
// COM port, reported line by line.
//   qelt430-check COMn IMAGE         memory test, clock set and read, settings upload and a download
//                                    that must equal the record store of the memory image IMAGE
//   qelt430-check COMn               the same against a real instrument (as Trans430 starts: remote
//                                    mode through the link byte at 7200 baud), downloading once
//   qelt430-check --exclusive COMn   a second open of a port held open is refused
//   qelt430-check --open-error COMn  (Windows) the open of a port that does not exist fails with the
//                                    port table's message, the system's code and its text
//   qelt430-check --write-image FILE writes the full record store (255 records) as a memory image
// COMn is found as Trans430 finds it. Exit status 0 when every check passed.

#ifdef _WIN32
#include <windows.h>
#undef Yield  // an empty macro of the system headers; the record has a Yield of its own
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "misc.h"
#include "record_image.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "uni_ctrl.h"
#include "watched_port.h"
#include "zeit.h"
#ifdef _WIN32
#include "win32_text.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int g_failures = 0;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Report(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

int PortNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  return std::atoi(name.c_str() + 3);
}

// The wall time of one calibrated millisecond: the fastest of a few runs of Delay(50), since load
// can only lengthen a run.
double FastestDelayMs() {
  double ms = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    Delay(50);
    ms = std::min(ms, SecondsSince(t0) * 1000.0 / 50.0);
  }
  return ms;
}

WatchedPort<SystemComm> g_port;

// Runs an operation until one run of it took every reply in turn and returns the result of that
// run: a busy machine holds the simulator up now and then. The runs go on, with a pause between
// them that lets a late reply arrive and be drained, for up to 60 s.
template <class Fn>
auto InTurn(const char* what, Fn fn) {
  const auto t0 = Clock::now();
  for (int run = 1;; ++run) {
    g_port.NewRun();
    const bool last = SecondsSince(t0) > 60.0;
    auto result = fn();
    if (g_port.Unexplained() != 0) Report(false, std::string(what) + ": a reply came out of turn");
    if (g_port.AllClean() || last) {
      if (!g_port.AllClean()) Report(false, std::string(what) + ": " + std::to_string(run) + " runs held up");
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DrainInput();
  }
}

// Every record of a full store. Every download must deliver the whole store, each record equal to
// the image, however its replies came: a record read again after a held-up reply included. Each
// record must also once have come in a download in which its 17 exchanges took their own replies,
// so the port's bytes are checked apart from the resynchronisation (at most 20 downloads, for at
// most three minutes).
void CheckDownload(const std::vector<recordimage::StoredRecord>& store) {
  std::vector<bool> inTurn(store.size());
  int downloads = 0;
  const auto t0 = Clock::now();
  while (std::count(inTurn.begin(), inTurn.end(), false) > 0 && downloads < 20 && SecondsSince(t0) < 180) {
    g_port.NewRun();
    const auto d0 = Clock::now();
    const RecordDownload d = DownloadRecords(UniCtrl);
    ++downloads;
    std::printf("download %d: %d records in %.2f s, %d resynchronisations\n", downloads, d.Count, SecondsSince(d0),
                Resynchronisations());
    if (g_port.Unexplained() != 0) Report(false, "download: a reply came out of turn");
    if (d.Count != static_cast<int>(store.size()) || d.Records.size() != store.size()) {
      Report(false, "download: " + std::to_string(d.Count) + " records, " + std::to_string(d.Records.size()) + " read");
      return;
    }
    int wrong = 0;
    for (size_t k = 0; k < store.size(); ++k) {
      const std::string diff = recordimage::Difference(store[k], d.Records[k]);
      if (!diff.empty() && ++wrong <= 5) Report(false, "record " + std::to_string(k + 1) + " differs: " + diff);
    }
    if (wrong > 0) return;
    // A record read again moves the exchanges of every record after it: only a download without one
    // tells which records took every reply in turn.
    if (g_port.Exchanges() == 5 + 17 * static_cast<int>(store.size())) {
      for (size_t k = 0; k < store.size(); ++k) {
        const int first = 6 + 17 * static_cast<int>(k);  // the record's first exchange
        bool clean = true;
        for (int w = first; w < first + 17; ++w) clean = clean && g_port.Clean(w);
        if (clean) inTurn[k] = true;
      }
    }
    DrainInput();
  }
  const auto never = std::count(inTurn.begin(), inTurn.end(), false);
  Report(never == 0, "download of " + std::to_string(store.size()) + " records equals the image (" +
                         std::to_string(downloads) + " downloads, " + std::to_string(never) +
                         " records never in turn)");
}

void CheckSettings() {
  UniCtrl.ClearSetup();
  for (const TSetupPair& p : StartupSettings) UniCtrl.AddSetup(p.First, p.Second);
  UniCtrl.WriteSetup();  // the writes land whether or not every reply came in time
  // Read back: the count in the settings line, then each pair in the lines after it.
  const bool same = InTurn("settings read-back", [] {
    UniCtrl.SetAddress(MemoryMap::SettingsLine);
    bool ok = UniCtrl.ReadAt(0) == StartupSettings.size();
    for (size_t i = 0; i < StartupSettings.size(); ++i) {
      UniCtrl.SetAddress(MemoryMap::FirstSettingsPairLine + static_cast<int>(i));
      ok = UniCtrl.ReadAt(0) == StartupSettings[i].First && ok;
      ok = UniCtrl.ReadAt(1) == StartupSettings[i].Second && ok;
    }
    return ok;
  });
  Report(same, "settings upload: " + std::to_string(StartupSettings.size()) + " pairs read back");
}

void CheckClock() {
  UniCtrl.SetClock();
  const PcTime pc = PcNow();
  const TDateTime t = InTurn("clock read", [] { return UniCtrl.ReadClock(); });
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  // The instrument clock runs on from the PC's time; a minute covers any wait of a busy machine.
  const long long set = ((pc.Day * 24LL + pc.Hour) * 60 + pc.Minute) * 60 + pc.Second;
  const long long read = ((t.Day * 24LL + t.Hour) * 60 + t.Minute) * 60 + t.Second;
  Report(!RxTimeout && t.Year == pc.Year && t.Month == pc.Month && read - set >= -1 && read - set <= 60,
         std::string("clock set from the PC reads back ") + text);
}

int RunCheck(const std::string& portName, const std::string& imagePath) {
  const int n = PortNumber(portName);
  if (n <= 0) {
    std::fprintf(stderr, "not a COM port: %s\n", portName.c_str());
    return 2;
  }
  // A calibration that other work on the machine interrupted leaves the calibrated millisecond
  // short, and with it the receive wait; such a calibration is made again (at most five times).
  for (int run = 0; run < 5; ++run) {
    LoopsPerMs = 100000;
    CalibrateDelay();
    if (FastestDelayMs() >= 0.7) break;
  }
  std::printf("calibrated: %d steps per ms, one Delay(1) of %.3f ms\n", static_cast<int>(LoopsPerMs), FastestDelayMs());
  // The store the image holds: the same fixed store that --write-image wrote.
  const auto store = recordimage::FullStore();
  if (!imagePath.empty() && recordimage::ImageText(store) != ReadWhole(imagePath)) {
    std::fprintf(stderr, "%s is not the full record store of --write-image\n", imagePath.c_str());
    return 2;
  }

  g_port.SetPortNum(n);
  AssignComm(&g_port);
  g_port.Open();
  // As Trans430 connects: remote mode (the link byte at 7200 baud), then the port at 19200.
  UniCtrl.SetMode(mdRemote);
  g_port.ResetWatch();
  Report(g_port.IsOpen() && g_port.LineSpeed() == 19200 && UniCtrl.Mode == mdRemote,
         portName + " open at 19200 baud in remote mode");

  Report(InTurn("memory test", [] { return UniCtrl.MemoryTest(); }), "memory test");
  CheckClock();
  CheckSettings();
  if (imagePath.empty()) {
    const RecordDownload d = DownloadRecords(UniCtrl);
    Report(d.Count >= 0 && d.Records.size() == static_cast<size_t>(d.Count),
           "download: " + std::to_string(d.Count) + " records");
  } else {
    CheckDownload(store);
  }

  UniCtrl.SetMode(mdLocal);
  g_port.Close();
  Report(!g_port.IsOpen(), "back to local operation, port closed");
  return g_failures == 0 ? 0 : 1;
}

#ifdef _WIN32
// A port whose device is not there. Windows refuses the open itself; Wine opens the device of a
// COM port mapped to a missing path and refuses the first call to it (setting the buffer sizes).
// Either way the message is the port table's, with the code and text the system gave.
int CheckOpenError(const std::string& portName) {
  const int n = PortNumber(portName);
  if (n <= 0) return 2;
  const std::string device = "\\\\.\\" + portName;
  std::string expected;
  const HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    expected =
        "Unable to open specified device " + portName + " (" + std::to_string(code) + "), " + SystemErrorText(code);
  } else {
    const bool buffers = SetupComm(h, TVaComm::ReadSize, TVaComm::WriteSize);
    const DWORD code = GetLastError();
    CloseHandle(h);
    if (buffers) {
      Report(false, portName + " is a working port");
      return 1;
    }
    expected = "Error initializing buffers (" + std::to_string(code) + "), " + SystemErrorText(code);
  }

  Win32Comm port;
  port.SetPortNum(n);
  std::string message;
  try {
    port.Open();
    message = "(opened)";
  } catch (const SerialError& e) {
    message = e.what();
  }
  std::printf("open %s: %s\n", portName.c_str(), message.c_str());
  Report(message == expected, "open error of " + portName + " is \"" + expected + "\"");
  Report(!port.IsOpen() && !port.WriteByte(0x55) && port.RxCount() == 0, "a failed open leaves the port closed");
  return g_failures == 0 ? 0 : 1;
}

#endif

// The port is the program's alone while it is open: a second open is refused (Windows refuses it,
// Wine does not; on Linux the port's lock refuses it).
int CheckExclusive(const std::string& portName) {
  const int n = PortNumber(portName);
  if (n <= 0) return 2;
  SystemComm first, second;
  first.SetPortNum(n);
  second.SetPortNum(n);
  first.Open();
  std::string message = "(opened)";
  try {
    second.Open();
  } catch (const SerialError& e) {
    message = e.what();
  }
  std::printf("second open of %s: %s\n", portName.c_str(), message.c_str());
  Report(!second.IsOpen() && message.rfind("Unable to open specified device " + portName + " (", 0) == 0,
         "a port held open is not opened a second time");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "--write-image")
      return recordimage::WriteImageFile(args[1], recordimage::FullStore()) ? 0 : 1;
#ifdef _WIN32
    if (args.size() == 2 && args[0] == "--open-error") return CheckOpenError(args[1]);
#endif
    if (args.size() == 2 && args[0] == "--exclusive") return CheckExclusive(args[1]);
    if (args.size() == 2) return RunCheck(args[0], args[1]);
    if (args.size() == 1) return RunCheck(args[0], {});
  } catch (const std::exception& e) {
    std::printf("FAILED: %s\n", e.what());
    return 1;
  }
#ifdef _WIN32
  std::fprintf(stderr,
               "usage: qelt430-check COMn [IMAGE] | --open-error COMn | --exclusive COMn | --write-image FILE\n");
#else
  std::fprintf(stderr, "usage: qelt430-check COMn [IMAGE] | --exclusive COMn | --write-image FILE\n");
#endif
  return 2;
}
