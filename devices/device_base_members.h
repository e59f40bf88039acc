/*
 * Defines DeviceBase's members by casting to the concrete class D, whose own impl and interface
 * members hold the record and the bus. attach has to run before any command: it sets node_id,
 * creates the record when there is none and registers with the interface. command and query then
 * pass record(), bus() and node_id to the skeleton in device_command.h. That skeleton's readiness
 * check returns RETURN_ERROR while the record is null, so after detach every command fails that
 * check instead of reaching the bus.
 */
#pragma once

// Definitions of DeviceBase's members. Included by the one source file of
// each device class, which instantiates them (`template class DeviceBase<X, R>;`).

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "devices/device_base.h"
#include "devices/device_command.h"
#include "transport/interface.h"

template <typename D, typename R>
R* DeviceBase<D, R>::record() {
  // The cast reaches impl, which lives in the concrete class rather than in this base; it yields
  // null before attach and after detach.
  return static_cast<D*>(this)->impl.get();
}

template <typename D, typename R>
Interface* DeviceBase<D, R>::bus() {
  return static_cast<D*>(this)->interface;
}

template <typename D, typename R>
int32_t DeviceBase<D, R>::heardNodeId(Interface* interface, const char* failure) {
  // A null interface counts as nothing heard, so it ends in the throw below rather than in a call
  // through a null pointer.
  const int32_t heard = interface != nullptr ? interface->setAsDevice() : -1;
  if (heard == -1) throw std::runtime_error(failure);
  return heard;
}

template <typename D, typename R>
void DeviceBase<D, R>::attach(int32_t id) {
  node_id = id;
  auto& impl = static_cast<D*>(this)->impl;
  // An existing record is kept; otherwise one of impl's own element type is created (for Driver,
  // DriverImpl), not of R.
  if (!impl) impl = std::make_unique<typename std::decay_t<decltype(impl)>::element_type>();
  if (bus() != nullptr) bus()->registerDevice(this);
}

template <typename D, typename R>
void DeviceBase<D, R>::detach() {
  // A second detach, or one on an object that never got a record, returns here without touching
  // the interface.
  if (record() == nullptr) return;
  if (bus() != nullptr) bus()->unregisterDevice(this);
  static_cast<D*>(this)->impl.reset();
}

template <typename D, typename R>
bool DeviceBase<D, R>::isConnected() {
  // With no record or no interface the device reads as not connected, whatever the interface knows
  // about this node id.
  return record() != nullptr && bus() != nullptr &&
         bus()->isDeviceConnected(static_cast<uint32_t>(node_id));
}

template <typename D, typename R>
template <typename Row, typename... F>
ret_status_t DeviceBase<D, R>::command(Row row, const F&... fields) {
  return sendCommand(record(), bus(), node_id, row, fields...);
}

template <typename D, typename R>
template <typename Row, typename... Out>
ret_status_t DeviceBase<D, R>::query(const Row& row, Out*... out) {
  return runQuery(record(), bus(), node_id, row, out...);
}

template <typename D, typename R>
ret_status_t DeviceBase<D, R>::getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch,
                                                  uint8_t* variant) {
  // A remote request under id 3 with the default length of 8.
  return query(Remote{3}, major, minor, patch, variant);
}

template <typename D, typename R>
ret_status_t DeviceBase<D, R>::getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch) {
  return query(Remote{4}, major, minor, patch);
}

template <typename D, typename R>
ret_status_t DeviceBase<D, R>::getNodeId(uint32_t* id) {
  return query(Remote{10}, id);
}

template <typename D, typename R>
ret_status_t DeviceBase<D, R>::saveConfigurations() {
  // Length 0 means no payload, and like every command no reply is awaited.
  return command(Data{114, 0});
}

template <typename D, typename R>
ret_status_t DeviceBase<D, R>::eraseConfigurations() {
  return command(Data{115, 0});
}
