// Every Driver method that sends a frame: the exact frame it puts on the bus,
// and for each query how its reply becomes its outputs, after a time-out too.

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

#include "driver_fixture.h"

namespace driver_test {
namespace {

using Bytes = std::array<uint8_t, 8>;
// NaN and infinity show how non-finite floats land in the integer fields of the control frames.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Copies the eight data bytes into a std::array, so that a frame's whole data compares and prints
// in one EXPECT_EQ.
Bytes dataOf(const CANFrame& frame) {
  Bytes data;
  std::copy(std::begin(frame.data), std::end(frame.data), data.begin());
  return data;
}

// One command method, the call that triggers it and the single frame it must produce; data lists
// bytes from byte 0, and bytes not listed are zero by aggregate initialisation, so {} means eight
// zero bytes.
struct CommandRow {
  const char* name;
  std::function<ret_status_t(Driver&)> call;
  uint8_t command_id;
  // Whether the frame must be a remote frame; requestId folds this flag and command_id into the
  // expected identifier.
  bool remote;
  uint8_t dlc;
  Bytes data;
};

// Lets gtest print a failing row by its name instead of dumping the std::function and the bytes.
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

// Each CommandRow runs against the DriverOnBus fixture's driver and device, and the frames it
// sends are read back through requests().
class DriverCommandFrames : public DriverOnBus, public ::testing::WithParamInterface<CommandRow> {};

// Each row must return RETURN_OK and leave exactly one frame whose id, dlc and all eight data
// bytes match the row, so bytes past dlc must be zero as well.
TEST_P(DriverCommandFrames, SendsExactlyOneFrame) {
  const CommandRow& row = GetParam();
  // Float-to-integer fields truncate toward zero: -3.7f in setTorqueRampControl goes out as -3 (FD
  // FF), while the NaN row and the 3e9f and infinity row put 0 in those fields.
  EXPECT_EQ(row.call(driver), RETURN_OK);
  // In setOpenLoopVelocityControl 12.34f goes out as 0x7B = 123, in setOpenLoopPositionControl
  // 5.55f as 0x37 = 55, and setPositionControlWithFeedForward sends -0.5f as 0xFFCE = -50.
  const std::vector<CANFrame> sent = requests();
  // setStartupConfigs packs its three flags into bits 0, 1 and 2 of one byte, so (true, false,
  // true) gives 0x05; configureOutputEncoder always sets bit 1 and takes bit 0 from the flag,
  // giving 0x03 or 0x02.
  ASSERT_EQ(sent.size(), 1u);
  // Only emergencyStop is expected as a remote frame among these commands; every other row sends a
  // data frame.
  EXPECT_EQ(sent[0].id, requestId(row.command_id, row.remote));
  // dlc is checked apart from the bytes: setCurrentControllerBandwidth declares 8 while filling
  // only four, and both disable rows for thermal limit and brake resistor send dlc 5 with every
  // byte zero.
  EXPECT_EQ(sent[0].dlc, row.dlc);
  // Fields are little-endian: setRegenCurrentTripLevel(0.5f), bits 3F000000, expects 00 00 00 3F,
  // and 300 = 0x012C in enableMotorThermalLimit gives 2C 01 before the enable byte.
  EXPECT_EQ(dataOf(sent[0]), row.data);
}

// Floats used below: 0.5 = 3F000000, 1.0 = 3F800000, -1.0 = BF800000,
// 2.0 = 40000000, 2.5 = 40200000, 4.0 = 40800000, 10.0 = 41200000,
// 20.0 = 41A00000, 100.0 = 42C80000, 10000.0 = 461C4000.
const CommandRow kCommandRows[] = {
    // Shared with the actuator
    {"setNodeId", [](Driver& d) { return d.setNodeId(5); }, 9, false, 5, {5}},
    {"setDeviceToIdle", [](Driver& d) { return d.setDeviceToIdle(); }, 7, false, 0, {}},
    {"setDeviceToActive", [](Driver& d) { return d.setDeviceToActive(); }, 8, false, 0, {}},
    {"emergencyStop", [](Driver& d) { return d.emergencyStop(); }, 126, true, 8, {}},
    {"setDCBusTripLevels",
     [](Driver& d) { return d.setDCBusTripLevels(1.0f, 2.0f); },
     11,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}},
    {"setRegenCurrentTripLevel",
     [](Driver& d) { return d.setRegenCurrentTripLevel(0.5f); },
     15,
     false,
     4,
     {0x00, 0x00, 0x00, 0x3F}},
    {"enableMotorThermalLimit",
     [](Driver& d) { return d.enableMotorThermalLimit(300); },
     39,
     false,
     5,
     {0x2C, 0x01, 0x01, 0x00, 0x00}},
    {"disableMotorThermalLimit",
     [](Driver& d) { return d.disableMotorThermalLimit(); },
     39,
     false,
     5,
     {}},
    {"setPositionControllerGain",
     [](Driver& d) { return d.setPositionControllerGain(2.0f); },
     27,
     false,
     4,
     {0x00, 0x00, 0x00, 0x40}},
    {"setVelocityControllerGains",
     [](Driver& d) { return d.setVelocityControllerGains(0.5f, -1.0f); },
     29,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF}},
    {"setCurrentControllerBandwidth",
     [](Driver& d) { return d.setCurrentControllerBandwidth(4.0f); },
     31,
     false,
     8,
     {0x00, 0x00, 0x80, 0x40}},
    {"setMotorEncoderBandwidth",
     [](Driver& d) { return d.setMotorEncoderBandwidth(0.5f); },
     34,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F}},
    {"runCalibrationSequence",
     [](Driver& d) { return d.runCalibrationSequence(); },
     56,
     false,
     0,
     {}},
    {"setCurrentFilter",
     [](Driver& d) { return d.setCurrentFilter(1.0f); },
     41,
     false,
     4,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setEncoderDataFilter",
     [](Driver& d) { return d.setEncoderDataFilter(2.0f); },
     43,
     false,
     4,
     {0x00, 0x00, 0x00, 0x40}},
    {"setPositionControl",
     [](Driver& d) { return d.setPositionControl(1.0f, -1.5f); },
     97,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0x00, 0x00}},
    {"setVelocityControl",
     [](Driver& d) { return d.setVelocityControl(2.5f); },
     98,
     false,
     8,
     {0x00, 0x00, 0x20, 0x40}},
    {"setVelocityRampControl",
     [](Driver& d) { return d.setVelocityRampControl(2.5f, 1.0f); },
     98,
     false,
     8,
     {0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x80, 0x3F}},
    {"setTorqueControl",
     [](Driver& d) { return d.setTorqueControl(1.0f, 0.5f); },
     99,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F}},
    {"setPositionControlWithFeedForward",
     [](Driver& d) { return d.setPositionControlWithFeedForward(0.0f, 100.0f, -0.5f); },
     100,
     false,
     8,
     {0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0xCE, 0xFF}},
    {"setVelocityControlWithFeedForward",
     [](Driver& d) { return d.setVelocityControlWithFeedForward(-1.0f, 2.0f); },
     101,
     false,
     8,
     {0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x40}},
    {"setTrapezoidalTrajectoryControl",
     [](Driver& d) { return d.setTrapezoidalTrajectoryControl(1.0f, 2.0f, 2.55f, 30.0f); },
     102,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x02, 0x00, 0x19, 0x2C}},
    {"setScurveTrajectoryControl",
     [](Driver& d) { return d.setScurveTrajectoryControl(1.0f, 2.0f, 2.55f, 30.0f); },
     103,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0x02, 0x00, 0x19, 0x2C}},
    {"saveConfigurations", [](Driver& d) { return d.saveConfigurations(); }, 114, false, 0, {}},
    {"eraseConfigurations", [](Driver& d) { return d.eraseConfigurations(); }, 115, false, 0, {}},
    // Shared under the drive's own names
    {"clearDriverErrors", [](Driver& d) { return d.clearDriverErrors(); }, 111, false, 0, {}},
    {"rebootDriver", [](Driver& d) { return d.rebootDriver(); }, 113, false, 0, {}},
    {"setCurrentPositionToZero",
     [](Driver& d) { return d.setCurrentPositionToZero(); },
     36,
     false,
     8,
     {}},
    // Motor, gearbox, thermistor and start-up configuration
    {"setMotorParameters",
     [](Driver& d) { return d.setMotorParameters(7, 100, 20.0f); },
     17,
     false,
     8,
     {0x07, 0x64, 0x00, 0x00, 0x00, 0xA0, 0x41, 0x00}},
    {"setMotorParameters_Widest",
     [](Driver& d) { return d.setMotorParameters(255, 65535, -1.0f); },
     17,
     false,
     8,
     {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xBF, 0x00}},
    {"setMotorCalibrationParameters",
     [](Driver& d) { return d.setMotorCalibrationParameters(0.5f, 2.0f); },
     19,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x40}},
    {"setGearBoxParameters",
     [](Driver& d) { return d.setGearBoxParameters(4.0f); },
     23,
     false,
     8,
     {0x00, 0x00, 0x80, 0x40}},
    {"setMotorThermistorParameters",
     [](Driver& d) { return d.setMotorThermistorParameters(10000.0f, 3950); },
     38,
     false,
     8,
     {0x00, 0x40, 0x1C, 0x46, 0x6E, 0x0F, 0x00, 0x00}},
    {"setStartupConfigs",
     [](Driver& d) { return d.setStartupConfigs(true, false, true); },
     45,
     false,
     1,
     {0x05}},
    {"setStartupConfigs_Matching",
     [](Driver& d) { return d.setStartupConfigs(false, true, false); },
     45,
     false,
     1,
     {0x02}},
    {"setMotorPhaseParameters",
     [](Driver& d) { return d.setMotorPhaseParameters(0.5f, -1.0f); },
     49,
     false,
     8,
     {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF}},
    {"setMotorTorqueLimit",
     [](Driver& d) { return d.setMotorTorqueLimit(2.5f); },
     50,
     false,
     4,
     {0x00, 0x00, 0x20, 0x40}},
    {"setMotorType", [](Driver& d) { return d.setMotorType(3); }, 52, false, 1, {0x03}},
    {"setCurrentPositionAs",
     [](Driver& d) { return d.setCurrentPositionAs(-1.0f); },
     6,
     false,
     4,
     {0x00, 0x00, 0x80, 0xBF}},
    // Brake resistor
    {"enableBrakeResistor",
     [](Driver& d) { return d.enableBrakeResistor(10.0f); },
     13,
     false,
     8,
     {0x00, 0x00, 0x20, 0x41, 0x01, 0x00, 0x00, 0x00}},
    {"disableBrakeResistor", [](Driver& d) { return d.disableBrakeResistor(); }, 13, false, 5, {}},
    // Encoders
    {"configureMotorEncoder",
     [](Driver& d) { return d.configureMotorEncoder(9, 16384, true); },
     21,
     false,
     8,
     {0x09, 0x00, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00}},
    {"configureMotorEncoder_Negative",
     [](Driver& d) { return d.configureMotorEncoder(1, -2, false); },
     21,
     false,
     8,
     {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
    {"configureOutputEncoder",
     [](Driver& d) { return d.configureOutputEncoder(9, 16384, true); },
     25,
     false,
     8,
     {0x09, 0x00, 0x40, 0x00, 0x00, 0x03, 0x00, 0x00}},
    {"configureOutputEncoder_NoIndex",
     [](Driver& d) { return d.configureOutputEncoder(2, 0x7FFFFFFF, false); },
     25,
     false,
     8,
     {0x02, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x00, 0x00}},
    {"disableOutputEncoder", [](Driver& d) { return d.disableOutputEncoder(); }, 25, false, 8, {}},
    {"runEncoderIndexSearch",
     [](Driver& d) { return d.runEncoderIndexSearch(); },
     54,
     false,
     0,
     {}},
    {"runEncoderMatching", [](Driver& d) { return d.runEncoderMatching(); }, 55, false, 0, {}},
    {"runEncoderCalibration",
     [](Driver& d) { return d.runEncoderCalibration(); },
     57,
     false,
     0,
     {}},
    // MAxxx registers: selector bit 0, register bits 1-8, value bits 9-16
    {"setMAxxxSPIRegister",
     [](Driver& d) { return d.setMAxxxSPIRegister(true, 14, 0xAB); },
     47,
     false,
     3,
     {0x1D, 0x56, 0x01}},
    {"setMAxxxSPIRegister_Widest",
     [](Driver& d) { return d.setMAxxxSPIRegister(true, 255, 255); },
     47,
     false,
     3,
     {0xFF, 0xFF, 0x01}},
    {"setMAxxxSPIRegister_MotorSensor",
     [](Driver& d) { return d.setMAxxxSPIRegister(false, 0x80, 0x01); },
     47,
     false,
     3,
     {0x00, 0x03, 0x00}},
    {"setMAxxxBCTValue",
     [](Driver& d) { return d.setMAxxxBCTValue(true, 0x80); },
     47,
     false,
     3,
     {0x05, 0x00, 0x01}},
    {"setMAxxxTrimmingSettings_Bit0",
     [](Driver& d) { return d.setMAxxxTrimmingSettings(false, true, false); },
     47,
     false,
     3,
     {0x06, 0x02, 0x00}},
    {"setMAxxxTrimmingSettings_Both",
     [](Driver& d) { return d.setMAxxxTrimmingSettings(true, true, true); },
     47,
     false,
     3,
     {0x07, 0x06, 0x00}},
    {"setMAxxxTrimmingSettings_Bit1",
     [](Driver& d) { return d.setMAxxxTrimmingSettings(false, false, true); },
     47,
     false,
     3,
     {0x06, 0x04, 0x00}},
    {"setMAxxxFilterWindow",
     [](Driver& d) { return d.setMAxxxFilterWindow(false, 0xFF); },
     47,
     false,
     3,
     {0x1C, 0xFE, 0x01}},
    // Control modes: 0.5 / 0.001 in single precision is 499.99997, sent as 499
    {"setTorqueRampControl",
     [](Driver& d) { return d.setTorqueRampControl(1.0f, 0.5f, -3.7f); },
     104,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F, 0xF3, 0x01, 0xFD, 0xFF}},
    {"setTorqueRampControl_NaN",
     [](Driver& d) { return d.setTorqueRampControl(kNaN, kNaN, kNaN); },
     104,
     false,
     8,
     {0x00, 0x00, 0xC0, 0x7F}},
    {"setSensorlessVelocityControl",
     [](Driver& d) { return d.setSensorlessVelocityControl(100.0f, 2.9f, 1.25f); },
     105,
     false,
     8,
     {0x00, 0x00, 0xC8, 0x42, 0x02, 0x00, 0x0C, 0x00}},
    {"setSensorlessVelocityControl_OutOfRange",
     [](Driver& d) { return d.setSensorlessVelocityControl(1.0f, 3e9f, kInf); },
     105,
     false,
     8,
     {0x00, 0x00, 0x80, 0x3F}},
    {"setOpenLoopPositionControl",
     [](Driver& d) { return d.setOpenLoopPositionControl(100, -100, 3, 5.55f); },
     106,
     false,
     8,
     {0x64, 0x00, 0x9C, 0xFF, 0x03, 0x00, 0x37, 0x00}},
    {"setOpenLoopPositionControl_NaN",
     [](Driver& d) { return d.setOpenLoopPositionControl(-1, 0, 32767, kNaN); },
     106,
     false,
     8,
     {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00}},
    {"setOpenLoopVelocityControl",
     [](Driver& d) { return d.setOpenLoopVelocityControl(1, -2, 12.34f); },
     107,
     false,
     8,
     {0x01, 0x00, 0xFE, 0xFF, 0x7B, 0x00, 0x00, 0x00}},
    // Device
    {"setCANBaudRate",
     [](Driver& d) { return d.setCANBaudRate(BAUDRATE_500K); },
     58,
     false,
     4,
     {0x20, 0xA1, 0x07, 0x00}},
    {"setCANBaudRate_10K",
     [](Driver& d) { return d.setCANBaudRate(BAUDRATE_10K); },
     58,
     false,
     4,
     {0x10, 0x27, 0x00, 0x00}},
    {"setCANBaudRate_1M",
     [](Driver& d) { return d.setCANBaudRate(BAUDRATE_1M); },
     58,
     false,
     4,
     {0x40, 0x42, 0x0F, 0x00}},
    {"enterDFUMode", [](Driver& d) { return d.enterDFUMode(); }, 127, false, 0, {}},
};

