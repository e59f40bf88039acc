/*
 * Unit checks of the serial library's small helpers: the Timeout preset, the composed messages and
 * accessors of the exception types, the per-byte transmission time, and the monotonic millisecond
 * timer with its timespec conversion. No device is opened.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "serial/impl/unix.h"
#include "serial/serial.h"

namespace serial {
namespace {

TEST(TimeoutTest, FromMillisecondsLimitsEveryReadAndWriteButNotTheGapBetweenBytes) {
  const Timeout timeout = Timeout::fromMilliseconds(1000);
  // The all-ones inter-byte value leaves the gap between bytes unlimited; only the constant read
  // and write totals apply.
  EXPECT_EQ(timeout.inter_byte_ms, 0xFFFFFFFFu);
  EXPECT_EQ(timeout.read_constant_ms, 1000u);
  EXPECT_EQ(timeout.read_per_byte_ms, 0u);
  EXPECT_EQ(timeout.write_constant_ms, 1000u);
  EXPECT_EQ(timeout.write_per_byte_ms, 0u);
}

TEST(SerialExceptionsTest, MessagesAreComposedOnce) {
  struct Case {
    std::exception_ptr error;
    const char* message;
  };
  // Each case rethrows through std::exception, so the check reads what() exactly as composed at
  // construction. The errno form carries the number in parentheses and strerror's text.
  const Case cases[] = {
      {std::make_exception_ptr(SerialException("Serial port already open.")),
       "SerialException Serial port already open. failed."},
      {std::make_exception_ptr(PortNotOpenedException("Serial::read")),
       "PortNotOpenedException Serial::read failed."},
      {std::make_exception_ptr(IOException("serial/src/impl/unix", 164, "Invalid descriptor")),
       "IO Exception: Invalid descriptor, file serial/src/impl/unix, line 164."},
      {std::make_exception_ptr(IOException("serial/src/impl/unix", 151, ENOENT)),
       "IO Exception (2): No such file or directory, file serial/src/impl/unix, line 151."},
  };
  for (const Case& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(SerialExceptionsTest, IOExceptionKeepsWhereAndWhy) {
  const IOException with_errno("serial/src/impl/unix", 472, EBADF);
  EXPECT_EQ(with_errno.getFile(), "serial/src/impl/unix");
  EXPECT_EQ(with_errno.getLine(), 472);
  EXPECT_EQ(with_errno.getErrorNumber(), EBADF);
  // An IOException built from text alone reports error number 0.
  EXPECT_EQ(IOException("f", 1, "text").getErrorNumber(), 0);
}

TEST(ByteTimeTest, CountsStartDataParityAndStopBits) {
  struct Case {
    unsigned long baudrate;
    bytesize_t bytesize;
    parity_t parity;
    stopbits_t stopbits;
    uint32_t expected_ns;
  };
  // 10^9 / 9600 truncates to 104166 ns a bit; 10^9 / 7000 to the odd 142857.
  const Case cases[] = {
      {115200, eight_bits, no_parity, one_stop_bit, 86800},
      {9600, eight_bits, no_parity, one_stop_bit, 10 * 104166},
      {9600, eight_bits, no_parity, two_stop_bits, 11 * 104166},
      {9600, eight_bits, no_parity, one_and_half_stop_bits, 12 * 104166 - 156249},
      {9600, eight_bits, even_parity, one_stop_bit, 11 * 104166},
      {9600, seven_bits, mark_parity, two_stop_bits, 11 * 104166},
      // Twelve bit times less one and a half: 1714284 - 214285.5, truncated.
      {7000, eight_bits, no_parity, one_and_half_stop_bits, 1499998},
      {0, eight_bits, no_parity, one_stop_bit, 0},
  };
  // The zero-rate case expects 0, so byteTimeNs returns 0 for that rate rather than dividing by
  // it.
  for (const Case& c : cases) {
    EXPECT_EQ(byteTimeNs(c.baudrate, c.bytesize, c.parity, c.stopbits), c.expected_ns)
        << c.baudrate << " bit/s, " << c.bytesize << " bits, parity " << c.parity << ", stop "
        << c.stopbits;
  }
}

TEST(MillisecondTimerTest, RemainingCountsDownOnTheMonotonicClock) {
  // A zero timer is due at once, and after the sleep its remaining time turns negative.
  MillisecondTimer expired(0);
  EXPECT_EQ(expired.remaining(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_LT(expired.remaining(), 0);

  // Longer than a second, so the deadline carries into tv_sec.
  MillisecondTimer long_timer(2500);
  const int64_t left = long_timer.remaining();
  EXPECT_LE(left, 2500);
  EXPECT_GT(left, 2000);
}

TEST(MillisecondTimerTest, TimespecFromMillisecondsSplitsSecondsAndNanoseconds) {
  // 1500 ms splits into 1 s and 500000000 ns. The largest 32-bit input, 4294967295 ms, gives
  // 4294967 s and 295000000 ns.
  const timespec value = timespec_from_ms(1500);
  EXPECT_EQ(value.tv_sec, 1);
  EXPECT_EQ(value.tv_nsec, 500000000);
  const timespec largest = timespec_from_ms(0xFFFFFFFFu);
  EXPECT_EQ(largest.tv_sec, 4294967);
  EXPECT_EQ(largest.tv_nsec, 295000000);
}

}  // namespace
}  // namespace serial
