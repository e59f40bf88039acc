/*
 * Exposes the Palric rotary encoder to Python, with the device's method names kept. Its
 * constructors match the other devices: makeOnNode or makeFromHeartbeat, with keep_alive binding
 * the interface to the device. Commands return their status directly. Queries are wrapped by
 * tupleQuery, so each pointer out-parameter of the device method becomes an element of the
 * returned tuple after the status. Docstrings for methods shared with other devices come from the
 * docs:: constants, and the encoder-specific ones are inline.
 */
#include "devices/palric.h"
#include "python/device_factory.h"
#include "python/method_docs.h"
#include "python/positional_class.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"

namespace py = pybind11;

// Registered last in defineModule's order, after registerInterfaces, so the Interface type of the
// constructors is already known.
void registerPalric(py::module_& module) {
  using P = Palric;
  using py::arg;
  using py::doc;
  // keep_alive indices count the new object as 1. The interface is therefore argument 3 in
  // Palric(node_id, interface) and argument 2 in Palric(interface). getMAxxxSPIRegister is the
  // only query here with a Python argument: tupleQuery passes the leading non-pointer parameter
  // through as `register`, and the trailing pointers become the (value, flag) outputs. pybind11
  // checks at compile time that the single arg() names that one input, so adding an input
  // parameter to the device method requires another arg(). All other queries take only self and
  // return (status, value...), with the values default-initialised when the device does not
  // answer.
  PositionalClass<P>(
      module, "Palric",
      "A rotary encoder: Palric(node_id, interface), or Palric(interface) for the one "
      "node sending heartbeats. Queries return (ret_status_t, values...) after waiting "
      "up to 200 ms for the reply, the values meaningful only with RETURN_OK; commands "
      "return a ret_status_t.")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeOnNode<P>), py::keep_alive<1, 3>(), arg("node_id"), arg("interface"),
           docs::kOnNodeDoc)
      .def(py::init(&makeFromHeartbeat<P>), py::keep_alive<1, 2>(), arg("interface"),
           docs::kFromHeartbeatDoc)
      .def("getHardwareVersion", tupleQuery<&P::getHardwareVersion>(), docs::kGetHardwareVersionDoc)
      .def("getFirmwareVersion", tupleQuery<&P::getFirmwareVersion>(), docs::kGetFirmwareVersionDoc)
      .def("getFirmwareCommit", tupleQuery<&P::getFirmwareCommit>(),
           docs::kGetSensorFirmwareCommitDoc)
      .def("setNodeId", &P::setNodeId, arg("new_node_id"), docs::kSetNodeIdDoc)
      .def("getNodeId", tupleQuery<&P::getNodeId>(), docs::kGetNodeIdDoc)
      .def("configureEncoder", &P::configureEncoder, arg("code"), arg("parameter"),
           doc("Configures the encoder: configuration code (0 to 255) and parameter (32-bit "
               "signed), laid out as a drive's encoder type and resolution parameter."))
      .def("getEncoderConfiguration", tupleQuery<&P::getEncoderConfiguration>(),
           doc("(status, code, parameter) of the encoder configuration."))
      .def("setCurrentPositionToZero", &P::setCurrentPositionToZero,
           docs::kSetCurrentPositionToZeroDoc)
      .def("getZeroPosition", tupleQuery<&P::getZeroPosition>(), docs::kGetZeroPositionDoc)
      .def("setEncoderDirection", &P::setEncoderDirection, arg("direction"),
           doc("Sets the counting direction code (0 to 255)."))
      .def("getEncoderDirection", tupleQuery<&P::getEncoderDirection>(),
           doc("(status, direction code)."))
      .def("setFilterWindowLength", &P::setFilterWindowLength, arg("length"),
           doc("Sets the filter window length."))
      .def("getFilterWindowLength", tupleQuery<&P::getFilterWindowLength>(),
           doc("(status, filter window length)."))
      .def(
          "setMAxxxSPIRegister", &P::setMAxxxSPIRegister, arg("register"), arg("value"),
          doc("Writes one 8-bit register of the encoder's MAxxx sensor; no acknowledgement comes."))
      .def("getMAxxxSPIRegister", tupleQuery<&P::getMAxxxSPIRegister>(), arg("register"),
           doc("(status, value, flag): one 8-bit register of the encoder's MAxxx sensor; the flag "
               "as the encoder sends it."))
      .def("setScalingFactor", &P::setScalingFactor, arg("factor"), doc("Sets the scaling factor."))
      .def("getScalingFactor", tupleQuery<&P::getScalingFactor>(), doc("(status, scaling factor)."))
      .def("getEncoderCount", tupleQuery<&P::getEncoderCount>(), doc("(status, count)."))
      .def("getEncoderRawData", tupleQuery<&P::getEncoderRawData>(), doc("(status, raw reading)."))
      .def("getAbsoluteAngle", tupleQuery<&P::getAbsoluteAngle>(),
           doc("(status, angle): the sensor's angle in degrees, modulo 360."))
      .def("getMultiturnAngle", tupleQuery<&P::getMultiturnAngle>(),
           doc("(status, multi-turn angle)."))
      .def("getRawVelocity", tupleQuery<&P::getRawVelocity>(), doc("(status, raw velocity)."))
      .def("getScaledVelocity", tupleQuery<&P::getScaledVelocity>(),
           doc("(status, scaled velocity)."))
      .def("getFilteredVelocity", tupleQuery<&P::getFilteredVelocity>(),
           doc("(status, filtered velocity)."))
      .def("getScaledFilteredVelocity", tupleQuery<&P::getScaledFilteredVelocity>(),
           doc("(status, scaled filtered velocity)."))
      .def("getRawAcceleration", tupleQuery<&P::getRawAcceleration>(),
           doc("(status, raw acceleration)."))
      .def("getScaledAcceleration", tupleQuery<&P::getScaledAcceleration>(),
           doc("(status, scaled acceleration)."))
      .def("getFilteredAcceleration", tupleQuery<&P::getFilteredAcceleration>(),
           doc("(status, filtered acceleration)."))
      .def("getScaledFilteredAcceleration", tupleQuery<&P::getScaledFilteredAcceleration>(),
           doc("(status, scaled filtered acceleration)."))
      .def("setLinearCount", &P::setLinearCount, arg("count"), doc("Sets the linear count."))
      .def("getErrorCode", tupleQuery<&P::getErrorCode>(), docs::kGetErrorCodeDoc)
      .def("clearEncoderErrors", &P::clearEncoderErrors, doc("Clears the encoder's errors."))
      .def("rebootPalric", &P::rebootPalric, doc("Reboots the encoder."))
      .def("saveConfigurations", &P::saveConfigurations, docs::kSaveConfigurationsDoc)
      .def("eraseConfigurations", &P::eraseConfigurations, docs::kEraseConfigurationsDoc)
      .def("setCANBaudRate", &P::setCANBaudRate, arg("rate"), docs::kSetCANBaudRateDoc)
      .def("getCANBaudRate", tupleQuery<&P::getCANBaudRate>(), docs::kGetCANBaudRateDoc)
      .def("enterDFUMode", &P::enterDFUMode, docs::kEnterDFUModeDoc)
      .def("runMAxxxOffAxisCalibration", &P::runMAxxxOffAxisCalibration, arg("speedDegPerS"),
           doc("Calibrates the encoder's MA600/MA702/MA732 sensor while you turn the shaft at "
               "speedDegPerS degrees per second (the sign gives the direction); tells the outcome "
               "on standard output and returns 1."));
}
