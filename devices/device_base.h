#pragma once

// What every device class does alike: it reaches its private record and its
// interface, runs the command and query skeleton over them, and registers
// with the interface. `Device` holds the members `impl` (its private record,
// a unique_ptr to a class derived from `Record`) and `interface`.

#include <cstdint>

#include "devices/can_device_type.h"
#include "transport/enums.h"

class Interface;

template <typename Device, typename Record>
class DeviceBase : public CANDeviceType {
 public:
  // The class a bound method of a shared base runs on, for the Python wrappers.
  using self_type = Device;

  bool isConnected();

  // Commands every device of the family answers alike.
  ret_status_t getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch, uint8_t* variant);
  ret_status_t getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch);
  ret_status_t getNodeId(uint32_t* id);
  ret_status_t saveConfigurations();
  ret_status_t eraseConfigurations();

 protected:
  DeviceBase() = default;
  ~DeviceBase() = default;

  // The node id of the first heartbeat sender, the interface turned device;
  // throws std::runtime_error(failure) when none is heard.
  static int32_t heardNodeId(Interface* interface, const char* failure);
  // Creates the private record when there is none yet, takes the node id and
  // registers with the interface, replacing an object of the same node id.
  void attach(int32_t id);
  // Unregisters first, so that the receive thread no longer reaches this
  // object, then drops the private record.
  void detach();

  template <typename Row, typename... F>
  ret_status_t command(Row row, const F&... fields);
  template <typename Row, typename... Out>
  ret_status_t query(const Row& row, Out*... out);

  Record* record();
  Interface* bus();
};
