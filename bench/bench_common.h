// Helpers shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

// The least of the repetitions: on a shared machine the fastest run is the
// one least disturbed by other work.
inline double minimum(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

inline benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b, int times) {
  return b->Repetitions(times)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

}  // namespace bench
