/*
 * Tests LineSplitter, which collects bytes written into its free space and hands them back as
 * lines. A line ends at a carriage return, or is cut as a 30-byte piece when none has come. Bytes
 * go in through freeSpace and commit and come out through nextLine. takePartial also releases the
 * unfinished tail, and dropPartialLine discards it.
 */
#include "usb_adapter/line_splitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using line_codec::Line;
using line_codec::LineSplitter;

// The size is asserted before copying because commit is told how many bytes were written into
// freeSpace.
void feed(LineSplitter& splitter, const std::string& bytes) {
  ASSERT_LE(bytes.size(), splitter.freeSize());
  std::memcpy(splitter.freeSpace(), bytes.data(), bytes.size());
  splitter.commit(bytes.size());
}

std::vector<std::string> drain(LineSplitter& splitter) {
  std::vector<std::string> lines;
  Line line;
  while (splitter.nextLine(line)) lines.emplace_back(line.bytes.data(), line.size);
  return lines;
}

// 40 'x' then '\r' come out as 30 'x', then the other 10 with the '\r'. 30 'y' then '\r' come out
// as the 30, then a lone '\r'. The trailing "H" of the second case is never a line.
TEST(LineSplitter, CutsLinesAsAThirtyByteLineReaderDoes) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {"two lines in one burst", {"t1231AB\rG6\r"}, {"t1231AB\r", "G6\r"}},
      {"a line over two bursts",
       {"T0000", "00181122334455667788\rH"},
       {"T000000181122334455667788\r"}},
      {"a lone carriage return", {"\r\r"}, {"\r", "\r"}},
      {"40 bytes without an end: 30, then the rest with its end",
       {std::string(40, 'x') + "\r"},
       {std::string(30, 'x'), std::string(10, 'x') + "\r"}},
      {"exactly 30 bytes before the end",
       {std::string(30, 'y') + "\r"},
       {std::string(30, 'y'), "\r"}},
      {"exactly 30 bytes and nothing after them", {std::string(30, 'w')}, {std::string(30, 'w')}},
  };
  for (const auto& c : cases) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (const auto& chunk : c.chunks) {
      feed(splitter, chunk);
      for (auto& line : drain(splitter)) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// takePartial gives whole lines first, then whatever is left, and returns false once nothing
// remains.
TEST(LineSplitter, SilenceHandsOnTheLineCutShort) {
  LineSplitter splitter;
  Line line;
  EXPECT_FALSE(splitter.takePartial(line));
  feed(splitter, "G6\rT0102");
  ASSERT_TRUE(splitter.takePartial(line));  // a whole line first
  EXPECT_EQ(std::string(line.bytes.data(), line.size), "G6\r");
  ASSERT_TRUE(splitter.takePartial(line));
  EXPECT_EQ(std::string(line.bytes.data(), line.size), "T0102");
  EXPECT_FALSE(splitter.takePartial(line));
}

// Only bytes after the last cut are dropped. "G6\r" and the 30 'z' are already lines, so only
// "T0102" is lost.
TEST(LineSplitter, AReadFailureLosesOnlyTheLineInProgress) {
  LineSplitter splitter;
  feed(splitter, "G6\r" + std::string(30, 'z') + "T0102");
  splitter.dropPartialLine();
  feed(splitter, "H2.1.7\r");
  EXPECT_EQ(drain(splitter), (std::vector<std::string>{"G6\r", std::string(30, 'z'), "H2.1.7\r"}));
  Line line;
  feed(splitter, "t12");
  splitter.dropPartialLine();
  EXPECT_FALSE(splitter.takePartial(line));
}

// Each round nearly fills the free space and leaves a line unfinished, then completes it. Free
// space must return to at least 4096 minus one line's length, or the assertion ends the test. Over
// 1000 rounds that means more than 100 lines per round.
TEST(LineSplitter, FreeSpaceComesBackAsLinesAreTaken) {
  LineSplitter splitter;
  const std::string line = "T0ABCDEF0801020304050607FE\r";
  size_t taken = 0;
  // Far more than the buffer holds, a partial line left over at each refill.
  for (int round = 0; round < 1000; ++round) {
    std::string burst;
    while (burst.size() + line.size() <= splitter.freeSize()) burst += line;
    burst += "T0AB";
    feed(splitter, burst.substr(0, splitter.freeSize()));
    taken += drain(splitter).size();
    feed(splitter, "CDEF0801020304050607FE\r");
    taken += drain(splitter).size();
    ASSERT_GE(splitter.freeSize(), 4096u - line.size());
  }
  EXPECT_GT(taken, 1000u * 100u);
}

}  // namespace
