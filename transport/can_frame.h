#pragma once

#include <cstdint>

#include "transport/payload_codec.h"

// Fields of a device identifier, composed into a frame's id word by encodeCANId.
struct CANIdentifier {
  bool extended = false;
  bool remote = false;
  bool error = false;
  uint8_t deviceType = 0;
  bool fromMaster = false;
  uint32_t nodeId = 0;
  uint8_t commandId = 0;
};

namespace can_id {
constexpr uint32_t kExtendedFlag = 1u << 31;
constexpr uint32_t kRemoteFlag = 1u << 30;
constexpr uint32_t kErrorFlag = 1u << 29;
constexpr unsigned kDeviceTypeShift = 26;
constexpr uint32_t kDeviceTypeMask = 0x7;
constexpr uint32_t kFromMasterFlag = 1u << 25;
constexpr unsigned kNodeIdShift = 7;
constexpr uint32_t kNodeIdMask = 0x3FFFF;
constexpr uint32_t kCommandIdMask = 0x7F;
constexpr uint32_t kIdentifierMask = 0x1FFFFFFF;

constexpr uint8_t kHeartbeatCommand = 1;
constexpr uint8_t kAcknowledgeCommand = 2;
// Master heartbeat: extended, remote request, from master, node 0, command 1.
constexpr uint32_t kMasterHeartbeatId = 0xC2000001;
}  // namespace can_id

// Each field is cut to its width, so no field reaches into a neighbour.
constexpr uint32_t encodeCANId(CANIdentifier f) {
  return (f.extended ? can_id::kExtendedFlag : 0u) | (f.remote ? can_id::kRemoteFlag : 0u) |
         (f.error ? can_id::kErrorFlag : 0u) |
         ((f.deviceType & can_id::kDeviceTypeMask) << can_id::kDeviceTypeShift) |
         (f.fromMaster ? can_id::kFromMasterFlag : 0u) |
         ((f.nodeId & can_id::kNodeIdMask) << can_id::kNodeIdShift) |
         (f.commandId & can_id::kCommandIdMask);
}

// One classic CAN frame, laid out as the kernel's struct can_frame.
struct CANFrame {
  uint32_t id = 0;
  uint8_t dlc = 0;
  uint8_t reserved[3] = {0, 0, 0};
  uint8_t data[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  uint8_t getDeviceType() const {
    return static_cast<uint8_t>((id >> can_id::kDeviceTypeShift) & can_id::kDeviceTypeMask);
  }
  uint32_t getNodeId() const { return (id >> can_id::kNodeIdShift) & can_id::kNodeIdMask; }
  uint8_t getCommandId() const { return static_cast<uint8_t>(id & can_id::kCommandIdMask); }
  bool isExtended() const { return (id & can_id::kExtendedFlag) != 0; }
  bool isRemote() const { return (id & can_id::kRemoteFlag) != 0; }
  uint32_t getId() const { return id & can_id::kIdentifierMask; }

  // Writes *value into the field; bits above the value's width are zero.
  template <typename T>
  void setData(const T* value, uint8_t start, uint8_t length, bool littleEndian = true) {
    const uint64_t word = payload::insertField(payload::load(data), payload::toRaw(*value), start,
                                               length, littleEndian);
    payload::store(data, word);
  }

  // Writes a float as the fixed-point integer (value - offset) / scale.
  void setScaledData(const float* value, uint8_t start, uint8_t length, bool littleEndian,
                     float scale, float offset) {
    const uint32_t bits = static_cast<uint32_t>(payload::scaledToInt32(*value, scale, offset));
    if (length <= 8) {
      const uint8_t low = static_cast<uint8_t>(bits);
      setData(&low, start, length, littleEndian);
    } else {
      const uint16_t low = static_cast<uint16_t>(bits);
      setData(&low, start, length, littleEndian);
    }
  }
};

static_assert(sizeof(CANFrame) == 16, "CANFrame must match the kernel's classic CAN frame");

// Reads a field as T; a field narrower than T is not sign-extended.
template <typename T>
T getData(CANFrame frame, uint8_t start, uint8_t length, bool littleEndian = true) {
  return payload::fromRaw<T>(
      payload::extractField(payload::load(frame.data), start, length, littleEndian));
}
