// USBInterface against the kernel's own Lawicel line parser: the slcan line discipline on the
// other end of the adapter's pseudo-terminal turns it into a CAN network interface, so the
// adapter's lines become frames that candump prints, and cansend's frames become lines that
// the adapter path must read. Runs only through scripts/real_kernel.sh; skips elsewhere.

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "realkernel/frame_cases.h"
#include "realkernel/real_bus.h"
#include "support/pty_pair.h"
#include "support/pty_usb_interface.h"
#include "support/recording_device.h"

namespace {

using quarlo_test::Candump;
using quarlo_test::expectRecordedFrames;
using quarlo_test::expectSentFramesInCandump;
using quarlo_test::InjectedFrame;
using quarlo_test::injectFrames;
using quarlo_test::runProgram;
using quarlo_test::waitUntil;
using std::chrono::milliseconds;

constexpr int kSlcanDiscipline = 17;  // N_SLCAN

class SlcanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARLO_NEED_REAL_BUS();
    int discipline = kSlcanDiscipline;
    ASSERT_EQ(ioctl(pty.master(), TIOCSETD, &discipline), 0)
        << "slcan line discipline: " << std::strerror(errno);
    std::array<char, IFNAMSIZ> name{};
    ASSERT_EQ(ioctl(pty.master(), SIOCGIFNAME, name.data()), 0) << std::strerror(errno);
    can_name = name.data();
    ASSERT_EQ(runProgram({"ip", "link", "set", can_name, "up"}), 0);
    ASSERT_TRUE(bus.initInterface(pty.slavePath()));
  }
  void TearDown() override {
    bus.closeInterface();
    if (!can_name.empty()) runProgram({"ip", "link", "set", can_name, "down"});
  }

  quarlo_test::PtyPair pty;
  std::string can_name;
  PtyUSBInterface bus;
};

TEST_F(SlcanTest, AdapterLinesBecomeTheFramesCandumpPrints) {
  Candump candump(can_name);
  ASSERT_TRUE(candump.listening());
  expectSentFramesInCandump(
      bus, candump,
      {
          {encodeCANId({true, false, false, 0, false, 5, 98}),
           8,
           {0x00, 0x00, 0x20, 0x40, 0, 0, 0, 1},
           "000002E2#0000204000000001"},
          {0x9FFFFFFF, 3, {0xAA, 0xBB, 0xCC}, "1FFFFFFF#AABBCC"},
          {encodeCANId({true, false, false, 0, false, 7, 3}), 0, {}, "00000383#"},
          {0x123, 2, {0x11, 0x22}, "123#1122"},
          // The adapter path writes a remote frame's DLC data digits as well (zeros); the
          // kernel, like a Lawicel adapter, reads the identifier and DLC and skips them.
          {encodeCANId({true, true, false, 0, false, 5, 64}), 8, {}, "000002C0#R8"},
      });
  // The master heartbeat goes out as a line too.
  EXPECT_TRUE(candump.process().waitForLine(
      [](const std::string& line) { return line.find(" 02000001#R1") != std::string::npos; }));
}

TEST_F(SlcanTest, CansendFramesArriveAtTheAdapterPath) {
  RecordingDevice node5(5, &bus);
  RecordingDevice node2(2, &bus);
  RecordingDevice last(9, &bus);
  const std::vector<InjectedFrame> frames = {
      {"000002C0#0000204000000000", &node5, 0x800002C0, 8, {0x00, 0x00, 0x20, 0x40}},
      {"000002FF#0102030405060708", &node5, 0x800002FF, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"00000285#", &node5, 0x80000285, 0, {}},
      {"000002C5#R", &node5, 0xC00002C5, 0, {}},
      // Standard frames ('t' lines) are another protocol's, whatever their 11 bits spell.
      {"123#DEAD", nullptr, 0x123, 2, {0xDE, 0xAD}},  // node 2, command 0x23
      {"701#05", nullptr, 0x701, 1, {0x05}},          // node 14's heartbeat
  };
  ASSERT_TRUE(injectFrames(can_name, frames));
  // A remote frame of length 3: the kernel writes "R000002C63" without data digits, while the
  // adapter writes remote frames with them (zeros). The adapter path reads a remote line as
  // the adapter writes it, so this shorter line yields no frame: node 5 records none.
  ASSERT_EQ(runProgram({"cansend", can_name, "000002C6#R3"}), 0);
  // Node 9's frame goes last: once it is in, every earlier line has been read.
  ASSERT_EQ(runProgram({"cansend", can_name, "00000487#AA"}), 0);
  ASSERT_TRUE(waitUntil([&] { return last.frames().size() == 1; }));
  expectRecordedFrames(frames);
  EXPECT_TRUE(node2.frames().empty());
  EXPECT_EQ(bus.getConnectedDevices().count(14), 0u);
}

}  // namespace
