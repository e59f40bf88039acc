#pragma once

// The drive configuration as a JSON document: the values the drive's
// configuration queries report, the one table of members that maps them to
// their keys, and the checked reading of members back for the import.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "transport/enums.h"

namespace drive_config {

constexpr const char* kRootKey = "Grelka Vorn";

// How deep arrays and objects may nest in an imported document. The drive's
// own document is two deep; the bound leaves room for edits while keeping
// every recursive walk of the document (printing it, above all) shallow.
constexpr int kMaxNesting = 32;

// The outputs of the export's queries, in the drive's own types.
struct DriveSettings {
  CANBaudRate can_baud_rate{};
  float undervoltage_level = 0, overvoltage_level = 0;
  bool is_brake_resistor_enabled = false;
  float brake_resistance_value = 0;
  bool brake_flag_3 = false, brake_flag_4 = false;
  float regen_current_trip_level = 0;
  uint8_t motor_pole_pairs = 0;
  uint16_t motor_kv_rating = 0;
  float motor_current_limit = 0;
  float motor_phase_resistance = 0, motor_phase_inductance = 0;
  uint8_t motor_encoder_type = 0;
  int32_t motor_encoder_resolution_param = 0;
  bool motor_encoder_use_index = false;
  uint8_t output_encoder_type = 0;
  int32_t output_encoder_resolution_parameter = 0;
  bool output_encoder_use_index = false;
  float gear_ratio = 0;
  float motor_calib_voltage = 0, motor_calib_current = 0;
  bool is_motor_thermistor_enabled = false;
  float motor_thermistor_r_ref = 0;
  uint16_t motor_thermistor_beta = 0;
  uint8_t motor_temperature_upper_limit = 0, motor_temperature_lower_limit = 0;
  bool startup_index_search = false, startup_encoder_matching = false, startup_closed_loop = false;
  float position_gain = 0;
  float vel_gain = 0, vel_integrator_gain = 0;
  float current_gain = 0, current_integrator_gain = 0;
  float current_controller_bandwidth = 0;
  uint8_t hw_version[4] = {0, 0, 0, 0};
  uint8_t fw_major = 0, fw_minor = 0;
  uint16_t fw_patch = 0;
  std::string fw_commit;
};

using Text = std::string (*)(const DriveSettings&);
using Field = std::variant<float DriveSettings::*, bool DriveSettings::*, uint8_t DriveSettings::*,
                           uint16_t DriveSettings::*, int32_t DriveSettings::*,
                           CANBaudRate DriveSettings::*, Text>;

struct Member {
  const char* key;
  Field field;
  int import_group;  // 0: exported only
};

constexpr int kImportGroups = 14;
extern const std::array<Member, 37> kMembers;

// Text that is not JSON, holds a NUL byte, or nests deeper than kMaxNesting, throws
// std::runtime_error with the import's message for invalid JSON. The depth
// is checked as the parser reads, so a refused text costs no more than its
// length, and an accepted one no more than the library's plain parse.
nlohmann::json parseDocument(const std::string& text);
nlohmann::json toDocument(const DriveSettings& settings);
// Indentation 4, keys sorted, non-ASCII text as it is.
std::string dumpDocument(const nlohmann::json& document);
bool hasConfigurationValue(const nlohmann::json& document, const std::string& key);

// A number the import would read into a type that cannot hold it.
class OutOfRange : public std::runtime_error {
 public:
  explicit OutOfRange(const std::string& key)
      : std::runtime_error("Configuration value out of range: \"" + key + "\"") {}
};

// Reads members of a document with "Grelka Vorn" as an object, each as the
// type of its field. A member of the wrong JSON type (a boolean where a
// number is read, too) throws the JSON library's type error, a number the
// type cannot hold or the drive's setter would refuse throws OutOfRange.
class MemberReader {
 public:
  explicit MemberReader(const nlohmann::json& document) : document_(document) {}

  // True when every member of the group is present and not null.
  bool hasGroup(int group) const;

  float get(float DriveSettings::*field) const;
  bool get(bool DriveSettings::*field) const;
  uint8_t get(uint8_t DriveSettings::*field) const;
  uint16_t get(uint16_t DriveSettings::*field) const;
  int32_t get(int32_t DriveSettings::*field) const;
  // An index of the bit-rate table (0 to 8); any other number is OutOfRange.
  CANBaudRate get(CANBaudRate DriveSettings::*field) const;

 private:
  struct Located {
    const char* key;
    const nlohmann::json& value;
  };
  template <typename T>
  Located member(T DriveSettings::*field) const;

  const nlohmann::json& document_;
};

}  // namespace drive_config
