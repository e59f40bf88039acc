// The request/reply machinery: the reply state on its own, the frame
// handler's filters, and the edge cases of a query through the bus.

#include <atomic>
#include <boost/variant/get.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "actuator_fixture.h"
#include "devices/device_command.h"
#include "devices/driver_impl.h"
#include "devices/imu_impl.h"
#include "devices/palric_impl.h"
#include "devices/reply_state.h"
#include "support/capturing_log.h"

namespace actuator_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

CANFrame replyFrame(uint8_t command_id, SimulatedDevice::Payload payload) {
  CANFrame frame = deviceFrame(kNode, command_id);
  std::copy(payload.begin(), payload.end(), frame.data);
  return frame;
}

template <typename Record>
bool idle(Record& record) {
  std::lock_guard<std::mutex> lock(record.data_mutex);
  return !record.waiting_for_reply && record.expected_cmd_id == -1 && record.reply_data.empty() &&
         !record.new_data_received && record.read_index == 0 && record.bit_offset == 0;
}

TEST(ReplyState, FieldsFollowOneAnotherFromBitZero) {
  MotorRecord record;
  CapturingLog log;
  record.log_stream = &log;
  const CANFrame version = replyFrame(4, {1, 2, 0x34, 0x12});
  record.beginRequest(4);
  record.pushReplyData<uint8_t, uint8_t, uint16_t>(&version, 4);
  uint8_t major = 0, minor = 0;
  uint16_t patch = 0;
  EXPECT_EQ((record.waitForReply<uint8_t, uint8_t, uint16_t>(4, &major, &minor, &patch)),
            RETURN_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(patch, 0x1234);

  const CANFrame flags = replyFrame(81, {0x02});
  record.beginRequest(81);
  record.pushReplyData<bool, bool>(&flags, 81);
  bool first = true, second = false;
  EXPECT_EQ((record.waitForReply<bool, bool>(81, &first, &second)), RETURN_OK);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  // Every field is logged as a number, the 8-bit ones too.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Pushed back data 1", "Pushed back data 2", "Pushed back data 4660",
                             "setting new data received as true", "Pushed back data 0",
                             "Pushed back data 1", "setting new data received as true"}));
}

TEST(ReplyState, TextIsTheWholePayloadUpToTheFirstNul) {
  ReplyState<sensor_reply_value_t> record(milliseconds(5000));
  CapturingLog log;
  record.log_stream = &log;
  const struct {
    SimulatedDevice::Payload payload;
    std::string text;
  } cases[] = {{{'a', 'b', '1', '2', 0, 'x', 'y', 'z'}, "ab12"},
               {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "abcdefgh"},
               {{0, 'b'}, ""}};
  for (const auto& c : cases) {
    const CANFrame frame = replyFrame(5, c.payload);
    record.beginRequest(5);
    record.pushReplyData<std::string>(&frame, 5);
    std::string text = "unset";
    EXPECT_EQ(record.waitForReply<std::string>(5, &text), RETURN_OK);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(log.contains("Pushed back string data: " + c.text));
    record.endRequest();
  }
}

TEST(ReplyState, OnlyTheFirstReplyToAPendingRequestIsKept) {
  MotorRecord record;
  const CANFrame first = replyFrame(64, floats(1.0f));
  const CANFrame second = replyFrame(64, floats(2.0f));
  const CANFrame other = replyFrame(65, floats(3.0f));

  record.pushReplyData<float>(&first, 64);  // nothing pending
  EXPECT_TRUE(idle(record));

  record.beginRequest(64);
  record.pushReplyData<float>(&other, 65);  // answers another request
  record.pushReplyData<float>(&first, 64);
  record.pushReplyData<float>(&second, 64);  // a whole reply is already waiting
  float value = 0.0f;
  // The reply came before the wait began and is found at once.
  EXPECT_EQ(record.waitForReply<float>(64, &value), RETURN_OK);
  EXPECT_EQ(value, 1.0f);
  record.endRequest();
  EXPECT_TRUE(idle(record));

  record.pushReplyData<float>(&second, 64);  // late
  EXPECT_TRUE(idle(record));
}

