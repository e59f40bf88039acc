#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/capturing_log.h"
#include "support/loopback_interface.h"
#include "support/recording_device.h"
#include "support/wait_until.h"
#include "transport/interface_impl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quarlo_test::waitUntil;

// A clock the test moves by hand, for the heartbeat bookkeeping and expiry.
std::atomic<int64_t> fake_ms{0};
Clock::time_point fakeNow() { return Clock::time_point(std::chrono::milliseconds(fake_ms.load())); }

class InterfaceCore : public ::testing::Test {
 protected:
  void SetUp() override {
    bus.log_stream = &log;
    fake_ms = 1'000'000;
  }

  void useFakeClock() { bus.impl->now = &fakeNow; }

  // Hands a frame to the dispatcher as the receive thread would.
  void dispatch(CANFrame frame) { bus.impl->dispatchFrame(&frame); }

  std::vector<CANFrame> heartbeatsWritten() {
    std::vector<CANFrame> heartbeats;
    for (const CANFrame& f : bus.written(true)) {
      if (f.id == can_id::kMasterHeartbeatId) heartbeats.push_back(f);
    }
    return heartbeats;
  }

  // Five rounds of: open, wait until up, then `first` and `second` on two
  // threads at once, then `after` on this one. AddressSanitizer and
  // ThreadSanitizer see the futures shared unguarded if the two calls are not
  // kept apart.
  void roundsOfTwoAtOnce(const std::function<void()>& first, const std::function<void()>& second,
                         const std::function<void()>& after) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(::testing::Message() << "round " << round);
      ASSERT_TRUE(bus.initInterface("loop"));
      ASSERT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
      std::thread one(first);
      std::thread other(second);
      one.join();
      other.join();
      after();
    }
  }

  CapturingLog log;
  LoopbackInterface bus;
};

TEST_F(InterfaceCore, FirstHeartbeatRegistersNodeAndKeepsItsTypeCode) {
  std::vector<std::pair<uint32_t, uint8_t>> announced;
  bus.impl->new_device_callback = [&](uint32_t node, uint8_t type) {
    announced.emplace_back(node, type);
  };
  dispatch(heartbeatFrame(9, 3));
  dispatch(heartbeatFrame(9, 5));  // a known node keeps its first code
  dispatch(heartbeatFrame(4, 0));

  EXPECT_EQ(bus.getConnectedDevices(), (std::map<uint32_t, uint8_t>{{4, 0}, {9, 3}}));
  EXPECT_TRUE(bus.isDeviceConnected(9));
  EXPECT_FALSE(bus.isDeviceConnected(5));
  EXPECT_EQ(announced, (std::vector<std::pair<uint32_t, uint8_t>>{{9, 3}, {4, 0}}));
  EXPECT_TRUE(log.contains(std::string("New Device is sending a heartbeat...from: 9 ; ") + '\x03'));
  EXPECT_TRUE(log.contains("Got message....9 1"));
}

TEST_F(InterfaceCore, SilentNodeExpiresAfterMoreThanOneSecond) {
  useFakeClock();
  std::vector<uint32_t> lost;
  bus.impl->device_lost_callback = [&](uint32_t node) { lost.push_back(node); };
  dispatch(heartbeatFrame(7));
  const Clock::time_point heard = fakeNow();

  bus.impl->expireSilentNodes(heard + 1000ms);
  EXPECT_TRUE(bus.isDeviceConnected(7)) << "exactly 1000 ms old stays";
  bus.impl->expireSilentNodes(heard + 1000ms + 999us);
  EXPECT_TRUE(bus.isDeviceConnected(7)) << "age is truncated to whole milliseconds";
  bus.impl->expireSilentNodes(heard + 1001ms);
  EXPECT_FALSE(bus.isDeviceConnected(7));
  EXPECT_EQ(lost, std::vector<uint32_t>{7});

  fake_ms += 5000;  // it comes back with its next heartbeat, announced again
  dispatch(heartbeatFrame(7));
  EXPECT_TRUE(bus.isDeviceConnected(7));
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       std::string("New Device is sending a heartbeat...from: 7 ; ") + '\0'),
            2);
}

