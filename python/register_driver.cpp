/*
 * Builds the Python Driver class with two constructors: one for a given node id, and one taking
 * only the interface. Both factories pass the interface through requireInterface, so None becomes
 * TypeError before a Driver exists. keep_alive then ties the interface object to the driver, with
 * the interface at index 3 in the first form and at index 2 in the second, since index 1 is self.
 * Entries are added through PositionalClass, so every named parameter is positional-only.
 * tupleQuery wraps the queries, including the MAxxx ones that also take outputEncoder; commands
 * bind Driver's member functions directly.
 */
#include <memory>

#include "devices/driver.h"
#include "python/method_docs.h"
#include "python/positional_class.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"
#include "transport/interface.h"

namespace py = pybind11;

namespace {

// The device registers itself with the interface (or asks it for a heartbeat
// sender), so it needs a live one.
Interface* requireInterface(Interface* interface) {
  // pybind11 passes a Python None for a pointer parameter as nullptr, so both constructor forms
  // route the pointer through this check. Throwing py::type_error inside the factory means Python
  // sees TypeError and the Driver constructor never runs. The message names Driver() for both
  // forms, so Driver(None) and Driver(7, None) raise the same text.
  if (interface == nullptr) throw py::type_error("Driver(): the interface must not be None");
  // This function takes no ownership of the pointer. The keep_alive on each init keeps the Python
  // interface object alive at least as long as the driver.
  return interface;
}

// Backs Driver(node_id, interface), the first __init__ overload. node_id is unsigned int, so
// pybind11 rejects a negative or too-large Python int during argument matching. For Driver(-1,
// iface), this form fails to convert and the one-argument form fails on count, so Python gets a
// TypeError listing both signatures before any factory runs. An in-range id goes through as given;
// this function checks no range of its own.
std::unique_ptr<Driver> makeDriver(unsigned int node_id, Interface* interface) {
  // requireInterface is evaluated as make_unique's argument, so a None throws before make_unique
  // is entered, and no Driver is allocated. The returned unique_ptr matches class_<Driver>'s
  // default holder, so py::init moves it into the new Python object, which deletes the Driver when
  // collected.
  return std::make_unique<Driver>(node_id, requireInterface(interface));
}

// Backs Driver(interface), the second __init__ overload; the node id is left to Driver's
// one-argument constructor, which the class docstring ties to the node sending heartbeats.
// pybind11 tries overloads in registration order, and a one-argument call fails the first on
// count, so it lands here. Driver(None) matches this form, since None converts to a pointer, and
// then raises TypeError from requireInterface rather than an overload-matching error.
std::unique_ptr<Driver> findDriver(Interface* interface) {
  // Ownership works as in makeDriver. An exception from the Driver constructor passes out through
  // py::init, where pybind11 turns standard exceptions into Python ones; for example,
  // std::runtime_error becomes RuntimeError.
  return std::make_unique<Driver>(requireInterface(interface));
}

}  // namespace

