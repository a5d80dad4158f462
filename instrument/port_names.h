#pragma once
// Port names on Linux: which device file COM1 to COM8 stand for.
//
// COMn is, in this order:
//   1. the file or link COMn in the program's own folder (a link the user or the simulator made
//      beside a program in a build folder);
//   2. the link COMn in $XDG_RUNTIME_DIR/qelt430/ (where the simulator links for an installed
//      program; skipped when XDG_RUNTIME_DIR is not set);
//   3. the n-th serial device present: the entries of /dev/serial/by-id/ sorted by name, then the
//      /dev/ttyUSB* and then the /dev/ttyACM* not already counted, each in numeric order, then the
//      /dev/ttyS* that have a UART (/sys/class/tty/ttySk/type not 0; a port is never opened just to
//      ask, as opening raises its modem lines).
// A link whose target is gone (an adapter pulled out, a simulator that has ended) is skipped.

#include <string>
#include <vector>

class SerialError;

// The folders the rule looks in. An empty folder is left out of the rule.
struct PortRoots {
  std::string ProgramFolder;  // the folder of links beside the program
  std::string RuntimeFolder;  // the desktop's runtime folder ($XDG_RUNTIME_DIR)
  std::string DevFolder;      // the device folder, normally /dev
  std::string SysFolder;      // the kernel's device information, normally /sys
};

// The roots of the running program: its own folder, $XDG_RUNTIME_DIR, /dev and /sys.
PortRoots SystemPortRoots();

// The folder below the runtime folder where the simulator links COMn for an installed program.
inline constexpr const char* RuntimeLinkFolder = "qelt430";

// The serial devices present, in the order of the rule's third step: by-id names for the adapters
// that have one, device paths for the others.
std::vector<std::string> SerialDevices(const PortRoots& roots);

// The device a port name stands for under the given roots, or "" when there is none. A name with
// a '/' is a path already and stands for itself.
std::string ResolvePortDevice(const std::string& portName, const PortRoots& roots);
// The same under the roots in force (the system's unless a folder was set below).
std::string ResolvePortDevice(const std::string& portName);

// Looks up port names in this folder alone, as though it held all the ports of the machine (a
// test's or a benchmark's own simulator); an empty folder restores the system's roots.
void SetPortFolder(const std::string& folder);
// Looks up port names under these roots; SetPortFolder({}) restores the system's.
void SetPortRoots(const PortRoots& roots);
// The folder where port names are looked up first.
std::string PortFolder();

// How the port dialog shows a device: a by-id name without its folder, a link by what it points
// at, anything else by its path; "(none)" for no device.
std::string ShownDevice(const std::string& device);

// A short explanation of why a port would not open, for the user: "COM1 (/dev/ttyUSB0): permission
// denied; is the user in the dialout group?", or "COM3: no such device" when no device stands for
// the name.
std::string OpenFailureDetail(const std::string& portName, const SerialError& e);
