#pragma once

// Private part of USBInterface: the adapter's port and its last answers.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "serial/serial.h"
#include "usb_adapter/line_codec.h"
#include "usb_adapter/line_splitter.h"
#include "usb_adapter/usb_interface.h"

class USBInterface::USBInterfaceImpl {
 public:
  // Constructed with no port name, so nothing is opened until CANSocketInit.
  serial::Serial serial_port{"",
                             9600,
                             serial::Timeout(),
                             serial::eight_bits,
                             serial::no_parity,
                             serial::one_stop_bit,
                             serial::no_flow_control};
  std::atomic<bool> reply_received{false};
  std::array<uint8_t, 3> firmware_version{};
  std::array<uint8_t, 3> hardware_version{};
  std::string firmware_commit;
  std::atomic<uint8_t> adapter_baud_rate{0};
  // The receive thread stores a reply's fields under it while a query may be
  // copying the fields of the previous one.
  std::mutex reply_mutex;
  // Bytes received and not yet handled as lines; used by the receive thread only.
  line_codec::LineSplitter received_lines;

  static constexpr uint32_t kPortBitRate = 115200;
  static constexpr uint32_t kPortTimeoutMs = 1000;
  static constexpr int kReplyPauses = 1001;
};
