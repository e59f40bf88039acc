/*
 * Finds serial devices by globbing a fixed list of /dev name patterns and describes each one from
 * sysfs. list_ports hands every matched path to sysfsPortInfo, which looks under
 * /sys/class/tty/<name>/device. For ttyUSB and ttyACM names it climbs from the resolved link to
 * the USB device and reads its descriptor files; other names use the device's id file. The helpers
 * turn a missing file or a failed call into an empty string, and sysfsPortInfo then substitutes
 * the base name or "n/a", so absent sysfs data never throws.
 */
#include "serial/src/impl/list_ports/list_ports_linux.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>

#include "serial/serial.h"

namespace serial {

// The first call fills found afresh and each later one appends with GLOB_APPEND, so one globfree
// releases everything. glob sorts each pattern's matches, and the patterns keep their listed
// order. An empty list returns before glob or globfree touch the empty struct.
std::vector<std::string> globPatterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> paths;
  if (patterns.empty()) return paths;
  glob_t found{};
  int flags = 0;
  for (const std::string& pattern : patterns) {
    // A pattern without matches or with a read error adds nothing; the others still count.
    glob(pattern.c_str(), flags, nullptr, &found);
    flags = GLOB_APPEND;
  }
  for (size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path with no slash comes back unchanged, and a slash only at the start gives "/". So
// "/sys/a/b" gives "/sys/a", "/dev" gives "/", and an empty path stays empty.
std::string parentDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string resolvePath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string readFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (file) std::getline(file, line);
  return line;
}

// vsnprintf reports the full length it needed, so output that did not fit is retried with exactly
// that length plus the terminator: 300 characters fail at 256, then fit at 301. The va_list is
// restarted on each attempt because vsnprintf consumes it. An encoding error, a failed allocation
// or six failed attempts give an empty string.
std::string formatText(const char* format, ...) {
  constexpr int kMaxAttempts = 6;
  size_t capacity = 256;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::vector<char> buffer;
    try {
      buffer.resize(capacity);
    } catch (const std::bad_alloc&) {
      return std::string();
    }
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer.data(), capacity, format, args);
    va_end(args);
    if (needed < 0) return std::string();
    if (static_cast<size_t>(needed) < capacity) return std::string(buffer.data(), needed);
    capacity = static_cast<size_t>(needed) + 1;
  }
  return std::string();
}

std::string usbFriendlyName(const std::string& usb_device_dir) {
  const std::string manufacturer = readFirstLine(usb_device_dir + "/manufacturer");
  const std::string product = readFirstLine(usb_device_dir + "/product");
  const std::string serial_number = readFirstLine(usb_device_dir + "/serial");
  // The result is empty only when all three files are missing or empty, so the caller falls back
  // to the base name. A missing middle part leaves a double space, e.g. "M  S".
  if (manufacturer.empty() && product.empty() && serial_number.empty()) return std::string();
  return formatText("%s %s %s", manufacturer.c_str(), product.c_str(), serial_number.c_str());
}

std::string usbHardwareId(const std::string& usb_device_dir) {
  std::string serial_number = readFirstLine(usb_device_dir + "/serial");
  if (!serial_number.empty()) serial_number = formatText("SNR=%s", serial_number.c_str());
  const std::string vendor = readFirstLine(usb_device_dir + "/idVendor");
  const std::string product = readFirstLine(usb_device_dir + "/idProduct");
  // Vendor "abcd", product "1234" and serial "S" give "USB VID:PID=abcd:1234 SNR=S"; without a
  // serial the text ends in a space.
  return formatText("USB VID:PID=%s:%s %s", vendor.c_str(), product.c_str(), serial_number.c_str());
}

std::vector<std::string> sysfsPortInfo(const std::string& device_path) {
  const std::string name = baseName(device_path);
  std::string description;
  std::string hardware_id;
  const std::string device_dir = formatText("/sys/class/tty/%s/device", name.c_str());

  const bool usb_serial = name.compare(0, 6, "ttyUSB") == 0;
  if (usb_serial || name.compare(0, 6, "ttyACM") == 0) {
    // A usb-serial port sits below its USB interface, an ACM port is the interface itself; the
    // descriptor strings live in the USB device, one level above the interface.
    std::string usb_device_dir = parentDirectory(resolvePath(device_dir));
    if (usb_serial) usb_device_dir = parentDirectory(usb_device_dir);
    // If resolvePath failed, the parent is empty and pathExists fails, so no USB files are read
    // and both fallbacks apply.
    if (pathExists(usb_device_dir)) {
      description = usbFriendlyName(usb_device_dir);
      hardware_id = usbHardwareId(usb_device_dir);
    }
  } else {
    const std::string id_file = device_dir + "/id";
    if (pathExists(id_file)) hardware_id = readFirstLine(id_file);
  }

  if (description.empty()) description = name;
  if (hardware_id.empty()) hardware_id = "n/a";
  return {description, hardware_id};
}

std::vector<PortInfo> list_ports() {
  const std::vector<std::string> paths = globPatterns(
      {"/dev/ttyACM*", "/dev/ttyS*", "/dev/ttyUSB*", "/dev/tty.*", "/dev/cu.*", "/dev/rfcomm*"});
  std::vector<PortInfo> ports;
  ports.reserve(paths.size());
  for (const std::string& path : paths) {
    std::vector<std::string> info = sysfsPortInfo(path);
    ports.push_back(PortInfo{path, std::move(info[0]), std::move(info[1])});
  }
  return ports;
}

}  // namespace serial
