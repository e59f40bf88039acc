// Registration of device objects with their interface, for every device
// class: the newest object of a node id is the one registered, and freeing
// an older object of that node leaves it so.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "devices/actuator.h"
#include "support/loopback_interface.h"
#include "transport/interface_impl.h"

namespace {

constexpr unsigned int kNode = 5;

template <typename Device>
class DeviceRegistration : public ::testing::Test {
 protected:
  // The object that receives the frames of `node_id`, or none.
  const CANDeviceType* registeredAt(uint32_t node_id) {
    std::lock_guard<std::mutex> lock(bus.impl->registered_devices_mutex);
    const auto it = bus.impl->registered_devices.find(node_id);
    return it == bus.impl->registered_devices.end() ? nullptr : it->second;
  }

  LoopbackInterface bus;
};

// Every device class with a (node id, interface) constructor belongs here.
using DeviceClasses = ::testing::Types<Actuator>;
TYPED_TEST_SUITE(DeviceRegistration, DeviceClasses);

TYPED_TEST(DeviceRegistration, FreeingAnOlderObjectOfTheNodeKeepsTheNewerOne) {
  auto older = std::make_unique<TypeParam>(kNode, &this->bus);
  EXPECT_EQ(this->registeredAt(kNode), older.get());
  auto newer = std::make_unique<TypeParam>(kNode, &this->bus);
  EXPECT_EQ(this->registeredAt(kNode), newer.get());

  older.reset();
  EXPECT_EQ(this->registeredAt(kNode), newer.get());
  newer.reset();
  EXPECT_EQ(this->registeredAt(kNode), nullptr);
}

TYPED_TEST(DeviceRegistration, FreeingTheNewerObjectFirstLeavesNoEntry) {
  auto older = std::make_unique<TypeParam>(kNode, &this->bus);
  auto newer = std::make_unique<TypeParam>(kNode, &this->bus);
  newer.reset();
  EXPECT_EQ(this->registeredAt(kNode), nullptr);
  older.reset();
  EXPECT_EQ(this->registeredAt(kNode), nullptr);
}

}  // namespace
