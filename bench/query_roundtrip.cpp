// Round trip of one query in-process: the request goes through the loopback
// bus to a simulated device that answers at once, the reply comes back through
// the receive thread. Reports the median and the 99th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "devices/actuator.h"
#include "devices/driver.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"

namespace {

constexpr uint32_t kNode = 5;

template <typename Device>
struct Bench {
  Bench() {
    device.setReply(64, payloadOf(0x3FC00000));  // 1.5f
    device.setReply(59, payloadOf(500000));      // bit/s
    device.setReply(48, payloadOf(0x1AB));       // register value 0xAB, flag set
    bus.initInterface("loopback");
    device.startHeartbeats(std::chrono::milliseconds(100));
    while (!bus.isInterfaceUp() || !under_test.isConnected()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Device under_test{kNode, &bus};
};

double percentile(std::vector<double>& sorted_us, double fraction) {
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted_us.size() - 1));
  return sorted_us[index];
}

template <typename Device, typename Query>
void runRoundTrips(benchmark::State& state, Query query) {
  static Bench<Device> bench;
  std::vector<double> round_trips_us;
  round_trips_us.reserve(1 << 20);
  size_t failures = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const ret_status_t status = query(bench.under_test);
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

void BM_QueryRoundTrip(benchmark::State& state) {
  runRoundTrips<Actuator>(state, [](Actuator& actuator) {
    float position = 0.0f;
    return actuator.getMotorPosition(&position);
  });
}
BENCHMARK(BM_QueryRoundTrip)->MinTime(2.0);

void BM_DriverQueryRoundTrip(benchmark::State& state) {
  runRoundTrips<Driver>(state, [](Driver& driver) {
    float position = 0.0f;
    return driver.getMotorPosition(&position);
  });
}
BENCHMARK(BM_DriverQueryRoundTrip)->MinTime(2.0);

// A remote request whose output is converted after the wait.
void BM_DriverBitRateRoundTrip(benchmark::State& state) {
  runRoundTrips<Driver>(state, [](Driver& driver) {
    CANBaudRate rate = BAUDRATE_10K;
    return driver.getCANBaudRate(&rate);
  });
}
BENCHMARK(BM_DriverBitRateRoundTrip)->MinTime(2.0);

// A query sent as a data frame with a payload.
void BM_DriverRegisterReadRoundTrip(benchmark::State& state) {
  runRoundTrips<Driver>(state, [](Driver& driver) {
    uint8_t value = 0;
    bool flag = false;
    return driver.getMAxxxBCTValue(true, &value, &flag);
  });
}
BENCHMARK(BM_DriverRegisterReadRoundTrip)->MinTime(2.0);

}  // namespace
