/*
 * Serves drive configuration getters from one public settings struct, and its setters change that
 * struct, so configuration code can run against it as against a driver. Each getter writes its
 * out-parameters and then asks answer for a status; answer counts queries and times out the one
 * whose index is fail_query. Each setter stores its arguments first and then calls record. record
 * appends the call as text to calls and returns an error when the setter's name equals
 * fail_setter.
 */
#pragma once

// A stand-in for a Driver with the configuration queries and setters only:
// queries answer from its settings (one of them can be made to fail), setters
// record the call and update the settings (one of them can be made to fail).
// Header-only, so the fuzz targets can use it without the test libraries.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "maintenance/configuration_document.h"
#include "transport/enums.h"

class RecordingDrive {
 public:
  drive_config::DriveSettings settings;
  // Compared with the count before it grows, so 0 fails the first query and 2 the third; -1 is not
  // reached by a count that starts at 0.
  int fail_query = -1;             // index of the query, in calling order, that times out
  // Compared with the literal name given to record, so it must be spelled as in calls, without the
  // parentheses.
  std::string fail_setter;         // name of the setter that reports an error
  int queries = 0;                 // queries answered or failed so far
  // Entries look like setGearBoxParameters(9.5) or disableOutputEncoder().
  std::vector<std::string> calls;  // "name(arg, ...)" of every setter called

