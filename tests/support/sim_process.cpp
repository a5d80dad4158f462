/*
 * Runs the simulator as a child process in a temporary folder, reads its ready line from a pipe on
 * its standard output, and later stops and reaps it. The destructor kills a process still running,
 * closes the pipe and removes the folder with all it holds.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "wait_for.h"

namespace simtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* SimPath() { return QELT_SIM_PATH; }

std::string MakeTempFolder() {
  // mkdtemp fills in the trailing XXXXXX in place; a failure fails the test.
  char name[] = "/tmp/qelt430-sim-test-XXXXXX";
  const char* made = mkdtemp(name);
  EXPECT_NE(made, nullptr);
  return made ? made : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Overlapping matches count, since the search resumes one character after each hit: "aa" occurs
  // twice in "aaa".
  for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

SimProcess::SimProcess(std::vector<std::string> args, bool asNobody, std::string folder)
    : m_folder(folder.empty() ? MakeTempFolder() : std::move(folder)), m_args(std::move(args)), m_asNobody(asNobody) {}

SimProcess::~SimProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

bool SimProcess::Start() {
  std::string program = SimPath();
  if (m_asNobody) {
    // Lets the ordinary user enter the folder and create the link and log there.
    chmod(m_folder.c_str(), 0777);
    // An ordinary user may not reach the build folder (a checkout in a private folder): the
    // simulator runs from a copy in its own folder, which everyone may enter.
    program = m_folder + "/qelt430-sim";
    std::error_code ec;
    fs::copy_file(SimPath(), program, fs::copy_options::overwrite_existing, ec);
    if (ec || chmod(program.c_str(), 0755) != 0) return false;
  }
  std::vector<std::string> args = {program, "--dir", m_folder, "--log", LogPath()};
  args.insert(args.end(), m_args.begin(), m_args.end());
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program; the dup2 copy on standard output
  // stays, as dup2 clears that flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  m_pid = fork();
  if (m_pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    // Exit code 126 means the switch to an ordinary user failed, 127 that execv failed.
    if (m_asNobody && !BecomeOrdinaryUser()) _exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read sees end of file once the child's output closes.
  close(pipeFds[1]);
  m_out = pipeFds[0];
  std::string line;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < deadline) {
    pollfd p{m_out, POLLIN, 0};
    // The 100 ms poll step lets the deadline be checked while the child prints nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(m_out, &c, 1) != 1) return false;  // ended without the ready line
    if (c != '\n') {
      line += c;
      continue;
    }
    m_ready = line;
    const auto arrow = line.find(" -> ");
    // The ready line must start with "qelt430-sim: COM" and hold " -> "; the text after the arrow
    // is kept as the pseudo-terminal path.
    if (line.rfind("qelt430-sim: COM", 0) != 0 || arrow == std::string::npos) return false;
    m_pts = line.substr(arrow + 4);
    return true;
  }
  return false;
}

int SimProcess::WaitExit(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_pid > 0) {
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      // A process ended by a signal gives 128 plus its number, e.g. 143 for SIGTERM (15).
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

int SimProcess::Stop(int signal) {
  if (m_pid > 0) kill(m_pid, signal);
  return WaitExit();
}

bool SimProcess::WaitLog(const std::string& needle, int times) const {
  // The whole log file is reread on each 5 ms poll, for at most kWaitMs.
  return WaitFor([&] { return Count(Log(), needle) >= times; }, std::chrono::milliseconds(kWaitMs),
                 [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

}  // namespace simtest
