/*
 * Simulates one node's bootloader on a BootloaderBus. The bus records each bit-rate change, and
 * SimulatedBootloader hooks the bus's writes so it sees every frame the host sends. onWrite logs
 * each frame with the host's rate and ignores frames when host and device rates differ. Outside
 * bootloader mode it reacts only to the enter-bootloader command; inside, handleBootloaderFrame
 * walks the sync, speed, erase, write and go steps and stores written bytes in memory_. Each reply
 * goes through answer, which applies any fault set by failAt for that step and occurrence, then
 * injects it at once or schedules it through delayed_ and marks the device busy.
 */
#include "support/simulated_bootloader.h"

#include <stdexcept>

#include "maintenance/bootloader_protocol.h"

using namespace bootloader;

ret_interface_t BootloaderBus::setCANBaudRate(CANBaudRate rate) {
  std::lock_guard<std::mutex> lock(rate_mutex_);
  rates_.push_back(rate);
  // The request is recorded even when it throws, and rate_ then keeps its old value.
  if (throw_on_rate_change) throw std::runtime_error("bit rate change failed");
  rate_ = rate;
  return RETURN_SUCCESS;
}

std::vector<CANBaudRate> BootloaderBus::rates() {
  std::lock_guard<std::mutex> lock(rate_mutex_);
  return rates_;
}

CANBaudRate BootloaderBus::rate() {
  std::lock_guard<std::mutex> lock(rate_mutex_);
  return rate_;
}

SimulatedBootloader::SimulatedBootloader(BootloaderBus& bus, uint32_t node_id, bool in_bootloader)
    : bus_(bus),
      node_id_(node_id),
      in_bootloader_(in_bootloader),
      device_rate_(in_bootloader ? BAUDRATE_125K : BAUDRATE_500K),
      delayed_(bus) {
  // The hook captures this, so the destructor removes it.
  bus_.setWriteHook([this](const CANFrame& frame) { onWrite(frame); });
}

SimulatedBootloader::~SimulatedBootloader() { bus_.setWriteHook(nullptr); }

void SimulatedBootloader::failAt(Step step, Fault fault, int occurrence) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later call for the same step and occurrence replaces the earlier fault.
  faults_[{step, occurrence}] = fault;
}

void SimulatedBootloader::setSecondAckDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  second_ack_delay_ = delay;
}

void SimulatedBootloader::setEraseDuration(std::chrono::milliseconds duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  erase_duration_ = duration;
}

void SimulatedBootloader::repeatReplies() {
  std::lock_guard<std::mutex> lock(mutex_);
  repeat_replies_ = true;
}

void SimulatedBootloader::enterBootloader() {
  std::lock_guard<std::mutex> lock(mutex_);
  in_bootloader_ = true;
  device_rate_ = BAUDRATE_125K;
}

std::map<uint32_t, uint8_t> SimulatedBootloader::memory() {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_;
}

std::vector<int> SimulatedBootloader::erasedSectors() {
  std::lock_guard<std::mutex> lock(mutex_);
  return erased_;
}

std::vector<uint32_t> SimulatedBootloader::goAddresses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return go_addresses_;
}

bool SimulatedBootloader::inBootloader() {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_bootloader_;
}

int SimulatedBootloader::framesWhileBusy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_while_busy_;
}

std::vector<std::pair<CANFrame, CANBaudRate>> SimulatedBootloader::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void SimulatedBootloader::onWrite(const CANFrame& frame) {
  // The host rate is read under the bus's own lock before mutex_ is taken.
  const CANBaudRate host_rate = bus_.rate();
  std::lock_guard<std::mutex> lock(mutex_);
  received_.emplace_back(frame, host_rate);
  // Master heartbeats are left out of the count of frames sent while the device is busy.
  if (frame.id != can_id::kMasterHeartbeatId && std::chrono::steady_clock::now() < busy_until_) {
    ++frames_while_busy_;
  }
  // Between two nodes at different bit rates nothing gets through.
  if (host_rate != device_rate_) return;
  if (!in_bootloader_) {
    const uint32_t entry =
        encodeCANId({true, false, false, 0, false, node_id_, kEnterBootloaderCommand});
    // Only the entry command with no payload switches the device into bootloader mode.
    if (frame.id == entry && frame.dlc == 0) {
      in_bootloader_ = true;
      device_rate_ = BAUDRATE_125K;
    }
    return;
  }
  handleBootloaderFrame(frame);
}

