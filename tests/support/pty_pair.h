// A pseudo-terminal pair for tests: the slave is a real serial device for the port under test,
// the master plays the device on the other end of the line.
#pragma once

#include <chrono>
#include <string>

#include "support/wait_until.h"

namespace quarlo_test {

class PtyPair {
 public:
  // How the slave starts. Raw: bytes cross unchanged even before the port under test configures
  // it. System defaults: cooked, as a real adapter's port starts (a carriage return arrives as a
  // line feed, input is echoed), for tests of what the port's own configuration must undo.
  enum class Start { kRaw, kSystemDefaults };

  // Fails the calling test (ADD_FAILURE) when openpty fails.
  explicit PtyPair(Start start = Start::kRaw);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  // The slave stays open here too, so the master never sees a hang-up between test steps.
  int slave() const { return slave_; }
  const std::string& slavePath() const { return slave_path_; }

  // Writes all of data to the master side (what the device sends); false on failure.
  bool send(const std::string& data);
  // Reads from the master side (what the port under test wrote) until `count` bytes have come
  // or `limit` has passed; returns what came.
  std::string receive(size_t count, std::chrono::milliseconds limit = kStateLimit);
  // Closes the master: the slave side then reports a hang-up, as when an adapter is unplugged.
  void closeMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace quarlo_test
