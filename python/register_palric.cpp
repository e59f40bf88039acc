#include "devices/palric.h"
#include "python/device_factory.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"

namespace py = pybind11;

void registerPalric(py::module_& module) {
  using P = Palric;
  py::class_<P>(module, "Palric")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeOnNode<P>), py::keep_alive<1, 3>())
      .def(py::init(&makeFromHeartbeat<P>), py::keep_alive<1, 2>())
      .def("getHardwareVersion", tupleQuery<&P::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&P::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&P::getFirmwareCommit>())
      .def("setNodeId", &P::setNodeId)
      .def("getNodeId", tupleQuery<&P::getNodeId>())
      .def("configureEncoder", &P::configureEncoder)
      .def("getEncoderConfiguration", tupleQuery<&P::getEncoderConfiguration>())
      .def("setCurrentPositionToZero", &P::setCurrentPositionToZero)
      .def("getZeroPosition", tupleQuery<&P::getZeroPosition>())
      .def("setEncoderDirection", &P::setEncoderDirection)
      .def("getEncoderDirection", tupleQuery<&P::getEncoderDirection>())
      .def("setFilterWindowLength", &P::setFilterWindowLength)
      .def("getFilterWindowLength", tupleQuery<&P::getFilterWindowLength>())
      .def("setMAxxxSPIRegister", &P::setMAxxxSPIRegister)
      .def("getMAxxxSPIRegister", tupleQuery<&P::getMAxxxSPIRegister>())
      .def("setScalingFactor", &P::setScalingFactor)
      .def("getScalingFactor", tupleQuery<&P::getScalingFactor>())
      .def("getEncoderCount", tupleQuery<&P::getEncoderCount>())
      .def("getEncoderRawData", tupleQuery<&P::getEncoderRawData>())
      .def("getAbsoluteAngle", tupleQuery<&P::getAbsoluteAngle>())
      .def("getMultiturnAngle", tupleQuery<&P::getMultiturnAngle>())
      .def("getRawVelocity", tupleQuery<&P::getRawVelocity>())
      .def("getScaledVelocity", tupleQuery<&P::getScaledVelocity>())
      .def("getFilteredVelocity", tupleQuery<&P::getFilteredVelocity>())
      .def("getScaledFilteredVelocity", tupleQuery<&P::getScaledFilteredVelocity>())
      .def("getRawAcceleration", tupleQuery<&P::getRawAcceleration>())
      .def("getScaledAcceleration", tupleQuery<&P::getScaledAcceleration>())
      .def("getFilteredAcceleration", tupleQuery<&P::getFilteredAcceleration>())
      .def("getScaledFilteredAcceleration", tupleQuery<&P::getScaledFilteredAcceleration>())
      .def("setLinearCount", &P::setLinearCount)
      .def("getErrorCode", tupleQuery<&P::getErrorCode>())
      .def("clearEncoderErrors", &P::clearEncoderErrors)
      .def("rebootPalric", &P::rebootPalric)
      .def("saveConfigurations", &P::saveConfigurations)
      .def("eraseConfigurations", &P::eraseConfigurations)
      .def("setCANBaudRate", &P::setCANBaudRate)
      .def("getCANBaudRate", tupleQuery<&P::getCANBaudRate>())
      .def("enterDFUMode", &P::enterDFUMode)
      .def("runMAxxxOffAxisCalibration", &P::runMAxxxOffAxisCalibration);
}
