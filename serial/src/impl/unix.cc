/*
 * Implements the POSIX side of serial::Serial on one nonblocking terminal descriptor. open creates
 * the descriptor, and reconfigurePort applies raw termios settings plus a driver divisor for rates
 * without a speed constant. It also caches the character time that read uses when it waits for
 * pending bytes. Each setter stores its value and reapplies the settings only while the port is
 * open. read and write bound their work with a MillisecondTimer built from the Timeout at call
 * time and wait for readiness in pselect; modem lines go through ioctl, and the two mutexes are
 * reached only through the lock and unlock calls.
 */
#include "serial/impl/unix.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace serial {
namespace {

// Every IOException raised here names this file and one fixed line per raise site, so a log
// line from the field identifies the failing call even across rebuilds.
const char kSourcePath[] = "serial/src/impl/unix";
constexpr int kLineOpenTooManyFiles = 149;
constexpr int kLineOpenFailed = 151;
constexpr int kLineInvalidDescriptor = 164;
constexpr int kLineTcgetattr = 170;
constexpr int kLineGetSerial = 434;
constexpr int kLineSetSerial = 444;
constexpr int kLineClose = 472;
constexpr int kLineAvailable = 493;
constexpr int kLineWaitReadableSelect = 515;
constexpr int kLineWaitReadableMissingFd = 523;
constexpr int kLineWriteSelect = 655;
constexpr int kLineWriteMissingFd = 708;
constexpr int kLineReadLock = 1053;
constexpr int kLineReadUnlock = 1062;
constexpr int kLineWriteLock = 1071;
constexpr int kLineWriteUnlock = 1080;

constexpr long kNanosPerSecond = 1000000000L;
constexpr long kNanosPerMilli = 1000000L;

struct SpeedEntry {
  unsigned long rate;
  speed_t constant;
};

// Rates the terminal layer has a constant for; any other rate needs the driver's divisor.
constexpr SpeedEntry kSpeeds[] = {
    {0, B0},
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {1152000, B1152000},
    {1500000, B1500000},
    {2000000, B2000000},
    {2500000, B2500000},
    {3000000, B3000000},
    {3500000, B3500000},
    {4000000, B4000000},
};

// This is a linear search of kSpeeds. On a miss, *constant is left as it was and the caller treats
// the rate as custom, e.g. 250000.
bool standardSpeed(unsigned long rate, speed_t* constant) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.rate == rate) {
      *constant = entry.constant;
      return true;
    }
  }
  return false;
}

// what is followed directly by the number, a space and strerror's text for it, so every caller
// ends what with ": ".
std::string failureText(const char* what, int errnum) {
  return std::string(what) + std::to_string(errnum) + " " + std::strerror(errnum);
}

constexpr tcflag_t clearMask(tcflag_t bits) { return static_cast<tcflag_t>(~bits); }

}  // namespace

// Adds the delay in nanoseconds to the current time and carries whole seconds. 900,000,000 ns past
// the second plus 250 ms gives 1,150,000,000, so tv_sec grows by 1 and tv_nsec becomes
// 150,000,000. int64_t keeps even the largest uint32_t delay from overflowing.
MillisecondTimer::MillisecondTimer(uint32_t millis) : expiry(timespec_now()) {
  const int64_t nanos = static_cast<int64_t>(expiry.tv_nsec) + int64_t{millis} * kNanosPerMilli;
  if (nanos >= kNanosPerSecond) {
    expiry.tv_sec += static_cast<time_t>(nanos / kNanosPerSecond);
    expiry.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  } else {
    expiry.tv_nsec = static_cast<long>(nanos);
  }
}