// Row names become test names, so each must be unique and made of letters, digits and underscores
// only; for the MAxxx rows, (true, 14, 0xAB) packs 1 + 28 + 0x15600 = 0x1561D, sent as 1D 56 01.
INSTANTIATE_TEST_SUITE_P(Table, DriverCommandFrames, ::testing::ValuesIn(kCommandRows),
                         [](const auto& info) { return std::string(info.param.name); });

// One query, its request and the reply the drive gives; the outputs as text.
struct QueryRow {
  const char* name;
  // Runs the query and renders its status and outputs as one string, so queries with any number of
  // outputs compare alike.
  std::function<std::string(Driver&)> describe;
  uint8_t command_id;
  SimulatedDevice::Payload reply;
  const char* outputs;  // "status out1 out2 ..."
  // The defaults describe a plain query: a remote frame of dlc 8 with eight zero data bytes;
  // register reads override all three with a two-byte data frame.
  bool remote = true;
  uint8_t dlc = 8;
  Bytes request{};
};

// Turns a member pointer into a plain function that fits the describe field; describeQuery
// supplies the outputs and formats them.
template <auto Query>
std::string run(Driver& driver) {
  return describeQuery(driver, Query);
}

// The register reads take their inputs before the outputs.
template <typename First, typename Second>
std::function<std::string(Driver&)> readRegister(ret_status_t (Driver::*query)(bool, uint8_t,
                                                                               First*, Second*),
                                                 bool selector, uint8_t reg) {
  // selector and reg are copied into the closure; both outputs start value-initialised, at zero.
  return [=](Driver& driver) {
    First first{};
    Second second{};
    const ret_status_t status = (driver.*query)(selector, reg, &first, &second);
    // For the SPI register read, byte 0 of the reply becomes the value and bit 0 of byte 1 the
    // flag, so {0x00, 0xFE} prints 0 0 after the status.
    return describeResult(status, first, second);
  };
}

