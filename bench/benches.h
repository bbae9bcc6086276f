#pragma once
// The in-process benchmarks, registered with Google Benchmark for each size
// in `sizes` (the number of URLs in the store). Every one measures wall time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "bench/workbench.h"

void register_store_benches(Workbench& wb, std::span<const int64_t> sizes);
void register_page_benches(Workbench& wb, std::span<const int64_t> sizes);
void register_edit_benches(Workbench& wb, std::span<const int64_t> sizes);

// Runs `b` at every size, in milliseconds of wall time.
inline void at_sizes(benchmark::internal::Benchmark* b, std::span<const int64_t> sizes) {
  for (int64_t n : sizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// From this size on every round starts with cold caches, as a store of a
// million URLs always does: a store of 100k would otherwise sit whole in the
// last-level cache, and time(1M)/time(100k) would measure the cache rather
// than how the work grows.
inline constexpr int64_t kColdFrom = 100000;

inline void start_cold(benchmark::State& st, Workbench& wb) {
  if (st.range(0) < kColdFrom) return;
  st.PauseTiming();
  wb.evict_caches();
  st.ResumeTiming();
}
