// What the tests on a real CAN stack share: the bus they run on and a candump that listens.
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "realkernel/peer_process.h"

namespace quarlo_test {

// scripts/real_kernel.sh brings this interface up before the tests start.
inline const std::string kRealBus = "vcan0";

#define QUARLO_NEED_REAL_BUS()                                     \
  do {                                                             \
    if (if_nametoindex(::quarlo_test::kRealBus.c_str()) == 0)      \
      GTEST_SKIP() << "no " << ::quarlo_test::kRealBus             \
                   << " here: run through scripts/real_kernel.sh"; \
  } while (0)

// candump on one interface, started and known to be listening: it has printed a frame that
// cansend put on the bus after it started (probe, which the tests otherwise ignore).
class Candump {
 public:
  explicit Candump(const std::string& interface, const std::string& probe = "7FF#")
      : interface_(interface), process_({"candump", "-L", interface}) {
    for (int attempt = 0; attempt < 50 && !listening_; ++attempt) {
      runProgram({"cansend", interface_, probe});
      listening_ = process_.waitForLine(
          [&](const std::string& line) { return line.find(" " + probe) != std::string::npos; },
          std::chrono::milliseconds(200));
    }
  }
  bool listening() const { return listening_; }
  const std::string& interface() const { return interface_; }
  PeerProcess& process() { return process_; }

 private:
  std::string interface_;
  PeerProcess process_;
  bool listening_ = false;
};

}  // namespace quarlo_test