// For reads whose register is fixed by the method, only the selector comes first; one output per
// remaining parameter is held in a tuple.
template <typename... Out>
std::function<std::string(Driver&)> readNamedRegister(ret_status_t (Driver::*query)(bool, Out*...),
                                                      bool selector) {
  // The request names the method's own register: getMAxxxBCTValue asks for register 2 (04 00 or 05
  // 00 by selector), the trimming read register 3 and the filter window register 14 (1C 00).
  return [=](Driver& driver) {
    std::tuple<Out...> outputs{};
    const ret_status_t status =
        std::apply([&](Out&... out) { return (driver.*query)(selector, &out...); }, outputs);
    // getMAxxxTrimmingSettings splits byte 0 into bits 0 and 1 ahead of the flag, so FD prints 1 0
    // 0.
    return std::apply([&](const Out&... out) { return describeResult(status, out...); }, outputs);
  };
}

void PrintTo(const QueryRow& row, std::ostream* out) { *out << row.name; }

class DriverQueries : public DriverOnBus, public ::testing::WithParamInterface<QueryRow> {};

// The device is primed with the reply before the call, so the query gets its answer within its
// wait.
TEST_P(DriverQueries, SendsRequestAndDecodesReply) {
  const QueryRow& row = GetParam();
  // getMotorThermistorConfiguration reads the resistance from bytes 0-3, beta 0x0F6E = 3950 from
  // bytes 4-5, upper 100 from byte 6 and enabled from bit 0 of byte 7, then derives lower 90.
  device.setReply(row.command_id, row.reply);
  // getBrakeResistorState prints bit 0 of the upper word, the float from the lower word, then bits
  // 1 and 2: flags 0xFFFFFFF2 with 2.5 give 0 2.5 1 0.
  EXPECT_EQ(row.describe(driver), row.outputs);
  // Single-byte states read bits 0 to 2 of byte 0, so getMotorEncoderState turns 0x05 into 1 0 1
  // and 0xFA into 0 1 0.
  const std::vector<CANFrame> sent = requests();
  // getMotorEncoderConfiguration reads a signed 32-bit count, FE FF FF FF = -2, and its flag from
  // bit 0 of byte 5, so 0xFE gives 0.
  ASSERT_EQ(sent.size(), 1u);
  // remote defaults to true, so the two-byte register reads are the rows that expect a data frame.
  EXPECT_EQ(sent[0].id, requestId(row.command_id, row.remote));
  EXPECT_EQ(sent[0].dlc, row.dlc);
  // Register reads carry selector | register << 1 here, so (false, 255) expects FE 01; plain
  // queries expect eight zeros.
  EXPECT_EQ(dataOf(sent[0]), row.request);
}