TEST(ReplyState, TimesOutAfterTheLimitLeavingOutputs) {
  MotorRecord record;
  record.beginRequest(64);
  float value = 7.0f;
  const auto start = Clock::now();
  EXPECT_EQ(record.waitForReply<float>(64, &value), RETURN_TIMEOUT);
  EXPECT_GE(Clock::now() - start, milliseconds(200));
  EXPECT_EQ(value, 7.0f);
}

// The bootloader answers slowly; the flash-mode limit outlasts the usual 200 ms.
TEST(ReplyState, FlashModeWaitsLonger) {
  MotorRecord record;
  record.flash_mode = true;
  const CANFrame ack = replyFrame(0x79, {0x79});
  record.beginRequest(0x79);
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(400));
    record.pushReplyData<uint32_t>(&ack, 0x79);
  });
  uint32_t value = 0;
  EXPECT_EQ(record.waitForReply<uint32_t>(0x79, &value), RETURN_OK);
  EXPECT_EQ(value, 0x79u);
  late.join();
}

// The wait limits of each class's record: 200 ms for a device's reply, and
// in flash mode the bootloader's 20 s (5 s for the encoder). The long limits
// are read rather than waited out; the timed waits show which limit a wait
// takes in each mode, with lower bounds and a generous upper one.
template <typename Record>
constexpr milliseconds kFlashLimit = std::chrono::seconds(20);
template <>
constexpr milliseconds kFlashLimit<Palric::PalricImpl> = std::chrono::seconds(5);

template <typename Record>
class ReplyLimits : public ::testing::Test {
 protected:
  // A silent device: how long a wait for one uint32 lasts.
  Clock::duration silentWait() {
    record.beginRequest(10);
    uint32_t value = 7;
    const auto start = Clock::now();
    EXPECT_EQ(record.template waitForReply<uint32_t>(10, &value), RETURN_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(value, 7u);
    record.endRequest();
    return waited;
  }

  Record record;
};

using DeviceRecords =
    ::testing::Types<Actuator::ActuatorImpl, Driver::DriverImpl, IMU::IMUImpl, Palric::PalricImpl>;
TYPED_TEST_SUITE(ReplyLimits, DeviceRecords);

TYPED_TEST(ReplyLimits, AreTheClassDefaults) {
  EXPECT_EQ(TypeParam::kReplyLimit, milliseconds(200));
  EXPECT_EQ(this->record.flash_reply_limit, kFlashLimit<TypeParam>);
  EXPECT_FALSE(this->record.flash_mode);
}

TYPED_TEST(ReplyLimits, OrdinaryWaitTakesTheReplyLimit) {
  const auto waited = this->silentWait();
  EXPECT_GE(waited, milliseconds(200));
  EXPECT_LT(waited, kFlashLimit<TypeParam>);
}

TYPED_TEST(ReplyLimits, FlashModeWaitTakesTheFlashLimit) {
  this->record.flash_mode = true;
  this->record.flash_reply_limit = milliseconds(300);  // stands in for the long limit
  EXPECT_GE(this->silentWait(), milliseconds(300));
}

// A reply whose fields are not of the types the query takes throws, and the
// request still ends: the next query starts from a clean state.
TEST(ReplyState, WrongFieldTypeThrowsAndEndsTheRequest) {
  MotorRecord record;
  LoopbackInterface bus;
  const CANFrame reply = replyFrame(64, payloadOf(42));
  bus.setWriteHook([&](const CANFrame&) { record.pushReplyData<uint32_t>(&reply, 64); });
  CANFrame request = buildFrame(kNode, Remote{64});
  float value = 3.0f;
  try {
    exchange(record, bus, request, &value);
    ADD_FAILURE() << "no exception";
  } catch (const boost::bad_get& e) {
    EXPECT_STREQ(e.what(), "boost::bad_get: failed value get using boost::get");
  }
  EXPECT_TRUE(idle(record));
  EXPECT_TRUE(record.data_mutex.try_lock());
  record.data_mutex.unlock();

  // Fewer fields than the query takes is the same mismatch.
  float second = 0.0f;
  bus.setWriteHook([&](const CANFrame&) { record.pushReplyData<float>(&reply, 64); });
  EXPECT_THROW(exchange(record, bus, request, &value, &second), boost::bad_get);
  EXPECT_TRUE(idle(record));

  uint32_t raw = 0;
  bus.setWriteHook([&](const CANFrame&) { record.pushReplyData<uint32_t>(&reply, 64); });
  EXPECT_EQ(exchange(record, bus, request, &raw), RETURN_OK);
  EXPECT_EQ(raw, 42u);
}

class ActuatorHandler : public ::testing::Test {
 protected:
  LoopbackInterface bus;  // never opened: frames are handed over by the test itself
  Actuator actuator{kNode, &bus};
  Actuator::ActuatorImpl& record = *actuator.impl;
};

TEST_F(ActuatorHandler, FlashModePassesOnlyBootloaderReplies) {
  CapturingLog log;
  record.log_stream = &log;
  record.flash_mode = true;
  record.beginRequest(0x79);
  CANFrame device_reply = replyFrame(0x79 & 0x7F, {0x79});  // extended: not the bootloader
  actuator.CANMsgCallback(&device_reply);
  EXPECT_TRUE(record.reply_data.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[FLASH] Unknown Command Id:" +
                                                  std::to_string(device_reply.id)});

