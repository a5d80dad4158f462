// Port names against a fake machine: a program folder, a runtime folder, a device folder and the
// kernel's tty information, all in a temporary folder, never the machine's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link_state_guard.h"
#include "misc.h"
#include "serial_port.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fake machine, built in SetUp and removed in TearDown. Roots() points the
// code under test at it, so the real /dev and /sys are never listed.
class PortNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at once apart. remove_all first
    // clears a tree left by a run that never reached TearDown.
    m_root = fs::temp_directory_path() / ("qelt-ports-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    for (const char* f : {"bin", "run/qelt430", "dev/serial/by-id", "sys/class/tty"})
      fs::create_directories(m_root / f);
    // Two USB adapters (one with a by-id name and a number above 9), a modem, four ttyS of which two
    // have a UART.
    for (const char* d : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS3"})
      Touch(m_root / "dev" / d);
    // The by-id link is relative, so it resolves from dev/serial/by-id to dev/ttyUSB1. The second
    // points at a ttyUSB9 that is never created: a dangling link the listing must skip.
    fs::create_symlink("../../ttyUSB1", m_root / "dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
    fs::create_symlink("../../ttyUSB9", m_root / "dev/serial/by-id/usb-Prolific_gone-if00-port0");
    // Only ttyS0 and ttyS3 get a nonzero type, and the expected listing keeps just those two, so a
    // type of 0 counts as no UART.
    for (const auto& [n, type] : {std::pair{0, "4"}, {1, "0"}, {2, "0"}, {3, "4"}}) {
      fs::create_directories(m_root / "sys/class/tty" / ("ttyS" + std::to_string(n)));
      std::ofstream(m_root / "sys/class/tty" / ("ttyS" + std::to_string(n)) / "type") << type << "\n";
    }
  }
  void TearDown() override { fs::remove_all(m_root); }

  // The temporary stream creates an empty file and closes it at the end of the statement.
  static void Touch(const fs::path& p) { std::ofstream{p}; }
  std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
  // The runtime root is run, not run/qelt430: the resolution test puts its links in run/qelt430,
  // so the code under test adds that subfolder.
  PortRoots Roots() const { return {Path("bin"), Path("run"), Path("dev"), Path("sys")}; }

  fs::path m_root;
  const LinkStateGuard m_kept;
};

// Seven devices are listed. The by-id name stands in for ttyUSB1, which is not listed again, and
// the dangling link is left out. USB numbers sort by value, so 10 follows 2, and ttyS1 and ttyS2
// drop out for their type 0.
TEST_F(PortNames, SerialDevicesAreNumberedByIdThenUsbThenModemsThenUarts) {
  EXPECT_EQ(SerialDevices(Roots()),
            (std::vector<std::string>{Path("dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"), Path("dev/ttyUSB0"),
                                      Path("dev/ttyUSB2"), Path("dev/ttyUSB10"), Path("dev/ttyACM0"), Path("dev/ttyS0"),
                                      Path("dev/ttyS3")}));
  // An empty or missing device folder gives no devices and no error. Without sys the five left are
  // the by-id name, three USB adapters and the modem.
  PortRoots bare = Roots();
  bare.DevFolder.clear();
  EXPECT_TRUE(SerialDevices(bare).empty());
  bare.DevFolder = Path("nosuch");
  EXPECT_TRUE(SerialDevices(bare).empty());
  bare.DevFolder = Path("dev");
  bare.SysFolder = Path("nosuch");  // no UART type known: no ttyS at all
  EXPECT_EQ(SerialDevices(bare).size(), 5u);
}

TEST_F(PortNames, LinkBesideTheProgramThenRuntimeLinkThenTheNthDevice) {
  fs::create_symlink(Path("dev/ttyACM0"), m_root / "bin/COM1");
  fs::create_symlink(Path("dev/ttyUSB2"), m_root / "run/qelt430/COM1");
  fs::create_symlink(Path("dev/ttyUSB2"), m_root / "run/qelt430/COM2");
  fs::create_symlink(Path("dev/gone"), m_root / "bin/COM3");          // a simulator that has ended
  fs::create_symlink(Path("dev/gone"), m_root / "run/qelt430/COM4");  // the same in the runtime folder
  Touch(m_root / "bin/COM5");                                         // a plain file is taken as it is

  const PortRoots roots = Roots();
  // Each COMn is looked up in turn: a link of that name beside the program, then one in the
  // runtime folder, then the nth entry of the device listing, counted from 1. The link itself is
  // returned, not its target. A link whose target is gone is passed over, so COM3 falls to the
  // third device, ttyUSB2, and COM4 to the fourth, ttyUSB10. COM8 is beyond the seven devices,
  // COM0 and LPT1 match nothing, and a path is returned as given.
  const struct {
    const char* name;
    std::string device;
  } cases[] = {
      {"COM1", Path("bin/COM1")},
      {"COM2", Path("run/qelt430/COM2")},
      {"COM3", Path("dev/ttyUSB2")},
      {"COM4", Path("dev/ttyUSB10")},
      {"COM5", Path("bin/COM5")},
      {"COM7", Path("dev/ttyS3")},
      {"COM8", ""},
      {"COM0", ""},
      {"LPT1", ""},
      {"/dev/ttyUSB7", "/dev/ttyUSB7"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePortDevice(c.name, roots), c.device) << c.name;

  // Without a runtime folder the runtime COM2 link is not seen, so COM2 becomes the second device,
  // ttyUSB0.
  PortRoots noRuntime = roots;
  noRuntime.RuntimeFolder.clear();  // XDG_RUNTIME_DIR not set
  EXPECT_EQ(ResolvePortDevice("COM2", noRuntime), Path("dev/ttyUSB0"));
}

// With the by-id folder gone as well, the single adapter is the whole listing: COM1 is that
// adapter and COM2 finds nothing.
TEST_F(PortNames, OneAdapterIsComOne) {
  fs::remove_all(m_root / "dev");
  fs::create_directories(m_root / "dev");
  Touch(m_root / "dev/ttyUSB0");
  EXPECT_EQ(ResolvePortDevice("COM1", Roots()), Path("dev/ttyUSB0"));
  EXPECT_EQ(ResolvePortDevice("COM2", Roots()), "");
}

TEST_F(PortNames, RuntimeFolderIsTheDesktopsOwn) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied into a string because a later setenv may overwrite the storage getenv
  // returned. It is put back at the end, or unset if it was unset.
  const std::string before = saved ? saved : "";
  // Only an absolute path becomes the runtime folder; empty, relative and unset values all give an
  // empty one, and the other three roots stay the same in every case.
  for (const auto& [value, folder] : {std::pair<const char*, std::string>{"/run/user/1000", "/run/user/1000"},
                                      {"", ""},
                                      {"relative/run", ""},
                                      {nullptr, ""}}) {
    if (value)
      setenv("XDG_RUNTIME_DIR", value, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    const PortRoots roots = SystemPortRoots();
    EXPECT_EQ(roots.RuntimeFolder, folder) << (value ? value : "unset");
    EXPECT_EQ(roots.ProgramFolder, ProgramFolder());
    EXPECT_EQ(roots.DevFolder, "/dev");
    EXPECT_EQ(roots.SysFolder, "/sys");
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// Setting only the port folder narrows resolution to that folder, which PortFolder() reports with
// a trailing slash. COM2 does not fall back to devices until SetPortRoots names a device folder,
// where the second device is ttyUSB0. An empty port folder goes back to the program's own.
TEST_F(PortNames, PortFolderAloneStandsForTheMachine) {
  fs::create_symlink(Path("dev/ttyUSB0"), m_root / "bin/COM1");
  SetPortFolder(Path("bin"));
  EXPECT_EQ(PortFolder(), Path("bin") + "/");
  EXPECT_EQ(ResolvePortDevice("COM1"), Path("bin/COM1"));
  EXPECT_EQ(ResolvePortDevice("COM2"), "") << "no device of the machine leaks into a test's folder";
  SetPortRoots(Roots());
  EXPECT_EQ(ResolvePortDevice("COM2"), Path("dev/ttyUSB0"));
  SetPortFolder({});
  EXPECT_EQ(PortFolder(), ProgramFolder());
}

// A by-id link is shown by its own name and any other link by its target made absolute, so
// ../dev/ttyACM0 from bin gives dev/ttyACM0 under the root. A plain device is shown by its path
// and an empty path as (none).
TEST_F(PortNames, DevicesAreShownByTheirByIdNameOrTheirTarget) {
  fs::create_symlink(Path("dev/ttyUSB0"), m_root / "bin/COM1");
  fs::create_symlink("../dev/ttyACM0", m_root / "bin/COM2");
  EXPECT_EQ(ShownDevice(Path("dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0")),
            "usb-FTDI_FT232R_A50285BI-if00-port0");
  EXPECT_EQ(ShownDevice(Path("bin/COM1")), Path("dev/ttyUSB0"));
  EXPECT_EQ(ShownDevice(Path("bin/COM2")), Path("dev/ttyACM0"));
  EXPECT_EQ(ShownDevice(Path("dev/ttyS0")), Path("dev/ttyS0"));
  EXPECT_EQ(ShownDevice(""), "(none)");
}

// The link's target /dev/ttyUSB0 is only read, to name the device in the message. A permission
// error adds the group hint, and a missing device with no path gives the name alone.
TEST_F(PortNames, OpenFailureNamesTheDeviceOrItsAbsence) {
  fs::create_symlink("/dev/ttyUSB0", m_root / "bin/COM1");
  SetPortFolder(Path("bin"));
  EXPECT_EQ(OpenFailureDetail("COM1", OpenError("COM1", EACCES, Path("bin/COM1"))),
            "COM1 (/dev/ttyUSB0): permission denied; is the user in the dialout group?");
  EXPECT_EQ(OpenFailureDetail("COM3", OpenError("COM3", ENOENT, "")), "COM3: no such device");
}

}  // namespace
