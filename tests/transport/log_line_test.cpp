// Log lines from several threads reach a shared log stream one whole line at
// a time, and the discarding sink is left untouched.

#include "transport/log_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_interface.h"
#include "support/simulated_device.h"
#include "transport/null_stream.h"

namespace {

using namespace std::chrono_literals;

// A log stream that notices two threads inside it at once. Every character
// takes a moment, so threads writing side by side would meet in it.
class OverlapDetectingLog : public std::ostream {
 public:
  OverlapDetectingLog() : std::ostream(&buffer_) {}

  bool overlapSeen() const { return buffer_.overlap; }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(buffer_.mutex);
    return buffer_.lines;
  }

 private:
  struct SlowBuffer : public std::streambuf {
    int_type overflow(int_type c) override {
      if (++inside > 1) overlap = true;
      std::this_thread::sleep_for(20us);
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (c == '\n') {
          lines.push_back(current);
          current.clear();
        } else {
          current.push_back(static_cast<char>(c));
        }
      }
      --inside;
      return traits_type::not_eof(c);
    }

    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::mutex mutex;
    std::string current;
    std::vector<std::string> lines;
  };

  SlowBuffer buffer_;
};

TEST(LogLine, LinesOfManyThreadsArriveWholeAndAlone) {
  OverlapDetectingLog log;
  constexpr int kThreads = 4;
  constexpr int kLines = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) LogLine(&log) << "thread " << t << " line " << i;
    });
  }
  for (auto& writer : writers) writer.join();

  EXPECT_FALSE(log.overlapSeen());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
  for (int t = 0; t < kThreads; ++t) {
    int next = 0;
    for (const std::string& line : lines) {
      if (line.rfind("thread " + std::to_string(t) + " ", 0) == 0) {
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(next++));
      }
    }
    EXPECT_EQ(next, kLines) << "thread " << t;
  }
}

TEST(LogLine, NoLogStreamAndTheDiscardingSinkTakeNothing) {
  testing::internal::CaptureStdout();
  LogLine(nullptr) << "nowhere";
  NullStream sink;
  sink.width(7);
  LogLine(&sink) << "discarded " << 42;
  // Nothing was inserted, so not even the width field was reset.
  EXPECT_EQ(sink.width(), 7);
  EXPECT_TRUE(sink.good());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The caller's thread and both worker threads of an open interface log at
// once: on every open (start lines) and for every frame received.
TEST(LogLine, AnInterfaceLogsOneLineAtATime) {
  OverlapDetectingLog log;
  LoopbackInterface bus;
  bus.log_stream = &log;
  SimulatedDevice node(bus, 5);
  node.startHeartbeats(1ms);
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(bus.initInterface("loopback"));
    std::this_thread::sleep_for(20ms);
    bus.closeInterface();
  }
  node.stopHeartbeats();
  EXPECT_FALSE(log.overlapSeen());
  EXPECT_GE(log.lines().size(), 5u * 5u);
}

}  // namespace
