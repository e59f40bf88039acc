// Programs that no one here wrote (can-utils, iproute2), run as peers of the code under test on
// a real CAN stack: one-shot commands, and a background reader such as candump whose output
// lines are collected as they come.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace quarlo_test {

// Runs the program (searched on PATH) to its end with its output discarded; its exit status, or
// -1 when it could not run or was killed.
int runProgram(const std::vector<std::string>& argv);

// A program that runs until this object goes; every line it writes to standard output is kept.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& argv);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // Waits until a line satisfies the condition or the limit passes; true when one did.
  bool waitForLine(const std::function<bool(const std::string&)>& condition,
                   std::chrono::milliseconds limit = kStateLimit);
  std::vector<std::string> lines();

 private:
  void readLines(int fd);

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace quarlo_test
