#include "transport/interface.h"

#include <algorithm>
#include <thread>

#include "devices/can_device_type.h"
#include "transport/interface_impl.h"
#include "transport/log_line.h"
#include "transport/null_stream.h"

Interface::Interface()
    : impl(std::make_unique<InterfaceImpl>(this)),
      connected_devices_mutex(std::make_shared<std::mutex>()),
      log_stream(&nullLogStream) {}

// The private part goes first: a worker thread its futures still wait for
// clears the registry of heard nodes on its way out, so that must outlive it.
Interface::~Interface() { impl.reset(); }

bool Interface::initInterface(std::string name, NewDeviceCallback new_device_callback,
                              DeviceLostCallback device_lost_callback) {
  if (!impl) return false;
  std::lock_guard<std::mutex> lifecycle(impl->lifecycle_mutex);
  // Reopening: the threads of the earlier open would otherwise never stop.
  if (impl->recv_future.valid() || impl->heartbeat_future.valid()) impl->stopThreadsAndClose();

  impl->interface_up = false;
  impl->stop_threads = false;
  bool opened = false;
  try {
    // Under the write lock: an adapter command on another thread must not
    // write to the port while it is being opened.
    std::lock_guard<std::mutex> lock(impl->write_mutex);
    opened = CANSocketInit(name);
  } catch (...) {
    // A refused port (another device's) is released at once, so the next
    // initInterface can open the right one.
    impl->stopThreadsAndClose();
    throw;
  }
  if (!opened) {
    LogLine(log_stream) << "Closing CAN Socket";
    impl->stopThreadsAndClose();
    return false;
  }
  if (new_device_callback) impl->new_device_callback = std::move(new_device_callback);
  if (device_lost_callback) impl->device_lost_callback = std::move(device_lost_callback);
  impl->startRecvThread();
  impl->startHeartbeatThread();
  LogLine(log_stream) << "CAN Init Success";
  return true;
}

int Interface::closeInterface() {
  if (!impl) return 1;
  if (impl->onWorkerThread()) {
    // A callback on a worker thread cannot wait for its own thread: it only
    // asks both to stop. The next close or open on another thread, or the
    // destructor, joins them and closes the access path.
    impl->requestStop();
    return 1;
  }
  std::lock_guard<std::mutex> lifecycle(impl->lifecycle_mutex);
  impl->stopThreadsAndClose();
  return 1;
}

void Interface::InterfaceImpl::requestStop() {
  stop_threads = true;
  // A write under way stores its outcome in interface_up as it ends; it sees
  // the stop by then, and the flag is cleared only once no write is under way.
  std::lock_guard<std::mutex> lock(write_mutex);
  interface_up = false;
}

void Interface::InterfaceImpl::stopThreadsAndClose() {
  requestStop();
  if (recv_future.valid()) recv_future.wait();
  recv_future = {};
  if (heartbeat_future.valid()) heartbeat_future.wait();
  heartbeat_future = {};
  // The heartbeat thread clears the registry as it ends, but the receive
  // thread may outlive it (an adapter read lasts up to a second) and enter a
  // node heard in that read; only now can nothing enter one.
  {
    std::lock_guard<std::mutex> lock(*owner->connected_devices_mutex);
    owner->connected_devices.clear();
  }
  // An adapter command of another thread may be writing to the port.
  std::lock_guard<std::mutex> lock(write_mutex);
  owner->close();
}

bool Interface::isInterfaceUp() { return impl && impl->interface_up; }

bool Interface::send(CANFrame* frame) { return impl && impl->lockedWrite(frame); }

bool Interface::lockedAccessWrite(const std::function<bool()>& write) {
  if (!impl) return false;
  std::lock_guard<std::mutex> lock(impl->write_mutex);
  return !impl->stop_threads && write();
}

bool Interface::isDeviceConnected(uint32_t node_id) {
  std::lock_guard<std::mutex> lock(*connected_devices_mutex);
  return connected_devices.count(node_id) != 0;
}

void Interface::registerDevice(CANDeviceType* device) {
  if (!impl || device == nullptr) return;
  std::lock_guard<std::mutex> lock(impl->registered_devices_mutex);
  const uint32_t node_id = static_cast<uint32_t>(device->getId());
  auto it = impl->registered_devices.find(node_id);
  if (it != impl->registered_devices.end()) {
    LogLine(log_stream) << "Device already exists with same id. Hence updating CANMsgCallback().";
    if (it->second != device) impl->superseded_devices[node_id].push_back(it->second);
    impl->registered_devices.erase(it);
  }
  impl->registered_devices.emplace(node_id, device);
}

void Interface::unregisterDevice(CANDeviceType* device) {
  if (!impl || device == nullptr) return;
  std::lock_guard<std::mutex> lock(impl->registered_devices_mutex);
  const uint32_t node_id = static_cast<uint32_t>(device->getId());
  auto entry = impl->registered_devices.find(node_id);
  const bool holds_entry = entry != impl->registered_devices.end() && entry->second == device;
  auto superseded = impl->superseded_devices.find(node_id);
  if (superseded == impl->superseded_devices.end()) {
    // No other live object of the node: the entry goes if this object holds
    // it, and a newer object's entry stays.
    if (holds_entry) impl->registered_devices.erase(entry);
    return;
  }
  std::vector<CANDeviceType*>& older = superseded->second;
  if (holds_entry) {
    // A throw-away object of the node (`Driver(12, bus).getMotorPosition()`)
    // took the entry from one still in use: that one receives the frames again.
    entry->second = older.back();
    older.pop_back();
  } else {
    older.erase(std::remove(older.begin(), older.end(), device), older.end());
  }
  if (older.empty()) impl->superseded_devices.erase(superseded);
}

int32_t Interface::setAsDevice() {
  if (!impl) return -1;
  impl->device_mode = true;
  for (int pause = 0; impl->detected_node_id == -1 && pause < InterfaceImpl::kDeviceSearchPauses;
       ++pause) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return impl->detected_node_id;
}

bool Interface::isDevice() { return impl && impl->device_mode; }

std::map<uint32_t, uint8_t> Interface::getConnectedDevices() {
  std::map<uint32_t, uint8_t> nodes;
  std::lock_guard<std::mutex> lock(*connected_devices_mutex);
  for (const auto& entry : connected_devices)
    nodes.emplace_hint(nodes.end(), entry.first, entry.second.first);
  return nodes;
}
