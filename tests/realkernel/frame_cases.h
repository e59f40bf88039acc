// Frame tables shared by the tests of both access paths: frames the interface sends, checked in
// candump's output, and frames cansend injects, checked where the interface hands them on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "realkernel/real_bus.h"
#include "support/recording_device.h"
#include "transport/interface.h"

namespace quarlo_test {

struct SentFrame {
  uint32_t id;
  uint8_t dlc;
  std::array<uint8_t, 8> data;
  std::string candump;  // the frame as candump -L prints it
};

// Sends every frame through the bus, then expects each in candump's output.
void expectSentFramesInCandump(Interface& bus, Candump& candump,
                               const std::vector<SentFrame>& frames);

struct InjectedFrame {
  std::string cansend;      // the frame as cansend takes it
  RecordingDevice* device;  // null: no device may get it
  uint32_t id;              // what the device must get
  uint8_t dlc;
  std::array<uint8_t, 8> data;
};

// Puts every frame on the interface with cansend, in order; false when cansend failed.
bool injectFrames(const std::string& interface, const std::vector<InjectedFrame>& frames);
// Expects each device to have recorded exactly its frames of the table, in order.
void expectRecordedFrames(const std::vector<InjectedFrame>& frames);

}  // namespace quarlo_test
