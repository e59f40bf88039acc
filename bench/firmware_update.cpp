// Host time of a firmware update with its fixed pauses taken out: a 64 KiB
// image in 16-byte records (one write command, two data frames and four
// acknowledges per record) written to the simulated bootloader on the
// loopback bus. Reports the host time per data frame and what the host adds
// to the time the exchange needs on a 500 kbit/s bus. Also the time to read
// a firmware file within its bound, at 10 KB, 1 MB and 50 MB of text (the
// last over the bound: refused before reading).

#include "maintenance/firmware_update.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "devices/actuator.h"
#include "devices/actuator_impl.h"
#include "intelhex/hex_data.h"
#include "maintenance/flash_file.h"
#include "support/hex_records.h"
#include "support/simulated_bootloader.h"

namespace {

constexpr uint32_t kNode = 5;
constexpr size_t kImageBytes = 64 * 1024;
constexpr size_t kRecordBytes = 16;

// Bits on the wire of a standard data frame with n data bytes, without stuff
// bits: 47 of frame overhead and 3 of interframe space.
constexpr double frameBits(size_t data_bytes) { return 47.0 + 8.0 * data_bytes + 3.0; }

// The whole exchange at 500 kbit/s: per record a write command (5 bytes),
// two data frames (8 bytes) and four acknowledges (1 byte).
double wireSeconds(size_t records) {
  const double bits_per_record = frameBits(5) + 2 * frameBits(8) + 4 * frameBits(1);
  return static_cast<double>(records) * bits_per_record / 500000.0;
}

std::string imageFile() {
  intelhex::hex_data image;
  for (uint32_t i = 0; i < kImageBytes; ++i) {
    image.set(0x08000000 + i, static_cast<uint8_t>(i * 7 % 255 + 1));
  }
  image.tidy(kRecordBytes);
  const std::string path = "/tmp/quarlo_bench_64k.hex";
  image.write(path.c_str());
  return path;
}

void BM_FirmwareUpdate64KiB(benchmark::State& state) {
  const std::string path = imageFile();
  const size_t records = kImageBytes / kRecordBytes;
  const size_t data_frames = kImageBytes / 8;
  double host_seconds = 0;
  for (auto _ : state) {
    BootloaderBus bus;
    Actuator actuator{kNode, &bus};
    SimulatedBootloader bootloader{bus, kNode, true};
    bus.initInterface("loopback");
    const auto start = std::chrono::steady_clock::now();
    const ret_status_t status = firmware_update::run(firmware_update::flashTargetOf(actuator), path,
                                                     true, [](std::chrono::milliseconds) {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != RETURN_OK || bootloader.memory().size() != kImageBytes) {
      state.SkipWithError(("update failed: status " + std::to_string(status) + ", " +
                           std::to_string(bootloader.memory().size()) + " bytes")
                              .c_str());
      return;
    }
    host_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double per_run = host_seconds / static_cast<double>(state.iterations());
  const double wire = wireSeconds(records);
  state.counters["host_us_per_data_frame"] = per_run / static_cast<double>(data_frames) * 1e6;
  state.counters["wire_s"] = wire;
  state.counters["with_host_over_wire"] = (wire + per_run) / wire;
}

BENCHMARK(BM_FirmwareUpdate64KiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// About text_bytes of 16-byte records, an extended linear address record every 64 KiB.
std::string flashFileOf(size_t text_bytes) {
  const std::string path = "/tmp/quarlo_bench_flash_file.hex";
  std::ofstream out(path, std::ios::binary);
  size_t written = 0;
  for (uint32_t address = 0; written < text_bytes; address += 16) {
    if ((address & 0xFFFF) == 0) {
      out << hex_records::linear(static_cast<uint16_t>(address >> 16)) << '\n';
    }
    const std::string line = hex_records::data(static_cast<uint16_t>(address),
                                               hex_records::counting(16, address & 0xFF));
    out << line << '\n';
    written += line.size() + 1;
  }
  out << hex_records::kEndOfFile << '\n';
  return path;
}

void BM_LoadFlashFile(benchmark::State& state) {
  const size_t text_bytes = static_cast<size_t>(state.range(0));
  const std::string path = flashFileOf(text_bytes);
  for (auto _ : state) {
    firmware_update::FlashFile file = firmware_update::loadFlashFile(path, 32u << 20);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text_bytes));
  std::remove(path.c_str());
}

BENCHMARK(BM_LoadFlashFile)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(50'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
