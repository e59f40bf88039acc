#include "maintenance/configuration_document.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace drive_config {

namespace {

using S = DriveSettings;

std::string hardwareVersion(const S& s) {
  return std::to_string(s.hw_version[0]) + "-" + std::to_string(s.hw_version[1]) + "." +
         std::to_string(s.hw_version[2]) + "-" + std::to_string(s.hw_version[3]);
}

std::string firmwareVersion(const S& s) {
  return std::to_string(s.fw_major) + "." + std::to_string(s.fw_minor) + "." +
         std::to_string(s.fw_patch);
}

std::string firmwareCommit(const S& s) { return s.fw_commit; }

}  // namespace

const std::array<Member, 37> kMembers = {{
    {"can_baud_rate", &S::can_baud_rate, 14},
    {"undervoltage_level", &S::undervoltage_level, 1},
    {"overvoltage_level", &S::overvoltage_level, 1},
    {"is_brake_resistor_enabled", &S::is_brake_resistor_enabled, 2},
    {"brake_resistance_value", &S::brake_resistance_value, 2},
    {"regen_current_trip_level", &S::regen_current_trip_level, 3},
    {"motor_pole_pairs", &S::motor_pole_pairs, 4},
    {"motor_kv_rating", &S::motor_kv_rating, 4},
    {"motor_current_limit", &S::motor_current_limit, 4},
    {"motor_phase_resistance", &S::motor_phase_resistance, 0},
    {"motor_phase_inductance", &S::motor_phase_inductance, 0},
    {"motor_encoder_type", &S::motor_encoder_type, 5},
    {"motor_encoder_resolution_param", &S::motor_encoder_resolution_param, 5},
    {"motor_encoder_use_index", &S::motor_encoder_use_index, 5},
    {"output_encoder_type", &S::output_encoder_type, 6},
    {"output_encoder_resolution_parameter", &S::output_encoder_resolution_parameter, 6},
    {"output_encoder_use_index", &S::output_encoder_use_index, 6},
    {"gear_ratio", &S::gear_ratio, 7},
    {"motor_calib_voltage", &S::motor_calib_voltage, 8},
    {"motor_calib_current", &S::motor_calib_current, 8},
    {"is_motor_thermistor_enabled", &S::is_motor_thermistor_enabled, 9},
    {"motor_thermistor_r_ref", &S::motor_thermistor_r_ref, 9},
    {"motor_thermistor_beta", &S::motor_thermistor_beta, 9},
    {"motor_temperature_upper_limit", &S::motor_temperature_upper_limit, 0},
    {"motor_temperature_lower_limit", &S::motor_temperature_lower_limit, 0},
    {"startup_index_search", &S::startup_index_search, 10},
    {"startup_encoder_matching", &S::startup_encoder_matching, 10},
    {"startup_closed_loop", &S::startup_closed_loop, 10},
    {"position_gain", &S::position_gain, 11},
    {"vel_gain", &S::vel_gain, 12},
    {"vel_integrator_gain", &S::vel_integrator_gain, 12},
    {"current_gain", &S::current_gain, 0},
    {"current_integrator_gain", &S::current_integrator_gain, 0},
    {"current_controller_bandwidth", &S::current_controller_bandwidth, 13},
    {"hw_version", &hardwareVersion, 0},
    {"fw_version", &firmwareVersion, 0},
    {"fw_commit", &firmwareCommit, 0},
}};

namespace {

struct ToJson {
  const S& settings;

  // Floats widen to double; the writer turns NaN and infinities into null.
  nlohmann::json operator()(float S::*field) const { return static_cast<double>(settings.*field); }
  // The devices' "unknown rate" -1 goes out as its unsigned 32-bit pattern.
  nlohmann::json operator()(CANBaudRate S::*field) const {
    return static_cast<uint32_t>(settings.*field);
  }
  nlohmann::json operator()(Text text) const { return text(settings); }
  template <typename T>
  nlohmann::json operator()(T S::*field) const {
    return settings.*field;
  }
};

}  // namespace

nlohmann::json toDocument(const DriveSettings& settings) {
  nlohmann::json members = nlohmann::json::object();
  for (const Member& member : kMembers) {
    members[member.key] = std::visit(ToJson{settings}, member.field);
  }
  nlohmann::json document;
  document[kRootKey] = std::move(members);
  return document;
}

namespace {

// The library's own document builder, refusing the first container that
// opens past the bound. The library's parse with a callback would do the
// same, but looks through the enclosing container again after every value,
// which makes a wide document cost the square of its length. Stopping at the
// bound also keeps the parser's own nesting and the document built so far
// shallow.
class DepthBoundedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;

