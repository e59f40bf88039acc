
/*
 * Registers USBInterface as a Python subclass of Interface, adding the adapter's own queries and
 * commands. It also adds two module-level functions that list serial ports by a word in their
 * description.
 */
#include <string>

#include "python/positional_class.h"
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
  // Re-enumerates the system's ports on every call, so the result reflects devices plugged in
  // since the last call.
  for (const serial::PortInfo& info : serial::list_ports()) {
    // Uses a case-sensitive substring test on the description, so "Wendrel" does not match
    // "wendrel". The port path, not the description, is what gets appended.
    if (info.friendly_name.find(word) != std::string::npos) ports.append(py::str(info.port));
  }
  return ports;
}

}  // namespace

// Runs after registerInterfaces in defineModule's order, which pybind11 needs because USBInterface
// names Interface as its base.
void registerUSBInterface(py::module_& module) {
  // getCANBaudRate, getFirmwareVersion and getHardwareVersion take only self and return (status,
  // values...) through tupleQuery. The outputs start value-initialised, so a timed-out query
  // returns zeros beside RETURN_FAILURE.
  PositionalClass<USBInterface, Interface>(
      module, "USBInterface",
      "The bus through a Wendrel USB-to-CAN adapter on a serial port such as /dev/ttyUSB0. Its "
      "queries work while it is open and wait up to about a second for the adapter's answer "
      "(RETURN_FAILURE without one); their values are meaningful only with RETURN_SUCCESS.")
      .def(py::init<>(), py::doc("An adapter bus, not yet opened: call initInterface."))
      // Bound through the Interface's slot so the call dispatches virtually.
      .def("setCANBaudRate", &Interface::setCANBaudRate, py::arg("rate"),
           py::doc("Sets the adapter's CAN bit rate, a CANBaudRate (10 kbit/s to 1 Mbit/s); "
                   "returns a ret_interface_t."))
      .def("getCANBaudRate", tupleQuery<&USBInterface::getCANBaudRate>(),
           py::doc("(status, rate): the adapter's CAN bit rate as a CANBaudRate; the status is a "
                   "ret_interface_t."))
      .def("getFirmwareVersion", tupleQuery<&USBInterface::getFirmwareVersion>(),
           py::doc("(status, major, minor, patch, commit) of the adapter's firmware; the status is "
                   "a ret_interface_t."))
      .def("getHardwareVersion", tupleQuery<&USBInterface::getHardwareVersion>(),
           py::doc("(status, first, second, third) of the adapter's hardware version; the status "
                   "is a ret_interface_t."))
      .def("enterDFUMode", &USBInterface::enterDFUMode,
           py::doc("Switches the adapter into firmware-update mode."))
      .def("saveConfiguration", &USBInterface::saveConfiguration,
           py::doc("Makes the adapter save its configuration."))
      .def("eraseConfiguration", &USBInterface::eraseConfiguration,
           py::doc("Makes the adapter erase its configuration."))
      .def("rebootWendrel", &USBInterface::rebootWendrel, py::doc("Reboots the adapter."));
}

// Registered first in defineModule's order; it depends on no class, only on the serial library.
void registerPortFilters(py::module_& module) {
  // The lambda takes no arguments, so Python calls getValidUSBInterfaces() with none and gets a
  // new list each time.
  module.def(
      "getValidUSBInterfaces", [] { return portsNaming("Quarlo"); },
      py::doc("Serial ports whose description contains \"Quarlo\"."));
  // Uses the same filter with a different word, so a port whose description holds both words
  // appears in both lists.
  module.def(
      "getValidWendrelInterfaces", [] { return portsNaming("Wendrel"); },
      py::doc("Serial ports whose description contains \"Wendrel\"."));
}
