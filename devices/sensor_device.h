#pragma once

// The identity and maintenance commands that the inertial unit and the
// encoder share with identical frames and replies, written once. `Device`
// (IMU or Palric) holds the members `impl` (its private record, a
// SensorRecord) and `interface`.

#include <cstdint>
#include <string>

#include "devices/can_device_type.h"
#include "devices/frame_fields.h"
#include "transport/enums.h"

class Interface;
class SensorRecord;

template <typename Device>
class SensorDevice : public CANDeviceType {
 public:
  // The class a bound method of this base runs on, for the Python wrappers.
  using self_type = Device;

  bool isConnected();

  ret_status_t getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch, uint8_t* variant);
  ret_status_t getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch);
  ret_status_t getFirmwareCommit(std::string* commit);
  ret_status_t setNodeId(uint32_t new_node_id);
  ret_status_t getNodeId(uint32_t* id);
  ret_status_t saveConfigurations();
  ret_status_t eraseConfigurations();
  ret_status_t enterDFUMode();

 protected:
  SensorDevice() = default;
  ~SensorDevice() = default;

  // The node id of the first heartbeat sender, the interface turned device;
  // throws `failure` when none is heard.
  static int32_t heardNodeId(Interface* interface, const char* failure);
  // Takes the node id, creates the record and registers with the interface;
  // detach undoes it, unregistering before the record goes.
  void attach(int32_t id);
  void detach();

  // Each class names it after its device.
  ret_status_t reboot();

  template <typename Row, typename... F>
  ret_status_t command(Row row, const F&... fields);
  template <typename Row, typename... Out>
  ret_status_t query(const Row& row, Out*... out);

  SensorRecord* record();
  Interface* bus();
};
