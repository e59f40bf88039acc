#pragma once

// One-line help texts of the methods that Actuator and Driver share.
namespace docs {

inline constexpr const char* kEmergencyStopDoc = "Emergency stop.";
inline constexpr const char* kSetDCBusTripLevelsDoc =
    "Sets the DC bus trip levels: (under-voltage, over-voltage).";
inline constexpr const char* kGetDCBusTripLevelsDoc =
    "(status, under-voltage trip level, over-voltage trip level).";
inline constexpr const char* kSetRegenCurrentTripLevelDoc =
    "Sets the regeneration current trip level.";
inline constexpr const char* kGetRegenCurrentTripLevelDoc =
    "(status, regeneration current trip level).";
inline constexpr const char* kSetVelocityControllerGainsDoc =
    "Sets (velocity gain, velocity integrator gain).";
inline constexpr const char* kGetVelocityControllerGainsDoc =
    "(status, velocity gain, velocity integrator gain).";
inline constexpr const char* kGetCurrentControllerGainsDoc =
    "(status, current gain, current integrator gain).";
inline constexpr const char* kGetMotorPhaseParametersDoc =
    "(status, phase resistance, phase inductance).";
inline constexpr const char* kGetMotorPhaseCurrentsDoc =
    "(status, three phase currents); the first is minus the sum of the other two.";
inline constexpr const char* kGetDCCalibPhaseCurrentsDoc =
    "(status, three phase currents); the first is minus the sum of the other two.";
inline constexpr const char* kGetIdqCurrentsDoc = "(status, d-axis current, q-axis current).";
inline constexpr const char* kSetPositionControlDoc =
    "Position control; the first argument is the position set-point.";
inline constexpr const char* kSetVelocityControlDoc = "Velocity control: (velocity set-point).";
inline constexpr const char* kSetVelocityRampControlDoc =
    "Velocity control with a ramp: (velocity set-point, ramp value).";
inline constexpr const char* kSetTorqueControlDoc =
    "Torque control; the first argument is the torque set-point.";
inline constexpr const char* kIsConnectedDoc = "True while the node's heartbeat is heard.";
inline constexpr const char* kFlashDoc =
    "Updates the firmware from an Intel HEX file: (path, skipEntry); skipEntry True when the "
    "device already runs its bootloader. Blocks for seconds.";

}  // namespace docs
