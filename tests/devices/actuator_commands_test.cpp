// Every Actuator method that sends a frame: the exact frame it puts on the
// bus, and for each query how its reply becomes its outputs.

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "actuator_fixture.h"

namespace actuator_test {
namespace {

using Bytes = std::array<uint8_t, 8>;
// Non-finite inputs: the rows that use them expect the affected fields to encode as zero bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One command case. The expected frame is the id built by requestId from command_id and remote,
// the DLC, and all eight data bytes. Bytes a row does not list are zero, so {5} means 5 followed
// by seven zeros.
struct CommandRow {
  const char* name;
  // Runs the command against the fixture's actuator and returns its status.
  std::function<ret_status_t(Actuator&)> call;
  uint8_t command_id;
  // True for one row, emergencyStop, whose frame goes out as a remote frame; it sets the
  // 0x40000000 bit in requestId.
  bool remote;
  // The DLC can exceed the bytes a row lists: setCurrentControllerBandwidth sends DLC 8 with four
  // float bytes and four zeros.
  uint8_t dlc;
  Bytes data;
};

// GoogleTest prints the parameter through this in failure messages and listings, so it shows the
// row name rather than raw bytes.
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

// Pairs the bus fixture with a CommandRow parameter, so each table row becomes one test.
class ActuatorCommandFrames : public ActuatorOnBus,
                              public ::testing::WithParamInterface<CommandRow> {};

// SetUp clears the written log, so requests() holds only the frames this call sent.
TEST_P(ActuatorCommandFrames, SendsExactlyOneFrame) {
  const CommandRow& row = GetParam();
  EXPECT_EQ(row.call(actuator), RETURN_OK);
  const std::vector<CANFrame> sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // For command 7 sent as a data frame to node 5, the id is 0x80000000 | 5<<7 | 7 = 0x80000287; a
  // remote frame adds 0x40000000.
  EXPECT_EQ(sent[0].id, requestId(row.command_id, row.remote));
  EXPECT_EQ(sent[0].dlc, row.dlc);
  Bytes data;
  // Copies into a std::array so one comparison checks all eight bytes, including those past the
  // DLC, and prints them on failure.
  std::copy(std::begin(sent[0].data), std::end(sent[0].data), data.begin());
  EXPECT_EQ(data, row.data);
}

// Floats used below: 1.0 = 3F800000, 2.0 = 40000000, 0.5 = 3F000000,
// -1.0 = BF800000, 4.0 = 40800000, 2.5 = 40200000.
const CommandRow kCommandRows[] = {
    {"setNodeId", [](Actuator& a) { return a.setNodeId(5); }, 9, false, 5, {5}},
    {"setDeviceToIdle", [](Actuator& a) { return a.setDeviceToIdle(); }, 7, false, 0, {}},
    {"setDeviceToActive", [](Actuator& a) { return a.setDeviceToActive(); }, 8, false, 0, {}},
    {"emergencyStop", [](Actuator& a) { return a.emergencyStop(); }, 126, true, 8, {}},
    {"clearActuatorErrors", [](Actuator& a) { return a.clearActuatorErrors(); }, 111, false, 0, {}},
    {"setDCBusTripLevels",
     [](Actuator& a) { return a.setDCBusTripLevels(1.0f, 2.0f); },
     11,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}},
    {"setRegenCurrentTripLevel",
     [](Actuator& a) { return a.setRegenCurrentTripLevel(0.5f); },
     15,
     false,
     4,
     {0x00, 0x00, 0x00, 0x3F}},
    {"enableMotorThermalLimit",
     [](Actuator& a) { return a.enableMotorThermalLimit(300); },
     39,
     false,
     5,
     {0x2C, 0x01, 0x01, 0x00, 0x00}},
    {"disableMotorThermalLimit",
     [](Actuator& a) { return a.disableMotorThermalLimit(); },
     39,
     false,
     5,
     {}},
    {"setCurrentPostionToZero",
     [](Actuator& a) { return a.setCurrentPostionToZero(); },
     36,
     false,
     8,
     {}},
    {"setPositionControllerGain",
     [](Actuator& a) { return a.setPositionControllerGain(2.0f); },
     27,
     false,
     4,
     {0x00, 0x00, 0x00, 0x40}},
    {"setVelocityControllerGains",
     [](Actuator& a) { return a.setVelocityControllerGains(0.5f, -1.0f); },
     29,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF}},
    {"setCurrentControllerBandwidth",
     [](Actuator& a) { return a.setCurrentControllerBandwidth(4.0f); },
     31,
     false,
     8,
     {0x00, 0x00, 0x80, 0x40}},
    {"setMotorEncoderBandwidth",
     [](Actuator& a) { return a.setMotorEncoderBandwidth(0.5f); },
     34,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F}},
    {"runCalibrationSequence",
     [](Actuator& a) { return a.runCalibrationSequence(); },
     56,
     false,
     0,
     {}},
    {"setCurrentFilter",
     [](Actuator& a) { return a.setCurrentFilter(1.0f); },
     41,
     false,
     4,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setEncoderDataFilter",
     [](Actuator& a) { return a.setEncoderDataFilter(2.0f); },
     43,
     false,
     4,
     {0x00, 0x00, 0x00, 0x40}},
    {"setPositionControl",
     [](Actuator& a) { return a.setPositionControl(1.0f, -1.5f); },
     97,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0x00, 0x00}},
    {"setPositionControl_NaN",
     [](Actuator& a) { return a.setPositionControl(1.0f, kNaN); },
     97,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setPositionControl_Huge",
     [](Actuator& a) { return a.setPositionControl(1.0f, 3e9f); },
     97,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setVelocityControl",
     [](Actuator& a) { return a.setVelocityControl(2.5f); },
     98,
     false,
     8,
     {0x00, 0x00, 0x20, 0x40}},
    {"setVelocityRampControl_Zero",
     [](Actuator& a) { return a.setVelocityRampControl(2.5f, 0.0f); },
     98,
     false,
     8,
     {0x00, 0x00, 0x20, 0x40}},
    {"setVelocityRampControl",
     [](Actuator& a) { return a.setVelocityRampControl(2.5f, 1.0f); },
     98,
     false,
     8,
     {0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x80, 0x3F}},
    {"setTorqueControl",
     [](Actuator& a) { return a.setTorqueControl(1.0f, 0.5f); },
     99,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F}},
    {"setPositionControlWithFeedForward",
     [](Actuator& a) { return a.setPositionControlWithFeedForward(0.0f, 100.0f, -0.5f); },
     100,
     false,
     8,
     {0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0xCE, 0xFF}},
    {"setPositionControlWithFeedForward_NaN",
     [](Actuator& a) { return a.setPositionControlWithFeedForward(1.0f, kNaN, kNaN); },
     100,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setVelocityControlWithFeedForward",
     [](Actuator& a) { return a.setVelocityControlWithFeedForward(-1.0f, 2.0f); },
     101,
     false,
     8,
     {0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x40}},
    {"setTrapezoidalTrajectoryControl",
     [](Actuator& a) { return a.setTrapezoidalTrajectoryControl(1.0f, 2.0f, 2.55f, 30.0f); },
     102,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x02, 0x00, 0x19, 0x2C}},
    {"setScurveTrajectoryControl",
     [](Actuator& a) { return a.setScurveTrajectoryControl(1.0f, 2.0f, 2.55f, 30.0f); },
     103,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x02, 0x00, 0x19, 0x2C}},
    {"setScurveTrajectoryControl_NotANumber",
     [](Actuator& a) { return a.setScurveTrajectoryControl(0.0f, kNaN, kNaN, kInf); },
     103,
     false,
     8,
     {}},
    {"setScurveTrajectoryControl_Negative",
     [](Actuator& a) { return a.setScurveTrajectoryControl(0.0f, -2.9f, -0.1f, -25.6f); },
     103,
     false,
     8,
     {0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0x00}},
    {"saveConfigurations", [](Actuator& a) { return a.saveConfigurations(); }, 114, false, 0, {}},
    {"eraseConfigurations", [](Actuator& a) { return a.eraseConfigurations(); }, 115, false, 0, {}},
    {"rebootActuator", [](Actuator& a) { return a.rebootActuator(); }, 113, false, 0, {}},
};

