
#include <string>

#include "python/registrations.h"
#include "python/tuple_wrapper.h"
#include "serial/serial.h"
#include "usb_adapter/usb_interface.h"

namespace py = pybind11;

namespace {

// The paths of the listed serial ports whose description contains `word`,
// in list order; no port is opened.
py::list portsNaming(const char* word) {
  py::list ports;
  for (const serial::PortInfo& info : serial::list_ports()) {
    if (info.friendly_name.find(word) != std::string::npos) ports.append(py::str(info.port));
  }
  return ports;
}

}  // namespace

void registerUSBInterface(py::module_& module) {
  py::class_<USBInterface, Interface>(module, "USBInterface")
      .def(py::init<>())
      // Bound through the Interface's slot so the call dispatches virtually.
      .def("setCANBaudRate", &Interface::setCANBaudRate)
      .def("getCANBaudRate", tupleQuery<&USBInterface::getCANBaudRate>())
      .def("getFirmwareVersion", tupleQuery<&USBInterface::getFirmwareVersion>())
      .def("getHardwareVersion", tupleQuery<&USBInterface::getHardwareVersion>())
      .def("enterDFUMode", &USBInterface::enterDFUMode)
      .def("saveConfiguration", &USBInterface::saveConfiguration)
      .def("eraseConfiguration", &USBInterface::eraseConfiguration)
      .def("rebootWendrel", &USBInterface::rebootWendrel);
}

void registerPortFilters(py::module_& module) {
  module.def("getValidUSBInterfaces", [] { return portsNaming("Quarlo"); });
  module.def("getValidWendrelInterfaces", [] { return portsNaming("Wendrel"); });
}
