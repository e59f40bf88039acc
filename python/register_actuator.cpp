/*
 * Builds the Python Actuator class. A factory refuses a None interface with TypeError before
 * constructing the device, and keep_alive holds the interface object for as long as the actuator
 * lives. All entries are added through PositionalClass, so every entry given arg names takes its
 * arguments by position only. Entries wrapped by tupleQuery are the queries that the class
 * docstring describes as returning (status, values...), while commands bind Actuator's member
 * functions directly. defineModule runs registerActuator after the interface registrations and
 * before the driver ones.
 */
#include <memory>

#include "devices/actuator.h"
#include "python/method_docs.h"
#include "python/positional_class.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"
#include "transport/interface.h"

namespace py = pybind11;

namespace {

// The device registers itself with the interface, so it needs a live one.
std::unique_ptr<Actuator> makeActuator(unsigned int node_id, Interface* interface) {
  // pybind11 accepts None for a pointer parameter and passes nullptr, so Actuator(3, None) would
  // otherwise reach the constructor with no interface to register with. Throwing py::type_error
  // before make_unique means no Actuator is allocated, and Python sees TypeError with this
  // message. Because the arguments are positional-only, the call form is always Actuator(node_id,
  // interface), in that order.
  if (interface == nullptr) throw py::type_error("Actuator(): the interface must not be None");
  // The unique_ptr matches the default holder of class_<Actuator>, so py::init moves it into the
  // new Python object, which deletes the Actuator when collected. node_id arrives as unsigned int:
  // pybind11 rejects a negative or out-of-range Python int before this factory runs, so
  // Actuator(-1, iface) raises TypeError from argument matching, not from here.
  return std::make_unique<Actuator>(node_id, interface);
}

}  // namespace

