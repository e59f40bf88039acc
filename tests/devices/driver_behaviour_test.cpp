// The Driver beyond single frames: construction from an interface alone, the
// two-request Hall counts, the bit-rate argument check, the early failures
// and its frame handler.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "support/capturing_log.h"

namespace driver_test {
namespace {

using std::chrono::milliseconds;

// Driver{&bus} is given no node id: with a device sending heartbeats as node 9 every 5 ms, the
// constructor takes 9 from them, as getId shows.
TEST(DriverConstruction, FromInterfaceTakesTheHeartbeatSender) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loopback"));
  SimulatedDevice device{bus, 9};
  device.startHeartbeats(milliseconds(5));
  Driver driver{&bus};
  EXPECT_EQ(driver.getId(), 9);
  EXPECT_TRUE(bus.isDevice());
  // The interface and the connection state come up asynchronously, so both are polled before any
  // query is made.
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp() && driver.isConnected(); }));
  // Registered under that id: its replies reach this object.
  device.setReply(64, floats(1.25f));
  // The text is status 0 followed by the position decoded from the float reply, which reaches this
  // object only if it was registered under id 9.
  EXPECT_EQ(describeQuery(driver, &Driver::getMotorPosition), "0 1.25");
}

// With no heartbeat on the bus the constructor has no id to take and throws; ADD_FAILURE runs only
// if construction returned.
TEST(DriverConstruction, FromInterfaceWithoutHeartbeatThrows) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loopback"));
  try {
    Driver driver{&bus};
    ADD_FAILURE() << "constructed with node id " << driver.getId();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "[FATAL ERROR] Driver object is not created");
  }
  EXPECT_TRUE(bus.isDevice());
  // A null interface throws the same exception type.
  EXPECT_THROW(Driver{nullptr}, std::runtime_error);
}

