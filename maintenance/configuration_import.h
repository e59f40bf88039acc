#pragma once

// Applies a JSON configuration document to a drive through its setters, group
// by group. Every member the groups will read is checked before the first
// setter runs, so a bad document leaves the drive as it was. `Drive` is the
// Driver or a test double with the same setter methods.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "maintenance/configuration_document.h"
#include "transport/enums.h"

namespace drive_config {

constexpr std::chrono::milliseconds kSetterPause{50};

template <typename Drive>
using ImportStep = std::function<ret_status_t(Drive&)>;

// The setter calls of the groups present, in group order. Throws the JSON
// library's type error or OutOfRange for a member it cannot read.
template <typename Drive>
std::vector<ImportStep<Drive>> planImport(const MemberReader& r) {
  using S = DriveSettings;
  std::vector<ImportStep<Drive>> steps;
  if (r.hasGroup(1)) {
    const float under = r.get(&S::undervoltage_level), over = r.get(&S::overvoltage_level);
    steps.push_back([=](Drive& d) { return d.setDCBusTripLevels(under, over); });
  }
  if (r.hasGroup(2) && r.get(&S::is_brake_resistor_enabled)) {
    const float resistance = r.get(&S::brake_resistance_value);
    steps.push_back([=](Drive& d) { return d.enableBrakeResistor(resistance); });
  }
  if (r.hasGroup(3)) {
    const float level = r.get(&S::regen_current_trip_level);
    steps.push_back([=](Drive& d) { return d.setRegenCurrentTripLevel(level); });
  }
  if (r.hasGroup(4)) {
    const uint8_t pole_pairs = r.get(&S::motor_pole_pairs);
    const uint16_t kv = r.get(&S::motor_kv_rating);
    const float limit = r.get(&S::motor_current_limit);
    steps.push_back([=](Drive& d) { return d.setMotorParameters(pole_pairs, kv, limit); });
  }
  if (r.hasGroup(5)) {
    const uint8_t type = r.get(&S::motor_encoder_type);
    const int32_t resolution = r.get(&S::motor_encoder_resolution_param);
    const bool use_index = r.get(&S::motor_encoder_use_index);
    steps.push_back([=](Drive& d) { return d.configureMotorEncoder(type, resolution, use_index); });
  }
  if (r.hasGroup(6)) {
    const uint8_t type = r.get(&S::output_encoder_type);
    if (type == 0) {
      steps.push_back([](Drive& d) { return d.disableOutputEncoder(); });
    } else {
      const int32_t resolution = r.get(&S::output_encoder_resolution_parameter);
      const bool use_index = r.get(&S::output_encoder_use_index);
      steps.push_back(
          [=](Drive& d) { return d.configureOutputEncoder(type, resolution, use_index); });
    }
  }
  if (r.hasGroup(7)) {
    const float ratio = r.get(&S::gear_ratio);
    steps.push_back([=](Drive& d) { return d.setGearBoxParameters(ratio); });
  }
  if (r.hasGroup(8)) {
    const float voltage = r.get(&S::motor_calib_voltage), current = r.get(&S::motor_calib_current);
    steps.push_back([=](Drive& d) { return d.setMotorCalibrationParameters(voltage, current); });
  }
  if (r.hasGroup(9) && r.get(&S::is_motor_thermistor_enabled)) {
    const float r_ref = r.get(&S::motor_thermistor_r_ref);
    const uint16_t beta = r.get(&S::motor_thermistor_beta);
    steps.push_back([=](Drive& d) { return d.setMotorThermistorParameters(r_ref, beta); });
  }
  if (r.hasGroup(10)) {
    const bool index_search = r.get(&S::startup_index_search);
    const bool encoder_matching = r.get(&S::startup_encoder_matching);
    const bool closed_loop = r.get(&S::startup_closed_loop);
    steps.push_back(
        [=](Drive& d) { return d.setStartupConfigs(index_search, encoder_matching, closed_loop); });
  }
  if (r.hasGroup(11)) {
    const float gain = r.get(&S::position_gain);
    steps.push_back([=](Drive& d) { return d.setPositionControllerGain(gain); });
  }
  if (r.hasGroup(12)) {
    const float gain = r.get(&S::vel_gain), integrator = r.get(&S::vel_integrator_gain);
    steps.push_back([=](Drive& d) { return d.setVelocityControllerGains(gain, integrator); });
  }
  if (r.hasGroup(13)) {
    const float bandwidth = r.get(&S::current_controller_bandwidth);
    steps.push_back([=](Drive& d) { return d.setCurrentControllerBandwidth(bandwidth); });
  }
  if (r.hasGroup(14)) {
    const CANBaudRate rate = r.get(&S::can_baud_rate);
    steps.push_back([=](Drive& d) { return d.setCANBaudRate(rate); });
  }
  return steps;
}

// 1 when every group present was applied; 0 when the document has no
// configuration object, holds a number its type or its setter cannot take,
// or a setter failed. Text that is not JSON, or nests deeper than
// kMaxNesting, throws std::runtime_error and prints nothing.
template <typename Drive>
int importConfiguration(Drive& drive, const std::string& text,
                        const std::function<void(std::chrono::milliseconds)>& sleep,
                        std::ostream& out) {
  const nlohmann::json document = parseDocument(text);
  out << dumpDocument(document) << std::endl;
  if (!document.is_object() || !document.contains(kRootKey) || !document.at(kRootKey).is_object()) {
    out << "The configuration has no \"" << kRootKey << "\" object. Nothing applied." << std::endl;
    return 0;
  }
  std::vector<ImportStep<Drive>> steps;
  try {
    steps = planImport<Drive>(MemberReader(document));
  } catch (const OutOfRange& error) {
    out << error.what() << ". Nothing applied." << std::endl;
    return 0;
  }
  for (const ImportStep<Drive>& step : steps) {
    const ret_status_t status = step(drive);
    sleep(kSetterPause);
    if (status != RETURN_OK) return 0;
  }
  return 1;
}

}  // namespace drive_config
