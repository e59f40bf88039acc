/*
 * Drives the shared frame tables over a real CAN interface: sent frames go out through an
 * Interface and are awaited in candump's output, and injected frames go out with cansend and are
 * checked against what each RecordingDevice kept. All frames are sent before any wait, so candump
 * can print them in the meantime.
 */
#include "realkernel/frame_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "realkernel/candump_line.h"

namespace quarlo_test {

void expectSentFramesInCandump(Interface& bus, Candump& candump,
                               const std::vector<SentFrame>& frames) {
  for (const auto& sent : frames) {
    CANFrame frame;
    frame.id = sent.id;
    frame.dlc = sent.dlc;
    std::copy(sent.data.begin(), sent.data.end(), frame.data);
    EXPECT_TRUE(bus.send(&frame)) << sent.candump;
  }
  for (const auto& sent : frames) {
    EXPECT_TRUE(candump.process().waitForLine([&](const std::string& line) {
      const auto parsed = parseCandumpLine(line);
      return parsed && parsed->interface == candump.interface() && parsed->frame == sent.candump;
    })) << sent.candump;
  }
}

bool injectFrames(const std::string& interface, const std::vector<InjectedFrame>& frames) {
  for (const auto& frame : frames) {
    if (runProgram({"cansend", interface, frame.cansend}) != 0) return false;
  }
  return true;
}

void expectRecordedFrames(const std::vector<InjectedFrame>& frames) {
  // Per device, the index of its next expected frame, so rows for different devices may interleave
  // in the table.
  std::map<RecordingDevice*, size_t> next;
  for (const auto& expected : frames) {
    if (expected.device == nullptr) continue;
    SCOPED_TRACE(expected.cansend);
    const auto recorded = expected.device->frames();
    const size_t index = next[expected.device]++;
    ASSERT_LT(index, recorded.size());
    const CANFrame& got = recorded[index];
    EXPECT_EQ(got.id, expected.id);
    EXPECT_EQ(got.dlc, expected.dlc);
    for (uint8_t i = 0; i < expected.dlc && i < 8; ++i) {
      EXPECT_EQ(got.data[i], expected.data[i]) << "byte " << int(i);
    }
  }
  // Devices named by at least one row must have recorded no frames beyond theirs.
  for (const auto& device : next) EXPECT_EQ(device.first->frames().size(), device.second);
}

}  // namespace quarlo_test
