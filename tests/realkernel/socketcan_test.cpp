// CANInterface on a real SocketCAN stack (vcan0 in Debian's kernel under qemu), checked
// against can-utils: what candump prints is what went on the bus, what cansend puts there is
// what the interface must hand on. Runs only through scripts/real_kernel.sh; skips elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "realkernel/candump_line.h"
#include "realkernel/frame_cases.h"
#include "realkernel/real_bus.h"
#include "support/capturing_log.h"
#include "support/open_descriptors.h"
#include "support/recording_device.h"
#include "transport/can_interface.h"

namespace {

using quarlo_test::Candump;
using quarlo_test::expectRecordedFrames;
using quarlo_test::expectSentFramesInCandump;
using quarlo_test::InjectedFrame;
using quarlo_test::injectFrames;
using quarlo_test::kRealBus;
using quarlo_test::openSockets;
using quarlo_test::parseCandumpLine;
using quarlo_test::runProgram;
using quarlo_test::waitUntil;
using std::chrono::milliseconds;

constexpr char kMasterHeartbeat[] = "02000001#R1";

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { QUARLO_NEED_REAL_BUS(); }
};

TEST_F(OpenTest, BindsToAnExistingInterfaceAndRefusesOthers) {
  struct Case {
    std::string name;
    bool opens;
    std::string line;
  };
  const std::vector<Case> cases = {
      {kRealBus, true, "Socket create success!!"},
      {"vcan9", false, "Cannot link socket with interface vcan9. Does the interface exist ?"},
      {"vcan0_but_longer", false,
       "Cannot link socket with interface vcan0_but_longer. Does the interface exist ?"},
      // The kernel reads the name up to a NUL byte: this one would bind to vcan0.
      {kRealBus + std::string("\0x", 2), false,
       "Cannot link socket with interface " + kRealBus + std::string("\0x", 2) +
           ". Does the interface exist ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = openSockets();
    CapturingLog log;
    CANInterface bus;
    bus.log_stream = &log;
    EXPECT_EQ(bus.initInterface(c.name), c.opens);
    EXPECT_TRUE(log.contains("Inside CANSocketInit()"));
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_EQ(openSockets(), before + (c.opens ? 1 : 0));
    if (c.opens) {
      EXPECT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
    }
  }
}

TEST_F(OpenTest, CloseAndDestructionReleaseTheSocket) {
  const size_t before = openSockets();
  {
    CANInterface bus;
    ASSERT_TRUE(bus.initInterface(kRealBus));
    EXPECT_EQ(openSockets(), before + 1);
    bus.closeInterface();
    EXPECT_EQ(openSockets(), before);
    ASSERT_TRUE(bus.initInterface(kRealBus));
    EXPECT_EQ(openSockets(), before + 1);
  }  // destroyed while open
  EXPECT_EQ(openSockets(), before);
}

class OpenBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARLO_NEED_REAL_BUS();
    bus.log_stream = &log;
    ASSERT_TRUE(bus.initInterface(kRealBus));
    ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  }
  // A test that set the bus down leaves it up for the next.
  void TearDown() override {
    if (if_nametoindex(kRealBus.c_str()) != 0) runProgram({"ip", "link", "set", kRealBus, "up"});
  }

  CapturingLog log;
  CANInterface bus;
};

TEST_F(OpenBusTest, SentFramesAppearInCandumpExactly) {
  Candump candump(kRealBus);
  ASSERT_TRUE(candump.listening());
  expectSentFramesInCandump(
      bus, candump,
      {
          // setVelocityControl(2.5) to node 5: extended data frame, command 98
          {encodeCANId({true, false, false, 0, false, 5, 98}),
           8,
           {0x00, 0x00, 0x20, 0x40},
           "000002E2#0000204000000000"},
          // a query of node 5, command 64: extended remote request of length 8
          {encodeCANId({true, true, false, 0, false, 5, 64}), 8, {}, "000002C0#R8"},
          // every identifier bit set, three bytes
          {0x9FFFFFFF, 3, {0xAA, 0xBB, 0xCC}, "1FFFFFFF#AABBCC"},
          {encodeCANId({true, false, false, 0, false, 0x3FFFF, 0}), 0, {}, "01FFFF80#"},
          {0x123, 2, {0x11, 0x22}, "123#1122"},
      });
}

