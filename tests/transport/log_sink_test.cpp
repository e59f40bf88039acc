/*
 * Checks that a NullStream and the shared nullLogStream take any insertion, std::endl included,
 * and stay good without printing to standard output. Also checks that four threads can log 10000
 * lines each to the shared sink through LogLine, and that NoCompatibleDeviceException returns its
 * fixed text from what().
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "transport/log_line.h"
#include "transport/no_compatible_device_exception.h"
#include "transport/null_stream.h"

namespace {

TEST(NullStream, DiscardsEverythingAndStaysGood) {
  testing::internal::CaptureStdout();
  NullStream sink;
  sink << "text" << 42 << true << 1.5 << std::endl;
  nullLogStream << "shared sink" << std::endl;
  EXPECT_TRUE(sink.good());
  EXPECT_TRUE(nullLogStream.good());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The module's own lines reach it through LogLine, which leaves it untouched.
TEST(NullStream, AcceptsLinesFromManyThreads) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([] {
      // Every thread writes to the same nullLogStream, which must still be good after all 40000
      // lines.
      for (int i = 0; i < 10000; ++i) LogLine(&nullLogStream) << "line " << i;
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_TRUE(nullLogStream.good());
}

TEST(NoCompatibleDeviceException, CarriesItsText) {
  try {
    throw NoCompatibleDeviceException();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No Compatible Quarlo Device found at the interface");
  }
}

}  // namespace
