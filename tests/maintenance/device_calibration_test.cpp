// The calibration through a real Driver and Palric on the loopback bus, with
// simulated sensors behind the simulated devices' position and register
// commands, on a manual clock shared by the routine and the sensors.

#include "maintenance/device_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/driver.h"
#include "devices/palric.h"
#include "support/loopback_interface.h"
#include "support/simulated_angle_sensor.h"
#include "support/simulated_device.h"
#include "support/simulated_drive_peers.h"
#include "support/wait_until.h"

namespace offaxis {
namespace {

// Node id shared by the simulated device and by the Driver or Palric under test; the registry wait
// checks this node.
constexpr uint32_t kNode = 7;
// Whole lines the routines print; tests compare them with one trailing newline added.
const char* const kIncompatible =
    "Incompatible encoder has been configured. Please use either MA702, MA732 or MA600";
const char* const kUnreadable =
    "The encoder configuration could not be read from the drive. Nothing written.";
const char* const kStopped =
    "The sensor gave no valid reading 50 times in a row. Calibration stopped.";

// Splits on '\n' with getline, so a trailing newline adds no empty last entry: "a\nb\n" gives two
// lines and empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps the text up to and including the first colon, so "Current error is: 1.5" becomes "Current
// error is:" while "Done." stays whole; this lets heading lists ignore the measured numbers.
std::string heading(const std::string& line) {
  const size_t colon = line.find(':');
  return colon == std::string::npos ? line : line.substr(0, colon + 1);
}

// Precondition: the line holds "is:" followed by a number, since std::stod throws
// std::invalid_argument when no number follows.
double errorIn(const std::string& line) { return std::stod(line.substr(line.find("is:") + 3)); }

// Register numbers in write order, with the written values dropped.
std::vector<uint8_t> regs(const std::vector<RegisterWrite>& writes) {
  std::vector<uint8_t> out;
  for (const RegisterWrite& w : writes) out.push_back(w.reg);
  return out;
}

// sequence({234, 234}, true) gives 2, 32..63, 3, 2, 32..63, 234, 234: 69 entries, with the second
// table at indices 35 to 66. sequence({}, false) gives the 35 entries up to that second 2.
std::vector<uint8_t> sequence(std::initializer_list<int> singles, bool table_after_bct) {
  // 2, 32..63, 3 of the setup, then the given singles around an optional table.
  std::vector<uint8_t> out = {2};
  for (int r = 32; r <= 63; ++r) out.push_back(static_cast<uint8_t>(r));
  out.push_back(3);
  // This 2 follows the setup in every sequence, so it sits at index 34, which the BCT checks read.
  out.push_back(2);
  if (table_after_bct) {
    for (int r = 32; r <= 63; ++r) out.push_back(static_cast<uint8_t>(r));
  }
  for (int r : singles) out.push_back(static_cast<uint8_t>(r));
  return out;
}

// Replies to `command` (numbered from 0) for which `wild` has a value carry
// that angle instead of the sensor's.
SimulatedDevice::Responder withWildAngles(SimulatedDevice::Responder healthy, uint8_t command,
                                          std::function<std::optional<float>(int)> wild) {
  // Held through a pointer because the lambda is not mutable and may be copied; each copy advances
  // the same count.
  auto replies = std::make_shared<int>(0);
  return [=](const CANFrame& request) {
    std::optional<SimulatedDevice::Payload> reply = healthy(request);
    // Other commands and unanswered requests pass unchanged and do not advance the count.
    if (request.getCommandId() != command || !reply) return reply;
    // The count advances for every matching reply, whether or not `wild` replaces its angle.
    if (const std::optional<float> angle = wild((*replies)++)) {
      // The angle is taken as a float in the first bytes of the reply payload.
      std::memcpy(reply->data(), &*angle, sizeof(float));
    }
    return reply;
  };
}

class OnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.initInterface("loopback"));
    device.setSynchronous(true);
    // Heartbeats every 50 ms keep the node seen as connected while a test runs.
    device.startHeartbeats(std::chrono::milliseconds(50));
    // An ASSERT in SetUp skips the test body when the bus or node never comes up.
    ASSERT_TRUE(waitForRegistry());
  }

  // Up (the first master heartbeat went out) and the node heard: before
  // that every reading fails at once, and 50 of them end the calibration.
  bool waitForRegistry() {
    return quarlo_test::waitUntil(
        [this] { return bus.isInterfaceUp() && bus.isDeviceConnected(kNode); });
  }

  // Each sensor reads time from the fixture's manual clock, so its angle moves only as the
  // routine's pacing sleeps; `wrap` is true in the Palric tests, which check unwrapping.
  std::unique_ptr<SimulatedAngleSensor> sensor(bool wrap) {
    return std::make_unique<SimulatedAngleSensor>([this] { return clock.now(); }, 360.0, wrap,
                                                  SimulatedAngleSensor::typicalError());
  }

  // The fake clock's pacing, with the bus going down (unplugged) once `sensor`
  // has had `writes` writes.
  Pacing downAfterWrites(const SimulatedAngleSensor& sensor, size_t writes) {
    // Keeps the clock's pacing and wraps only its sleep, so time still advances as before.
    Pacing pacing = clock.pacing();
    pacing.sleep = [this, &sensor, writes,
                    fake_sleep = pacing.sleep](std::chrono::milliseconds pause) {
      fake_sleep(pause);
      // The check runs only at sleeps, and the isInterfaceUp guard closes the bus once. `sensor`
      // is held by reference and must outlive the returned pacing.
      if (sensor.writes().size() == writes && bus.isInterfaceUp()) bus.closeInterface();
    };
    return pacing;
  }

  // Declared first, so it is built before the device that takes it and destroyed after it.
  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  ManualPacing clock;
};

