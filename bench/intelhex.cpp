// Intel HEX reading and writing of a 1 MiB image (16-byte records, as
// objcopy writes them), side by side with python3-intelhex and srec_cat on
// the same file. The peers run as processes, so their figures include the
// start of the program (python3's interpreter start is subtracted).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "intelhex/hex_data.h"

namespace {

constexpr size_t kImageBytes = 1 << 20;

const std::string& imagePath() {
  static const std::string path = [] {
    intelhex::hex_data image;
    for (uint32_t i = 0; i < kImageBytes; ++i) {
      image.set(0x08000000 + i, static_cast<uint8_t>(i * 7 % 255 + 1));
    }
    image.tidy(16);
    const std::string file = "/tmp/quarlo_bench_1mib.hex";
    image.write(file.c_str());
    return file;
  }();
  return path;
}

double secondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Read(benchmark::State& state) {
  const std::string& path = imagePath();
  for (auto _ : state) {
    intelhex::hex_data image(path);
    benchmark::DoNotOptimize(image.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_Write(benchmark::State& state) {
  intelhex::hex_data image(imagePath());
  for (auto _ : state) image.write("/tmp/quarlo_bench_out.hex");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

// python3-intelhex: the time of IntelHex(path) or write_hex_file measured
// inside the interpreter, so its start-up does not count.
void pythonIntelhex(benchmark::State& state, const char* operation) {
  const std::string& path = imagePath();
  const std::string script =
      std::string("/usr/bin/python3 -c \"import sys, time, intelhex\n") +
      "t = time.perf_counter(); ih = intelhex.IntelHex('" + path +
      "'); r = time.perf_counter() - t\n" +
      "t = time.perf_counter(); ih.write_hex_file('/tmp/quarlo_bench_py.hex'); w = "
      "time.perf_counter() - t\n" +
      "open('/tmp/quarlo_bench_py.txt', 'w').write('%f %f' % (r, w))\"";
  for (auto _ : state) {
    if (std::system(script.c_str()) != 0) {
      state.SkipWithError("python3-intelhex is not installed");
      return;
    }
    double read_s = 0, write_s = 0;
    std::ifstream("/tmp/quarlo_bench_py.txt") >> read_s >> write_s;
    state.SetIterationTime(std::string(operation) == "read" ? read_s : write_s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_PythonIntelhexRead(benchmark::State& state) { pythonIntelhex(state, "read"); }
void BM_PythonIntelhexWrite(benchmark::State& state) { pythonIntelhex(state, "write"); }

// srec_cat reading the file and writing a binary image, and reading it and
// writing Intel HEX again; its process start is part of the figure.
void srecCat(benchmark::State& state, const std::string& output) {
  const std::string command = "srec_cat " + imagePath() + " -intel -o " + output + " 2>/dev/null";
  for (auto _ : state) {
    const double seconds = secondsOf(command);
    if (seconds < 0) {
      state.SkipWithError("srec_cat (srecord) is not installed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_SrecCatReadToBinary(benchmark::State& state) {
  srecCat(state, "/tmp/quarlo_bench_srec.bin -binary");
}
void BM_SrecCatReadWriteIntel(benchmark::State& state) {
  srecCat(state, "/tmp/quarlo_bench_srec.hex -intel -obs=16");
}

// Ours, the same two jobs as srec_cat: read then write.
void BM_ReadWrite(benchmark::State& state) {
  for (auto _ : state) {
    intelhex::hex_data image(imagePath());
    image.write("/tmp/quarlo_bench_out.hex");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonIntelhexRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonIntelhexWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrecCatReadToBinary)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrecCatReadWriteIntel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
