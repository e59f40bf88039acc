// Reading rules: each case is a small file, the blocks it must give and
// whether it was read to its end-of-file record.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/hex_records.h"

namespace {

using namespace hex_records;

// One table row: name becomes the test's name once sanitised, text is the whole input given to
// readText, blocks are the runs that blocksOf must report, and complete is what image.complete()
// must say after that single read.
struct ReadCase {
  const char* name;
  std::string text;
  Blocks blocks;
  bool complete;
};

// counting(n, start) gives start, start+1, and so on; the lower-case row, where bytes a0 a1 a2 a3
// must equal kLater, bears this out. kLow and kHigh placed at 0x0000 and 0x0010 make each byte
// equal its address, so a shifted block shows up.
const std::vector<uint8_t> kLow = counting(16, 0x00);
const std::vector<uint8_t> kHigh = counting(16, 0x10);
const std::vector<uint8_t> kLater = counting(4, 0xA0);

// Wherever a row's reading stops early, its blocks hold only what came before the offending line.
// Its complete flag is true only in rows whose text reaches an end-of-file record on a line of its
// own.
std::vector<ReadCase> readCases() {
  // Worked checksums: 04+01+00+00+A0+A1+A2+A3 = 0x28B, so the bad-checksum row needs 0x75, as in
  // the lower-case row, not FF. In the over-count row, 20+01+00+00+A0..A3 = 0x2A7 gives a valid
  // 59, so the count of 32 bytes against 4 present is what stops the read. linear(0x0001) and
  // segment 0x1000 both put data at 0x10000. linear(0xFFFF) with 0xFFF0 ends exactly at 2^32,
  // while 0xFFF8 plus 16 bytes would pass it.
  return {
      {"two records give two blocks",
       lines({data(0x0000, kLow), data(0x0010, kHigh), kEndOfFile}),
       {{0x0000, kLow}, {0x0010, kHigh}},
       true},
      {"lf end-of-file ends reading",
       lines({data(0x0000, kLow), kEndOfFile, data(0x0100, kLater)}),
       {{0x0000, kLow}},
       true},
      {"crlf end-of-file ends reading",
       lines({data(0x0000, kLow), kEndOfFile, data(0x0100, kLater)}, "\r\n"),
       {{0x0000, kLow}},
       true},
      {"lf empty data record ends reading",
       lines({data(0x0000, kLow), data(0x0050, {}), data(0x0100, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"crlf empty data record is ignored",
       lines({data(0x0000, kLow), data(0x0050, {}), data(0x0100, kLater), kEndOfFile}, "\r\n"),
       {{0x0000, kLow}, {0x0100, kLater}},
       true},
      // A file cut at a line end: what was read is kept, the image is not complete.
      {"no end-of-file record reads to the end",
       lines({data(0x0000, kLow), data(0x0010, kHigh)}),
       {{0x0000, kLow}, {0x0010, kHigh}},
       false},
      {"last line without line end",
       lines({data(0x0000, kLow)}) + kEndOfFile,
       {{0x0000, kLow}},
       true},
      {"records on one line end reading",
       lines({data(0x0000, kLow) + data(0x0010, kHigh) + kEndOfFile}),
       {},
       false},
      {"lines ended by carriage returns alone end reading",
       lines({data(0x0000, kLow), data(0x0010, kHigh), kEndOfFile}, "\r"),
       {},
       false},
      {"trailing blanks are ignored",
       lines({data(0x0000, kLow) + " \t", std::string(kEndOfFile) + " "}),
       {{0x0000, kLow}},
       true},
      {"blank line ends reading",
       lines({data(0x0000, kLow), "", data(0x0100, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"blank before the colon ends reading",
       lines({data(0x0000, kLow), " " + data(0x0100, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"bad checksum ends reading",
       lines({data(0x0000, kLow), ":04010000A0A1A2A3FF", data(0x0200, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"short line ends reading",
       lines({data(0x0000, kLow), ":0400000", kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"byte count beyond the line ends reading",
       lines({data(0x0000, kLow), ":20010000A0A1A2A359", data(0x0200, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      // The checksum holds over every digit; the count says 2 bytes, the line carries 4.
      {"byte count smaller than the data ends reading",
       lines({data(0x0000, kLow), ":02010000A0A1A2A377", data(0x0200, kLater), kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"odd last digit ends reading",
       lines({data(0x0000, kLow), data(0x0100, kLater) + "7", kEndOfFile}),
       {{0x0000, kLow}},
       false},
      {"lower case digits",
       lines({":04010000a0a1a2a375", ":00000001ff"}),
       {{0x0100, kLater}},
       true},
      {"linear address record",
       lines({linear(0x0001), data(0x0000, kLow), kEndOfFile}),
       {{0x10000, kLow}},
       true},
      {"segment address record",
       lines({record(0x02, 0, {0x10, 0x00}), data(0x0000, kLow), kEndOfFile}),
       {{0x10000, kLow}},
       true},
      {"address records off address 0 or of other length are ignored",
       lines({record(0x04, 0x0010, {0x00, 0x01}), record(0x04, 0, {0x00, 0x01, 0x02}),
              record(0x02, 0x0001, {0x10, 0x00}), data(0x0000, kLow), kEndOfFile}),
       {{0x0000, kLow}},
       true},
      {"start address records are ignored",
       lines({record(0x03, 0, {0, 0, 1, 0}), record(0x05, 0, {0, 0, 1, 0}), data(0x0000, kLow),
              kEndOfFile}),
       {{0x0000, kLow}},
       true},
      {"record at the top of the address space",
       lines({linear(0xFFFF), data(0xFFF0, kLow), kEndOfFile}),
       {{0xFFFFFFF0u, kLow}},
       true},
      {"record crossing 2^32 does not wrap",
       lines({data(0x0000, kLater), linear(0xFFFF), data(0xFFF8, kLow), kEndOfFile}),
       {{0x0000, kLater}},
       false},
      {"overlap overwrites and fills the gaps with blocks of their own",
       lines({data(0x0004, counting(4, 0x50)), data(0x0000, kLow), kEndOfFile}),
       {{0x0000, counting(4, 0x00)}, {0x0004, counting(4, 0x04)}, {0x0008, counting(8, 0x08)}},
       true},
      {"not a record at all", "garbage\n", {}, false},
      {"empty input", "", {}, false},
  };
}

// The value-parameterised suite needs a fixture type of its own for TEST_P to attach to, even an
// empty one.
class ReadRules : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRules, GivesItsBlocks) {
  const ReadCase& c = GetParam();
  // A fresh image per case, so complete() and the blocks reflect this one text only.
  const intelhex::hex_data image = readText(c.text);
  EXPECT_EQ(blocksOf(image), c.blocks);
  EXPECT_EQ(image.complete(), c.complete);
}

// Test names may hold only letters, digits and underscores, so spaces, hyphens and the caret in
// "2^32" become '_'; two case names that differ only in such characters would collide.
INSTANTIATE_TEST_SUITE_P(Cases, ReadRules, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // isalnum on a negative char is undefined, hence the cast to unsigned
                             // char.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The first read's linear record puts kLow at 0x20000, yet the second read's record lands at
// 0x0000: the base goes back to zero for each read, while bytes from the first read stay.
TEST(ReadBase, EveryReadStartsAtBaseZeroAndKeepsEarlierBytes) {
  intelhex::hex_data image;
  std::istringstream first(lines({linear(0x0002), data(0x0000, kLow)}));
  image.read(first);
  std::istringstream second(lines({data(0x0000, kHigh)}));
  image.read(second);
  EXPECT_EQ(blocksOf(image), (Blocks{{0x0000, kHigh}, {0x20000, kLow}}));
}

// The first read stops at the line "x" before any end record, and the second reaches one. size()
// counts bytes from both reads, 16 + 16 = 32, and clear() resets the flag as well as the data.
TEST(ReadBase, CompleteIsThatOfTheLastRead) {
  intelhex::hex_data image;
  std::istringstream bad(lines({data(0x0000, kLow), "x"}));
  image.read(bad);
  EXPECT_FALSE(image.complete());
  std::istringstream good(lines({data(0x0010, kHigh), kEndOfFile}));
  image.read(good);
  EXPECT_TRUE(image.complete());
  EXPECT_EQ(image.size(), 32u);
  image.clear();
  EXPECT_FALSE(image.complete());
}

// A path that cannot be opened must neither throw nor leave any bytes in the image.
TEST(Load, MissingFileGivesAnEmptyImage) {
  const intelhex::hex_data image("/nonexistent/firmware.hex");
  EXPECT_EQ(image.size(), 0u);
}

// Each result byte is a digit pair, and the returned sum is the low 8 bits of the bytes' total:
// for "0102FF", 0x01 + 0x02 + 0xFF = 0x102, giving 0x02; for "aBcD", 0xAB + 0xCD = 0x178, giving
// 0x78.
TEST(Hex2Binary, PairsDigitsUntilTheFirstOtherCharacter) {
  struct Case {
    std::string text;
    std::vector<uint8_t> out;
    uint8_t sum;
  };
  // Traces for the letter rows, with G as 16 and Z as 35: "G0" gives 16 << 4 = 0x100, cut to 0x00;
  // "Z1" gives 0x230, cut to 0x30, then ORed with 1 to make 0x31. A lone trailing digit, as in
  // "123", is dropped.
  const Case cases[] = {
      {"0102FF", {0x01, 0x02, 0xFF}, 0x02},
      {"aBcD", {0xAB, 0xCD}, 0x78},
      {"12\r34", {0x12}, 0x12},
      {"123", {0x12}, 0x12},
      {"", {}, 0},
      // Letters past F count on from 10; the high value is cut to 8 bits.
      {"G0Z1", {0x00, 0x31}, 0x31},
      {"1G", {0x10}, 0x10},  // the high digit's bits ORed with a value past 15
  };
  for (const Case& c : cases) {
    // out starts with 0x99 so the check shows that bytes are appended after it, not written over
    // it.
    std::vector<uint8_t> out{0x99};
    std::string text = c.text;
    EXPECT_EQ(intelhex::hex2binary(out, text), c.sum) << c.text;
    std::vector<uint8_t> expected{0x99};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(out, expected) << c.text;
  }
}

}  // namespace