// Returns uint64_t so the float's bits can be ORed with 64-bit constants, filling the low 32 bits
// under fields set in the upper half.
uint64_t bitsOf(float value) { return floatBits(value); }

// Multi-byte fields decode little-endian: 34 12 gives firmware patch 4660 and 02 01 gives
// controller mode 258; getMotorPhaseCurrents derives its first output as the negated sum of both
// floats, 1.5 and -0.5 giving -1; getFirmwareCommit yields seven characters of its eight bytes.
const QueryRow kQueryRows[] = {
    // Shared with the actuator
    {"getHardwareVersion",
     run<&Driver::getHardwareVersion>,
     3,
     {1, 2, 3, 4, 9, 9, 9, 9},
     "0 1 2 3 4"},
    {"getFirmwareVersion", run<&Driver::getFirmwareVersion>, 4, {1, 2, 0x34, 0x12}, "0 1 2 4660"},
    {"getFirmwareCommit",
     run<&Driver::getFirmwareCommit>,
     5,
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
     "0 abcdefg"},
    {"getNodeId", run<&Driver::getNodeId>, 10, payloadOf(0x12345678), "0 305419896"},
    {"getControllerState", run<&Driver::getControllerState>, 80, {7, 9}, "0 7"},
    {"getControllerMode", run<&Driver::getControllerMode>, 89, {0x02, 0x01, 9}, "0 258"},
    {"getMotorState", run<&Driver::getMotorState>, 81, {0x02}, "0 0 1"},
    {"getCANCommunicationStatus", run<&Driver::getCANCommunicationStatus>, 88, {0x01}, "0 1 0"},
    {"getDriverFault", run<&Driver::getDriverFault>, 95, payloadOf(0xFFFFFFFFDEADBEEF),
     "0 3735928559"},
    {"getDCBusTripLevels", run<&Driver::getDCBusTripLevels>, 12, floats(1.5f, -0.5f), "0 1.5 -0.5"},
    {"getRegenCurrentTripLevel", run<&Driver::getRegenCurrentTripLevel>, 16, floats(2.25f),
     "0 2.25"},
    {"getPositionControllerGain", run<&Driver::getPositionControllerGain>, 28, floats(3.0f), "0 3"},
    {"getVelocityControllerGains", run<&Driver::getVelocityControllerGains>, 30,
     floats(0.25f, 8.0f), "0 0.25 8"},
    {"getCurrentControllerBandwidth", run<&Driver::getCurrentControllerBandwidth>, 32,
     floats(1000.0f), "0 1000"},
    {"getCurrentControllerGains", run<&Driver::getCurrentControllerGains>, 33,
     floats(-2.0f, 0.125f), "0 -2 0.125"},
    {"getMotorEncoderBandwidth", run<&Driver::getMotorEncoderBandwidth>, 35, floats(6.5f), "0 6.5"},
    {"getZeroPosition", run<&Driver::getZeroPosition>, 37, floats(-3.25f), "0 -3.25"},
    {"getCurrentFilter", run<&Driver::getCurrentFilter>, 42, floats(0.75f), "0 0.75"},
    {"getEncoderDataFilter", run<&Driver::getEncoderDataFilter>, 44, floats(12.0f), "0 12"},
    {"getOutputPosition", run<&Driver::getOutputPosition>, 60, floats(1.0f, 99.0f), "0 1"},
    {"getOutputVelocity", run<&Driver::getOutputVelocity>, 61, floats(2.0f), "0 2"},
    {"getOutputAcceleration", run<&Driver::getOutputAcceleration>, 62, floats(3.0f), "0 3"},
    {"getOutputTorque", run<&Driver::getOutputTorque>, 63, floats(4.0f), "0 4"},
    {"getMotorPosition", run<&Driver::getMotorPosition>, 64, floats(5.0f), "0 5"},
    {"getMotorVelocity", run<&Driver::getMotorVelocity>, 65, floats(6.0f), "0 6"},
    {"getMotorAcceleration", run<&Driver::getMotorAcceleration>, 66, floats(7.0f), "0 7"},
    {"getMotorTorque", run<&Driver::getMotorTorque>, 67, floats(-8.0f), "0 -8"},
    {"getMotorTemperature", run<&Driver::getMotorTemperature>, 68, floats(40.5f, 60.25f), "0 40.5"},
    {"getDriverTemperature", run<&Driver::getDriverTemperature>, 68, floats(40.5f, 60.25f),
     "0 60.25"},
    {"getMotorPhaseCurrents", run<&Driver::getMotorPhaseCurrents>, 69, floats(1.5f, -0.5f),
     "0 -1 1.5 -0.5"},
    {"getBusVoltage", run<&Driver::getBusVoltage>, 70, floats(24.0f, 3.5f), "0 24"},
    {"getBusCurrent", run<&Driver::getBusCurrent>, 70, floats(24.0f, 3.5f), "0 3.5"},
    {"getIdqCurrents", run<&Driver::getIdqCurrents>, 71, floats(0.25f, -0.75f), "0 0.25 -0.75"},
    {"getDCCalibPhaseCurrents", run<&Driver::getDCCalibPhaseCurrents>, 73, floats(1.5f, -0.5f),
     "0 -1 1.5 -0.5"},
    {"getMotorPhaseParameters", run<&Driver::getMotorPhaseParameters>, 85, floats(0.125f, 0.0005f),
     "0 0.125 0.0005"},
    {"getTrajectoryDoneStatus", run<&Driver::getTrajectoryDoneStatus>, 84, {0x01}, "0 1"},
    {"getMotorEncoderRawData", run<&Driver::getMotorEncoderRawData>, 86, payloadOf(0xFFFFFFFB),
     "0 -5"},
    {"getOutputEncoderRawData", run<&Driver::getOutputEncoderRawData>, 87, payloadOf(7), "0 7"},
    // The drive's own layouts of ids shared with the actuator
    {"getMotorThermistorConfiguration", run<&Driver::getMotorThermistorConfiguration>, 40,
     payloadOf(0x01640F6E00000000 | bitsOf(10000.0f)), "0 1 10000 3950 100 90"},
    {"getMotorThermistorConfiguration_Wraps", run<&Driver::getMotorThermistorConfiguration>, 40,
     payloadOf(0xFE05000000000000), "0 0 0 0 5 251"},
    {"getMotorEncoderState", run<&Driver::getMotorEncoderState>, 82, {0x05}, "0 1 0 1"},
    {"getMotorEncoderState_Middle", run<&Driver::getMotorEncoderState>, 82, {0xFA}, "0 0 1 0"},
    {"getOutputEncoderState", run<&Driver::getOutputEncoderState>, 83, {0x02}, "0 0 1"},
    {"getOutputEncoderState_First", run<&Driver::getOutputEncoderState>, 83, {0x01}, "0 1 0"},
    // Error codes 0 to 40 and 255 pass; anything else is UNKNOWN_ERROR
    {"getErrorCode_None", run<&Driver::getErrorCode>, 96, payloadOf(0), "0 0"},
    {"getErrorCode_Hall", run<&Driver::getErrorCode>, 96, payloadOf(30), "0 30"},
    {"getErrorCode_Reserved40", run<&Driver::getErrorCode>, 96, payloadOf(40), "0 40"},
    {"getErrorCode_41", run<&Driver::getErrorCode>, 96, payloadOf(41), "0 255"},
    {"getErrorCode_254", run<&Driver::getErrorCode>, 96, payloadOf(254), "0 255"},
    {"getErrorCode_255", run<&Driver::getErrorCode>, 96, payloadOf(255), "0 255"},
    {"getErrorCode_256", run<&Driver::getErrorCode>, 96, payloadOf(256), "0 255"},
    {"getErrorCode_Max", run<&Driver::getErrorCode>, 96, payloadOf(0xFFFFFFFF), "0 255"},
    // Drive only
    {"getBrakeResistorState", run<&Driver::getBrakeResistorState>, 14,
     payloadOf(0x0000000100000000 | bitsOf(10.0f)), "0 1 10 0 0"},
    {"getBrakeResistorState_Flags", run<&Driver::getBrakeResistorState>, 14,
     payloadOf(0xFFFFFFF200000000 | bitsOf(2.5f)), "0 0 2.5 1 0"},
    {"getBrakeResistorState_LastFlag", run<&Driver::getBrakeResistorState>, 14,
     payloadOf(0x0000000400000000), "0 0 0 0 1"},
    {"getBrakeCurrent", run<&Driver::getBrakeCurrent>, 72, floats(1.5f, 2.5f), "0 1.5"},
    {"getMotorParameters",
     run<&Driver::getMotorParameters>,
     18,
     {0x07, 0x64, 0x00, 0x00, 0x00, 0xA0, 0x41, 0xFF},
     "0 7 100 20"},
    {"getMotorCalibrationParameters", run<&Driver::getMotorCalibrationParameters>, 20,
     floats(0.5f, 2.0f), "0 0.5 2"},
    {"getGearBoxParameters", run<&Driver::getGearBoxParameters>, 24, floats(6.0f), "0 6"},
    {"getMotorEncoderConfiguration",
     run<&Driver::getMotorEncoderConfiguration>,
     22,
     {0x09, 0x00, 0x40, 0x00, 0x00, 0x01},
     "0 9 16384 1"},
    {"getMotorEncoderConfiguration_Negative",
     run<&Driver::getMotorEncoderConfiguration>,
     22,
     {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF},
     "0 1 -2 0"},
    {"getOutputEncoderConfiguration",
     run<&Driver::getOutputEncoderConfiguration>,
     26,
     {0x09, 0x00, 0x40, 0x00, 0x00, 0x03},
     "0 9 16384 1"},
    {"getStartupConfigs", run<&Driver::getStartupConfigs>, 46, {0x05}, "0 1 0 1"},
    {"getStartupConfigs_Matching", run<&Driver::getStartupConfigs>, 46, {0xFA}, "0 0 1 0"},
    {"getMotorTorqueLimit", run<&Driver::getMotorTorqueLimit>, 51, floats(2.5f), "0 2.5"},
    {"getMotorType", run<&Driver::getMotorType>, 53, {3, 9}, "0 3"},
    {"getHallEncoderState", run<&Driver::getHallEncoderState>, 74, {0x06, 0xFF}, "0 6"},
    {"getCANBaudRate_250K", run<&Driver::getCANBaudRate>, 59, payloadOf(250000), "0 5"},
    {"getCANBaudRate_10K", run<&Driver::getCANBaudRate>, 59, payloadOf(10000), "0 0"},
    {"getCANBaudRate_1M", run<&Driver::getCANBaudRate>, 59, payloadOf(1000000), "0 8"},
    {"getCANBaudRate_Unlisted", run<&Driver::getCANBaudRate>, 59, payloadOf(300000), "0 -1"},
    {"getCANBaudRate_TopBit", run<&Driver::getCANBaudRate>, 59, payloadOf(0x80000000 + 10000),
     "0 -1"},
    // Register reads: data frames of two bytes, every reply under id 48
    {"getMAxxxSPIRegister",
     readRegister(&Driver::getMAxxxSPIRegister, true, 14),
     48,
     {0xAB, 0x01},
     "0 171 1",
     false,
     2,
     {0x1D, 0x00}},
    {"getMAxxxSPIRegister_Widest",
     readRegister(&Driver::getMAxxxSPIRegister, false, 255),
     48,
     {0x00, 0xFE},
     "0 0 0",
     false,
     2,
     {0xFE, 0x01}},
    {"getMAxxxBCTValue_MotorSensor",
     readNamedRegister(&Driver::getMAxxxBCTValue, false),
     48,
     {0x80, 0x01},
     "0 128 1",
     false,
     2,
     {0x04, 0x00}},
    {"getMAxxxBCTValue_OutputSensor",
     readNamedRegister(&Driver::getMAxxxBCTValue, true),
     48,
     {0x7F},
     "0 127 0",
     false,
     2,
     {0x05, 0x00}},
    {"getMAxxxTrimmingSettings_Bit1",
     readNamedRegister(&Driver::getMAxxxTrimmingSettings, true),
     48,
     {0x02, 0x01},
     "0 0 1 1",
     false,
     2,
     {0x07, 0x00}},
    {"getMAxxxTrimmingSettings_Bit0",
     readNamedRegister(&Driver::getMAxxxTrimmingSettings, false),
     48,
     {0xFD},
     "0 1 0 0",
     false,
     2,
     {0x06, 0x00}},
    {"getMAxxxFilterWindow",
     readNamedRegister(&Driver::getMAxxxFilterWindow, false),
     48,
     {0x20, 0xFF},
     "0 32 1",
     false,
     2,
     {0x1C, 0x00}},
};

