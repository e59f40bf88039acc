// Figures of the USB adapter path: the line codec alone, lines per second the
// receive path takes from a pseudo-terminal, Actuator query round trips
// through the adapter, and the receive thread's CPU when idle and at the
// adapter's wire rate. A real adapter at 115200 bit/s carries at most about
// 426 of the longest (27-byte) frame lines per second.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/actuator.h"
#include "support/pty_usb_interface.h"
#include "support/simulated_adapter.h"
#include "usb_adapter/line_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kNode = 5;
constexpr uint8_t kMotorPosition = 64;
constexpr double kWireLinesPerSecond = 115200.0 / 10 / 27;

CANFrame longestFrame() {
  CANFrame frame;
  frame.id = encodeCANId({true, false, false, 3, false, kNode, 60});
  frame.dlc = 8;
  for (uint8_t i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(0xA5 + i);
  return frame;
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The simulated adapter in a child process, so that the process CPU the
// benchmarks read is the module's alone. The child runs `body` until the
// parent goes away.
class ForkedAdapter {
 public:
  using Body = std::function<void(SimulatedAdapter&, int stop_fd)>;

  explicit ForkedAdapter(const Body& body) {
    int path_pipe[2];
    int stop_pipe[2];
    if (pipe(path_pipe) != 0 || pipe(stop_pipe) != 0) std::abort();
    child_ = fork();
    if (child_ == 0) {
      ::close(path_pipe[0]);
      ::close(stop_pipe[1]);
      {
        SimulatedAdapter adapter;
        const std::string& path = adapter.slavePath();
        if (::write(path_pipe[1], path.c_str(), path.size() + 1) < 0) _exit(1);
        body(adapter, stop_pipe[0]);
      }
      _exit(0);
    }
    ::close(path_pipe[1]);
    ::close(stop_pipe[0]);
    stop_fd_ = stop_pipe[1];
    char buffer[128] = {};
    size_t got = 0;
    while (got < sizeof(buffer) - 1) {
      const ssize_t n = ::read(path_pipe[0], buffer + got, sizeof(buffer) - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (buffer[got - 1] == '\0') break;
    }
    ::close(path_pipe[0]);
    slave_path_ = buffer;
  }

  ~ForkedAdapter() {
    ::close(stop_fd_);
    int status = 0;
    waitpid(child_, &status, 0);
  }

  const std::string& slavePath() const { return slave_path_; }

  // For a body: true once the parent has gone, waiting at most `limit`.
  static bool stopped(int stop_fd, int limit_ms) {
    pollfd descriptor{stop_fd, POLLIN, 0};
    return poll(&descriptor, 1, limit_ms) > 0;
  }

 private:
  pid_t child_ = -1;
  int stop_fd_ = -1;
  std::string slave_path_;
};

SimulatedNode actuatorNode() {
  SimulatedNode node;
  node.node_id = kNode;
  node.device_type = 3;
  node.replies[kMotorPosition] = {8, {0x00, 0x00, 0x20, 0x40, 0, 0, 0, 0}};
  return node;
}

void BM_LineCodecParse(benchmark::State& state) {
  const line_codec::Line line = line_codec::encodeFrame(longestFrame());
  for (auto _ : state) {
    benchmark::DoNotOptimize(line_codec::parseLine(line.bytes.data(), line.size));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineCodecParse);

void BM_LineCodecEncode(benchmark::State& state) {
  const CANFrame frame = longestFrame();
  for (auto _ : state) benchmark::DoNotOptimize(line_codec::encodeFrame(frame));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineCodecEncode);

// readFrame on the bench thread against a writer that keeps the pty's input
// queue full: nothing but the receive path limits the rate.
void BM_ReceivePathFromPty(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  PtyUSBInterface bus;
  bus.CANSocketInit(name);
  const line_codec::Line line = line_codec::encodeFrame(longestFrame());
  std::string chunk;
  for (int i = 0; i < 64; ++i) chunk.append(line.bytes.data(), line.size);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      pollfd descriptor{master, POLLOUT, 0};
      if (poll(&descriptor, 1, 50) <= 0) continue;
      if (::write(master, chunk.data(), chunk.size()) < 0) break;
    }
  });
  CANFrame frame;
  int64_t frames = 0;
  for (auto _ : state) frames += bus.readFrame(&frame) ? 1 : 0;
  stop = true;
  writer.join();
  state.SetItemsProcessed(frames);
  state.counters["headroom_x_wire"] = benchmark::Counter(
      static_cast<double>(frames) / kWireLinesPerSecond, benchmark::Counter::kIsRate);
  bus.closeInterface();
  ::close(master);
  ::close(slave);
}
BENCHMARK(BM_ReceivePathFromPty)->UseRealTime()->MinTime(2.0);

// One Actuator query per iteration, answered at once by the simulated node.
// CPU is the whole process: the caller, the receive and the heartbeat thread.
void BM_ActuatorQueryRoundTrip(benchmark::State& state) {
  ForkedAdapter adapter([](SimulatedAdapter& sim, int stop_fd) {
    sim.addNode(actuatorNode());
    while (!ForkedAdapter::stopped(stop_fd, 1000)) {
    }
  });
  PtyUSBInterface bus;
  if (!bus.initInterface(adapter.slavePath())) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  {
    Actuator actuator(kNode, &bus);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!bus.isDeviceConnected(kNode) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> round_trips_us;
    float position = 0;
    int64_t failures = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      failures += actuator.getMotorPosition(&position) == RETURN_OK ? 0 : 1;
      round_trips_us.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(round_trips_us.begin(), round_trips_us.end());
    state.counters["median_us"] = round_trips_us[round_trips_us.size() / 2];
    state.counters["p99_us"] = round_trips_us[round_trips_us.size() * 99 / 100];
    state.counters["failures"] = static_cast<double>(failures);
  }
  bus.closeInterface();
}
BENCHMARK(BM_ActuatorQueryRoundTrip)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

// Process CPU while the adapter streams longest frame lines at `rate` per
// second (0: an idle line with no node at all) for two seconds.
void BM_ReceiveThreadCpu(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  ForkedAdapter adapter([rate](SimulatedAdapter& sim, int stop_fd) {
    if (rate == 0) {
      while (!ForkedAdapter::stopped(stop_fd, 1000)) {
      }
      return;
    }
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto next = Clock::now();
    while (!ForkedAdapter::stopped(stop_fd, 0)) {
      sim.sendFrame(longestFrame());
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
  PtyUSBInterface bus;
  if (!bus.initInterface(adapter.slavePath())) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    const double cpu_before = processCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpu_before) / wall;
  }
  bus.closeInterface();
}
BENCHMARK(BM_ReceiveThreadCpu)->Arg(0)->Arg(426)->Iterations(1)->UseRealTime();

}  // namespace
