#pragma once

// Responders that turn a SimulatedDevice into the peers of the maintenance
// routines: a drive or an encoder device with a SimulatedAngleSensor behind
// its register and position commands, and a drive that keeps a configuration,
// answers the export's queries from it and applies the import's setters.

#include <cstdint>
#include <mutex>
#include <vector>

#include "maintenance/configuration_document.h"
#include "support/simulated_angle_sensor.h"
#include "support/simulated_device.h"

// The 64-bit little-endian payload word of a frame.
uint64_t payloadWord(const CANFrame& frame);

class SimulatedDriveSensors {
 public:
  // Either sensor may be absent; its encoder then has type 0 and no position.
  SimulatedDriveSensors(SimulatedAngleSensor* output_sensor, uint8_t output_type,
                        SimulatedAngleSensor* motor_sensor, uint8_t motor_type);
  SimulatedDevice::Responder responder();
  // The selector bit of every register write, in order.
  std::vector<bool> selectors() const;

 private:
  std::optional<SimulatedDevice::Payload> reply(const CANFrame& request);

  SimulatedAngleSensor* const output_sensor_;
  const uint8_t output_type_;
  SimulatedAngleSensor* const motor_sensor_;
  const uint8_t motor_type_;
  mutable std::mutex mutex_;
  std::vector<bool> selectors_;
};

// The encoder device: absolute angle (50) and register writes (19).
SimulatedDevice::Responder encoderSensorResponder(SimulatedAngleSensor& sensor);

class SimulatedDriveConfiguration {
 public:
  explicit SimulatedDriveConfiguration(const drive_config::DriveSettings& settings)
      : settings_(settings) {}
  SimulatedDevice::Responder responder();
  drive_config::DriveSettings settings() const;
  // Command ids of the setter frames received, in order.
  std::vector<uint8_t> setters() const;
  // A bit rate outside the nine the host knows, for the index -1.
  static constexpr uint32_t kUnlistedBitRate = 300000;

 private:
  std::optional<SimulatedDevice::Payload> reply(const CANFrame& request);
  void apply(uint8_t command_id, uint64_t word);

  mutable std::mutex mutex_;
  drive_config::DriveSettings settings_;
  std::vector<uint8_t> setters_;
};
