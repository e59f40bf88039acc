// The adapter's port and line stream over a pseudo-terminal with a quiet
// simulated adapter (no nodes): the port settings, lines cut short by
// silence or by a read error, and bytes left over from an earlier session.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/capturing_log.h"
#include "support/pty_usb_interface.h"
#include "support/simulated_adapter.h"
#include "support/wait_until.h"
#include "usb_adapter/usb_interface_impl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Heartbeats of nodes 9, 10 and 11 as the adapter sends them.
const std::string kHeartbeat9 = "T00000481100\r";
const std::string kHeartbeat10 = "T00000501100\r";
const std::string kHeartbeat11 = "T00000581100\r";

using quarlo_test::waitUntil;

// A second descriptor of the port's terminal, through which the test changes
// the line settings that the port under test shares.
class TerminalHandle {
 public:
  explicit TerminalHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~TerminalHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool settings(termios& out) const { return fd_ >= 0 && tcgetattr(fd_, &out) == 0; }
  bool apply(const termios& in) const { return fd_ >= 0 && tcsetattr(fd_, TCSANOW, &in) == 0; }

 private:
  int fd_;
};

class AdapterLine : public ::testing::Test {
 protected:
  void SetUp() override { bus.log_stream = &log; }

  bool heard(uint32_t node) { return bus.getConnectedDevices().count(node) == 1; }

  SimulatedAdapter adapter;
  CapturingLog log;
  PtyUSBInterface bus;
};

TEST_F(AdapterLine, PortRunsAt115200WithOneSecondTimeouts) {
  ASSERT_TRUE(bus.initInterface(adapter.slavePath()));
  termios line{};
  ASSERT_TRUE(TerminalHandle(adapter.slavePath()).settings(line));
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B115200));

  const serial::Timeout timeout = bus.usb_impl->serial_port.getTimeout();
  EXPECT_EQ(timeout.inter_byte_ms, serial::Timeout::infinite());
  EXPECT_EQ(timeout.read_constant_ms, 1000u);
  EXPECT_EQ(timeout.read_per_byte_ms, 0u);
  EXPECT_EQ(timeout.write_constant_ms, 1000u);
  EXPECT_EQ(timeout.write_per_byte_ms, 0u);
}

TEST_F(AdapterLine, SilentLineEndsAReadAfterAboutOneSecond) {
  ASSERT_TRUE(bus.CANSocketInit(adapter.slavePath()));
  CANFrame frame;
  const auto start = Clock::now();
  EXPECT_FALSE(bus.readFrame(&frame));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
  bus.close();
}

// A line cut short, then a second of silence: what arrived is handed on as
// it stands, so the next line starts afresh.
TEST_F(AdapterLine, LineCutShortBySilenceDoesNotSwallowTheNextLine) {
  ASSERT_TRUE(bus.initInterface(adapter.slavePath()));
  adapter.sendRaw("T0400");
  std::this_thread::sleep_for(1500ms);
  adapter.sendRaw(kHeartbeat9);
  EXPECT_TRUE(waitUntil([&] { return heard(9); }));
}

// A read error in the middle of a line loses that line only. The error is a
// line discipline that reports an end of file: the port sees its terminal
// readable with nothing to read, as when a device goes away.
TEST_F(AdapterLine, ReadErrorDropsTheLineInProgress) {
  ASSERT_TRUE(bus.initInterface(adapter.slavePath()));
  TerminalHandle terminal(adapter.slavePath());
  termios raw{};
  ASSERT_TRUE(terminal.settings(raw));
  adapter.sendRaw("T0400");
  std::this_thread::sleep_for(100ms);  // the receive thread takes the partial line

  termios canonical = raw;
  canonical.c_lflag |= ICANON;
  canonical.c_cc[VEOF] = 0x04;
  ASSERT_TRUE(terminal.apply(canonical));
  adapter.sendRaw("\x04");
  const bool failed = waitUntil([&] { return log.contains("Error during USB read."); });
  ASSERT_TRUE(terminal.apply(raw));
  ASSERT_TRUE(failed);

  // Well within a second of the partial line, so only the drop can part them.
  adapter.sendRaw(kHeartbeat9);
  EXPECT_TRUE(waitUntil([&] { return heard(9); }));
}

// A standard frame line ('t') is another protocol's: 0x701 spells node 14's
// heartbeat, which it is not.
TEST_F(AdapterLine, StandardFrameLineIsNoHeartbeat) {
  ASSERT_TRUE(bus.initInterface(adapter.slavePath()));
  adapter.sendRaw("t701105\r" + kHeartbeat9);
  EXPECT_TRUE(waitUntil([&] { return heard(9); }));  // lines are handled in order
  EXPECT_FALSE(heard(14));
}

// Lines received but not yet handled when the port closes belong to the old
// session; the reopened port starts with what arrives after it.
TEST_F(AdapterLine, ReopenedPortForgetsBytesOfTheEarlierSession) {
  ASSERT_TRUE(bus.CANSocketInit(adapter.slavePath()));
  adapter.sendRaw(kHeartbeat9 + kHeartbeat10 + "T04");
  std::this_thread::sleep_for(100ms);  // one burst, so one read takes all of it
  CANFrame frame;
  ASSERT_TRUE(bus.readFrame(&frame));
  EXPECT_EQ(frame.getNodeId(), 9u);
  bus.close();

  ASSERT_TRUE(bus.CANSocketInit(adapter.slavePath()));
  adapter.sendRaw(kHeartbeat11);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(bus.readFrame(&frame));
  EXPECT_EQ(frame.getNodeId(), 11u);
  bus.close();
}

}  // namespace
