/*
 * Exercises the Unix Serial port against pseudo-terminal pairs, covering opening and closing, the
 * termios settings applied on open, baud rates, line and block reads, writes, closed-port errors
 * and moving an open port to another device. Each test writes on one end of a pair and reads on
 * the other. Waits therefore come from the port's own timeouts and the terminal's buffering.
 * IOException checks compare the recorded file and source position as well as errno, so moving a
 * throwing statement in the implementation changes those expectations.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "serial/serial.h"
#include "support/open_descriptors.h"
#include "support/pty_pair.h"
#include "support/wait_until.h"

namespace serial {
namespace {

using quarlo_test::PtyPair;
using quarlo_test::waitUntil;
using Clock = std::chrono::steady_clock;

// File name the IOExceptions record; getFile() is compared with it exactly.
constexpr char kSourcePath[] = "serial/src/impl/unix";

// The adapter's settings: 115200 8N1, no flow control, one second for every read and write.
std::unique_ptr<Serial> openAdapterPort(const std::string& path) {
  return std::make_unique<Serial>(path, 115200, Timeout::fromMilliseconds(1000));
}

// Whole elapsed milliseconds, truncated, for the timing bounds below.
long millisSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A default-constructed Serial has no name, so open() must throw invalid_argument and leave the
// port closed.
TEST(SerialOpenTest, EmptyNameLeavesThePortClosedAndCannotBeOpened) {
  Serial port;
  EXPECT_FALSE(port.isOpen());
  try {
    port.open();
    FAIL() << "opened a port without a name";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Empty port is invalid.");
  }
  EXPECT_FALSE(port.isOpen());
}

// The second open throws and leaves the first descriptor open.
TEST(SerialOpenTest, OpeningAnOpenPortIsRefused) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  ASSERT_TRUE(port->isOpen());
  try {
    port->open();
    FAIL() << "opened twice";
  } catch (const SerialException& error) {
    EXPECT_STREQ(error.what(), "SerialException Serial port already open. failed.");
  }
  EXPECT_TRUE(port->isOpen());
}

// The failing open's ENOENT becomes the error number, and what() puts it in parentheses before
// strerror's text.
TEST(SerialOpenTest, MissingDeviceRaisesIOExceptionWithItsErrorNumber) {
  try {
    Serial port("/dev/quarlo-no-such-tty", 115200);
    FAIL() << "opened a missing device";
  } catch (const IOException& error) {
    EXPECT_EQ(error.getErrorNumber(), ENOENT);
    EXPECT_EQ(error.getLine(), 151);
    EXPECT_EQ(error.getFile(), kSourcePath);
    EXPECT_EQ(std::string(error.what()), std::string("IO Exception (2): ") + std::strerror(ENOENT) +
                                             ", file serial/src/impl/unix, line 151.");
  }
}

// The system takes the name up to its first NUL byte; the device named by the part before one
// is not the one asked for, and opening it could act on it (a port changes its modem lines).
TEST(SerialOpenTest, NameWithANulByteIsRefusedAsAMissingDeviceWithoutOpeningAnything) {
  PtyPair pty;
  // inotify queues an event for any IN_OPEN on the slave path; it is nonblocking so the final read
  // returns at once when nothing was queued.
  const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(opens, pty.slavePath().c_str(), IN_OPEN), 0);
  try {
    Serial port(pty.slavePath() + std::string("\0x", 2), 115200);
    ADD_FAILURE() << "opened " << pty.slavePath();
  } catch (const IOException& error) {
    EXPECT_EQ(error.getErrorNumber(), ENOENT);
    EXPECT_EQ(error.getLine(), 151);
    EXPECT_EQ(error.getFile(), kSourcePath);
  }
  char events[256];
  // A negative read means no open event arrived, so the device named before the NUL was never
  // touched.
  EXPECT_LT(read(opens, events, sizeof(events)), 0) << "the device before the NUL was opened";
  close(opens);
}

// A second close must not throw, and a closed port reopens under its stored name.
TEST(SerialOpenTest, CloseIsIdempotent) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  port->close();
  EXPECT_FALSE(port->isOpen());
  EXPECT_NO_THROW(port->close());
  port->open();
  EXPECT_TRUE(port->isOpen());
}

// From the system's cooked defaults, as a real adapter's port starts: every translation the
// defaults switch on must be off once the port is open.
TEST(SerialConfigurationTest, OpensRawEightNoParityOneStopBit) {
  // kSystemDefaults leaves the slave cooked. The asserts confirm the translations are on before
  // open, so the later checks prove that open turned them off.
  PtyPair pty(PtyPair::Start::kSystemDefaults);
  termios defaults{};
  ASSERT_EQ(tcgetattr(pty.slave(), &defaults), 0);
  ASSERT_EQ(defaults.c_iflag & (ICRNL | IXON), static_cast<tcflag_t>(ICRNL | IXON));
  ASSERT_EQ(defaults.c_lflag & (ICANON | ECHO | ISIG | IEXTEN),
            static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN));
  ASSERT_EQ(defaults.c_oflag & OPOST, static_cast<tcflag_t>(OPOST));
  auto port = openAdapterPort(pty.slavePath());
  termios applied{};
  ASSERT_EQ(tcgetattr(pty.slave(), &applied), 0);
  EXPECT_EQ(applied.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(applied.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(applied.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(applied.c_oflag & OPOST, 0u);
  EXPECT_EQ(applied.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF), 0u);
  // VMIN and VTIME at zero make each read return at once, so any waiting must come from the port's
  // own timeouts.
  EXPECT_EQ(applied.c_cc[VMIN], 0);
  EXPECT_EQ(applied.c_cc[VTIME], 0);
}

TEST(SerialConfigurationTest, StandardRatesSetTheTerminalSpeedConstant) {
  // Each standard rate must set its B constant for both directions and read back through
  // getBaudrate; 134 and 4000000 sit far from the common rates.
  const std::pair<uint32_t, speed_t> cases[] = {
      {115200, B115200}, {134, B134}, {9600, B9600}, {4000000, B4000000}};
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  for (const auto& [rate, constant] : cases) {
    port->setBaudrate(rate);
    termios applied{};
    ASSERT_EQ(tcgetattr(pty.slave(), &applied), 0);
    EXPECT_EQ(cfgetospeed(&applied), constant) << rate;
    EXPECT_EQ(cfgetispeed(&applied), constant) << rate;
    EXPECT_EQ(port->getBaudrate(), rate);
  }
}

// A pseudo-terminal has no serial driver settings, so the custom divisor request fails; the
// failure must name the request that failed.
TEST(SerialConfigurationTest, CustomRateGoesThroughTheDriverDivisor) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  try {
    // 250000 has no B constant, so the port asks the driver for a custom divisor, and on a
    // pseudo-terminal that request fails with ENOTTY.
    port->setBaudrate(250000);
    FAIL() << "a pseudo-terminal accepted a custom divisor";
  } catch (const IOException& error) {
    EXPECT_EQ(error.getLine(), 434);
    EXPECT_EQ(error.getFile(), kSourcePath);
    EXPECT_EQ(error.getErrorNumber(), ENOTTY);
  }

  // Failing inside open leaves the port closed and its descriptor released.
  const auto openOnThePort = [&pty] {
    return quarlo_test::openDescriptorsNaming(
        [&pty](const std::string& target) { return target == pty.slavePath(); });
  };
  // Counts the descriptors naming the slave beforehand, to show that the failed constructor closes
  // the one it opened.
  const size_t descriptors = openOnThePort();
  try {
    Serial custom(pty.slavePath(), 250000);
    FAIL() << "opened at a custom rate";
  } catch (const IOException& error) {
    EXPECT_EQ(error.getLine(), 434);
  }
  EXPECT_EQ(openOnThePort(), descriptors);
}

// The port starts cooked, where a carriage return is read as a line feed and no adapter line
// would ever end.
TEST(SerialReadlineTest, ReturnsTheLineWithItsEndAppendedToTheBuffer) {
  PtyPair pty(PtyPair::Start::kSystemDefaults);
  auto port = openAdapterPort(pty.slavePath());
  // Both lines are queued at once. Without raw mode, ICRNL would turn each carriage return into a
  // line feed.
  ASSERT_TRUE(pty.send("t1230\rG5\r"));
  std::string buffer = "before:";
  // The count covers only the appended bytes; the earlier text stays at the front of the buffer.
  EXPECT_EQ(port->readline(buffer, 30, "\r"), 6u);
  EXPECT_EQ(buffer, "before:t1230\r");
  // Only the first line was taken from the port.
  EXPECT_EQ(port->readline(buffer, 30, "\r"), 3u);
  EXPECT_EQ(buffer, "before:t1230\rG5\r");
}

TEST(SerialReadlineTest, CutsALongLineAtTheSizeLimit) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  const std::string forty(40, 'x');
  ASSERT_TRUE(pty.send(forty.substr(0, 30) + std::string(10, 'y') + "\r"));
  std::string first;
  // readline stops at the 30-byte limit even without an end marker, and the other 11 bytes stay
  // queued for the next call.
  EXPECT_EQ(port->readline(first, 30, "\r"), 30u);
  EXPECT_EQ(first, forty.substr(0, 30));
  std::string rest;
  EXPECT_EQ(port->readline(rest, 30, "\r"), 11u);
  EXPECT_EQ(rest, std::string(10, 'y') + "\r");
}

TEST(SerialReadlineTest, SizeLimitsBelowTheEolLengthStillHold) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  ASSERT_TRUE(pty.send("ab\r\n"));
  std::string buffer;
  // With a limit of 1 below the two-byte end marker, one byte comes back and the rest of the line
  // stays queued.
  EXPECT_EQ(port->readline(buffer, 1, "\r\n"), 1u);
  EXPECT_EQ(buffer, "a");
  // A zero limit takes nothing from the port.
  EXPECT_EQ(port->readline(buffer, 0, "\r\n"), 0u);
  // The remaining "b\r\n" is 3 bytes, appended after the "a" already held.
  EXPECT_EQ(port->readline(buffer, 30, "\r\n"), 3u);
  EXPECT_EQ(buffer, "ab\r\n");
}

TEST(SerialReadlineTest, SilentDeviceTimesOutAfterTheReadLimit) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  std::string buffer = "kept";
  const auto start = Clock::now();
  // No bytes ever arrive, so readline returns 0 after the one-second read limit and leaves "kept"
  // untouched.
  EXPECT_EQ(port->readline(buffer, 30, "\r"), 0u);
  const long elapsed = millisSince(start);
  // 900 ms allows for clock granularity; 5000 ms only catches a hang.
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(buffer, "kept");
}

TEST(SerialReadTest, WaitingBytesComeWithoutAWaitAndTheRestAsItArrives) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  ASSERT_TRUE(pty.send("ab"));
  const auto start = Clock::now();
  // A byte that is already queued returns well within the limit.
  EXPECT_EQ(port->read(1), "a");
  EXPECT_LT(millisSince(start), 500);

  // Bytes sent 100 ms later still count toward the nine requested, because they arrive inside the
  // one-second read limit.
  std::thread late_sender([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.send("cdefghij");
  });
  std::string buffer;
  EXPECT_EQ(port->read(buffer, 9), 9u);
  late_sender.join();
  EXPECT_EQ(buffer, "bcdefghij");
}

TEST(SerialReadTest, ZeroLimitsReturnAtOnceWithWhatIsThere) {
  PtyPair pty;
  // Timeout() has all limits at zero, so each read returns at once with whatever is queued.
  Serial port(pty.slavePath(), 115200, Timeout());
  ASSERT_TRUE(pty.send("xyz"));
  // The bytes cross the pseudo-terminal asynchronously; wait until they are readable.
  waitUntil([&] { return port.available() >= 3; });
  std::vector<uint8_t> received;
  EXPECT_EQ(port.read(received, 10), 3u);
  EXPECT_EQ(received, (std::vector<uint8_t>{'x', 'y', 'z'}));
  // With nothing left queued, the zero-limit read returns 0 immediately.
  EXPECT_EQ(port.read(received, 10), 0u);
}

TEST(SerialReadTest, HungUpDeviceIsReportedAsDisconnected) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  // Closing the master hangs up the slave. The port then sees readiness with no data and raises
  // SerialException, leaving the buffer empty.
  pty.closeMaster();
  std::string buffer;
  try {
    port->readline(buffer, 30, "\r");
    FAIL() << "read from a hung-up device";
  } catch (const SerialException& error) {
    EXPECT_STREQ(error.what(),
                 "SerialException device reports readiness to read but returned no data "
                 "(device disconnected?) failed.");
  }
  EXPECT_TRUE(buffer.empty());
}

TEST(SerialWriteTest, WritesTheExactBytes) {
  PtyPair pty;
  auto port = openAdapterPort(pty.slavePath());
  const std::string line = "R02000001100\r";
  // Raw output passes the carriage return through unchanged, byte for byte.
  EXPECT_EQ(port->write(reinterpret_cast<const uint8_t*>(line.data()), line.size()), line.size());
  EXPECT_EQ(pty.receive(line.size()), line);
}

TEST(SerialWriteTest, ZeroLimitsMakeOneAttempt) {
  PtyPair pty;
  Serial port(pty.slavePath(), 115200, Timeout());
  // Far more than a pseudo-terminal buffers while nobody reads the other end.
  const std::vector<uint8_t> block(1 << 20, 'w');
  // With zero write limits there is one write attempt. It returns the partial count the terminal
  // buffer took, neither the full size nor an exception.
  const size_t written = port.write(block);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, block.size());
}

TEST(SerialClosedPortTest, ReadAndWriteRaisePortNotOpened) {
  Serial port;
  uint8_t byte = 0;
  // Every I/O call on a never-opened port throws PortNotOpenedException, while available() just
  // reports 0.
  EXPECT_THROW(port.read(&byte, 1), PortNotOpenedException);
  EXPECT_THROW(port.write(&byte, 1), PortNotOpenedException);
  std::string line;
  EXPECT_THROW(port.readline(line, 30, "\r"), PortNotOpenedException);
  EXPECT_EQ(port.available(), 0u);
  // The locks were released on the way out: the next call does not hang.
  EXPECT_THROW(port.read(&byte, 1), PortNotOpenedException);
}

TEST(SerialSetPortTest, OpenPortMovesToTheNewDeviceClosedPortOnlyStoresTheName) {
  PtyPair first;
  PtyPair second;
  auto port = openAdapterPort(first.slavePath());
  // setPort on an open port moves it to the new path and keeps it open; on a closed port it only
  // records the name.
  port->setPort(second.slavePath());
  EXPECT_TRUE(port->isOpen());
  EXPECT_EQ(port->getPort(), second.slavePath());
  EXPECT_EQ(port->write(std::string("G\r")), 2u);
  EXPECT_EQ(second.receive(2), "G\r");

  Serial closed;
  closed.setPort(first.slavePath());
  EXPECT_FALSE(closed.isOpen());
  EXPECT_EQ(closed.getPort(), first.slavePath());
}

}  // namespace
}  // namespace serial
