#include <pybind11/stl.h>

#include "python/registrations.h"
#include "transport/can_interface.h"

namespace py = pybind11;

namespace {

py::dict connectedDevices(Interface& interface) {
  py::dict nodes;
  for (const auto& node : interface.getConnectedDevices())
    nodes[py::int_(node.first)] = py::int_(node.second);
  return nodes;
}

// Python installs no callbacks: the worker threads never need the interpreter.
int openInterface(Interface& interface, std::string name) {
  return interface.initInterface(std::move(name), Interface::NewDeviceCallback{},
                                 Interface::DeviceLostCallback{})
             ? 1
             : 0;
}

}  // namespace

void registerInterfaces(py::module_& module) {
  py::class_<Interface>(module, "Interface",
                        "One CAN bus: the nodes heard on it and the devices reached through it.")
      .def("setAsDevice", &Interface::setAsDevice,
           "Device mode: waits for the node id of a heartbeat sender.")
      .def("isDevice", &Interface::isDevice, "True once device mode is on.")
      .def("closeInterface", &Interface::closeInterface,
           "Stops the receive and heartbeat threads and closes the bus.")
      .def("getConnectedDevices", &connectedDevices,
           "Nodes heard: {node id: device type code}; a node silent for a second is dropped.")
      .def("initInterface", &openInterface,
           "Opens the bus by name (can0, /dev/ttyUSB0) and starts its threads; 1 when opened, else "
           "0.");
  py::class_<CANInterface, Interface>(
      module, "CANInterface", "The bus through a Linux SocketCAN network interface such as can0.")
      .def(py::init<>());
}
