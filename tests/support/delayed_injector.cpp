/*
 * Keeps pending frame batches in a list sorted by due time, guarded by one mutex. schedule inserts
 * into that list and wakes the worker thread, which the constructor starts. The worker sleeps
 * until the earliest batch is due and then injects it into the bus with the lock released. The
 * destructor sets stopping_ and joins the thread, so batches not yet due are never injected.
 */
#include "support/delayed_injector.h"

#include <algorithm>

DelayedInjector::DelayedInjector(LoopbackInterface& bus) : bus_(bus) {
  thread_ = std::thread([this] { run(); });
}

DelayedInjector::~DelayedInjector() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DelayedInjector::schedule(std::chrono::milliseconds delay,
                               const std::vector<CANFrame>& frames) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto due = std::chrono::steady_clock::now() + delay;
    // Stable: frames due at the same time keep the order they were given in.
    const auto at =
        std::upper_bound(due_.begin(), due_.end(), due,
                         [](const auto& time, const auto& entry) { return time < entry.first; });
    due_.emplace(at, due, frames);
  }
  changed_.notify_all();
}

void DelayedInjector::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto due = due_.front().first;
    if (std::chrono::steady_clock::now() < due) {
      // This wait can end early when schedule adds an earlier batch or the destructor stops the
      // loop, so the loop checks again which batch is first.
      changed_.wait_until(lock, due);
      continue;
    }
    const std::vector<CANFrame> frames = due_.front().second;
    due_.erase(due_.begin());
    // The lock is released around inject, so a schedule call from another thread is not held up
    // while the bus takes the frames.
    lock.unlock();
    bus_.inject(frames);
    lock.lock();
  }
}
