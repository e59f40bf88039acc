#pragma once

// The frame-handler skeleton shared by every device class, and the dispatch
// table (command id -> reply decoder) each class gives as data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "transport/can_frame.h"
#include "transport/log_line.h"

template <typename Record>
using ReplyDecoder = void (Record::*)(const CANFrame* frame, int32_t command_id);

template <typename Record>
struct ReplyRow {
  uint8_t command_id;
  ReplyDecoder<Record> decode;
};

constexpr size_t kCommandIdCount = can_id::kCommandIdMask + 1;

template <typename Record>
using DispatchTable = std::array<ReplyDecoder<Record>, kCommandIdCount>;

// Joins row lists into one table; two rows for one id stop the compilation.
template <typename Record, size_t... N>
constexpr DispatchTable<Record> makeDispatchTable(const ReplyRow<Record> (&... lists)[N]) {
  DispatchTable<Record> table{};
  auto add = [&table](const auto& rows) {
    for (const ReplyRow<Record>& row : rows) {
      if (row.command_id >= kCommandIdCount || table[row.command_id] != nullptr) {
        throw "every command id has at most one reply row";
      }
      table[row.command_id] = row.decode;
    }
  };
  (add(lists), ...);
  return table;
}

// Standard-identifier data frames of the device bootloader, matched on the whole id word.
constexpr uint32_t kBootloaderReplyIds[] = {0x03, 0x1F, 0x21, 0x31, 0x43, 0x79};

// Receive thread. In flash mode only bootloader replies pass; otherwise the
// frame's command id selects its decoder. Heartbeats without a row are
// silently left alone.
template <typename Record>
void handleDeviceFrame(Record* record, const CANFrame* frame, const DispatchTable<Record>& table) {
  if (record == nullptr) return;
  if (record->flash_mode) {
    for (uint32_t reply_id : kBootloaderReplyIds) {
      if (frame->id == reply_id) {
        record->pushBootloaderReply(frame, static_cast<int32_t>(reply_id));
        return;
      }
    }
    LogLine(record->log_stream) << "[FLASH] Unknown Command Id:" << frame->id;
    return;
  }
  const uint8_t command_id = frame->getCommandId();
  const ReplyDecoder<Record> decode = table[command_id];
  if (decode != nullptr) {
    (record->*decode)(frame, command_id);
  } else if (command_id != can_id::kHeartbeatCommand) {
    LogLine(record->log_stream) << "Unknown Command Id.";
  }
}
