#pragma once

// An IMU or Palric on an open loopback bus with a simulated device that keeps
// sending heartbeats, and the row types of their command tables: the frame a
// method must send, and for a query the reply and the outputs it gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "actuator_fixture.h"
#include "devices/imu.h"
#include "devices/imu_impl.h"
#include "devices/palric.h"
#include "devices/palric_impl.h"

namespace sensor_test {

using actuator_test::describeQuery;
using actuator_test::floats;
using actuator_test::kNode;
using actuator_test::requestId;
using actuator_test::waitUntil;
using Bytes = std::array<uint8_t, 8>;
using Payload = SimulatedDevice::Payload;

template <typename Device>
class SensorOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.initInterface("loopback"));
    device.startHeartbeats(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitUntil([this] { return bus.isInterfaceUp() && sensor.isConnected(); }));
    bus.clearWritten();
  }

  std::vector<CANFrame> requests() { return bus.written(); }

  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Device sensor{kNode, &bus};
};

// The frame a method must put on the bus.
struct Frame {
  uint8_t command_id;
  bool remote;
  uint8_t dlc;
  Bytes data;
};

inline void expectOneFrame(const std::vector<CANFrame>& sent, const Frame& expected) {
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, requestId(expected.command_id, expected.remote));
  EXPECT_EQ(+sent[0].dlc, +expected.dlc);
  Bytes data;
  std::copy(std::begin(sent[0].data), std::end(sent[0].data), data.begin());
  EXPECT_EQ(data, expected.data);
}

// A query asked with the usual remote frame of length 8.
inline Frame remoteQuery(uint8_t command_id) { return Frame{command_id, true, 8, {}}; }

template <typename Device>
struct CommandRow {
  const char* name;
  std::function<ret_status_t(Device&)> call;
  Frame frame;
};

template <typename Device>
struct QueryRow {
  const char* name;
  std::function<std::string(Device&)> describe;
  Frame request;
  Payload reply;
  const char* outputs;  // "status out1 out2 ...", outputs starting at zero
};

template <typename Device>
void PrintTo(const CommandRow<Device>& row, std::ostream* out) {
  *out << row.name;
}

template <typename Device>
void PrintTo(const QueryRow<Device>& row, std::ostream* out) {
  *out << row.name;
}

inline auto rowName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace sensor_test
