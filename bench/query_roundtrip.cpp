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
#include "devices/imu.h"
#include "support/loopback_interface.h"
#include "support/simulated_device.h"

namespace {

constexpr uint32_t kNode = 5;

// One device of class Device on a loopback bus, its node heard.
template <typename Device>
struct Bench {
  explicit Bench(uint8_t command_id, SimulatedDevice::Payload reply) {
    device.setReply(command_id, reply);
    bus.initInterface("loopback");
    device.startHeartbeats(std::chrono::milliseconds(100));
    while (!bus.isInterfaceUp() || !target.isConnected()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LoopbackInterface bus;
  SimulatedDevice device{bus, kNode};
  Device target{kNode, &bus};
};

double percentile(std::vector<double>& sorted_us, double fraction) {
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted_us.size() - 1));
  return sorted_us[index];
}

template <typename Device, typename Query>
void measure(benchmark::State& state, Bench<Device>& bench, Query query) {
  std::vector<double> round_trips_us;
  round_trips_us.reserve(1 << 20);
  size_t failures = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const ret_status_t status = query(bench.target);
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
  static Bench<Actuator> bench(64, payloadOf(0x3FC00000));  // 1.5f
  measure(state, bench, [](Actuator& actuator) {
    float position = 0.0f;
    return actuator.getMotorPosition(&position);
  });
}
BENCHMARK(BM_QueryRoundTrip)->MinTime(2.0);

// A converted query: three int16 fields times 0.01 and a byte, written after the wait.
void BM_ConvertedQueryRoundTrip(benchmark::State& state) {
  static Bench<IMU> bench(38, {0xFA, 0x00, 0x06, 0xFF, 0xDC, 0x05, 0x03});
  measure(state, bench, [](IMU& imu) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t accuracy = 0;
    return imu.getGyroData(&x, &y, &z, &accuracy);
  });
}
BENCHMARK(BM_ConvertedQueryRoundTrip)->MinTime(2.0);

void BM_DriverQueryRoundTrip(benchmark::State& state) {
  static Bench<Driver> bench(64, payloadOf(0x3FC00000));  // 1.5f
  measure(state, bench, [](Driver& driver) {
    float position = 0.0f;
    return driver.getMotorPosition(&position);
  });
}
BENCHMARK(BM_DriverQueryRoundTrip)->MinTime(2.0);

// A remote request whose output is converted after the wait.
void BM_DriverBitRateRoundTrip(benchmark::State& state) {
  static Bench<Driver> bench(59, payloadOf(500000));  // bit/s
  measure(state, bench, [](Driver& driver) {
    CANBaudRate rate = BAUDRATE_10K;
    return driver.getCANBaudRate(&rate);
  });
}
BENCHMARK(BM_DriverBitRateRoundTrip)->MinTime(2.0);

// A query sent as a data frame with a payload.
void BM_DriverRegisterReadRoundTrip(benchmark::State& state) {
  static Bench<Driver> bench(48, payloadOf(0x1AB));  // register value 0xAB, flag set
  measure(state, bench, [](Driver& driver) {
    uint8_t value = 0;
    bool flag = false;
    return driver.getMAxxxBCTValue(true, &value, &flag);
  });
}
BENCHMARK(BM_DriverRegisterReadRoundTrip)->MinTime(2.0);

}  // namespace
