#pragma once

// One drive configuration with a value of its own in every member, for the
// configuration tests.

#include <algorithm>
#include <iterator>

#include "maintenance/configuration_document.h"

namespace drive_config {

inline DriveSettings typicalSettings() {
  DriveSettings s;
  s.can_baud_rate = BAUDRATE_500K;
  s.undervoltage_level = 10.0f;
  s.overvoltage_level = 52.5f;
  s.is_brake_resistor_enabled = true;
  s.brake_resistance_value = 2.2f;
  s.regen_current_trip_level = -5.0f;
  s.motor_pole_pairs = 7;
  s.motor_kv_rating = 100;
  s.motor_current_limit = 20.0f;
  s.motor_phase_resistance = 0.1f;
  s.motor_phase_inductance = 0.000123f;
  s.motor_encoder_type = 9;
  s.motor_encoder_resolution_param = 16384;
  s.motor_encoder_use_index = false;
  s.output_encoder_type = 4;
  s.output_encoder_resolution_parameter = -3;
  s.output_encoder_use_index = true;
  s.gear_ratio = 6.0f;
  s.motor_calib_voltage = 2.0f;
  s.motor_calib_current = 7.5f;
  s.is_motor_thermistor_enabled = true;
  s.motor_thermistor_r_ref = 10000.0f;
  s.motor_thermistor_beta = 3950;
  s.motor_temperature_upper_limit = 100;
  s.motor_temperature_lower_limit = 90;
  s.startup_index_search = true;
  s.startup_encoder_matching = false;
  s.startup_closed_loop = true;
  s.position_gain = 20.0f;
  s.vel_gain = 0.16f;
  s.vel_integrator_gain = 0.32f;
  s.current_gain = 1.5f;
  s.current_integrator_gain = 300.0f;
  s.current_controller_bandwidth = 1000.0f;
  s.hw_version[0] = 3;
  s.hw_version[1] = 1;
  s.hw_version[2] = 0;
  s.hw_version[3] = 2;
  s.fw_major = 1;
  s.fw_minor = 2;
  s.fw_patch = 15;
  s.fw_commit = "a1b2c3d";
  return s;
}

// Defaults except for what the import never writes (phase parameters,
// temperature limits, current gains, versions and commit), which come from
// `from`: a drive that an import of `from`'s export must make equal to it.
inline DriveSettings onlyExportedMembersOf(const DriveSettings& from) {
  DriveSettings s;
  s.motor_phase_resistance = from.motor_phase_resistance;
  s.motor_phase_inductance = from.motor_phase_inductance;
  s.motor_temperature_upper_limit = from.motor_temperature_upper_limit;
  s.motor_temperature_lower_limit = from.motor_temperature_lower_limit;
  s.current_gain = from.current_gain;
  s.current_integrator_gain = from.current_integrator_gain;
  std::copy(std::begin(from.hw_version), std::end(from.hw_version), std::begin(s.hw_version));
  s.fw_major = from.fw_major;
  s.fw_minor = from.fw_minor;
  s.fw_patch = from.fw_patch;
  s.fw_commit = from.fw_commit;
  return s;
}

}  // namespace drive_config
