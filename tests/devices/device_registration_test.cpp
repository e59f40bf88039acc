// Registration of device objects with their interface, for every device
// class: the newest object of a node id receives the node's frames; freeing
// an older object leaves it so, and freeing the newest hands the node back to
// the object it replaced, which then answers its queries again.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "actuator_fixture.h"
#include "devices/actuator.h"
#include "devices/driver.h"
#include "devices/imu.h"
#include "devices/palric.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"
#include "transport/interface_impl.h"

namespace {

using actuator_test::kNode;
using actuator_test::waitUntil;

constexpr uint8_t kFirmwareVersion = 4;

template <typename Device>
class DeviceRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Firmware 1.2.3: major in bits 0-7, minor in 8-15, patch in 16-31.
    peer.setReply(kFirmwareVersion, payloadOf(0x0003'02'01));
    ASSERT_TRUE(bus.initInterface("loopback"));
    peer.startHeartbeats(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitUntil([this] { return bus.isInterfaceUp() && bus.isDeviceConnected(kNode); }));
  }

  // The object that receives the frames of `node_id`, or none.
  const CANDeviceType* registeredAt(uint32_t node_id) {
    std::lock_guard<std::mutex> lock(bus.impl->registered_devices_mutex);
    const auto it = bus.impl->registered_devices.find(node_id);
    return it == bus.impl->registered_devices.end() ? nullptr : it->second;
  }

  // Whether a query of this object gets the peer's answer.
  static bool answers(Device& device) {
    uint8_t major = 0, minor = 0;
    uint16_t patch = 0;
    return device.getFirmwareVersion(&major, &minor, &patch) == RETURN_OK && major == 1 &&
           minor == 2 && patch == 3;
  }

  LoopbackInterface bus;
  SimulatedDevice peer{bus, kNode};
};

// Every device class with a (node id, interface) constructor belongs here.
using DeviceClasses = ::testing::Types<Actuator, Driver, IMU, Palric>;
TYPED_TEST_SUITE(DeviceRegistration, DeviceClasses);

TYPED_TEST(DeviceRegistration, FreeingTheOlderObjectKeepsTheNewerOne) {
  auto older = std::make_unique<TypeParam>(kNode, &this->bus);
  EXPECT_EQ(this->registeredAt(kNode), older.get());
  auto newer = std::make_unique<TypeParam>(kNode, &this->bus);
  EXPECT_EQ(this->registeredAt(kNode), newer.get());

  older.reset();
  EXPECT_EQ(this->registeredAt(kNode), newer.get());
  EXPECT_TRUE(this->answers(*newer));
  newer.reset();
  EXPECT_EQ(this->registeredAt(kNode), nullptr);
}

// `d = Driver(12, bus)`, then a throw-away `Driver(12, bus).getMotorPosition()`.
TYPED_TEST(DeviceRegistration, FreeingTheNewerObjectHandsTheNodeBackToTheOlder) {
  auto older = std::make_unique<TypeParam>(kNode, &this->bus);
  auto newer = std::make_unique<TypeParam>(kNode, &this->bus);
  EXPECT_TRUE(this->answers(*newer));

  newer.reset();
  EXPECT_EQ(this->registeredAt(kNode), older.get());
  EXPECT_TRUE(older->isConnected());
  EXPECT_TRUE(this->answers(*older));
  older.reset();
  EXPECT_EQ(this->registeredAt(kNode), nullptr);
}

}  // namespace
