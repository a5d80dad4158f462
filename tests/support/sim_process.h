#pragma once
// One run of qelt430-sim in a temporary folder of its own, with its COMn link and byte log there,
// for the tests that drive the simulated instrument on a real pseudo-terminal.

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace simtest {

inline constexpr int kWaitMs = 10'000;  // generous bound for anything the simulator must do
using ::kNobody;

// The path of the qelt430-sim program that the build made.
const char* SimPath();

std::string MakeTempFolder();
std::string ReadFile(const std::string& path);
int Count(const std::string& text, const std::string& needle);

class SimProcess {
 public:
  // args are passed after --dir and --log; folder, when given, is used (and removed) in place of
  // a fresh temporary folder.
  explicit SimProcess(std::vector<std::string> args, bool asNobody = false, std::string folder = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  std::string Folder() const { return m_folder; }
  std::string Link(int port = 1) const { return m_folder + "/COM" + std::to_string(port); }
  std::string LogPath() const { return m_folder + "/sim.log"; }
  std::string Pts() const { return m_pts; }
  std::string Log() const { return ReadFile(LogPath()); }
  pid_t Pid() const { return m_pid; }

  // Starts the simulator and waits for its ready line. False if it ended first.
  bool Start();
  // The exit status once the process has ended by itself, or -1 after the bound.
  int WaitExit(int timeoutMs = kWaitMs);
  int Stop(int signal = 15 /* SIGTERM */);
  // Waits until the byte log holds `needle` at least `times` times.
  bool WaitLog(const std::string& needle, int times = 1) const;

 private:
  std::string m_folder;
  std::vector<std::string> m_args;
  bool m_asNobody;
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_ready;
  std::string m_pts;
};

}  // namespace simtest
