/*
 * Plays the device side of a loopback bus. The write hook sees every frame the host sends, keeps
 * those addressed to the configured nodes, and picks a reply payload under mutex_: the responder
 * first, then the per-node table, then the shared table, then the default. Immediate replies are
 * injected on the host's writing thread after the lock is released. Delayed replies are queued
 * with a due time and injected by a dedicated thread that waits on delayed_changed_ until the
 * front entry is due. Heartbeats run on a separate thread, controlled by startHeartbeats and
 * stopHeartbeats.
 */
#include "support/simulated_device.h"

#include <algorithm>

SimulatedDevice::SimulatedDevice(LoopbackInterface& bus, std::vector<uint32_t> node_ids)
    : bus_(bus), node_ids_(std::move(node_ids)) {
  // The delay thread is started before the hook is installed, so a delayed reply queued by the
  // very first write already has a consumer.
  delay_thread_ = std::thread([this] { delayedReplies(); });
  bus_.setWriteHook([this](const CANFrame& frame) { onWrite(frame); });
}

SimulatedDevice::~SimulatedDevice() {
  // The hook is cleared first, so no further write reaches onWrite while the threads are stopped
  // and the members are destroyed.
  bus_.setWriteHook({});
  stopHeartbeats();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set under the mutex, so the delay thread cannot miss it between testing its
    // loop condition and going to sleep.
    stopping_ = true;
  }
  delayed_changed_.notify_all();
  delay_thread_.join();
}

void SimulatedDevice::heartbeat() {
  for (uint32_t node_id : node_ids_) bus_.inject(heartbeatFrame(node_id));
}

void SimulatedDevice::startHeartbeats(std::chrono::milliseconds period) {
  // Any earlier heartbeat thread is joined first, because assigning to a joinable std::thread
  // would call std::terminate.
  stopHeartbeats();
  heartbeats_running_ = true;
  heartbeat_thread_ = std::thread([this, period] {
    // The flag is read only once per period, so stopHeartbeats can block for up to one period plus
    // one round of heartbeats.
    while (heartbeats_running_) {
      heartbeat();
      std::this_thread::sleep_for(period);
    }
  });
}

void SimulatedDevice::stopHeartbeats() {
  heartbeats_running_ = false;
  if (heartbeat_thread_.joinable()) heartbeat_thread_.join();
}

void SimulatedDevice::setReply(uint8_t command_id, Payload data) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[command_id] = data;
}

void SimulatedDevice::setReply(uint32_t node_id, uint8_t command_id, Payload data) {
  std::lock_guard<std::mutex> lock(mutex_);
  node_replies_[{node_id, command_id}] = data;
}

void SimulatedDevice::answerEveryRequest(Payload data) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_reply_ = data;
}

void SimulatedDevice::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void SimulatedDevice::setSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SimulatedDevice::setDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = delay;
}

void SimulatedDevice::setRepliesPerRequest(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_per_request_ = count;
}

void SimulatedDevice::setSynchronous(bool synchronous) {
  std::lock_guard<std::mutex> lock(mutex_);
  synchronous_ = synchronous;
}

std::vector<CANFrame> SimulatedDevice::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t SimulatedDevice::repliesSent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return replies_sent_;
}

size_t SimulatedDevice::repliesInFlight() {
  std::lock_guard<std::mutex> lock(mutex_);
  return delayed_.size();  // a reply leaves the list as it is injected, under this lock
}

// Caller's lock held.
std::optional<SimulatedDevice::Payload> SimulatedDevice::replyTo(const CANFrame& request) {
  // Silence overrides everything, and a responder overrides every table. If no entry matches, the
  // default is returned, and while it is empty the request goes unanswered.
  if (silent_) return std::nullopt;
  if (responder_) return responder_(request);
  const uint8_t command_id = request.getCommandId();
  auto own = node_replies_.find({request.getNodeId(), command_id});
  if (own != node_replies_.end()) return own->second;
  auto shared = replies_.find(command_id);
  if (shared != replies_.end()) return shared->second;
  return default_reply_;
}

// On the host's writing thread.
void SimulatedDevice::onWrite(const CANFrame& frame) {
  // Only extended frames without the from-master flag, whose node id is one of this device's, are
  // taken. All others are dropped before being recorded.
  const bool addressed =
      frame.isExtended() && (frame.id & can_id::kFromMasterFlag) == 0 &&
      std::find(node_ids_.begin(), node_ids_.end(), frame.getNodeId()) != node_ids_.end();
  if (!addressed) return;
  CANFrame reply = deviceFrame(frame.getNodeId(), frame.getCommandId());
  int copies = 0;
  bool synchronous = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(frame);
    const std::optional<Payload> payload = replyTo(frame);
    // A request that gets no reply is still recorded in received_.
    if (!payload) return;
    std::copy(payload->begin(), payload->end(), reply.data);
    copies = replies_per_request_;
    // Copies are counted when they are scheduled, so delayed replies that have not yet been
    // injected are already included.
    replies_sent_ += static_cast<size_t>(copies);
    // With a delay, the copies are queued and the synchronous setting is ignored, so the write
    // returns at once.
    if (delay_.count() > 0) {
      const auto due = std::chrono::steady_clock::now() + delay_;
      for (int i = 0; i < copies; ++i) delayed_.emplace_back(due, reply);
      delayed_changed_.notify_all();
      return;
    }
    synchronous = synchronous_;
  }
  // Injection happens after the lock is released, so the bus is never called from this path while
  // mutex_ is held.
  for (int i = 0; i < copies; ++i) bus_.inject(reply);
  if (synchronous) bus_.waitUntilDrained();
}

void SimulatedDevice::delayedReplies() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // With an empty list, the thread waits for a notify. Otherwise it waits until the front
    // entry's due time. Both waits loop back and re-check, because a notify or a spurious wakeup
    // can end them early.
    if (delayed_.empty()) {
      delayed_changed_.wait(lock);
      continue;
    }
    const auto due = delayed_.front().first;
    if (std::chrono::steady_clock::now() < due) {
      delayed_changed_.wait_until(lock, due);
      continue;
    }
    const CANFrame reply = delayed_.front().second;
    delayed_.erase(delayed_.begin());
    // Unlike onWrite, this injection runs with mutex_ held.
    bus_.inject(reply);
  }
}

// Byte 0 takes the lowest eight bits. For example, 0x0102 gives {0x02, 0x01, 0, 0, 0, 0, 0, 0}.
SimulatedDevice::Payload payloadOf(uint64_t word) {
  SimulatedDevice::Payload bytes{};
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(word);
    word >>= 8;
  }
  return bytes;
}
