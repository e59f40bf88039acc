#pragma once

// Definitions of SensorDevice's members. Included by the one source file of
// each sensor class that instantiates it (`template class SensorDevice<X>;`).

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "devices/device_base_members.h"
#include "devices/device_command.h"
#include "devices/sensor_device.h"
#include "devices/sensor_record.h"
#include "transport/interface.h"

// The sensors send their commit as text up to the first NUL, all eight bytes
// counting (the motor devices send seven bytes, NULs and all).
template <typename D>
ret_status_t SensorDevice<D>::getFirmwareCommit(std::string* commit) {
  return query(Remote{5}, commit);
}

// Four bytes here where the motor devices take five. Only tells the device;
// this object keeps addressing the old id.
template <typename D>
ret_status_t SensorDevice<D>::setNodeId(uint32_t new_node_id) {
  return command(Data{9, 4}, U32{0, new_node_id});
}

template <typename D>
ret_status_t SensorDevice<D>::enterDFUMode() {
  return command(Data{127, 0});
}

// A remote frame of length 0 that nothing answers.
template <typename D>
ret_status_t SensorDevice<D>::reboot() {
  return command(Remote{113, 0});
}
