// The rc430 program itself, run as the user runs it: a copy of the binary in a folder of its own
// whose COM1 is a pseudo-terminal, so the real termios port and the program start are exercised;
// once on a bare pseudo-terminal, once against qelt430-sim.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "line_speed.h"
#include "serial_termios2.h"
#include "sim_process.h"

namespace {

// Every byte the program sent on COM1, read from the master side within boundMs.
std::vector<unsigned char> Drain(int master, int boundMs) {
  std::vector<unsigned char> bytes;
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, boundMs) > 0 && (p.revents & POLLIN)) {
    unsigned char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

// COM1 linked beside the program, or, for an installed program, in the runtime folder.
class RemoteProgramComOne : public ::testing::TestWithParam<bool> {};

TEST_P(RemoteProgramComOne, SwitchesComOneAndEndsAfterTheNotice) {
  const bool inRuntimeFolder = GetParam();
  int master = -1, slave = -1;
  char slaveName[256] = {};
  ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
  // The slave stays open here as well, so the line survives the program's close and reopen and
  // its last settings can be read from the master side afterwards.

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString program = folder.filePath("rc430");
  ASSERT_TRUE(QFile::copy(RC430_BINARY, program));
  const QString runtime = folder.filePath("run");
  ASSERT_TRUE(QDir().mkpath(runtime + "/qelt430"));
  ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(slaveName),
                          inRuntimeFolder ? runtime + "/qelt430/COM1" : folder.filePath("COM1")));

  QProcess rc430;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtime);
  rc430.setProcessEnvironment(env);
  rc430.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer run;
  run.start();
  rc430.start(program, {});
  ASSERT_TRUE(rc430.waitForStarted(30000));
  ASSERT_TRUE(rc430.waitForFinished(60000)) << "rc430 did not end by itself";
  const qint64 ranMs = run.elapsed();
  EXPECT_EQ(rc430.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(rc430.exitCode(), 0);
  // The delay calibration, then one second of timer and one of sleep after the window is shown.
  EXPECT_GE(ranMs, 1900);

  EXPECT_EQ(Drain(master, 200), std::vector<unsigned char>{0x19});
  EXPECT_EQ(ReadLineSpeed(master), 19200);  // the instrument is left talking at 19200 baud

  close(slave);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(RemoteProgram, RemoteProgramComOne, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "InRuntimeFolder" : "BesideTheProgram";
                         });

// The byte log's lines, and the time stamps (seconds since the simulator started) of those that
// match a pattern.
QStringList LogLines(const simtest::SimProcess& sim) {
  return QString::fromStdString(sim.Log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
QList<double> Stamps(const QStringList& lines, const QString& pattern) {
  const QRegularExpression re("^\\s*([\\d.]+) " + pattern);
  QList<double> stamps;
  for (const QString& line : lines)
    if (const auto m = re.match(line); m.hasMatch()) stamps.append(m.captured(1).toDouble());
  return stamps;
}

TEST(RemoteProgram, LeavesTheSimulatedInstrumentInRemoteModeAt19200) {
  simtest::SimProcess sim({});
  ASSERT_TRUE(sim.Start());
  const QString folder = QString::fromStdString(sim.Folder());
  const QString program = folder + "/rc430";
  ASSERT_TRUE(QFile::copy(RC430_BINARY, program));

  QProcess rc430;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  rc430.setProcessEnvironment(env);
  rc430.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  rc430.start(program, {});
  ASSERT_TRUE(rc430.waitForStarted(30000));
  ASSERT_TRUE(rc430.waitForFinished(60000)) << "rc430 did not end by itself";
  EXPECT_EQ(rc430.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(rc430.exitCode(), 0);
  ASSERT_TRUE(sim.WaitLog("port closed (0 open)", 2));

  // One link byte at 7200 baud and nothing else reached the instrument.
  QStringList lines = LogLines(sim);
  const QList<double> enter = Stamps(lines, "pc>sim 19 7200( |$)");
  EXPECT_EQ(Stamps(lines, "pc>sim ").size(), 1) << sim.Log();
  ASSERT_EQ(enter.size(), 1) << sim.Log();
  // The link byte goes out as the window is shown; the port closes as the program ends: a second
  // of timer and a second of sleep lie between.
  const QList<double> closed = Stamps(lines, "# port closed \\(0 open\\)");
  ASSERT_FALSE(closed.isEmpty());
  EXPECT_GE(closed.last() - enter.first(), 1.9) << sim.Log();
  EXPECT_LE(closed.last() - enter.first(), 10.0) << sim.Log();

  // The instrument answers a memory command at 19200 baud: it is in remote mode.
  const int line = open(sim.Link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  ASSERT_EQ(ApplyLineSettings(line, 19200, 0, 8, 1), 0);
  const unsigned char setAddress = 0x30;
  ASSERT_EQ(write(line, &setAddress, 1), 1);
  EXPECT_TRUE(sim.WaitLog("sim>pc")) << sim.Log();
  lines = LogLines(sim);
  EXPECT_EQ(Stamps(lines, "pc>sim 30 19200$").size(), 1) << sim.Log();
  close(line);
}

}  // namespace