  CANFrame ack;
  ack.id = 0x79;
  ack.dlc = 4;
  ack.data[0] = 0x79;
  actuator.CANMsgCallback(&ack);
  uint32_t value = 0;
  EXPECT_EQ(record.waitForReply<uint32_t>(0x79, &value), RETURN_OK);
  EXPECT_EQ(value, 0x79u);
  record.endRequest();

  // An ordinary query reply is not taken in flash mode.
  record.beginRequest(64);
  CANFrame position = replyFrame(64, floats(1.0f));
  actuator.CANMsgCallback(&position);
  EXPECT_TRUE(record.reply_data.empty());
}

TEST_F(ActuatorHandler, FramesWithoutRowChangeNothingWhileAQueryWaits) {
  CapturingLog log;
  record.log_stream = &log;
  record.beginRequest(64);
  for (uint8_t id : {0, 2, 111, 127}) {
    CANFrame stray = replyFrame(id, floats(9.0f));
    actuator.CANMsgCallback(&stray);
  }
  EXPECT_TRUE(record.reply_data.empty());
  // Neither the length nor the kind of a reply is looked at: all eight bytes are read.
  CANFrame position = deviceFrame(kNode, 64, /*remote=*/true, /*dlc=*/0);
  const SimulatedDevice::Payload payload = floats(1.5f);
  std::copy(payload.begin(), payload.end(), position.data);
  actuator.CANMsgCallback(&position);
  float value = 0.0f;
  EXPECT_EQ(record.waitForReply<float>(64, &value), RETURN_OK);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Unknown Command Id.", "Unknown Command Id.",
                                                   "Unknown Command Id.", "Unknown Command Id.",
                                                   "Pushed back data 1.5",
                                                   "setting new data received as true"}));
}

TEST_F(ActuatorHandler, HeartbeatStoresStatusWhetherOrNotAQueryWaits) {
  CANFrame heartbeat = heartbeatFrame(kNode);
  const SimulatedDevice::Payload status = payloadOf(0x0000BBAA12345678);
  std::copy(status.begin(), status.end(), heartbeat.data);
  actuator.CANMsgCallback(&heartbeat);
  EXPECT_EQ(record.heartbeat_word, 0x12345678u);
  EXPECT_EQ(record.heartbeat_byte1, 0xAA);
  EXPECT_EQ(record.heartbeat_byte2, 0xBB);
  EXPECT_TRUE(idle(record));
}

// Checks in their order, each refusing before anything is sent.
TEST(ActuatorChecks, EarlyFailuresSendNothing) {
  LoopbackInterface bus;
  Actuator actuator{kNode, &bus};
  float value = 5.0f;
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_INTERFACE_NOT_UP);
  EXPECT_EQ(actuator.setVelocityControl(1.0f), RETURN_INTERFACE_NOT_UP);

  ASSERT_TRUE(bus.initInterface("loopback"));
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(actuator.setVelocityControl(1.0f), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(actuator.isConnected());

  bus.inject(heartbeatFrame(kNode));
  ASSERT_TRUE(waitUntil([&] { return actuator.isConnected(); }));
  bus.closeInterface();
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_INTERFACE_NOT_UP);

  actuator.impl.reset();
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_ERROR);
  EXPECT_EQ(actuator.setVelocityControl(1.0f), RETURN_ERROR);
  EXPECT_FALSE(actuator.isConnected());

  EXPECT_EQ(value, 5.0f);
  EXPECT_TRUE(bus.written().empty());
}

