// Writing: exact text for the cases the devices' tools expect, long blocks,
// and round trips through the reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/hex_records.h"
#include "support/private_temp_dir.h"

namespace {

using namespace hex_records;

// Checksum traced: 03+12+34+00+AA+BB+CC = 0x27A, whose low byte 0x7A gives 0x100 - 0x7A = 0x86.
// With no byte above 0xFFFF and no address record read, no address record is written.
TEST(Write, ThreeBytesAtLowAddress) {
  intelhex::hex_data image;
  image.set(0x1234, 0xAA);
  image.set(0x1235, 0xBB);
  image.set(0x1236, 0xCC);
  EXPECT_EQ(writeText(image), ":03123400AABBCC86\n:00000001FF\n");
}

// Because the read saw a linear record, the output opens with a base-0 linear record, whose
// checksum is 0x100 - (02 + 04) = 0xFA, before switching to base 1 for the byte at 0x10000.
TEST(Write, BlockAboveFirstSegmentStartsWithBothAddressRecords) {
  intelhex::hex_data image = readText(lines({linear(0x0001), data(0x0000, {0x42})}));
  EXPECT_EQ(writeText(image),
            ":020000040000FA\n:020000040001F9\n:01000000"
            "42BD\n:00000001FF\n");
}

// Bytes at 0x10000 and 0x10100 share upper half 1, so one linear record serves both, and 0x30000
// needs linear(3). The leading linear(0) comes from the read having seen a linear record.
TEST(Write, AddressRecordOnlyWhenTheUpperHalfChanges) {
  intelhex::hex_data image =
      readText(lines({data(0x0010, {0x01}), linear(0x0001), data(0x0000, {0x02}),
                      data(0x0100, {0x03}), linear(0x0003), data(0x0000, {0x04})}));
  EXPECT_EQ(writeText(image),
            lines({linear(0), data(0x0010, {0x01}), linear(1), data(0x0000, {0x02}),
                   data(0x0100, {0x03}), linear(3), data(0x0000, {0x04}), kEndOfFile}));
}

// Once a linear record has been read, or written as linear(1) below, later writes keep the leading
// linear(0) even with nothing above 0xFFFF. clear() forgets this, so the final write has no
// address record.
TEST(Write, LinearRecordSeenByReadOrWriteKeepsTheFirstLine) {
  intelhex::hex_data image = readText(lines({linear(0x0000), data(0x0010, {0x01})}));
  EXPECT_EQ(writeText(image), lines({linear(0), data(0x0010, {0x01}), kEndOfFile}));

  intelhex::hex_data moved = readText(lines({linear(0x0001), data(0x0000, {0x01})}));
  // This write is for its effect: emitting linear(1) is what the later expectation depends on.
  writeText(moved);
  moved.erase(0x10000);
  moved.set(0x0020, 0x05);
  EXPECT_EQ(writeText(moved), lines({linear(0), data(0x0020, {0x05}), kEndOfFile}));

  moved.clear();
  moved.set(0x0020, 0x05);
  EXPECT_EQ(writeText(moved), lines({data(0x0020, {0x05}), kEndOfFile}));
}

// 600 bytes from 0xFF00 end before 0x10158. The first record takes 255 bytes up to 0xFFFE, 0xFFFF
// gets a one-byte record because the segment ends there, and after linear(1) come 255 bytes at
// 0x0000 and the last 89 at 0x00FF.
TEST(Write, BlocksOver255BytesGoOutAsSeveralRecords) {
  intelhex::hex_data image;
  std::vector<uint8_t> long_block(600);
  // Values cycle through 1..255, so each piece's contents differ from its neighbours and a
  // misplaced slice fails the comparison.
  for (size_t i = 0; i < long_block.size(); ++i) long_block[i] = static_cast<uint8_t>(i % 255 + 1);
  for (size_t i = 0; i < long_block.size(); ++i) {
    image.set(0xFF00 + static_cast<uint32_t>(i), long_block[i]);
  }
  ASSERT_EQ(blocksOf(image).size(), 1u);
  auto piece = [&long_block](size_t from, size_t to) {
    return std::vector<uint8_t>(long_block.begin() + static_cast<ptrdiff_t>(from),
                                long_block.begin() + static_cast<ptrdiff_t>(to));
  };
  // At most 255 bytes a record, and a new record where the 64 KiB segment changes.
  EXPECT_EQ(writeText(image),
            lines({data(0xFF00, piece(0, 255)), data(0xFFFF, piece(255, 256)), linear(1),
                   data(0x0000, piece(256, 511)), data(0x00FF, piece(511, 600)), kEndOfFile}));
  intelhex::hex_data again = readText(writeText(image));
  // The reader gives one block per record, adjacent or not, so compact() is needed to merge the
  // four records back into the single 600-byte block.
  again.compact();
  EXPECT_EQ(blocksOf(again), (Blocks{{0xFF00, long_block}}));
}

TEST(Write, EmptyImageIsTheEndRecordAlone) {
  intelhex::hex_data image;
  EXPECT_EQ(writeText(image), ":00000001FF\n");
}

// A stream already in a failed state must receive no text at all.
TEST(Write, FailedStreamGetsNothing) {
  intelhex::hex_data image;
  image.set(0, 1);
  std::ostringstream out;
  out.setstate(std::ios::failbit);
  image.write(out);
  out.clear();
  EXPECT_EQ(out.str(), "");

  // Nor does the image note an address record it did not write.
  intelhex::hex_data high = readText(lines({data(0x0000, {0x01})}));
  high.set(0x10000, 0x02);
  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  high.write(failed);
  // After the failed write, erasing 0x10000 must yield output with no linear(0), so the unwritten
  // linear(1) left no mark on the image.
  high.erase(0x10000);
  EXPECT_EQ(writeText(high), lines({data(0x0000, {0x01}), kEndOfFile}));
}

// Checksum: 01+12+34+00+AA = 0xF1, giving 0x0F.
TEST(Write, PathWritesTheFileAndABadPathWritesNothing) {
  intelhex::hex_data image;
  image.set(0x1234, 0xAA);
  const std::string path = privateTempDir() + "/written.hex";
  image.write(path.c_str());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), ":01123400AA0F\n:00000001FF\n");
  std::remove(path.c_str());
  // An unopenable path has to fail quietly; the test passes only if this call returns normally.
  image.write("/nonexistent/dir/written.hex");  // must not throw
}

TEST(RoundTrip, ReadWriteReadGivesTheSameBlocks) {
  const std::string text = lines({data(0x0000, counting(16)), data(0x0020, counting(255, 9)),
                                  linear(0x0800), data(0x0000, counting(32, 0x40)), linear(0xFFFF),
                                  data(0xFFF0, counting(16, 0x80)), kEndOfFile},
                                 "\r\n");
  intelhex::hex_data image = readText(text);
  const Blocks expected = blocksOf(image);
  // The second record starts at 0x0020, leaving a gap after the first, and the other two sit at
  // 0x08000000 and 0xFFFFFFF0, so none merge: four blocks.
  ASSERT_EQ(expected.size(), 4u);
  intelhex::hex_data again = readText(writeText(image));
  EXPECT_EQ(blocksOf(again), expected);
  EXPECT_TRUE(again.complete());
  // Text written from the reread image must match the first write byte for byte, though the source
  // used CRLF line ends.
  EXPECT_EQ(writeText(again), writeText(image));
}

}  // namespace