// Seconds and nanoseconds are subtracted separately and combined in milliseconds: a deadline of 10
// s + 100 ms against now at 9 s + 900 ms gives 1000 - 800 = 200. The cast truncates toward zero,
// so up to a millisecond past the deadline still reads 0, which both read and write treat as
// expired.
int64_t MillisecondTimer::remaining() {
  const timespec now = timespec_now();
  const double millis = static_cast<double>(expiry.tv_sec - now.tv_sec) * 1e3 +
                        static_cast<double>(expiry.tv_nsec - now.tv_nsec) / 1e6;
  return static_cast<int64_t>(millis);
}

timespec MillisecondTimer::timespec_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// Splits a millisecond count for pselect, e.g. 2500 becomes 2 s and 500,000,000 ns.
timespec timespec_from_ms(uint32_t millis) {
  timespec result{};
  result.tv_sec = static_cast<time_t>(millis / 1000);
  result.tv_nsec = static_cast<long>(millis % 1000) * kNanosPerMilli;
  return result;
}

// One bit lasts 1e9 / baudrate ns, truncated, so 9600 gives 104,166. An 8N1 frame of start bit, 8
// data bits and 1 stop bit takes 10 of them, 1,041,660 ns. The stop bit values 1 and 2 equal their
// bit counts, so only one_and_half_stop_bits, valued 3, needs its own formula: 8N with it gives
// 10.5 bits, 1,093,743 ns.
uint32_t byteTimeNs(unsigned long baudrate, bytesize_t bytesize, parity_t parity,
                    stopbits_t stopbits) {
  // Rate 0 hangs the line up; no character is sent, so there is no character time.
  if (baudrate == 0) return 0;
  const uint64_t bit_ns = static_cast<uint32_t>(kNanosPerSecond / baudrate);
  const uint64_t parity_bits = parity == no_parity ? 0 : 1;
  const uint64_t frame_bits = 1 + static_cast<uint64_t>(bytesize) + parity_bits;
  if (stopbits == one_and_half_stop_bits) {
    // Three stop bits less one and a half bit times, truncated to whole nanoseconds.
    return static_cast<uint32_t>((2 * bit_ns * (frame_bits + 3) - 3 * bit_ns) / 2);
  }
  return static_cast<uint32_t>(bit_ns * (frame_bits + static_cast<uint64_t>(stopbits)));
}

Serial::SerialImpl::SerialImpl(const std::string& port, unsigned long baudrate, bytesize_t bytesize,
                               parity_t parity, stopbits_t stopbits, flowcontrol_t flowcontrol)
    : port(port),
      fd(-1),
      is_open(false),
      xonxoff(false),
      rtscts(false),
      timeout(),
      baudrate(baudrate),
      byte_time_ns(0),
      parity(parity),
      bytesize(bytesize),
      stopbits(stopbits),
      flowcontrol(flowcontrol) {
  pthread_mutex_init(&read_mutex, nullptr);
  pthread_mutex_init(&write_mutex, nullptr);
  // The mutexes are set up first because open may run here. If open throws, no destructor runs for
  // a half-built object, so the catch destroys them before rethrowing.
  if (!this->port.empty()) {
    try {
      open();
    } catch (...) {
      pthread_mutex_destroy(&read_mutex);
      pthread_mutex_destroy(&write_mutex);
      throw;
    }
  }
}

Serial::SerialImpl::~SerialImpl() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report a failed close; the descriptor is lost either way.
  }
  pthread_mutex_destroy(&read_mutex);
  pthread_mutex_destroy(&write_mutex);
}

