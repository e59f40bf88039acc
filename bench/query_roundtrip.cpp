// Round trip of one query in-process: the request goes through the loopback
// bus to a simulated device that answers at once, the reply comes back through
// the receive thread. Reports the median and the 99th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "devices/actuator.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"

namespace {

constexpr uint32_t kNode = 5;

struct Bench {
  Bench() {
    device.setReply(64, payloadOf(0x3FC00000));  // 1.5f
    bus.initInterface("loopback");
    device.startHeartbeats(std::chrono::milliseconds(100));
    while (!bus.isInterfaceUp() || !actuator.isConnected()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Actuator actuator{kNode, &bus};
};

double percentile(std::vector<double>& sorted_us, double fraction) {
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted_us.size() - 1));
  return sorted_us[index];
}

void BM_QueryRoundTrip(benchmark::State& state) {
  static Bench bench;
  std::vector<double> round_trips_us;
  round_trips_us.reserve(1 << 20);
  size_t failures = 0;
  for (auto _ : state) {
    float position = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    const ret_status_t status = bench.actuator.getMotorPosition(&position);
    const auto stop = std::chrono::steady_clock::now();
    if (status != RETURN_OK) ++failures;
    round_trips_us.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  std::sort(round_trips_us.begin(), round_trips_us.end());
  state.counters["median_us"] = percentile(round_trips_us, 0.5);
  state.counters["p99_us"] = percentile(round_trips_us, 0.99);
  state.counters["failures"] = static_cast<double>(failures);
  bench.bus.clearWritten();  // the loopback keeps every frame written
}
BENCHMARK(BM_QueryRoundTrip)->MinTime(2.0);

}  // namespace
