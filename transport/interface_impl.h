#pragma once

// Private part of Interface: worker threads, device registry, locked write.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "transport/interface.h"

class Interface::InterfaceImpl {
 public:
  using Clock = std::chrono::steady_clock;

  explicit InterfaceImpl(Interface* owner_interface) : owner(owner_interface) {}

  bool startRecvThread();
  bool startHeartbeatThread();
  void recvThread();
  void masterheartbeatThread();
  bool lockedWrite(CANFrame* frame);
  void dispatchFrame(CANFrame* frame);
  // Asks both threads to stop and marks the interface down; any thread but
  // one inside lockedWrite.
  void requestStop();
  // Stops and joins both threads and closes the access path; the caller
  // holds lifecycle_mutex.
  void stopThreadsAndClose();
  // True on this interface's receive or heartbeat thread, where joining the
  // threads would wait for the caller itself.
  bool onWorkerThread() const;

  // One expiry pass of the heartbeat thread: drops every node silent for
  // more than 1000 ms at `now`.
  void expireSilentNodes(Clock::time_point now);

  Interface* owner;
  std::atomic<bool> device_mode{false};
  std::atomic<int32_t> detected_node_id{-1};
  std::atomic<bool> interface_up{false};
  std::atomic<bool> stop_threads{false};
  std::mutex write_mutex;
  std::map<uint32_t, CANDeviceType*> registered_devices;
  // Live objects that a newer object of their node id replaced, oldest
  // first: when the holder of a node's entry is freed, the most recent of
  // them takes the entry back. Guarded by registered_devices_mutex.
  std::map<uint32_t, std::vector<CANDeviceType*>> superseded_devices;
  std::mutex registered_devices_mutex;
  // Serialises opening and closing, which start, wait for and reset the
  // futures. Taken first, and only on callers' threads: a worker never waits
  // for it.
  std::mutex lifecycle_mutex;
  std::future<void> recv_future;
  std::future<void> heartbeat_future;
  NewDeviceCallback new_device_callback;
  DeviceLostCallback device_lost_callback;

  // Time source of the heartbeat bookkeeping and expiry; tests replace it.
  Clock::time_point (*now)() = &Clock::now;

  static constexpr std::chrono::milliseconds kHeartbeatPeriod{200};
  static constexpr std::chrono::milliseconds kSilenceLimit{1000};
  static constexpr int kDeviceSearchPauses = 500;

 private:
  void handleHeartbeat(uint32_t node_id, uint8_t device_type);
  void routeFrame(CANFrame* frame, uint32_t node_id, uint8_t command_id);
  void stopAfterEscapedException(const char* thread_name, const char* what);
};
