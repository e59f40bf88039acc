// Cost of the identifier and payload codecs and of dispatching one received
// frame to a registered device.

#include <benchmark/benchmark.h>

#include "support/loopback_interface.h"
#include "support/recording_device.h"
#include "transport/interface_impl.h"

namespace {

// The value rises by 1.0 on each pass so successive stores differ and the compiler cannot fold
// them into one.
void BM_SetDataFloat(benchmark::State& state) {
  CANFrame frame;
  float value = 1.5f;
  for (auto _ : state) {
    frame.setData(&value, 32, 32, true);
    benchmark::DoNotOptimize(frame);
    value += 1.0f;
  }
}
BENCHMARK(BM_SetDataFloat);

// The value starts at -2.5 and steps by 0.25, so it reaches zero after ten passes and the loop
// covers both signs.
void BM_SetScaledData16(benchmark::State& state) {
  CANFrame frame;
  float value = -2.5f;
  for (auto _ : state) {
    frame.setScaledData(&value, 16, 16, true, 0.01f, 0.0f);
    benchmark::DoNotOptimize(frame);
    value += 0.25f;
  }
}
BENCHMARK(BM_SetScaledData16);

// The frame is filled once; DoNotOptimize on it each pass makes it count as changed, so the read
// cannot be hoisted out of the loop.
void BM_GetDataFloat(benchmark::State& state) {
  CANFrame frame;
  const float value = 3.25f;
  frame.setData(&value, 32, 32, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame);
    benchmark::DoNotOptimize(getData<float>(frame, 32, 32));
  }
}
BENCHMARK(BM_GetDataFloat);

// Only the first two data bytes are set, 0x12 and 0x34, and they are read as one 16-bit field with
// the final flag false.
void BM_GetDataBigEndian16(benchmark::State& state) {
  CANFrame frame;
  frame.data[0] = 0x12;
  frame.data[1] = 0x34;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame);
    benchmark::DoNotOptimize(getData<uint16_t>(frame, 0, 16, false));
  }
}
BENCHMARK(BM_GetDataBigEndian16);

// nodeId grows each pass so every encode sees new input; it wraps at the width of its type.
void BM_EncodeCANId(benchmark::State& state) {
  CANIdentifier fields{true, true, false, 0, false, 5, 64};
  for (auto _ : state) {
    benchmark::DoNotOptimize(fields);
    benchmark::DoNotOptimize(encodeCANId(fields));
    ++fields.nodeId;
  }
}
BENCHMARK(BM_EncodeCANId);

// A device whose handler does the least a real one does: look at the command.
class CountingDevice : public CANDeviceType {
 public:
  // node_id is the base field the bus matches frames against.
  explicit CountingDevice(uint32_t id) { node_id = static_cast<int32_t>(id); }
  // Adding the command id gives the dispatch an effect that the DoNotOptimize after the loop keeps
  // alive.
  void CANMsgCallback(CANFrame* frame) override { handled += frame->getCommandId(); }
  uint64_t handled = 0;
};

// Three devices are registered so the dispatch has to pick one of several for the frame built for
// node 5.
void BM_DispatchFrame(benchmark::State& state) {
  LoopbackInterface bus;
  CountingDevice devices[] = {CountingDevice(3), CountingDevice(5), CountingDevice(9)};
  for (auto& device : devices) bus.registerDevice(&device);
  CANFrame reply = deviceFrame(5, 64);
  for (auto _ : state) bus.impl->dispatchFrame(&reply);
  state.SetItemsProcessed(state.iterations());
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(devices[1].handled);
  // The bus is declared first and so outlives the devices; unregistering them here leaves it no
  // pointers to destroyed objects.
  for (auto& device : devices) bus.unregisterDevice(&device);
}
BENCHMARK(BM_DispatchFrame);

// kIsRate divides the iteration count by the elapsed time, so frames_per_s is a rate.
void BM_DispatchHeartbeat(benchmark::State& state) {
  LoopbackInterface bus;
  CountingDevice device(5);
  bus.registerDevice(&device);
  CANFrame heartbeat = heartbeatFrame(5);
  bus.impl->dispatchFrame(&heartbeat);  // known node: the refresh path
  for (auto _ : state) bus.impl->dispatchFrame(&heartbeat);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  bus.unregisterDevice(&device);
}
BENCHMARK(BM_DispatchHeartbeat);

}  // namespace