// This must run at most once per module. A second call would register another type named Actuator,
// which pybind11 refuses with a runtime_error that PyInit reports as ImportError. defineModule
// registers the interfaces first, so the constructor's signature in help() shows the interface as
// a Python type.
void registerActuator(py::module_& module) {
  using A = Actuator;
  using py::arg;
  using py::doc;
  // The PositionalClass is a temporary; the type object it creates stays attached to the module
  // after this statement. Each def returns PositionalClass&, so every entry passes through its
  // check, and the named ones get py::pos_only() appended. setPositionControl(p, x) therefore
  // binds, while setPositionControl(position=p, a2=x) is a TypeError. Compilation fails when the
  // number of arg() names differs from the bound function's parameters, but nothing catches names
  // in the wrong order: arg("a2") just labels the second parameter.
  PositionalClass<A>(
      module, "Actuator",
      "An integrated actuator: Actuator(node_id, interface). Queries return (ret_status_t, "
      "values...) after waiting up to 200 ms for the reply, the values meaningful only with "
      "RETURN_OK; commands return a ret_status_t.")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeActuator), py::keep_alive<1, 3>(), arg("node_id"), arg("interface"),
           docs::kOnNodeDoc)
      .def("getHardwareVersion", tupleQuery<&A::getHardwareVersion>(), docs::kGetHardwareVersionDoc)
      .def("getFirmwareVersion", tupleQuery<&A::getFirmwareVersion>(), docs::kGetFirmwareVersionDoc)
      .def("getFirmwareCommit", tupleQuery<&A::getFirmwareCommit>(),
           docs::kGetMotorFirmwareCommitDoc)
      .def("emergencyStop", &A::emergencyStop, docs::kEmergencyStopDoc)
      .def("setDeviceToIdle", &A::setDeviceToIdle, docs::kSetDeviceToIdleDoc)
      .def("setDeviceToActive", &A::setDeviceToActive, docs::kSetDeviceToActiveDoc)
      .def("setDCBusTripLevels", &A::setDCBusTripLevels, arg("under_voltage"), arg("over_voltage"),
           docs::kSetDCBusTripLevelsDoc)
      .def("getDCBusTripLevels", tupleQuery<&A::getDCBusTripLevels>(), docs::kGetDCBusTripLevelsDoc)
      .def("setRegenCurrentTripLevel", &A::setRegenCurrentTripLevel, arg("level"),
           docs::kSetRegenCurrentTripLevelDoc)
      .def("getRegenCurrentTripLevel", tupleQuery<&A::getRegenCurrentTripLevel>(),
           docs::kGetRegenCurrentTripLevelDoc)
      .def("enableMotorThermalLimit", &A::enableMotorThermalLimit, arg("limit"),
           docs::kEnableMotorThermalLimitDoc)
      .def("disableMotorThermalLimit", &A::disableMotorThermalLimit,
           docs::kDisableMotorThermalLimitDoc)
      .def("getMotorThermistorConfiguration", tupleQuery<&A::getMotorThermistorConfiguration>(),
           doc("(status, enabled, value 1, value 2, value 3, value 4): whether the thermistor is "
               "enabled, then two 16-bit and two 8-bit values where a drive reports reference "
               "resistance, beta, upper and lower limit."))
      .def("setCurrentPostionToZero", &A::setCurrentPostionToZero,
           doc("Makes the current position the zero position (the actuator's spelling)."))
      .def("setPositionControllerGain", &A::setPositionControllerGain, arg("gain"),
           docs::kSetPositionControllerGainDoc)
      .def("getPositionControllerGain", tupleQuery<&A::getPositionControllerGain>(),
           docs::kGetPositionControllerGainDoc)
      .def("setVelocityControllerGains", &A::setVelocityControllerGains, arg("gain"),
           arg("integrator_gain"), docs::kSetVelocityControllerGainsDoc)
      .def("getVelocityControllerGains", tupleQuery<&A::getVelocityControllerGains>(),
           docs::kGetVelocityControllerGainsDoc)
      .def("setCurrentControllerBandwidth", &A::setCurrentControllerBandwidth, arg("bandwidth"),
           docs::kSetCurrentControllerBandwidthDoc)
      .def("getCurrentControllerBandwidth", tupleQuery<&A::getCurrentControllerBandwidth>(),
           docs::kGetCurrentControllerBandwidthDoc)
      .def("getCurrentControllerGains", tupleQuery<&A::getCurrentControllerGains>(),
           docs::kGetCurrentControllerGainsDoc)
      .def("setMotorEncoderBandwidth", &A::setMotorEncoderBandwidth, arg("bandwidth"),
           docs::kSetMotorEncoderBandwidthDoc)
      .def("getMotorEncoderBandwidth", tupleQuery<&A::getMotorEncoderBandwidth>(),
           docs::kGetMotorEncoderBandwidthDoc)
      .def("getZeroPosition", tupleQuery<&A::getZeroPosition>(), docs::kGetZeroPositionDoc)
      .def("setNodeId", &A::setNodeId, arg("new_node_id"), docs::kSetNodeIdDoc)
      .def("getNodeId", tupleQuery<&A::getNodeId>(), docs::kGetNodeIdDoc)
      .def("runCalibrationSequence", &A::runCalibrationSequence, docs::kRunCalibrationSequenceDoc)
      .def("setCurrentFilter", &A::setCurrentFilter, arg("filter"), docs::kSetCurrentFilterDoc)
      .def("getCurrentFilter", tupleQuery<&A::getCurrentFilter>(), docs::kGetCurrentFilterDoc)
      .def("setEncoderDataFilter", &A::setEncoderDataFilter, arg("filter"),
           docs::kSetEncoderDataFilterDoc)
      .def("getEncoderDataFilter", tupleQuery<&A::getEncoderDataFilter>(),
           docs::kGetEncoderDataFilterDoc)
      .def("getOutputPosition", tupleQuery<&A::getOutputPosition>(), docs::kGetOutputPositionDoc)
      .def("getOutputVelocity", tupleQuery<&A::getOutputVelocity>(), docs::kGetOutputVelocityDoc)
      .def("getOutputAcceleration", tupleQuery<&A::getOutputAcceleration>(),
           docs::kGetOutputAccelerationDoc)
      .def("getOutputTorque", tupleQuery<&A::getOutputTorque>(), docs::kGetOutputTorqueDoc)
      .def("getMotorPosition", tupleQuery<&A::getMotorPosition>(), docs::kGetMotorPositionDoc)
      .def("getMotorVelocity", tupleQuery<&A::getMotorVelocity>(), docs::kGetMotorVelocityDoc)
      .def("getMotorAcceleration", tupleQuery<&A::getMotorAcceleration>(),
           docs::kGetMotorAccelerationDoc)
      .def("getMotorTorque", tupleQuery<&A::getMotorTorque>(), docs::kGetMotorTorqueDoc)
      .def("getMotorTemperature", tupleQuery<&A::getMotorTemperature>(),
           docs::kGetMotorTemperatureDoc)
      .def("getDriverTemperature", tupleQuery<&A::getDriverTemperature>(),
           docs::kGetDriverTemperatureDoc)
      .def("getMotorPhaseCurrents", tupleQuery<&A::getMotorPhaseCurrents>(),
           docs::kGetMotorPhaseCurrentsDoc)
      .def("getDCCalibPhaseCurrents", tupleQuery<&A::getDCCalibPhaseCurrents>(),
           docs::kGetDCCalibPhaseCurrentsDoc)
      .def("getBusVoltage", tupleQuery<&A::getBusVoltage>(), docs::kGetBusVoltageDoc)
      .def("getBusCurrent", tupleQuery<&A::getBusCurrent>(), docs::kGetBusCurrentDoc)
      .def("getIdqCurrents", tupleQuery<&A::getIdqCurrents>(), docs::kGetIdqCurrentsDoc)
      .def("getControllerState", tupleQuery<&A::getControllerState>(), docs::kGetControllerStateDoc)
      .def("getMotorState", tupleQuery<&A::getMotorState>(), docs::kGetMotorStateDoc)
      .def("getMotorEncoderState", tupleQuery<&A::getMotorEncoderState>(),
           doc("(status, flag 1, flag 2): the motor encoder state flags as the device sends them."))
      .def("getOutputEncoderState", tupleQuery<&A::getOutputEncoderState>(),
           doc("(status, flag): the output encoder state flag as the device sends it."))
      .def("getTrajectoryDoneStatus", tupleQuery<&A::getTrajectoryDoneStatus>(),
           docs::kGetTrajectoryDoneStatusDoc)
      .def("getMotorPhaseParameters", tupleQuery<&A::getMotorPhaseParameters>(),
           docs::kGetMotorPhaseParametersDoc)
      .def("getMotorEncoderRawData", tupleQuery<&A::getMotorEncoderRawData>(),
           docs::kGetMotorEncoderRawDataDoc)
      .def("getOutputEncoderRawData", tupleQuery<&A::getOutputEncoderRawData>(),
           docs::kGetOutputEncoderRawDataDoc)
      .def("getCANCommunicationStatus", tupleQuery<&A::getCANCommunicationStatus>(),
           docs::kGetCANCommunicationStatusDoc)
      .def("getControllerMode", tupleQuery<&A::getControllerMode>(), docs::kGetControllerModeDoc)
      .def("getDriverFault", tupleQuery<&A::getDriverFault>(), docs::kGetDriverFaultDoc)
      .def("getErrorCode", tupleQuery<&A::getErrorCode>(), docs::kGetErrorCodeDoc)
      .def("getDebugErrorCode", tupleQuery<&A::getDebugErrorCode>(), docs::kGetDebugErrorCodeDoc)
      .def("setPositionControl", &A::setPositionControl, arg("position"), arg("a2"),
           docs::kSetPositionControlDoc)
      .def("setVelocityControl", &A::setVelocityControl, arg("velocity"),
           docs::kSetVelocityControlDoc)
      .def("setTorqueControl", &A::setTorqueControl, arg("torque"), arg("a2"),
           docs::kSetTorqueControlDoc)
      .def("setPositionControlWithFeedForward", &A::setPositionControlWithFeedForward,
           arg("position"), arg("a2"), arg("a3"), docs::kSetPositionControlWithFeedForwardDoc)
      .def("setVelocityControlWithFeedForward", &A::setVelocityControlWithFeedForward,
           arg("velocity"), arg("a2"), docs::kSetVelocityControlWithFeedForwardDoc)
      .def("setTrapezoidalTrajectoryControl", &A::setTrapezoidalTrajectoryControl, arg("position"),
           arg("a2"), arg("a3"), arg("a4"), docs::kSetTrapezoidalTrajectoryControlDoc)
      .def("setScurveTrajectoryControl", &A::setScurveTrajectoryControl, arg("position"), arg("a2"),
           arg("a3"), arg("a4"), docs::kSetScurveTrajectoryControlDoc)
      .def("setVelocityRampControl", &A::setVelocityRampControl, arg("velocity"), arg("ramp"),
           docs::kSetVelocityRampControlDoc)
      .def("clearActuatorErrors", &A::clearActuatorErrors, doc("Clears the actuator's errors."))
      .def("rebootActuator", &A::rebootActuator, doc("Reboots the actuator."))
      .def("saveConfigurations", &A::saveConfigurations, docs::kSaveConfigurationsDoc)
      .def("eraseConfigurations", &A::eraseConfigurations, docs::kEraseConfigurationsDoc)
      .def("isConnected", &A::isConnected, docs::kIsConnectedDoc)
      .def("flash", &A::flash, arg("path"), arg("skipEntry"), docs::kFlashDoc);
}
