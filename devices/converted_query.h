#pragma once

// Queries whose outputs are computed from the reply: a float output is a
// signed 16-bit reply field times a scale, any other output is taken as
// received. The wait goes into zeroed locals and every output is written once
// the request went out, whatever the wait gave, so a time-out delivers zeros.

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "devices/device_command.h"

template <typename Out>
using RawReplyOf = std::conditional_t<std::is_same<Out, float>::value, int16_t, Out>;

// The product is formed in single precision, as the device's scale is a float.
inline void convertReply(float* out, int16_t raw, float scale) {
  *out = static_cast<float>(raw) * scale;
}

template <typename T>
void convertReply(T* out, T raw, float /*scale*/) {
  *out = raw;
}

template <typename Record, typename Row, typename... Out>
ret_status_t runConvertedQuery(Record* record, Interface* interface, int32_t node_id,
                               const Row& row, float scale, Out*... out) {
  std::tuple<RawReplyOf<Out>...> raw{};
  const ret_status_t status = std::apply(
      [&](RawReplyOf<Out>&... field) {
        return runQuery(record, interface, node_id, row, &field...);
      },
      raw);
  if (waitRan(status)) {
    std::apply([&](const RawReplyOf<Out>&... field) { (convertReply(out, field, scale), ...); },
               raw);
  }
  return status;
}