TEST_F(InterfaceCore, MasterHeartbeatEvery200Milliseconds) {
  ASSERT_TRUE(bus.initInterface("loop"));
  EXPECT_TRUE(log.contains("CAN Init Success"));
  ASSERT_TRUE(waitUntil([&] { return heartbeatsWritten().size() >= 6; }));
  const size_t before = heartbeatsWritten().size();
  std::this_thread::sleep_for(1000ms);
  const size_t sent = heartbeatsWritten().size() - before;
  EXPECT_GE(sent, 3u);
  EXPECT_LE(sent, 6u) << "period is 200 ms, not less";
  for (const CANFrame& heartbeat : heartbeatsWritten()) {
    EXPECT_EQ(heartbeat.dlc, 1);
    for (uint8_t b : heartbeat.data) EXPECT_EQ(b, 0);
  }
  EXPECT_TRUE(bus.isInterfaceUp());
  EXPECT_TRUE(log.contains("Starting receive thread..."));
  EXPECT_TRUE(log.contains("Inside recvThread() 0"));
  EXPECT_TRUE(log.contains("Starting heartbeat thread..."));
  EXPECT_TRUE(log.contains("Inside masterheartbeatThread() 0"));
}

TEST_F(InterfaceCore, RoutesByNodeIdButNeverAcknowledgements) {
  RecordingDevice node5(5, &bus);
  RecordingDevice node6(6, &bus);
  dispatch(heartbeatFrame(5));   // recorded and handed on
  dispatch(deviceFrame(5, 64));  // a reply
  dispatch(deviceFrame(5, 2));   // bus-level acknowledgement
  dispatch(deviceFrame(6, 70));
  dispatch(deviceFrame(8, 64));  // nobody's

  ASSERT_EQ(node5.frames().size(), 2u);
  EXPECT_EQ(node5.frames()[0].getCommandId(), 1);
  EXPECT_EQ(node5.frames()[1].getCommandId(), 64);
  ASSERT_EQ(node6.frames().size(), 1u);
  EXPECT_EQ(node6.frames()[0].getCommandId(), 70);
  EXPECT_TRUE(bus.isDeviceConnected(5));
  EXPECT_TRUE(log.contains("Unknown Device ID 8 or Command ID 64"));
  EXPECT_TRUE(log.contains("Unknown Device ID 5 or Command ID 2"));
}

// Another protocol sharing the bus sends standard frames; read as the device
// protocol, their 11 bits would spell a node and a command.
TEST_F(InterfaceCore, StandardFramesAreNoDeviceProtocolFrames) {
  const struct {
    const char* name;
    uint32_t id;
    bool device_mode;
  } cases[] = {
      {"0x281 spells node 5's heartbeat", 0x281, false},
      {"0x701 spells node 14's heartbeat", 0x701, false},
      {"0x2C0 spells node 5's position reply", 0x2C0, false},
      {"0x281 in device mode", 0x281, true},
      {"0x2C0 in device mode", 0x2C0, true},
  };
  std::vector<uint32_t> announced;
  bus.impl->new_device_callback = [&](uint32_t node, uint8_t) { announced.push_back(node); };
  RecordingDevice node5(5, &bus);
  RecordingDevice node14(14, &bus);
  for (const auto& c : cases) {
    bus.impl->device_mode = c.device_mode;
    CANFrame frame;
    frame.id = c.id;
    frame.dlc = 8;
    frame.data[2] = 0x80;  // 1.0f in the low word
    frame.data[3] = 0x3F;
    dispatch(frame);
    EXPECT_TRUE(node5.frames().empty()) << c.name;
    EXPECT_TRUE(node14.frames().empty()) << c.name;
    EXPECT_TRUE(bus.getConnectedDevices().empty()) << c.name;
    EXPECT_TRUE(announced.empty()) << c.name;
    EXPECT_EQ(bus.impl->detected_node_id, -1) << c.name;
  }
}

TEST_F(InterfaceCore, NewerDeviceReplacesOlderAndKeepsItsFramesWhenTheOlderGoes) {
  RecordingDevice bystander(6, &bus);  // keeps the registry from being empty
  auto first = std::make_unique<RecordingDevice>(5, &bus);
  auto second = std::make_unique<RecordingDevice>(5, &bus);
  EXPECT_TRUE(log.contains("Device already exists with same id. Hence updating CANMsgCallback()."));
  dispatch(deviceFrame(5, 64));
  EXPECT_TRUE(first->frames().empty());
  EXPECT_EQ(second->frames().size(), 1u);

  first.reset();  // a re-run `a = Actuator(5, bus)` frees the old object after building the new
  dispatch(deviceFrame(5, 65));
  EXPECT_EQ(second->frames().size(), 2u);

  second.reset();
  dispatch(deviceFrame(5, 66));
  EXPECT_TRUE(log.contains("Unknown Device ID 5 or Command ID 66"));
}

