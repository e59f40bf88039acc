#include "usb_adapter/usb_interface.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "transport/log_line.h"
#include "transport/no_compatible_device_exception.h"
#include "usb_adapter/usb_interface_impl.h"

namespace {

// A port whose device is gone reports itself readable and then fails at
// once; without a pause the receive loop would spin on that failure.
constexpr std::chrono::milliseconds kPauseAfterReadError{100};

bool namesSupportedDevice(const std::string& description) {
  return description.find("Quarlo") != std::string::npos ||
         description.find("Wendrel") != std::string::npos;
}

std::string portDescription(const std::string& port) {
  for (const serial::PortInfo& info : serial::list_ports()) {
    if (info.port == port) return info.friendly_name;
  }
  return "";
}

// Writes one whole line as a single write, so it never interleaves with
// another thread's line; returns the bytes the port took. A closed port is
// refused rather than written to: the interface may be closed, or not yet
// open (before the first initInterface, or reopening with the port not yet
// opened). Every caller holds the Interface's write lock, under which the
// port is opened and closed, so the port is still open for the write.
size_t writeLine(serial::Serial& port, std::ostream* log, const line_codec::Line& line) {
  if (line.size == 0 || !port.isOpen()) return 0;
  try {
    return port.write(reinterpret_cast<const uint8_t*>(line.bytes.data()), line.size);
  } catch (...) {
    LogLine(log) << "Exception on USB write";
    return 0;
  }
}

// Reads what the adapter has sent, at most one second's wait for its first
// byte, and returns the next line of it. The bytes of a burst are taken in
// one read rather than one system call each: a line costs a few calls, not
// thirty. Lines are cut exactly as a 30-byte line reader cuts them, and a
// line cut short by a second of silence is handed on as it stands.
bool receiveLine(USBInterface::USBInterfaceImpl& record, std::ostream* log,
                 line_codec::Line& line) {
  line_codec::LineSplitter& lines = record.received_lines;
  try {
    const size_t first = record.serial_port.read(reinterpret_cast<uint8_t*>(lines.freeSpace()), 1);
    if (first == 0) return lines.takePartial(line);
    lines.commit(first);
    const size_t waiting = std::min(record.serial_port.available(), lines.freeSize());
    if (waiting > 0) {
      lines.commit(record.serial_port.read(reinterpret_cast<uint8_t*>(lines.freeSpace()), waiting));
    }
  } catch (...) {
    LogLine(log) << "Error during USB read.";
    // A line reader that fails mid-line loses what it read of that line; the
    // next line starts with the bytes that arrive after the failure.
    lines.dropPartialLine();
    std::this_thread::sleep_for(kPauseAfterReadError);
    return false;
  }
  return lines.nextLine(line);
}

}  // namespace

USBInterface::USBInterface() : usb_impl(std::make_unique<USBInterfaceImpl>()) {}

USBInterface::~USBInterface() { closeInterface(); }

bool USBInterface::CANSocketInit(std::string port) {
  if (!usb_impl) return false;
  serial::Serial& serial_port = usb_impl->serial_port;
  usb_impl->received_lines.clear();  // bytes of an earlier session are no lines of this one
  serial_port.setPort(port);
  serial_port.setBaudrate(USBInterfaceImpl::kPortBitRate);
  serial::Timeout timeout = serial::Timeout::fromMilliseconds(USBInterfaceImpl::kPortTimeoutMs);
  serial_port.setTimeout(timeout);
  try {
    serial_port.open();
  } catch (const std::exception& e) {
    std::cout << "USB Communication Error. Please check if the selected interface " << port
              << " is okay." << std::endl;
    std::cout << e.what() << std::endl;
    throw;
  }
  if (!namesSupportedDevice(portDescription(port))) {
    std::cout << "No Compatible Quarlo Device found " << std::endl;
    throw NoCompatibleDeviceException();
  }
  if (!serial_port.isOpen()) {
    LogLine(log_stream) << "USB Serial Interface is not open or it does not exist.";
    return false;
  }
  return true;
}

void USBInterface::close() {
  if (usb_impl) usb_impl->serial_port.close();
}

bool USBInterface::writeFrame(CANFrame* frame) {
  if (!usb_impl || frame == nullptr) return false;
  return writeLine(usb_impl->serial_port, log_stream, line_codec::encodeFrame(*frame)) > 0;
}