  // The assignments are arguments to answer, so they run before it picks the status:
  // out-parameters are filled even for the query made to time out.
  ret_status_t getCANBaudRate(CANBaudRate* rate) { return answer(*rate = settings.can_baud_rate); }
  ret_status_t getDCBusTripLevels(float* under, float* over) {
    return answer(*under = settings.undervoltage_level, *over = settings.overvoltage_level);
  }
  ret_status_t getBrakeResistorState(bool* enabled, float* resistance, bool* flag3, bool* flag4) {
    return answer(*enabled = settings.is_brake_resistor_enabled,
                  *resistance = settings.brake_resistance_value, *flag3 = settings.brake_flag_3,
                  *flag4 = settings.brake_flag_4);
  }
  ret_status_t getRegenCurrentTripLevel(float* level) {
    return answer(*level = settings.regen_current_trip_level);
  }
  ret_status_t getMotorParameters(uint8_t* pole_pairs, uint16_t* kv, float* limit) {
    return answer(*pole_pairs = settings.motor_pole_pairs, *kv = settings.motor_kv_rating,
                  *limit = settings.motor_current_limit);
  }
  ret_status_t getMotorPhaseParameters(float* resistance, float* inductance) {
    return answer(*resistance = settings.motor_phase_resistance,
                  *inductance = settings.motor_phase_inductance);
  }
  ret_status_t getMotorEncoderConfiguration(uint8_t* type, int32_t* resolution, bool* index) {
    return answer(*type = settings.motor_encoder_type,
                  *resolution = settings.motor_encoder_resolution_param,
                  *index = settings.motor_encoder_use_index);
  }
  ret_status_t getOutputEncoderConfiguration(uint8_t* type, int32_t* resolution, bool* index) {
    return answer(*type = settings.output_encoder_type,
                  *resolution = settings.output_encoder_resolution_parameter,
                  *index = settings.output_encoder_use_index);
  }
  ret_status_t getGearBoxParameters(float* ratio) { return answer(*ratio = settings.gear_ratio); }
  ret_status_t getMotorCalibrationParameters(float* voltage, float* current) {
    return answer(*voltage = settings.motor_calib_voltage, *current = settings.motor_calib_current);
  }
  ret_status_t getMotorThermistorConfiguration(bool* enabled, float* r_ref, uint16_t* beta,
                                               uint8_t* upper, uint8_t* lower) {
    return answer(*enabled = settings.is_motor_thermistor_enabled,
                  *r_ref = settings.motor_thermistor_r_ref, *beta = settings.motor_thermistor_beta,
                  *upper = settings.motor_temperature_upper_limit,
                  *lower = settings.motor_temperature_lower_limit);
  }
  ret_status_t getStartupConfigs(bool* index_search, bool* matching, bool* closed_loop) {
    return answer(*index_search = settings.startup_index_search,
                  *matching = settings.startup_encoder_matching,
                  *closed_loop = settings.startup_closed_loop);
  }
  ret_status_t getPositionControllerGain(float* gain) {
    return answer(*gain = settings.position_gain);
  }
  ret_status_t getVelocityControllerGains(float* gain, float* integrator) {
    return answer(*gain = settings.vel_gain, *integrator = settings.vel_integrator_gain);
  }
  ret_status_t getCurrentControllerGains(float* gain, float* integrator) {
    return answer(*gain = settings.current_gain, *integrator = settings.current_integrator_gain);
  }
  ret_status_t getCurrentControllerBandwidth(float* bandwidth) {
    return answer(*bandwidth = settings.current_controller_bandwidth);
  }
  ret_status_t getHardwareVersion(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
    return answer(*a = settings.hw_version[0], *b = settings.hw_version[1],
                  *c = settings.hw_version[2], *d = settings.hw_version[3]);
  }
  ret_status_t getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch) {
    return answer(*major = settings.fw_major, *minor = settings.fw_minor,
                  *patch = settings.fw_patch);
  }
  ret_status_t getFirmwareCommit(std::string* commit) {
    return answer(*commit = settings.fw_commit);
  }

  // Setters change settings before calling record, so a setter made to fail through fail_setter
  // still leaves its values in settings.
  ret_status_t setDCBusTripLevels(float under, float over) {
    settings.undervoltage_level = under;
    settings.overvoltage_level = over;
    return record("setDCBusTripLevels", under, over);
  }
  // Only the enabled flag and the resistance change; brake_flag_3 and brake_flag_4 keep their
  // values.
  ret_status_t enableBrakeResistor(float resistance) {
    settings.is_brake_resistor_enabled = true;
    settings.brake_resistance_value = resistance;
    return record("enableBrakeResistor", resistance);
  }
  ret_status_t setRegenCurrentTripLevel(float level) {
    settings.regen_current_trip_level = level;
    return record("setRegenCurrentTripLevel", level);
  }
  ret_status_t setMotorParameters(uint8_t pole_pairs, uint16_t kv, float limit) {
    settings.motor_pole_pairs = pole_pairs;
    settings.motor_kv_rating = kv;
    settings.motor_current_limit = limit;
    // The unary plus promotes the uint8_t, so 7 pole pairs print as 7 and not as the character
    // with that code.
    return record("setMotorParameters", +pole_pairs, kv, limit);
  }
  ret_status_t configureMotorEncoder(uint8_t type, int32_t resolution, bool index) {
    settings.motor_encoder_type = type;
    settings.motor_encoder_resolution_param = resolution;
    settings.motor_encoder_use_index = index;
    return record("configureMotorEncoder", +type, resolution, index);
  }
  ret_status_t configureOutputEncoder(uint8_t type, int32_t resolution, bool index) {
    settings.output_encoder_type = type;
    settings.output_encoder_resolution_parameter = resolution;
    settings.output_encoder_use_index = index;
    return record("configureOutputEncoder", +type, resolution, index);
  }
  // Resets the output encoder to type 0, resolution 0 and no index, which
  // getOutputEncoderConfiguration then reports.
  ret_status_t disableOutputEncoder() {
    settings.output_encoder_type = 0;
    settings.output_encoder_resolution_parameter = 0;
    settings.output_encoder_use_index = false;
    return record("disableOutputEncoder");
  }
  ret_status_t setGearBoxParameters(float ratio) {
    settings.gear_ratio = ratio;
    return record("setGearBoxParameters", ratio);
  }
  ret_status_t setMotorCalibrationParameters(float voltage, float current) {
    settings.motor_calib_voltage = voltage;
    settings.motor_calib_current = current;
    return record("setMotorCalibrationParameters", voltage, current);
  }
  // The thermistor is marked enabled, but its temperature limits are left as they were.
  ret_status_t setMotorThermistorParameters(float r_ref, uint16_t beta) {
    settings.is_motor_thermistor_enabled = true;
    settings.motor_thermistor_r_ref = r_ref;
    settings.motor_thermistor_beta = beta;
    return record("setMotorThermistorParameters", r_ref, beta);
  }
  ret_status_t setStartupConfigs(bool index_search, bool matching, bool closed_loop) {
    settings.startup_index_search = index_search;
    settings.startup_encoder_matching = matching;
    settings.startup_closed_loop = closed_loop;
    return record("setStartupConfigs", index_search, matching, closed_loop);
  }
  ret_status_t setPositionControllerGain(float gain) {
    settings.position_gain = gain;
    return record("setPositionControllerGain", gain);
  }
  // Like the other setters, it writes the same fields its getter reads, so the values set are read
  // back as given.
  ret_status_t setVelocityControllerGains(float gain, float integrator) {
    settings.vel_gain = gain;
    settings.vel_integrator_gain = integrator;
    return record("setVelocityControllerGains", gain, integrator);
  }
  ret_status_t setCurrentControllerBandwidth(float bandwidth) {
    settings.current_controller_bandwidth = bandwidth;
    return record("setCurrentControllerBandwidth", bandwidth);
  }
  // For a rate that is not listed, the call is still recorded, but settings.can_baud_rate stays as
  // it was. The result is RETURN_WRONG_ARGUMENT even when fail_setter names this setter.
  ret_status_t setCANBaudRate(CANBaudRate rate) {
    const bool listed = isListedCANBaudRate(rate);
    if (listed) settings.can_baud_rate = rate;
    // The unary plus makes the rate stream as its numeric value.
    const ret_status_t status = record("setCANBaudRate", +rate);
    return listed ? status : RETURN_WRONG_ARGUMENT;
  }

 private:
  template <typename... T>
  ret_status_t answer(const T&...) {
    // Post-increment compares the old count, so after N getter calls queries equals N, failed ones
    // included.
    return queries++ == fail_query ? RETURN_TIMEOUT : RETURN_OK;
  }

  template <typename... T>
  ret_status_t record(const char* name, const T&... args) {
    std::ostringstream call;
    call << name << "(";
    // The fold streams each argument after the separator, which becomes ", " after the first one:
    // record("setVelocityControllerGains", 0.5f, 2.0f) gives setVelocityControllerGains(0.5, 2).
    const char* separator = "";
    ((call << separator << args, separator = ", "), ...);
    static_cast<void>(separator);  // unused for a setter without arguments
    call << ")";
    calls.push_back(call.str());
    // The call is already in calls before this check, so failing setters are recorded too.
    return fail_setter == name ? RETURN_ERROR : RETURN_OK;
  }
};