// Each row's name becomes its test name, so names stay unique and use only letters, digits and
// underscores. Floats go out little-endian, so 1.0 is 00 00 80 3F. Later fields are little-endian
// 16-bit values: enableMotorThermalLimit(300) gives 2C 01 followed by 01. In
// setPositionControlWithFeedForward, 100 becomes 64 00 and -0.5 becomes CE FF, which is -50. In
// setPositionControl, -1.5 becomes FF FF, which is -1, while NaN or 3e9 leave those bytes zero.
INSTANTIATE_TEST_SUITE_P(Table, ActuatorCommandFrames, ::testing::ValuesIn(kCommandRows),
                         [](const auto& info) { return std::string(info.param.name); });

// One query case: reply is the payload the simulated device answers command_id with, and outputs
// is the text describeQuery must produce.
struct QueryRow {
  const char* name;
  std::function<std::string(Actuator&)> describe;
  uint8_t command_id;
  SimulatedDevice::Payload reply;
  const char* outputs;  // "status out1 out2 ..."
};

// Takes a member-function pointer as a template argument and gives a plain function that fits the
// describe field.
template <auto Query>
std::string run(Actuator& actuator) {
  return describeQuery(actuator, Query);
}

void PrintTo(const QueryRow& row, std::ostream* out) { *out << row.name; }

