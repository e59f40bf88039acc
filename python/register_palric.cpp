#include "devices/palric.h"
#include "python/device_factory.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"

namespace py = pybind11;

void registerPalric(py::module_& module) {
  using P = Palric;
  py::class_<P>(module, "Palric",
                "A rotary encoder: Palric(node_id, interface), or Palric(interface) for the one "
                "node sending heartbeats. Queries return (ret_status_t, values...).")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeOnNode<P>), py::keep_alive<1, 3>())
      .def(py::init(&makeFromHeartbeat<P>), py::keep_alive<1, 2>())
      .def("getHardwareVersion", tupleQuery<&P::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&P::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&P::getFirmwareCommit>())
      .def("setNodeId", &P::setNodeId)
      .def("getNodeId", tupleQuery<&P::getNodeId>())
      .def("configureEncoder", &P::configureEncoder, "Configures the encoder: (code, parameter).")
      .def("getEncoderConfiguration", tupleQuery<&P::getEncoderConfiguration>(),
           "(status, code, parameter).")
      .def("setCurrentPositionToZero", &P::setCurrentPositionToZero)
      .def("getZeroPosition", tupleQuery<&P::getZeroPosition>())
      .def("setEncoderDirection", &P::setEncoderDirection, "Sets the counting direction code.")
      .def("getEncoderDirection", tupleQuery<&P::getEncoderDirection>(),
           "(status, direction code).")
      .def("setFilterWindowLength", &P::setFilterWindowLength, "Sets the filter window length.")
      .def("getFilterWindowLength", tupleQuery<&P::getFilterWindowLength>(),
           "(status, filter window length).")
      .def("setMAxxxSPIRegister", &P::setMAxxxSPIRegister,
           "(register, value): writes one 8-bit register of the MAxxx sensor.")
      .def("getMAxxxSPIRegister", tupleQuery<&P::getMAxxxSPIRegister>(),
           "(register) -> (status, value, flag).")
      .def("setScalingFactor", &P::setScalingFactor, "Sets the scaling factor.")
      .def("getScalingFactor", tupleQuery<&P::getScalingFactor>(), "(status, scaling factor).")
      .def("getEncoderCount", tupleQuery<&P::getEncoderCount>(), "(status, count).")
      .def("getEncoderRawData", tupleQuery<&P::getEncoderRawData>(), "(status, raw reading).")
      .def("getAbsoluteAngle", tupleQuery<&P::getAbsoluteAngle>(), "(status, angle in degrees).")
      .def("getMultiturnAngle", tupleQuery<&P::getMultiturnAngle>())
      .def("getRawVelocity", tupleQuery<&P::getRawVelocity>())
      .def("getScaledVelocity", tupleQuery<&P::getScaledVelocity>())
      .def("getFilteredVelocity", tupleQuery<&P::getFilteredVelocity>())
      .def("getScaledFilteredVelocity", tupleQuery<&P::getScaledFilteredVelocity>())
      .def("getRawAcceleration", tupleQuery<&P::getRawAcceleration>())
      .def("getScaledAcceleration", tupleQuery<&P::getScaledAcceleration>())
      .def("getFilteredAcceleration", tupleQuery<&P::getFilteredAcceleration>())
      .def("getScaledFilteredAcceleration", tupleQuery<&P::getScaledFilteredAcceleration>())
      .def("setLinearCount", &P::setLinearCount, "Sets the linear count.")
      .def("getErrorCode", tupleQuery<&P::getErrorCode>(), "(status, error code).")
      .def("clearEncoderErrors", &P::clearEncoderErrors)
      .def("rebootPalric", &P::rebootPalric)
      .def("saveConfigurations", &P::saveConfigurations)
      .def("eraseConfigurations", &P::eraseConfigurations)
      .def("setCANBaudRate", &P::setCANBaudRate, "Sets the encoder's CAN bit rate (a CANBaudRate).")
      .def("getCANBaudRate", tupleQuery<&P::getCANBaudRate>(), "(status, CANBaudRate).")
      .def("enterDFUMode", &P::enterDFUMode)
      .def("runMAxxxOffAxisCalibration", &P::runMAxxxOffAxisCalibration,
           "(speed): calibrates the MA600/MA702/MA732 sensor while you turn the shaft at speed "
           "degrees per second. Returns 1.");
}