TEST_F(InterfaceCore, FreedHolderHandsTheNodeToTheMostRecentLiveObject) {
  RecordingDevice bystander(6, &bus);  // keeps the registry from being empty
  auto first = std::make_unique<RecordingDevice>(5, &bus);
  auto second = std::make_unique<RecordingDevice>(5, &bus);
  auto third = std::make_unique<RecordingDevice>(5, &bus);

  third.reset();
  dispatch(deviceFrame(5, 64));
  first.reset();  // holds nothing: the entry stays with the second
  dispatch(deviceFrame(5, 65));
  ASSERT_EQ(second->frames().size(), 2u);
  EXPECT_EQ(second->frames()[1].getCommandId(), 65);

  second.reset();
  dispatch(deviceFrame(5, 66));
  EXPECT_TRUE(log.contains("Unknown Device ID 5 or Command ID 66"));
}

TEST_F(InterfaceCore, DeviceModeHandsEverythingButAcksToLowestNode) {
  RecordingDevice node7(7, &bus);
  RecordingDevice node3(3, &bus);
  { RecordingDevice throwaway(3, &bus); }  // gives the lowest node back when freed
  bus.impl->device_mode = true;
  dispatch(deviceFrame(12, 64));
  dispatch(deviceFrame(12, 2));
  dispatch(heartbeatFrame(40));
  EXPECT_TRUE(node7.frames().empty());
  ASSERT_EQ(node3.frames().size(), 2u);
  EXPECT_EQ(node3.frames()[0].getNodeId(), 12u);
  EXPECT_EQ(node3.frames()[1].getNodeId(), 40u);
  EXPECT_EQ(bus.impl->detected_node_id, 40);
}

TEST_F(InterfaceCore, FirmwareUpdateModeFloodsDevicesAndPausesHeartbeatAndExpiry) {
  useFakeClock();
  RecordingDevice node3(3, &bus);
  RecordingDevice node9(9, &bus);
  ASSERT_TRUE(bus.initInterface("loop"));
  bus.inject(heartbeatFrame(3));
  ASSERT_TRUE(waitUntil([&] { return bus.isDeviceConnected(3); }));

  bus.is_flashing = true;
  std::this_thread::sleep_for(250ms);  // let a pass that began before the switch finish
  bus.clearWritten();
  fake_ms += 10'000;  // far past the silence limit
  CANFrame bootloader_ack;
  bootloader_ack.id = 0x79;
  bus.inject(bootloader_ack);
  bus.inject(deviceFrame(3, 2));
  bus.inject(heartbeatFrame(5));
  ASSERT_TRUE(bus.waitUntilDrained());
  std::this_thread::sleep_for(450ms);

  EXPECT_TRUE(heartbeatsWritten().empty());
  EXPECT_TRUE(bus.isDeviceConnected(3)) << "no node expires while flashing";
  EXPECT_FALSE(bus.isDeviceConnected(5)) << "no bookkeeping while flashing";
  ASSERT_EQ(node3.frames().size(), 4u);  // its own heartbeat, then the three above
  ASSERT_EQ(node9.frames().size(), 3u);
  EXPECT_EQ(node3.frames()[1].id, 0x79u);
  EXPECT_EQ(node9.frames()[0].id, 0x79u);
  EXPECT_EQ(node9.frames()[1].getCommandId(), 2);
  EXPECT_TRUE(log.contains("[FLASH] Got message....121"));

  bus.is_flashing = false;
  EXPECT_TRUE(waitUntil([&] { return !bus.isDeviceConnected(3); }))
      << "the first pass after the update drops nodes last heard before it";
}