// getErrorCode tests the whole 32-bit value, so 256, whose low byte is 0, still becomes 255;
// getCANBaudRate maps 10000 to 0, 250000 to 5 and 1000000 to 8, and even 10000 with the top bit
// set to -1.
INSTANTIATE_TEST_SUITE_P(Table, DriverQueries, ::testing::ValuesIn(kQueryRows),
                         [](const auto& info) { return std::string(info.param.name); });

// What each query gives when the drive stays silent, its outputs starting at
// zero as the Python wrappers start them: computed outputs are written anyway.
struct SilentRow {
  const char* name;
  // Makes the call with outputs starting at zero, through describeQuery or the register readers.
  std::function<std::string(Driver&)> describe;
  // Status 2, the time-out, then the outputs as the call left them.
  const char* outputs;
};

void PrintTo(const SilentRow& row, std::ostream* out) { *out << row.name; }

class DriverSilent : public DriverOnBus, public ::testing::WithParamInterface<SilentRow> {};

// With the device silent every query times out, yet computed outputs are written: lower becomes 0
// - 10 = 246 in uint8_t, the rate -1, and the first phase current -(0 + 0), printed -0.
TEST_P(DriverSilent, TimesOutWithOutputsAsGiven) {
  device.setSilent(true);
  // Outputs without a computed value stay at zero, such as getErrorCode's code and all eight Hall
  // counts.
  EXPECT_EQ(GetParam().describe(driver), GetParam().outputs);
}

