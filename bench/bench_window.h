#pragma once
// The hidden window the drawing benchmarks draw into: the 640x360 canvas at
// `scale`, vsync off, so a frame costs what it draws.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/render/window.h"

namespace kelvari::bench {

// Opens it, or marks the benchmark skipped when there is no display.
inline bool open_bench_window(Window& window, benchmark::State& state, int scale = 1) {
  WindowOptions options;
  options.hidden = true;
  options.vsync = false;
  options.width = 640 * scale;
  options.height = 360 * scale;
  if (window.open(options)) return true;
  state.SkipWithError("no GL window (run under xvfb-run)");
  return false;
}

// Frame times in milliseconds to the counters "p50_ms" and "p99_ms" (sorts them).
inline void report_frame_percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}

}  // namespace kelvari::bench
