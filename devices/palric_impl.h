#pragma once

#include <chrono>

#include "devices/palric.h"
#include "devices/sensor_record.h"

// The encoder's private record: the request/reply state.
class Palric::PalricImpl : public SensorRecord {
 public:
  PalricImpl() : SensorRecord(std::chrono::seconds(5)) {}
};