TEST_F(InterfaceCore, SecondOpenClosesFirstAndCloseIsRepeatable) {
  std::atomic<uint32_t> announced{0};
  ASSERT_TRUE(bus.initInterface("one", [&](uint32_t node, uint8_t) { announced = node; }));
  // Empty callbacks keep the ones stored by the earlier open.
  ASSERT_TRUE(bus.initInterface("two"));
  EXPECT_EQ(bus.open_calls, 2);
  EXPECT_EQ(bus.close_calls, 1);
  EXPECT_EQ(bus.opened_name, "two");
  bus.inject(heartbeatFrame(4));
  EXPECT_TRUE(waitUntil([&] { return bus.isDeviceConnected(4) && bus.isInterfaceUp(); }));
  EXPECT_EQ(announced, 4u);

  EXPECT_EQ(bus.closeInterface(), 1);
  EXPECT_TRUE(bus.getConnectedDevices().empty());
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_EQ(bus.closeInterface(), 1);
  EXPECT_EQ(bus.close_calls, 3);
}

// Closing is safe from any thread, any number of times: of two threads
// closing at once, one joins the workers and the other waits for it.
TEST_F(InterfaceCore, TwoThreadsCloseAtOnce) {
  const auto close = [&] { EXPECT_EQ(bus.closeInterface(), 1); };
  roundsOfTwoAtOnce(close, close, [&] { EXPECT_FALSE(bus.isInterfaceUp()); });
  EXPECT_EQ(bus.close_calls, 10);
}

// Opening on one thread while another closes: one waits for the other, and
// the state is the one the later call left.
TEST_F(InterfaceCore, OpenAndCloseOnTwoThreadsAtOnce) {
  const auto open = [&] { EXPECT_TRUE(bus.initInterface("again")); };
  const auto close = [&] { EXPECT_EQ(bus.closeInterface(), 1); };
  roundsOfTwoAtOnce(open, close, [&] {
    const bool running = bus.impl->recv_future.valid();
    EXPECT_EQ(bus.impl->heartbeat_future.valid(), running);
    if (running) {
      EXPECT_TRUE(waitUntil([&] { return bus.isInterfaceUp(); }));
    } else {
      EXPECT_FALSE(bus.isInterfaceUp());
    }
  });
  EXPECT_EQ(bus.closeInterface(), 1);
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_EQ(bus.open_calls, 10);
}

// A callback runs on a worker thread, which cannot wait for itself: its close
// stops both threads, and a close on another thread joins them.
TEST_F(InterfaceCore, CloseFromACallbackOnAWorkerThread) {
  useFakeClock();
  for (const bool on_heartbeat_thread : {false, true}) {
    SCOPED_TRACE(on_heartbeat_thread ? "device-lost callback" : "new-device callback");
    std::atomic<bool> closed{false};
    const auto close_from_callback = [&] {
      EXPECT_EQ(bus.closeInterface(), 1);
      closed = true;
    };
    bus.impl->new_device_callback = {};
    bus.impl->device_lost_callback = {};
    if (on_heartbeat_thread) {
      bus.impl->device_lost_callback = [&](uint32_t) { close_from_callback(); };
    } else {
      bus.impl->new_device_callback = [&](uint32_t, uint8_t) { close_from_callback(); };
    }
    const int closed_before = bus.close_calls;
    ASSERT_TRUE(bus.initInterface("loop"));
    bus.inject(heartbeatFrame(4));
    ASSERT_TRUE(waitUntil([&] { return bus.isDeviceConnected(4) || closed; }));
    fake_ms += 5000;  // node 4 falls silent for the next expiry pass
    ASSERT_TRUE(waitUntil([&] { return closed.load(); }));
    EXPECT_TRUE(bus.impl->stop_threads);
    EXPECT_FALSE(bus.isInterfaceUp());
    EXPECT_EQ(bus.closeInterface(), 1);
    EXPECT_EQ(bus.close_calls, closed_before + 1);
    EXPECT_TRUE(bus.getConnectedDevices().empty());
  }
  // Not stopped by a failed join of the thread itself.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("stopped by an exception"), std::string::npos) << line;
  }
}

