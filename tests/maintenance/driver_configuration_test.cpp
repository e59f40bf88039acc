// Export and import through a real Driver on the loopback bus, against a
// simulated drive that keeps its configuration: the text, a silent query, the
// setter frames, and one drive's export applied to another.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "devices/driver.h"
#include "maintenance/configuration_document.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"
#include "support/simulated_drive_peers.h"
#include "support/typical_drive_settings.h"
#include "support/wait_until.h"

namespace drive_config {
namespace {

constexpr uint32_t kNode = 9;

// The typical drive with an odd thermistor limit, another bit rate and a
// commit longer than the seven characters the drive reports.
DriveSettings sourceSettings() {
  DriveSettings s = typicalSettings();
  s.can_baud_rate = BAUDRATE_250K;
  s.brake_flag_3 = true;
  s.motor_temperature_upper_limit = 5;
  s.output_encoder_resolution_parameter = -7;
  s.fw_commit = "0badc0de";
  return s;
}

class DriverConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.initInterface("loopback"));
    device.setSynchronous(true);
    device.startHeartbeats(std::chrono::milliseconds(50));
    // Up and heard: before that every query fails at once.
    ASSERT_TRUE(
        quarlo_test::waitUntil([this] { return bus.isInterfaceUp() && driver.isConnected(); }));
  }

  // Runs the import with standard output captured.
  int importCapturing(const std::string& text, std::string* printed) {
    std::ostringstream captured;
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    int result = -1;
    try {
      result = driver.importConfiguration(text);
    } catch (...) {
      std::cout.rdbuf(original);
      throw;
    }
    std::cout.rdbuf(original);
    *printed = captured.str();
    return result;
  }

  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Driver driver{kNode, &bus};
};

TEST_F(DriverConfiguration, ExportReadsEveryQueryAndWritesTheDocument) {
  SimulatedDriveConfiguration peer(sourceSettings());
  device.setResponder(peer.responder());
  const nlohmann::json document = nlohmann::json::parse(driver.exportConfiguration());
  const nlohmann::json& m = document.at(kRootKey);
  ASSERT_EQ(m.size(), 37u);
  EXPECT_EQ(m.at("can_baud_rate"), 5);
  EXPECT_EQ(m.at("hw_version"), "3-1.0-2");
  EXPECT_EQ(m.at("fw_version"), "1.2.15");
  EXPECT_EQ(m.at("fw_commit"), "0badc0d");  // the drive reports seven characters
  EXPECT_EQ(m.at("motor_temperature_lower_limit"), 251);
  EXPECT_EQ(m.at("output_encoder_resolution_parameter"), -7);
  EXPECT_EQ(m.at("brake_resistance_value"), static_cast<double>(2.2f));
  EXPECT_EQ(m.at("motor_kv_rating"), 100);
  EXPECT_EQ(m.at("startup_encoder_matching"), false);
  // The 19 queries, in the drive's order, each a remote request.
  const std::vector<uint8_t> order = {59, 12, 14, 16, 18, 85, 22, 26, 24, 20,
                                      40, 46, 28, 30, 33, 32, 3,  4,  5};
  std::vector<uint8_t> asked;
  for (const CANFrame& frame : device.received()) {
    if (frame.isRemote()) asked.push_back(frame.getCommandId());
  }
  EXPECT_EQ(asked, order);
}

TEST_F(DriverConfiguration, ExportOfADriveWithAnUnlistedBitRate) {
  DriveSettings settings = sourceSettings();
  settings.can_baud_rate = static_cast<CANBaudRate>(-1);
  SimulatedDriveConfiguration peer(settings);
  device.setResponder(peer.responder());
  const std::string text = driver.exportConfiguration();
  EXPECT_NE(text.find("\"can_baud_rate\": 4294967295,"), std::string::npos) << text;
  // Its own export does not import: the rate is no int.
  std::string printed;
  EXPECT_EQ(importCapturing(text, &printed), 0);
  EXPECT_TRUE(peer.setters().empty());
}

