// Queries answered from the receive thread while heartbeats flow, nodes
// expire and come back, and device objects come and go during the traffic.
// Built to be run under ThreadSanitizer: no race, no deadlock, no lost or
// misrouted reply.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actuator_fixture.h"
#include "transport/interface_impl.h"

namespace actuator_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The bus's clock runs ahead by this much; a jump makes every node look silent.
std::atomic<int64_t> clock_skew_ms{0};
Clock::time_point skewedNow() { return Clock::now() + milliseconds(clock_skew_ms.load()); }

constexpr uint32_t kQueryNodes[] = {1, 2, 3, 4};
constexpr uint32_t kChurnNodes[] = {50, 51, 52, 53, 54, 55, 56, 57};

struct Tally {
  std::atomic<int> answered{0};
  std::atomic<int> not_connected{0};
  std::atomic<int> faults{0};
  std::string first_fault;
  std::mutex fault_mutex;

  void fault(const std::string& what) {
    if (faults++ == 0) {
      std::lock_guard<std::mutex> lock(fault_mutex);
      first_fault = what;
    }
  }
  // A node dropped for silence refuses; everything else must be answered, with its own value.
  void count(uint32_t node, ret_status_t status, float value, float expected) {
    if (status == RETURN_DEVICE_NOT_CONNECTED) {
      ++not_connected;
    } else if (status != RETURN_OK) {
      fault("node " + std::to_string(node) + " status " + std::to_string(status));
    } else if (value != expected) {
      fault("node " + std::to_string(node) + " got " + std::to_string(value));
    } else {
      ++answered;
    }
  }
};

TEST(ActuatorStress, QueriesHeartbeatsExpiryAndChurn) {
  LoopbackInterface bus;
  bus.impl->now = &skewedNow;  // before the threads start
  std::atomic<int> expired{0};
  ASSERT_TRUE(bus.initInterface("loopback", {}, [&](uint32_t) { ++expired; }));

  std::vector<uint32_t> nodes(std::begin(kQueryNodes), std::end(kQueryNodes));
  nodes.insert(nodes.end(), std::begin(kChurnNodes), std::end(kChurnNodes));
  SimulatedDevice device(bus, nodes);
  for (uint32_t node : nodes) {
    device.setReply(node, 64, floats(static_cast<float>(node)));
    device.setReply(node, 70, floats(static_cast<float>(node), node + 0.5f));
  }

  std::atomic<bool> running{true};
  Tally tally;
  std::vector<std::thread> threads;

  // Heartbeats every millisecond, with a pause longer than the expiry period
  // after each clock jump, so that every node is dropped and heard again.
  threads.emplace_back([&] {
    auto next_jump = Clock::now() + milliseconds(300);
    while (running) {
      device.heartbeat();
      CANFrame stray = deviceFrame(kQueryNodes[0], 111);  // no reply row
      bus.inject(stray);
      if (Clock::now() > next_jump) {
        // The heartbeats just sent must be handled before the clock jumps.
        std::this_thread::sleep_for(milliseconds(20));
        clock_skew_ms += 2000;
        std::this_thread::sleep_for(milliseconds(300));
        next_jump = Clock::now() + milliseconds(300);
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
  });

  device.heartbeat();
  // Up once the first master heartbeat is written: before that every query refuses.
  ASSERT_TRUE(waitUntil(
      [&] { return bus.isInterfaceUp() && bus.getConnectedDevices().size() == nodes.size(); }));
  const auto deadline = Clock::now() + milliseconds(2500);

  for (uint32_t node : kQueryNodes) {
    threads.emplace_back([&, node] {
      Actuator actuator(node, &bus);
      for (int i = 0; Clock::now() < deadline; ++i) {
        float value = -1.0f;
        const bool position = i % 2 == 0;
        const ret_status_t status =
            position ? actuator.getMotorPosition(&value) : actuator.getBusCurrent(&value);
        tally.count(node, status, value, position ? static_cast<float>(node) : node + 0.5f);
      }
    });
  }

  // Objects created and destroyed while their node's frames arrive.
  threads.emplace_back([&] {
    for (int i = 0; Clock::now() < deadline; ++i) {
      const uint32_t node = kChurnNodes[i % 8];
      auto actuator = std::make_unique<Actuator>(node, &bus);
      if (i % 4 == 0) {
        float value = -1.0f;
        const ret_status_t status = actuator->getMotorPosition(&value);
        tally.count(node, status, value, static_cast<float>(node));
      }
    }
  });

  for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
  running = false;
  threads[0].join();
  bus.closeInterface();

  EXPECT_EQ(tally.faults, 0) << tally.first_fault;
  EXPECT_GT(tally.answered, 1000);
  EXPECT_GT(tally.not_connected, 0);
  EXPECT_GT(expired, 0);
}

}  // namespace
}  // namespace actuator_test