class ActuatorQueries : public ActuatorOnBus, public ::testing::WithParamInterface<QueryRow> {};

TEST_P(ActuatorQueries, SendsRemoteRequestAndDecodesReply) {
  const QueryRow& row = GetParam();
  // Sets the payload the device answers command_id with.
  device.setReply(row.command_id, row.reply);
  // Outputs start value-initialised, so any output a query leaves unwritten prints as 0.
  EXPECT_EQ(row.describe(actuator), row.outputs);
  const std::vector<CANFrame> sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // Queries go out as remote frames to the query's own command id, with DLC 8 and every data byte
  // zero.
  EXPECT_EQ(sent[0].id, requestId(row.command_id, true));
  EXPECT_EQ(sent[0].dlc, 8);
  // The range-for checks every byte the frame holds, not just the first DLC bytes.
  for (uint8_t byte : sent[0].data) EXPECT_EQ(byte, 0);
}

// Multi-byte reply fields are little-endian: firmware bytes 34 12 give 4660 (0x1234), and
// controller mode 02 01 gives 258. Single flags come from one bit: motor state 0x02 gives 0 then
// 1, and trajectory done 0xFE gives 0. The firmware commit keeps 7 of the 8 bytes, embedded NULs
// included, which describeValue prints as \x00. Phase currents derive their first output as
// -(b+c), so 1.5 and -0.5 give -1. getDriverFault keeps the low 32 bits, and motor raw data reads
// 0xFFFFFFFB as -5. Commands 68 and 70 each feed two queries, one per float half.
const QueryRow kQueryRows[] = {
    {"getHardwareVersion",
     run<&Actuator::getHardwareVersion>,
     3,
     {1, 2, 3, 4, 9, 9, 9, 9},
     "0 1 2 3 4"},
    {"getFirmwareVersion", run<&Actuator::getFirmwareVersion>, 4, {1, 2, 0x34, 0x12}, "0 1 2 4660"},
    {"getFirmwareCommit",
     run<&Actuator::getFirmwareCommit>,
     5,
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
     "0 abcdefg"},
    {"getFirmwareCommit_Nul",
     run<&Actuator::getFirmwareCommit>,
     5,
     {'a', 0, 'c', 0, 0, 0, 0, 'h'},
     "0 a\\x00c\\x00\\x00\\x00\\x00"},
    {"getNodeId", run<&Actuator::getNodeId>, 10, payloadOf(0x12345678), "0 305419896"},
    {"getControllerState", run<&Actuator::getControllerState>, 80, {7, 9}, "0 7"},
    {"getControllerMode", run<&Actuator::getControllerMode>, 89, {0x02, 0x01, 9}, "0 258"},
    {"getMotorState", run<&Actuator::getMotorState>, 81, {0x02}, "0 0 1"},
    {"getCANCommunicationStatus", run<&Actuator::getCANCommunicationStatus>, 88, {0x01}, "0 1 0"},
    {"getDriverFault", run<&Actuator::getDriverFault>, 95, payloadOf(0xFFFFFFFFDEADBEEF),
     "0 3735928559"},
    {"getErrorCode", run<&Actuator::getErrorCode>, 96, payloadOf(300), "0 300"},
    {"getDCBusTripLevels", run<&Actuator::getDCBusTripLevels>, 12, floats(1.5f, -0.5f),
     "0 1.5 -0.5"},
    {"getRegenCurrentTripLevel", run<&Actuator::getRegenCurrentTripLevel>, 16, floats(2.25f),
     "0 2.25"},
    {"getMotorThermistorConfiguration", run<&Actuator::getMotorThermistorConfiguration>, 40,
     payloadOf(0x0001BC9A56781234), "0 1 4660 22136 154 188"},
    {"getMotorThermistorConfiguration_Disabled", run<&Actuator::getMotorThermistorConfiguration>,
     40, payloadOf(0xFFFE000000000000), "0 0 0 0 0 0"},
    {"getPositionControllerGain", run<&Actuator::getPositionControllerGain>, 28, floats(3.0f),
     "0 3"},
    {"getVelocityControllerGains", run<&Actuator::getVelocityControllerGains>, 30,
     floats(0.25f, 8.0f), "0 0.25 8"},
    {"getCurrentControllerBandwidth", run<&Actuator::getCurrentControllerBandwidth>, 32,
     floats(1000.0f), "0 1000"},
    {"getCurrentControllerGains", run<&Actuator::getCurrentControllerGains>, 33,
     floats(-2.0f, 0.125f), "0 -2 0.125"},
    {"getMotorEncoderBandwidth", run<&Actuator::getMotorEncoderBandwidth>, 35, floats(6.5f),
     "0 6.5"},
    {"getZeroPosition", run<&Actuator::getZeroPosition>, 37, floats(-3.25f), "0 -3.25"},
    {"getCurrentFilter", run<&Actuator::getCurrentFilter>, 42, floats(0.75f), "0 0.75"},
    {"getEncoderDataFilter", run<&Actuator::getEncoderDataFilter>, 44, floats(12.0f), "0 12"},
    {"getOutputPosition", run<&Actuator::getOutputPosition>, 60, floats(1.0f, 99.0f), "0 1"},
    {"getOutputVelocity", run<&Actuator::getOutputVelocity>, 61, floats(2.0f), "0 2"},
    {"getOutputAcceleration", run<&Actuator::getOutputAcceleration>, 62, floats(3.0f), "0 3"},
    {"getOutputTorque", run<&Actuator::getOutputTorque>, 63, floats(4.0f), "0 4"},
    {"getMotorPosition", run<&Actuator::getMotorPosition>, 64, floats(5.0f), "0 5"},
    {"getMotorVelocity", run<&Actuator::getMotorVelocity>, 65, floats(6.0f), "0 6"},
    {"getMotorAcceleration", run<&Actuator::getMotorAcceleration>, 66, floats(7.0f), "0 7"},
    {"getMotorTorque", run<&Actuator::getMotorTorque>, 67, floats(-8.0f), "0 -8"},
    {"getMotorTemperature", run<&Actuator::getMotorTemperature>, 68, floats(40.5f, 60.25f),
     "0 40.5"},
    {"getDriverTemperature", run<&Actuator::getDriverTemperature>, 68, floats(40.5f, 60.25f),
     "0 60.25"},
    {"getMotorPhaseCurrents", run<&Actuator::getMotorPhaseCurrents>, 69, floats(1.5f, -0.5f),
     "0 -1 1.5 -0.5"},
    {"getBusVoltage", run<&Actuator::getBusVoltage>, 70, floats(24.0f, 3.5f), "0 24"},
    {"getBusCurrent", run<&Actuator::getBusCurrent>, 70, floats(24.0f, 3.5f), "0 3.5"},
    {"getIdqCurrents", run<&Actuator::getIdqCurrents>, 71, floats(0.25f, -0.75f), "0 0.25 -0.75"},
    {"getDCCalibPhaseCurrents", run<&Actuator::getDCCalibPhaseCurrents>, 73, floats(1.5f, -0.5f),
     "0 -1 1.5 -0.5"},
    {"getMotorPhaseParameters", run<&Actuator::getMotorPhaseParameters>, 85,
     floats(0.125f, 0.0005f), "0 0.125 0.0005"},
    {"getMotorEncoderState", run<&Actuator::getMotorEncoderState>, 82, {0x03}, "0 1 1"},
    {"getOutputEncoderState", run<&Actuator::getOutputEncoderState>, 83, {0x01}, "0 0"},
    {"getOutputEncoderState_Bit1", run<&Actuator::getOutputEncoderState>, 83, {0x02}, "0 1"},
    {"getTrajectoryDoneStatus", run<&Actuator::getTrajectoryDoneStatus>, 84, {0xFE, 0xFF}, "0 0"},
    {"getTrajectoryDoneStatus_Done", run<&Actuator::getTrajectoryDoneStatus>, 84, {0x01}, "0 1"},
    {"getMotorEncoderRawData", run<&Actuator::getMotorEncoderRawData>, 86, payloadOf(0xFFFFFFFB),
     "0 -5"},
    {"getOutputEncoderRawData", run<&Actuator::getOutputEncoderRawData>, 87, payloadOf(7), "0 7"},
};