  bool start_object(std::size_t elements) {
    return opens() && json_sax_dom_parser::start_object(elements);
  }
  bool start_array(std::size_t elements) {
    return opens() && json_sax_dom_parser::start_array(elements);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

 private:
  bool opens() { return ++depth_ <= kMaxNesting; }

  int depth_ = 0;
};

}  // namespace

nlohmann::json parseDocument(const std::string& text) {
  const char* const invalid = "Failed to parse configuration file: invalid JSON format";
  // The library's reader takes a NUL byte for the end of the text: it would
  // read the document before one and leave whatever follows it unread.
  if (text.find('\0') != std::string::npos) throw std::runtime_error(invalid);
  nlohmann::json document;
  DepthBoundedBuilder builder(document);
  try {
    // false only when the builder refused a container past the bound
    if (nlohmann::json::sax_parse(text, &builder)) return document;
  } catch (const nlohmann::json::exception&) {
    // Also a number too large for a double, which the parser refuses with
    // an out-of-range error instead of a parse error.
  }
  throw std::runtime_error(invalid);
}

std::string dumpDocument(const nlohmann::json& document) { return document.dump(4); }

bool hasConfigurationValue(const nlohmann::json& document, const std::string& key) {
  if (!document.is_object()) return false;
  const auto root = document.find(kRootKey);
  if (root == document.end() || !root->is_object()) return false;
  const auto value = root->find(key);
  return value != root->end() && !value->is_null();
}

bool MemberReader::hasGroup(int group) const {
  for (const Member& member : kMembers) {
    if (member.import_group == group && !hasConfigurationValue(document_, member.key)) {
      return false;
    }
  }
  return true;
}

template <typename T>
MemberReader::Located MemberReader::member(T DriveSettings::*field) const {
  for (const Member& row : kMembers) {
    const auto* candidate = std::get_if<T DriveSettings::*>(&row.field);
    if (candidate != nullptr && *candidate == field) {
      return {row.key, document_.at(kRootKey).at(row.key)};
    }
  }
  throw std::logic_error("no configuration member for this field");
}

namespace {

// The library would read true and false as the numbers 1 and 0; a member
// read as a number must be one. Anything else gets the library's own error.
void requireNumber(const nlohmann::json& value) {
  if (!value.is_number()) {
    throw nlohmann::json::type_error::create(
        302, std::string("type must be number, but is ") + value.type_name(), &value);
  }
}

// A number converted to an integer type only when the type holds it exactly.
template <typename T>
T readInteger(const char* key, const nlohmann::json& value) {
  requireNumber(value);
  using Limits = std::numeric_limits<T>;
  bool fits = true;
  if (value.is_number_unsigned()) {
    fits = value.get<uint64_t>() <= static_cast<uint64_t>(Limits::max());
  } else if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    fits = number >= static_cast<int64_t>(Limits::min()) &&
           number <= static_cast<int64_t>(Limits::max());
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    fits = number >= static_cast<double>(Limits::min()) &&
           number <= static_cast<double>(Limits::max()) && std::trunc(number) == number;
  }
  if (!fits) throw OutOfRange(key);
  return value.get<T>();
}

}  // namespace

float MemberReader::get(float DriveSettings::*field) const {
  const Located found = member(field);
  requireNumber(found.value);
  // Also refuses infinities, which a float conversion cannot take either.
  if (!(std::fabs(found.value.get<double>()) <= FLT_MAX)) {
    throw OutOfRange(found.key);
  }
  return found.value.get<float>();
}

bool MemberReader::get(bool DriveSettings::*field) const { return member(field).value.get<bool>(); }

uint8_t MemberReader::get(uint8_t DriveSettings::*field) const {
  const Located found = member(field);
  return readInteger<uint8_t>(found.key, found.value);
}

uint16_t MemberReader::get(uint16_t DriveSettings::*field) const {
  const Located found = member(field);
  return readInteger<uint16_t>(found.key, found.value);
}

int32_t MemberReader::get(int32_t DriveSettings::*field) const {
  const Located found = member(field);
  return readInteger<int32_t>(found.key, found.value);
}

// Only the nine rates the drive's setter takes, so no setter refuses a value
// after the first ones have run.
CANBaudRate MemberReader::get(CANBaudRate DriveSettings::*field) const {
  const Located found = member(field);
  const int32_t index = readInteger<int32_t>(found.key, found.value);
  if (!isListedCANBaudRate(index)) throw OutOfRange(found.key);
  return static_cast<CANBaudRate>(index);
}

}  // namespace drive_config
