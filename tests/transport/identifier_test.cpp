/*
 * Table-driven checks of the 29-bit identifier encoding, of the accessors that read an identifier
 * back, of the all-zero default frame, and of the mapping from bits per second to a rate index.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "transport/can_frame.h"
#include "transport/enums.h"

namespace {

struct IdentifierCase {
  const char* name;
  CANIdentifier fields;
  uint32_t id;
};

TEST(EncodeCANId, ComposesEachFieldCutToItsWidth) {
  // The cases place the node in bits 7 to 24 and the command in bits 0 to 6. For example, node 5
  // and command 3 give 5 << 7 | 3 = 0x283, to which the first flag adds bit 31 and the remote flag
  // adds bit 30. A device type of 0xFF is cut to 7 and lands in bits 26 to 28.
  const IdentifierCase cases[] = {
      {"remote query", {true, true, false, 0, false, 5, 3}, 0xC0000283},
      {"data frame differs only in bit 30", {true, false, false, 0, false, 5, 3}, 0x80000283},
      {"widest node and command", {true, false, false, 0, false, 0x3FFFF, 127}, 0x81FFFFFF},
      {"node beyond 18 bits contributes nothing",
       {true, false, false, 0, false, 0x40000, 0},
       0x80000000},
      {"command beyond 7 bits leaves node bit 0 alone",
       {true, false, false, 0, false, 0, 0x81},
       0x80000001},
      {"device type beyond 3 bits stays out of the error flag",
       {false, false, false, 0xFF, false, 0, 0},
       0x1C000000},
      {"master heartbeat", {true, true, false, 0, true, 0, 1}, can_id::kMasterHeartbeatId},
      {"error flag", {false, false, true, 0, false, 0, 0}, 0x20000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeCANId(c.fields), c.id) << c.name;
  }
}

TEST(CANFrameAccessors, ReadTheIdentifierBack) {
  CANFrame heartbeat;
  // getId keeps only the 29 identifier bits. Here it drops bits 31 and 30 but keeps bit 25, giving
  // (1 << 25) | 1.
  heartbeat.id = 0xC2000001;
  EXPECT_EQ(heartbeat.getNodeId(), 0u);
  EXPECT_EQ(heartbeat.getCommandId(), 1);
  EXPECT_EQ(heartbeat.getDeviceType(), 0);
  EXPECT_TRUE(heartbeat.isExtended());
  EXPECT_TRUE(heartbeat.isRemote());
  EXPECT_EQ(heartbeat.getId(), (1u << 25) | 1u);

  CANFrame bootloader_ack;  // a standard 11-bit identifier
  // 0x79 is below 128, so the whole standard identifier falls in the low seven bits and reads back
  // as command id 0x79.
  bootloader_ack.id = 0x79;
  EXPECT_FALSE(bootloader_ack.isExtended());
  EXPECT_EQ(bootloader_ack.getId(), 0x79u);
  EXPECT_EQ(bootloader_ack.getCommandId(), 0x79);
  EXPECT_EQ(bootloader_ack.getNodeId(), 0u);

  CANFrame reply;
  reply.id = encodeCANId({true, false, false, 6, false, 0x2ABCD, 100});
  EXPECT_EQ(reply.getDeviceType(), 6);
  EXPECT_EQ(reply.getNodeId(), 0x2ABCDu);
  EXPECT_EQ(reply.getCommandId(), 100);
  EXPECT_FALSE(reply.isRemote());
}

TEST(CANFrame, DefaultIsSixteenZeroBytes) {
  // Every byte of the object is compared, so any padding must be zero as well.
  const CANFrame frame;
  unsigned char bytes[sizeof(CANFrame)];
  std::memcpy(bytes, &frame, sizeof bytes);
  for (unsigned char b : bytes) EXPECT_EQ(b, 0);
  EXPECT_EQ(sizeof(CANFrame), 16u);
}

TEST(ToCANBaudRate, ListedRatesAndEverythingElse) {
  const struct {
    int32_t bits_per_second;
    int32_t expected;
  } cases[] = {{10000, 0},  {20000, 1},    {50000, 2},  {100000, 3},  {125000, 4},
               {250000, 5}, {500000, 6},   {750000, 7}, {1000000, 8}, {0, -1},
               {-1, -1},    {1000001, -1}, {125001, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(toCANBaudRate(c.bits_per_second)), c.expected)
        << c.bits_per_second;
  }
}

}  // namespace
