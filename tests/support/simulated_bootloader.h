#pragma once

// A device bootloader on the loopback bus: it answers the host's bootloader
// frames with acknowledges (data byte 0 0x79), sends the second acknowledge
// of a step after a chosen delay, keeps the bytes written as a memory map,
// can NACK, stay silent or answer garbage at any chosen step, or repeat its
// replies, and counts the frames the host sends while a delayed acknowledge
// is still due (the device still erasing or writing). An acknowledged go
// starts the application: the bootloader no longer answers. The bus records
// every bit-rate change, and a frame sent at a rate other than the
// bootloader's never reaches it, as on a real bus.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "support/delayed_injector.h"
#include "support/loopback_interface.h"

// The loopback access path with a bit rate: starts at the devices' usual 500 kbit/s.
class BootloaderBus : public LoopbackInterface {
 public:
  // Stops the threads while this class's operations are still in place.
  ~BootloaderBus() { closeInterface(); }

  ret_interface_t setCANBaudRate(CANBaudRate rate) override;
  std::vector<CANBaudRate> rates();
  CANBaudRate rate();

  // An access path whose bit-rate change throws, for the way out by exception.
  std::atomic<bool> throw_on_rate_change{false};

 private:
  std::mutex rate_mutex_;
  CANBaudRate rate_ = BAUDRATE_500K;
  std::vector<CANBaudRate> rates_;
};

class SimulatedBootloader {
 public:
  // Each step that the device answers, in protocol order.
  enum class Step {
    kSync,
    kSpeed,
    kSpeedAtNewRate,
    kEraseCount,
    kEraseSector,
    kEraseDone,
    kWriteCommand,
    kDataFrame,
    kWriteDone,
    kGo,
  };
  enum class Fault {
    kNack,     // acknowledge frame with 0x1F in data byte 0
    kNackId,   // a frame with the NACK identifier instead
    kSilent,   // no answer
    kGarbage,  // the awaited identifier with random-looking bytes
  };
  static constexpr int kEveryTime = -1;

  // Takes over the bus's write hook. Starts in the application unless told
  // it is already in its bootloader.
  SimulatedBootloader(BootloaderBus& bus, uint32_t node_id, bool in_bootloader = false);
  ~SimulatedBootloader();
  SimulatedBootloader(const SimulatedBootloader&) = delete;
  SimulatedBootloader& operator=(const SimulatedBootloader&) = delete;

  // The occurrence-th time the step comes up (0 first, kEveryTime always).
  void failAt(Step step, Fault fault, int occurrence = 0);
  void setSecondAckDelay(std::chrono::milliseconds delay);
  // Erasing a sector takes this long: its erase-done acknowledge comes then
  // (instead of after the second acknowledge delay).
  void setEraseDuration(std::chrono::milliseconds duration);
  // The reply that ends each of the host's frames is sent twice, back to
  // back; an immediate one reaches the host before the host sends its next
  // frame, a delayed one (see setEraseDuration) arrives with its repeat. The
  // first acknowledge of a step that has a second one is not repeated: no
  // host could tell that repeat from the second acknowledge.
  void repeatReplies();
  // As if the application had been told to start its bootloader earlier, or
  // a bootloader were waiting for a synchronisation at its start-up rate.
  void enterBootloader();

  std::map<uint32_t, uint8_t> memory();
  std::vector<int> erasedSectors();
  std::vector<uint32_t> goAddresses();
  bool inBootloader();
  // Frames the host sent while a delayed acknowledge was still due.
  int framesWhileBusy();
  // Every frame the host wrote, with the host's bit rate at the time.
  std::vector<std::pair<CANFrame, CANBaudRate>> received();

 private:
  void onWrite(const CANFrame& frame);
  void handleBootloaderFrame(const CANFrame& frame);
  // Answers a step under reply id; a second acknowledge goes out after the
  // delay. `more_follows`: another reply to the same host frame comes after
  // this one. False when the step was not acknowledged: the device did not do it.
  bool answer(Step step, uint32_t reply_id, bool second = false, bool more_follows = false);

  BootloaderBus& bus_;
  const uint32_t node_id_;

  std::mutex mutex_;
  bool in_bootloader_;
  CANBaudRate device_rate_;
  std::map<std::pair<Step, int>, Fault> faults_;
  std::map<Step, int> occurrences_;
  std::chrono::milliseconds second_ack_delay_{0};
  std::chrono::milliseconds erase_duration_{0};
  bool repeat_replies_ = false;
  std::chrono::steady_clock::time_point busy_until_{};
  int frames_while_busy_ = 0;
  bool erase_count_seen_ = false;
  uint32_t write_address_ = 0;
  int write_remaining_ = 0;
  std::map<uint32_t, uint8_t> memory_;
  std::vector<int> erased_;
  std::vector<uint32_t> go_addresses_;
  std::vector<std::pair<CANFrame, CANBaudRate>> received_;
  DelayedInjector delayed_;
};