void Serial::SerialImpl::open() {
  // These checks run before any descriptor exists, so a failing one leaves the object untouched; a
  // port that is already open is refused rather than reopened.
  if (port.empty()) throw std::invalid_argument("Empty port is invalid.");
  if (is_open) throw SerialException("Serial port already open.");
  // The system reads the name up to its first NUL byte, so a name holding one
  // would open the device named by the part before it: it names no device.
  if (port.find('\0') != std::string::npos) throw IOException(kSourcePath, kLineOpenFailed, ENOENT);
  for (;;) {
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. O_NONBLOCK keeps
    // open and every later read and write from blocking. A signal during open just retries it.
    fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd != -1) break;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == ENFILE || err == EMFILE) {
      throw IOException(kSourcePath, kLineOpenTooManyFiles, "Too many file handles open.");
    }
    throw IOException(kSourcePath, kLineOpenFailed, err);
  }
  // pselect's descriptor sets cannot hold a larger descriptor; using one would write past them.
  if (fd >= FD_SETSIZE) {
    ::close(fd);
    fd = -1;
    throw IOException(kSourcePath, kLineOpenTooManyFiles, "Too many file handles open.");
  }
  try {
    reconfigurePort();
  } catch (...) {
    // The port is not marked open, so nothing else would ever close this descriptor.
    ::close(fd);
    fd = -1;
    throw;
  }
  is_open = true;
}

void Serial::SerialImpl::reconfigurePort() {
  // This checks fd rather than is_open because open calls it before marking the port open.
  if (fd == -1) {
    throw IOException(kSourcePath, kLineInvalidDescriptor,
                      "Invalid file descriptor, is the serial port open?");
  }
  termios options{};
  if (tcgetattr(fd, &options) == -1) throw IOException(kSourcePath, kLineTcgetattr, "::tcgetattr");

  // Raw mode: bytes pass untouched in both directions and nothing is echoed.
  options.c_cflag |= CLOCAL | CREAD;
  options.c_lflag &= clearMask(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  options.c_oflag &= clearMask(OPOST);
  options.c_iflag &= clearMask(INLCR | IGNCR | ICRNL | IGNBRK | IUCLC | PARMRK);

  speed_t speed = B0;
  // A rate without a B constant leaves the termios speed as it was; it is set instead through the
  // driver's custom divisor after tcsetattr below.
  const bool custom_rate = !standardSpeed(baudrate, &speed);
  if (!custom_rate) cfsetspeed(&options, speed);

  options.c_cflag &= clearMask(CSIZE);
  switch (bytesize) {
    case eight_bits:
      options.c_cflag |= CS8;
      break;
    case seven_bits:
      options.c_cflag |= CS7;
      break;
    case six_bits:
      options.c_cflag |= CS6;
      break;
    case five_bits:
      options.c_cflag |= CS5;
      break;
    default:
      throw std::invalid_argument("invalid char len");
  }
  // termios has one flag for extra stop bits, so one and a half shares CSTOPB with two; only
  // byteTimeNs tells them apart.
  switch (stopbits) {
    case one_stop_bit:
      options.c_cflag &= clearMask(CSTOPB);
      break;
    case two_stop_bits:
    case one_and_half_stop_bits:
      options.c_cflag |= CSTOPB;
      break;
    default:
      throw std::invalid_argument("invalid stop bit");
  }
  options.c_iflag &= clearMask(INPCK | ISTRIP);
  switch (parity) {
    case no_parity:
      options.c_cflag &= clearMask(PARENB | PARODD);
      break;
    case even_parity:
      options.c_cflag &= clearMask(PARODD);
      options.c_cflag |= PARENB;
      break;
    case odd_parity:
      options.c_cflag |= PARENB | PARODD;
      break;
    // CMSPAR makes the parity bit a fixed level: with PARODD it is always 1 (mark), without it
    // always 0 (space).
    case mark_parity:
      options.c_cflag |= CMSPAR | PARENB | PARODD;
      break;
    case space_parity:
      options.c_cflag |= CMSPAR | PARENB;
      options.c_cflag &= clearMask(PARODD);
      break;
    default:
      throw std::invalid_argument("invalid parity");
  }
  // A value outside the three choices leaves xonxoff and rtscts as the previous call set them.
  if (flowcontrol == no_flow_control) {
    xonxoff = false;
    rtscts = false;
  } else if (flowcontrol == software_flow_control) {
    xonxoff = true;
    rtscts = false;
  } else if (flowcontrol == hardware_flow_control) {
    xonxoff = false;
    rtscts = true;
  }
  if (xonxoff) {
    options.c_iflag |= IXON | IXOFF;
  } else {
    options.c_iflag &= clearMask(IXON | IXOFF | IXANY);
  }
  if (rtscts) {
    options.c_cflag |= CRTSCTS;
  } else {
    options.c_cflag &= clearMask(CRTSCTS);
  }
  // Reads return at once with what is there; every wait happens in pselect.
  options.c_cc[VMIN] = 0;
  options.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &options);

  if (custom_rate) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) == -1) {
      throw IOException(kSourcePath, kLineGetSerial, errno);
    }
    // baud_base is clamped at zero before the unsigned division. A baud_base of 1,500,000 with
    // 250,000 requested gives divisor 6, and truncation makes 400,000 give 3. Rate 0 is in
    // kSpeeds, so it never reaches this division.
    const unsigned long baud_base = static_cast<unsigned long>(std::max(settings.baud_base, 0));
    settings.custom_divisor = static_cast<int>(baud_base / baudrate);
    settings.flags &= ~ASYNC_SPD_MASK;
    settings.flags |= ASYNC_SPD_CUST;
    if (ioctl(fd, TIOCSSERIAL, &settings) == -1) {
      throw IOException(kSourcePath, kLineSetSerial, errno);
    }
  }
  // This is recomputed last, so a throw above leaves the previous character time in place.
  byte_time_ns = byteTimeNs(baudrate, bytesize, parity, stopbits);
}

