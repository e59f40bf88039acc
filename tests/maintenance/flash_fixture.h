#pragma once

// An Actuator or a Driver on a loopback bus whose other end is a simulated bootloader,
// with the update's pauses recorded instead of slept and its reply waits cut
// from 20 s to a fraction of a second.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/actuator.h"
#include "devices/actuator_impl.h"
#include "devices/driver.h"
#include "devices/driver_impl.h"
#include "maintenance/firmware_update.h"
#include "support/capturing_log.h"
#include "support/hex_records.h"
#include "support/private_temp_dir.h"
#include "support/simulated_bootloader.h"
#include "support/wait_until.h"

namespace flash_test {

using std::chrono::milliseconds;
constexpr uint32_t kNode = 5;
// Long enough for a loaded machine, short enough for a table of silent steps.
constexpr milliseconds kShortReplyLimit{1000};

using quarlo_test::waitUntil;

// A file in the test's temporary folder, removed with the object. The name
// carries the process id: CTest runs tests side by side.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& content)
      : path_(privateTempDir() + "/" + name) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

template <typename Device>
class FlashOnBusOf : public testing::Test {
 protected:
  void SetUp() override {
    device.impl->log_stream = &log;
    device.impl->flash_reply_limit = kShortReplyLimit;
    ASSERT_TRUE(bus.initInterface("loopback"));
    ASSERT_TRUE(waitUntil([this] { return bus.isInterfaceUp(); }));
  }

  // Runs the update as Actuator::flash does, with recorded pauses. Without
  // skipEntry the node is heard first, so that the checks pass.
  ret_status_t flash(const std::string& path, bool skipEntry = false) {
    if (!skipEntry) {
      bus.inject(heartbeatFrame(kNode));
      EXPECT_TRUE(waitUntil([this] { return device.isConnected(); }));
      // The node is entered before the heartbeat reaches the device object:
      // one handed over once the update has begun is logged as unknown.
      EXPECT_TRUE(bus.waitUntilDrained());
    }
    bus.clearWritten();
    // A real pause lets what the device has already sent arrive; the
    // recorded one waits for that instead of the time.
    return firmware_update::run(firmware_update::flashTargetOf(device), path, skipEntry,
                                [this](milliseconds pause) {
                                  pauses.push_back(pause);
                                  bus.waitUntilDrained();
                                });
  }

  bool inFlashMode() { return bus.is_flashing || device.impl->flash_mode; }

  // The record's own lines, without the decoder's trace of each reply.
  std::vector<std::string> flashLog() {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
      if (line.rfind("Pushed back data", 0) == 0 || line == "setting new data received as true") {
        continue;
      }
      lines.push_back(line);
    }
    return lines;
  }

  BootloaderBus bus;
  CapturingLog log;
  Device device{kNode, &bus};
  SimulatedBootloader bootloader{bus, kNode};
  std::vector<milliseconds> pauses;
};

using FlashOnBus = FlashOnBusOf<Actuator>;

}  // namespace flash_test