// Every output starts at a non-zero value and is checked at the end, so any write by a refused
// call would show.
TEST(DriverChecks, EarlyFailuresSendNothingAndWriteNothing) {
  LoopbackInterface bus;
  Driver driver{kNode, &bus};
  CANBaudRate rate = BAUDRATE_1M;
  uint8_t upper = 100, lower = 7;
  float resistance = 1.0f;
  uint16_t beta = 2;
  bool enabled = true;
  driver_error_t code = DRV_FAULT;
  // The interface check comes before the argument check.
  EXPECT_EQ(driver.setCANBaudRate(static_cast<CANBaudRate>(9)), RETURN_INTERFACE_NOT_UP);
  EXPECT_EQ(driver.getCANBaudRate(&rate), RETURN_INTERFACE_NOT_UP);

  ASSERT_TRUE(bus.initInterface("loopback"));
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  // The interface is up but kNode sends no heartbeat, so each request is refused before it is
  // sent.
  EXPECT_EQ(driver.getCANBaudRate(&rate), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(driver.getErrorCode(&code), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(driver.getMotorThermistorConfiguration(&enabled, &resistance, &beta, &upper, &lower),
            RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(driver.setMAxxxSPIRegister(true, 1, 2), RETURN_DEVICE_NOT_CONNECTED);
  uint16_t counts[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(driver.getHallEncoderStateCounts(&counts[0], &counts[1], &counts[2], &counts[3],
                                             &counts[4], &counts[5], &counts[6], &counts[7]),
            RETURN_DEVICE_NOT_CONNECTED);

  // Without its implementation object the Driver returns RETURN_ERROR ahead of the interface and
  // connection checks.
  driver.impl.reset();
  EXPECT_EQ(driver.getCANBaudRate(&rate), RETURN_ERROR);
  EXPECT_EQ(driver.enterDFUMode(), RETURN_ERROR);

  EXPECT_EQ(rate, BAUDRATE_1M);
  EXPECT_EQ(code, DRV_FAULT);
  EXPECT_EQ(lower, 7);
  for (uint16_t count : counts) EXPECT_EQ(count, 1);
  // None of the refused calls put a frame on the bus.
  EXPECT_TRUE(bus.written().empty());
}

// -1, 9 and 1000 all fall outside the enumerated rates, which run from 0 for 10K to 8 for 1M, so
// nothing is sent.
TEST_F(DriverOnBus, BitRateOutsideTheTableIsRefused) {
  for (int rate : {-1, 9, 1000}) {
    EXPECT_EQ(driver.setCANBaudRate(static_cast<CANBaudRate>(rate)), RETURN_WRONG_ARGUMENT) << rate;
  }
  EXPECT_TRUE(requests().empty());
}

// After a time-out the computed outputs follow from what the caller's
// outputs held; the others keep their values.
TEST_F(DriverOnBus, ComputedOutputsAfterTimeOut) {
  device.setSilent(true);
  bool enabled = true;
  float resistance = 3.0f;
  uint16_t beta = 4;
  uint8_t upper = 5, lower = 0;
  EXPECT_EQ(driver.getMotorThermistorConfiguration(&enabled, &resistance, &beta, &upper, &lower),
            RETURN_TIMEOUT);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(resistance, 3.0f);
  EXPECT_EQ(beta, 4);
  EXPECT_EQ(upper, 5);
  // lower is computed as upper minus 10 in uint8_t arithmetic: 5 - 10 wraps to 251.
  EXPECT_EQ(lower, 251);
  bool flag = true;
  uint8_t value = 77;
  // The BCT read has no computed output, so value and flag keep 77 and true.
  EXPECT_EQ(driver.getMAxxxBCTValue(false, &value, &flag), RETURN_TIMEOUT);
  EXPECT_EQ(value, 77);
  EXPECT_TRUE(flag);
}

// Runs getHallEncoderStateCounts against a device whose answers to the two requests, 75 and 76,
// can each be withheld.
class HallCounts : public DriverOnBus {
 protected:
  // Reply to 75 carries 1 2 3 4, reply to 76 carries 5 6 7 8, unless silenced.
  void answer(bool first, bool second) {
    device.setResponder([=](const CANFrame& request) -> std::optional<SimulatedDevice::Payload> {
      const uint8_t id = request.getCommandId();
      if ((id == 75 && first) || (id == 76 && second)) {
        // base 1 packs 1, 2, 3 and 4 into 16-bit fields at bits 0, 16, 32 and 48; base 5 packs 5
        // to 8.
        const uint64_t base = id == 75 ? 1 : 5;
        return payloadOf(base | (base + 1) << 16 | (base + 2) << 32 | (base + 3) << 48);
      }
      return std::nullopt;
    });
  }

  std::string counts() {
    // 9 marks an output the call left untouched.
    uint16_t c[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const ret_status_t status =
        driver.getHallEncoderStateCounts(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    return describeResult(status, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }

  // Both requests go out as remote frames of eight bytes, 75 before 76, whatever became of the
  // first.
  void expectTwoRemoteRequests() {
    const std::vector<CANFrame> sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, requestId(75, true));
    EXPECT_EQ(sent[1].id, requestId(76, true));
    for (const CANFrame& frame : sent) EXPECT_EQ(frame.dlc, 8);
  }
};

TEST_F(HallCounts, BothRepliesFillAllEight) {
  answer(true, true);
  EXPECT_EQ(counts(), "0 1 2 3 4 5 6 7 8");
  expectTwoRemoteRequests();
}

TEST_F(HallCounts, SecondRequestIsSentAfterAFirstTimeOut) {
  answer(false, true);
  // The first reply is missing: status 2, the time-out, yet the second request still fills counts
  // five to eight, while the first four keep 9.
  EXPECT_EQ(counts(), "2 9 9 9 9 5 6 7 8");
  expectTwoRemoteRequests();
}

TEST_F(HallCounts, MissingSecondReplyFails) {
  answer(true, false);
  // Only the first four counts are filled; the missing second reply also yields status 2.
  EXPECT_EQ(counts(), "2 1 2 3 4 9 9 9 9");
  expectTwoRemoteRequests();
}

// Replies are matched by id alone: any register's answer is the pending read's answer.
TEST_F(DriverOnBus, RegisterReplyIsMatchedByIdAlone) {
  // The device answers every id-48 request with these two bytes, so the read of register 200 gets
  // value 0x11 just as the filter-window read does.
  device.setReply(48, {0x11, 0x01});
  uint8_t value = 0;
  bool flag = false;
  EXPECT_EQ(driver.getMAxxxFilterWindow(true, &value, &flag), RETURN_OK);
  EXPECT_EQ(value, 0x11);
  EXPECT_TRUE(flag);
  EXPECT_EQ(driver.getMAxxxSPIRegister(false, 200, &value, &flag), RETURN_OK);
  EXPECT_EQ(value, 0x11);
}

// Feeds device frames straight to CANMsgCallback, with no bus traffic, to test the Driver's frame
// handler alone.
class DriverHandler : public ::testing::Test {
 protected:
  CANFrame reply(uint8_t command_id, SimulatedDevice::Payload payload) {
    CANFrame frame = deviceFrame(kNode, command_id);
    std::copy(payload.begin(), payload.end(), frame.data);
    return frame;
  }

  LoopbackInterface bus;  // never opened: frames are handed over by the test itself
  Driver driver{kNode, &bus};
  // Reference into the Driver's implementation object, which holds the pending request and the
  // stored reply data.
  Driver::DriverImpl& record = *driver.impl;
};

TEST_F(DriverHandler, FramesWithoutRowAreLoggedAndDropped) {
  CapturingLog log;
  record.log_stream = &log;
  // Marks 59 as the pending request, so a stored reply would be visible in reply_data.
  record.beginRequest(59);
  // None of these ids has a row in the handler's table, 111 and 127 included, though the Driver
  // sends both as commands; each frame is logged once and dropped.
  for (uint8_t id : {0, 2, 111, 120, 127}) {
    CANFrame stray = reply(id, payloadOf(250000));
    driver.CANMsgCallback(&stray);
  }
  EXPECT_TRUE(record.reply_data.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>(5, "Unknown Command Id."));
}

TEST_F(DriverHandler, ShortReplyIsReadFromAllEightBytes) {
  record.beginRequest(59);
  CANFrame rate = reply(59, payloadOf(500000));
  // dlc claims one byte, but the handler decodes all eight data bytes, so 500000 still arrives
  // whole.
  rate.dlc = 1;
  driver.CANMsgCallback(&rate);
  uint32_t value = 0;
  // waitForReply decodes the stored reply for id 59 as a uint32_t.
  EXPECT_EQ(record.waitForReply<uint32_t>(59, &value), RETURN_OK);
  EXPECT_EQ(value, 500000u);
}

}  // namespace
}  // namespace driver_test
