#pragma once

// Firmware update through the device's CAN bootloader (the STM32 CAN
// bootloader protocol): one procedure for every device class that has one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "transport/enums.h"

class Interface;
class MotorRecord;

namespace firmware_update {

// The pieces of a device object the procedure works on.
struct FlashTarget {
  MotorRecord* record;  // null for an object without its state
  Interface* interface;
  int32_t node_id;
  std::function<bool()> is_connected;
};

// Every fixed pause of the procedure goes through here, so that tests can
// run the exchange without sitting through seconds of waiting.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void sleepFor(std::chrono::milliseconds pause);

ret_status_t run(const FlashTarget& target, const std::string& path, bool skipEntry,
                 const Sleeper& sleep = sleepFor);

// Device is Actuator or Driver: public `impl`, `interface`, `node_id` and `isConnected`.
template <typename Device>
FlashTarget flashTargetOf(Device& device) {
  return FlashTarget{device.impl.get(), device.interface, device.node_id,
                     [&device] { return device.isConnected(); }};
}

}  // namespace firmware_update
