#pragma once

// A motor drive on the bus. It understands every command of the actuator
// (from MotorDevice), a few of them under its own names or with its own
// reply layout, and adds motor, encoder, brake-resistor, sensor-register,
// bit-rate and extra control-mode commands.

#include <cstdint>
#include <memory>
#include <string>

#include "devices/motor_device.h"
#include "transport/enums.h"

class Interface;
struct CANFrame;

class Driver final : public MotorDevice<Driver> {
 public:
  class DriverImpl;

  // Registers with the interface, replacing an object of the same node id.
  Driver(unsigned int node_id, Interface* interface);
  // Puts the interface into device mode and takes the node id of the first
  // heartbeat sender; throws std::runtime_error when none is heard.
  explicit Driver(Interface* interface);
  // Unregisters whatever object the interface holds under this node id.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void CANMsgCallback(CANFrame* frame) override;

  // Device state, errors and restart
  ret_status_t clearDriverErrors();
  ret_status_t rebootDriver();
  ret_status_t enterDFUMode();
  ret_status_t getErrorCode(driver_error_t* code);

  // Motor, gearbox, thermistor and start-up configuration
  ret_status_t setMotorParameters(uint8_t pole_pairs, uint16_t kv_rating, float current_limit);
  ret_status_t getMotorParameters(uint8_t* pole_pairs, uint16_t* kv_rating, float* current_limit);
  ret_status_t setMotorCalibrationParameters(float voltage, float current);
  ret_status_t getMotorCalibrationParameters(float* voltage, float* current);
  ret_status_t setGearBoxParameters(float gear_ratio);
  ret_status_t getGearBoxParameters(float* gear_ratio);
  ret_status_t setMotorThermistorParameters(float reference_resistance, uint16_t beta);
  ret_status_t getMotorThermistorConfiguration(bool* enabled, float* reference_resistance,
                                               uint16_t* beta, uint8_t* upper_limit,
                                               uint8_t* lower_limit);
  ret_status_t setStartupConfigs(bool index_search, bool encoder_matching, bool closed_loop);
  ret_status_t getStartupConfigs(bool* index_search, bool* encoder_matching, bool* closed_loop);
  ret_status_t setMotorPhaseParameters(float resistance, float inductance);
  ret_status_t setMotorTorqueLimit(float torque_limit);
  ret_status_t getMotorTorqueLimit(float* torque_limit);
  ret_status_t setMotorType(uint8_t motor_type);
  ret_status_t getMotorType(uint8_t* motor_type);
  ret_status_t setCurrentPositionAs(float position);
  ret_status_t setCurrentPositionToZero();

  // Brake resistor
  ret_status_t enableBrakeResistor(float brake_resistance);
  ret_status_t disableBrakeResistor();
  ret_status_t getBrakeResistorState(bool* enabled, float* brake_resistance, bool* flag1,
                                     bool* flag2);
  ret_status_t getBrakeCurrent(float* brake_current);

  // Encoders
  ret_status_t configureMotorEncoder(uint8_t encoder_type, int32_t resolution, bool use_index);
  ret_status_t getMotorEncoderConfiguration(uint8_t* encoder_type, int32_t* resolution,
                                            bool* use_index);
  ret_status_t configureOutputEncoder(uint8_t encoder_type, int32_t resolution, bool use_index);
  ret_status_t disableOutputEncoder();
  ret_status_t getOutputEncoderConfiguration(uint8_t* encoder_type, int32_t* resolution,
                                             bool* use_index);
  ret_status_t getMotorEncoderState(bool* first, bool* second, bool* third);
  ret_status_t getOutputEncoderState(bool* first, bool* second);
  ret_status_t runEncoderIndexSearch();
  ret_status_t runEncoderMatching();
  ret_status_t runEncoderCalibration();
  ret_status_t getHallEncoderState(uint8_t* state);
  ret_status_t getHallEncoderStateCounts(uint16_t* count1, uint16_t* count2, uint16_t* count3,
                                         uint16_t* count4, uint16_t* count5, uint16_t* count6,
                                         uint16_t* count7, uint16_t* count8);

  // MAxxx angle-sensor registers; selector true: the output encoder's sensor,
  // false: the motor encoder's.
  ret_status_t setMAxxxSPIRegister(bool selector, uint8_t reg, uint8_t value);
  ret_status_t getMAxxxSPIRegister(bool selector, uint8_t reg, uint8_t* value, bool* flag);
  ret_status_t setMAxxxBCTValue(bool selector, uint8_t value);
  ret_status_t getMAxxxBCTValue(bool selector, uint8_t* value, bool* flag);
  ret_status_t setMAxxxTrimmingSettings(bool selector, bool trimming_bit0, bool trimming_bit1);
  ret_status_t getMAxxxTrimmingSettings(bool selector, bool* trimming_bit0, bool* trimming_bit1,
                                        bool* flag);
  ret_status_t setMAxxxFilterWindow(bool selector, uint8_t value);
  ret_status_t getMAxxxFilterWindow(bool selector, uint8_t* value, bool* flag);

  // Control modes
  ret_status_t setTorqueRampControl(float torque, float a2, float a3);
  ret_status_t setSensorlessVelocityControl(float velocity, float a2, float a3);
  ret_status_t setOpenLoopPositionControl(int16_t a1, int16_t a2, int16_t a3, float a4);
  ret_status_t setOpenLoopVelocityControl(int16_t a1, int16_t a2, float a3);

  // Replaces the drive's firmware with an Intel HEX file (maintenance/).
  ret_status_t flash(const std::string& path, bool skipEntry);

  // Bus bit rate of the drive (the host's own interface is not touched)
  ret_status_t setCANBaudRate(CANBaudRate rate);
  ret_status_t getCANBaudRate(CANBaudRate* rate);

  // Maintenance (defined in maintenance/). The calibration runs while the
  // caller turns the measured shaft at speedDegPerS; both calibration
  // routines tell their outcome on standard output and return 1.
  int runMAxxxOffAxisCalibration(bool outputEncoder, float speedDegPerS);
  int clearMAxxxOffAxisCalibration(bool outputEncoder);
  // The configuration as JSON text, or "" when a query fails.
  std::string exportConfiguration();
  // 1 when every group present was applied, else 0; throws
  // std::runtime_error for text that is not JSON.
  int importConfiguration(const std::string& text);

  std::unique_ptr<DriverImpl> impl;
  Interface* interface;
};

extern template class MotorDevice<Driver>;
