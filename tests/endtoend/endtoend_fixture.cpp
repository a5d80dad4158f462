#include "endtoend_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "main430.h"
#include "mem_grid.h"
#include "memory_image.h"
#include "misc.h"
#include "pulskin.h"
#include "records.h"
#include "ser_io32.h"
#include "serial_port.h"
#include "uni_ctrl.h"

namespace endtoend {

namespace {

// A test that is still running after this long hangs: the simulator is killed with it, so that
// no instrument is left behind on a pseudo-terminal.
constexpr auto kHangBound = std::chrono::seconds(150);
std::atomic<pid_t> g_simPid{-1};

class Watchdog {
 public:
  Watchdog() : m_thread([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, kHangBound, [this] { return m_done; })) return;
    std::fprintf(stderr, "end-to-end test still running after %lld s: it hangs\n",
                 static_cast<long long>(kHangBound.count()));
    if (const pid_t pid = g_simPid.load(); pid > 0) kill(pid, SIGKILL);
    std::_Exit(3);
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

std::unique_ptr<Watchdog> g_watchdog;

// The calibration of every start-up: the program's own, run once in this test program; every later
// start-up takes the count it measured, as a program started afresh on this machine would.
void MeasuredCalibration() {
  static const std::int32_t loops = [] {
    LoopsPerMs = 100000;  // as in a new process
    CalibrateDelay();
    return LoopsPerMs;
  }();
  LoopsPerMs = loops;
}

// The simulator's folder, with its link and its byte log, in memory where the system has such a
// file system: a log write that waits for a busy disk would keep the instrument from answering in
// time.
std::string MakeSimFolder() {
  char name[] = "/dev/shm/qelt430-e2e-XXXXXX";
  if (const char* made = mkdtemp(name)) return made;
  return simtest::MakeTempFolder();
}

}  // namespace

std::vector<Byte> AddressBytes(int line) {
  return {static_cast<Byte>(Command::SetAddressBase + (line >> 8)), static_cast<Byte>(line & 0xFF)};
}

std::vector<Byte> MemoryTestBytes() {
  // Ten values written into cell 0 of the test lines, then read back from them.
  std::vector<Byte> b = AddressBytes(MemoryMap::TestLine);
  b.push_back(Command::ReadAtBase);
  for (Byte i = 1; i <= MemoryMap::TestLines; ++i) b.insert(b.end(), {Command::WriteNext, i});
  const std::vector<Byte> readBack = AddressBytes(MemoryMap::TestLine);
  b.insert(b.end(), readBack.begin(), readBack.end());
  b.push_back(Command::ReadAtBase);
  b.insert(b.end(), MemoryMap::TestLines, Command::ReadNext);
  return b;
}

std::vector<LogLine> ParseLog(const std::string& log) {
  std::vector<LogLine> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string time, what;
    words >> time >> what;
    LogLine l;
    if (what == "#") {
      l.kind = LogLine::Note;
      std::getline(words >> std::ws, l.text);
    } else if (what == "pc>sim" || what == "sim>pc") {
      l.kind = what == "pc>sim" ? LogLine::ToSim : LogLine::FromSim;
      std::string hex;
      words >> hex >> l.speed;
      l.value = static_cast<Byte>(std::stoi(hex, nullptr, 16));
      std::getline(words >> std::ws, l.text);
    } else {
      continue;
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<Byte> PcBytes(const std::vector<LogLine>& log) {
  std::vector<Byte> b;
  for (const LogLine& l : log)
    if (l.kind == LogLine::ToSim) b.push_back(l.value);
  return b;
}

std::vector<int> PcSpeeds(const std::vector<LogLine>& log) {
  std::vector<int> s;
  for (const LogLine& l : log)
    if (l.kind == LogLine::ToSim) s.push_back(l.speed);
  return s;
}

size_t Find(const std::vector<Byte>& bytes, const std::vector<Byte>& run, size_t from) {
  const auto it =
      std::search(bytes.begin() + static_cast<long>(std::min(from, bytes.size())), bytes.end(), run.begin(), run.end());
  return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

QList<QStringList> RecordRows(const InstrumentModel& memory) {
  const auto line = [&memory](int n) {
    std::array<Byte, MemoryMap::CellsPerLine> cells{};
    for (int c = 0; c < MemoryMap::CellsPerLine; ++c) cells[static_cast<size_t>(c)] = memory.Cell(n, c);
    return cells;
  };
  QList<QStringList> rows;
  for (int k = 0; k < memory.RecordCount(); ++k) {
    const int first = MemoryMap::FirstRecordLine + 2 * k;
    QStringList row;
    for (const std::string& t : RecordTexts(MeasurementRecord::FromLines(line(first), line(first + 1))))
      row.append(QString::fromStdString(t));
    rows.append(row);
  }
  return rows;
}

void EndToEnd::SetUp() {
  g_watchdog = std::make_unique<Watchdog>();
  Folder = MakeSimFolder();
  SetPortFolder(Folder);
  NewWindows();
}

void EndToEnd::TearDown() {
  if (HasFailure() && Sim) {
    // The simulator's byte log goes with its folder: keep it for the diagnosis.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
      if (c == '/') c = '_';
    const std::string kept = "/tmp/qelt430-e2e-" + name + ".log";
    std::error_code ec;
    std::filesystem::copy_file(Sim->LogPath(), kept, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::fprintf(stderr, "the simulator's byte log is kept in %s\n", kept.c_str());
  }
  DropWindows();
  if (Sim) {
    Sim.reset();  // removes its folder
  } else {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  g_simPid = -1;
  g_watchdog.reset();
}

void EndToEnd::NewWindows() {
  DropWindows();
  m_prompts = std::make_unique<FakePrompts>();
  auto port = std::make_unique<TermiosComm>();
  Window = std::make_unique<Ttrans430form>(std::move(port), *m_prompts, &MeasuredCalibration);
  Kinetics = std::make_unique<TForm1>();
  Window->SetKineticsForm(Kinetics.get());
  if (WindowsMade) WindowsMade();
}

void EndToEnd::DropWindows() {
  if (Window && Window->State() == Ttrans430form::TState::Ready) Window->close();
  Window.reset();
  Kinetics.reset();
}

void EndToEnd::StartSim(std::vector<std::string> args) {
  if (Sim) {
    // A second instrument in the same test: a folder of its own, as the first one's goes with it.
    Sim.reset();
    Folder = MakeSimFolder();
    SetPortFolder(Folder);
  }
  args.insert(args.end(), {"--save", Folder + "/memory.img"});
  Sim = std::make_unique<simtest::SimProcess>(std::move(args), false, Folder);
  ASSERT_TRUE(Sim->Start());
  g_simPid = Sim->Pid();
}

bool EndToEnd::Start(int port) {
  m_prompts->Port = port;
  const bool connected = Window->FormShow();
  if (connected) Window->show();
  return connected;
}

InstrumentModel EndToEnd::StopSim() {
  InstrumentModel memory;
  if (!Sim) return memory;
  if (Sim->WaitExit(0) < 0) Sim->Stop();
  try {
    LoadImageFile(memory, Folder + "/memory.img");
  } catch (const ImageError& e) {
    ADD_FAILURE() << "the simulator's saved memory: " << e.what();
  }
  return memory;
}

std::vector<LogLine> EndToEnd::Log() const { return Sim ? ParseLog(Sim->Log()) : std::vector<LogLine>{}; }

QList<QStringList> EndToEnd::Table() const { return Window->MemGrid->Texts(); }

}  // namespace endtoend