// A whole export whose bit rate alone is bad: refused before the first of its
// 14 setters, where the drive's own setter would have refused only the last.
TEST_F(DriverConfiguration, ImportOfABadBitRateSendsNoSetter) {
  SimulatedDriveConfiguration source(sourceSettings());
  device.setResponder(source.responder());
  const std::string exported = driver.exportConfiguration();
  const std::string listed = "\"can_baud_rate\": 5,";
  ASSERT_NE(exported.find(listed), std::string::npos) << exported;
  for (const std::string rate : {"9", "-1", "true"}) {
    std::string text = exported;
    text.replace(text.find(listed), listed.size(), "\"can_baud_rate\": " + rate + ",");
    SimulatedDriveConfiguration target(onlyExportedMembersOf(sourceSettings()));
    device.setResponder(target.responder());
    std::string printed;
    if (rate == "true") {
      EXPECT_THROW(importCapturing(text, &printed), nlohmann::json::type_error);
    } else {
      EXPECT_EQ(importCapturing(text, &printed), 0) << rate;
      EXPECT_NE(
          printed.find("Configuration value out of range: \"can_baud_rate\". Nothing applied."),
          std::string::npos)
          << printed;
    }
    EXPECT_TRUE(target.setters().empty()) << rate;
  }
}

TEST_F(DriverConfiguration, ExportIsEmptyWhenOneQueryGoesUnanswered) {
  for (const uint8_t silent : {uint8_t{59}, uint8_t{40}, uint8_t{5}}) {
    SimulatedDriveConfiguration peer(sourceSettings());
    const auto answer = peer.responder();
    device.setResponder([answer, silent](const CANFrame& request) {
      return request.getCommandId() == silent ? std::nullopt : answer(request);
    });
    EXPECT_EQ(driver.exportConfiguration(), "") << +silent;
  }
}

TEST_F(DriverConfiguration, ExportOfOneDriveImportedIntoAnotherGivesTheSameConfiguration) {
  SimulatedDriveConfiguration source(sourceSettings());
  device.setResponder(source.responder());
  const std::string exported = driver.exportConfiguration();
  ASSERT_FALSE(exported.empty());

  // A drive that differs in every imported member; the exported-only ones match.
  SimulatedDriveConfiguration target(onlyExportedMembersOf(sourceSettings()));
  device.setResponder(target.responder());

  std::string printed;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(importCapturing(exported, &printed), 1);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(printed, exported + "\n");
  // All 14 groups, in order: 2 and 9 are enabled in the source.
  EXPECT_EQ(target.setters(),
            (std::vector<uint8_t>{11, 13, 15, 17, 21, 25, 23, 19, 38, 45, 27, 29, 31, 58}));
  EXPECT_GE(took, std::chrono::milliseconds(14 * 50));
  EXPECT_EQ(driver.exportConfiguration(), exported);
}

TEST_F(DriverConfiguration, ImportOfTextThatIsNotJson) {
  SimulatedDriveConfiguration peer(sourceSettings());
  device.setResponder(peer.responder());
  std::string printed = "untouched";
  try {
    importCapturing("{\"Grelka Vorn\": ", &printed);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to parse configuration file: invalid JSON format");
  }
  EXPECT_TRUE(peer.setters().empty());
}

TEST_F(DriverConfiguration, ImportStopsAtTheFirstSetterThatFails) {
  SimulatedDriveConfiguration peer(sourceSettings());
  device.setResponder(peer.responder());
  bus.closeInterface();  // every setter now reports the interface down
  std::string printed;
  EXPECT_EQ(
      importCapturing("{\"Grelka Vorn\": {\"gear_ratio\": 2, \"position_gain\": 3}}", &printed), 0);
  EXPECT_TRUE(peer.setters().empty());
}

}  // namespace
}  // namespace drive_config