void Serial::SerialImpl::close() {
  if (!is_open) return;
  if (fd != -1) {
    // Closing a port that is not open is a no-op. If ::close fails, the exception leaves fd and
    // is_open as they were.
    if (::close(fd) != 0) throw IOException(kSourcePath, kLineClose, errno);
    fd = -1;
  }
  is_open = false;
}

bool Serial::SerialImpl::isOpen() const { return is_open; }

// A closed port reports 0 instead of throwing; otherwise FIONREAD gives the number of received
// bytes not yet read.
size_t Serial::SerialImpl::available() {
  if (!is_open) return 0;
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) == -1) throw IOException(kSourcePath, kLineAvailable, errno);
  return static_cast<size_t>(count);
}

bool Serial::SerialImpl::waitReadable(uint32_t timeout_ms) {
  // A closed port has no descriptor to put in the set; report what pselect would say of it.
  if (fd < 0) throw IOException(kSourcePath, kLineWaitReadableSelect, EBADF);
  fd_set readfds;
  FD_ZERO(&readfds);
  FD_SET(fd, &readfds);
  const timespec limit = timespec_from_ms(timeout_ms);
  const int result = pselect(fd + 1, &readfds, nullptr, nullptr, &limit, nullptr);
  if (result < 0) {
    // An interrupted wait returns false like a timeout; read then re-checks its timer and waits
    // again.
    if (errno == EINTR) return false;
    throw IOException(kSourcePath, kLineWaitReadableSelect, errno);
  }
  if (result == 0) return false;
  if (!FD_ISSET(fd, &readfds)) {
    throw IOException(kSourcePath, kLineWaitReadableMissingFd,
                      "select reports ready to read, but our fd isn't in the list, this "
                      "shouldn't happen!");
  }
  return true;
}

// Sleeps count character times with a descriptor-less pselect, e.g. 10 bytes at 9600 8N1 wait
// 10,416,600 ns. The result is ignored, so a signal ends the sleep early, and a zero character
// time returns at once.
void Serial::SerialImpl::waitByteTimes(size_t count) {
  const uint64_t total = static_cast<uint64_t>(count) * byte_time_ns;
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(total / kNanosPerSecond);
  wait.tv_nsec = static_cast<long>(total % kNanosPerSecond);
  pselect(0, nullptr, nullptr, nullptr, &wait, nullptr);
}