class DriverCalibration : public OnBus {
 protected:
  // Built after the inherited members, so the bus it is given already exists.
  Driver driver{kNode, &bus};
};

TEST_F(DriverCalibration, CalibratesTheChosenEncodersSensor) {
  struct Case {
    const char* name;
    bool output;
    uint8_t type;
    std::vector<uint8_t> writes;
    std::vector<std::string> headings;
  };
  const Case cases[] = {
      {"MA600 on the output encoder",
       true,
       9,
       sequence({234, 234}, true),
       {"Got sample points", "Current error is:", "Current error after BCT optimisation is:",
        "Current error after BCT optimisation and Harmonic Compensation is:",
        "Saving configuration to MA600 IC.", "Done."}},
      {"MA7xx on the motor encoder",
       false,
       4,
       sequence({}, false),
       {"Got sample points",
        "Current error is:", "Current error after BCT optimisation is:", "Done."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both encoders get a sensor of the same type; only the one the `output` flag chooses may be
    // written.
    auto measured = sensor(false);
    auto other = sensor(false);
    SimulatedDriveSensors peer(c.output ? measured.get() : other.get(), c.type,
                               c.output ? other.get() : measured.get(), c.type);
    device.setResponder(peer.responder());
    std::ostringstream out;
    runDriverCalibration(driver, c.output, 360.0f, clock.pacing(), out);

    const auto lines = linesOf(out.str());
    std::vector<std::string> headings;
    for (const auto& line : lines) headings.push_back(heading(line));
    EXPECT_EQ(headings, c.headings);
    EXPECT_EQ(regs(measured->writes()), c.writes);
    EXPECT_TRUE(other->writes().empty());
    // One selector per expected write, each equal to `output`: no write went to the other encoder.
    EXPECT_EQ(peer.selectors(), std::vector<bool>(c.writes.size(), c.output));
    if (c.type == 9) {
      // lines[3] is the error after harmonic compensation, lines[2] after BCT; the test needs at
      // least a fourfold reduction.
      EXPECT_LT(errorIn(lines[3]), errorIn(lines[2]) / 4) << out.str();
      // The table went out as the register commands carried it.
      const auto writes = measured->writes();
      for (int k = 0; k < 32; ++k) {
        // writes[35..66] are the second table, so each register must end up holding what that
        // write carried.
        EXPECT_EQ(measured->reg(static_cast<uint8_t>(32 + k)), writes[35 + k].value);
      }
    }
  }
}

TEST_F(DriverCalibration, IncompatibleOrSilentEncoderWritesNothing) {
  struct Case {
    const char* name;
    uint8_t type;
    bool answers;
    bool up;
    const char* message;
  };
  const Case cases[] = {
      {"type 0", 0, true, true, kIncompatible},
      {"type 5", 5, true, true, kIncompatible},
      // A query that failed is not a wrong encoder.
      {"no answer", 9, false, true, kUnreadable},
      {"interface not up", 9, true, false, kUnreadable},  // last: it closes the bus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto measured = sensor(false);
    SimulatedDriveSensors peer(measured.get(), c.type, measured.get(), c.type);
    // Silent or not, the drive answers everything but the configuration queries.
    device.setResponder([healthy = peer.responder(), answers = c.answers](const CANFrame& request) {
      const uint8_t command = request.getCommandId();
      // Only commands 22 and 26 go unanswered; every other request still gets the healthy reply.
      return !answers && (command == 22 || command == 26) ? std::nullopt : healthy(request);
    });
    if (!c.up) bus.closeInterface();
    // Both encoders, and both the run and the clear, must print the same single line.
    for (const bool output : {true, false}) {
      std::ostringstream run_out, clear_out;
      runDriverCalibration(driver, output, 360.0f, clock.pacing(), run_out);
      clearDriverCalibration(driver, output, clock.pacing(), clear_out);
      EXPECT_EQ(run_out.str(), std::string(c.message) + "\n");
      EXPECT_EQ(clear_out.str(), std::string(c.message) + "\n");
    }
    EXPECT_TRUE(measured->writes().empty());
    // No sensor reading either: both routines stop before any reading.
    EXPECT_EQ(measured->readings(), 0);
  }
}

TEST_F(DriverCalibration, ASpeedNoShaftTurnsAtIsRefusedBeforeTheDriveIsAsked) {
  auto measured = sensor(false);
  SimulatedDriveSensors peer(measured.get(), 9, nullptr, 0);
  device.setResponder(peer.responder());
  // Cleared so that any frame found afterwards came from this run.
  bus.clearWritten();
  std::ostringstream out;
  runDriverCalibration(driver, true, std::nanf(""), clock.pacing(), out);
  EXPECT_EQ(out.str(),
            "Calibration speed nan deg/s refused: it must be finite and not 0. Nothing written.\n");
  // Not even a configuration query went out.
  EXPECT_TRUE(bus.written().empty());
}

TEST_F(DriverCalibration, AReadingTheShaftCannotHaveReachedIsAFailedReading) {
  // From 10 degrees at 360 degrees a second: the first pass reads from 10 to
  // about 1000, and one reply says 50000.
  ManualPacing near_zero(10.0 / 360.0);
  SimulatedAngleSensor measured([&near_zero] { return near_zero.now(); }, 360.0, false,
                                SimulatedAngleSensor::typicalError());
  SimulatedDriveSensors peer(&measured, 4, nullptr, 0);
  // Only reply number 100 to command 60 carries the impossible angle; every other reply is the
  // sensor's own.
  device.setResponder(withWildAngles(peer.responder(), 60, [](int n) {
    return n == 100 ? std::optional<float>(50000.0f) : std::nullopt;
  }));
  std::ostringstream out;
  runDriverCalibration(driver, true, 360.0f, near_zero.pacing(), out);
  const auto lines = linesOf(out.str());
  // Sample, initial error, BCT error and "Done.": one bad reading does not stop the run.
  ASSERT_EQ(lines.size(), 4u) << out.str();
  EXPECT_EQ(lines.back(), "Done.");
  ASSERT_EQ(regs(measured.writes()), sequence({}, false));
  // The last of the 35 writes is register 2; the test needs its value to be 0.
  EXPECT_EQ(measured.writes().back().value, 0) << "BCT";
}

TEST_F(DriverCalibration, ClearStopsAtTheFirstWriteThatDoesNotGoOut) {
  auto measured = sensor(false);
  SimulatedDriveSensors peer(nullptr, 0, measured.get(), 9);
  device.setResponder(peer.responder());
  // Clearing type 9 writes 2, 3, 32, 33, and so on; after 10 writes (2, 3, 32..39) the bus closes,
  // so register 40 is the first write that fails.
  const Pacing pacing = downAfterWrites(*measured, 10);
  std::ostringstream out;
  clearDriverCalibration(driver, false, pacing, out);
  EXPECT_EQ(out.str(), "Sensor register 40 could not be written. Clearing stopped.\n");
  EXPECT_EQ(measured->writes().size(), 10u);
}

TEST_F(DriverCalibration, ClearResetsTheRegistersOfEitherType) {
  for (const uint8_t type : {uint8_t{9}, uint8_t{4}}) {
    auto measured = sensor(false);
    SimulatedDriveSensors peer(nullptr, 0, measured.get(), type);
    device.setResponder(peer.responder());
    std::ostringstream out;
    clearDriverCalibration(driver, false, clock.pacing(), out);
    std::vector<uint8_t> expected = {2, 3};
    if (type == 9) {
      for (int r = 32; r <= 63; ++r) expected.push_back(static_cast<uint8_t>(r));
      expected.push_back(234);
      expected.push_back(234);
    }
    EXPECT_EQ(regs(measured->writes()), expected);
    // The last write is register 234 for type 9 and register 3 for type 4.
    EXPECT_EQ(measured->writes().back().value, type == 9 ? 1 : 0);
    EXPECT_EQ(peer.selectors(), std::vector<bool>(expected.size(), false));
    EXPECT_EQ(out.str(), "Done.\n");
  }
}

TEST_F(DriverCalibration, ADriveThatStopsAnsweringEndsThePass) {
  auto measured = sensor(false);
  SimulatedDriveSensors peer(measured.get(), 9, nullptr, 0);
  device.setResponder(peer.responder());
  Pacing pacing = clock.pacing();
  const auto fake_sleep = pacing.sleep;
  bool gone = false;
  pacing.sleep = [&](std::chrono::milliseconds pause) {
    fake_sleep(pause);
    // `gone` makes the unplugging happen once, since readings can stay at 700 over later sleeps
    // once replies stop.
    if (!gone && measured->readings() == 700) {
      // Unplugged: no replies and no heartbeats from here on.
      device.setSilent(true);
      device.stopHeartbeats();
      gone = true;
    }
  };
  std::ostringstream out;
  runDriverCalibration(driver, true, 360.0f, pacing, out);
  const auto lines = linesOf(out.str());
  // The run ends on kStopped with three lines, and the writes stop at the setup and register 2.
  ASSERT_EQ(lines.size(), 3u) << out.str();
  EXPECT_EQ(lines.back(), kStopped);
  EXPECT_EQ(regs(measured->writes()), sequence({}, false));
}

class PalricCalibration : public OnBus {
 protected:
  Palric encoder{kNode, &bus};
};

TEST_F(PalricCalibration, UnwrapsTheAngleAndWritesTheTable) {
  auto measured = sensor(true);
  // The Palric's sensor is served through its own responder.
  device.setResponder(encoderSensorResponder(*measured));
  std::ostringstream out;
  runPalricCalibration(encoder, 360.0f, clock.pacing(), out);
  const auto lines = linesOf(out.str());
  // Six lines, as in the MA600 driver case: sample points, three errors, saving and "Done.".
  ASSERT_EQ(lines.size(), 6u) << out.str();
  EXPECT_EQ(regs(measured->writes()), sequence({234, 234}, true));
  EXPECT_LT(errorIn(lines[3]), errorIn(lines[2]) / 4) << out.str();
  // Initial error under 5 shows the wrap was unwrapped, not measured as a jump.
  EXPECT_LT(errorIn(lines[1]), 5.0) << "the wrap must not count as error";
  EXPECT_EQ(lines[5], "Done.");
}

TEST_F(PalricCalibration, StopsAtTheFirstWriteThatDoesNotGoOut) {
  auto measured = sensor(true);
  device.setResponder(encoderSensorResponder(*measured));
  // Writes 2, 32, 33, 34, 35 go out, then the bus closes, so register 36 fails.
  const Pacing pacing = downAfterWrites(*measured, 5);
  std::ostringstream out;
  runPalricCalibration(encoder, 360.0f, pacing, out);
  EXPECT_EQ(out.str(), "Sensor register 36 could not be written. Calibration stopped.\n");
  EXPECT_EQ(measured->writes().size(), 5u);
  // The routine stops before taking any reading.
  EXPECT_EQ(measured->readings(), 0);
}

TEST_F(PalricCalibration, AnAngleOutsideTheEncodersRangeIsAFailedReading) {
  auto measured = sensor(true);
  device.setResponder(withWildAngles(encoderSensorResponder(*measured), 50, [](int n) {
    // Replies 9, 19, 29, and so on to command 50 carry 1e9; the run must still finish with the
    // full write sequence.
    return n % 10 == 9 ? std::optional<float>(1e9f) : std::nullopt;
  }));
  std::ostringstream out;
  runPalricCalibration(encoder, 360.0f, clock.pacing(), out);
  const auto lines = linesOf(out.str());
  ASSERT_EQ(lines.size(), 6u) << out.str();
  EXPECT_EQ(lines[5], "Done.");
  const auto writes = measured->writes();
  ASSERT_EQ(regs(writes), sequence({234, 234}, true));
  // Index 34 is the register 2 write after the setup.
  EXPECT_EQ(writes[34].value, 0) << "BCT";
  EXPECT_LT(errorIn(lines[3]), errorIn(lines[2]) / 4) << out.str();
}

}  // namespace
}  // namespace offaxis
