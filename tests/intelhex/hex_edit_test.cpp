// Questions and edits: each operation at the edges of blocks.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/hex_records.h"

namespace {

using namespace hex_records;

// Blocks 0x10-0x1F and 0x20-0x27 (touching), 0x40-0x43, and 0xFFFFFFFC-0xFFFFFFFF.
class Edits : public testing::Test {
 protected:
  // The linear record lifts the last data record to 0xFFFFFFFC, and counting makes each byte equal
  // to its address's low byte, so expected values can be read off the addresses.
  Edits()
      : image(readText(lines({data(0x0010, counting(16, 0x10)), data(0x0020, counting(8, 0x20)),
                              data(0x0040, counting(4, 0x40)), linear(0xFFFF),
                              data(0xFFFC, counting(4, 0xFC))}))) {}
  intelhex::hex_data image;
};

TEST_F(Edits, Questions) {
  // 16 + 8 + 4 + 4 bytes across the four blocks.
  EXPECT_EQ(image.size(), 32u);
  EXPECT_EQ(image.min_address(), 0x10u);
  EXPECT_EQ(image.max_address(), 0xFFFFFFFFu);
  struct Case {
    uint32_t addr;
    bool set;
    uint8_t value;
    size_t below;
    uint32_t max_below;
  };
  // below counts held bytes strictly under addr, while max_below may be addr itself when it is
  // set; an unset address reads as the fill value 0.
  const Case cases[] = {
      {0x00, false, 0, 0, 0},       {0x0F, false, 0, 0, 0},
      {0x10, true, 0x10, 0, 0x10},  {0x1F, true, 0x1F, 15, 0x1F},
      {0x27, true, 0x27, 23, 0x27}, {0x28, false, 0, 24, 0x27},
      {0x3F, false, 0, 24, 0x27},   {0x43, true, 0x43, 27, 0x43},
      {0x44, false, 0, 28, 0x43},   {0xFFFFFFFF, true, 0xFF, 31, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image.is_set(c.addr), c.set) << std::hex << c.addr;
    EXPECT_EQ(image.get(c.addr), c.value) << std::hex << c.addr;
    EXPECT_EQ(image.size_below_addr(c.addr), c.below) << std::hex << c.addr;
    EXPECT_EQ(image.max_addr_below(c.addr), c.max_below) << std::hex << c.addr;
  }
  // 0x1F, eight bytes 0x20-0x27 and 0x40 make 10; reversed bounds count nothing, and the full
  // range misses only 0xFFFFFFFF.
  EXPECT_EQ(image.size_in_range(0x1F, 0x41), 10u);  // hi excluded
  EXPECT_EQ(image.size_in_range(0x41, 0x1F), 0u);
  EXPECT_EQ(image.size_in_range(0, 0xFFFFFFFF), 31u);
  EXPECT_EQ(image.fill(), 0);
}

TEST_F(Edits, EmptyImageAnswersZero) {
  image.clear();
  EXPECT_EQ(image.size(), 0u);
  EXPECT_EQ(image.min_address(), 0u);
  EXPECT_EQ(image.max_address(), 0u);
  EXPECT_EQ(image.max_addr_below(0xFFFFFFFF), 0u);
  // Indexing has no fill value to fall back on, so an unheld address throws.
  EXPECT_THROW(image[0], std::out_of_range);
}

TEST_F(Edits, SetOverwritesAppendsOrStartsABlock) {
  image.set(0x12, 0xEE);  // inside
  image.set(0x28, 0xE1);  // one past the end: appended
  // Set extends a block only at its end, so 0x3F starts its own block next to 0x40.
  image.set(0x3F, 0xE2);  // right before a block: not joined
  image.set(0x50, 0xE3);  // alone
  const Blocks blocks = blocksOf(image);
  EXPECT_EQ(blocks.at(0x10)[2], 0xEE);
  EXPECT_EQ(blocks.at(0x20).size(), 9u);
  EXPECT_EQ(blocks.at(0x3F), std::vector<uint8_t>{0xE2});
  EXPECT_EQ(blocks.at(0x40).size(), 4u);
  EXPECT_EQ(blocks.at(0x50), std::vector<uint8_t>{0xE3});
  // 0x12 only overwrites, so 32 + 3 new bytes.
  EXPECT_EQ(image.size(), 35u);
}

TEST_F(Edits, SetToTheFillValueErases) {
  image.set(0x14, 0);
  EXPECT_FALSE(image.is_set(0x14));
  EXPECT_EQ(image.size(), 31u);
}

// The index returns a reference into the block; 0x44 is one past the 0x40 block and throws.
TEST_F(Edits, IndexGivesAWritableByte) {
  image[0x41] = 0x99;
  EXPECT_EQ(image.get(0x41), 0x99);
  EXPECT_THROW(image[0x44], std::out_of_range);
}

// 0x14 splits 0x10-0x1F in two; erasing 0x10 moves that block's start to 0x11; 0x27 shortens the
// 0x20 block; 0x30 is a no-op. 32 - 3 = 29.
TEST_F(Edits, EraseOneByteSplitsTheBlock) {
  image.erase(0x14);
  image.erase(0x10);  // first byte
  image.erase(0x27);  // last byte
  image.erase(0x30);  // nothing there
  EXPECT_EQ(blocksOf(image).at(0x11), counting(3, 0x11));
  EXPECT_EQ(blocksOf(image).at(0x15), counting(11, 0x15));
  EXPECT_EQ(blocksOf(image).at(0x20), counting(7, 0x20));
  EXPECT_EQ(image.size(), 29u);
}

TEST_F(Edits, EraseRangeIsInclusiveAndSwapsItsBounds) {
  // Taken as 0x18-0x41: the 0x10 block keeps 8 bytes, 0x20 vanishes, 0x40 keeps 0x42-0x43.
  image.erase(0x41, 0x18);
  EXPECT_EQ(blocksOf(image), (Blocks{{0x10, counting(8, 0x10)},
                                     {0x42, counting(2, 0x42)},
                                     {0xFFFFFFFC, counting(4, 0xFC)}}));
  image.erase(0x10, 0x16);  // one byte left above the range
  EXPECT_EQ(blocksOf(image).at(0x17), std::vector<uint8_t>{0x17});
  image.erase(0xFFFFFFFE, 0xFFFFFFFF);
  EXPECT_EQ(image.max_address(), 0xFFFFFFFDu);
  // The inclusive upper bound reaches 0xFFFFFFFF, so nothing survives.
  image.erase(0, 0xFFFFFFFF);
  EXPECT_EQ(image.size(), 0u);
}

TEST_F(Edits, CompactJoinsTouchingBlocksOnly) {
  // 0x10-0x1F and 0x20-0x27 become one 24-byte block; the gap before 0x40 remains.
  image.compact();
  EXPECT_EQ(blocksOf(image), (Blocks{{0x10, counting(24, 0x10)},
                                     {0x40, counting(4, 0x40)},
                                     {0xFFFFFFFC, counting(4, 0xFC)}}));
  // Address 0x02 is empty, so the blocks stay apart.
  intelhex::hex_data gap = readText(lines({data(0x00, {1, 2}), data(0x03, {3})}));
  gap.compact();
  EXPECT_EQ(blocksOf(gap).size(), 2u);
  intelhex::hex_data empty;
  empty.compact();
  EXPECT_EQ(empty.size(), 0u);
}

TEST_F(Edits, TidySplitsLongBlocks) {
  image.compact();
  // The 24-byte block splits into 10, 10 and 4; shorter blocks stay whole.
  image.tidy(10);
  EXPECT_EQ(blocksOf(image), (Blocks{{0x10, counting(10, 0x10)},
                                     {0x1A, counting(10, 0x1A)},
                                     {0x24, counting(4, 0x24)},
                                     {0x40, counting(4, 0x40)},
                                     {0xFFFFFFFC, counting(4, 0xFC)}}));
  // A limit of zero drops no bytes.
  image.tidy(0);
  EXPECT_EQ(image.size(), 32u);
}

TEST(Compare, VisitsTheFirstImageInTheInclusiveRangeUnderTheMask) {
  intelhex::hex_data a = readText(lines({data(0x10, {0x11, 0x22, 0x33})}));
  intelhex::hex_data b = readText(lines({data(0x10, {0x11, 0x22, 0x3F}), data(0x80, {1})}));
  // At 0x12, 0x33 differs from 0x3F; ending the range at 0x11 skips it, and the 0xF0 mask hides
  // the low nibble.
  EXPECT_FALSE(intelhex::compare(a, b, 0xFF, 0x00, 0x12));
  EXPECT_TRUE(intelhex::compare(a, b, 0xFF, 0x00, 0x11));
  EXPECT_TRUE(intelhex::compare(a, b, 0xF0, 0x00, 0xFFFFFFFF));
  EXPECT_TRUE(intelhex::compare(a, b, 0xFF, 0x13, 0xFF));  // b's extra byte is not visited
  intelhex::hex_data only_low = readText(lines({data(0x10, {0x11})}));
  // a's byte at 0x11 meets b's fill value 0 there.
  EXPECT_FALSE(intelhex::compare(a, only_low, 0xFF, 0x10, 0x11));  // b's fill value 0
}

}  // namespace
