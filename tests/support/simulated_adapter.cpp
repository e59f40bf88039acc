/*
 * Plays a serial CAN adapter on the master side of a pseudo-terminal, so a host under test can
 * open the slave path as its serial port. The constructor opens the pty and starts two threads.
 * readLoop splits incoming bytes at carriage returns and passes each line to handleLine, which
 * records it, answers adapter queries and looks up node reply tables. tickLoop sends heartbeats
 * and delayed replies when they fall due. Nodes, received lines, scheduled replies and query
 * answers sit under mutex_, and changed_ wakes both waitForLine callers and tickLoop; every write
 * to the master goes through writeBytes under write_mutex_.
 */
#include "support/simulated_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "usb_adapter/line_codec.h"

namespace {

// tickLoop advances its deadline by this fixed step rather than from the current time, so a late
// tick is followed at once by the missed ones instead of drifting.
constexpr std::chrono::milliseconds kHeartbeatPeriod{100};
// Bounds each poll in readLoop and its sleep when reads fail, so a set stop_ is noticed within
// about this time.
constexpr int kPollMs = 20;

}  // namespace

SimulatedAdapter::SimulatedAdapter() {
  char name[128] = {};
  if (openpty(&master_fd_, &slave_fd_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  slave_path_ = name;
  // Raw from the start: lines sent before the host configures the port must
  // not be echoed back or have their carriage returns turned into line feeds.
  termios attributes{};
  tcgetattr(slave_fd_, &attributes);
  cfmakeraw(&attributes);
  tcsetattr(slave_fd_, TCSANOW, &attributes);
  // A full input queue on the host side drops lines, as a real adapter does.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  // The threads start only after both descriptors and the slave path are set, because readLoop
  // polls master_fd_ straight away.
  reader_ = std::thread([this] { readLoop(); });
  ticker_ = std::thread([this] { tickLoop(); });
}

SimulatedAdapter::~SimulatedAdapter() {
  // A second call does no harm: the threads are no longer joinable and master_fd_ is already -1.
  disappear();
  if (slave_fd_ >= 0) ::close(slave_fd_);
}

void SimulatedAdapter::stopThreads() {
  // Setting stop_ before notifying lets tickLoop's wait predicate return at once; readLoop sees it
  // after its current poll.
  stop_ = true;
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
  if (ticker_.joinable()) ticker_.join();
}

void SimulatedAdapter::disappear() {
  stopThreads();
  // Taking write_mutex_ keeps the close from running in the middle of a writeBytes call from a
  // test thread.
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (master_fd_ >= 0) ::close(master_fd_);
  master_fd_ = -1;
}

void SimulatedAdapter::addNode(const SimulatedNode& node) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A node with an existing id replaces the old entry whole.
  nodes_[node.node_id] = node;
}

void SimulatedAdapter::updateNode(uint32_t node_id,
                                  const std::function<void(SimulatedNode&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(node_id);
  // An unknown id is ignored and the callback is not run.
  if (it != nodes_.end()) change(it->second);
}

void SimulatedAdapter::setAdapterReplies(std::string baud_rate, std::string firmware,
                                         std::string hardware) {
  std::lock_guard<std::mutex> lock(mutex_);
  baud_rate_reply_ = std::move(baud_rate);
  firmware_reply_ = std::move(firmware);
  hardware_reply_ = std::move(hardware);
}

std::vector<std::string> SimulatedAdapter::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void SimulatedAdapter::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

bool SimulatedAdapter::waitForLine(const std::function<bool(const std::string&)>& matches,
                                   std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked first, so a matching line received before the call, and not yet
  // cleared, returns true at once.
  return changed_.wait_for(
      lock, limit, [&] { return std::any_of(received_.begin(), received_.end(), matches); });
}

void SimulatedAdapter::writeBytes(const char* data, size_t size) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  while (master_fd_ >= 0 && size > 0) {
    const ssize_t written = ::write(master_fd_, data, size);
    // An interrupted write is retried without losing any bytes.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // queue full or host gone: the rest is lost, as on the wire
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void SimulatedAdapter::sendRaw(const std::string& bytes) { writeBytes(bytes.data(), bytes.size()); }

void SimulatedAdapter::sendFrame(const CANFrame& frame) {
  const line_codec::Line line = line_codec::encodeFrame(frame);
  writeBytes(line.bytes.data(), line.size);
}

CANFrame SimulatedAdapter::replyFrame(const SimulatedNode& node, uint8_t command_id,
                                      const SimulatedReply& reply) {
  CANFrame frame;
  // Replies and heartbeats alike carry the node's id and device type and the given command id.
  frame.id = encodeCANId({true, false, false, node.device_type, false, node.node_id, command_id});
  frame.dlc = reply.dlc;
  // All eight payload bytes are copied whatever the DLC.
  std::copy(reply.data.begin(), reply.data.end(), frame.data);
  return frame;
}

void SimulatedAdapter::readLoop() {
  std::string pending;
  char buffer[256];
  while (!stop_) {
    pollfd descriptor{master_fd_, POLLIN, 0};
    // A timeout or a poll error both go back to check stop_.
    if (poll(&descriptor, 1, kPollMs) <= 0) continue;
    const ssize_t count = ::read(master_fd_, buffer, sizeof(buffer));
    if (count <= 0) {
      // No host has the slave open: wait for one instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    // Bytes collect until a carriage return arrives: "G\rV" gives handleLine("G") and keeps "V"
    // until its own carriage return.
    pending.append(buffer, static_cast<size_t>(count));
    size_t end;
    while ((end = pending.find('\r')) != std::string::npos) {
      handleLine(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
}

void SimulatedAdapter::handleLine(const std::string& line) {
  std::string answer;
  std::vector<CANFrame> instant;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(line);
    if (line == "G") answer = baud_rate_reply_;
    if (line == "V") answer = firmware_reply_;
    if (line == "H") answer = hardware_reply_;
    // An S command with one character changes what G reports: after "S8", a "G" is answered "G8".
    // S itself gets no answer.
    if (line.size() == 2 && line[0] == 'S') baud_rate_reply_ = std::string("G") + line[1];
    if (line == "d") answer = "d";
    const bool frame_line =
        !line.empty() && (line[0] == 't' || line[0] == 'T' || line[0] == 'r' || line[0] == 'R');
    if (frame_line) {
      const auto parsed = line_codec::parseLine(line.data(), line.size());
      const CANFrame& frame = parsed.frame;
      auto node = nodes_.find(frame.getNodeId());
      // Only lines that parse as frames, addressed to a known node that is not silent, get a
      // reply; every line is still recorded above.
      if (parsed.kind == line_codec::LineKind::kFrame && node != nodes_.end() &&
          !node->second.silent) {
        auto reply = node->second.replies.find(frame.getCommandId());
        if (reply != node->second.replies.end()) {
          const CANFrame answer_frame =
              replyFrame(node->second, frame.getCommandId(), reply->second);
          // A zero delay is sent from this thread once the mutex is released; any other delay is
          // queued for tickLoop.
          if (node->second.reply_delay.count() == 0) {
            instant.push_back(answer_frame);
          } else {
            scheduled_.push_back(
                {std::chrono::steady_clock::now() + node->second.reply_delay, answer_frame});
          }
        }
      }
    }
  }
  // Wakes waitForLine callers and tickLoop; a newly scheduled reply changes scheduled_'s size and
  // so ends tickLoop's wait.
  changed_.notify_all();
  // Writing after mutex_ is released keeps the query answer ahead of any instant reply and counts
  // a reply only once it has been handed to writeBytes.
  if (!answer.empty()) sendRaw(answer + "\r");
  for (const CANFrame& frame : instant) {
    sendFrame(frame);
    ++replies_sent_;
  }
}

void SimulatedAdapter::tickLoop() {
  // The first heartbeats go out on the first pass.
  auto next_heartbeat = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<CANFrame> due;
    size_t replies_due = 0;
    if (now >= next_heartbeat) {
      for (const auto& entry : nodes_) {
        const SimulatedNode& node = entry.second;
        if (node.sends_heartbeats && !node.silent) {
          due.push_back(replyFrame(node, can_id::kHeartbeatCommand, node.heartbeat));
        }
      }
      next_heartbeat += kHeartbeatPeriod;
    }
    // The thread sleeps until the earlier of the next heartbeat and the earliest reply that is
    // still pending.
    auto wake = next_heartbeat;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
      if (it->due <= now) {
        due.push_back(it->frame);
        ++replies_due;
        it = scheduled_.erase(it);
      } else {
        wake = std::min(wake, it->due);
        ++it;
      }
    }
    // Writing without mutex_ lets handleLine and test threads go on while frames are sent.
    lock.unlock();
    for (const CANFrame& frame : due) sendFrame(frame);
    replies_sent_ += replies_due;
    lock.lock();
    // A reply scheduled meanwhile may be due before the next heartbeat.
    const size_t scheduled_count = scheduled_.size();
    changed_.wait_until(lock, wake,
                        [&] { return stop_.load() || scheduled_.size() != scheduled_count; });
  }
}
