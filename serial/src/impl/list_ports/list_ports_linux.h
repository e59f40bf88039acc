// Building blocks of serial::list_ports, visible to its tests.
#pragma once

#include <string>
#include <vector>

namespace serial {

std::vector<std::string> globPatterns(const std::vector<std::string>& patterns);
std::string baseName(const std::string& path);
std::string parentDirectory(const std::string& path);
bool pathExists(const std::string& path);
std::string resolvePath(const std::string& path);
std::string readFirstLine(const std::string& path);
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string usbFriendlyName(const std::string& usb_device_dir);
std::string usbHardwareId(const std::string& usb_device_dir);
// Description first, then hardware identification.
std::vector<std::string> sysfsPortInfo(const std::string& device_path);

}  // namespace serial
