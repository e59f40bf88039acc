#pragma once

// The commands that the actuator and the drive share with identical frames
// and replies, written once, for `Device` (Actuator or Driver) over its
// private record, a MotorRecord.

#include <cstdint>
#include <string>

#include "devices/device_base.h"
#include "devices/frame_fields.h"
#include "transport/enums.h"

class MotorRecord;

template <typename Device>
class MotorDevice : public DeviceBase<Device, MotorRecord> {
  using Base = DeviceBase<Device, MotorRecord>;

 public:
  // Named here for the member bodies below, which a dependent base hides it from.
  using Base::node_id;

  // Versions and identity
  ret_status_t getFirmwareCommit(std::string* commit);
  ret_status_t setNodeId(uint32_t new_node_id);

  // Device state, errors and stop
  ret_status_t setDeviceToIdle();
  ret_status_t setDeviceToActive();
  ret_status_t emergencyStop();
  ret_status_t getControllerState(uint8_t* state);
  ret_status_t getControllerMode(uint16_t* mode);
  ret_status_t getMotorState(bool* first, bool* second);
  ret_status_t getCANCommunicationStatus(bool* first, bool* second);
  ret_status_t getDriverFault(uint32_t* fault);
  ret_status_t getDebugErrorCode(uint64_t* code1, uint64_t* code2, uint64_t* code3, uint64_t* code4,
                                 uint64_t* code5, uint64_t* code6);

  // Limits and protection
  ret_status_t setDCBusTripLevels(float under_voltage, float over_voltage);
  ret_status_t getDCBusTripLevels(float* under_voltage, float* over_voltage);
  ret_status_t setRegenCurrentTripLevel(float level);
  ret_status_t getRegenCurrentTripLevel(float* level);
  ret_status_t enableMotorThermalLimit(uint16_t limit);
  ret_status_t disableMotorThermalLimit();

  // Controller gains and filters
  ret_status_t setPositionControllerGain(float gain);
  ret_status_t getPositionControllerGain(float* gain);
  ret_status_t setVelocityControllerGains(float gain, float integrator_gain);
  ret_status_t getVelocityControllerGains(float* gain, float* integrator_gain);
  ret_status_t setCurrentControllerBandwidth(float bandwidth);
  ret_status_t getCurrentControllerBandwidth(float* bandwidth);
  ret_status_t getCurrentControllerGains(float* gain, float* integrator_gain);
  ret_status_t setCurrentFilter(float filter);
  ret_status_t getCurrentFilter(float* filter);
  ret_status_t setEncoderDataFilter(float filter);
  ret_status_t getEncoderDataFilter(float* filter);

  // Encoders, zero position and calibration
  ret_status_t setMotorEncoderBandwidth(float bandwidth);
  ret_status_t getMotorEncoderBandwidth(float* bandwidth);
  ret_status_t getZeroPosition(float* position);
  ret_status_t runCalibrationSequence();
  ret_status_t getMotorPhaseParameters(float* resistance, float* inductance);
  ret_status_t getDCCalibPhaseCurrents(float* phase_a, float* phase_b, float* phase_c);
  ret_status_t getMotorEncoderRawData(int32_t* raw);
  ret_status_t getOutputEncoderRawData(int32_t* raw);

  // Measurements
  ret_status_t getOutputPosition(float* value);
  ret_status_t getOutputVelocity(float* value);
  ret_status_t getOutputAcceleration(float* value);
  ret_status_t getOutputTorque(float* value);
  ret_status_t getMotorPosition(float* value);
  ret_status_t getMotorVelocity(float* value);
  ret_status_t getMotorAcceleration(float* value);
  ret_status_t getMotorTorque(float* value);
  ret_status_t getMotorTemperature(float* temperature);
  ret_status_t getDriverTemperature(float* temperature);
  ret_status_t getMotorPhaseCurrents(float* phase_a, float* phase_b, float* phase_c);
  ret_status_t getBusVoltage(float* voltage);
  ret_status_t getBusCurrent(float* current);
  ret_status_t getIdqCurrents(float* id_current, float* iq_current);

  // Control modes and trajectories
  ret_status_t setPositionControl(float position, float a2);
  ret_status_t setVelocityControl(float velocity);
  ret_status_t setVelocityRampControl(float velocity, float ramp);
  ret_status_t setTorqueControl(float torque, float a2);
  ret_status_t setPositionControlWithFeedForward(float position, float a2, float a3);
  ret_status_t setVelocityControlWithFeedForward(float velocity, float a2);
  ret_status_t setTrapezoidalTrajectoryControl(float position, float a2, float a3, float a4);
  ret_status_t setScurveTrajectoryControl(float position, float a2, float a3, float a4);
  ret_status_t getTrajectoryDoneStatus(bool* done);

  // Stored configuration

 protected:
  MotorDevice() = default;
  ~MotorDevice() = default;

  using Base::attach;
  using Base::bus;
  using Base::command;
  using Base::detach;
  using Base::heardNodeId;
  using Base::query;
  using Base::record;

  // Commands the two classes name differently.
  ret_status_t clearErrors();
  ret_status_t reboot();
  ret_status_t zeroCurrentPosition();

 private:
  ret_status_t sendTrajectory(uint8_t command_id, float position, float a2, float a3, float a4);
  ret_status_t phaseCurrents(uint8_t command_id, float* phase_a, float* phase_b, float* phase_c);
};
