#pragma once

// A USBInterface that accepts a bare pseudo-terminal, which the port lister
// cannot describe. The open check refuses the description with the port
// already open (initInterface closes it only when the refusal reaches it), so
// everything after it (threads, lines, queries) is the real code path; tests
// and benchmarks need neither root nor a fake sysfs tree.

#include <string>

#include "transport/no_compatible_device_exception.h"
#include "usb_adapter/usb_interface.h"

class PtyUSBInterface : public USBInterface {
 public:
  // The threads call the virtual operations, so they stop before this
  // object's part of the vtable goes away.
  ~PtyUSBInterface() { closeInterface(); }

  bool CANSocketInit(std::string port) override {
    try {
      return USBInterface::CANSocketInit(port);
    } catch (const NoCompatibleDeviceException&) {
      return true;
    }
  }
};
