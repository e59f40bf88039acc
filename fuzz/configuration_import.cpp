// Feeds arbitrary text to the drive configuration import on a recording
// stand-in for the drive. Whatever the text, the import ends in one of its
// defined ways; an import that does not return 1 reached no setter; and a
// setter runs only with members of the JSON type the import reads them as
// (a boolean is never taken for a number, nor a number for a boolean).
// Documents nested far deeper than the drive's own are among the inputs:
// the corpus holds one, and scripts/fuzz.sh lets inputs grow that long.

#include "maintenance/configuration_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>

#include "tests/support/recording_drive.h"
#include "transport/null_stream.h"

namespace {

using drive_config::DriveSettings;
using drive_config::kMembers;

// The setter that applies each import group (index = group).
const char* const kGroupSetters[drive_config::kImportGroups + 1] = {
    "",
    "setDCBusTripLevels",
    "enableBrakeResistor",
    "setRegenCurrentTripLevel",
    "setMotorParameters",
    "configureMotorEncoder",
    "configureOutputEncoder",
    "setGearBoxParameters",
    "setMotorCalibrationParameters",
    "setMotorThermistorParameters",
    "setStartupConfigs",
    "setPositionControllerGain",
    "setVelocityControllerGains",
    "setCurrentControllerBandwidth",
    "setCANBaudRate",
};

bool hasReadType(const nlohmann::json& members, const drive_config::Member& member) {
  const nlohmann::json& value = members.at(member.key);
  return std::holds_alternative<bool DriveSettings::*>(member.field) ? value.is_boolean()
                                                                     : value.is_number();
}

// Every member a recorded setter consumed holds the type it is read as.
bool settersReadTheirTypes(const RecordingDrive& drive, const std::string& text) {
  const nlohmann::json members = nlohmann::json::parse(text).at(drive_config::kRootKey);
  for (const std::string& call : drive.calls) {
    const std::string setter = call.substr(0, call.find('('));
    if (setter == "disableOutputEncoder") {
      if (!members.at("output_encoder_type").is_number()) return false;
      continue;
    }
    for (const drive_config::Member& member : kMembers) {
      if (member.import_group != 0 && setter == kGroupSetters[member.import_group] &&
          !hasReadType(members, member)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordingDrive drive;
  NullStream discard;
  int result = -1;
  try {
    result = drive_config::importConfiguration(
        drive, text, [](std::chrono::milliseconds) {}, discard);
  } catch (const nlohmann::json::type_error&) {
    // A member of the wrong type: refused before the first setter.
  } catch (const std::runtime_error& error) {
    if (std::string(error.what()) != "Failed to parse configuration file: invalid JSON format") {
      std::abort();
    }
  }
  // Every value is checked before the first setter, so the stand-in, which
  // refuses a bit rate outside the table as the drive does, never refuses.
  if (result != 1 && !drive.calls.empty()) std::abort();
  if (drive.calls.size() > static_cast<size_t>(drive_config::kImportGroups)) std::abort();
  // Only a document the import accepted is parsed again: it is shallow.
  if (result == 1 && !settersReadTheirTypes(drive, text)) std::abort();
  return 0;
}
