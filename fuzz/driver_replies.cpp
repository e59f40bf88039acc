// Feeds arbitrary received frames to the drive's frame handler while a query
// of the frame's command id is pending, as a misbehaving drive would send
// them: any id word, any length, any payload, in flash mode or not. Every
// decoder of the dispatch table must stay inside the eight data bytes and
// leave a whole reply or nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "devices/driver.h"
#include "devices/driver_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without an interface the object is never registered: the test hands it every frame.
  static Driver driver(1, nullptr);
  Driver::DriverImpl& record = *driver.impl;
  CANFrame frame;
  if (size < sizeof frame.id + 2) return 0;
  std::memcpy(&frame.id, data, sizeof frame.id);
  frame.dlc = data[4];
  record.flash_mode = (data[5] & 1) != 0;
  const size_t payload = std::min(size - 6, sizeof frame.data);
  std::memcpy(frame.data, data + 6, payload);

  const int32_t awaited = record.flash_mode ? static_cast<int32_t>(frame.id)
                                            : static_cast<int32_t>(frame.getCommandId());
  record.beginRequest(awaited);
  driver.CANMsgCallback(&frame);
  {
    std::lock_guard<std::mutex> lock(record.data_mutex);
    if (record.new_data_received == record.reply_data.empty()) std::abort();
    if (record.bit_offset != 0 || record.read_index != 0) std::abort();
  }
  record.endRequest();
  return 0;
}