size_t Serial::SerialImpl::read(uint8_t* buffer, size_t size) {
  if (!is_open) throw PortNotOpenedException("Serial::read");
  // The whole limit is fixed at entry: read_constant_ms 100 with read_per_byte_ms 2 for 50 bytes
  // allows 200 ms.
  const uint32_t total_ms =
      timeout.read_constant_ms + timeout.read_per_byte_ms * static_cast<uint32_t>(size);
  MillisecondTimer timer(total_ms);
  size_t bytes_read = 0;
  // The first read takes whatever is already buffered without waiting; 0 or -1 from it just leaves
  // bytes_read at 0. With the default all-zero Timeout the timer has already expired, so only this
  // read happens.
  const ssize_t first = ::read(fd, buffer, size);
  if (first > 0) bytes_read = static_cast<size_t>(first);

  while (bytes_read < size) {
    const int64_t remaining = timer.remaining();
    if (remaining <= 0) break;
    // Each wait is the shorter of the time left and inter_byte_ms. A false result goes back to the
    // deadline check, so an inter-byte limit of 0 polls until the deadline.
    const uint32_t wait = std::min(static_cast<uint32_t>(remaining), timeout.inter_byte_ms);
    if (!waitReadable(wait)) continue;
    if (size > 1 && timeout.inter_byte_ms == Timeout::infinite()) {
      // Let the rest arrive so that one system call takes it all.
      const size_t waiting = available() + bytes_read;
      // e.g. with size 10, 2 bytes held and 3 waiting, it sleeps 5 character times before reading.
      if (waiting < size) waitByteTimes(size - waiting);
    }
    const ssize_t now_read = ::read(fd, buffer + bytes_read, size - bytes_read);
    // Readiness followed by no data is treated as a lost device rather than a timeout.
    if (now_read < 1) {
      throw SerialException(
          "device reports readiness to read but returned no data (device disconnected?)");
    }
    bytes_read += static_cast<size_t>(now_read);
    if (bytes_read == size) break;
    if (bytes_read > size) {
      throw SerialException(
          "read over read, too many bytes where read, this shouldn't happen, might be a logical "
          "error!");
    }
  }
  return bytes_read;
}

size_t Serial::SerialImpl::write(const uint8_t* data, size_t length) {
  if (!is_open) throw PortNotOpenedException("Serial::write");
  const uint32_t total_ms =
      timeout.write_constant_ms + timeout.write_per_byte_ms * static_cast<uint32_t>(length);
  MillisecondTimer timer(total_ms);
  size_t bytes_written = 0;
  bool first_pass = true;

  while (bytes_written < length) {
    const int64_t remaining = timer.remaining();
    // Even a zero limit gets one attempt.
    if (!first_pass && remaining <= 0) return bytes_written;
    first_pass = false;

    fd_set writefds;
    FD_ZERO(&writefds);
    FD_SET(fd, &writefds);
    // A deadline that has already passed becomes a zero wait, so pselect only polls.
    const timespec limit = timespec_from_ms(remaining < 0 ? 0 : static_cast<uint32_t>(remaining));
    const int ready = pselect(fd + 1, nullptr, &writefds, nullptr, &limit, nullptr);
    if (ready < 0) {
      // An interrupted pselect goes back to the deadline check and waits for whatever time is
      // left.
      if (errno == EINTR) continue;
      throw IOException(kSourcePath, kLineWriteSelect, errno);
    }
    // Running out of time is not an error; the caller gets the partial count.
    if (ready == 0) return bytes_written;
    if (!FD_ISSET(fd, &writefds)) {
      throw IOException(kSourcePath, kLineWriteMissingFd,
                        "select reports ready to write, but our fd isn't in the list, this "
                        "shouldn't happen!");
    }
    const ssize_t written_now = ::write(fd, data + bytes_written, length - bytes_written);
    // errno is saved at once, before the string building below can change it.
    const int err = errno;
    if (written_now == -1 && err == EINTR) continue;
    if (written_now < 1) {
      const std::string description =
          "device reports readiness to write but returned no data (device disconnected?) errno=" +
          std::to_string(err) + " bytes_written_now= " + std::to_string(written_now) +
          " bytes_written=" + std::to_string(bytes_written) + " length=" + std::to_string(length);
      throw SerialException(description.c_str());
    }
    bytes_written += static_cast<size_t>(written_now);
    if (bytes_written == length) break;
    if (bytes_written > length) {
      throw SerialException(
          "write over wrote, too many bytes where written, this shouldn't happen, might be a "
          "logical error!");
    }
  }
  return bytes_written;
}

