#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/can_frame.h"
#include "transport/enums.h"
#include "transport/interface.h"

// The bus reached through the Wendrel USB-to-CAN adapter, which Linux shows
// as a serial port. Every frame is one ASCII line; the adapter's own replies
// arrive on the same line stream and are picked up by the receive thread.
class USBInterface : public Interface {
 public:
  class USBInterfaceImpl;

  USBInterface();
  // Stops the Interface's threads before the port they use goes away.
  ~USBInterface();

  bool CANSocketInit(std::string port) override;
  void close() override;
  bool writeFrame(CANFrame* frame) override;
  bool readFrame(CANFrame* frame) override;
  ret_interface_t setCANBaudRate(CANBaudRate rate) override;

  // The adapter answers these on the line stream, so they work only while
  // the interface is open and its receive thread runs.
  ret_interface_t getCANBaudRate(CANBaudRate* rate);
  ret_interface_t getFirmwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch,
                                     std::string* commit);
  ret_interface_t getHardwareVersion(uint8_t* first, uint8_t* second, uint8_t* third);

  ret_interface_t enterDFUMode();
  ret_interface_t saveConfiguration();
  ret_interface_t eraseConfiguration();
  ret_interface_t rebootWendrel();

  std::unique_ptr<USBInterfaceImpl> usb_impl;
};
