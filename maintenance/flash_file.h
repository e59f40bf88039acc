#pragma once

// The firmware file of an update, read from a regular file only and never
// beyond a bound, whatever the path names: a FIFO or a device would
// otherwise have the update wait for a writer, or read for ever.

#include <cstdint>
#include <string>

#include "intelhex/hex_data.h"

namespace firmware_update {

struct FlashFile {
  enum class Outcome {
    kLoaded,       // the image holds what was read: nothing for a path that cannot be read
    kNotRegular,   // a directory, FIFO, device or socket: nothing read
    kTooLarge,     // more than the bound: refused as soon as that is known
    kInvalidPath,  // a NUL byte in the path, which would end it early: nothing opened
  };
  Outcome outcome;
  intelhex::hex_data image;
};

FlashFile loadFlashFile(const std::string& path, std::uintmax_t largest);

}  // namespace firmware_update
