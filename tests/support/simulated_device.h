#pragma once

// A device peer for the LoopbackInterface: sends heartbeats, answers the
// host's requests from a table (or a function), can delay, repeat or withhold
// its replies, and records every frame addressed to it.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_interface.h"

class SimulatedDevice {
 public:
  using Payload = std::array<uint8_t, 8>;
  // Decides the reply to one request; no value means silence.
  using Responder = std::function<std::optional<Payload>(const CANFrame& request)>;

  // Takes over the bus's write hook: one SimulatedDevice per bus at a time.
  SimulatedDevice(LoopbackInterface& bus, std::vector<uint32_t> node_ids);
  SimulatedDevice(LoopbackInterface& bus, uint32_t node_id)
      : SimulatedDevice(bus, std::vector<uint32_t>{node_id}) {}
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // One heartbeat of every node, queued for the receive thread.
  void heartbeat();
  void startHeartbeats(std::chrono::milliseconds period);
  void stopHeartbeats();

  // Reply of every node to a command id; a node's own entry takes precedence.
  void setReply(uint8_t command_id, Payload data);
  void setReply(uint32_t node_id, uint8_t command_id, Payload data);
  // Reply to any command id without an entry.
  void answerEveryRequest(Payload data);
  void setResponder(Responder responder);
  void setSilent(bool silent);
  void setDelay(std::chrono::milliseconds delay);
  void setRepliesPerRequest(int count);
  // The write returns only after the receive thread has handled the reply,
  // so the reply is in before the host starts waiting.
  void setSynchronous(bool synchronous);

  std::vector<CANFrame> received();
  size_t repliesSent();
  // Delayed replies not yet handed to the bus.
  size_t repliesInFlight();

 private:
  void onWrite(const CANFrame& frame);
  std::optional<Payload> replyTo(const CANFrame& request);
  void delayedReplies();

  LoopbackInterface& bus_;
  const std::vector<uint32_t> node_ids_;

  std::mutex mutex_;
  std::condition_variable delayed_changed_;
  std::map<std::pair<uint32_t, uint8_t>, Payload> node_replies_;
  std::map<uint8_t, Payload> replies_;
  std::optional<Payload> default_reply_;
  Responder responder_;
  bool silent_ = false;
  std::chrono::milliseconds delay_{0};
  int replies_per_request_ = 1;
  bool synchronous_ = false;
  std::vector<CANFrame> received_;
  size_t replies_sent_ = 0;
  std::vector<std::pair<std::chrono::steady_clock::time_point, CANFrame>> delayed_;
  bool stopping_ = false;
  std::thread delay_thread_;

  std::atomic<bool> heartbeats_running_{false};
  std::thread heartbeat_thread_;
};

// The eight payload bytes of a 64-bit little-endian word.
SimulatedDevice::Payload payloadOf(uint64_t word);
