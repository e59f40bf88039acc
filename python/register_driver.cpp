#include <memory>

#include "devices/driver.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"
#include "transport/interface.h"

namespace py = pybind11;

namespace {

// The device registers itself with the interface (or asks it for a heartbeat
// sender), so it needs a live one.
Interface* requireInterface(Interface* interface) {
  if (interface == nullptr) throw py::type_error("Driver(): the interface must not be None");
  return interface;
}

std::unique_ptr<Driver> makeDriver(unsigned int node_id, Interface* interface) {
  return std::make_unique<Driver>(node_id, requireInterface(interface));
}

std::unique_ptr<Driver> findDriver(Interface* interface) {
  return std::make_unique<Driver>(requireInterface(interface));
}

}  // namespace

void registerDriver(py::module_& module) {
  using D = Driver;
  py::class_<D>(module, "Driver")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeDriver), py::keep_alive<1, 3>())
      .def(py::init(&findDriver), py::keep_alive<1, 2>())
      .def("getHardwareVersion", tupleQuery<&D::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&D::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&D::getFirmwareCommit>())
      .def("emergencyStop", &D::emergencyStop)
      .def("setCurrentPositionAs", &D::setCurrentPositionAs)
      .def("setDeviceToIdle", &D::setDeviceToIdle)
      .def("setDeviceToActive", &D::setDeviceToActive)
      .def("setDCBusTripLevels", &D::setDCBusTripLevels)
      .def("getDCBusTripLevels", tupleQuery<&D::getDCBusTripLevels>())
      .def("enableBrakeResistor", &D::enableBrakeResistor)
      .def("disableBrakeResistor", &D::disableBrakeResistor)
      .def("getBrakeResistorState", tupleQuery<&D::getBrakeResistorState>())
      .def("setRegenCurrentTripLevel", &D::setRegenCurrentTripLevel)
      .def("getRegenCurrentTripLevel", tupleQuery<&D::getRegenCurrentTripLevel>())
      .def("setMotorParameters", &D::setMotorParameters)
      .def("getMotorParameters", tupleQuery<&D::getMotorParameters>())
      .def("setMotorCalibrationParameters", &D::setMotorCalibrationParameters)
      .def("getMotorCalibrationParameters", tupleQuery<&D::getMotorCalibrationParameters>())
      .def("configureMotorEncoder", &D::configureMotorEncoder)
      .def("getMotorEncoderConfiguration", tupleQuery<&D::getMotorEncoderConfiguration>())
      .def("setGearBoxParameters", &D::setGearBoxParameters)
      .def("getGearBoxParameters", tupleQuery<&D::getGearBoxParameters>())
      .def("configureOutputEncoder", &D::configureOutputEncoder)
      .def("disableOutputEncoder", &D::disableOutputEncoder)
      .def("getOutputEncoderConfiguration", tupleQuery<&D::getOutputEncoderConfiguration>())
      .def("setMotorThermistorParameters", &D::setMotorThermistorParameters)
      .def("enableMotorThermalLimit", &D::enableMotorThermalLimit)
      .def("disableMotorThermalLimit", &D::disableMotorThermalLimit)
      .def("getMotorThermistorConfiguration", tupleQuery<&D::getMotorThermistorConfiguration>())
      .def("setMotorTorqueLimit", &D::setMotorTorqueLimit)
      .def("getMotorTorqueLimit", tupleQuery<&D::getMotorTorqueLimit>())
      .def("setMotorType", &D::setMotorType)
      .def("getMotorType", tupleQuery<&D::getMotorType>())
      .def("setCurrentPositionToZero", &D::setCurrentPositionToZero)
      .def("setPositionControllerGain", &D::setPositionControllerGain)
      .def("getPositionControllerGain", tupleQuery<&D::getPositionControllerGain>())
      .def("setVelocityControllerGains", &D::setVelocityControllerGains)
      .def("getVelocityControllerGains", tupleQuery<&D::getVelocityControllerGains>())
      .def("setCurrentControllerBandwidth", &D::setCurrentControllerBandwidth)
      .def("getCurrentControllerBandwidth", tupleQuery<&D::getCurrentControllerBandwidth>())
      .def("getCurrentControllerGains", tupleQuery<&D::getCurrentControllerGains>())
      .def("setMotorEncoderBandwidth", &D::setMotorEncoderBandwidth)
      .def("getMotorEncoderBandwidth", tupleQuery<&D::getMotorEncoderBandwidth>())
      .def("getZeroPosition", tupleQuery<&D::getZeroPosition>())
      .def("setMotorPhaseParameters", &D::setMotorPhaseParameters)
      .def("setNodeId", &D::setNodeId)
      .def("getNodeId", tupleQuery<&D::getNodeId>())
      .def("setStartupConfigs", &D::setStartupConfigs)
      .def("getStartupConfigs", tupleQuery<&D::getStartupConfigs>())
      .def("runEncoderIndexSearch", &D::runEncoderIndexSearch)
      .def("runEncoderMatching", &D::runEncoderMatching)
      .def("runCalibrationSequence", &D::runCalibrationSequence)
      .def("runEncoderCalibration", &D::runEncoderCalibration)
      .def("getOutputPosition", tupleQuery<&D::getOutputPosition>())
      .def("getOutputVelocity", tupleQuery<&D::getOutputVelocity>())
      .def("getOutputAcceleration", tupleQuery<&D::getOutputAcceleration>())
      .def("getOutputTorque", tupleQuery<&D::getOutputTorque>())
      .def("getMotorPosition", tupleQuery<&D::getMotorPosition>())
      .def("getMotorVelocity", tupleQuery<&D::getMotorVelocity>())
      .def("getMotorAcceleration", tupleQuery<&D::getMotorAcceleration>())
      .def("getMotorTorque", tupleQuery<&D::getMotorTorque>())
      .def("getMotorTemperature", tupleQuery<&D::getMotorTemperature>())
      .def("getDriverTemperature", tupleQuery<&D::getDriverTemperature>())
      .def("getMotorPhaseCurrents", tupleQuery<&D::getMotorPhaseCurrents>())
      .def("getDCCalibPhaseCurrents", tupleQuery<&D::getDCCalibPhaseCurrents>())
      .def("getBusVoltage", tupleQuery<&D::getBusVoltage>())
      .def("getBusCurrent", tupleQuery<&D::getBusCurrent>())
      .def("getIdqCurrents", tupleQuery<&D::getIdqCurrents>())
      .def("getBrakeCurrent", tupleQuery<&D::getBrakeCurrent>())
      .def("setCurrentFilter", &D::setCurrentFilter)
      .def("getCurrentFilter", tupleQuery<&D::getCurrentFilter>())
      .def("setEncoderDataFilter", &D::setEncoderDataFilter)
      .def("getEncoderDataFilter", tupleQuery<&D::getEncoderDataFilter>())
      .def("setMAxxxBCTValue", &D::setMAxxxBCTValue)
      .def("getMAxxxBCTValue", tupleQuery<&D::getMAxxxBCTValue>())
      .def("setMAxxxTrimmingSettings", &D::setMAxxxTrimmingSettings)
      .def("getMAxxxTrimmingSettings", tupleQuery<&D::getMAxxxTrimmingSettings>())
      .def("setMAxxxFilterWindow", &D::setMAxxxFilterWindow)
      .def("getMAxxxFilterWindow", tupleQuery<&D::getMAxxxFilterWindow>())
      .def("getControllerState", tupleQuery<&D::getControllerState>())
      .def("getMotorState", tupleQuery<&D::getMotorState>())
      .def("getMotorEncoderState", tupleQuery<&D::getMotorEncoderState>())
      .def("getOutputEncoderState", tupleQuery<&D::getOutputEncoderState>())
      .def("getTrajectoryDoneStatus", tupleQuery<&D::getTrajectoryDoneStatus>())
      .def("getMotorPhaseParameters", tupleQuery<&D::getMotorPhaseParameters>())
      .def("getMotorEncoderRawData", tupleQuery<&D::getMotorEncoderRawData>())
      .def("getOutputEncoderRawData", tupleQuery<&D::getOutputEncoderRawData>())
      .def("getCANCommunicationStatus", tupleQuery<&D::getCANCommunicationStatus>())
      .def("getControllerMode", tupleQuery<&D::getControllerMode>())
      .def("getHallEncoderState", tupleQuery<&D::getHallEncoderState>())
      .def("getHallEncoderStateCounts", tupleQuery<&D::getHallEncoderStateCounts>())
      .def("getDriverFault", tupleQuery<&D::getDriverFault>())
      .def("getErrorCode", tupleQuery<&D::getErrorCode>())
      .def("getDebugErrorCode", tupleQuery<&D::getDebugErrorCode>())
      .def("setPositionControl", &D::setPositionControl)
      .def("setVelocityControl", &D::setVelocityControl)
      .def("setTorqueControl", &D::setTorqueControl)
      .def("setPositionControlWithFeedForward", &D::setPositionControlWithFeedForward)
      .def("setVelocityControlWithFeedForward", &D::setVelocityControlWithFeedForward)
      .def("setTrapezoidalTrajectoryControl", &D::setTrapezoidalTrajectoryControl)
      .def("setScurveTrajectoryControl", &D::setScurveTrajectoryControl)
      .def("setVelocityRampControl", &D::setVelocityRampControl)
      .def("setTorqueRampControl", &D::setTorqueRampControl)
      .def("setSensorlessVelocityControl", &D::setSensorlessVelocityControl)
      .def("setOpenLoopPositionControl", &D::setOpenLoopPositionControl)
      .def("setOpenLoopVelocityControl", &D::setOpenLoopVelocityControl)
      .def("clearDriverErrors", &D::clearDriverErrors)
      .def("rebootDriver", &D::rebootDriver)
      .def("saveConfigurations", &D::saveConfigurations)
      .def("eraseConfigurations", &D::eraseConfigurations)
      .def("enterDFUMode", &D::enterDFUMode)
      .def("isConnected", &D::isConnected)
      .def("flash", &D::flash)
      .def("setCANBaudRate", &D::setCANBaudRate)
      .def("getCANBaudRate", tupleQuery<&D::getCANBaudRate>())
      .def("importConfiguration", &D::importConfiguration)
      .def("exportConfiguration", &D::exportConfiguration)
      .def("runMAxxxOffAxisCalibration", &D::runMAxxxOffAxisCalibration)
      .def("clearMAxxxOffAxisCalibration", &D::clearMAxxxOffAxisCalibration)
      .def("setMAxxxSPIRegister", &D::setMAxxxSPIRegister)
      .def("getMAxxxSPIRegister", tupleQuery<&D::getMAxxxSPIRegister>());
}
