#pragma once

// Waiting for the state a test needs: the interface up, a node heard, a line
// written. A wait ends as soon as its state holds, so the limit only ends a
// wait that fails and is far beyond what a loaded machine takes. A wait that
// shows something does NOT happen within a window passes that window instead.

#include <chrono>
#include <functional>
#include <thread>

namespace quarlo_test {

constexpr std::chrono::milliseconds kStateLimit = std::chrono::seconds(10);

// True once condition holds; false if it still does not after `limit`.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = kStateLimit,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace quarlo_test
