/*
 * Tests CANFrame's bit-field payload access. setData writes the low bits of a value at a bit
 * offset and length, little- or big-endian, and leaves id, dlc and the bits outside the field
 * alone. getData reads a field back as the asked type, and a field narrower than that type is not
 * sign-extended. setScaledData takes off the offset, divides by the scale in single precision,
 * truncates to int32 and writes the low bits of the result. A quotient that is outside int32, NaN
 * or infinite becomes INT32_MIN. bytesOf and frameWith turn the eight data bytes to and from a
 * std::array for comparison.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "transport/can_frame.h"

namespace {

using Bytes = std::array<uint8_t, 8>;

Bytes bytesOf(const CANFrame& frame) {
  Bytes bytes;
  std::copy(std::begin(frame.data), std::end(frame.data), bytes.begin());
  return bytes;
}

CANFrame frameWith(const Bytes& bytes) {
  CANFrame frame;
  std::copy(bytes.begin(), bytes.end(), frame.data);
  return frame;
}

TEST(SetData, WritesFieldsAtTheirBits) {
  CANFrame frame;
  const uint16_t word = 0x1234;
  // 0x1234 at bit 8, little-endian: the low byte 0x34 lands in byte 1 and 0x12 in byte 2, and byte
  // 0 stays zero.
  frame.setData(&word, 8, 16, true);
  EXPECT_EQ(bytesOf(frame), (Bytes{0x00, 0x34, 0x12, 0, 0, 0, 0, 0}));

  CANFrame float_frame;
  const float one = 1.0f;
  float_frame.setData(&one, 0, 32, true);
  // 1.0f has the bit pattern 0x3F800000, so little-endian order puts 0x80 and 0x3F in bytes 2 and
  // 3.
  EXPECT_EQ(bytesOf(float_frame), (Bytes{0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0}));

  CANFrame big_endian;
  big_endian.setData(&word, 0, 16, false);
  EXPECT_EQ(bytesOf(big_endian), (Bytes{0x12, 0x34, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(getData<uint16_t>(big_endian, 0, 16, false), 0x1234);

  CANFrame negative;
  const int16_t minus_one = -1;
  negative.setData(&minus_one, 16, 16, true);
  EXPECT_EQ(bytesOf(negative), (Bytes{0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(getData<int16_t>(negative, 16, 16), -1);
  EXPECT_EQ(getData<uint16_t>(negative, 16, 16), 65535);

  CANFrame narrow;
  const uint32_t wide = 0x12345678;
  // Only the 8 field bits are taken from the 32-bit source, so 0x12345678 leaves just 0x78.
  narrow.setData(&wide, 0, 8, true);
  EXPECT_EQ(bytesOf(narrow), (Bytes{0x78, 0, 0, 0, 0, 0, 0, 0}));

  CANFrame overwrite = frameWith({0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
  const uint8_t zero = 0;
  // Eight zero bits from bit 4 clear the high nibble of byte 0 and the low nibble of byte 1 (0xFF
  // to 0x0F and 0xF0), and the ones around the field survive.
  overwrite.setData(&zero, 4, 8, true);
  EXPECT_EQ(bytesOf(overwrite), (Bytes{0x0F, 0xF0, 0, 0, 0, 0, 0, 0}));

  CANFrame top;
  const bool flag = true;
  top.setData(&flag, 63, 1, true);
  EXPECT_EQ(bytesOf(top), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80}));
}

TEST(SetData, LeavesIdAndDlcAlone) {
  CANFrame frame;
  frame.id = 0xDEADBEEF;
  frame.dlc = 8;
  const uint32_t all_ones = 0xFFFFFFFF;
  frame.setData(&all_ones, 32, 32, true);
  frame.setData(&all_ones, 0, 32, false);
  EXPECT_EQ(frame.id, 0xDEADBEEFu);
  EXPECT_EQ(frame.dlc, 8);
  EXPECT_EQ(bytesOf(frame), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(GetData, ReadsWholeWordTopBitAndUnsignExtendedFields) {
  const CANFrame frame = frameWith({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80});
  EXPECT_EQ(getData<uint64_t>(frame, 0, 64), 0x8007060504030201ull);
  EXPECT_TRUE(getData<bool>(frame, 63, 1));
  EXPECT_FALSE(getData<bool>(frame, 62, 1));
  // A 12-bit field with its top bit set reads as a positive int16.
  const CANFrame twelve = frameWith({0xFF, 0x0F, 0, 0, 0, 0, 0, 0});
  // The 12 bits 0xFFF read as 4095, not -1, because nothing copies the field's top bit upward.
  EXPECT_EQ(getData<int16_t>(twelve, 0, 12), 0x0FFF);
  EXPECT_EQ(getData<uint8_t>(frame, 56, 8), 0x80);
  EXPECT_EQ(getData<int32_t>(frameWith({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), 0, 32), -2);
  EXPECT_FLOAT_EQ(getData<float>(frameWith({0, 0, 0x80, 0x3F, 0, 0, 0, 0}), 0, 32), 1.0f);
}

// On x86 an out-of-range conversion happens to give INT32_MIN too, so at run
// time only a sanitizer sees the edge taken the wrong way; a constant
// expression never compiles undefined behaviour.
static_assert(payload::scaledToInt32(2147483648.0f, 1.0f, 0.0f) == INT32_MIN,
              "2^31 is outside int32");

TEST(SetScaledData, TruncatesInSinglePrecisionAndNeverOverflows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    float scale;
    float offset;
    uint8_t length;
    uint16_t expected;
  } cases[] = {
      {-2.5f, 0.01f, 0.0f, 16, 0xFF06},  // -250
      {1.0f, 0.001f, 0.0f, 16, 999},     // single precision lands just below
      {3.0f, 0.001f, 0.0f, 16, 2999},
      {2.0f, 0.01f, 0.0f, 16, 200},
      {1e10f, 0.001f, 0.0f, 16, 0},             // outside int32: INT32_MIN, low bits zero
      {2147483648.0f, 1.0f, 0.0f, 16, 0},       // 2^31, the first quotient outside
      {2147483520.0f, 1.0f, 0.0f, 16, 0xFF80},  // the largest float below it is inside
      {nan, 0.01f, 0.0f, 16, 0},
      {inf, 0.01f, 0.0f, 16, 0},
      {-inf, 0.01f, 0.0f, 16, 0},
      {1.0f, 0.0f, 0.0f, 16, 0},      // division by zero gives infinity
      {12.5f, 0.1f, 10.0f, 8, 25},    // offset taken off first
      {-1.0f, 0.1f, 0.0f, 8, 0xF6},   // low 8 bits of -10
      {300.0f, 1.0f, 0.0f, 8, 0x2C},  // cut to the field
  };
  for (const auto& c : cases) {
    CANFrame frame;
    // Each case is traced as (value - offset) / scale, truncated: for example -2.5 / 0.01 gives
    // -250, whose low 16 bits are 0xFF06, and 1.0 / 0.001 in single precision lands just below
    // 1000, giving 999.
    frame.setScaledData(&c.value, 16, c.length, true, c.scale, c.offset);
    EXPECT_EQ(getData<uint16_t>(frame, 16, c.length), c.expected)
        << c.value << " / " << c.scale << " - " << c.offset;
    EXPECT_EQ(getData<uint16_t>(frame, 0, 16), 0) << "bits below the field stay clear";
  }
}

}  // namespace