const SilentRow kSilentRows[] = {
    {"getCANBaudRate", run<&Driver::getCANBaudRate>, "2 -1"},
    {"getErrorCode", run<&Driver::getErrorCode>, "2 0"},
    {"getMotorThermistorConfiguration", run<&Driver::getMotorThermistorConfiguration>,
     "2 0 0 0 0 246"},
    {"getMAxxxTrimmingSettings", readNamedRegister(&Driver::getMAxxxTrimmingSettings, true),
     "2 0 0 0"},
    {"getMAxxxSPIRegister", readRegister(&Driver::getMAxxxSPIRegister, true, 3), "2 0 0"},
    {"getBrakeResistorState", run<&Driver::getBrakeResistorState>, "2 0 0 0 0"},
    {"getHallEncoderStateCounts", run<&Driver::getHallEncoderStateCounts>, "2 0 0 0 0 0 0 0 0"},
    {"getMotorPhaseCurrents", run<&Driver::getMotorPhaseCurrents>, "2 -0 0 0"},
    {"getFirmwareCommit", run<&Driver::getFirmwareCommit>, "2 \\x00\\x00\\x00\\x00\\x00\\x00\\x00"},
};

// Names become test names here too, so they must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Table, DriverSilent, ::testing::ValuesIn(kSilentRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace driver_test
