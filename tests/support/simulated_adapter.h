#pragma once

// A Wendrel adapter played on the master side of a pseudo-terminal: it reads
// the host's lines, answers the adapter's own queries, and hosts simulated
// nodes that send heartbeats every 100 ms and answer frames from tables. The
// host opens the slave side as its serial port.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"
#include "transport/can_frame.h"

// What one node sends back for a command id: DLC and payload bytes.
struct SimulatedReply {
  uint8_t dlc = 8;
  std::array<uint8_t, 8> data{};
};

// One node on the simulated bus. Behaviour is data, so new device kinds are
// new tables rather than new code.
struct SimulatedNode {
  uint32_t node_id = 0;
  uint8_t device_type = 0;
  bool sends_heartbeats = true;
  // A silent node neither sends heartbeats nor answers.
  bool silent = false;
  std::chrono::microseconds reply_delay{0};
  SimulatedReply heartbeat;
  std::map<uint8_t, SimulatedReply> replies;
};

class SimulatedAdapter {
 public:
  SimulatedAdapter();
  ~SimulatedAdapter();
  SimulatedAdapter(const SimulatedAdapter&) = delete;
  SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

  // The path the host opens, such as /dev/pts/7.
  const std::string& slavePath() const { return slave_path_; }

  void addNode(const SimulatedNode& node);
  // Changes a hosted node in place, for example to silence it.
  void updateNode(uint32_t node_id, const std::function<void(SimulatedNode&)>& change);

  // Answers to the adapter's queries; an empty text leaves that query unanswered.
  void setAdapterReplies(std::string baud_rate, std::string firmware, std::string hardware);

  // Lines the host sent, without their carriage returns, in arrival order.
  std::vector<std::string> received();
  void clearReceived();
  // Waits until a received line satisfies the predicate.
  bool waitForLine(const std::function<bool(const std::string&)>& matches,
                   std::chrono::milliseconds limit = quarlo_test::kStateLimit);

  // Raw bytes to the host, for garbage and hand-made lines.
  void sendRaw(const std::string& bytes);
  // Sends a frame from the simulated bus as the adapter would.
  void sendFrame(const CANFrame& frame);
  // The adapter is unplugged: both threads stop and the master side closes.
  void disappear();

  // Frames answered so far (replies, not heartbeats).
  uint64_t repliesSent() const { return replies_sent_; }

  static CANFrame replyFrame(const SimulatedNode& node, uint8_t command_id,
                             const SimulatedReply& reply);

 private:
  struct Scheduled {
    std::chrono::steady_clock::time_point due;
    CANFrame frame;
  };

  void readLoop();
  void tickLoop();
  void handleLine(const std::string& line);
  void writeBytes(const char* data, size_t size);
  void stopThreads();

  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string slave_path_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> replies_sent_{0};

  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, SimulatedNode> nodes_;
  std::vector<std::string> received_;
  std::vector<Scheduled> scheduled_;
  std::string baud_rate_reply_ = "G6";
  std::string firmware_reply_ = "V1.4.2-a1b2c3d4";
  std::string hardware_reply_ = "H2.1.7";
  std::thread reader_;
  std::thread ticker_;
};
