#pragma once

// Hands frames to a loopback bus's receive side after a delay, in the order
// of their due times, from a thread of its own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_interface.h"

class DelayedInjector {
 public:
  explicit DelayedInjector(LoopbackInterface& bus);
  // Frames not yet due are dropped.
  ~DelayedInjector();
  DelayedInjector(const DelayedInjector&) = delete;
  DelayedInjector& operator=(const DelayedInjector&) = delete;

  // The frames reach the bus together, as one injection.
  void schedule(std::chrono::milliseconds delay, const std::vector<CANFrame>& frames);

 private:
  void run();

  LoopbackInterface& bus_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<CANFrame>>> due_;
  bool stopping_ = false;
  std::thread thread_;
};