TEST_F(OpenBusTest, MasterHeartbeatEvery200Milliseconds) {
  Candump candump(kRealBus);
  ASSERT_TRUE(candump.listening());
  std::this_thread::sleep_for(milliseconds(1500));
  std::vector<double> beats;
  for (const auto& line : candump.process().lines()) {
    const auto parsed = parseCandumpLine(line);
    if (parsed && parsed->frame == kMasterHeartbeat) beats.push_back(parsed->time);
  }
  ASSERT_GE(beats.size(), 5u);
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  // The thread sleeps 200 ms between writes; emulation may add to that, never take from it
  // beyond the jitter of two writes.
  EXPECT_GE(gaps.front(), 0.15);
  EXPECT_GE(gaps[gaps.size() / 2], 0.195);
  EXPECT_LE(gaps[gaps.size() / 2], 0.3);
}

TEST_F(OpenBusTest, CansendFramesReachTheRegisteredDeviceExactly) {
  RecordingDevice node5(5, &bus);
  RecordingDevice node2(2, &bus);
  // Standard frames are another protocol's, whatever node and command their 11 bits spell.
  const std::vector<InjectedFrame> frames = {
      {"000002C0#0000204000000000", &node5, 0x800002C0, 8, {0x00, 0x00, 0x20, 0x40}},
      {"000002C5#R", &node5, 0xC00002C5, 0, {}},
      {"123#DEAD", nullptr, 0x123, 2, {0xDE, 0xAD}},                    // node 2, command 0x23
      {"2C0#0000803F00000000", nullptr, 0x2C0, 8, {0, 0, 0x80, 0x3F}},  // node 5's position
      {"281#00", nullptr, 0x281, 1, {}},                                // node 5's heartbeat
      {"000002C6#R3", &node5, 0xC00002C6, 3, {}},
      {"00000285#", &node5, 0x80000285, 0, {}},
  };
  ASSERT_TRUE(injectFrames(kRealBus, frames));
  // Node 5's last frame comes after the standard ones, so they have been read by then.
  ASSERT_TRUE(waitUntil([&] { return node5.frames().size() >= 4; }));
  expectRecordedFrames(frames);
  EXPECT_TRUE(node2.frames().empty());
  EXPECT_TRUE(bus.getConnectedDevices().empty());
}

TEST_F(OpenBusTest, NodeHeartbeatRegistersAndExpires) {
  // Device type 3, node 5, command 1.
  ASSERT_EQ(runProgram({"cansend", kRealBus, "0C000281#00"}), 0);
  ASSERT_TRUE(waitUntil([&] { return bus.getConnectedDevices().count(5) == 1; }));
  const auto heard = std::chrono::steady_clock::now();
  EXPECT_EQ(bus.getConnectedDevices().at(5), 3);
  ASSERT_TRUE(waitUntil([&] { return bus.getConnectedDevices().count(5) == 0; }));
  const double silent_for =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - heard).count();
  // Dropped between 1.0 and 1.2 s after the heartbeat; the node was seen up to a few ms after
  // it came, and emulation may delay the expiry pass a little.
  EXPECT_GE(silent_for, 0.95);
  EXPECT_LE(silent_for, 1.3);
}

TEST_F(OpenBusTest, InterfaceSetDownFailsTheWriteUntilItIsUpAgain) {
  ASSERT_EQ(runProgram({"ip", "link", "set", kRealBus, "down"}), 0);
  CANFrame frame;
  frame.id = encodeCANId({true, false, false, 0, false, 5, 98});
  frame.dlc = 8;
  EXPECT_FALSE(bus.send(&frame));
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_TRUE(log.contains("Problem writing frame, Is your CAN interface 'up'"));
  ASSERT_EQ(runProgram({"ip", "link", "set", kRealBus, "up"}), 0);
  // The next master heartbeat goes through.
  EXPECT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  EXPECT_TRUE(bus.send(&frame));
}

}  // namespace
