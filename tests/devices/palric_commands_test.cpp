// Every Palric method that sends a frame: the exact frame it puts on the bus,
// and for each query how its reply becomes its outputs.

#include "sensor_fixture.h"
#include "support/capturing_log.h"

namespace sensor_test {
namespace {

using PalricOnBus = SensorOnBus<Palric>;

// Turns any Palric query into a plain function of the Palric for the query rows, in the same way
// as the IMU tests.
template <auto Query>
std::string run(Palric& palric) {
  return describeQuery(palric, Query);
}

// Register 3, outputs starting at zero.
std::string readRegister(Palric& palric) {
  uint8_t value = 0;
  bool flag = false;
  // Register 3 goes out as the one data byte of the request. The status and both outputs print as
  // numbers, so a time-out prints "2 0 0".
  const ret_status_t status = palric.getMAxxxSPIRegister(3, &value, &flag);
  // std::to_string on the bool promotes it to int, so the flag prints as 1 or 0.
  return std::to_string(status) + ' ' + std::to_string(value) + ' ' + std::to_string(flag);
}

// A fresh fixture per row keeps each row's written frames apart from the others.
class PalricCommandFrames : public PalricOnBus,
                            public ::testing::WithParamInterface<CommandRow<Palric>> {};

// No reply is set: only the return status and the single written frame are checked.
TEST_P(PalricCommandFrames, SendsExactlyOneFrame) {
  EXPECT_EQ(GetParam().call(sensor), RETURN_OK);
  expectOneFrame(requests(), GetParam().frame);
}

// Values go out low byte first. configureEncoder(4, -1) writes 04 and then -1 as FF FF FF FF,
// while 4096 is 00 10 00 00. setScalingFactor(90.0f) writes the float bits 0x42B40000 as 00 00 B4
// 42. Each baud-rate enum goes out as bits per second: 125000 = 0x1E848 is 48 E8 01 00, 1000000 =
// 0xF4240 is 40 42 0F 00, and 10000 = 0x2710 is 10 27. setMAxxxSPIRegister(234, 0x80) writes EA
// 80.
const CommandRow<Palric> kCommandRows[] = {
    {"configureEncoder",
     [](Palric& p) { return p.configureEncoder(4, -1); },
     {11, false, 5, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}}},
    {"configureEncoder_Positive",
     [](Palric& p) { return p.configureEncoder(9, 4096); },
     {11, false, 5, {0x09, 0x00, 0x10, 0x00, 0x00}}},
    {"setCurrentPositionToZero",
     [](Palric& p) { return p.setCurrentPositionToZero(); },
     {13, true, 0, {}}},
    {"setEncoderDirection",
     [](Palric& p) { return p.setEncoderDirection(1); },
     {15, false, 1, {0x01}}},
    {"setFilterWindowLength",
     [](Palric& p) { return p.setFilterWindowLength(0x01020304); },
     {17, false, 4, {0x04, 0x03, 0x02, 0x01}}},
    {"setMAxxxSPIRegister",
     [](Palric& p) { return p.setMAxxxSPIRegister(2, 0); },
     {19, false, 2, {0x02, 0x00}}},
    {"setMAxxxSPIRegister_Value",
     [](Palric& p) { return p.setMAxxxSPIRegister(234, 0x80); },
     {19, false, 2, {0xEA, 0x80}}},
    {"setScalingFactor",
     [](Palric& p) { return p.setScalingFactor(90.0f); },
     {21, false, 4, {0x00, 0x00, 0xB4, 0x42}}},
    {"setLinearCount",
     [](Palric& p) { return p.setLinearCount(4096); },
     {80, false, 4, {0x00, 0x10}}},
    {"setCANBaudRate",
     [](Palric& p) { return p.setCANBaudRate(BAUDRATE_125K); },
     {90, false, 4, {0x48, 0xE8, 0x01, 0x00}}},
    {"setCANBaudRate_1M",
     [](Palric& p) { return p.setCANBaudRate(BAUDRATE_1M); },
     {90, false, 4, {0x40, 0x42, 0x0F, 0x00}}},
    {"setCANBaudRate_10K",
     [](Palric& p) { return p.setCANBaudRate(BAUDRATE_10K); },
     {90, false, 4, {0x10, 0x27}}},
    {"clearEncoderErrors", [](Palric& p) { return p.clearEncoderErrors(); }, {111, true, 0, {}}},
    {"rebootPalric", [](Palric& p) { return p.rebootPalric(); }, {113, true, 0, {}}},
    {"setNodeId", [](Palric& p) { return p.setNodeId(7); }, {9, false, 4, {0x07}}},
    {"saveConfigurations", [](Palric& p) { return p.saveConfigurations(); }, {114, false, 0, {}}},
    {"eraseConfigurations", [](Palric& p) { return p.eraseConfigurations(); }, {115, false, 0, {}}},
    {"enterDFUMode", [](Palric& p) { return p.enterDFUMode(); }, {127, false, 0, {}}},
};

// rowName makes each row's name the test's suffix.
INSTANTIATE_TEST_SUITE_P(Table, PalricCommandFrames, ::testing::ValuesIn(kCommandRows), rowName);

class PalricQueries : public PalricOnBus, public ::testing::WithParamInterface<QueryRow<Palric>> {};

TEST_P(PalricQueries, SendsRequestAndDecodesReply) {
  const QueryRow<Palric>& row = GetParam();
  // The reply is keyed by the request's command id, so only the row's request receives these
  // bytes.
  device.setReply(row.request.command_id, row.reply);
  EXPECT_EQ(row.describe(sensor), row.outputs);
  expectOneFrame(requests(), row.request);
}

// 90.0 = 42B40000, -0.5 = BF000000.
const QueryRow<Palric> kQueryRows[] = {
    {"getHardwareVersion",
     run<&Palric::getHardwareVersion>,
     remoteQuery(3),
     {4, 3, 2, 1},
     "0 4 3 2 1"},
    {"getFirmwareVersion",
     run<&Palric::getFirmwareVersion>,
     remoteQuery(4),
     {1, 2, 0x0A, 0x00},
     "0 1 2 10"},
    {"getFirmwareCommit",
     run<&Palric::getFirmwareCommit>,
     remoteQuery(5),
     {'1', '2', '3', '4', '5', '6', '7', '8'},
     "0 12345678"},
    {"getNodeId", run<&Palric::getNodeId>, remoteQuery(10), {0x2A}, "0 42"},
    {"getEncoderConfiguration",
     run<&Palric::getEncoderConfiguration>,
     remoteQuery(12),
     {0x09, 0x00, 0x10, 0x00, 0x00},
     "0 9 4096"},
    {"getEncoderConfiguration_Negative",
     run<&Palric::getEncoderConfiguration>,
     remoteQuery(12),
     {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x55},
     "0 4 -1"},
    {"getZeroPosition", run<&Palric::getZeroPosition>, remoteQuery(14), floats(-0.5f), "0 -0.5"},
    {"getEncoderDirection",
     run<&Palric::getEncoderDirection>,
     remoteQuery(16),
     {0x01, 0xFF},
     "0 1"},
    {"getFilterWindowLength",
     run<&Palric::getFilterWindowLength>,
     remoteQuery(18),
     {0x04, 0x03, 0x02, 0x01},
     "0 16909060"},
    {"getMAxxxSPIRegister", readRegister, {20, false, 1, {0x03}}, {0x01, 0x01}, "0 1 1"},
    // Only bit 8 is the flag.
    {"getMAxxxSPIRegister_FlagBit8", readRegister, {20, false, 1, {0x03}}, {0x01, 0xFE}, "0 1 0"},
    {"getScalingFactor", run<&Palric::getScalingFactor>, remoteQuery(22), floats(90.0f), "0 90"},
    {"getEncoderCount",
     run<&Palric::getEncoderCount>,
     remoteQuery(48),
     {0xFB, 0xFF, 0xFF, 0xFF},
     "0 -5"},
    {"getEncoderRawData",
     run<&Palric::getEncoderRawData>,
     remoteQuery(49),
     {0xFB, 0xFF, 0xFF, 0xFF},
     "0 4294967291"},
    {"getAbsoluteAngle",
     run<&Palric::getAbsoluteAngle>,
     remoteQuery(50),
     {0x00, 0x00, 0xB4, 0x42},
     "0 90"},
    {"getMultiturnAngle", run<&Palric::getMultiturnAngle>, remoteQuery(51), floats(720.5f),
     "0 720.5"},
    {"getRawVelocity", run<&Palric::getRawVelocity>, remoteQuery(52), floats(1.0f), "0 1"},
    {"getScaledVelocity", run<&Palric::getScaledVelocity>, remoteQuery(53), floats(2.0f), "0 2"},
    {"getFilteredVelocity", run<&Palric::getFilteredVelocity>, remoteQuery(54), floats(3.0f),
     "0 3"},
    {"getScaledFilteredVelocity", run<&Palric::getScaledFilteredVelocity>, remoteQuery(55),
     floats(4.0f), "0 4"},
    {"getRawAcceleration", run<&Palric::getRawAcceleration>, remoteQuery(56), floats(5.0f), "0 5"},
    {"getScaledAcceleration", run<&Palric::getScaledAcceleration>, remoteQuery(57), floats(6.0f),
     "0 6"},
    {"getFilteredAcceleration", run<&Palric::getFilteredAcceleration>, remoteQuery(58),
     floats(7.0f), "0 7"},
    {"getScaledFilteredAcceleration", run<&Palric::getScaledFilteredAcceleration>, remoteQuery(59),
     floats(-8.0f), "0 -8"},
    {"getErrorCode", run<&Palric::getErrorCode>, remoteQuery(96), {0x2C, 0x01}, "0 300"},
    {"getCANBaudRate", run<&Palric::getCANBaudRate>, remoteQuery(91), payloadOf(500000), "0 6"},
    {"getCANBaudRate_Unlisted", run<&Palric::getCANBaudRate>, remoteQuery(91), payloadOf(800000),
     "0 -1"},
};

// Worked decodes from the rows. FB FF FF FF is -5 as the signed encoder count and 4294967291 as
// raw data. 2C 01 is error code 300. 04 03 02 01 is 16909060. A reply of 500000 prints as enum
// value 6, and 800000 matches no entry, so it gives -1. Trailing bytes beyond a layout, such as
// 0x55, are ignored.
INSTANTIATE_TEST_SUITE_P(Table, PalricQueries, ::testing::ValuesIn(kQueryRows), rowName);

TEST_F(PalricOnBus, BitRateOutsideTheTableIsRefused) {
  // -1, 9 and 1000 are not in the bit-rate table. Each is refused with a wrong-argument status
  // before anything is written.
  for (int rate : {-1, 9, 1000}) {
    EXPECT_EQ(sensor.setCANBaudRate(static_cast<CANBaudRate>(rate)), RETURN_WRONG_ARGUMENT);
  }
  EXPECT_TRUE(requests().empty());
  // The same out-of-range value now gets interface-not-up. The interface check runs before the
  // argument check.
  bus.closeInterface();
  EXPECT_EQ(sensor.setCANBaudRate(static_cast<CANBaudRate>(9)), RETURN_INTERFACE_NOT_UP);
}

// The bit rate is converted after the wait whatever it gave; the other
// outputs are written only with a reply.
TEST_F(PalricOnBus, OutputsAfterTimeOutAndEarlyFailure) {
  // Every query below is written and then times out.
  device.setSilent(true);
  // The wait leaves no bit rate, and converting that after the time-out gives -1.
  EXPECT_EQ(describeQuery(sensor, &Palric::getCANBaudRate), "2 -1");
  float angle = 7.0f;
  EXPECT_EQ(sensor.getAbsoluteAngle(&angle), RETURN_TIMEOUT);
  EXPECT_EQ(angle, 7.0f);
  // readRegister's outputs start at zero, so this line shows only the time-out status.
  EXPECT_EQ(readRegister(sensor), "2 0 0");

  // This object's node sends no heartbeat. Its getter and setter are refused before writing, and
  // the rate keeps its prior value.
  Palric unheard{kNode + 1, &bus};
  CANBaudRate rate = BAUDRATE_250K;
  EXPECT_EQ(unheard.getCANBaudRate(&rate), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(rate, BAUDRATE_250K);
  EXPECT_EQ(unheard.rebootPalric(), RETURN_DEVICE_NOT_CONNECTED);
  // The three requests are the baud-rate, angle and register queries.
  EXPECT_EQ(requests().size(), 3u) << "only the three timed-out requests went out";
}

// Heartbeats and ids with a reply layout are not logged; every other id is.
TEST(PalricFrameHandler, LogsUnknownCommandIds) {
  LoopbackInterface bus;
  Palric palric{kNode, &bus};
  CapturingLog log;
  // Log lines go to the capturing log, so they can be counted after each frame.
  palric.impl->log_stream = &log;
  // These 25 ids have a reply layout. Every other id out of the 128 must log exactly one line.
  const std::vector<uint8_t> known = {1,  3,  4,  5,  10, 12, 14, 16, 18, 20, 22, 48, 49,
                                      50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 91, 96};
  size_t expected_lines = 0;
  for (int id = 0; id < 128; ++id) {
    CANFrame frame = deviceFrame(kNode, static_cast<uint8_t>(id));
    palric.CANMsgCallback(&frame);
    if (std::find(known.begin(), known.end(), id) == known.end()) ++expected_lines;
    ASSERT_EQ(log.lines().size(), expected_lines) << "command id " << id;
  }
  for (const std::string& line : log.lines()) EXPECT_EQ(line, "Unknown Command Id.");
}

TEST(PalricConstruction, FromInterfaceAlone) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loopback"));
  try {
    // The bus is up, but no heartbeat has been heard yet, so construction throws.
    Palric palric{&bus};
    FAIL() << "constructed without a heartbeat";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "[FATAL ERROR] Palric object is not created");
  }
  // The same bus is reused after the throw. Once node 12 sends heartbeats, construction takes its
  // id.
  SimulatedDevice device{bus, 12};
  device.startHeartbeats(std::chrono::milliseconds(5));
  Palric palric{&bus};
  EXPECT_EQ(palric.getId(), 12);
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp() && palric.isConnected(); }));
  // The reply {2} comes back through node 12, which shows the object addresses the node it heard.
  device.setReply(16, {2});
  EXPECT_EQ(describeQuery(palric, &Palric::getEncoderDirection), "0 2");
}

}  // namespace
}  // namespace sensor_test