void SimulatedBootloader::handleBootloaderFrame(const CANFrame& frame) {
  switch (frame.id) {
    case BOOTLOADER_ACK:
      answer(Step::kSync, BOOTLOADER_ACK);
      break;
    case BOOTLOADER_SPEED:
      // The rate switches to 500K only when the first reply went out without a fault.
      if (!answer(Step::kSpeed, BOOTLOADER_SPEED, false, true)) break;
      device_rate_ = BAUDRATE_500K;
      answer(Step::kSpeedAtNewRate, BOOTLOADER_SPEED, true);
      break;
    case BOOTLOADER_ERASE:
      if (!erase_count_seen_) {
        // Erasing takes two frames, a count and then a sector. Only a one-byte kOneSectorFollows
        // count arms the second frame; otherwise the next erase frame is taken as a count again.
        erase_count_seen_ = frame.dlc == 1 && frame.data[0] == kOneSectorFollows;
        answer(Step::kEraseCount, BOOTLOADER_ERASE);
      } else {
        erase_count_seen_ = false;
        if (!answer(Step::kEraseSector, BOOTLOADER_ERASE, false, true)) break;
        erased_.push_back(frame.data[0]);
        answer(Step::kEraseDone, BOOTLOADER_ERASE, true);
      }
      break;
    case BOOTLOADER_WRITE_MEMORY:
      // The address is big-endian, and byte 4 holds the length minus one: 0x7F means 128 bytes.
      write_address_ = (uint32_t{frame.data[0]} << 24) | (uint32_t{frame.data[1]} << 16) |
                       (uint32_t{frame.data[2]} << 8) | frame.data[3];
      write_remaining_ = frame.data[4] + 1;
      answer(Step::kWriteCommand, BOOTLOADER_WRITE_MEMORY);
      break;
    case BOOTLOADER_DATA:
      // When this frame completes the block, more_follows keeps repeat mode from doubling an ack
      // that kWriteDone follows. With 8 bytes left, a frame of DLC 8 completes it.
      if (!answer(Step::kDataFrame, BOOTLOADER_WRITE_MEMORY, false,
                  frame.dlc >= write_remaining_)) {
        break;
      }
      // Bytes past the requested length are dropped.
      for (uint8_t i = 0; i < frame.dlc && write_remaining_ > 0; ++i, --write_remaining_) {
        memory_[write_address_++] = frame.data[i];
      }
      if (write_remaining_ == 0) answer(Step::kWriteDone, BOOTLOADER_WRITE_MEMORY, true);
      break;
    case BOOTLOADER_GO:
      go_addresses_.push_back((uint32_t{frame.data[0]} << 24) | (uint32_t{frame.data[1]} << 16) |
                              (uint32_t{frame.data[2]} << 8) | frame.data[3]);
      // The device leaves the bootloader only when go is acknowledged without a fault.
      if (answer(Step::kGo, BOOTLOADER_GO)) {
        in_bootloader_ = false;
        device_rate_ = BAUDRATE_500K;
      }
      break;
    default:
      break;
  }
}

bool SimulatedBootloader::answer(Step step, uint32_t reply_id, bool second, bool more_follows) {
  // Occurrences are counted per step from 0, faulted ones included; a fault for the exact
  // occurrence wins over kEveryTime.
  const int occurrence = occurrences_[step]++;
  auto fault = faults_.find({step, occurrence});
  if (fault == faults_.end()) fault = faults_.find({step, kEveryTime});
  CANFrame reply;
  reply.id = reply_id;
  reply.dlc = 1;
  reply.data[0] = static_cast<uint8_t>(BOOTLOADER_ACK);
  if (fault != faults_.end()) {
    switch (fault->second) {
      case Fault::kSilent:
        return false;
      case Fault::kNack:
        reply.data[0] = static_cast<uint8_t>(BOOTLOADER_NACK);
        break;
      case Fault::kNackId:
        reply.id = BOOTLOADER_NACK;
        break;
      case Fault::kGarbage:
        reply.dlc = 8;
        for (uint8_t i = 0; i < 8; ++i) reply.data[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
        break;
    }
  }
  std::vector<CANFrame> replies{reply};
  if (repeat_replies_ && !more_follows) replies.push_back(reply);
  // Only second replies are delayed; the erase-done reply uses erase_duration_ when it is set.
  const std::chrono::milliseconds delay =
      !second ? std::chrono::milliseconds(0)
              : (step == Step::kEraseDone && erase_duration_.count() > 0 ? erase_duration_
                                                                         : second_ack_delay_);
  if (delay.count() == 0) {
    bus_.inject(replies);
    // A repeat reaches the host before the host acts on the reply it repeats.
    if (repeat_replies_) bus_.waitUntilDrained();
  } else {
    // Frames arriving before busy_until_ are counted as sent while busy by onWrite.
    busy_until_ = std::chrono::steady_clock::now() + delay;
    delayed_.schedule(delay, replies);
  }
  // True only when no fault applied, even when a NACK reply was sent.
  return fault == faults_.end();
}
