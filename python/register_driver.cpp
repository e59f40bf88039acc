#include <memory>

#include "devices/driver.h"
#include "python/method_docs.h"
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
  py::class_<D>(
      module, "Driver",
      "A motor drive: Driver(node_id, interface), or Driver(interface) for the one node sending "
      "heartbeats. Queries return (ret_status_t, values...); commands return a ret_status_t.")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeDriver), py::keep_alive<1, 3>())
      .def(py::init(&findDriver), py::keep_alive<1, 2>())
      .def("getHardwareVersion", tupleQuery<&D::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&D::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&D::getFirmwareCommit>())
      .def("emergencyStop", &D::emergencyStop, docs::kEmergencyStopDoc)
      .def("setCurrentPositionAs", &D::setCurrentPositionAs,
           "Sets the current position as the given position.")
      .def("setDeviceToIdle", &D::setDeviceToIdle)
      .def("setDeviceToActive", &D::setDeviceToActive)
      .def("setDCBusTripLevels", &D::setDCBusTripLevels, docs::kSetDCBusTripLevelsDoc)
      .def("getDCBusTripLevels", tupleQuery<&D::getDCBusTripLevels>(), docs::kGetDCBusTripLevelsDoc)
      .def("enableBrakeResistor", &D::enableBrakeResistor,
           "Enables the brake resistor: (brake resistance).")
      .def("disableBrakeResistor", &D::disableBrakeResistor)
      .def("getBrakeResistorState", tupleQuery<&D::getBrakeResistorState>(),
           "(status, enabled, brake resistance, bool, bool).")
      .def("setRegenCurrentTripLevel", &D::setRegenCurrentTripLevel,
           docs::kSetRegenCurrentTripLevelDoc)
      .def("getRegenCurrentTripLevel", tupleQuery<&D::getRegenCurrentTripLevel>(),
           docs::kGetRegenCurrentTripLevelDoc)
      .def("setMotorParameters", &D::setMotorParameters,
           "Sets (pole pairs, kv rating, current limit).")
      .def("getMotorParameters", tupleQuery<&D::getMotorParameters>(),
           "(status, pole pairs, kv rating, current limit).")
      .def("setMotorCalibrationParameters", &D::setMotorCalibrationParameters,
           "Sets (calibration voltage, calibration current).")
      .def("getMotorCalibrationParameters", tupleQuery<&D::getMotorCalibrationParameters>(),
           "(status, calibration voltage, calibration current).")
      .def("configureMotorEncoder", &D::configureMotorEncoder,
           "Configures the motor encoder: (encoder type, resolution parameter, use index).")
      .def("getMotorEncoderConfiguration", tupleQuery<&D::getMotorEncoderConfiguration>(),
           "(status, encoder type, resolution parameter, use index) of the motor encoder.")
      .def("setGearBoxParameters", &D::setGearBoxParameters, "Sets the gear ratio.")
      .def("getGearBoxParameters", tupleQuery<&D::getGearBoxParameters>(), "(status, gear ratio).")
      .def("configureOutputEncoder", &D::configureOutputEncoder,
           "Configures the output encoder: (encoder type, resolution parameter, use index).")
      .def("disableOutputEncoder", &D::disableOutputEncoder)
      .def("getOutputEncoderConfiguration", tupleQuery<&D::getOutputEncoderConfiguration>(),
           "(status, encoder type, resolution parameter, use index) of the output encoder.")
      .def("setMotorThermistorParameters", &D::setMotorThermistorParameters,
           "Sets (reference resistance, beta) of the motor thermistor.")
      .def("enableMotorThermalLimit", &D::enableMotorThermalLimit)
      .def("disableMotorThermalLimit", &D::disableMotorThermalLimit)
      .def("getMotorThermistorConfiguration", tupleQuery<&D::getMotorThermistorConfiguration>(),
           "(status, enabled, reference resistance, beta, upper limit, lower limit).")
      .def("setMotorTorqueLimit", &D::setMotorTorqueLimit, "Sets the motor torque limit.")
      .def("getMotorTorqueLimit", tupleQuery<&D::getMotorTorqueLimit>(),
           "(status, motor torque limit).")
      .def("setMotorType", &D::setMotorType, "Sets the motor type code.")
      .def("getMotorType", tupleQuery<&D::getMotorType>(), "(status, motor type code).")
      .def("setCurrentPositionToZero", &D::setCurrentPositionToZero)
      .def("setPositionControllerGain", &D::setPositionControllerGain)
      .def("getPositionControllerGain", tupleQuery<&D::getPositionControllerGain>())
      .def("setVelocityControllerGains", &D::setVelocityControllerGains,
           docs::kSetVelocityControllerGainsDoc)
      .def("getVelocityControllerGains", tupleQuery<&D::getVelocityControllerGains>(),
           docs::kGetVelocityControllerGainsDoc)
      .def("setCurrentControllerBandwidth", &D::setCurrentControllerBandwidth)
      .def("getCurrentControllerBandwidth", tupleQuery<&D::getCurrentControllerBandwidth>())
      .def("getCurrentControllerGains", tupleQuery<&D::getCurrentControllerGains>(),
           docs::kGetCurrentControllerGainsDoc)
      .def("setMotorEncoderBandwidth", &D::setMotorEncoderBandwidth)
      .def("getMotorEncoderBandwidth", tupleQuery<&D::getMotorEncoderBandwidth>())
      .def("getZeroPosition", tupleQuery<&D::getZeroPosition>())
      .def("setMotorPhaseParameters", &D::setMotorPhaseParameters)
      .def("setNodeId", &D::setNodeId)
      .def("getNodeId", tupleQuery<&D::getNodeId>())
      .def("setStartupConfigs", &D::setStartupConfigs,
           "Sets the startup steps: (index search, encoder matching, closed loop).")
      .def("getStartupConfigs", tupleQuery<&D::getStartupConfigs>(),
           "(status, index search, encoder matching, closed loop) at startup.")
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
      .def("getMotorPhaseCurrents", tupleQuery<&D::getMotorPhaseCurrents>(),
           docs::kGetMotorPhaseCurrentsDoc)
      .def("getDCCalibPhaseCurrents", tupleQuery<&D::getDCCalibPhaseCurrents>(),
           docs::kGetDCCalibPhaseCurrentsDoc)
      .def("getBusVoltage", tupleQuery<&D::getBusVoltage>())
      .def("getBusCurrent", tupleQuery<&D::getBusCurrent>())
      .def("getIdqCurrents", tupleQuery<&D::getIdqCurrents>(), docs::kGetIdqCurrentsDoc)
      .def("getBrakeCurrent", tupleQuery<&D::getBrakeCurrent>(), "(status, brake current).")
      .def("setCurrentFilter", &D::setCurrentFilter)
      .def("getCurrentFilter", tupleQuery<&D::getCurrentFilter>())
      .def("setEncoderDataFilter", &D::setEncoderDataFilter)
      .def("getEncoderDataFilter", tupleQuery<&D::getEncoderDataFilter>())
      .def("setMAxxxBCTValue", &D::setMAxxxBCTValue,
           "(outputEncoder, value): writes the BCT register of that encoder's MAxxx sensor.")
      .def("getMAxxxBCTValue", tupleQuery<&D::getMAxxxBCTValue>(),
           "(outputEncoder) -> (status, BCT value, flag).")
      .def("setMAxxxTrimmingSettings", &D::setMAxxxTrimmingSettings,
           "(outputEncoder, trimming bit 0, trimming bit 1).")
      .def("getMAxxxTrimmingSettings", tupleQuery<&D::getMAxxxTrimmingSettings>(),
           "(outputEncoder) -> (status, trimming bit 0, trimming bit 1, flag).")
      .def("setMAxxxFilterWindow", &D::setMAxxxFilterWindow,
           "(outputEncoder, value): writes the filter window register of that encoder's sensor.")
      .def("getMAxxxFilterWindow", tupleQuery<&D::getMAxxxFilterWindow>(),
           "(outputEncoder) -> (status, filter window value, flag).")
      .def("getControllerState", tupleQuery<&D::getControllerState>())
      .def("getMotorState", tupleQuery<&D::getMotorState>())
      .def("getMotorEncoderState", tupleQuery<&D::getMotorEncoderState>())
      .def("getOutputEncoderState", tupleQuery<&D::getOutputEncoderState>())
      .def("getTrajectoryDoneStatus", tupleQuery<&D::getTrajectoryDoneStatus>())
      .def("getMotorPhaseParameters", tupleQuery<&D::getMotorPhaseParameters>(),
           docs::kGetMotorPhaseParametersDoc)
      .def("getMotorEncoderRawData", tupleQuery<&D::getMotorEncoderRawData>())
      .def("getOutputEncoderRawData", tupleQuery<&D::getOutputEncoderRawData>())
      .def("getCANCommunicationStatus", tupleQuery<&D::getCANCommunicationStatus>())
      .def("getControllerMode", tupleQuery<&D::getControllerMode>())
      .def("getHallEncoderState", tupleQuery<&D::getHallEncoderState>(),
           "(status, Hall encoder state).")
      .def("getHallEncoderStateCounts", tupleQuery<&D::getHallEncoderStateCounts>(),
           "(status, eight Hall encoder state counts).")
      .def("getDriverFault", tupleQuery<&D::getDriverFault>())
      .def("getErrorCode", tupleQuery<&D::getErrorCode>(), "(status, driver_error_t).")
      .def("getDebugErrorCode", tupleQuery<&D::getDebugErrorCode>())
      .def("setPositionControl", &D::setPositionControl, docs::kSetPositionControlDoc)
      .def("setVelocityControl", &D::setVelocityControl, docs::kSetVelocityControlDoc)
      .def("setTorqueControl", &D::setTorqueControl, docs::kSetTorqueControlDoc)
      .def("setPositionControlWithFeedForward", &D::setPositionControlWithFeedForward)
      .def("setVelocityControlWithFeedForward", &D::setVelocityControlWithFeedForward)
      .def("setTrapezoidalTrajectoryControl", &D::setTrapezoidalTrajectoryControl)
      .def("setScurveTrajectoryControl", &D::setScurveTrajectoryControl)
      .def("setVelocityRampControl", &D::setVelocityRampControl, docs::kSetVelocityRampControlDoc)
      .def("setTorqueRampControl", &D::setTorqueRampControl)
      .def("setSensorlessVelocityControl", &D::setSensorlessVelocityControl)
      .def("setOpenLoopPositionControl", &D::setOpenLoopPositionControl)
      .def("setOpenLoopVelocityControl", &D::setOpenLoopVelocityControl)
      .def("clearDriverErrors", &D::clearDriverErrors)
      .def("rebootDriver", &D::rebootDriver)
      .def("saveConfigurations", &D::saveConfigurations)
      .def("eraseConfigurations", &D::eraseConfigurations)
      .def("enterDFUMode", &D::enterDFUMode)
      .def("isConnected", &D::isConnected, docs::kIsConnectedDoc)
      .def("flash", &D::flash, docs::kFlashDoc)
      .def("setCANBaudRate", &D::setCANBaudRate, "Sets the drive's CAN bit rate (a CANBaudRate).")
      .def("getCANBaudRate", tupleQuery<&D::getCANBaudRate>(),
           "(status, CANBaudRate); a rate without a listed value reads as -1.")
      .def("importConfiguration", &D::importConfiguration,
           "Applies settings from JSON text as exportConfiguration writes it; 1 when applied, 0 "
           "when a setter failed; RuntimeError for text that is not JSON.")
      .def("exportConfiguration", &D::exportConfiguration,
           "The drive's settings as JSON text (one \"Grelka Vorn\" object); empty when a query "
           "failed.")
      .def("runMAxxxOffAxisCalibration", &D::runMAxxxOffAxisCalibration,
           "(outputEncoder, speed): calibrates the MA600/MA702/MA732 of the output (True) or motor "
           "encoder while you turn the shaft at speed degrees per second. Returns 1.")
      .def("clearMAxxxOffAxisCalibration", &D::clearMAxxxOffAxisCalibration,
           "(outputEncoder): resets the off-axis calibration registers of that encoder's sensor. "
           "Returns 1.")
      .def("setMAxxxSPIRegister", &D::setMAxxxSPIRegister,
           "(outputEncoder, register, value): writes one 8-bit register of that encoder's sensor.")
      .def("getMAxxxSPIRegister", tupleQuery<&D::getMAxxxSPIRegister>(),
           "(outputEncoder, register) -> (status, value, flag).");
}
