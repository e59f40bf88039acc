#pragma once

// Reads a drive's configuration with its queries, in the order the drive
// expects them, and writes it as the JSON document. `Drive` is the Driver or
// a test double with the same query methods.

#include <functional>
#include <optional>
#include <string>

#include "maintenance/configuration_document.h"
#include "transport/enums.h"

namespace drive_config {

// No value as soon as one query fails; the later queries are not sent.
template <typename Drive>
std::optional<DriveSettings> readSettings(Drive& d) {
  // Every query writes through pointers into this one object, so the lambdas capture it by
  // reference. Members that a failed query never reached keep their zero defaults, but they are
  // thrown away with the nullopt.
  DriveSettings s;
  // The array index fixes when each query is sent, so moving an entry changes the order of
  // requests on the bus.
  const std::function<ret_status_t()> queries[] = {
      [&] { return d.getCANBaudRate(&s.can_baud_rate); },
      [&] { return d.getDCBusTripLevels(&s.undervoltage_level, &s.overvoltage_level); },
      [&] {
        return d.getBrakeResistorState(&s.is_brake_resistor_enabled, &s.brake_resistance_value,
                                       &s.brake_flag_3, &s.brake_flag_4);
      },
      [&] { return d.getRegenCurrentTripLevel(&s.regen_current_trip_level); },
      [&] {
        return d.getMotorParameters(&s.motor_pole_pairs, &s.motor_kv_rating,
                                    &s.motor_current_limit);
      },
      [&] {
        return d.getMotorPhaseParameters(&s.motor_phase_resistance, &s.motor_phase_inductance);
      },
      [&] {
        return d.getMotorEncoderConfiguration(
            &s.motor_encoder_type, &s.motor_encoder_resolution_param, &s.motor_encoder_use_index);
      },
      [&] {
        return d.getOutputEncoderConfiguration(&s.output_encoder_type,
                                               &s.output_encoder_resolution_parameter,
                                               &s.output_encoder_use_index);
      },
      [&] { return d.getGearBoxParameters(&s.gear_ratio); },
      [&] {
        return d.getMotorCalibrationParameters(&s.motor_calib_voltage, &s.motor_calib_current);
      },
      [&] {
        return d.getMotorThermistorConfiguration(
            &s.is_motor_thermistor_enabled, &s.motor_thermistor_r_ref, &s.motor_thermistor_beta,
            &s.motor_temperature_upper_limit, &s.motor_temperature_lower_limit);
      },
      [&] {
        return d.getStartupConfigs(&s.startup_index_search, &s.startup_encoder_matching,
                                   &s.startup_closed_loop);
      },
      [&] { return d.getPositionControllerGain(&s.position_gain); },
      [&] { return d.getVelocityControllerGains(&s.vel_gain, &s.vel_integrator_gain); },
      [&] { return d.getCurrentControllerGains(&s.current_gain, &s.current_integrator_gain); },
      [&] { return d.getCurrentControllerBandwidth(&s.current_controller_bandwidth); },
      [&] {
        // The four version bytes go to four separate pointers, filled from index 0 to 3 in
        // argument order.
        return d.getHardwareVersion(&s.hw_version[0], &s.hw_version[1], &s.hw_version[2],
                                    &s.hw_version[3]);
      },
      [&] { return d.getFirmwareVersion(&s.fw_major, &s.fw_minor, &s.fw_patch); },
      [&] { return d.getFirmwareCommit(&s.fw_commit); },
  };
  for (const auto& query : queries) {
    // The lambdas after a failed query are never called. There are nineteen entries, so a failure
    // of getMotorParameters, the fifth, leaves fourteen queries unsent.
    if (query() != RETURN_OK) return std::nullopt;
  }
  return s;
}

// The document, or "" when any query failed.
template <typename Drive>
std::string exportConfiguration(Drive& drive) {
  const std::optional<DriveSettings> settings = readSettings(drive);
  // No partial document is ever written: any failed query yields the empty string.
  return settings ? dumpDocument(toDocument(*settings)) : std::string();
}

}  // namespace drive_config
