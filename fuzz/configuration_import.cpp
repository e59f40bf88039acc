// Feeds arbitrary text to the drive configuration import on a recording
// stand-in for the drive. Whatever the text, the import ends in one of its
// defined ways, and a document it rejects reaches no setter.

#include "maintenance/configuration_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/support/recording_drive.h"
#include "transport/null_stream.h"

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
  // The stand-in refuses only a bit rate outside the table, which is the
  // last group; any other failure is a refused document and reaches no setter.
  const bool rate_refused =
      result == 0 && !drive.calls.empty() && drive.calls.back().rfind("setCANBaudRate(", 0) == 0;
  if (result != 1 && !rate_refused && !drive.calls.empty()) std::abort();
  if (drive.calls.size() > static_cast<size_t>(drive_config::kImportGroups)) std::abort();
  return 0;
}
