// Reading a firmware file within a bound.

#include "maintenance/flash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <streambuf>

#include "devices/scope_guard.h"

namespace firmware_update {

namespace {

using Outcome = FlashFile::Outcome;

// The bytes read, as a stream for the HEX reader without a second copy of them.
class ReadOnlyBuffer : public std::streambuf {
 public:
  explicit ReadOnlyBuffer(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
};

FlashFile loaded(std::string text = {}) {
  FlashFile file{Outcome::kLoaded, {}};
  ReadOnlyBuffer buffer(text);
  std::istream in(&buffer);
  file.image.read(in);
  return file;
}

FlashFile refused(Outcome outcome) { return FlashFile{outcome, {}}; }

bool tooLarge(std::uintmax_t size, std::uintmax_t largest) { return size > largest; }

}  // namespace

FlashFile loadFlashFile(const std::string& path, std::uintmax_t largest) {
  // The system reads a path up to its first NUL byte; the file named by the
  // part before one is not the file asked for.
  if (path.find('\0') != std::string::npos) return refused(Outcome::kInvalidPath);
  // Looking before opening keeps a device node from being opened at all: a
  // serial port, for one, changes its modem lines when it is.
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) return loaded();
  if (!S_ISREG(named.st_mode)) return refused(Outcome::kNotRegular);

  // The path may name something else by now. O_NONBLOCK keeps open() from
  // waiting for the writer of a FIFO put in its place, and what was opened
  // is checked again on the descriptor that is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return loaded();
  const ScopeExit close_fd([fd] { close(fd); });
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return loaded();
  if (!S_ISREG(opened.st_mode)) return refused(Outcome::kNotRegular);
  const auto size = static_cast<std::uintmax_t>(opened.st_size);
  if (tooLarge(size, largest)) return refused(Outcome::kTooLarge);

  // The size is a hint only: a file that grows while it is read, or one that
  // reports 0 (those under /proc), is bounded by the bytes read, one past
  // the bound at most.
  std::string text;
  text.reserve(static_cast<size_t>(size));
  char chunk[1 << 16];
  while (!tooLarge(text.size(), largest)) {
    const std::uintmax_t wanted =
        std::min<std::uintmax_t>(sizeof(chunk), largest + 1 - text.size());
    const ssize_t got = read(fd, chunk, static_cast<size_t>(wanted));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return loaded();  // as a file that cannot be read
    if (got == 0) return loaded(std::move(text));
    text.append(chunk, static_cast<size_t>(got));
  }
  return refused(Outcome::kTooLarge);
}

}  // namespace firmware_update
