// USBInterface over a pseudo-terminal with the simulated adapter on its
// master side: real port, real threads, exact lines on the wire.

#include "usb_adapter/usb_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/capturing_log.h"
#include "support/pty_usb_interface.h"
#include "support/simulated_adapter.h"
#include "support/wait_until.h"
#include "usb_adapter/usb_interface_impl.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kNode = 5;
constexpr uint8_t kDeviceType = 3;
constexpr uint8_t kMotorPosition = 64;

using quarlo_test::waitUntil;

class USBInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatedNode node;
    node.node_id = kNode;
    node.device_type = kDeviceType;
    node.replies[kMotorPosition] = {8, {0x00, 0x00, 0x20, 0x40, 0, 0, 0, 0}};
    adapter.addNode(node);
    bus.log_stream = &log;
    ASSERT_TRUE(bus.initInterface(adapter.slavePath()));
  }

  bool nodeHeard() { return bus.getConnectedDevices().count(kNode) == 1; }

  SimulatedAdapter adapter;
  CapturingLog log;
  PtyUSBInterface bus;
};

TEST_F(USBInterfaceTest, FramesTravelBothWaysAsExactLines) {
  ASSERT_TRUE(waitUntil([&] { return nodeHeard(); }));
  EXPECT_EQ(bus.getConnectedDevices().at(kNode), kDeviceType);
  EXPECT_TRUE(adapter.waitForLine([](const std::string& l) { return l == "R02000001100"; }));
  EXPECT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));

  CANFrame request;
  request.id = encodeCANId({true, true, false, 0, false, kNode, kMotorPosition});
  request.dlc = 8;
  ASSERT_TRUE(bus.send(&request));
  EXPECT_TRUE(
      adapter.waitForLine([](const std::string& l) { return l == "R000002C080000000000000000"; }));
}

TEST_F(USBInterfaceTest, AdapterQueriesReturnTheirReplies) {
  CANBaudRate rate = BAUDRATE_10K;
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_SUCCESS);
  EXPECT_EQ(rate, BAUDRATE_500K);

  uint8_t version[3] = {};
  std::string commit;
  EXPECT_EQ(bus.getFirmwareVersion(&version[0], &version[1], &version[2], &commit), RETURN_SUCCESS);
  EXPECT_EQ(version[0], 1);
  EXPECT_EQ(version[1], 4);
  EXPECT_EQ(version[2], 2);
  EXPECT_EQ(commit, "a1b2c3d4");
  EXPECT_EQ(bus.getHardwareVersion(&version[0], &version[1], &version[2]), RETURN_SUCCESS);
  EXPECT_EQ(version[0] * 100 + version[1] * 10 + version[2], 217);

  EXPECT_EQ(bus.setCANBaudRate(BAUDRATE_1M), RETURN_SUCCESS);
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_SUCCESS);
  EXPECT_EQ(rate, BAUDRATE_1M);
  // The rate goes into the log as the raw character of its value, not as a digit.
  EXPECT_TRUE(log.contains(std::string("Got CAN Baud Rate : ") + '\x06'));
  EXPECT_TRUE(log.contains("Got version info: 1.4.2--a1b2c3d4"));
  EXPECT_TRUE(log.contains("Got hardware version info: 2.1.7"));
}

TEST_F(USBInterfaceTest, RateOutsideTheNineIsRefusedAndNothingIsSent) {
  for (int32_t rate : {-1, 9, 99, INT32_MAX}) {
    EXPECT_EQ(bus.setCANBaudRate(static_cast<CANBaudRate>(rate)), RETURN_FAILURE) << rate;
  }
  EXPECT_EQ(bus.setCANBaudRate(BAUDRATE_250K), RETURN_SUCCESS);
  ASSERT_TRUE(adapter.waitForLine([](const std::string& l) { return l == "O"; }));
  std::vector<std::string> commands;
  for (const std::string& line : adapter.received()) {
    if (line == "C" || line == "O" || line[0] == 'S') commands.push_back(line);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"C", "S5", "O"}));
}

TEST_F(USBInterfaceTest, AnyReplyEndsTheWaitWithTheValuesStoredForTheQuery) {
  CANBaudRate rate = BAUDRATE_10K;
  ASSERT_EQ(bus.getCANBaudRate(&rate), RETURN_SUCCESS);
  // The adapter now answers 'G' with a version line: the wait ends, and the
  // rate is the one stored by the earlier answer.
  adapter.setAdapterReplies("V9.9.9-deadbeef", "", "");
  rate = BAUDRATE_10K;
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_SUCCESS);
  EXPECT_EQ(rate, BAUDRATE_500K);
  // So does the adapter's firmware-update notice.
  adapter.setAdapterReplies("d", "", "");
  rate = BAUDRATE_10K;
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_SUCCESS);
  EXPECT_EQ(rate, BAUDRATE_500K);
  EXPECT_TRUE(log.contains("Got DFU mode info: "));
}

// closeInterface on one thread while another runs the adapter's queries:
// closing waits for a query's write under way, and queries after it fail
// without touching the port. ThreadSanitizer reports any port access that
// the close does not wait for.
TEST_F(USBInterfaceTest, ClosingWhileAnotherThreadQueriesTheAdapter) {
  std::atomic<int> answered{0};
  std::atomic<bool> closed{false};
  std::thread querier([&] {
    while (!closed) {
      CANBaudRate rate = BAUDRATE_10K;
      uint8_t version[3] = {};
      std::string commit;
      if (bus.getCANBaudRate(&rate) == RETURN_SUCCESS) ++answered;
      bus.getFirmwareVersion(&version[0], &version[1], &version[2], &commit);
      bus.getHardwareVersion(&version[0], &version[1], &version[2]);
    }
  });
  EXPECT_TRUE(waitUntil([&] { return answered >= 3; }));
  EXPECT_EQ(bus.closeInterface(), 1);
  closed = true;
  querier.join();

  CANBaudRate rate = BAUDRATE_10K;
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_FAILURE);
  EXPECT_EQ(bus.setCANBaudRate(BAUDRATE_1M), RETURN_FAILURE);
  EXPECT_FALSE(log.contains("Exception on USB write")) << "a closed port was written to";
}

