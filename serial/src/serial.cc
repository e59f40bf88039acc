/*
 * Serial fronts a platform SerialImpl held in pimpl_: most calls forward straight to it, while
 * reads, writes, flushes and setPort first take its read lock, write lock or both through scoped
 * guards. Line reads pull one byte at a time through readUnlocked into a work buffer, all under
 * one read lock. They stop at the eol string, a zero-byte read or the size limit. The exceptions
 * build their message once, in the constructor.
 */
#include "serial/serial.h"

#include <array>
#include <cstring>

#include "serial/impl/unix.h"

namespace serial {
namespace {

// Line readers work in a caller-sized buffer; the usual short limits stay on the stack.
class WorkBuffer {
 public:
  // Sizes up to 256 use the stack array, while a size of 300 allocates a 300-byte vector instead.
  // Bytes are read back only after readUnlocked has written them.
  explicit WorkBuffer(size_t size) {
    if (size > stack_.size()) heap_.resize(size);
  }
  uint8_t* data() { return heap_.empty() ? stack_.data() : heap_.data(); }

 private:
  std::array<uint8_t, 256> stack_;
  std::vector<uint8_t> heap_;
};

// For "ab\r\n" with count 4 and eol "\r\n", bytes 2 and 3 are compared. Counts shorter than eol
// give false, and an empty eol matches after any byte.
bool endsWith(const uint8_t* bytes, size_t count, const std::string& eol) {
  return count >= eol.size() &&
         std::memcmp(bytes + count - eol.size(), eol.data(), eol.size()) == 0;
}

}  // namespace

SerialException::SerialException(const char* description)
    : message_(std::string("SerialException ") + description + " failed.") {}

// Keeps errnum in errno_ and puts its number and strerror text into the message.
IOException::IOException(std::string file, int line, int errnum)
    : file_(std::move(file)),
      line_(line),
      errno_(errnum),
      message_("IO Exception (" + std::to_string(errnum) + "): " + std::strerror(errnum) +
               ", file " + file_ + ", line " + std::to_string(line) + ".") {}

IOException::IOException(std::string file, int line, const char* description)
    : file_(std::move(file)),
      line_(line),
      errno_(0),
      message_(std::string("IO Exception: ") + description + ", file " + file_ + ", line " +
               std::to_string(line) + ".") {}

PortNotOpenedException::PortNotOpenedException(const char* description)
    : message_(std::string("PortNotOpenedException ") + description + " failed.") {}

// Unlocks in the destructor, after any return value has been computed; pimpl must outlive the
// guard.
Serial::ScopedReadLock::ScopedReadLock(SerialImpl* pimpl) : pimpl_(pimpl) { pimpl_->readLock(); }

Serial::ScopedReadLock::~ScopedReadLock() {
  try {
    pimpl_->readUnlock();
  } catch (...) {
    // Unlocking a mutex this scope locked cannot fail; a destructor must not throw regardless.
  }
}

Serial::ScopedWriteLock::ScopedWriteLock(SerialImpl* pimpl) : pimpl_(pimpl) { pimpl_->writeLock(); }

Serial::ScopedWriteLock::~ScopedWriteLock() {
  try {
    pimpl_->writeUnlock();
  } catch (...) {
    // As for the read lock.
  }
}

Serial::Serial(const std::string& port, uint32_t baudrate, Timeout timeout, bytesize_t bytesize,
               parity_t parity, stopbits_t stopbits, flowcontrol_t flowcontrol)
    : pimpl_(
          std::make_unique<SerialImpl>(port, baudrate, bytesize, parity, stopbits, flowcontrol)) {
  pimpl_->setTimeout(timeout);
}

// Defaulted where SerialImpl is a complete type, so the unique_ptr can destroy it.
Serial::~Serial() = default;

void Serial::open() { pimpl_->open(); }
bool Serial::isOpen() const { return pimpl_->isOpen(); }
void Serial::close() { pimpl_->close(); }

size_t Serial::available() { return pimpl_->available(); }
// Waits for the read_constant_ms of the current timeout.
bool Serial::waitReadable() { return pimpl_->waitReadable(pimpl_->getTimeout().read_constant_ms); }
void Serial::waitByteTimes(size_t count) { pimpl_->waitByteTimes(count); }

// Takes no lock; callers hold the read lock, so readline keeps a single lock across many one-byte
// reads.
size_t Serial::readUnlocked(uint8_t* buffer, size_t size) { return pimpl_->read(buffer, size); }

size_t Serial::read(uint8_t* buffer, size_t size) {
  ScopedReadLock lock(pimpl_.get());
  return readUnlocked(buffer, size);
}

// Appends only the bytes received and keeps buffer's earlier contents: size 10 with 4 bytes
// arriving appends 4.
size_t Serial::read(std::vector<uint8_t>& buffer, size_t size) {
  ScopedReadLock lock(pimpl_.get());
  std::vector<uint8_t> received(size);
  const size_t count = readUnlocked(received.data(), size);
  buffer.insert(buffer.end(), received.begin(), received.begin() + count);
  return count;
}

size_t Serial::read(std::string& buffer, size_t size) {
  ScopedReadLock lock(pimpl_.get());
  std::vector<uint8_t> received(size);
  const size_t count = readUnlocked(received.data(), size);
  buffer.append(reinterpret_cast<const char*>(received.data()), count);
  return count;
}

std::string Serial::read(size_t size) {
  std::string buffer;
  read(buffer, size);
  return buffer;
}

// Returns the line length including eol. With size 5, eol "\n" and "ab\ncd" waiting, it appends
// "ab\n", returns 3 and leaves "cd" on the port.
size_t Serial::readline(std::string& buffer, size_t size, std::string eol) {
  ScopedReadLock lock(pimpl_.get());
  WorkBuffer work(size);
  uint8_t* bytes = work.data();
  size_t count = 0;
  // Byte by byte, so nothing after the line end is taken from the port.
  while (count < size) {
    // A zero-byte read ends the line early; the partial bytes are still appended.
    if (readUnlocked(bytes + count, 1) == 0) break;
    ++count;
    if (endsWith(bytes, count, eol)) break;
  }
  buffer.append(reinterpret_cast<const char*>(bytes), count);
  return count;
}

std::string Serial::readline(size_t size, std::string eol) {
  std::string buffer;
  readline(buffer, size, std::move(eol));
  return buffer;
}

// size bounds all lines together, not each one. With size 10, eol "\n" and "a\nbc\nd" followed by
// silence, it returns "a\n", "bc\n" and "d".
std::vector<std::string> Serial::readlines(size_t size, std::string eol) {
  ScopedReadLock lock(pimpl_.get());
  WorkBuffer work(size);
  uint8_t* bytes = work.data();
  std::vector<std::string> lines;
  size_t count = 0;
  size_t line_start = 0;
  while (count < size) {
    if (readUnlocked(bytes + count, 1) == 0) break;
    ++count;
    if (endsWith(bytes, count, eol)) {
      lines.emplace_back(reinterpret_cast<const char*>(bytes + line_start), count - line_start);
      line_start = count;
    }
  }
  // Bytes after the last eol become a final line that has no eol.
  if (line_start < count) {
    lines.emplace_back(reinterpret_cast<const char*>(bytes + line_start), count - line_start);
  }
  return lines;
}

size_t Serial::write(const uint8_t* data, size_t size) {
  ScopedWriteLock lock(pimpl_.get());
  return pimpl_->write(data, size);
}

// The container overloads take the write lock through this one.
size_t Serial::write(const std::string& data) {
  return write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

size_t Serial::write(const std::vector<uint8_t>& data) { return write(data.data(), data.size()); }

// Both locks keep reads and writes off the port while it is closed and reopened, and it is
// reopened only if it was open. Read lock then write lock is the order flush uses too.
void Serial::setPort(const std::string& port) {
  ScopedReadLock read_lock(pimpl_.get());
  ScopedWriteLock write_lock(pimpl_.get());
  const bool was_open = pimpl_->isOpen();
  if (was_open) pimpl_->close();
  pimpl_->setPort(port);
  if (was_open) pimpl_->open();
}

std::string Serial::getPort() const { return pimpl_->getPort(); }

void Serial::setTimeout(const Timeout& timeout) { pimpl_->setTimeout(timeout); }
Timeout Serial::getTimeout() const { return pimpl_->getTimeout(); }

void Serial::setBaudrate(uint32_t baudrate) { pimpl_->setBaudrate(baudrate); }
uint32_t Serial::getBaudrate() const { return static_cast<uint32_t>(pimpl_->getBaudrate()); }

void Serial::setBytesize(bytesize_t bytesize) { pimpl_->setBytesize(bytesize); }
bytesize_t Serial::getBytesize() const { return pimpl_->getBytesize(); }
void Serial::setParity(parity_t parity) { pimpl_->setParity(parity); }
parity_t Serial::getParity() const { return pimpl_->getParity(); }
void Serial::setStopbits(stopbits_t stopbits) { pimpl_->setStopbits(stopbits); }
stopbits_t Serial::getStopbits() const { return pimpl_->getStopbits(); }
void Serial::setFlowcontrol(flowcontrol_t flowcontrol) { pimpl_->setFlowcontrol(flowcontrol); }
flowcontrol_t Serial::getFlowcontrol() const { return pimpl_->getFlowcontrol(); }

void Serial::flush() {
  ScopedReadLock read_lock(pimpl_.get());
  ScopedWriteLock write_lock(pimpl_.get());
  pimpl_->flush();
}

// Only readers are excluded; flushOutput likewise takes only the write lock.
void Serial::flushInput() {
  ScopedReadLock lock(pimpl_.get());
  pimpl_->flushInput();
}

void Serial::flushOutput() {
  ScopedWriteLock lock(pimpl_.get());
  pimpl_->flushOutput();
}

// Break and modem-line calls take neither lock.
void Serial::sendBreak(int duration) { pimpl_->sendBreak(duration); }
void Serial::setBreak(bool level) { pimpl_->setBreak(level); }
void Serial::setRTS(bool level) { pimpl_->setRTS(level); }
void Serial::setDTR(bool level) { pimpl_->setDTR(level); }
bool Serial::waitForChange() { return pimpl_->waitForChange(); }
bool Serial::getCTS() { return pimpl_->getCTS(); }
bool Serial::getDSR() { return pimpl_->getDSR(); }
bool Serial::getRI() { return pimpl_->getRI(); }
bool Serial::getCD() { return pimpl_->getCD(); }

}  // namespace serial