bool USBInterface::readFrame(CANFrame* frame) {
  if (!usb_impl || frame == nullptr) return false;
  line_codec::Line line;
  if (!usb_impl->received_lines.nextLine(line) && !receiveLine(*usb_impl, log_stream, line)) {
    return false;
  }
  const line_codec::ParsedLine parsed = line_codec::parseLine(line.bytes.data(), line.size);
  USBInterfaceImpl& record = *usb_impl;
  switch (parsed.kind) {
    case line_codec::LineKind::kNothing:
      return false;
    case line_codec::LineKind::kFrame:
      *frame = parsed.frame;
      return true;
    case line_codec::LineKind::kBadDlc:
      LogLine(log_stream) << "\nDLC is not proper, skipping frame parse.";
      return false;
    case line_codec::LineKind::kBaudRate:
      LogLine(log_stream) << "Got CAN Baud Rate : " << static_cast<char>(parsed.baud_rate);
      {
        std::lock_guard<std::mutex> lock(record.reply_mutex);
        record.adapter_baud_rate = parsed.baud_rate;
      }
      break;
    case line_codec::LineKind::kHardwareVersion:
      LogLine(log_stream) << "Got hardware version info: " << +parsed.version[0] << "."
                          << +parsed.version[1] << "." << +parsed.version[2];
      {
        std::lock_guard<std::mutex> lock(record.reply_mutex);
        record.hardware_version = parsed.version;
      }
      break;
    case line_codec::LineKind::kFirmwareVersion: {
      const std::string commit(parsed.commit.data(), parsed.commit.size());
      LogLine(log_stream) << "Got version info: " << +parsed.version[0] << "." << +parsed.version[1]
                          << "." << +parsed.version[2] << "--" << commit;
      std::lock_guard<std::mutex> lock(record.reply_mutex);
      record.firmware_version = parsed.version;
      record.firmware_commit = commit;
      break;
    }
    case line_codec::LineKind::kDFUMode:
      LogLine(log_stream) << "Got DFU mode info: ";
      break;
  }
  // Set only after the fields, so a query that sees it copies this reply's values.
  record.reply_received = true;
  return false;
}

namespace {

// The adapter's own lines take the path of frames (the Interface's write
// lock, refused once closing has begun), so closing the interface on one
// thread never closes the port under a command written on another.
bool writeAdapterLine(USBInterface& bus, const line_codec::Line& line) {
  if (!bus.usb_impl) return false;
  return bus.lockedAccessWrite(
      [&] { return writeLine(bus.usb_impl->serial_port, bus.log_stream, line) > 0; });
}

// No answer is awaited: the adapter acknowledges none of its commands.
ret_interface_t sendCommand(USBInterface& bus, const line_codec::Line& command) {
  return writeAdapterLine(bus, command) ? RETURN_SUCCESS : RETURN_FAILURE;
}

}  // namespace

ret_interface_t USBInterface::setCANBaudRate(CANBaudRate rate) {
  return sendCommand(*this, line_codec::setBaudRateCommand(rate));
}

ret_interface_t USBInterface::enterDFUMode() {
  return sendCommand(*this, line_codec::enterDFUModeCommand());
}

ret_interface_t USBInterface::saveConfiguration() {
  return sendCommand(*this, line_codec::configurationCommand('0'));
}

ret_interface_t USBInterface::eraseConfiguration() {
  return sendCommand(*this, line_codec::configurationCommand('1'));
}

ret_interface_t USBInterface::rebootWendrel() {
  return sendCommand(*this, line_codec::configurationCommand('2'));
}

namespace {

// Sends a request line and polls for the receive thread's reply flag. Any
// reply kind ends the wait: the adapter answers one request at a time.
bool awaitAdapterReply(USBInterface& bus, const line_codec::Line& request) {
  USBInterface::USBInterfaceImpl& record = *bus.usb_impl;
  record.reply_received = false;
  if (!writeAdapterLine(bus, request)) return false;
  for (int pauses = 0; !record.reply_received; ++pauses) {
    if (pauses == USBInterface::USBInterfaceImpl::kReplyPauses) {
      std::cout << "API Timeout Error. Make sure your Wendrel is updated to the latest firmware."
                << std::endl;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

ret_interface_t USBInterface::getCANBaudRate(CANBaudRate* rate) {
  if (!usb_impl) return RETURN_FAILURE;
  if (!awaitAdapterReply(*this, line_codec::getBaudRateCommand())) {
    return RETURN_FAILURE;
  }
  std::lock_guard<std::mutex> lock(usb_impl->reply_mutex);
  if (rate != nullptr) *rate = static_cast<CANBaudRate>(usb_impl->adapter_baud_rate.load());
  return RETURN_SUCCESS;
}

ret_interface_t USBInterface::getFirmwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch,
                                                 std::string* commit) {
  if (!usb_impl) return RETURN_FAILURE;
  if (!awaitAdapterReply(*this, line_codec::getFirmwareVersionCommand())) {
    return RETURN_FAILURE;
  }
  std::lock_guard<std::mutex> lock(usb_impl->reply_mutex);
  if (commit != nullptr) *commit = usb_impl->firmware_commit;
  if (major != nullptr) *major = usb_impl->firmware_version[0];
  if (minor != nullptr) *minor = usb_impl->firmware_version[1];
  if (patch != nullptr) *patch = usb_impl->firmware_version[2];
  return RETURN_SUCCESS;
}

ret_interface_t USBInterface::getHardwareVersion(uint8_t* first, uint8_t* second, uint8_t* third) {
  if (!usb_impl) return RETURN_FAILURE;
  if (!awaitAdapterReply(*this, line_codec::getHardwareVersionCommand())) {
    return RETURN_FAILURE;
  }
  std::lock_guard<std::mutex> lock(usb_impl->reply_mutex);
  if (first != nullptr) *first = usb_impl->hardware_version[0];
  if (second != nullptr) *second = usb_impl->hardware_version[1];
  if (third != nullptr) *third = usb_impl->hardware_version[2];
  return RETURN_SUCCESS;
}
