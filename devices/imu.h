#pragma once

// The Osvard inertial measurement unit on the bus. The identity and
// maintenance commands come from SensorDevice; the ones declared here are its
// own: sensor reports, sensor queries, calibration, tare and orientation.

#include <cstdint>
#include <memory>

#include "devices/sensor_device.h"
#include "transport/enums.h"

class Interface;
struct CANFrame;

class IMU final : public SensorDevice<IMU> {
 public:
  class IMUImpl;

  // Registers with the interface, replacing an object of the same node id.
  IMU(unsigned int node_id, Interface* interface);
  // Turns the interface into a device and takes the id of the first heartbeat
  // heard; throws std::runtime_error when there is none.
  explicit IMU(Interface* interface);
  ~IMU();
  IMU(const IMU&) = delete;
  IMU& operator=(const IMU&) = delete;

  void CANMsgCallback(CANFrame* frame) override;

  ret_status_t rebootOsvard();

  // Calibration, tare and orientation
  ret_status_t startCalibration(bool first, bool second, bool third, bool fourth);
  ret_status_t getCalibrationStatus(bool* status);
  ret_status_t stopCalibration();
  ret_status_t saveCalibration();
  ret_status_t clearDCD();
  ret_status_t tareYaw();
  ret_status_t tareAll();
  ret_status_t clearTare();
  ret_status_t setOrientation(float first, float second, float third, float fourth);

  // Sensor queries
  ret_status_t getRotationVectorData(float* first, float* second, float* third, float* fourth);
  ret_status_t getRotationVectorAccuracy(float* accuracy, uint8_t* status);
  ret_status_t getRawAccelerometerData(int16_t* x, int16_t* y, int16_t* z);
  ret_status_t getRawGyroData(int16_t* x, int16_t* y, int16_t* z);
  ret_status_t getRawMagnetometerData(int16_t* x, int16_t* y, int16_t* z);
  ret_status_t getLinearAccelerometerData(float* x, float* y, float* z, uint8_t* status);
  ret_status_t getAccelerometerData(float* x, float* y, float* z, uint8_t* status);
  ret_status_t getGyroData(float* x, float* y, float* z, uint8_t* status);
  ret_status_t getMagnetometerData(float* x, float* y, float* z, uint8_t* status);
  ret_status_t getUncalibratedGyroData(float* x, float* y, float* z);
  ret_status_t getUncalibratedGyroBiasData(float* x, float* y, float* z);
  ret_status_t getEulerAngles(float* first, float* second, float* third);
  ret_status_t getGravityData(float* x, float* y, float* z);

  // Sensor reports
  ret_status_t enableRotationVector(uint16_t interval);
  ret_status_t disableRotationVector();
  ret_status_t enableRawAccelerometer(uint16_t interval);
  ret_status_t disableRawAccelerometer();
  ret_status_t enableRawGyro(uint16_t interval);
  ret_status_t disableRawGyro();
  ret_status_t enableRawMagnetometer(uint16_t interval);
  ret_status_t disableRawMagnetometer();
  ret_status_t enableLinearAccelerometer(uint16_t interval);
  ret_status_t disableLinearAccelerometer();
  ret_status_t enableAccelerometer(uint16_t interval);
  ret_status_t disableAccelerometer();
  ret_status_t enableGyro(uint16_t interval);
  ret_status_t disableGyro();
  ret_status_t enableMagnetometer(uint16_t interval);
  ret_status_t disableMagnetometer();
  ret_status_t enableUncalibratedGyro(uint16_t interval);
  ret_status_t disableUncalibratedGyro();
  ret_status_t enableGravity(uint16_t interval);
  ret_status_t disableGravity();

  std::unique_ptr<IMUImpl> impl;
  Interface* interface;

 private:
  template <typename Report>
  ret_status_t switchReport(const Report& report, bool enable, uint16_t interval);
  template <typename Row, typename... Out>
  ret_status_t scaledQuery(const Row& row, float scale, Out*... out);
};

extern template class SensorDevice<IMU>;
