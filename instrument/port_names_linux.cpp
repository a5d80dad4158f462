/*
 * Turns port names such as COM3 into device files under a set of folder roots, lists the serial
 * devices present, and builds the texts the port dialog and the open errors show. The roots are
 * the system's unless SetPortFolder or SetPortRoots put an override in a function-local static,
 * which the one-argument ResolvePortDevice reads on every call. SerialDevices counts a device once
 * by its canonical path, so a by-id link and the ttyUSB it points at are one entry. Each lookup
 * scans the folders anew; nothing is cached.
 */
#include "port_names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "misc.h"
#include "serial_port.h"

namespace fs = std::filesystem;

namespace {

// Empty means the system's roots are in force.
std::optional<PortRoots>& RootsOverride() {
  static std::optional<PortRoots> roots;
  return roots;
}

std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder yields the bare name; a trailing '/' is not doubled, so "/dev/" and "/dev"
  // both give "/dev/ttyS0".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// A file, or a link whose target is there. A link to a device that is gone does not count.
bool Present(const std::string& path) {
  std::error_code ec;
  // exists follows links, so a dangling link is not present; the error_code form gives false
  // instead of throwing.
  return fs::exists(path, ec);
}

// The number after `prefix` in a device name ("ttyUSB12" -> 12), or -1 for any other name.
long DeviceNumber(const std::string& name, const std::string& prefix) {
  // The name must be longer than the prefix, so "ttyUSB" alone gives -1, as does "ttyUSB1a"; the
  // bound stops the number before it can overflow.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100000) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The devices `prefix`N present in the device folder, in numeric order.
std::vector<std::pair<long, std::string>> NumberedDevices(const std::string& dev, const std::string& prefix) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code ec;
  // A missing or unreadable folder sets ec and yields no entries.
  for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long n = DeviceNumber(name, prefix);
    if (n >= 0 && Present(it->path().string())) found.emplace_back(n, it->path().string());
  }
  // Pairs sort by number first, so ttyUSB2 comes before ttyUSB10, unlike in name order.
  std::sort(found.begin(), found.end());
  return found;
}

// The device a path finally stands for, to tell a by-id name and its ttyUSB device apart from
// another device.
std::string Identity(const std::string& path) {
  std::error_code ec;
  // canonical follows every link; when that fails, the path itself serves as the identity.
  const fs::path real = fs::canonical(path, ec);
  return ec ? path : real.string();
}

// The UART type the kernel reports for a ttyS port; 0 (none) when it cannot be read.
long UartType(const std::string& sys, const std::string& name) {
  std::ifstream in(Join(sys, "class/tty/" + name + "/type"));
  long type = 0;
  // An unreadable file or a non-number gives 0, which leaves that ttyS port out.
  if (!(in >> type)) return 0;
  return type;
}

// The number of a port name "COMn", or 0 for any other name.
int ComNumber(const std::string& portName) {
  const long n = DeviceNumber(portName, "COM");
  // Only COM1 to COM999 count; "COM3" gives 3, while "COM0" and "COM1000" give 0.
  return n >= 1 && n < 1000 ? static_cast<int>(n) : 0;
}

}  // namespace

PortRoots SystemPortRoots() {
  PortRoots roots{ProgramFolder(), {}, "/dev", "/sys"};
  // The runtime folder is the desktop's own; a relative or empty value is no such folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    roots.RuntimeFolder = runtime;
  return roots;
}

std::vector<std::string> SerialDevices(const PortRoots& roots) {
  std::vector<std::string> devices;
  // Without a device folder the list is empty, so no COMn resolves by number.
  if (roots.DevFolder.empty()) return devices;
  std::set<std::string> counted;

  const std::string byId = Join(roots.DevFolder, "serial/by-id");
  std::vector<std::string> named;
  std::error_code ec;
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec))
    if (Present(it->path().string())) named.push_back(it->path().string());
  std::sort(named.begin(), named.end());
  for (const std::string& d : named) {
    devices.push_back(d);
    counted.insert(Identity(d));
  }

  // insert(...).second is false when the same canonical device is already listed, such as a
  // ttyUSB0 that a by-id link points at.
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const auto& [n, path] : NumberedDevices(roots.DevFolder, prefix))
      if (counted.insert(Identity(path)).second) devices.push_back(path);

  for (const auto& [n, path] : NumberedDevices(roots.DevFolder, "ttyS"))
    if (UartType(roots.SysFolder, "ttyS" + std::to_string(n)) != 0 && counted.insert(Identity(path)).second)
      devices.push_back(path);
  return devices;
}

std::string ResolvePortDevice(const std::string& portName, const PortRoots& roots) {
  // A path is returned as given, even if nothing is there.
  if (portName.find('/') != std::string::npos) return portName;
  if (!roots.ProgramFolder.empty()) {
    const std::string beside = Join(roots.ProgramFolder, portName);
    if (Present(beside)) return beside;
  }
  if (!roots.RuntimeFolder.empty()) {
    const std::string linked = Join(Join(roots.RuntimeFolder, RuntimeLinkFolder), portName);
    if (Present(linked)) return linked;
  }
  // COMn is a 1-based index into the list: COM1 is devices[0], while COM5 with three devices falls
  // through to "".
  if (const int n = ComNumber(portName); n > 0) {
    const std::vector<std::string> devices = SerialDevices(roots);
    if (static_cast<size_t>(n) <= devices.size()) return devices[static_cast<size_t>(n - 1)];
  }
  return {};
}

std::string ResolvePortDevice(const std::string& portName) {
  // Without an override the system's roots are worked out again on each call.
  return ResolvePortDevice(portName, RootsOverride() ? *RootsOverride() : SystemPortRoots());
}

void SetPortFolder(const std::string& folder) {
  if (folder.empty())
    RootsOverride().reset();
  else
    RootsOverride() = PortRoots{folder.back() == '/' ? folder : folder + '/', {}, {}, {}};
}

void SetPortRoots(const PortRoots& roots) { RootsOverride() = roots; }

// Under roots set by SetPortRoots this is their ProgramFolder, which may be empty.
std::string PortFolder() { return RootsOverride() ? RootsOverride()->ProgramFolder : ProgramFolder(); }

std::string ShownDevice(const std::string& device) {
  if (device.empty()) return "(none)";
  const fs::path path(device);
  // A by-id entry is shown by its file name alone.
  if (path.parent_path().filename() == "by-id" && path.parent_path().parent_path().filename() == "serial")
    return path.filename().string();
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  // Anything that is not a readable link is shown by its path.
  if (ec) return device;
  // A relative target is resolved against the link's folder, so "../../ttyUSB0" under
  // /dev/serial/by-id becomes /dev/ttyUSB0.
  return (target.is_absolute() ? target : (path.parent_path() / target).lexically_normal()).string();
}

std::string OpenFailureDetail(const std::string& portName, const SerialError& e) {
  // When the error carries no device, the name is resolved again under the roots in force.
  const std::string device = e.Device().empty() ? ResolvePortDevice(portName) : e.Device();
  std::string why;
  switch (e.Code()) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      why = "no such device";
      break;
    case EACCES:
    case EPERM:
      why = "permission denied; is the user in the dialout group?";
      break;
    case EBUSY:
    case EWOULDBLOCK:
      why = "in use by another program";
      break;
    default:
      // The first letter is lowered to read on after "COM1: ", so "Timeout" becomes "timeout".
      why = e.Reason().empty() ? std::string(e.what()) : e.Reason();
      if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  }
  // With no device the text is "COM3: no such device".
  if (device.empty()) return portName + ": " + why;
  return portName + " (" + ShownDevice(device) + "): " + why;
}