// Refuses every write but the master heartbeat, whose writes bring the bus back up.
class RefusingBus : public LoopbackInterface {
 public:
  // The bus threads call writeFrame: they stop before this class is gone.
  ~RefusingBus() { closeInterface(); }
  bool writeFrame(CANFrame* frame) override {
    if (refuse && frame->id != can_id::kMasterHeartbeatId) return false;
    return LoopbackInterface::writeFrame(frame);
  }
  std::atomic<bool> refuse{false};
};

// A refused write is a failure for a setter (the same write marked the
// interface down); a query still waits for its reply.
TEST(ActuatorChecks, FailedWriteFailsTheSetterOnly) {
  RefusingBus bus;
  Actuator actuator{kNode, &bus};
  ASSERT_TRUE(bus.initInterface("loopback"));
  bus.inject(heartbeatFrame(kNode));
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp() && actuator.isConnected(); }));
  bus.refuse = true;
  EXPECT_EQ(actuator.setVelocityControl(1.0f), RETURN_INTERFACE_NOT_UP);
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_TRUE(bus.written().empty());

  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
  bus.inject(heartbeatFrame(kNode));  // keeps the node heard through the wait below
  ASSERT_TRUE(bus.waitUntilDrained());
  float value = 5.0f;
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_TIMEOUT);
  EXPECT_EQ(value, 5.0f);
}

TEST_F(ActuatorOnBus, ReplyBeforeTheWaitStartsIsKept) {
  device.setSynchronous(true);
  device.setReply(64, floats(2.5f));
  EXPECT_EQ(describeQuery(actuator, &Actuator::getMotorPosition), "0 2.5");
}

TEST_F(ActuatorOnBus, LateReplyIsDroppedAndTheNextQueryGetsItsOwn) {
  device.setReply(64, floats(1.0f));
  device.setDelay(milliseconds(300));
  float value = 0.0f;
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_TIMEOUT);
  EXPECT_EQ(value, 0.0f);
  // Let the late reply reach the idle object, however late its thread runs.
  ASSERT_TRUE(waitUntil([&] { return device.repliesInFlight() == 0; }));
  ASSERT_TRUE(bus.waitUntilDrained());
  EXPECT_TRUE(idle(*actuator.impl));

  device.setDelay(milliseconds(0));
  device.setReply(64, floats(2.0f));
  EXPECT_EQ(actuator.getMotorPosition(&value), RETURN_OK);
  EXPECT_EQ(value, 2.0f);
}

// A standard frame of another protocol on the bus whose 11 bits spell node 5,
// command 64, carrying 1.0: no answer to a position query.
TEST_F(ActuatorOnBus, StandardFrameIsNoReply) {
  device.setResponder([this](const CANFrame&) -> std::optional<SimulatedDevice::Payload> {
    CANFrame foreign;
    foreign.id = 0x2C0;
    foreign.dlc = 8;
    const SimulatedDevice::Payload one = floats(1.0f);
    std::copy(one.begin(), one.end(), foreign.data);
    bus.inject(foreign);
    return std::nullopt;
  });
  EXPECT_EQ(describeQuery(actuator, &Actuator::getMotorPosition), "2 0");
}

// The newest object of a node id receives its frames, and freeing the older
// one (a re-run notebook cell, a loop) leaves the newer one registered.
TEST_F(ActuatorOnBus, NewerObjectOfTheSameNodeStaysHeardWhenTheOlderOneIsFreed) {
  device.setReply(64, floats(4.0f));
  auto older = std::make_unique<Actuator>(kNode, &bus);
  auto newer = std::make_unique<Actuator>(kNode, &bus);
  EXPECT_EQ(describeQuery(*newer, &Actuator::getMotorPosition), "0 4");
  EXPECT_EQ(describeQuery(actuator, &Actuator::getMotorPosition), "2 0");

  older.reset();
  EXPECT_TRUE(newer->isConnected());
  EXPECT_EQ(describeQuery(*newer, &Actuator::getMotorPosition), "0 4");
}

}  // namespace
}  // namespace actuator_test
