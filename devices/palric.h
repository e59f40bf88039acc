#pragma once

// The Palric rotary encoder on the bus. The identity and maintenance commands
// come from SensorDevice; the ones declared here are its own.

#include <cstdint>
#include <memory>

#include "devices/sensor_device.h"
#include "transport/enums.h"

class Interface;
struct CANFrame;

class Palric final : public SensorDevice<Palric> {
 public:
  class PalricImpl;

  // Registers with the interface, replacing an object of the same node id.
  Palric(unsigned int node_id, Interface* interface);
  // Turns the interface into a device and takes the id of the first heartbeat
  // heard; throws std::runtime_error when there is none.
  explicit Palric(Interface* interface);
  ~Palric();
  Palric(const Palric&) = delete;
  Palric& operator=(const Palric&) = delete;

  void CANMsgCallback(CANFrame* frame) override;

  // Sensor configuration
  ret_status_t configureEncoder(uint8_t code, int32_t parameter);
  ret_status_t getEncoderConfiguration(uint8_t* code, int32_t* parameter);
  ret_status_t setCurrentPositionToZero();
  ret_status_t getZeroPosition(float* position);
  ret_status_t setEncoderDirection(uint8_t direction);
  ret_status_t getEncoderDirection(uint8_t* direction);
  ret_status_t setFilterWindowLength(uint32_t length);
  ret_status_t getFilterWindowLength(uint32_t* length);
  ret_status_t setMAxxxSPIRegister(uint8_t reg, uint8_t value);
  ret_status_t getMAxxxSPIRegister(uint8_t reg, uint8_t* value, bool* flag);
  ret_status_t setScalingFactor(float factor);
  ret_status_t getScalingFactor(float* factor);

  // Measurements
  ret_status_t getEncoderCount(int32_t* count);
  ret_status_t getEncoderRawData(uint32_t* raw);
  ret_status_t getAbsoluteAngle(float* angle);
  ret_status_t getMultiturnAngle(float* angle);
  ret_status_t getRawVelocity(float* velocity);
  ret_status_t getScaledVelocity(float* velocity);
  ret_status_t getFilteredVelocity(float* velocity);
  ret_status_t getScaledFilteredVelocity(float* velocity);
  ret_status_t getRawAcceleration(float* acceleration);
  ret_status_t getScaledAcceleration(float* acceleration);
  ret_status_t getFilteredAcceleration(float* acceleration);
  ret_status_t getScaledFilteredAcceleration(float* acceleration);
  ret_status_t setLinearCount(uint32_t count);

  // Errors, bus and reboot
  ret_status_t getErrorCode(uint32_t* code);
  ret_status_t clearEncoderErrors();
  ret_status_t rebootPalric();
  ret_status_t setCANBaudRate(CANBaudRate rate);
  ret_status_t getCANBaudRate(CANBaudRate* rate);

  // Maintenance (defined in maintenance/): calibrates the sensor while the
  // caller turns the shaft at speedDegPerS; tells its outcome on standard
  // output and returns 1.
  int runMAxxxOffAxisCalibration(float speedDegPerS);

  std::unique_ptr<PalricImpl> impl;
  Interface* interface;
};

extern template class SensorDevice<Palric>;
