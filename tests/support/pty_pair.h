// A pseudo-terminal pair for tests: the slave is a real serial device for the port under test,
// the master plays the device on the other end of the line.
#pragma once

#include <chrono>
#include <string>

#include "support/wait_until.h"

namespace quarlo_test {

class PtyPair {
 public:
  // Opens the pair with the slave in raw mode, so bytes cross unchanged even before the port
  // under test configures it. Fails the calling test (ADD_FAILURE) when openpty fails.
  PtyPair();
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
