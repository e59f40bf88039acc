#pragma once

// Constructors of the device classes as Python calls them. A device registers
// itself with its interface, so None is refused before any device exists.

#include <pybind11/pybind11.h>

#include <memory>

#include "transport/interface.h"

inline Interface* liveInterface(Interface* interface) {
  if (interface == nullptr) throw pybind11::type_error("the interface must not be None");
  return interface;
}

template <typename Device>
std::unique_ptr<Device> makeOnNode(unsigned int node_id, Interface* interface) {
  return std::make_unique<Device>(node_id, liveInterface(interface));
}

// Takes the node id of the first heartbeat heard, the interface turned device.
template <typename Device>
std::unique_ptr<Device> makeFromHeartbeat(Interface* interface) {
  return std::make_unique<Device>(liveInterface(interface));
}
