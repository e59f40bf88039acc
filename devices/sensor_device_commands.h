#pragma once

// Definitions of SensorDevice's members. Included by the one source file of
// each sensor class that instantiates it (`template class SensorDevice<X>;`).

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "devices/device_command.h"
#include "devices/sensor_device.h"
#include "devices/sensor_record.h"
#include "transport/interface.h"

template <typename D>
SensorRecord* SensorDevice<D>::record() {
  return static_cast<D*>(this)->impl.get();
}

template <typename D>
Interface* SensorDevice<D>::bus() {
  return static_cast<D*>(this)->interface;
}

template <typename D>
int32_t SensorDevice<D>::heardNodeId(Interface* interface, const char* failure) {
  const int32_t heard = interface != nullptr ? interface->setAsDevice() : -1;
  if (heard == -1) throw std::runtime_error(failure);
  return heard;
}

template <typename D>
void SensorDevice<D>::attach(int32_t id) {
  node_id = id;
  auto& impl = static_cast<D*>(this)->impl;
  impl = std::make_unique<typename std::decay_t<decltype(impl)>::element_type>();
  if (bus() != nullptr) bus()->registerDevice(this);
}

template <typename D>
void SensorDevice<D>::detach() {
  if (record() == nullptr) return;
  // First, so that the receive thread no longer reaches this object.
  if (bus() != nullptr) bus()->unregisterDevice(this);
  static_cast<D*>(this)->impl.reset();
}

template <typename D>
template <typename Row, typename... F>
ret_status_t SensorDevice<D>::command(Row row, const F&... fields) {
  return sendCommand(record(), bus(), node_id, row, fields...);
}

template <typename D>
template <typename Row, typename... Out>
ret_status_t SensorDevice<D>::query(const Row& row, Out*... out) {
  return runQuery(record(), bus(), node_id, row, out...);
}

template <typename D>
bool SensorDevice<D>::isConnected() {
  return record() != nullptr && bus() != nullptr &&
         bus()->isDeviceConnected(static_cast<uint32_t>(node_id));
}

template <typename D>
ret_status_t SensorDevice<D>::getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch,
                                                 uint8_t* variant) {
  return query(Remote{3}, major, minor, patch, variant);
}

template <typename D>
ret_status_t SensorDevice<D>::getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch) {
  return query(Remote{4}, major, minor, patch);
}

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
ret_status_t SensorDevice<D>::getNodeId(uint32_t* id) {
  return query(Remote{10}, id);
}

template <typename D>
ret_status_t SensorDevice<D>::saveConfigurations() {
  return command(Data{114, 0});
}

template <typename D>
ret_status_t SensorDevice<D>::eraseConfigurations() {
  return command(Data{115, 0});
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
