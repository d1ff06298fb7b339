#pragma once
// The hidden window the drawing benchmarks draw into: the 640x360 canvas at
// `scale`, vsync off, so a frame costs what it draws.

#include <benchmark/benchmark.h>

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

}  // namespace kelvari::bench
