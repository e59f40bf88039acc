#include "support/loopback_interface.h"

LoopbackInterface::~LoopbackInterface() { closeInterface(); }

bool LoopbackInterface::CANSocketInit(std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++open_calls;
  opened_name = name;
  return open_succeeds;
}

void LoopbackInterface::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++close_calls;
}

bool LoopbackInterface::writeFrame(CANFrame* frame) {
  // Held through the hook, so that once setWriteHook returns no call of the
  // old hook is still running and its owner may go.
  std::lock_guard<std::mutex> hook_lock(hook_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail_writes) return false;
    written_.push_back(*frame);
  }
  changed_.notify_all();
  if (hook_) hook_(*frame);
  return true;
}

bool LoopbackInterface::readFrame(CANFrame* frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (in_dispatch_ > 0) {
    --in_dispatch_;  // the previous frame has been dispatched
    changed_.notify_all();
  }
  if (pending_.empty()) {
    // Poll a little before sleeping: on a virtual machine waking a sleeping
    // thread costs more than a whole in-process round trip.
    lock.unlock();
    const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (queued_ == 0 && std::chrono::steady_clock::now() < spin_until) {
    }
    lock.lock();
  }
  // Wait briefly so the receive loop neither spins nor misses its stop flag.
  // A cv of its own: writes and drains do not wake the receive thread for nothing.
  if (!frame_queued_.wait_for(lock, std::chrono::milliseconds(5),
                              [this] { return !pending_.empty(); })) {
    return false;
  }
  *frame = pending_.front();
  pending_.pop_front();
  queued_ = pending_.size();
  ++in_dispatch_;
  return true;
}

ret_interface_t LoopbackInterface::setCANBaudRate(CANBaudRate) { return RETURN_SUCCESS; }

void LoopbackInterface::inject(const CANFrame& frame) { inject(std::vector<CANFrame>{frame}); }

void LoopbackInterface::inject(const std::vector<CANFrame>& frames) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), frames.begin(), frames.end());
    queued_ = pending_.size();
  }
  frame_queued_.notify_one();
}

std::vector<CANFrame> LoopbackInterface::written(bool include_heartbeats) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CANFrame> frames;
  for (const CANFrame& frame : written_) {
    if (include_heartbeats || frame.id != can_id::kMasterHeartbeatId) frames.push_back(frame);
  }
  return frames;
}

void LoopbackInterface::clearWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  written_.clear();
}

bool LoopbackInterface::waitForWritten(size_t count, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (written().size() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

bool LoopbackInterface::waitUntilDrained(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return pending_.empty() && in_dispatch_ == 0; });
}

void LoopbackInterface::setWriteHook(WriteHook hook) {
  std::lock_guard<std::mutex> lock(hook_mutex_);
  hook_ = std::move(hook);
}

CANFrame heartbeatFrame(uint32_t node_id, uint8_t device_type) {
  CANFrame frame;
  frame.id =
      encodeCANId({true, false, false, device_type, false, node_id, can_id::kHeartbeatCommand});
  frame.dlc = 8;
  return frame;
}

CANFrame deviceFrame(uint32_t node_id, uint8_t command_id, bool remote, uint8_t dlc) {
  CANFrame frame;
  frame.id = encodeCANId({true, remote, false, 0, false, node_id, command_id});
  frame.dlc = dlc;
  return frame;
}
