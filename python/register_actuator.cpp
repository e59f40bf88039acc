#include <memory>

#include "devices/actuator.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"
#include "transport/interface.h"

namespace py = pybind11;

namespace {

// The device registers itself with the interface, so it needs a live one.
std::unique_ptr<Actuator> makeActuator(unsigned int node_id, Interface* interface) {
  if (interface == nullptr) throw py::type_error("Actuator(): the interface must not be None");
  return std::make_unique<Actuator>(node_id, interface);
}

}  // namespace

void registerActuator(py::module_& module) {
  using A = Actuator;
  py::class_<A>(module, "Actuator")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeActuator), py::keep_alive<1, 3>())
      .def("getHardwareVersion", tupleQuery<&A::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&A::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&A::getFirmwareCommit>())
      .def("emergencyStop", &A::emergencyStop)
      .def("setDeviceToIdle", &A::setDeviceToIdle)
      .def("setDeviceToActive", &A::setDeviceToActive)
      .def("setDCBusTripLevels", &A::setDCBusTripLevels)
      .def("getDCBusTripLevels", tupleQuery<&A::getDCBusTripLevels>())
      .def("setRegenCurrentTripLevel", &A::setRegenCurrentTripLevel)
      .def("getRegenCurrentTripLevel", tupleQuery<&A::getRegenCurrentTripLevel>())
      .def("enableMotorThermalLimit", &A::enableMotorThermalLimit)
      .def("disableMotorThermalLimit", &A::disableMotorThermalLimit)
      .def("getMotorThermistorConfiguration", tupleQuery<&A::getMotorThermistorConfiguration>())
      .def("setCurrentPostionToZero", &A::setCurrentPostionToZero)
      .def("setPositionControllerGain", &A::setPositionControllerGain)
      .def("getPositionControllerGain", tupleQuery<&A::getPositionControllerGain>())
      .def("setVelocityControllerGains", &A::setVelocityControllerGains)
      .def("getVelocityControllerGains", tupleQuery<&A::getVelocityControllerGains>())
      .def("setCurrentControllerBandwidth", &A::setCurrentControllerBandwidth)
      .def("getCurrentControllerBandwidth", tupleQuery<&A::getCurrentControllerBandwidth>())
      .def("getCurrentControllerGains", tupleQuery<&A::getCurrentControllerGains>())
      .def("setMotorEncoderBandwidth", &A::setMotorEncoderBandwidth)
      .def("getMotorEncoderBandwidth", tupleQuery<&A::getMotorEncoderBandwidth>())
      .def("getZeroPosition", tupleQuery<&A::getZeroPosition>())
      .def("setNodeId", &A::setNodeId)
      .def("getNodeId", tupleQuery<&A::getNodeId>())
      .def("runCalibrationSequence", &A::runCalibrationSequence)
      .def("setCurrentFilter", &A::setCurrentFilter)
      .def("getCurrentFilter", tupleQuery<&A::getCurrentFilter>())
      .def("setEncoderDataFilter", &A::setEncoderDataFilter)
      .def("getEncoderDataFilter", tupleQuery<&A::getEncoderDataFilter>())
      .def("getOutputPosition", tupleQuery<&A::getOutputPosition>())
      .def("getOutputVelocity", tupleQuery<&A::getOutputVelocity>())
      .def("getOutputAcceleration", tupleQuery<&A::getOutputAcceleration>())
      .def("getOutputTorque", tupleQuery<&A::getOutputTorque>())
      .def("getMotorPosition", tupleQuery<&A::getMotorPosition>())
      .def("getMotorVelocity", tupleQuery<&A::getMotorVelocity>())
      .def("getMotorAcceleration", tupleQuery<&A::getMotorAcceleration>())
      .def("getMotorTorque", tupleQuery<&A::getMotorTorque>())
      .def("getMotorTemperature", tupleQuery<&A::getMotorTemperature>())
      .def("getDriverTemperature", tupleQuery<&A::getDriverTemperature>())
      .def("getMotorPhaseCurrents", tupleQuery<&A::getMotorPhaseCurrents>())
      .def("getDCCalibPhaseCurrents", tupleQuery<&A::getDCCalibPhaseCurrents>())
      .def("getBusVoltage", tupleQuery<&A::getBusVoltage>())
      .def("getBusCurrent", tupleQuery<&A::getBusCurrent>())
      .def("getIdqCurrents", tupleQuery<&A::getIdqCurrents>())
      .def("getControllerState", tupleQuery<&A::getControllerState>())
      .def("getMotorState", tupleQuery<&A::getMotorState>())
      .def("getMotorEncoderState", tupleQuery<&A::getMotorEncoderState>())
      .def("getOutputEncoderState", tupleQuery<&A::getOutputEncoderState>())
      .def("getTrajectoryDoneStatus", tupleQuery<&A::getTrajectoryDoneStatus>())
      .def("getMotorPhaseParameters", tupleQuery<&A::getMotorPhaseParameters>())
      .def("getMotorEncoderRawData", tupleQuery<&A::getMotorEncoderRawData>())
      .def("getOutputEncoderRawData", tupleQuery<&A::getOutputEncoderRawData>())
      .def("getCANCommunicationStatus", tupleQuery<&A::getCANCommunicationStatus>())
      .def("getControllerMode", tupleQuery<&A::getControllerMode>())
      .def("getDriverFault", tupleQuery<&A::getDriverFault>())
      .def("getErrorCode", tupleQuery<&A::getErrorCode>())
      .def("getDebugErrorCode", tupleQuery<&A::getDebugErrorCode>())
      .def("setPositionControl", &A::setPositionControl)
      .def("setVelocityControl", &A::setVelocityControl)
      .def("setTorqueControl", &A::setTorqueControl)
      .def("setPositionControlWithFeedForward", &A::setPositionControlWithFeedForward)
      .def("setVelocityControlWithFeedForward", &A::setVelocityControlWithFeedForward)
      .def("setTrapezoidalTrajectoryControl", &A::setTrapezoidalTrajectoryControl)
      .def("setScurveTrajectoryControl", &A::setScurveTrajectoryControl)
      .def("setVelocityRampControl", &A::setVelocityRampControl)
      .def("clearActuatorErrors", &A::clearActuatorErrors)
      .def("rebootActuator", &A::rebootActuator)
      .def("saveConfigurations", &A::saveConfigurations)
      .def("eraseConfigurations", &A::eraseConfigurations)
      .def("isConnected", &A::isConnected)
      .def("flash", &A::flash);
}
