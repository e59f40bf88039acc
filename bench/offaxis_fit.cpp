// The harmonic least-squares fit of one sampling pass (500 samples), and the
// whole table step that follows a pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "maintenance/offaxis_math.h"

namespace {

// Measured angles and centred values of one pass, filled in step so both hold 500 entries.
struct PassData {
  std::vector<double> measured;
  std::vector<double> centred;
};

// Angles start at 2000 and rise by 1.8 per sample, reaching 2898.2 at sample 499; each centred
// value is a first harmonic of amplitude 1.5 plus a second of 0.8, with degrees turned into
// radians.
PassData pass() {
  PassData data;
  for (int i = 0; i < 500; ++i) {
    const double angle = 2000.0 + 1.8 * i;
    data.measured.push_back(angle);
    data.centred.push_back(1.5 * std::sin(angle * M_PI / 180.0) +
                           0.8 * std::cos(2 * angle * M_PI / 180.0));
  }
  return data;
}

void BM_FitHarmonics(benchmark::State& state) {
  // Built once outside the timed loop, so only the fit is timed.
  const PassData data = pass();
  for (auto _ : state) {
    benchmark::DoNotOptimize(offaxis::fitHarmonics(data.measured, data.centred));
  }
}
BENCHMARK(BM_FitHarmonics)->Unit(benchmark::kMicrosecond);

void BM_CompensationTable(benchmark::State& state) {
  // The same pass as above, so both figures share one input.
  const PassData data = pass();
  for (auto _ : state) {
    benchmark::DoNotOptimize(offaxis::compensationTable(data.measured, data.centred));
  }
}
BENCHMARK(BM_CompensationTable)->Unit(benchmark::kMicrosecond);

}  // namespace
