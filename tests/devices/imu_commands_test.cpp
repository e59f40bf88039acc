// Every IMU method that sends a frame: the exact frame it puts on the bus,
// and for each query how its reply becomes its outputs.

#include <limits>

#include "sensor_fixture.h"
#include "support/capturing_log.h"

namespace sensor_test {
namespace {

using ImuOnBus = SensorOnBus<IMU>;

// Turns any IMU query member pointer into a plain function of the IMU, so a query row can hold it;
// the text describeQuery builds is what the row compares with its expected outputs.
template <auto Query>
std::string run(IMU& imu) {
  return describeQuery(imu, Query);
}

// gtest builds a new fixture for each row, so requests() holds only the frames written by that
// row's call.
class ImuCommandFrames : public ImuOnBus, public ::testing::WithParamInterface<CommandRow<IMU>> {};

// No reply is set for these rows: only a successful return and the single frame on the bus are
// checked.
TEST_P(ImuCommandFrames, SendsExactlyOneFrame) {
  EXPECT_EQ(GetParam().call(sensor), RETURN_OK);
  expectOneFrame(requests(), GetParam().frame);
}

// Used by the NaN row: there the first NaN field is expected as 00 00, and the 1.0 after it as E7
// 03, which is 999 by the truncation rule.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each row holds a name, one setter call and the frame it must write. Multi-byte values go out low
// byte first: enableMagnetometer(300) gives 300 = 0x012C as 2C 01, and setNodeId(0x01020304) gives
// 04 03 02 01. The four startCalibration flags fill bits 0 to 3 in argument order: true, false,
// true, false is 0x05, and only the last flag is 0x08.
const CommandRow<IMU> kCommandRows[] = {
    // Sensor reports: code in byte 0, interval in bits 8-23, length per report.
    {"enableRotationVector",
     [](IMU& s) { return s.enableRotationVector(100); },
     {63, false, 3, {0x01, 0x64, 0x00}}},
    {"disableRotationVector",
     [](IMU& s) { return s.disableRotationVector(); },
     {63, false, 3, {0x01}}},
    {"enableRawAccelerometer",
     [](IMU& s) { return s.enableRawAccelerometer(0x1234); },
     {63, false, 3, {0x02, 0x34, 0x12}}},
    {"disableRawAccelerometer",
     [](IMU& s) { return s.disableRawAccelerometer(); },
     {63, false, 8, {0x02}}},
    {"enableRawGyro",
     [](IMU& s) { return s.enableRawGyro(65535); },
     {63, false, 3, {0x03, 0xFF, 0xFF}}},
    {"disableRawGyro", [](IMU& s) { return s.disableRawGyro(); }, {63, false, 8, {0x03}}},
    {"enableRawMagnetometer",
     [](IMU& s) { return s.enableRawMagnetometer(1); },
     {63, false, 3, {0x04, 0x01}}},
    {"disableRawMagnetometer",
     [](IMU& s) { return s.disableRawMagnetometer(); },
     {63, false, 8, {0x04}}},
    {"enableLinearAccelerometer",
     [](IMU& s) { return s.enableLinearAccelerometer(10); },
     {63, false, 8, {0x05, 0x0A}}},
    {"disableLinearAccelerometer",
     [](IMU& s) { return s.disableLinearAccelerometer(); },
     {63, false, 8, {0x05}}},
    {"enableAccelerometer",
     [](IMU& s) { return s.enableAccelerometer(20); },
     {63, false, 8, {0x06, 0x14}}},
    {"disableAccelerometer",
     [](IMU& s) { return s.disableAccelerometer(); },
     {63, false, 8, {0x06}}},
    {"enableGyro", [](IMU& s) { return s.enableGyro(100); }, {63, false, 8, {0x07, 0x64}}},
    {"disableGyro", [](IMU& s) { return s.disableGyro(); }, {63, false, 8, {0x07}}},
    {"enableMagnetometer",
     [](IMU& s) { return s.enableMagnetometer(300); },
     {63, false, 8, {0x08, 0x2C, 0x01}}},
    {"disableMagnetometer", [](IMU& s) { return s.disableMagnetometer(); }, {63, false, 8, {0x08}}},
    {"enableUncalibratedGyro",
     [](IMU& s) { return s.enableUncalibratedGyro(500); },
     {63, false, 3, {0x09, 0xF4, 0x01}}},
    {"disableUncalibratedGyro",
     [](IMU& s) { return s.disableUncalibratedGyro(); },
     {63, false, 8, {0x09}}},
    {"enableGravity", [](IMU& s) { return s.enableGravity(2); }, {63, false, 3, {0x0A, 0x02}}},
    {"disableGravity", [](IMU& s) { return s.disableGravity(); }, {63, false, 8, {0x0A}}},
    // Calibration, tare and orientation
    {"startCalibration",
     [](IMU& s) { return s.startCalibration(true, false, true, false); },
     {79, false, 1, {0x05}}},
    {"startCalibration_All",
     [](IMU& s) { return s.startCalibration(true, true, true, true); },
     {79, false, 1, {0x0F}}},
    {"startCalibration_Last",
     [](IMU& s) { return s.startCalibration(false, false, false, true); },
     {79, false, 1, {0x08}}},
    {"stopCalibration", [](IMU& s) { return s.stopCalibration(); }, {80, false, 0, {}}},
    {"saveCalibration", [](IMU& s) { return s.saveCalibration(); }, {81, false, 0, {}}},
    {"clearDCD", [](IMU& s) { return s.clearDCD(); }, {82, false, 0, {}}},
    {"tareYaw", [](IMU& s) { return s.tareYaw(); }, {95, false, 0, {}}},
    {"tareAll", [](IMU& s) { return s.tareAll(); }, {96, false, 0, {}}},
    {"clearTare", [](IMU& s) { return s.clearTare(); }, {97, false, 0, {}}},
    // value / 0.001 in single precision, truncated: 1.0 is 999, -1.0 is -999,
    // 0.25 is 249 and 32.767 is 32766, while 0.707 and 0.1 come out exact.
    {"setOrientation",
     [](IMU& s) { return s.setOrientation(1.0f, 0.5f, -1.0f, 0.0f); },
     {64, false, 8, {0xE7, 0x03, 0xF3, 0x01, 0x19, 0xFC, 0x00, 0x00}}},
    {"setOrientation_Exact",
     [](IMU& s) { return s.setOrientation(0.707f, 0.1f, 0.25f, 32.767f); },
     {64, false, 8, {0xC3, 0x02, 0x64, 0x00, 0xF9, 0x00, 0xFE, 0x7F}}},
    // Not clamped: the low 16 bits of the quotient go out.
    {"setOrientation_Wraps",
     [](IMU& s) { return s.setOrientation(32.768f, 40.0f, 0.0f, 0.0f); },
     {64, false, 8, {0x00, 0x80, 0x40, 0x9C}}},
    {"setOrientation_NaN",
     [](IMU& s) { return s.setOrientation(kNaN, 1.0f, kNaN, 1e30f); },
     {64, false, 8, {0x00, 0x00, 0xE7, 0x03}}},
    // Identity and maintenance
    {"setNodeId",
     [](IMU& s) { return s.setNodeId(0x01020304); },
     {9, false, 4, {0x04, 0x03, 0x02, 0x01}}},
    {"saveConfigurations", [](IMU& s) { return s.saveConfigurations(); }, {114, false, 0, {}}},
    {"eraseConfigurations", [](IMU& s) { return s.eraseConfigurations(); }, {115, false, 0, {}}},
    {"enterDFUMode", [](IMU& s) { return s.enterDFUMode(); }, {127, false, 0, {}}},
    {"rebootOsvard", [](IMU& s) { return s.rebootOsvard(); }, {113, true, 0, {}}},
};

// rowName makes each row's first field the test's suffix, so a failure names the method and case.
INSTANTIATE_TEST_SUITE_P(Table, ImuCommandFrames, ::testing::ValuesIn(kCommandRows), rowName);

// The query rows add the reply the simulated device sends and the text the outputs must print as.
class ImuQueries : public ImuOnBus, public ::testing::WithParamInterface<QueryRow<IMU>> {};

// The reply is keyed by the request's command id, so only the row's request gets these bytes. The
// outputs are compared before the frames, and the request must be the only frame written.
TEST_P(ImuQueries, SendsRequestAndDecodesReply) {
  const QueryRow<IMU>& row = GetParam();
  device.setReply(row.request.command_id, row.reply);
  EXPECT_EQ(row.describe(sensor), row.outputs);
  expectOneFrame(requests(), row.request);
}

// Replies used below: E8 03 = 1000, 18 FC = -1000, F4 01 = 500, FA 00 = 250,
// 06 FF = -250, DC 05 = 1500.
const QueryRow<IMU> kQueryRows[] = {
    {"getHardwareVersion",
     run<&IMU::getHardwareVersion>,
     remoteQuery(3),
     {1, 2, 3, 4, 9, 9, 9, 9},
     "0 1 2 3 4"},
    {"getFirmwareVersion",
     run<&IMU::getFirmwareVersion>,
     remoteQuery(4),
     {1, 2, 0x0A, 0x00},
     "0 1 2 10"},
    {"getFirmwareCommit",
     run<&IMU::getFirmwareCommit>,
     remoteQuery(5),
     {0x61, 0x62, 0x63, 0, 0, 0, 0, 0},
     "0 abc"},
    {"getFirmwareCommit_Eight",
     run<&IMU::getFirmwareCommit>,
     remoteQuery(5),
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
     "0 abcdefgh"},
    {"getFirmwareCommit_StopsAtNul",
     run<&IMU::getFirmwareCommit>,
     remoteQuery(5),
     {'a', 'b', '1', '2', 0, 'x', 'y', 'z'},
     "0 ab12"},
    {"getFirmwareCommit_Empty", run<&IMU::getFirmwareCommit>, remoteQuery(5), {0, 'b', 'c'}, "0 "},
    {"getNodeId", run<&IMU::getNodeId>, remoteQuery(10), {0x2A, 0, 0, 0}, "0 42"},
    {"getCalibrationStatus", run<&IMU::getCalibrationStatus>, remoteQuery(44), {0x03}, "0 1"},
    {"getCalibrationStatus_Bit0Only",
     run<&IMU::getCalibrationStatus>,
     remoteQuery(44),
     {0x02},
     "0 0"},
    {"getRotationVectorData",
     run<&IMU::getRotationVectorData>,
     {32, false, 8, {}},
     {0xE8, 0x03, 0x00, 0x00, 0x18, 0xFC, 0xF4, 0x01},
     "0 1 0 -1 0.5"},
    {"getRotationVectorAccuracy",
     run<&IMU::getRotationVectorAccuracy>,
     {45, false, 8, {}},
     {0xF4, 0x01, 0x03, 0x77},
     "0 0.5 3"},
    {"getRawAccelerometerData",
     run<&IMU::getRawAccelerometerData>,
     remoteQuery(33),
     {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 9, 9},
     "0 1000 -1000 32767"},
    {"getRawGyroData",
     run<&IMU::getRawGyroData>,
     remoteQuery(34),
     {0x00, 0x80, 0x01, 0x00, 0xFF, 0xFF},
     "0 -32768 1 -1"},
    {"getRawMagnetometerData",
     run<&IMU::getRawMagnetometerData>,
     remoteQuery(35),
     {0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
     "0 1 2 3"},
    {"getLinearAccelerometerData",
     run<&IMU::getLinearAccelerometerData>,
     remoteQuery(36),
     {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05, 0x01, 0x00},
     "0 2.5 -2.5 15 1"},
    {"getAccelerometerData",
     run<&IMU::getAccelerometerData>,
     remoteQuery(37),
     {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05, 0x02, 0x00},
     "0 2.5 -2.5 15 2"},
    {"getGyroData",
     run<&IMU::getGyroData>,
     remoteQuery(38),
     {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05, 0x03, 0x00},
     "0 2.5 -2.5 15 3"},
    {"getUncalibratedGyroData",
     run<&IMU::getUncalibratedGyroData>,
     remoteQuery(39),
     {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05, 0x03, 0x00},
     "0 0.25 -0.25 1.5"},
    {"getUncalibratedGyroBiasData",
     run<&IMU::getUncalibratedGyroBiasData>,
     remoteQuery(40),
     {0xE8, 0x03, 0x18, 0xFC, 0x01, 0x00},
     "0 1 -1 0.001"},
    {"getMagnetometerData",
     run<&IMU::getMagnetometerData>,
     remoteQuery(41),
     {0x64, 0x00, 0x9C, 0xFF, 0x00, 0x00, 0xFF},
     "0 1 -1 0 255"},
    {"getEulerAngles",
     run<&IMU::getEulerAngles>,
     remoteQuery(42),
     {0x50, 0x46, 0xB0, 0xB9, 0x00, 0x00},
     "0 180 -180 0"},
    // The fourth field of reply 43 is queued and left unread.
    {"getGravityData",
     run<&IMU::getGravityData>,
     remoteQuery(43),
     {0x52, 0x26, 0xAE, 0xD9, 0x00, 0x00, 0x05},
     "0 9.81 -9.81 0"},
};

// Worked decodes of the rows above, using 16-bit signed fields read low byte first. Rotation
// vector: E8 03 gives 1000, times 0.001, which is 1. The gyro-family rows: FA 00 gives 250, times
// 0.01, which is 2.5, and the fourth pair is the accuracy. The uncalibrated gyro scales 250 by
// 0.001 to 0.25. Euler: 50 46 gives 18000 and B0 B9 gives -18000, which read as 180 and -180.
// Gravity: 52 26 gives 9810, which is 9.81. Calibration status keeps only bit 0, so 0x03 gives 1
// and 0x02 gives 0.
INSTANTIATE_TEST_SUITE_P(Table, ImuQueries, ::testing::ValuesIn(kQueryRows), rowName);

// The scale is a float and so is the product: 1500 x 0.001 is not 1.5.
TEST_F(ImuOnBus, ScaledOutputsAreSinglePrecisionProducts) {
  device.setReply(39, {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05});
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(sensor.getUncalibratedGyroData(&x, &y, &z), RETURN_OK);
  // 0.001f sits slightly above 0.001. The float product of 1500 and 0.001f rounds to one step
  // above 1.5, so an exact 1.5 here would mean the code scaled in double.
  EXPECT_EQ(static_cast<double>(z), 1.5000001192092896);
  // The expected value is the same float expression computed here, so the two match bit for bit
  // only if the code multiplies by a float 0.001.
  EXPECT_EQ(static_cast<double>(x), static_cast<double>(250 * 0.001f));

  // A two-byte reply for the gyro gives x = 1 × 0.01f, the float nearest 0.01. The missing bytes
  // read as zero.
  device.setReply(38, {0x01, 0x00});
  uint8_t accuracy = 0;
  ASSERT_EQ(sensor.getGyroData(&x, &y, &z, &accuracy), RETURN_OK);
  EXPECT_EQ(static_cast<double>(x), 0.009999999776482582);
}

// Converted queries write zeros after a time-out; plain ones leave their outputs;
// neither writes anything when the request never went out.
TEST_F(ImuOnBus, OutputsAfterTimeOutAndEarlyFailure) {
  // Requests are still written, but no reply ever comes, so every query below runs to its
  // time-out.
  device.setSilent(true);
  float x = 7, y = 7, z = 7;
  uint8_t accuracy = 7;
  EXPECT_EQ(sensor.getGyroData(&x, &y, &z, &accuracy), RETURN_TIMEOUT);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(accuracy, 0);
  // The status prints as its number, and 2 is the time-out seen above. The accuracy query is also
  // a converted one, so both of its outputs print as zero.
  EXPECT_EQ(describeQuery(sensor, &IMU::getRotationVectorAccuracy), "2 0 0");

  // The raw int16 query is a plain one, so its outputs keep the value they had before the call.
  int16_t raw[3] = {7, 7, 7};
  EXPECT_EQ(sensor.getRawGyroData(&raw[0], &raw[1], &raw[2]), RETURN_TIMEOUT);
  EXPECT_EQ(raw[0], 7);
  std::string commit = "keep";
  EXPECT_EQ(sensor.getFirmwareCommit(&commit), RETURN_TIMEOUT);
  EXPECT_EQ(commit, "keep");

  // With the interface closed, each call below is refused before anything is written, and its
  // outputs stay untouched.
  bus.closeInterface();
  x = 7;
  accuracy = 7;
  EXPECT_EQ(sensor.getGyroData(&x, &y, &z, &accuracy), RETURN_INTERFACE_NOT_UP);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(accuracy, 7);
  EXPECT_EQ(sensor.enableGyro(1), RETURN_INTERFACE_NOT_UP);
  // The four requests are the gyro, rotation-accuracy, raw-gyro and commit queries. The three
  // calls after the close add nothing.
  EXPECT_TRUE(requests().size() == 4u) << "only the four timed-out requests went out";
}

// A reply to another query does not end the wait; the right one still does.
TEST_F(ImuOnBus, ReplyOfAnotherCommandIsDropped) {
  // For the Euler query, the responder first injects a frame for command 38 and then answers with
  // 64 00. The stray frame must not end the wait.
  device.setResponder([this](const CANFrame& request) -> std::optional<Payload> {
    if (request.getCommandId() != 42) return std::nullopt;
    bus.inject(deviceFrame(kNode, 38));
    return Payload{0x64, 0x00};
  });
  // 0x0064 is 100, which reads as 1 at the Euler scale. The other two angles come from zero bytes.
  EXPECT_EQ(describeQuery(sensor, &IMU::getEulerAngles), "0 1 0 0");
}

// A reply shorter than its layout, or flagged remote, is read from the eight
// payload bytes all the same: what it lacks reads as zero, nothing past them.
TEST_F(ImuOnBus, ShortOrRemoteReplyIsReadFromTheEightBytes) {
  // The responder sends no payload of its own. It injects a remote frame with a length of 1 and
  // only byte 0 set to 0x64, and the rest of the eight bytes stay zero.
  device.setResponder([this](const CANFrame& request) -> std::optional<Payload> {
    CANFrame reply = deviceFrame(kNode, request.getCommandId(), /*remote=*/true, /*dlc=*/1);
    reply.data[0] = 0x64;
    bus.inject(reply);
    return std::nullopt;
  });
  EXPECT_EQ(describeQuery(sensor, &IMU::getEulerAngles), "0 1 0 0");
  // The same byte read as text is 'd'. The zero byte after it ends the string.
  EXPECT_EQ(describeQuery(sensor, &IMU::getFirmwareCommit), "0 d");
}

// Node kNode + 1 never sends a heartbeat. The query and the setter are both refused before
// writing, so the bus records no request.
TEST_F(ImuOnBus, NodeWithoutHeartbeatIsNotAddressed) {
  IMU other{kNode + 1, &bus};
  EXPECT_EQ(describeQuery(other, &IMU::getEulerAngles), "4 0 0 0");
  EXPECT_EQ(other.tareAll(), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(requests().empty());
}

// Command ids without a reply layout are logged; heartbeats and known ids are not.
TEST(ImuFrameHandler, LogsUnknownCommandIds) {
  // The bus is never opened: each frame goes straight to CANMsgCallback, with no bus threads
  // involved.
  LoopbackInterface bus;
  IMU imu{kNode, &bus};
  CapturingLog log;
  imu.impl->log_stream = &log;
  // These are the ids the handler has a reply layout for. Any id not in this list must add exactly
  // one log line.
  const std::vector<uint8_t> known = {1,  3,  4,  5,  10, 32, 33, 34, 35, 36,
                                      37, 38, 39, 40, 41, 42, 43, 44, 45};
  size_t expected_lines = 0;
  // The count is checked after every frame, so an id that logs twice or that should not log fails
  // on that id at once.
  for (int id = 0; id < 128; ++id) {
    CANFrame frame = deviceFrame(kNode, static_cast<uint8_t>(id));
    imu.CANMsgCallback(&frame);
    if (std::find(known.begin(), known.end(), id) == known.end()) ++expected_lines;
    ASSERT_EQ(log.lines().size(), expected_lines) << "command id " << id;
  }
  // 128 ids minus the 19 known ones leaves 109 logged lines.
  EXPECT_EQ(expected_lines, 128u - known.size());
  for (const std::string& line : log.lines()) EXPECT_EQ(line, "Unknown Command Id.");
}

// The simulated node 9 sends a heartbeat every 5 ms. The IMU built from the bus alone takes the id
// of the node it hears.
TEST(ImuConstruction, FromInterfaceAloneTakesTheHeardNode) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loopback"));
  SimulatedDevice device{bus, 9};
  device.startHeartbeats(std::chrono::milliseconds(5));
  IMU imu{&bus};
  EXPECT_EQ(imu.getId(), 9);
  EXPECT_TRUE(bus.isDevice());
  // Heard is not up: the first master heartbeat may still be unwritten.
  ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp() && imu.isConnected(); }));
  // The reply {9} comes back through node 9, which shows the object addresses the node it heard.
  device.setReply(10, {9});
  EXPECT_EQ(describeQuery(imu, &IMU::getNodeId), "0 9");
}

// The bus is open, but no node sends heartbeats, so the constructor has no id to take.
TEST(ImuConstruction, FromInterfaceAloneWithoutHeartbeatThrows) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loopback"));
  try {
    IMU imu{&bus};
    FAIL() << "constructed without a heartbeat";
  } catch (const std::runtime_error& error) {
    // The message text is compared exactly as the constructor throws it.
    EXPECT_STREQ(error.what(), "[FATAL ERROR] Osvard object is not created");
  }
  // isDevice() holds even though construction failed.
  EXPECT_TRUE(bus.isDevice());
}

}  // namespace
}  // namespace sensor_test
