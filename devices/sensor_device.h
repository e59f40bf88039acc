#pragma once

// The identity and maintenance commands that the inertial unit and the
// encoder share with identical frames and replies, written once. `Device`
// (IMU or Palric) holds the members `impl` (its private record, a
// SensorRecord) and `interface`.

#include <cstdint>
#include <string>

#include "devices/device_base.h"
#include "devices/frame_fields.h"
#include "transport/enums.h"

class SensorRecord;

template <typename Device>
class SensorDevice : public DeviceBase<Device, SensorRecord> {
  using Base = DeviceBase<Device, SensorRecord>;

 public:
  // Named here for the member bodies below, which a dependent base hides it from.
  using Base::node_id;

  ret_status_t getFirmwareCommit(std::string* commit);
  ret_status_t setNodeId(uint32_t new_node_id);
  ret_status_t enterDFUMode();

 protected:
  SensorDevice() = default;
  ~SensorDevice() = default;

  using Base::attach;
  using Base::bus;
  using Base::command;
  using Base::detach;
  using Base::heardNodeId;
  using Base::query;
  using Base::record;

  // Each class names it after its device.
  ret_status_t reboot();
};
