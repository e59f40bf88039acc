/*
 * Exposes the Interface base class and its SocketCAN subclass to Python. Two helpers adapt base
 * methods that do not bind directly: the connected-node map becomes a Python dict, and opening the
 * bus passes empty callbacks and returns an int. Registering CANInterface with Interface as its
 * base lets Python call these methods on a CANInterface.
 */
#include <pybind11/stl.h>

#include "python/positional_class.h"
#include "python/registrations.h"
#include "transport/can_interface.h"

namespace py = pybind11;

namespace {

// Returns a new dict, which is empty when no node has been heard. Each pair's first becomes an int
// key and its second an int value.
py::dict connectedDevices(Interface& interface) {
  py::dict nodes;
  for (const auto& node : interface.getConnectedDevices())
    nodes[py::int_(node.first)] = py::int_(node.second);
  return nodes;
}

// Python installs no callbacks: the worker threads never need the interpreter.
int openInterface(Interface& interface, std::string name) {
  // Converts the bool result to 1 or 0, so Python receives an int like closeInterface's result.
  return interface.initInterface(std::move(name), Interface::NewDeviceCallback{},
                                 Interface::DeviceLostCallback{})
             ? 1
             : 0;
}

}  // namespace

void registerInterfaces(py::module_& module) {
  PositionalClass<Interface>(
      module, "Interface", "One CAN bus: the nodes heard on it and the devices reached through it.")
      .def("setAsDevice", &Interface::setAsDevice,
           py::doc("Device mode: waits up to about half a second (500 pauses of 1 ms) for a "
                   "heartbeat sender and returns its node id, or -1."))
      .def("isDevice", &Interface::isDevice, py::doc("True once device mode is on."))
      .def("closeInterface", &Interface::closeInterface,
           py::doc("Stops the receive and heartbeat threads and closes the bus; returns 1."))
      .def("getConnectedDevices", &connectedDevices,
           py::doc(
               "Nodes heard: {node id: device type code}; a node silent for a second is dropped."))
      .def("initInterface", &openInterface, py::arg("name"),
           py::doc("Opens the bus by name (can0 on a CANInterface, /dev/ttyUSB0 on a USBInterface) "
                   "and starts its threads; returns 1 when opened, 0 when a CANInterface cannot "
                   "open it. A USBInterface raises RuntimeError for a port that does not exist or "
                   "is no adapter, ValueError for an empty name."));
  // pybind11 raises at import if a base class is named before it is registered, so the Interface
  // registration above must come first.
  PositionalClass<CANInterface, Interface>(
      module, "CANInterface", "The bus through a Linux SocketCAN network interface such as can0.")
      .def(py::init<>(), py::doc("A SocketCAN bus, not yet opened: call initInterface."));
}
