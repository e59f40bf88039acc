#pragma once

// Request rows and payload fields of the device command tables. A command is
// a row (id, frame kind, length) plus its fields; buildFrame turns them into
// the frame the device expects.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "transport/can_frame.h"

// Width on the bus of a field of type T: a bool is one bit, a text the whole payload.
template <typename T>
constexpr int kFieldWidth = std::is_same<T, bool>::value          ? 1
                            : std::is_same<T, std::string>::value ? 64
                                                                  : static_cast<int>(sizeof(T) * 8);

template <typename... T>
constexpr bool fieldsFitPayload() {
  return (0 + ... + kFieldWidth<T>) <= 64;
}

// A remote request, no payload; length 8 unless the device wants another.
struct Remote {
  uint8_t id;
  uint8_t dlc = 8;
};

// A data frame of the given length.
struct Data {
  uint8_t id;
  uint8_t dlc;
};

// A plain field of type T starting at a payload bit.
template <typename T>
struct Field {
  uint8_t start;
  T value;
};
using F32 = Field<float>;
using U8 = Field<uint8_t>;
using U16 = Field<uint16_t>;
using U32 = Field<uint32_t>;
using I16 = Field<int16_t>;
using I32 = Field<int32_t>;
using Flag = Field<bool>;

// A float truncated toward zero to int32, of which 16 bits are sent.
struct TruncI16 {
  uint8_t start;
  float value;
};

// trunc(value / scale) in single precision, of which Bits bits are sent.
template <int Bits>
struct Scaled {
  uint8_t start;
  float value;
  float scale;
};
using Scaled8 = Scaled<8>;
using Scaled16 = Scaled<16>;

template <typename T>
void writeField(CANFrame& frame, const Field<T>& field) {
  static_assert(kFieldWidth<T> <= 64, "a field fits the payload");
  frame.setData(&field.value, field.start, kFieldWidth<T>);
}

inline void writeField(CANFrame& frame, const TruncI16& field) {
  // A NaN or out-of-range value comes back as INT32_MIN, whose low 16 bits are zero.
  const uint16_t low = static_cast<uint16_t>(payload::scaledToInt32(field.value, 1.0f, 0.0f));
  frame.setData(&low, field.start, 16);
}

template <int Bits>
void writeField(CANFrame& frame, const Scaled<Bits>& field) {
  frame.setScaledData(&field.value, field.start, Bits, true, field.scale, 0.0f);
}

// Host frames: extended, device type 0, not from master.
inline CANFrame requestFrame(int32_t node_id, uint8_t command_id, bool remote, uint8_t dlc) {
  CANFrame frame;
  frame.id =
      encodeCANId({true, remote, false, 0, false, static_cast<uint32_t>(node_id), command_id});
  frame.dlc = dlc;
  return frame;
}

inline CANFrame buildFrame(int32_t node_id, Remote row) {
  return requestFrame(node_id, row.id, true, row.dlc);
}

template <typename... F>
CANFrame buildFrame(int32_t node_id, Data row, const F&... fields) {
  CANFrame frame = requestFrame(node_id, row.id, false, row.dlc);
  (writeField(frame, fields), ...);
  return frame;
}

// A query sent as a data frame whose payload says what is asked (a register,
// a sub-code); the reply comes back under the same command id.
template <typename... F>
struct DataQuery {
  Data row;
  std::tuple<F...> fields;
};

template <typename... F>
DataQuery<F...> withPayload(Data row, const F&... fields) {
  return DataQuery<F...>{row, std::tuple<F...>(fields...)};
}

template <typename... F>
CANFrame buildFrame(int32_t node_id, const DataQuery<F...>& request) {
  return std::apply([&](const F&... fields) { return buildFrame(node_id, request.row, fields...); },
                    request.fields);
}