// Only the stored name changes; the descriptor stays on the old device until the next close and
// open.
void Serial::SerialImpl::setPort(const std::string& new_port) { port = new_port; }
std::string Serial::SerialImpl::getPort() const { return port; }

// The new Timeout takes effect at the next read or write, since each call builds its timer at
// entry.
void Serial::SerialImpl::setTimeout(const Timeout& new_timeout) { timeout = new_timeout; }
Timeout Serial::SerialImpl::getTimeout() const { return timeout; }

// Each setter stores the value before reconfiguring. If reconfigurePort throws, the getter already
// returns the new value; while the port is closed, the value waits for open to apply it.
void Serial::SerialImpl::setBaudrate(unsigned long new_baudrate) {
  baudrate = new_baudrate;
  if (is_open) reconfigurePort();
}
unsigned long Serial::SerialImpl::getBaudrate() const { return baudrate; }

void Serial::SerialImpl::setBytesize(bytesize_t new_bytesize) {
  bytesize = new_bytesize;
  if (is_open) reconfigurePort();
}
bytesize_t Serial::SerialImpl::getBytesize() const { return bytesize; }

void Serial::SerialImpl::setParity(parity_t new_parity) {
  parity = new_parity;
  if (is_open) reconfigurePort();
}
parity_t Serial::SerialImpl::getParity() const { return parity; }

void Serial::SerialImpl::setStopbits(stopbits_t new_stopbits) {
  stopbits = new_stopbits;
  if (is_open) reconfigurePort();
}
stopbits_t Serial::SerialImpl::getStopbits() const { return stopbits; }

void Serial::SerialImpl::setFlowcontrol(flowcontrol_t new_flowcontrol) {
  flowcontrol = new_flowcontrol;
  if (is_open) reconfigurePort();
}
flowcontrol_t Serial::SerialImpl::getFlowcontrol() const { return flowcontrol; }

// tcdrain blocks until every queued output byte has been sent; flushInput and flushOutput below
// discard unread input or unsent output instead.
void Serial::SerialImpl::flush() {
  if (!is_open) throw PortNotOpenedException("Serial::flush");
  tcdrain(fd);
}

void Serial::SerialImpl::flushInput() {
  if (!is_open) throw PortNotOpenedException("Serial::flushInput");
  tcflush(fd, TCIFLUSH);
}

void Serial::SerialImpl::flushOutput() {
  if (!is_open) throw PortNotOpenedException("Serial::flushOutput");
  tcflush(fd, TCOFLUSH);
}

void Serial::SerialImpl::sendBreak(int duration) {
  if (!is_open) throw PortNotOpenedException("Serial::sendBreak");
  // duration is divided by four before tcsendbreak, e.g. 1000 becomes 250 and anything below 4
  // becomes 0.
  tcsendbreak(fd, duration / 4);
}

void Serial::SerialImpl::setBreak(bool level) {
  if (!is_open) throw PortNotOpenedException("Serial::setBreak");
  // TIOCSBRK holds the line in break until TIOCCBRK releases it.
  if (ioctl(fd, level ? TIOCSBRK : TIOCCBRK) == -1) {
    const char* what = level ? "setBreak failed on a call to ioctl(TIOCSBRK): "
                             : "setBreak failed on a call to ioctl(TIOCCBRK): ";
    throw SerialException(failureText(what, errno).c_str());
  }
}

