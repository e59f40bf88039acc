// Bootloader replies in flash mode: one that arrives while no request waits
// for it is kept, within a bound, for the next request that sends no frame;
// a request that sends a frame starts from an empty queue.

#include <gtest/gtest.h>

#include <chrono>

#include "devices/motor_record.h"
#include "devices/reply_dispatch.h"

namespace {

using std::chrono::milliseconds;

CANFrame bootloaderReply(uint32_t id, uint8_t byte0) {
  CANFrame frame;
  frame.id = id;
  frame.dlc = 1;
  frame.data[0] = byte0;
  return frame;
}

class BootloaderReplies : public testing::Test {
 protected:
  BootloaderReplies() : record() {
    record.flash_mode = true;
    record.flash_reply_limit = milliseconds(50);
  }

  // One await as the update runs it: the status and the value taken.
  std::pair<ret_status_t, uint32_t> await(int32_t id, bool sends_frame = false) {
    record.beginBootloaderRequest(id, sends_frame);
    uint32_t value = 0;
    const ret_status_t status = record.waitForReply<uint32_t>(id, &value);
    record.endBootloaderRequest(status == RETURN_OK);
    return {status, value};
  }

  void push(uint32_t id, uint8_t byte0) {
    const CANFrame frame = bootloaderReply(id, byte0);
    record.pushBootloaderReply(&frame, static_cast<int32_t>(id));
  }

  MotorRecord record;
};

TEST_F(BootloaderReplies, ReplyBeforeTheRequestIsTakenByIt) {
  push(0x43, 0x79);
  EXPECT_EQ(await(0x43), std::make_pair(RETURN_OK, uint32_t{0x79}));
  EXPECT_EQ(await(0x43).first, RETURN_TIMEOUT);
}

TEST_F(BootloaderReplies, SecondReplyBehindTheFirstIsKeptForTheNextRequest) {
  record.beginBootloaderRequest(0x03, true);
  push(0x03, 0x79);
  push(0x03, 0x1F);  // arrives before the first is taken
  uint32_t value = 0;
  ASSERT_EQ(record.waitForReply<uint32_t>(0x03, &value), RETURN_OK);
  push(0x03, 0x7A);  // arrives after the first is taken, before the request ends
  record.endBootloaderRequest(true);
  EXPECT_EQ(value, 0x79u);
  EXPECT_EQ(await(0x03), std::make_pair(RETURN_OK, uint32_t{0x1F}));
  EXPECT_EQ(await(0x03), std::make_pair(RETURN_OK, uint32_t{0x7A}));
}

TEST_F(BootloaderReplies, RepliesForOtherStepsAreDroppedByTheNextRequest) {
  push(0x1F, 0x1F);
  push(0x79, 0x79);
  push(0x31, 0x79);
  EXPECT_EQ(await(0x31), std::make_pair(RETURN_OK, uint32_t{0x79}));
  EXPECT_EQ(await(0x79).first, RETURN_TIMEOUT);
}

TEST_F(BootloaderReplies, TimeOutDropsStragglers) {
  uint32_t value = 0;
  record.beginBootloaderRequest(0x43, true);
  push(0x31, 0x79);  // not this step's
  ASSERT_EQ(record.waitForReply<uint32_t>(0x43, &value), RETURN_TIMEOUT);
  push(0x43, 0x79);  // too late for the wait
  record.endBootloaderRequest(false);
  EXPECT_EQ(await(0x31).first, RETURN_TIMEOUT);
  EXPECT_EQ(await(0x43).first, RETURN_TIMEOUT);
}

// A repeated or late acknowledge of an earlier step never answers a frame
// sent after it: only the device's reply to that frame does.
TEST_F(BootloaderReplies, RequestThatSendsAFrameStartsFromAnEmptyQueue) {
  push(0x31, 0x1F);
  push(0x31, 0x79);
  record.beginBootloaderRequest(0x31, true);
  push(0x31, 0x7A);  // the answer to the frame just sent
  uint32_t value = 0;
  ASSERT_EQ(record.waitForReply<uint32_t>(0x31, &value), RETURN_OK);
  record.endBootloaderRequest(true);
  EXPECT_EQ(value, 0x7Au);
  EXPECT_EQ(await(0x31).first, RETURN_TIMEOUT);  // nothing of the earlier step is left
}

// The bootloader answers in standard frames, its id word the 11-bit
// identifier alone. A frame with a flag bit set is some device's frame, even
// when its identifier bits read as an acknowledge's.
TEST_F(BootloaderReplies, OnlyStandardFramesAreTaken) {
  const DispatchTable<MotorRecord> no_rows{};
  for (uint32_t flag : {can_id::kExtendedFlag, can_id::kRemoteFlag, can_id::kErrorFlag}) {
    const CANFrame flagged = bootloaderReply(flag | 0x79, 0x79);
    handleDeviceFrame(&record, &flagged, no_rows);
    EXPECT_EQ(await(0x79).first, RETURN_TIMEOUT) << std::hex << flagged.id;
  }
  const CANFrame standard = bootloaderReply(0x79, 0x79);
  handleDeviceFrame(&record, &standard, no_rows);
  EXPECT_EQ(await(0x79), std::make_pair(RETURN_OK, uint32_t{0x79}));
}

TEST_F(BootloaderReplies, KeptRepliesAreBounded) {
  const size_t pushed = MotorRecord::kEarlyReplyLimit + 5;
  for (size_t i = 0; i < pushed; ++i) push(0x31, static_cast<uint8_t>(i));
  for (size_t i = 0; i < MotorRecord::kEarlyReplyLimit; ++i) {
    EXPECT_EQ(await(0x31), std::make_pair(RETURN_OK, static_cast<uint32_t>(i)));
  }
  EXPECT_EQ(await(0x31).first, RETURN_TIMEOUT);
}

}  // namespace
