#pragma once

// A Driver on an open loopback bus with a simulated drive that keeps sending
// heartbeats. The fixture and the frame and text helpers are the actuator's.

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

class DriverOnBus : public actuator_test::DeviceOnBus<Driver> {
 protected:
  Driver& driver = under_test;
};

}  // namespace driver_test
