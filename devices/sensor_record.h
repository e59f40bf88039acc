#pragma once

// The private record shared in shape by IMU and Palric, and the reply rows of
// the commands the two have in common.

#include <chrono>

#include "devices/reply_dispatch.h"
#include "devices/reply_state.h"
#include "devices/reply_value.h"

// The sensors ignore their heartbeats, so the record holds the request/reply
// state alone. The flash-mode limit differs per class although neither class
// ever enters flash mode.
class SensorRecord : public ReplyState<sensor_reply_value_t> {
 public:
  explicit SensorRecord(std::chrono::milliseconds flash_limit) : ReplyState(flash_limit) {}
};

namespace sensor_replies {

using Row = ReplyRow<SensorRecord>;
using Decoder = ReplyDecoder<SensorRecord>;

template <typename... T>
constexpr Decoder kDecode = &SensorRecord::pushReplyData<T...>;

constexpr Row kShared[] = {
    {3, kDecode<uint8_t, uint8_t, uint8_t, uint8_t>},
    {4, kDecode<uint8_t, uint8_t, uint16_t>},
    {5, kDecode<std::string>},
    {10, kDecode<uint32_t>},
};

}  // namespace sensor_replies