INSTANTIATE_TEST_SUITE_P(Table, ActuatorQueries, ::testing::ValuesIn(kQueryRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Six data frames, byte 0 counting 1 to 6; reply k goes to output k.
TEST_F(ActuatorOnBus, DebugErrorCodeAsksSixTimes) {
  // Reply k has the value k·2^56 + k, so output k reads that number; for k = 1 it is
  // 72057594037927937.
  device.setResponder([](const CANFrame& request) {
    return std::optional<SimulatedDevice::Payload>(
        payloadOf(0x0100000000000000 * request.data[0] + request.data[0]));
  });
  EXPECT_EQ(describeQuery(actuator, &Actuator::getDebugErrorCode),
            "0 72057594037927937 144115188075855874 216172782113783811 288230376151711748 "
            "360287970189639685 432345564227567622");
  const std::vector<CANFrame> sent = requests();
  ASSERT_EQ(sent.size(), 6u);
  for (uint8_t k = 1; k <= 6; ++k) {
    // These are data frames, not remote ones, with byte 0 numbering the step and the other seven
    // bytes zero.
    EXPECT_EQ(sent[k - 1].id, requestId(110, false));
    EXPECT_EQ(sent[k - 1].dlc, 8);
    // Braced initialisation puts k in byte 0 and zeros in the rest.
    const Bytes expected = {k};
    // The unary plus makes the failure message print k as a number rather than a character.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent[k - 1].data)) << +k;
  }
}

TEST_F(ActuatorOnBus, DebugErrorCodeStopsAtFirstSilence) {
  device.setResponder([](const CANFrame& request) -> std::optional<SimulatedDevice::Payload> {
    if (request.data[0] == 3) return std::nullopt;
    return payloadOf(request.data[0] * 0x1111u);
  });
  // 77 marks outputs the query must not touch: codes 0 and 1 receive the first two replies, and
  // the rest keep 77.
  uint64_t codes[6] = {77, 77, 77, 77, 77, 77};
  EXPECT_EQ(
      actuator.getDebugErrorCode(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5]),
      RETURN_TIMEOUT);
  // Each reply is 0x1111 times the request's byte 0, which gives 0x1111 and 0x2222 for steps 1 and
  // 2.
  EXPECT_EQ(codes[0], 0x1111u);
  EXPECT_EQ(codes[1], 0x2222u);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(codes[k], 77u);
  const std::vector<CANFrame> sent = requests();
  // No request follows the unanswered third one.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].data[0], 3);
}

// Outputs computed after the wait: written after a time-out, untouched after an early failure.
TEST_F(ActuatorOnBus, DerivedOutputsAfterTimeOutAndEarlyFailure) {
  // With the device silent, every query times out.
  device.setSilent(true);
  float a = 9.0f, b = 1.0f, c = 2.0f;
  // On a time-out, the first output is still derived from the other two as they stand: -(1 + 2) =
  // -3, and b and c are unchanged.
  EXPECT_EQ(actuator.getMotorPhaseCurrents(&a, &b, &c), RETURN_TIMEOUT);
  EXPECT_EQ(a, -3.0f);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(c, 2.0f);
  // Zeroed outputs give -(0 + 0), which prints as -0; the leading 2 is the status the silent
  // device causes.
  EXPECT_EQ(describeQuery(actuator, &Actuator::getDCCalibPhaseCurrents), "2 -0 0 0");

  std::string commit = "keep";
  EXPECT_EQ(actuator.getFirmwareCommit(&commit), RETURN_TIMEOUT);
  // A timed-out commit query still writes its result: seven NUL characters replace "keep".
  EXPECT_EQ(commit, std::string(7, '\0'));
  float kept = 4.0f;
  // A plain float query leaves its output alone on a time-out.
  EXPECT_EQ(actuator.getMotorTemperature(&kept), RETURN_TIMEOUT);
  EXPECT_EQ(kept, 4.0f);

  // With the interface down, queries fail before waiting and write nothing, not even derived
  // outputs.
  bus.closeInterface();
  commit = "keep";
  a = 9.0f;
  EXPECT_EQ(actuator.getFirmwareCommit(&commit), RETURN_INTERFACE_NOT_UP);
  EXPECT_EQ(actuator.getMotorPhaseCurrents(&a, &b, &c), RETURN_INTERFACE_NOT_UP);
  EXPECT_EQ(commit, "keep");
  EXPECT_EQ(a, 9.0f);
}

// The object keeps its own id after telling the device a new one.
TEST_F(ActuatorOnBus, SetNodeIdKeepsAddressingTheOldId) {
  // Byte 0 carries the new id 77, yet the next command still goes to node 5, the id the object was
  // built with.
  EXPECT_EQ(actuator.setNodeId(77), RETURN_OK);
  EXPECT_EQ(actuator.setDeviceToIdle(), RETURN_OK);
  const std::vector<CANFrame> sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data[0], 77);
  // requestId uses kNode, which is 5, so this checks the old address.
  EXPECT_EQ(sent[1].id, requestId(7, false));
}

}  // namespace
}  // namespace actuator_test
