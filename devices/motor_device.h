#pragma once

// The commands that the actuator and the drive share with identical frames
// and replies, written once. `Device` (Actuator or Driver) holds the members
// `impl` (its private record, a MotorRecord) and `interface`.

#include <cstdint>
#include <string>

#include "devices/can_device_type.h"
#include "devices/frame_fields.h"
#include "transport/enums.h"

class Interface;
class MotorRecord;

template <typename Device>
class MotorDevice : public CANDeviceType {
 public:
  // The class a bound method of this base runs on, for the Python wrappers.
  using self_type = Device;

  bool isConnected();

  // Versions and identity
  ret_status_t getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch, uint8_t* variant);
  ret_status_t getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch);
  ret_status_t getFirmwareCommit(std::string* commit);
  ret_status_t setNodeId(uint32_t new_node_id);
  ret_status_t getNodeId(uint32_t* id);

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
  ret_status_t saveConfigurations();
  ret_status_t eraseConfigurations();

 protected:
  MotorDevice() = default;
  ~MotorDevice() = default;

  // Registers with the interface, replacing an object of the same node id.
  void attach(unsigned int id);
  // Unregisters first, so that the receive thread no longer reaches this
  // object, then drops the private record.
  void detach();

  // Commands the two classes name differently.
  ret_status_t clearErrors();
  ret_status_t reboot();
  ret_status_t zeroCurrentPosition();

  template <typename Row, typename... F>
  ret_status_t command(Row row, const F&... fields);
  template <typename Row, typename... Out>
  ret_status_t query(const Row& row, Out*... out);

  MotorRecord* record();
  Interface* bus();

 private:
  ret_status_t sendTrajectory(uint8_t command_id, float position, float a2, float a3, float a4);
  ret_status_t phaseCurrents(uint8_t command_id, float* phase_a, float* phase_b, float* phase_c);
};
