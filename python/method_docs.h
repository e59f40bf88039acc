/*
 * Inline pybind11::doc objects, grouped by the device classes that share them. Being inline
 * variables, each has one definition however many translation units include the header, and
 * editing a text changes the help of every class registered with it. In kOnNodeDoc, 262143 is 2^18
 * - 1, the largest value 18 bits hold.
 */
#pragma once

// One-line help texts of the methods that several device classes register
// alike, each kept once here. A query's text names its tuple in order,
// "(status, ...)", one name per element.
//
// Help texts reach pybind11 as py::doc, here and at every registration: a
// bare string literal is an array type of its own length, and would give each
// method a template instantiation of its own in a module compiled once per
// CPython.

#include <pybind11/pybind11.h>

namespace docs {

// Constructors
inline const pybind11::doc kOnNodeDoc{
    "The device at node_id (0 to 262143, the 18 bits a CAN identifier carries; a larger id is "
    "never heard, so its commands return RETURN_DEVICE_NOT_CONNECTED) on a CANInterface or "
    "USBInterface, which this object keeps alive."};
inline const pybind11::doc kFromHeartbeatDoc{
    "Puts the interface into device mode and takes the node id of a heartbeat sender heard within "
    "about half a second; RuntimeError when none is heard."};

// Every device class
inline const pybind11::doc kGetHardwareVersionDoc{
    "The hardware version: (status, part 1, part 2, part 3, part 4)."};
// Three numbers follow the status, leading one first, keeping to the rule that a query's text
// names each tuple element in order.
inline const pybind11::doc kGetFirmwareVersionDoc{
    "The firmware version, leading number first: (status, major, minor, patch)."};
// A setter's text names no tuple. The warning about the old id sends callers to a new object built
// on the new node id.
inline const pybind11::doc kSetNodeIdDoc{
    "Tells the device the node id to take; this object keeps addressing the old one, so reach the "
    "device under its new id through a new object."};
// This is the id as the device reports it, which after setNodeId can differ from the id this
// object addresses.
inline const pybind11::doc kGetNodeIdDoc{"(status, node id) as the device reports it."};
inline const pybind11::doc kSaveConfigurationsDoc{"Makes the device save its configuration."};
inline const pybind11::doc kEraseConfigurationsDoc{
    "Makes the device erase its saved configuration."};

// Several device classes
inline const pybind11::doc kEnterDFUModeDoc{
    "Switches the device into its firmware-update (DFU) mode."};
inline const pybind11::doc kSetCurrentPositionToZeroDoc{
    "Makes the current position the zero position."};
inline const pybind11::doc kGetZeroPositionDoc{"(status, zero position)."};
inline const pybind11::doc kGetErrorCodeDoc{"(status, error code) as the device sends it."};
// The host's rate is left as it was, so after a change the device and the interface can be on
// different rates until the interface is set to match.
inline const pybind11::doc kSetCANBaudRateDoc{
    "Sets the device's CAN bit rate, a CANBaudRate (10 kbit/s to 1 Mbit/s); RETURN_WRONG_ARGUMENT "
    "for an unlisted one. The host's interface keeps its own rate."};
// A status other than RETURN_OK leaves the rate without meaning, and -1 marks a rate outside the
// enum, so callers check both.
inline const pybind11::doc kGetCANBaudRateDoc{
    "(status, rate): the device's CAN bit rate as a CANBaudRate, whose value is -1 for a rate it "
    "does not list; the rate is meaningful only with RETURN_OK."};

// Actuator and Driver
inline const pybind11::doc kGetMotorFirmwareCommitDoc{
    "(status, commit): the firmware's commit text, seven characters; meaningful only with "
    "RETURN_OK."};
inline const pybind11::doc kEmergencyStopDoc{"Emergency stop; sent at once, no reply awaited."};
inline const pybind11::doc kSetDeviceToIdleDoc{"Switches the device to idle."};
inline const pybind11::doc kSetDeviceToActiveDoc{"Switches the device to active."};
inline const pybind11::doc kSetDCBusTripLevelsDoc{
    "Sets the DC bus under-voltage and over-voltage trip levels."};
inline const pybind11::doc kGetDCBusTripLevelsDoc{
    "(status, under-voltage trip level, over-voltage trip level) of the DC bus."};
inline const pybind11::doc kSetRegenCurrentTripLevelDoc{
    "Sets the regeneration current trip level."};
inline const pybind11::doc kGetRegenCurrentTripLevelDoc{
    "(status, regeneration current trip level)."};
// 0 to 65535 is the range of an unsigned 16-bit number.
inline const pybind11::doc kEnableMotorThermalLimitDoc{
    "Switches the motor thermal limit on with the given limit (0 to 65535)."};
inline const pybind11::doc kDisableMotorThermalLimitDoc{"Switches the motor thermal limit off."};
inline const pybind11::doc kSetPositionControllerGainDoc{"Sets the position controller gain."};
inline const pybind11::doc kGetPositionControllerGainDoc{"(status, position controller gain)."};
inline const pybind11::doc kSetVelocityControllerGainsDoc{
    "Sets the velocity controller's gain and integrator gain."};
inline const pybind11::doc kGetVelocityControllerGainsDoc{
    "(status, velocity gain, velocity integrator gain)."};
inline const pybind11::doc kSetCurrentControllerBandwidthDoc{
    "Sets the current controller bandwidth."};
inline const pybind11::doc kGetCurrentControllerBandwidthDoc{
    "(status, current controller bandwidth)."};
inline const pybind11::doc kGetCurrentControllerGainsDoc{
    "(status, current gain, current integrator gain) of the current controller."};
inline const pybind11::doc kSetMotorEncoderBandwidthDoc{"Sets the motor encoder bandwidth."};
inline const pybind11::doc kGetMotorEncoderBandwidthDoc{"(status, motor encoder bandwidth)."};
inline const pybind11::doc kRunCalibrationSequenceDoc{"Starts the calibration sequence."};
inline const pybind11::doc kSetCurrentFilterDoc{"Sets the current filter value."};
inline const pybind11::doc kGetCurrentFilterDoc{"(status, current filter value)."};
inline const pybind11::doc kSetEncoderDataFilterDoc{"Sets the encoder data filter value."};
inline const pybind11::doc kGetEncoderDataFilterDoc{"(status, encoder data filter value)."};
inline const pybind11::doc kGetOutputPositionDoc{"(status, output position)."};
inline const pybind11::doc kGetOutputVelocityDoc{"(status, output velocity)."};
inline const pybind11::doc kGetOutputAccelerationDoc{"(status, output acceleration)."};
inline const pybind11::doc kGetOutputTorqueDoc{"(status, output torque)."};
inline const pybind11::doc kGetMotorPositionDoc{"(status, motor position)."};
inline const pybind11::doc kGetMotorVelocityDoc{"(status, motor velocity)."};
inline const pybind11::doc kGetMotorAccelerationDoc{"(status, motor acceleration)."};
inline const pybind11::doc kGetMotorTorqueDoc{"(status, motor torque)."};
inline const pybind11::doc kGetMotorTemperatureDoc{"(status, motor temperature)."};
inline const pybind11::doc kGetDriverTemperatureDoc{"(status, driver temperature)."};
// With the device sending 1.5 and -0.5, phase current 1 is -(1.5 + -0.5) = -1.0, so the three sum
// to zero.
inline const pybind11::doc kGetMotorPhaseCurrentsDoc{
    "(status, phase current 1, phase current 2, phase current 3) of the motor; the device sends "
    "the last two, the first is minus their sum."};
// Same derivation as the motor phase currents, applied to the currents of the DC calibration.
inline const pybind11::doc kGetDCCalibPhaseCurrentsDoc{
    "(status, phase current 1, phase current 2, phase current 3) of the DC calibration; the device "
    "sends the last two, the first is minus their sum."};
inline const pybind11::doc kGetBusVoltageDoc{"(status, bus voltage)."};
inline const pybind11::doc kGetBusCurrentDoc{"(status, bus current)."};
inline const pybind11::doc kGetIdqCurrentsDoc{"(status, d-axis current, q-axis current)."};
inline const pybind11::doc kGetControllerStateDoc{"(status, controller state code)."};
inline const pybind11::doc kGetMotorStateDoc{
    "(status, flag 1, flag 2): the motor state flags as the device sends them."};
inline const pybind11::doc kGetTrajectoryDoneStatusDoc{
    "(status, done): whether the trajectory is done."};
inline const pybind11::doc kGetMotorPhaseParametersDoc{
    "(status, phase resistance, phase inductance) of the motor."};
inline const pybind11::doc kGetMotorEncoderRawDataDoc{"(status, raw motor encoder reading)."};
inline const pybind11::doc kGetOutputEncoderRawDataDoc{"(status, raw output encoder reading)."};
inline const pybind11::doc kGetCANCommunicationStatusDoc{
    "(status, flag 1, flag 2): the CAN communication flags as the device sends them."};
inline const pybind11::doc kGetControllerModeDoc{"(status, controller mode code)."};
inline const pybind11::doc kGetDriverFaultDoc{"(status, driver fault code)."};
// The tuple has seven elements: the status and six codes. Since it stops at the first code without
// a reply, the codes from that one on were never read.
inline const pybind11::doc kGetDebugErrorCodeDoc{
    "(status, code 1, code 2, code 3, code 4, code 5, code 6): one request per debug error code; "
    "stops at the first that gets no reply."};
// Dropping the fraction means an a2 of 3.7 goes out as 3; 16 bits hold 65536 distinct values.
inline const pybind11::doc kSetPositionControlDoc{
    "Position control: position set-point; a2 goes out as a whole number (fraction dropped, "
    "16-bit)."};
inline const pybind11::doc kSetVelocityControlDoc{"Velocity control: velocity set-point."};
inline const pybind11::doc kSetTorqueControlDoc{
    "Torque control: torque set-point; a2 goes out as a float."};
// With steps of 0.01, an a3 of 1.5 goes out as 150 steps.
inline const pybind11::doc kSetPositionControlWithFeedForwardDoc{
    "Position control with feed-forward: position set-point; a2 goes out as a whole number "
    "(fraction dropped, 16-bit), a3 in steps of 0.01 (16-bit)."};
inline const pybind11::doc kSetVelocityControlWithFeedForwardDoc{
    "Velocity control with feed-forward: velocity set-point; a2 goes out as a float."};
// In steps of 0.1, an 8-bit field reaches 255 × 0.1 = 25.5. A value of 26.0 is 260 steps, which
// wraps to 4, that is 0.4.
inline const pybind11::doc kSetTrapezoidalTrajectoryControlDoc{
    "Trapezoidal trajectory to the target position; a2 goes out as a whole number (fraction "
    "dropped, 16-bit), a3 and a4 in steps of 0.1 (8-bit: up to 25.5, more wraps)."};
// Uses the same encoding of a2, a3 and a4 as the trapezoidal text, kept as its own text so each
// names its own profile.
inline const pybind11::doc kSetScurveTrajectoryControlDoc{
    "S-curve trajectory to the target position; a2 goes out as a whole number (fraction dropped, "
    "16-bit), a3 and a4 in steps of 0.1 (8-bit: up to 25.5, more wraps)."};
inline const pybind11::doc kSetVelocityRampControlDoc{
    "Velocity control with a ramp: velocity set-point and ramp value."};
// flashTargetOf wraps a device's isConnected, the method this text describes, as
// FlashTarget::is_connected.
inline const pybind11::doc kIsConnectedDoc{
    "True while the node's heartbeat is heard; a node silent for a second is dropped."};
// path and skipEntry are the arguments firmware_update::run takes alongside its target. The pauses
// of that procedure go through its Sleeper, sleepFor by default.
inline const pybind11::doc kFlashDoc{
    "Updates the firmware from the Intel HEX file at path; skipEntry True when the device already "
    "runs its bootloader. Blocks for seconds, up to 20 s per bootloader reply."};

// IMU and Palric
inline const pybind11::doc kGetSensorFirmwareCommitDoc{
    "(status, commit): the firmware's commit text, up to eight characters."};

}  // namespace docs
