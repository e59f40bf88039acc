#pragma once

// The request/reply state of one device object: the caller's thread begins a
// request, sends and waits; the receive thread decodes the reply into the
// queue and wakes the caller.

#include <algorithm>
#include <atomic>
#include <boost/variant/get.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "devices/frame_fields.h"
#include "transport/can_frame.h"
#include "transport/enums.h"
#include "transport/log_line.h"
#include "transport/null_stream.h"

template <typename Value>
class ReplyState {
 public:
  static constexpr std::chrono::milliseconds kReplyLimit{200};

  // The bootloader's erase and write steps need far longer than a device's answer.
  explicit ReplyState(std::chrono::milliseconds flash_limit) : flash_reply_limit(flash_limit) {}

  // Caller's thread, before the request is sent, so that an instant reply is kept.
  void beginRequest(int32_t command_id) {
    {
      std::lock_guard<std::mutex> lock(data_mutex);
      clearReply();
    }
    expected_cmd_id = command_id;
    waiting_for_reply = true;
  }

  // Caller's thread, after the wait whatever its outcome: later replies are dropped.
  void endRequest() {
    expected_cmd_id = -1;
    waiting_for_reply = false;
    std::lock_guard<std::mutex> lock(data_mutex);
    clearReply();
  }

  // Receive thread: decodes one whole reply if it is the one awaited.
  template <typename... T>
  void pushReplyData(const CANFrame* frame, int32_t command_id) {
    static_assert(fieldsFitPayload<T...>(), "reply fields fit the payload");
    {
      std::lock_guard<std::mutex> lock(data_mutex);
      if (!waiting_for_reply || command_id != expected_cmd_id || new_data_received) return;
      bit_offset = 0;
      ((bit_offset += extractReplyField<T>(frame)), ...);
      bit_offset = 0;
      LogLine(log_stream) << "setting new data received as true";
      new_data_received = true;
    }
    data_cv.notify_all();
  }

  // Appends the field of type T at bit_offset; data_mutex is held by the caller.
  template <typename T>
  int extractReplyField(const CANFrame* frame) {
    if constexpr (std::is_same<T, std::string>::value) {
      const uint8_t* end = std::find(frame->data, frame->data + 8, uint8_t{0});
      std::string text(frame->data, end);
      LogLine(log_stream) << "Pushed back string data: " << text;
      reply_data.emplace_back(std::move(text));
    } else {
      const T value = getData<T>(*frame, static_cast<uint8_t>(bit_offset), kFieldWidth<T>);
      LogLine(log_stream) << "Pushed back data " << +value;
      reply_data.emplace_back(value);
    }
    return kFieldWidth<T>;
  }

  // Caller's thread: waits for the whole reply and takes its fields in order.
  // A field of another type than asked throws boost::bad_get.
  template <typename... T>
  ret_status_t waitForReply(int32_t /*command_id*/, T*... out) {
    std::unique_lock<std::mutex> lock(data_mutex);
    const auto limit = flash_mode ? flash_reply_limit : std::chrono::milliseconds(kReplyLimit);
    if (!data_cv.wait_for(lock, limit, [this] { return new_data_received; })) {
      return RETURN_TIMEOUT;
    }
    (takeNext(out), ...);
    clearReply();
    return RETURN_OK;
  }

  // Flash mode, receive thread. A bootloader reply that finds no request
  // waiting for it is kept instead of being dropped: the second acknowledge
  // of a step often arrives right behind the first, before the caller has
  // taken the first or begun the request for the second.
  void pushBootloaderReply(const CANFrame* frame, int32_t reply_id) {
    {
      std::lock_guard<std::mutex> lock(data_mutex);
      if (!waiting_for_reply || reply_id != expected_cmd_id || new_data_received) {
        keepEarlyReply(reply_id, getData<uint32_t>(*frame, 0, 32));
        return;
      }
      extractReplyField<uint32_t>(frame);
      new_data_received = true;
    }
    data_cv.notify_all();
  }

  // Begins a request for a bootloader reply, under the lock so that no reply
  // slips between the look at the kept ones and the wait.
  //
  // The protocol numbers nothing: a reply cannot be matched to the frame it
  // answers, only placed in time. A request that is about to send a frame
  // starts from an empty queue, since nothing that came before the frame can
  // answer it: a repeated acknowledge or a late one from an earlier step is
  // dropped here. Only a request that sends nothing (the second acknowledge
  // of the speed, erase and write steps) takes a kept reply, the first of its
  // identifier: the acknowledge that came right behind the first one of its
  // own step. What no host can tell apart, and this does not cover: a repeat
  // of a step's first acknowledge taken as its second, and a stale reply that
  // arrives only after the new frame went out, taken as its answer.
  void beginBootloaderRequest(int32_t reply_id, bool sends_frame) {
    std::lock_guard<std::mutex> lock(data_mutex);
    clearReply();
    expected_cmd_id = reply_id;
    waiting_for_reply = true;
    while (!early_replies.empty()) {
      const EarlyReply early = early_replies.front();
      early_replies.pop_front();
      if (!sends_frame && early.reply_id == reply_id) {
        reply_data.emplace_back(early.value);
        new_data_received = true;
        return;
      }
      LogLine(log_stream) << "[FLASH] Unclaimed reply dropped:" << early.reply_id;
    }
  }

  // Ends it. After an answered wait, a reply already in again is the next
  // step's; after a time-out, the step's stragglers are of no use to anyone.
  void endBootloaderRequest(bool answered) {
    std::lock_guard<std::mutex> lock(data_mutex);
    const int32_t reply_id = expected_cmd_id;
    expected_cmd_id = -1;
    waiting_for_reply = false;
    if (!answered) {
      early_replies.clear();
    } else if (new_data_received && !reply_data.empty()) {
      keepEarlyReply(reply_id, boost::get<uint32_t>(reply_data.front()));
    }
    clearReply();
  }

  void clearEarlyReplies() {
    std::lock_guard<std::mutex> lock(data_mutex);
    early_replies.clear();
  }

  static constexpr size_t kEarlyReplyLimit = 16;

  std::atomic<bool> flash_mode{false};
  std::atomic<bool> waiting_for_reply{false};
  std::atomic<int32_t> expected_cmd_id{-1};
  bool new_data_received = false;
  std::mutex data_mutex;
  std::condition_variable data_cv;
  std::vector<Value> reply_data;
  int32_t bit_offset = 0;
  uint32_t read_index = 0;
  NullStream null_log;
  std::ostream* log_stream = &null_log;
  // Not const: tests shorten it so that a silent bootloader costs no 20 s.
  std::chrono::milliseconds flash_reply_limit;

 private:
  struct EarlyReply {
    int32_t reply_id;
    uint32_t value;
  };

  // data_mutex is held. Bounded, so a babbling bus cannot grow it without end.
  void keepEarlyReply(int32_t reply_id, uint32_t value) {
    if (early_replies.size() >= kEarlyReplyLimit) {
      LogLine(log_stream) << "[FLASH] Unclaimed reply dropped:" << reply_id;
      return;
    }
    early_replies.push_back({reply_id, value});
  }

  std::deque<EarlyReply> early_replies;  // under data_mutex

  void clearReply() {
    reply_data.clear();
    read_index = 0;
    bit_offset = 0;
    new_data_received = false;
  }

  template <typename T>
  void takeNext(T* out) {
    // Fewer fields than asked is the same mismatch as a field of the wrong type.
    if (read_index >= reply_data.size()) throw boost::bad_get();
    *out = boost::get<T>(reply_data[read_index]);
    ++read_index;
  }
};