// line is a TIOCM_ mask passed by address. TIOCMBIS raises the lines in it and TIOCMBIC lowers
// them, leaving the others alone.
void Serial::SerialImpl::setModemLine(int line, bool level, const char* closed_name,
                                      const char* set_failure, const char* clear_failure) {
  if (!is_open) throw PortNotOpenedException(closed_name);
  if (ioctl(fd, level ? TIOCMBIS : TIOCMBIC, &line) == -1) {
    throw SerialException(failureText(level ? set_failure : clear_failure, errno).c_str());
  }
}

void Serial::SerialImpl::setRTS(bool level) {
  setModemLine(TIOCM_RTS, level, "Serial::setRTS", "setRTS failed on a call to ioctl(TIOCMBIS): ",
               "setRTS failed on a call to ioctl(TIOCMBIC): ");
}

void Serial::SerialImpl::setDTR(bool level) {
  setModemLine(TIOCM_DTR, level, "Serial::setDTR", "setDTR failed on a call to ioctl(TIOCMBIS): ",
               "setDTR failed on a call to ioctl(TIOCMBIC): ");
}

// Blocks in TIOCMIWAIT with no timeout until CD, DSR, RI or CTS changes, then returns true; any
// ioctl failure throws.
bool Serial::SerialImpl::waitForChange() {
  const int lines = TIOCM_CD | TIOCM_DSR | TIOCM_RI | TIOCM_CTS;
  if (ioctl(fd, TIOCMIWAIT, lines) == -1) {
    throw SerialException(
        failureText("waitForDSR failed on a call to ioctl(TIOCMIWAIT): ", errno).c_str());
  }
  return true;
}

// TIOCMGET reads every modem line at once and the mask picks the one asked for, so the four
// getters differ only in mask and message.
bool Serial::SerialImpl::getModemLine(int line, const char* closed_name, const char* failure) {
  if (!is_open) throw PortNotOpenedException(closed_name);
  int status = 0;
  if (ioctl(fd, TIOCMGET, &status) == -1) {
    throw SerialException(failureText(failure, errno).c_str());
  }
  return (status & line) != 0;
}

bool Serial::SerialImpl::getCTS() {
  return getModemLine(TIOCM_CTS, "Serial::getCTS", "getCTS failed on a call to ioctl(TIOCMGET): ");
}

bool Serial::SerialImpl::getDSR() {
  return getModemLine(TIOCM_DSR, "Serial::getDSR", "getDSR failed on a call to ioctl(TIOCMGET): ");
}

bool Serial::SerialImpl::getRI() {
  return getModemLine(TIOCM_RI, "Serial::getRI", "getRI failed on a call to ioctl(TIOCMGET): ");
}

bool Serial::SerialImpl::getCD() {
  return getModemLine(TIOCM_CD, "Serial::getCD", "getCD failed on a call to ioctl(TIOCMGET): ");
}

// pthread functions return the error number instead of setting errno, so result itself goes into
// the IOException.
void Serial::SerialImpl::readLock() {
  const int result = pthread_mutex_lock(&read_mutex);
  if (result) throw IOException(kSourcePath, kLineReadLock, result);
}

void Serial::SerialImpl::readUnlock() {
  const int result = pthread_mutex_unlock(&read_mutex);
  if (result) throw IOException(kSourcePath, kLineReadUnlock, result);
}

void Serial::SerialImpl::writeLock() {
  const int result = pthread_mutex_lock(&write_mutex);
  if (result) throw IOException(kSourcePath, kLineWriteLock, result);
}

void Serial::SerialImpl::writeUnlock() {
  const int result = pthread_mutex_unlock(&write_mutex);
  if (result) throw IOException(kSourcePath, kLineWriteUnlock, result);
}

}  // namespace serial
