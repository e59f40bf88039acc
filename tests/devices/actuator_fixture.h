#pragma once

// A device on an open loopback bus with a simulated peer that keeps sending
// heartbeats, plus helpers to run a query with value-initialised outputs and
// describe its result as text.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>

#include "devices/actuator.h"
#include "devices/actuator_impl.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"
#include "support/wait_until.h"

namespace actuator_test {

constexpr uint32_t kNode = 5;

// The id word a host request to kNode must carry, written out independently of encodeCANId.
inline uint32_t requestId(uint8_t command_id, bool remote) {
  return 0x80000000u | (remote ? 0x40000000u : 0u) | (kNode << 7) | command_id;
}

using quarlo_test::waitUntil;

inline uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline SimulatedDevice::Payload floats(float low, float high = 0.0f) {
  return payloadOf(uint64_t{floatBits(low)} | (uint64_t{floatBits(high)} << 32));
}

inline void describeValue(std::ostringstream& text, const std::string& value) {
  for (char c : value) {
    if (c >= 0x20 && c < 0x7F) {
      text << c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      text << escaped;
    }
  }
}

template <typename T>
void describeValue(std::ostringstream& text, T value) {
  text << +value;
}

// "status out1 out2 ..." of one call of a query, its outputs starting at zero
// as the Python wrappers start them.
template <typename Device, typename C, typename... Out>
std::string describeQuery(Device& device, ret_status_t (C::*query)(Out*...)) {
  std::tuple<Out...> outputs{};
  const ret_status_t status =
      std::apply([&](Out&... out) { return (device.*query)(&out...); }, outputs);
  std::ostringstream text;
  text << status;
  std::apply([&](const Out&... out) { ((text << ' ', describeValue(text, out)), ...); }, outputs);
  return text.str();
}

// A device of class Device under node kNode, on an open loopback bus whose
// simulated peer keeps sending heartbeats.
template <typename Device>
class DeviceOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.initInterface("loopback"));
    // Heartbeats keep the node registered through tests that sit out time-outs.
    device.startHeartbeats(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitUntil([this] { return bus.isInterfaceUp() && under_test.isConnected(); }));
    bus.clearWritten();
  }

  // Frames the host sent to the device since the last clearWritten.
  std::vector<CANFrame> requests() { return bus.written(); }

  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Device under_test{kNode, &bus};
};

class ActuatorOnBus : public DeviceOnBus<Actuator> {
 protected:
  Actuator& actuator = under_test;
};

}  // namespace actuator_test