// Commands on two threads while the main thread closes and reopens the
// interface: each goes out on the open port or is refused, and none reaches
// the port while it is closed (the serial library would throw, logged as an
// exception on write), not even between reopening's start and the port's open.
TEST_F(USBInterfaceTest, CommandsRacingCloseAndReopenNeverReachAClosedPort) {
  constexpr int kRounds = 100;
  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  const auto setRates = [&] {
    while (!done) {
      if (bus.setCANBaudRate(BAUDRATE_500K) == RETURN_SUCCESS) ++sent;
    }
  };
  std::thread first(setRates);
  std::thread second(setRates);
  int reopened = 0;
  for (int round = 0; round < kRounds; ++round) {
    bus.closeInterface();
    if (!bus.initInterface(adapter.slavePath())) break;
    ++reopened;
    adapter.clearReceived();
  }
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(reopened, kRounds);
  EXPECT_GT(sent, 0);
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Exception on USB write"), 0)
      << "writes reached a closed port";
}

TEST_F(USBInterfaceTest, UnansweredQueryFailsAfterAboutOneSecond) {
  adapter.setAdapterReplies("", "", "");
  CANBaudRate rate = BAUDRATE_250K;
  const auto start = Clock::now();
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_FAILURE);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds(1000));
  EXPECT_LT(waited, milliseconds(3000));
  EXPECT_EQ(rate, BAUDRATE_250K);
}

TEST_F(USBInterfaceTest, BadLinesAreSkippedAndTheReceiveThreadGoesOn) {
  adapter.sendRaw("\r\r#!garbage\rT0000028\rt1239\rG\rV1.2\r\xff\xfe\r");
  adapter.sendRaw("T" + std::string("04000481") + "9\r");  // a heartbeat of node 9 with DLC 9
  ASSERT_TRUE(waitUntil([&] { return log.contains("DLC is not proper, skipping frame parse."); }));
  // Lower-case digits: the heartbeat of node 26 (0x1A) is read like its upper-case twin.
  adapter.sendRaw("t0000\rT04000d01800000000000000ff\r");
  EXPECT_TRUE(waitUntil([&] { return bus.getConnectedDevices().count(26) == 1; }));
  EXPECT_EQ(bus.getConnectedDevices().count(9), 0u);
}

TEST_F(USBInterfaceTest, AdapterUnpluggedWhileOpen) {
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  adapter.disappear();
  // Writes now fail, so the interface reports itself down at the next heartbeat.
  EXPECT_TRUE(waitUntil([&] { return !bus.isInterfaceUp(); }));
  EXPECT_TRUE(waitUntil([&] { return log.contains("Error during USB read."); }));
  CANBaudRate rate = BAUDRATE_10K;
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_FAILURE);
  const auto start = Clock::now();
  EXPECT_EQ(bus.closeInterface(), 1);
  // Bounded by the one-second read time-out; the margin is for a loaded machine.
  EXPECT_LT(Clock::now() - start, milliseconds(5000));
}

// Before the first initInterface: refused without touching the port, so the
// serial library has nothing to throw and no write exception is logged.
TEST(USBInterfaceClosed, CommandsAndQueriesFailWithoutAnOpenPort) {
  USBInterface bus;
  CapturingLog log;
  bus.log_stream = &log;
  CANBaudRate rate = BAUDRATE_10K;
  uint8_t version[3] = {};
  std::string commit;
  const auto start = Clock::now();
  EXPECT_EQ(bus.getCANBaudRate(&rate), RETURN_FAILURE);
  EXPECT_EQ(bus.getFirmwareVersion(&version[0], &version[1], &version[2], &commit), RETURN_FAILURE);
  EXPECT_EQ(bus.getHardwareVersion(&version[0], &version[1], &version[2]), RETURN_FAILURE);
  EXPECT_EQ(bus.setCANBaudRate(BAUDRATE_1M), RETURN_FAILURE);
  EXPECT_EQ(bus.enterDFUMode(), RETURN_FAILURE);
  EXPECT_EQ(bus.saveConfiguration(), RETURN_FAILURE);
  EXPECT_EQ(bus.eraseConfiguration(), RETURN_FAILURE);
  EXPECT_EQ(bus.rebootWendrel(), RETURN_FAILURE);
  CANFrame frame;
  EXPECT_FALSE(bus.writeFrame(&frame));
  EXPECT_FALSE(bus.readFrame(&frame));
  // Nothing was written, so nothing was awaited.
  EXPECT_LT(Clock::now() - start, milliseconds(900));
  EXPECT_FALSE(log.contains("Exception on USB write")) << "a closed port was written to";
  EXPECT_EQ(bus.closeInterface(), 1);
}

TEST(USBInterfaceOpen, PortWithoutSupportedDescriptionIsRefusedAndReleased) {
  SimulatedAdapter adapter;
  USBInterface bus;
  EXPECT_THROW(bus.initInterface(adapter.slavePath()), NoCompatibleDeviceException);
  // Opened afresh and refused again, not "Serial port already open.".
  EXPECT_THROW(bus.initInterface(adapter.slavePath()), NoCompatibleDeviceException);
  EXPECT_FALSE(bus.usb_impl->serial_port.isOpen());
}

}  // namespace
