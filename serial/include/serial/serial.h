// Byte-stream serial port with time limits on every read and write, and the lister of the
// serial ports present on the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace serial {

enum bytesize_t { five_bits = 5, six_bits = 6, seven_bits = 7, eight_bits = 8 };

enum parity_t { no_parity = 0, odd_parity = 1, even_parity = 2, mark_parity = 3, space_parity = 4 };

enum stopbits_t { one_stop_bit = 1, two_stop_bits = 2, one_and_half_stop_bits = 3 };

enum flowcontrol_t { no_flow_control = 0, software_flow_control = 1, hardware_flow_control = 2 };

// Time limits of one port in milliseconds. A read may take read_constant_ms plus
// read_per_byte_ms for every requested byte (likewise for writes); inter_byte_ms bounds each
// wait for more input within one read.
struct Timeout {
  static uint32_t infinite() { return 0xFFFFFFFFu; }

  // No inter-byte limit and the same total limit for every read and every write.
  static Timeout fromMilliseconds(uint32_t ms) { return Timeout(infinite(), ms, 0, ms, 0); }

  explicit Timeout(uint32_t inter_byte = 0, uint32_t read_constant = 0, uint32_t read_per_byte = 0,
                   uint32_t write_constant = 0, uint32_t write_per_byte = 0)
      : inter_byte_ms(inter_byte),
        read_constant_ms(read_constant),
        read_per_byte_ms(read_per_byte),
        write_constant_ms(write_constant),
        write_per_byte_ms(write_per_byte) {}

  uint32_t inter_byte_ms;
  uint32_t read_constant_ms;
  uint32_t read_per_byte_ms;
  uint32_t write_constant_ms;
  uint32_t write_per_byte_ms;
};

class Serial {
 public:
  // Defined in serial/impl/unix.h; only the facade and the tests of the port itself need it.
  class SerialImpl;

  // A non-empty port name opens the port at once.
  explicit Serial(const std::string& port = "", uint32_t baudrate = 9600,
                  Timeout timeout = Timeout(), bytesize_t bytesize = eight_bits,
                  parity_t parity = no_parity, stopbits_t stopbits = one_stop_bit,
                  flowcontrol_t flowcontrol = no_flow_control);
  virtual ~Serial();

  Serial(const Serial&) = delete;
  Serial& operator=(const Serial&) = delete;

  void open();
  bool isOpen() const;
  void close();

  size_t available();
  bool waitReadable();
  void waitByteTimes(size_t count);

  size_t read(uint8_t* buffer, size_t size);
  size_t read(std::vector<uint8_t>& buffer, size_t size = 1);
  size_t read(std::string& buffer, size_t size = 1);
  std::string read(size_t size = 1);

  // Appends the bytes of one line, eol included, to buffer; stops at eol, after size bytes or
  // when a one-byte read times out. Returns the number of bytes appended.
  size_t readline(std::string& buffer, size_t size = 65536, std::string eol = "\n");
  std::string readline(size_t size = 65536, std::string eol = "\n");
  std::vector<std::string> readlines(size_t size = 65536, std::string eol = "\n");

  size_t write(const uint8_t* data, size_t size);
  size_t write(const std::string& data);
  size_t write(const std::vector<uint8_t>& data);

  // An open port is closed and reopened under the new name.
  void setPort(const std::string& port);
  std::string getPort() const;

  void setTimeout(const Timeout& timeout);
  Timeout getTimeout() const;

  void setBaudrate(uint32_t baudrate);
  uint32_t getBaudrate() const;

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
  void setBreak(bool level = true);
  void setRTS(bool level = true);
  void setDTR(bool level = true);
  bool waitForChange();
  bool getCTS();
  bool getDSR();
  bool getRI();
  bool getCD();

 private:
  // Hold the port's read or write mutex for one scope; they never throw on release.
  class ScopedReadLock {
   public:
    explicit ScopedReadLock(SerialImpl* pimpl);
    ~ScopedReadLock();
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

   private:
    SerialImpl* pimpl_;
  };
  class ScopedWriteLock {
   public:
    explicit ScopedWriteLock(SerialImpl* pimpl);
    ~ScopedWriteLock();
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

   private:
    SerialImpl* pimpl_;
  };

  size_t readUnlocked(uint8_t* buffer, size_t size);

  std::unique_ptr<SerialImpl> pimpl_;
};

class SerialException : public std::exception {
 public:
  explicit SerialException(const char* description);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class IOException : public std::exception {
 public:
  IOException(std::string file, int line, int errnum);
  IOException(std::string file, int line, const char* description);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& getFile() const { return file_; }
  int getLine() const { return line_; }
  int getErrorNumber() const { return errno_; }

 private:
  std::string file_;
  int line_;
  int errno_;
  std::string message_;
};

class PortNotOpenedException : public std::exception {
 public:
  explicit PortNotOpenedException(const char* description);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// One serial port found on the system.
struct PortInfo {
  std::string port;           // device path, e.g. "/dev/ttyUSB0"
  std::string friendly_name;  // USB manufacturer, product and serial number, else the base name
  std::string hardware_info;  // "USB VID:PID=...", the sysfs id line, or "n/a"
};

// Every serial device under /dev, described from sysfs. Missing files are not errors.
std::vector<PortInfo> list_ports();

}  // namespace serial