// defineModule calls this after the interface registrations and registerDriverErrorEnum, so the
// types these signatures mention already have Python names when pybind11 writes them for help().
// It must run once per module: a second call would register another type named Driver, which
// pybind11 refuses with a runtime_error that PyInit reports as ImportError. Driver and Actuator
// share many method names but are registered here with no common base, so a change to a shared
// method must be made in both lists.
void registerDriver(py::module_& module) {
  using D = Driver;
  using py::arg;
  using py::doc;
  // The two py::init entries become __init__ overloads tried in the order listed; keep each
  // keep_alive index with its own form. Each def returns PositionalClass&, so every entry with
  // arg() names gets py::pos_only() appended, including tupleQuery entries.
  // getMAxxxSPIRegister(True, 2) works, but register=2 as a keyword is a TypeError. Compilation
  // fails if the count of arg() names differs from the bound function's parameters, but not if
  // names are swapped: arg("a2"), arg("a3") and arg("register") only label positions.
  PositionalClass<D>(
      module, "Driver",
      "A motor drive: Driver(node_id, interface), or Driver(interface) for the one node sending "
      "heartbeats. Queries return (ret_status_t, values...) after waiting up to 200 ms for the "
      "reply (20 s during a firmware update), the values meaningful only with RETURN_OK; commands "
      "return a ret_status_t.")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeDriver), py::keep_alive<1, 3>(), arg("node_id"), arg("interface"),
           docs::kOnNodeDoc)
      .def(py::init(&findDriver), py::keep_alive<1, 2>(), arg("interface"), docs::kFromHeartbeatDoc)
      .def("getHardwareVersion", tupleQuery<&D::getHardwareVersion>(), docs::kGetHardwareVersionDoc)
      .def("getFirmwareVersion", tupleQuery<&D::getFirmwareVersion>(), docs::kGetFirmwareVersionDoc)
      .def("getFirmwareCommit", tupleQuery<&D::getFirmwareCommit>(),
           docs::kGetMotorFirmwareCommitDoc)
      .def("emergencyStop", &D::emergencyStop, docs::kEmergencyStopDoc)
      .def("setCurrentPositionAs", &D::setCurrentPositionAs, arg("position"),
           doc("Makes the current position read as the given position."))
      .def("setDeviceToIdle", &D::setDeviceToIdle, docs::kSetDeviceToIdleDoc)
      .def("setDeviceToActive", &D::setDeviceToActive, docs::kSetDeviceToActiveDoc)
      .def("setDCBusTripLevels", &D::setDCBusTripLevels, arg("under_voltage"), arg("over_voltage"),
           docs::kSetDCBusTripLevelsDoc)
      .def("getDCBusTripLevels", tupleQuery<&D::getDCBusTripLevels>(), docs::kGetDCBusTripLevelsDoc)
      .def("enableBrakeResistor", &D::enableBrakeResistor, arg("brake_resistance"),
           doc("Switches the brake resistor on with the given brake resistance."))
      .def("disableBrakeResistor", &D::disableBrakeResistor,
           doc("Switches the brake resistor off."))
      .def("getBrakeResistorState", tupleQuery<&D::getBrakeResistorState>(),
           doc("(status, enabled, brake resistance, flag 1, flag 2) of the brake resistor; the "
               "flags as the drive sends them."))
      .def("setRegenCurrentTripLevel", &D::setRegenCurrentTripLevel, arg("level"),
           docs::kSetRegenCurrentTripLevelDoc)
      .def("getRegenCurrentTripLevel", tupleQuery<&D::getRegenCurrentTripLevel>(),
           docs::kGetRegenCurrentTripLevelDoc)
      .def("setMotorParameters", &D::setMotorParameters, arg("pole_pairs"), arg("kv_rating"),
           arg("current_limit"),
           doc("Sets the motor's pole pairs (0 to 255), kv rating (0 to 65535) and current limit."))
      .def("getMotorParameters", tupleQuery<&D::getMotorParameters>(),
           doc("(status, pole pairs, kv rating, current limit) of the motor."))
      .def("setMotorCalibrationParameters", &D::setMotorCalibrationParameters,
           arg("calibration_voltage"), arg("calibration_current"),
           doc("Sets the voltage and current of the motor calibration."))
      .def("getMotorCalibrationParameters", tupleQuery<&D::getMotorCalibrationParameters>(),
           doc("(status, calibration voltage, calibration current) of the motor calibration."))
      .def("configureMotorEncoder", &D::configureMotorEncoder, arg("encoder_type"),
           arg("resolution_parameter"), arg("use_index"),
           doc("Configures the motor encoder: encoder type code (0 to 255), resolution parameter "
               "(32-bit signed), whether to use the index."))
      .def("getMotorEncoderConfiguration", tupleQuery<&D::getMotorEncoderConfiguration>(),
           doc("(status, encoder type, resolution parameter, use index) of the motor encoder."))
      .def("setGearBoxParameters", &D::setGearBoxParameters, arg("gear_ratio"),
           doc("Sets the gear ratio."))
      .def("getGearBoxParameters", tupleQuery<&D::getGearBoxParameters>(),
           doc("(status, gear ratio)."))
      .def("configureOutputEncoder", &D::configureOutputEncoder, arg("encoder_type"),
           arg("resolution_parameter"), arg("use_index"),
           doc("Configures and switches on the output encoder: encoder type code (0 to 255), "
               "resolution parameter (32-bit signed), whether to use the index."))
      .def("disableOutputEncoder", &D::disableOutputEncoder,
           doc("Switches the output encoder off."))
      .def("getOutputEncoderConfiguration", tupleQuery<&D::getOutputEncoderConfiguration>(),
           doc("(status, encoder type, resolution parameter, use index) of the output encoder."))
      .def("setMotorThermistorParameters", &D::setMotorThermistorParameters,
           arg("reference_resistance"), arg("beta"),
           doc("Sets the motor thermistor's reference resistance and beta value (0 to 65535)."))
      .def("enableMotorThermalLimit", &D::enableMotorThermalLimit, arg("limit"),
           docs::kEnableMotorThermalLimitDoc)
      .def("disableMotorThermalLimit", &D::disableMotorThermalLimit,
           docs::kDisableMotorThermalLimitDoc)
      .def("getMotorThermistorConfiguration", tupleQuery<&D::getMotorThermistorConfiguration>(),
           doc("(status, enabled, reference resistance, beta, upper limit, lower limit) of the "
               "motor thermistor; the lower limit is the upper limit minus 10."))
      .def("setMotorTorqueLimit", &D::setMotorTorqueLimit, arg("torque_limit"),
           doc("Sets the motor torque limit."))
      .def("getMotorTorqueLimit", tupleQuery<&D::getMotorTorqueLimit>(),
           doc("(status, motor torque limit)."))
      .def("setMotorType", &D::setMotorType, arg("motor_type"),
           doc("Sets the motor type code (0 to 255), which the drive interprets."))
      .def("getMotorType", tupleQuery<&D::getMotorType>(), doc("(status, motor type code)."))
      .def("setCurrentPositionToZero", &D::setCurrentPositionToZero,
           docs::kSetCurrentPositionToZeroDoc)
      .def("setPositionControllerGain", &D::setPositionControllerGain, arg("gain"),
           docs::kSetPositionControllerGainDoc)
      .def("getPositionControllerGain", tupleQuery<&D::getPositionControllerGain>(),
           docs::kGetPositionControllerGainDoc)
      .def("setVelocityControllerGains", &D::setVelocityControllerGains, arg("gain"),
           arg("integrator_gain"), docs::kSetVelocityControllerGainsDoc)
      .def("getVelocityControllerGains", tupleQuery<&D::getVelocityControllerGains>(),
           docs::kGetVelocityControllerGainsDoc)
      .def("setCurrentControllerBandwidth", &D::setCurrentControllerBandwidth, arg("bandwidth"),
           docs::kSetCurrentControllerBandwidthDoc)
      .def("getCurrentControllerBandwidth", tupleQuery<&D::getCurrentControllerBandwidth>(),
           docs::kGetCurrentControllerBandwidthDoc)
      .def("getCurrentControllerGains", tupleQuery<&D::getCurrentControllerGains>(),
           docs::kGetCurrentControllerGainsDoc)
      .def("setMotorEncoderBandwidth", &D::setMotorEncoderBandwidth, arg("bandwidth"),
           docs::kSetMotorEncoderBandwidthDoc)
      .def("getMotorEncoderBandwidth", tupleQuery<&D::getMotorEncoderBandwidth>(),
           docs::kGetMotorEncoderBandwidthDoc)
      .def("getZeroPosition", tupleQuery<&D::getZeroPosition>(), docs::kGetZeroPositionDoc)
      .def("setMotorPhaseParameters", &D::setMotorPhaseParameters, arg("phase_resistance"),
           arg("phase_inductance"),
           doc("Sets the motor's phase resistance and phase inductance, as getMotorPhaseParameters "
               "reports them."))
      .def("setNodeId", &D::setNodeId, arg("new_node_id"), docs::kSetNodeIdDoc)
      .def("getNodeId", tupleQuery<&D::getNodeId>(), docs::kGetNodeIdDoc)
      .def("setStartupConfigs", &D::setStartupConfigs, arg("index_search"), arg("encoder_matching"),
           arg("closed_loop"),
           doc("Chooses the steps the drive runs at start-up: encoder index search, encoder "
               "matching, closed loop."))
      .def("getStartupConfigs", tupleQuery<&D::getStartupConfigs>(),
           doc("(status, index search, encoder matching, closed loop): the steps the drive runs at "
               "start-up."))
      .def("runEncoderIndexSearch", &D::runEncoderIndexSearch,
           doc("Starts the encoder index search."))
      .def("runEncoderMatching", &D::runEncoderMatching, doc("Starts the encoder matching."))
      .def("runCalibrationSequence", &D::runCalibrationSequence, docs::kRunCalibrationSequenceDoc)
      .def("runEncoderCalibration", &D::runEncoderCalibration,
           doc("Starts the encoder calibration."))
      .def("getOutputPosition", tupleQuery<&D::getOutputPosition>(), docs::kGetOutputPositionDoc)
      .def("getOutputVelocity", tupleQuery<&D::getOutputVelocity>(), docs::kGetOutputVelocityDoc)
      .def("getOutputAcceleration", tupleQuery<&D::getOutputAcceleration>(),
           docs::kGetOutputAccelerationDoc)
      .def("getOutputTorque", tupleQuery<&D::getOutputTorque>(), docs::kGetOutputTorqueDoc)
      .def("getMotorPosition", tupleQuery<&D::getMotorPosition>(), docs::kGetMotorPositionDoc)
      .def("getMotorVelocity", tupleQuery<&D::getMotorVelocity>(), docs::kGetMotorVelocityDoc)
      .def("getMotorAcceleration", tupleQuery<&D::getMotorAcceleration>(),
           docs::kGetMotorAccelerationDoc)
      .def("getMotorTorque", tupleQuery<&D::getMotorTorque>(), docs::kGetMotorTorqueDoc)
      .def("getMotorTemperature", tupleQuery<&D::getMotorTemperature>(),
           docs::kGetMotorTemperatureDoc)
      .def("getDriverTemperature", tupleQuery<&D::getDriverTemperature>(),
           docs::kGetDriverTemperatureDoc)
      .def("getMotorPhaseCurrents", tupleQuery<&D::getMotorPhaseCurrents>(),
           docs::kGetMotorPhaseCurrentsDoc)
      .def("getDCCalibPhaseCurrents", tupleQuery<&D::getDCCalibPhaseCurrents>(),
           docs::kGetDCCalibPhaseCurrentsDoc)
      .def("getBusVoltage", tupleQuery<&D::getBusVoltage>(), docs::kGetBusVoltageDoc)
      .def("getBusCurrent", tupleQuery<&D::getBusCurrent>(), docs::kGetBusCurrentDoc)
      .def("getIdqCurrents", tupleQuery<&D::getIdqCurrents>(), docs::kGetIdqCurrentsDoc)
      .def("getBrakeCurrent", tupleQuery<&D::getBrakeCurrent>(), doc("(status, brake current)."))
      .def("setCurrentFilter", &D::setCurrentFilter, arg("filter"), docs::kSetCurrentFilterDoc)
      .def("getCurrentFilter", tupleQuery<&D::getCurrentFilter>(), docs::kGetCurrentFilterDoc)
      .def("setEncoderDataFilter", &D::setEncoderDataFilter, arg("filter"),
           docs::kSetEncoderDataFilterDoc)
      .def("getEncoderDataFilter", tupleQuery<&D::getEncoderDataFilter>(),
           docs::kGetEncoderDataFilterDoc)
      .def("setMAxxxBCTValue", &D::setMAxxxBCTValue, arg("outputEncoder"), arg("value"),
           doc("Writes the BCT register (2) of the MAxxx sensor of the output encoder "
               "(outputEncoder True) or motor encoder."))
      .def("getMAxxxBCTValue", tupleQuery<&D::getMAxxxBCTValue>(), arg("outputEncoder"),
           doc("(status, BCT value, flag) of the MAxxx sensor of the output encoder (outputEncoder "
               "True) or motor encoder; the flag as the drive sends it."))
      .def("setMAxxxTrimmingSettings", &D::setMAxxxTrimmingSettings, arg("outputEncoder"),
           arg("trimming_bit0"), arg("trimming_bit1"),
           doc("Writes trimming bits 0 and 1 into the trimming register (3) of the MAxxx sensor of "
               "the output encoder (outputEncoder True) or motor encoder."))
      .def("getMAxxxTrimmingSettings", tupleQuery<&D::getMAxxxTrimmingSettings>(),
           arg("outputEncoder"),
           doc("(status, trimming bit 0, trimming bit 1, flag) of the MAxxx sensor of the output "
               "encoder (outputEncoder True) or motor encoder."))
      .def("setMAxxxFilterWindow", &D::setMAxxxFilterWindow, arg("outputEncoder"), arg("value"),
           doc("Writes the filter window register (14) of the MAxxx sensor of the output encoder "
               "(outputEncoder True) or motor encoder."))
      .def("getMAxxxFilterWindow", tupleQuery<&D::getMAxxxFilterWindow>(), arg("outputEncoder"),
           doc("(status, filter window, flag) of the MAxxx sensor of the output encoder "
               "(outputEncoder True) or motor encoder."))
      .def("getControllerState", tupleQuery<&D::getControllerState>(), docs::kGetControllerStateDoc)
      .def("getMotorState", tupleQuery<&D::getMotorState>(), docs::kGetMotorStateDoc)
      .def("getMotorEncoderState", tupleQuery<&D::getMotorEncoderState>(),
           doc("(status, flag 1, flag 2, flag 3): the motor encoder state flags as the drive sends "
               "them."))
      .def("getOutputEncoderState", tupleQuery<&D::getOutputEncoderState>(),
           doc("(status, flag 1, flag 2): the output encoder state flags as the drive sends them."))
      .def("getTrajectoryDoneStatus", tupleQuery<&D::getTrajectoryDoneStatus>(),
           docs::kGetTrajectoryDoneStatusDoc)
      .def("getMotorPhaseParameters", tupleQuery<&D::getMotorPhaseParameters>(),
           docs::kGetMotorPhaseParametersDoc)
      .def("getMotorEncoderRawData", tupleQuery<&D::getMotorEncoderRawData>(),
           docs::kGetMotorEncoderRawDataDoc)
      .def("getOutputEncoderRawData", tupleQuery<&D::getOutputEncoderRawData>(),
           docs::kGetOutputEncoderRawDataDoc)
      .def("getCANCommunicationStatus", tupleQuery<&D::getCANCommunicationStatus>(),
           docs::kGetCANCommunicationStatusDoc)
      .def("getControllerMode", tupleQuery<&D::getControllerMode>(), docs::kGetControllerModeDoc)
      .def("getHallEncoderState", tupleQuery<&D::getHallEncoderState>(),
           doc("(status, Hall encoder state code)."))
      .def("getHallEncoderStateCounts", tupleQuery<&D::getHallEncoderStateCounts>(),
           doc("(status, count 1, count 2, count 3, count 4, count 5, count 6, count 7, count 8) "
               "of the Hall encoder states, in two requests."))
      .def("getDriverFault", tupleQuery<&D::getDriverFault>(), docs::kGetDriverFaultDoc)
      .def("getErrorCode", tupleQuery<&D::getErrorCode>(),
           doc("(status, error code): a driver_error_t; codes above 40 other than 255 read as "
               "UNKNOWN_ERROR."))
      .def("getDebugErrorCode", tupleQuery<&D::getDebugErrorCode>(), docs::kGetDebugErrorCodeDoc)
      .def("setPositionControl", &D::setPositionControl, arg("position"), arg("a2"),
           docs::kSetPositionControlDoc)
      .def("setVelocityControl", &D::setVelocityControl, arg("velocity"),
           docs::kSetVelocityControlDoc)
      .def("setTorqueControl", &D::setTorqueControl, arg("torque"), arg("a2"),
           docs::kSetTorqueControlDoc)
      .def("setPositionControlWithFeedForward", &D::setPositionControlWithFeedForward,
           arg("position"), arg("a2"), arg("a3"), docs::kSetPositionControlWithFeedForwardDoc)
      .def("setVelocityControlWithFeedForward", &D::setVelocityControlWithFeedForward,
           arg("velocity"), arg("a2"), docs::kSetVelocityControlWithFeedForwardDoc)
      .def("setTrapezoidalTrajectoryControl", &D::setTrapezoidalTrajectoryControl, arg("position"),
           arg("a2"), arg("a3"), arg("a4"), docs::kSetTrapezoidalTrajectoryControlDoc)
      .def("setScurveTrajectoryControl", &D::setScurveTrajectoryControl, arg("position"), arg("a2"),
           arg("a3"), arg("a4"), docs::kSetScurveTrajectoryControlDoc)
      .def("setVelocityRampControl", &D::setVelocityRampControl, arg("velocity"), arg("ramp"),
           docs::kSetVelocityRampControlDoc)
      .def("setTorqueRampControl", &D::setTorqueRampControl, arg("torque"), arg("ramp"), arg("a3"),
           doc("Torque control with a ramp: torque set-point (a float), ramp in steps of 0.001 "
               "(16-bit: -32.768 to 32.767), a3 as a whole number (fraction dropped, 16-bit)."))
      .def("setSensorlessVelocityControl", &D::setSensorlessVelocityControl, arg("velocity"),
           arg("a2"), arg("a3"),
           doc("Sensorless velocity control: velocity set-point (a float); a2 goes out as a whole "
               "number (fraction dropped, 16-bit), a3 in steps of 0.1 (16-bit)."))
      .def("setOpenLoopPositionControl", &D::setOpenLoopPositionControl, arg("a1"), arg("a2"),
           arg("a3"), arg("a4"),
           doc("Open-loop position control: a1, a2 and a3 whole numbers (-32768 to 32767), a4 in "
               "steps of 0.1 (16-bit); the drive defines their meaning."))
      .def("setOpenLoopVelocityControl", &D::setOpenLoopVelocityControl, arg("a1"), arg("a2"),
           arg("a3"),
           doc("Open-loop velocity control: a1 and a2 whole numbers (-32768 to 32767), a3 in steps "
               "of 0.1 (16-bit); the drive defines their meaning."))
      .def("clearDriverErrors", &D::clearDriverErrors, doc("Clears the drive's errors."))
      .def("rebootDriver", &D::rebootDriver, doc("Reboots the drive."))
      .def("saveConfigurations", &D::saveConfigurations, docs::kSaveConfigurationsDoc)
      .def("eraseConfigurations", &D::eraseConfigurations, docs::kEraseConfigurationsDoc)
      .def("enterDFUMode", &D::enterDFUMode, docs::kEnterDFUModeDoc)
      .def("isConnected", &D::isConnected, docs::kIsConnectedDoc)
      .def("flash", &D::flash, arg("path"), arg("skipEntry"), docs::kFlashDoc)
      .def("setCANBaudRate", &D::setCANBaudRate, arg("rate"), docs::kSetCANBaudRateDoc)
      .def("getCANBaudRate", tupleQuery<&D::getCANBaudRate>(), docs::kGetCANBaudRateDoc)
      .def("importConfiguration", &D::importConfiguration, arg("text"),
           doc("Applies the settings of a JSON text as exportConfiguration writes it, 50 ms apart; "
               "1 when applied, 0 when a setter failed; RuntimeError for text that is not JSON."))
      .def("exportConfiguration", &D::exportConfiguration,
           doc("The drive's settings as JSON text (one \"Grelka Vorn\" object); empty when a query "
               "failed."))
      .def("runMAxxxOffAxisCalibration", &D::runMAxxxOffAxisCalibration, arg("outputEncoder"),
           arg("speedDegPerS"),
           doc("Calibrates the MA600/MA702/MA732 sensor of the output encoder (outputEncoder True) "
               "or motor encoder while you turn the shaft at speedDegPerS degrees per second (the "
               "sign gives the direction); tells the outcome on standard output and returns 1."))
      .def("clearMAxxxOffAxisCalibration", &D::clearMAxxxOffAxisCalibration, arg("outputEncoder"),
           doc("Resets the off-axis calibration registers of the sensor of the output encoder "
               "(outputEncoder True) or motor encoder. Returns 1."))
      .def("setMAxxxSPIRegister", &D::setMAxxxSPIRegister, arg("outputEncoder"), arg("register"),
           arg("value"),
           doc("Writes one 8-bit register of the MAxxx sensor of the output encoder (outputEncoder "
               "True) or motor encoder."))
      .def("getMAxxxSPIRegister", tupleQuery<&D::getMAxxxSPIRegister>(), arg("outputEncoder"),
           arg("register"),
           doc("(status, value, flag): one 8-bit register of the MAxxx sensor of the output "
               "encoder (outputEncoder True) or motor encoder; the flag as the drive sends it."));
}
