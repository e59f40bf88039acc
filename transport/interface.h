#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "transport/can_frame.h"
#include "transport/enums.h"

class CANDeviceType;

// One CAN bus. Owns the registry of heard nodes, the registry of device
// objects, the receive and master heartbeat threads and the locked write path;
// how the bus is reached is left to the five access-path operations.
class Interface {
 public:
  class InterfaceImpl;
  using NewDeviceCallback = std::function<void(uint32_t node_id, uint8_t device_type)>;
  using DeviceLostCallback = std::function<void(uint32_t node_id)>;
  using HeardNode = std::pair<uint8_t, std::chrono::steady_clock::time_point>;

  Interface();
  // Not virtual: an interface is always destroyed as its concrete class,
  // whose destructor closes it first.
  ~Interface();
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;

  // Access path, in this slot order.
  virtual bool CANSocketInit(std::string name) = 0;
  virtual void close() = 0;
  virtual bool writeFrame(CANFrame* frame) = 0;
  virtual bool readFrame(CANFrame* frame) = 0;
  virtual ret_interface_t setCANBaudRate(CANBaudRate rate) = 0;

  // The callbacks run on the interface's own threads. The new-device callback
  // runs on the receive thread, holding no lock: it may send, read the heard
  // nodes and closeInterface(), but a query made there gets no reply, as no
  // frame is read until it returns. The device-lost callback runs while the
  // heartbeat thread holds connected_devices_mutex: it must not call
  // getConnectedDevices, isDeviceConnected or a device command of this
  // interface, or that thread and every caller, closeInterface() included,
  // block for good.
  bool initInterface(std::string name, NewDeviceCallback new_device_callback = {},
                     DeviceLostCallback device_lost_callback = {});
  int closeInterface();
  bool isInterfaceUp();
  bool send(CANFrame* frame);
  // For the access path's own writes (an adapter's commands): runs `write`
  // as frames are written, under the write lock, and not once closing has
  // begun, so that closing waits for a write under way and a later one fails
  // without touching the port. True when `write` ran and reported success.
  bool lockedAccessWrite(const std::function<bool()>& write);
  bool isDeviceConnected(uint32_t node_id);
  void registerDevice(CANDeviceType* device);
  void unregisterDevice(CANDeviceType* device);
  int32_t setAsDevice();
  bool isDevice();
  std::map<uint32_t, uint8_t> getConnectedDevices();

  std::unique_ptr<InterfaceImpl> impl;
  std::shared_ptr<std::mutex> connected_devices_mutex;
  std::map<uint32_t, HeardNode> connected_devices;
  std::ostream* log_stream;
  std::atomic<bool> is_flashing{false};
};