// The heartbeat thread is inside its write when a callback on the receive
// thread closes: the write ends after the stop was asked and must not mark
// the interface up again. The test holds the write until the stop, and the
// heartbeat thread's next expiry pass until the flag is read, so that the
// thread cannot end and clear the flag itself first.
TEST_F(InterfaceCore, AWriteUnderWayDoesNotUndoACloseFromACallback) {
  std::atomic<bool> armed{true}, write_held{false}, in_callback{false};
  std::atomic<bool> close_now{false}, closed{false};
  bus.setWriteHook([&](const CANFrame& frame) {
    if (frame.id != can_id::kMasterHeartbeatId || !armed.exchange(false)) return;
    write_held = true;
    waitUntil([&] { return bus.impl->stop_threads.load(); });
  });
  bus.impl->new_device_callback = [&](uint32_t, uint8_t) {
    in_callback = true;
    waitUntil([&] { return close_now.load(); });
    bus.closeInterface();
    closed = true;
  };
  ASSERT_TRUE(bus.initInterface("loop"));
  bus.inject(heartbeatFrame(4));
  ASSERT_TRUE(waitUntil([&] { return write_held && in_callback; }));
  {
    std::lock_guard<std::mutex> expiry_held(*bus.connected_devices_mutex);
    close_now = true;
    ASSERT_TRUE(waitUntil([&] { return closed.load(); }));
    bus.lockedAccessWrite([] { return true; });  // returns once the held write has ended
    EXPECT_FALSE(bus.isInterfaceUp());
    // Nor does a later write that goes out.
    CANFrame frame = deviceFrame(4, 30);
    EXPECT_TRUE(bus.send(&frame));
    EXPECT_FALSE(bus.isInterfaceUp());
  }
  EXPECT_EQ(bus.closeInterface(), 1);
  EXPECT_FALSE(bus.isInterfaceUp());
}

