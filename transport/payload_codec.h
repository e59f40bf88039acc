#pragma once

// Bit fields inside the eight payload bytes of a CAN frame, taken as one
// 64-bit little-endian word (bit 0 is the low bit of data byte 0).
// Pure arithmetic on that word: no allocation, no undefined shifts.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace payload {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the payload word and the field values are taken in little-endian host order");

inline uint64_t load(const uint8_t (&data)[8]) {
  uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

inline void store(uint8_t (&data)[8], uint64_t word) { std::memcpy(data, &word, sizeof word); }

constexpr uint64_t fieldMask(unsigned length) {
  return length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
}

// Shift of a field's low bit inside the word. A big-endian field counts from
// the top of the byte-reversed word; reversing the word is the same as
// reversing the eight data bytes.
constexpr unsigned fieldShift(unsigned start, unsigned length, bool little_endian) {
  return little_endian ? start : 64 - start - length;
}

inline uint64_t byteSwap(uint64_t word) { return __builtin_bswap64(word); }

inline uint64_t insertField(uint64_t word, uint64_t raw, unsigned start, unsigned length,
                            bool little_endian) {
  if (!little_endian) word = byteSwap(word);
  const unsigned shift = fieldShift(start, length, little_endian);
  if (shift < 64) {
    const uint64_t mask = fieldMask(length);
    word = (word & ~(mask << shift)) | ((raw & mask) << shift);
  }
  return little_endian ? word : byteSwap(word);
}

inline uint64_t extractField(uint64_t word, unsigned start, unsigned length, bool little_endian) {
  if (!little_endian) word = byteSwap(word);
  const unsigned shift = fieldShift(start, length, little_endian);
  return shift < 64 ? (word >> shift) & fieldMask(length) : 0;
}

// The value's own bytes as an unsigned number of its width (no sign extension).
template <typename T>
uint64_t toRaw(T value) {
  static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= 8, "field values are plain");
  uint64_t raw = 0;
  std::memcpy(&raw, &value, sizeof(T));
  return raw;
}

template <typename T>
T fromRaw(uint64_t raw) {
  static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= 8, "field values are plain");
  if constexpr (std::is_same<T, bool>::value) {
    return (raw & 0xFF) != 0;
  } else {
    T value;
    std::memcpy(&value, &raw, sizeof(T));
    return value;
  }
}

// (value - offset) / scale in single precision, truncated toward zero; a
// quotient that is NaN or outside int32 becomes INT32_MIN as the devices expect.
// constexpr so that a compile-time check can pin the edge: converting 2^31
// itself would be undefined, which a constant expression refuses.
constexpr int32_t scaledToInt32(float value, float scale, float offset) {
  const float quotient = (value - offset) / scale;
  if (!(quotient >= -2147483648.0f && quotient < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(quotient);
}

}  // namespace payload
