#pragma once

// The private record shared in shape by Actuator and Driver, and the reply
// rows of the commands the two have in common.

#include <chrono>
#include <cstdint>
#include <mutex>

#include "devices/reply_dispatch.h"
#include "devices/reply_state.h"
#include "devices/reply_value.h"

class MotorRecord : public ReplyState<motor_reply_value_t> {
 public:
  MotorRecord() : ReplyState(std::chrono::seconds(20)) {}

  // Kept whether or not a query is pending; nothing reads it back yet.
  void storeHeartbeat(const CANFrame* frame, int32_t /*command_id*/) {
    std::lock_guard<std::mutex> lock(data_mutex);
    heartbeat_word = getData<uint32_t>(*frame, 0, 32);
    heartbeat_byte1 = getData<uint8_t>(*frame, 32, 8);
    heartbeat_byte2 = getData<uint8_t>(*frame, 40, 8);
  }

  uint32_t heartbeat_word = 0;
  uint8_t heartbeat_byte1 = 1;
  uint8_t heartbeat_byte2 = 0;
};

namespace motor_replies {

using Row = ReplyRow<MotorRecord>;
using Decoder = ReplyDecoder<MotorRecord>;

template <typename... T>
constexpr Decoder kDecode = &MotorRecord::pushReplyData<T...>;

constexpr Decoder kFloat = kDecode<float>;
constexpr Decoder kFloatPair = kDecode<float, float>;
constexpr Decoder kFlagPair = kDecode<bool, bool>;
constexpr Decoder kUint32 = kDecode<uint32_t>;
constexpr Decoder kInt32 = kDecode<int32_t>;

// Rows the actuator and the drive decode alike. Ids 40, 82 and 83 are left to
// each class: their layouts differ.
constexpr Row kShared[] = {
    {can_id::kHeartbeatCommand, &MotorRecord::storeHeartbeat},
    {3, kDecode<uint8_t, uint8_t, uint8_t, uint8_t>},
    {4, kDecode<uint8_t, uint8_t, uint16_t>},
    {5, kDecode<uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t>},
    {10, kUint32},
    {12, kFloatPair},
    {30, kFloatPair},
    {33, kFloatPair},
    {68, kFloatPair},
    {69, kFloatPair},
    {70, kFloatPair},
    {71, kFloatPair},
    {73, kFloatPair},
    {85, kFloatPair},
    {16, kFloat},
    {28, kFloat},
    {32, kFloat},
    {35, kFloat},
    {37, kFloat},
    {42, kFloat},
    {44, kFloat},
    {60, kFloat},
    {61, kFloat},
    {62, kFloat},
    {63, kFloat},
    {64, kFloat},
    {65, kFloat},
    {66, kFloat},
    {67, kFloat},
    {80, kDecode<uint8_t>},
    {81, kFlagPair},
    {88, kFlagPair},
    {84, kDecode<bool>},
    {86, kInt32},
    {87, kInt32},
    {89, kDecode<uint16_t>},
    {95, kUint32},
    {96, kUint32},
    {110, kDecode<uint64_t>},
};

}  // namespace motor_replies
