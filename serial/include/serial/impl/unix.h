// POSIX terminal behind serial::Serial: raw mode, custom bit rates, pselect-timed reads and
// writes, modem lines and the two mutexes behind the facade's locks.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/serial.h"

namespace serial {

// A deadline on the monotonic clock, so wall-clock changes never shorten or stretch a wait.
class MillisecondTimer {
 public:
  explicit MillisecondTimer(uint32_t millis);
  // Milliseconds left, truncated toward zero; negative once the deadline has passed.
  int64_t remaining();
  static timespec timespec_now();

 private:
  timespec expiry;
};

timespec timespec_from_ms(uint32_t millis);

// Transmission time of one character: start bit, data bits, parity bit and stop bits.
uint32_t byteTimeNs(unsigned long baudrate, bytesize_t bytesize, parity_t parity,
                    stopbits_t stopbits);

class Serial::SerialImpl {
 public:
  SerialImpl(const std::string& port, unsigned long baudrate, bytesize_t bytesize, parity_t parity,
             stopbits_t stopbits, flowcontrol_t flowcontrol);
  virtual ~SerialImpl();

  SerialImpl(const SerialImpl&) = delete;
  SerialImpl& operator=(const SerialImpl&) = delete;

  void open();
  void close();
  bool isOpen() const;
  void reconfigurePort();

  size_t available();
  bool waitReadable(uint32_t timeout_ms);
  void waitByteTimes(size_t count);

  size_t read(uint8_t* buffer, size_t size);
  size_t write(const uint8_t* data, size_t length);

  void setPort(const std::string& port);
  std::string getPort() const;
  void setTimeout(const Timeout& timeout);
  Timeout getTimeout() const;
  void setBaudrate(unsigned long baudrate);
  unsigned long getBaudrate() const;
  void setBytesize(bytesize_t bytesize);
  bytesize_t getBytesize() const;
  void setParity(parity_t parity);
  parity_t getParity() const;
  void setStopbits(stopbits_t stopbits);
  stopbits_t getStopbits() const;
  void setFlowcontrol(flowcontrol_t flowcontrol);
  flowcontrol_t getFlowcontrol() const;

  void flush();
  void flushInput();
  void flushOutput();
  void sendBreak(int duration);
  void setBreak(bool level);
  void setRTS(bool level);
  void setDTR(bool level);
  bool waitForChange();
  bool getCTS();
  bool getDSR();
  bool getRI();
  bool getCD();

  void readLock();
  void readUnlock();
  void writeLock();
  void writeUnlock();

 private:
  void setModemLine(int line, bool level, const char* closed_name, const char* set_failure,
                    const char* clear_failure);
  bool getModemLine(int line, const char* closed_name, const char* failure);

  std::string port;
  int fd;
  bool is_open;
  bool xonxoff;
  bool rtscts;
  Timeout timeout;
  unsigned long baudrate;
  uint32_t byte_time_ns;
  parity_t parity;
  bytesize_t bytesize;
  stopbits_t stopbits;
  flowcontrol_t flowcontrol;
  pthread_mutex_t read_mutex;
  pthread_mutex_t write_mutex;
};

}  // namespace serial
