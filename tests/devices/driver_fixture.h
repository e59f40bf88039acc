#pragma once

// A Driver on an open loopback bus with a simulated drive that keeps sending
// heartbeats. Frame and text helpers come from the actuator's fixture.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "actuator_fixture.h"
#include "devices/driver.h"
#include "devices/driver_impl.h"

namespace driver_test {

using actuator_test::describeQuery;
using actuator_test::describeValue;
using actuator_test::floatBits;
using actuator_test::floats;
using actuator_test::kNode;
using actuator_test::requestId;
using actuator_test::waitUntil;

// "status out1 out2 ..." of a query already run.
template <typename... Out>
std::string describeResult(ret_status_t status, const Out&... out) {
  std::ostringstream text;
  text << status;
  ((text << ' ', describeValue(text, out)), ...);
  return text.str();
}

class DriverOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.initInterface("loopback"));
    // Heartbeats keep the node registered through tests that sit out time-outs.
    device.startHeartbeats(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitUntil([this] { return bus.isInterfaceUp() && driver.isConnected(); }));
    bus.clearWritten();
  }

  // Frames the host sent to the drive since the last clearWritten.
  std::vector<CANFrame> requests() { return bus.written(); }

  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Driver driver{kNode, &bus};
};

}  // namespace driver_test