TEST_F(InterfaceCore, FailedOpenClosesAndStartsNoThread) {
  bus.open_succeeds = false;
  EXPECT_FALSE(bus.initInterface("nothing"));
  EXPECT_TRUE(log.contains("Closing CAN Socket"));
  EXPECT_FALSE(log.contains("Starting receive thread..."));
  EXPECT_EQ(bus.close_calls, 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(bus.written(true).empty());
  EXPECT_FALSE(bus.isInterfaceUp());
}

// An access path whose open fails hard, as a port of a foreign device does.
class ThrowingOpenInterface : public LoopbackInterface {
 public:
  bool CANSocketInit(std::string) override { throw std::runtime_error("not an adapter"); }
};

TEST(InterfaceOpen, ExceptionFromOpenReachesCallerUntouchedAndThePathIsClosed) {
  CapturingLog log;
  ThrowingOpenInterface bus;
  bus.log_stream = &log;
  EXPECT_THROW(bus.initInterface("port"), std::runtime_error);
  EXPECT_TRUE(log.lines().empty()) << "no thread start, no line";
  EXPECT_EQ(bus.close_calls, 1) << "whatever the open took is released";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(bus.written(true).empty());
  EXPECT_FALSE(bus.isInterfaceUp());
}

// An access path that tells when it is opened and closed, for a test thread to watch.
class AccessWatchingInterface : public LoopbackInterface {
 public:
  // The threads call the virtual operations: they stop before this part goes.
  ~AccessWatchingInterface() { closeInterface(); }
  bool CANSocketInit(std::string name) override {
    opened = true;
    return LoopbackInterface::CANSocketInit(name);
  }
  void close() override {
    closed = true;
    LoopbackInterface::close();
  }
  std::atomic<bool> opened{false};
  std::atomic<bool> closed{false};
};

// An access path's own write (an adapter command) goes under the write lock,
// so opening and closing on another thread wait for a write under way
// instead of changing the port beneath it.
TEST(InterfaceAccessWrite, OpeningAndClosingWaitForAWriteUnderWay) {
  const struct {
    const char* operation;
    std::function<void(Interface&)> run;
    std::atomic<bool> AccessWatchingInterface::*reached;
  } cases[] = {
      {"initInterface", [](Interface& bus) { bus.initInterface("loop"); },
       &AccessWatchingInterface::opened},
      {"closeInterface", [](Interface& bus) { bus.closeInterface(); },
       &AccessWatchingInterface::closed},
  };
  for (const auto& c : cases) {
    AccessWatchingInterface bus;  // not open: no heartbeat thread queues behind the write
    std::atomic<bool> writing{false};
    std::atomic<bool> release{false};
    std::thread command([&] {
      bus.lockedAccessWrite([&] {
        writing = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return true;
      });
    });
    EXPECT_TRUE(waitUntil([&] { return writing.load(); }));
    std::thread other([&] { c.run(bus); });
    // Time for an operation that does not wait to go ahead; a right one never does.
    EXPECT_FALSE(waitUntil([&] { return (bus.*c.reached).load(); }, 300ms))
        << c.operation << " went ahead under a write";
    release = true;
    command.join();
    other.join();
    EXPECT_TRUE(bus.*c.reached) << c.operation;
  }
}

TEST(InterfaceAccessWrite, RefusedWithoutReachingThePathOnceClosed) {
  LoopbackInterface bus;
  ASSERT_TRUE(bus.initInterface("loop"));
  bool reached = false;
  EXPECT_TRUE(bus.lockedAccessWrite([&] { return reached = true; }));
  bus.closeInterface();
  reached = false;
  EXPECT_FALSE(bus.lockedAccessWrite([&] { return reached = true; }));
  EXPECT_FALSE(reached);
}

// Notes when two writers are inside the access path at once; the pause inside
// widens the window that a write without the write lock would leave open.
class OverlapWatchingInterface : public LoopbackInterface {
 public:
  bool writeFrame(CANFrame* frame) override {
    return watched([&] { return LoopbackInterface::writeFrame(frame); });
  }
  bool watched(const std::function<bool()>& write) {
    if (++inside_ > 1) overlapped = true;
    std::this_thread::sleep_for(100us);
    const bool written = write();
    --inside_;
    return written;
  }
  std::atomic<bool> overlapped{false};

 private:
  std::atomic<int> inside_{0};
};

// Frames from several threads and an adapter command go out one at a time:
// interleaved, their bytes would mix on a serial line.
TEST(InterfaceAccessWrite, NoTwoWritersInsideTheAccessPathAtOnce) {
  OverlapWatchingInterface bus;
  std::vector<std::thread> writers;
  for (uint32_t node = 1; node <= 4; ++node) {
    writers.emplace_back([&bus, node] {
      CANFrame frame = deviceFrame(node, 3);
      for (int i = 0; i < 50; ++i) bus.send(&frame);
    });
  }
  writers.emplace_back([&bus] {
    for (int i = 0; i < 50; ++i)
      bus.lockedAccessWrite([&] { return bus.watched([] { return true; }); });
  });
  for (std::thread& writer : writers) writer.join();
  EXPECT_FALSE(bus.overlapped);
  EXPECT_EQ(bus.written().size(), 200u);
}

TEST_F(InterfaceCore, SetAsDeviceGivesUpAfterAboutHalfASecond) {
  const auto started = Clock::now();
  EXPECT_EQ(bus.setAsDevice(), -1);
  const auto waited = Clock::now() - started;
  EXPECT_GE(waited, 450ms);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(bus.isDevice());
}

TEST_F(InterfaceCore, SetAsDeviceFindsHeartbeatSender) {
  ASSERT_TRUE(bus.initInterface("loop"));
  std::thread sender([&] {
    std::this_thread::sleep_for(50ms);
    bus.inject(heartbeatFrame(21));
  });
  EXPECT_EQ(bus.setAsDevice(), 21);
  sender.join();
  EXPECT_EQ(bus.setAsDevice(), 21) << "a later call returns the id already found";
}

TEST_F(InterfaceCore, UpFlagFollowsTheLastWrite) {
  EXPECT_FALSE(bus.isInterfaceUp());
  CANFrame frame = deviceFrame(1, 3);
  EXPECT_FALSE(bus.send(nullptr));
  EXPECT_TRUE(bus.send(&frame));
  EXPECT_TRUE(bus.isInterfaceUp());
  bus.fail_writes = true;
  EXPECT_FALSE(bus.send(&frame));
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_FALSE(bus.send(nullptr));
  EXPECT_FALSE(bus.isInterfaceUp()) << "a null frame leaves the flag as it was";
  bus.fail_writes = false;
  EXPECT_TRUE(bus.send(&frame));
  EXPECT_TRUE(bus.isInterfaceUp());
}

// An access path whose reads fail hard, as a vanished adapter might.
class ThrowingInterface : public LoopbackInterface {
 public:
  bool readFrame(CANFrame*) override { throw std::runtime_error("port vanished"); }
};

TEST(InterfaceThreads, EscapedExceptionStopsThreadsAndReportsInterfaceDown) {
  CapturingLog log;
  ThrowingInterface bus;
  bus.log_stream = &log;
  ASSERT_TRUE(bus.initInterface("loop"));
  EXPECT_TRUE(waitUntil(
      [&] { return log.contains("Receive thread stopped by an exception: port vanished"); }));
  std::this_thread::sleep_for(450ms);
  EXPECT_FALSE(bus.isInterfaceUp());
  EXPECT_EQ(bus.closeInterface(), 1);
}

}  // namespace
