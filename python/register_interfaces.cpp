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
  py::class_<Interface>(module, "Interface")
      .def("setAsDevice", &Interface::setAsDevice)
      .def("isDevice", &Interface::isDevice)
      .def("closeInterface", &Interface::closeInterface)
      .def("getConnectedDevices", &connectedDevices)
      .def("initInterface", &openInterface);
  py::class_<CANInterface, Interface>(module, "CANInterface").def(py::init<>());
}
