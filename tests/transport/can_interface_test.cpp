/*
 * Tests CANInterface against the host kernel. The open tests skip themselves depending on whether
 * a raw CAN socket can be created. The remaining tests check that closing, setting the rate,
 * reading and writing on an unopened interface fail or do nothing, and they check the logged
 * messages through a capturing log.
 */
#include "transport/can_interface.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/capturing_log.h"

namespace {

bool kernelHasCAN() {
  // Protocol 1 under PF_CAN is the raw CAN socket. If creating it succeeds, the kernel supports
  // CAN.
  const int fd = ::socket(PF_CAN, SOCK_RAW, 1);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(CANInterface, OpenFailsCleanlyWithoutKernelSupport) {
  if (kernelHasCAN()) GTEST_SKIP() << "this kernel has CAN sockets";
  CapturingLog log;
  CANInterface bus;
  bus.log_stream = &log;
  EXPECT_FALSE(bus.initInterface("can0"));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Inside CANSocketInit()", "Cannot create socket, quitting",
                                      "Closing CAN Socket"}));
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_TRUE(bus.getConnectedDevices().empty());
}

TEST(CANInterface, NamesThatNameNoInterfaceAreRefused) {
  if (!kernelHasCAN()) GTEST_SKIP() << "needs CAN sockets to reach the name lookup";
  // The names cover an unknown interface, names of 16 and of 300 characters, and a name with an
  // embedded null byte. Each one must fail at the name lookup.
  for (const std::string& name : {std::string("nosuchcan0"), std::string(16, 'x'),
                                  std::string(300, 'y'), std::string("can\0x", 5)}) {
    CapturingLog log;
    CANInterface bus;
    bus.log_stream = &log;
    EXPECT_FALSE(bus.initInterface(name));
    EXPECT_TRUE(
        log.contains("Cannot link socket with interface " + name + ". Does the interface exist ?"));
  }
}

TEST(CANInterface, CloseWithoutOpenAndTwiceDoesNothing) {
  CANInterface bus;
  bus.close();
  bus.close();
  EXPECT_EQ(bus.closeInterface(), 1);
  EXPECT_EQ(bus.closeInterface(), 1);
}

TEST(CANInterface, BitRateCannotBeSetThroughSocketCAN) {
  CANInterface bus;
  // The values -1 through 8 cover the unlisted index and all nine listed rates.
  for (int rate = -1; rate <= 8; ++rate) {
    EXPECT_EQ(bus.setCANBaudRate(static_cast<CANBaudRate>(rate)), RETURN_FAILURE);
  }
}

TEST(CANInterface, ClosedSocketNeitherReadsNorWrites) {
  CapturingLog log;
  CANInterface bus;
  bus.log_stream = &log;
  CANFrame frame;
  frame.id = 0x1234;
  EXPECT_FALSE(bus.readFrame(&frame));
  EXPECT_EQ(frame.id, 0x1234u) << "a failed read leaves the caller's frame alone";
  EXPECT_FALSE(bus.send(&frame));
  EXPECT_TRUE(log.contains("Problem writing frame, Is your CAN interface 'up'"));
}

}  // namespace
