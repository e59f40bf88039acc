/*
 * Registers itself with the given bus when built and unregisters when destroyed. It copies every
 * frame delivered to CANMsgCallback into a list, and frames() returns a copy under the mutex, so a
 * test can read while the receive thread appends.
 */
#pragma once

// A device object that only records the frames handed to it.

#include <mutex>
#include <vector>

#include "devices/can_device_type.h"
#include "transport/can_frame.h"
#include "transport/interface.h"

class RecordingDevice : public CANDeviceType {
 public:
  RecordingDevice(uint32_t id, Interface* bus) : interface_(bus) {
    node_id = static_cast<int32_t>(id);
    interface_->registerDevice(this);
  }
  ~RecordingDevice() { interface_->unregisterDevice(this); }

  void CANMsgCallback(CANFrame* frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(*frame);
  }

  std::vector<CANFrame> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  Interface* interface_;
  std::mutex mutex_;
  std::vector<CANFrame> frames_;
};
