#pragma once

#include <chrono>

#include "devices/imu.h"
#include "devices/sensor_record.h"

// The inertial unit's private record: the request/reply state.
class IMU::IMUImpl : public SensorRecord {
 public:
  IMUImpl() : SensorRecord(std::chrono::seconds(20)) {}
};
