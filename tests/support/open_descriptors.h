#pragma once

// Counting the descriptors the code under test owns. A count of every entry of
// /proc/self/fd is not that: a runtime can hold one of its own for a moment
// while other threads run (UndefinedBehaviorSanitizer's vptr check opens a pipe
// to test whether memory can be read). So count only the entries that name
// what the code opens: a socket, a device file.

#include <dirent.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quarlo_test {

// The open descriptors of this process whose target (what readlink shows for
// /proc/self/fd/N: a path, or "socket:[inode]") satisfies `names`.
inline size_t openDescriptorsNaming(const std::function<bool(const std::string&)>& names) {
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return count;
  while (const dirent* entry = readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[256];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    // "." and "..", and a descriptor closed since the listing, name nothing.
    if (length > 0 && names(std::string(target, static_cast<size_t>(length)))) ++count;
  }
  closedir(dir);
  return count;
}

inline size_t openSockets() {
  return openDescriptorsNaming(
      [](const std::string& target) { return target.rfind("socket:", 0) == 0; });
}

}  // namespace quarlo_test
