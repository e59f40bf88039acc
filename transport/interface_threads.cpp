// The receive and master heartbeat threads of an Interface and the frame
// dispatch they drive.

#include <exception>
#include <thread>

#include "devices/can_device_type.h"
#include "transport/interface_impl.h"
#include "transport/log_line.h"

namespace {
// The interface whose worker runs on this thread, if any.
thread_local const Interface::InterfaceImpl* worker_of = nullptr;
}  // namespace

bool Interface::InterfaceImpl::onWorkerThread() const { return worker_of == this; }

bool Interface::InterfaceImpl::startRecvThread() {
  LogLine(owner->log_stream) << "Starting receive thread...";
  recv_future = std::async(std::launch::async, [this] { recvThread(); });
  return true;
}

bool Interface::InterfaceImpl::startHeartbeatThread() {
  LogLine(owner->log_stream) << "Starting heartbeat thread...";
  heartbeat_future = std::async(std::launch::async, [this] { masterheartbeatThread(); });
  return true;
}

// An exception escaping an access path or a frame handler leaves the bus in
// an unknown state: both threads stop and the interface reports itself down,
// so every later command says so instead of the fault going unnoticed.
void Interface::InterfaceImpl::stopAfterEscapedException(const char* thread_name,
                                                         const char* what) {
  LogLine(owner->log_stream) << thread_name << " stopped by an exception: " << what;
  requestStop();
}

void Interface::InterfaceImpl::recvThread() {
  worker_of = this;
  LogLine(owner->log_stream) << "Inside recvThread() " << stop_threads;
  try {
    CANFrame frame;
    while (!stop_threads) {
      if (owner->readFrame(&frame)) dispatchFrame(&frame);
    }
  } catch (const std::exception& e) {
    stopAfterEscapedException("Receive thread", e.what());
  } catch (...) {
    stopAfterEscapedException("Receive thread", "unknown");
  }
}

void Interface::InterfaceImpl::masterheartbeatThread() {
  worker_of = this;
  LogLine(owner->log_stream) << "Inside masterheartbeatThread() " << interface_up;
  try {
    while (!stop_threads) {
      if (owner->is_flashing) {
        std::this_thread::sleep_for(kHeartbeatPeriod);
        continue;
      }
      CANFrame heartbeat;
      heartbeat.id = can_id::kMasterHeartbeatId;
      heartbeat.dlc = 1;
      lockedWrite(&heartbeat);
      std::this_thread::sleep_for(kHeartbeatPeriod);
      expireSilentNodes(now());
    }
  } catch (const std::exception& e) {
    stopAfterEscapedException("Heartbeat thread", e.what());
  } catch (...) {
    stopAfterEscapedException("Heartbeat thread", "unknown");
  }
  std::lock_guard<std::mutex> lock(*owner->connected_devices_mutex);
  owner->connected_devices.clear();
}

void Interface::InterfaceImpl::expireSilentNodes(Clock::time_point now_time) {
  std::lock_guard<std::mutex> lock(*owner->connected_devices_mutex);
  auto& nodes = owner->connected_devices;
  for (auto it = nodes.begin(); it != nodes.end();) {
    const auto age =
        std::chrono::duration_cast<std::chrono::milliseconds>(now_time - it->second.second);
    if (age > kSilenceLimit) {
      const uint32_t node_id = it->first;
      it = nodes.erase(it);
      if (device_lost_callback) device_lost_callback(node_id);
    } else {
      ++it;
    }
  }
}

bool Interface::InterfaceImpl::lockedWrite(CANFrame* frame) {
  std::lock_guard<std::mutex> lock(write_mutex);
  if (frame == nullptr) return false;
  const bool written = owner->writeFrame(frame);
  // Once a stop has been asked, no write raises the flag again.
  interface_up = written && !stop_threads;
  return written;
}

void Interface::InterfaceImpl::dispatchFrame(CANFrame* frame) {
  if (owner->is_flashing) {
    // The bootloader speaks standard identifiers: every device may be the one asked.
    LogLine(owner->log_stream) << "[FLASH] Got message...." << frame->id;
    std::lock_guard<std::mutex> lock(registered_devices_mutex);
    for (auto& entry : registered_devices) entry.second->CANMsgCallback(frame);
    return;
  }
  // Every frame of the device protocol is extended. A standard frame belongs
  // to another protocol on the same bus, and its 11 bits would read as a
  // node and a command: a phantom node, or a foreign value taken for a reply.
  if (!frame->isExtended()) return;
  const uint32_t node_id = frame->getNodeId();
  const uint8_t command_id = frame->getCommandId();
  const uint8_t device_type = frame->getDeviceType();
  LogLine(owner->log_stream) << "Got message...." << node_id << " " << +command_id;
  if (command_id == can_id::kHeartbeatCommand) handleHeartbeat(node_id, device_type);
  routeFrame(frame, node_id, command_id);
}

void Interface::InterfaceImpl::handleHeartbeat(uint32_t node_id, uint8_t device_type) {
  const Clock::time_point heard_at = now();
  if (device_mode) detected_node_id = static_cast<int32_t>(node_id);
  {
    std::lock_guard<std::mutex> lock(*owner->connected_devices_mutex);
    auto it = owner->connected_devices.find(node_id);
    if (it != owner->connected_devices.end()) {
      it->second.second = heard_at;  // a known node keeps its first type code
      return;
    }
  }
  LogLine(owner->log_stream) << "New Device is sending a heartbeat...from: " << node_id << " ; "
                             << static_cast<char>(device_type);
  if (new_device_callback) new_device_callback(node_id, device_type);
  std::lock_guard<std::mutex> lock(*owner->connected_devices_mutex);
  owner->connected_devices.emplace(node_id, HeardNode{device_type, heard_at});
}

void Interface::InterfaceImpl::routeFrame(CANFrame* frame, uint32_t node_id, uint8_t command_id) {
  std::lock_guard<std::mutex> lock(registered_devices_mutex);
  if (registered_devices.empty()) return;
  // Bus-level acknowledgements are never a device's business.
  if (device_mode) {
    if (command_id != can_id::kAcknowledgeCommand) {
      registered_devices.begin()->second->CANMsgCallback(frame);
    }
    return;
  }
  auto it = registered_devices.find(node_id);
  if (it != registered_devices.end() && command_id != can_id::kAcknowledgeCommand) {
    it->second->CANMsgCallback(frame);
  } else {
    LogLine(owner->log_stream) << "Unknown Device ID " << node_id << " or Command ID "
                               << +command_id;
  }
}
