#pragma once

// An in-process access path: frames written are recorded, frames injected are
// handed to the receive thread. Lets the bus core and the device classes be
// tested with exact frames and no kernel or serial port.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/wait_until.h"
#include "transport/interface.h"

class LoopbackInterface : public Interface {
 public:
  // Called on the writing thread for every frame written, after it is
  // recorded; a simulated device answers from here by calling inject().
  // The hook must not call setWriteHook.
  using WriteHook = std::function<void(const CANFrame&)>;

  LoopbackInterface() = default;
  ~LoopbackInterface();

  bool CANSocketInit(std::string name) override;
  void close() override;
  bool writeFrame(CANFrame* frame) override;
  bool readFrame(CANFrame* frame) override;
  ret_interface_t setCANBaudRate(CANBaudRate rate) override;

  // Queues a frame for the receive thread.
  void inject(const CANFrame& frame);
  // Queues frames as one: a waitUntilDrained that begins after this returns
  // sees them all dispatched.
  void inject(const std::vector<CANFrame>& frames);
  // Frames written so far, master heartbeats included or not.
  std::vector<CANFrame> written(bool include_heartbeats = false);
  void clearWritten();
  // Waits until `count` non-heartbeat frames have been written.
  bool waitForWritten(size_t count, std::chrono::milliseconds limit = quarlo_test::kStateLimit);
  // Waits until the receive thread has taken every injected frame.
  bool waitUntilDrained(std::chrono::milliseconds limit = quarlo_test::kStateLimit);
  void setWriteHook(WriteHook hook);

  // Knobs for failure paths.
  bool open_succeeds = true;
  bool fail_writes = false;
  int open_calls = 0;
  int close_calls = 0;
  std::string opened_name;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;       // written_ grew, or a frame was dispatched
  std::condition_variable frame_queued_;  // pending_ grew: wakes the receive thread
  std::atomic<size_t> queued_{0};         // pending_.size(), polled without the lock
  std::deque<CANFrame> pending_;
  size_t in_dispatch_ = 0;
  std::vector<CANFrame> written_;
  std::mutex hook_mutex_;  // guards hook_ and is held while it runs
  WriteHook hook_;
};

// Frame builders for tests.
CANFrame heartbeatFrame(uint32_t node_id, uint8_t device_type = 0);
CANFrame deviceFrame(uint32_t node_id, uint8_t command_id, bool remote = false, uint8_t dlc = 8);
