// Reading a configuration document for import, at 10 KB, 1 MB and 50 MB of
// wide, shallow padding: empty objects, empty arrays, numbers in an array, and
// empty objects as members of one object. The depth bound must not cost more
// than the reading itself, so the time per MB stays the same at every size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "maintenance/configuration_document.h"

namespace {

// Documents of millions of small containers take a gigabyte, which glibc
// would hand back to the system after each run and fault in again, page by
// page, in the next; where page faults are slow (virtual machines) that, not
// the parse, would set the figure at 50 MB. Keeping freed memory in the
// process lets each size be timed alike (the first of the repetitions still
// pays for fresh pages; read the median).
[[maybe_unused]] const bool kFreedMemoryKept = [] {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);  // never trim
  return true;
}();

enum class Padding { objects, arrays, numbers, members };

std::string element(Padding padding, int64_t index) {
  switch (padding) {
    case Padding::objects:
      return "{}";
    case Padding::arrays:
      return "[]";
    case Padding::numbers:
      return std::to_string(index);
    case Padding::members:
      return "\"k" + std::to_string(index) + "\": {}";
  }
  return "";
}

// {"Grelka Vorn": {...}, "pad": [...]} or, for members, "pad": {...}, grown
// to about `bytes`.
const std::string& paddedDocument(Padding padding, int64_t bytes) {
  static std::map<std::pair<Padding, int64_t>, std::string> made;
  std::string& text = made[{padding, bytes}];
  if (!text.empty()) return text;
  const bool object = padding == Padding::members;
  text = R"({"Grelka Vorn": {"gear_ratio": 6.0, "position_gain": 20.0}, "pad": )";
  text += object ? '{' : '[';
  for (int64_t index = 0; static_cast<int64_t>(text.size()) < bytes; ++index) {
    if (index > 0) text += ", ";
    text += element(padding, index);
  }
  text += object ? "}}" : "]}";
  return text;
}

void timeParsing(benchmark::State& state, Padding padding,
                 nlohmann::json (*parse)(const std::string&)) {
  const std::string& text = paddedDocument(padding, state.range(0));
  for (auto _ : state) {
    nlohmann::json document = parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_ParseDocument(benchmark::State& state, Padding padding) {
  timeParsing(state, padding, drive_config::parseDocument);
}

// The library's own parse of the same text, without a bound: what the
// figures above are to be read against, the bound costing nothing next to it.
void BM_LibraryParse(benchmark::State& state, Padding padding) {
  timeParsing(state, padding, [](const std::string& text) { return nlohmann::json::parse(text); });
}

void atTheThreeSizes(benchmark::internal::Benchmark* case_) {
  case_->Arg(10 << 10)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);
  case_->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ParseDocument, objects, Padding::objects)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_ParseDocument, arrays, Padding::arrays)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_ParseDocument, numbers, Padding::numbers)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_ParseDocument, members, Padding::members)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_LibraryParse, objects, Padding::objects)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_LibraryParse, arrays, Padding::arrays)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_LibraryParse, numbers, Padding::numbers)->Apply(atTheThreeSizes);
BENCHMARK_CAPTURE(BM_LibraryParse, members, Padding::members)->Apply(atTheThreeSizes);
