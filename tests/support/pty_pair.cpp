/*
 * Opens a pseudo-terminal pair with openpty and owns both descriptors, closing them on
 * destruction. The test writes to and reads from the master, while the code under test opens the
 * slave by its path.
 */
#include "support/pty_pair.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quarlo_test {

PtyPair::PtyPair(Start start) {
  std::array<char, 256> name{};
  if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  slave_path_ = name.data();
  // System-defaults mode keeps the terminal settings openpty chose. Raw mode applies cfmakeraw to
  // the slave, so bytes pass without translation or echo.
  if (start == Start::kSystemDefaults) return;
  termios raw{};
  tcgetattr(slave_, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
  closeMaster();
  if (slave_ != -1) ::close(slave_);
}

bool PtyPair::send(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = ::write(master_, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

std::string PtyPair::receive(size_t count, std::chrono::milliseconds limit) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<char, 256> chunk{};
  while (received.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    // At most the still-missing byte count is read, so no bytes beyond count are taken from the
    // master.
    const size_t wanted = std::min(chunk.size(), count - received.size());
    const ssize_t got = ::read(master_, chunk.data(), wanted);
    if (got <= 0) break;
    received.append(chunk.data(), static_cast<size_t>(got));
  }
  return received;
}

void PtyPair::closeMaster() {
  // Setting -1 makes a later call, including the destructor's, do nothing.
  if (master_ != -1) ::close(master_);
  master_ = -1;
}

}  // namespace quarlo_test
