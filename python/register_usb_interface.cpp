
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
  py::class_<USBInterface, Interface>(
      module, "USBInterface",
      "The bus through a Wendrel USB-to-CAN adapter on a serial port such as /dev/ttyUSB0.")
      .def(py::init<>())
      // Bound through the Interface's slot so the call dispatches virtually.
      .def("setCANBaudRate", &Interface::setCANBaudRate,
           "Sets the adapter's CAN bit rate (a CANBaudRate); returns ret_interface_t.")
      .def("getCANBaudRate", tupleQuery<&USBInterface::getCANBaudRate>(),
           "(ret_interface_t, CANBaudRate) of the adapter.")
      .def("getFirmwareVersion", tupleQuery<&USBInterface::getFirmwareVersion>(),
           "(ret_interface_t, major, minor, patch, commit) of the adapter's firmware.")
      .def("getHardwareVersion", tupleQuery<&USBInterface::getHardwareVersion>(),
           "(ret_interface_t, first, second, third) of the adapter's hardware version.")
      .def("enterDFUMode", &USBInterface::enterDFUMode,
           "Switches the adapter into firmware-update mode.")
      .def("saveConfiguration", &USBInterface::saveConfiguration,
           "Makes the adapter save its configuration.")
      .def("eraseConfiguration", &USBInterface::eraseConfiguration,
           "Makes the adapter erase its configuration.")
      .def("rebootWendrel", &USBInterface::rebootWendrel, "Reboots the adapter.");
}

void registerPortFilters(py::module_& module) {
  module.def(
      "getValidUSBInterfaces", [] { return portsNaming("Quarlo"); },
      "Serial ports whose description contains \"Quarlo\".");
  module.def(
      "getValidWendrelInterfaces", [] { return portsNaming("Wendrel"); },
      "Serial ports whose description contains \"Wendrel\".");
}
