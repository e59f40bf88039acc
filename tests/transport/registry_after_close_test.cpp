// The registry of heard nodes is empty once closeInterface returns, even when
// a node's heartbeat arrives in a read that outlasts the heartbeat thread.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/loopback_interface.h"
#include "support/simulated_device.h"
#include "support/wait_until.h"
#include "transport/interface_impl.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kNode = 5;

// An access path whose read lasts through the close, as an adapter read of up
// to a second does: once the stop is asked for, the read ends only after the
// heartbeat thread has cleared the registry on its way out, and it brings the
// beating node's heartbeat with it.
class ReadOutlastingTheHeartbeatThread : public LoopbackInterface {
 public:
  ~ReadOutlastingTheHeartbeatThread() { closeInterface(); }

  bool readFrame(CANFrame* frame) override {
    if (!impl->stop_threads) return LoopbackInterface::readFrame(frame);
    quarlo_test::waitUntil([this] { return registryEmpty(); });
    *frame = heartbeatFrame(kNode);
    return true;
  }

 private:
  bool registryEmpty() {
    std::lock_guard<std::mutex> lock(*connected_devices_mutex);
    return connected_devices.empty();
  }
};

TEST(RegistryAfterClose, HeartbeatReadDuringTheCloseLeavesNoNode) {
  ReadOutlastingTheHeartbeatThread bus;
  SimulatedDevice node(bus, kNode);
  node.startHeartbeats(5ms);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(bus.initInterface("loopback"));
    ASSERT_TRUE(quarlo_test::waitUntil([&] { return bus.isDeviceConnected(kNode); }))
        << "round " << round;
    bus.closeInterface();
    EXPECT_TRUE(bus.getConnectedDevices().empty()) << "round " << round;
    EXPECT_FALSE(bus.isDeviceConnected(kNode)) << "round " << round;
  }
}

}  // namespace
