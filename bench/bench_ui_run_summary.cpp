// Cost of the run summary while its ceremony plays: a ten-win run of the
// shipped content (a full team, trinkets), the badges counting in and the
// confetti falling. One frame is the tree's frame and its drawing through the
// scene renderer into the GL window, finished by the rasteriser: run under
// `xvfb-run -a` with LP_NUM_THREADS=1, it reports the median and 99th
// percentile frame at 640x360. The confetti is thrown again whenever its
// burst has fallen, so every measured frame has it in the air.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/entry/dev_screens.h"
#include "game/presentation/run_summary/run_summary_state.h"
#include "game/storage/headless_services.h"

namespace kelvari {
namespace {

struct Summary {
  Summary() {
    game = std::make_unique<HeadlessGame>();
    tree.set_viewport_size({640, 360});
    gui = std::make_unique<Gui>(tree);
    Dict data;
    std::string error;
    ok = prepare_dev_screen({"run_summary", 7, "starter"}, data, &error);
    screen = tree.root().add_child(std::make_unique<RunSummaryState>());
    screen->enter(data);
    // Into the badges, the confetti thrown.
    for (int i = 0; i < 60 * 4 && !screen->confetti_alive(); ++i) frame();
    screen->throw_confetti();
    for (int i = 0; i < 30; ++i) frame();
  }
  ~Summary() {
    Scheduler::main().cancel_all();
    screen->queue_free();
    tree.advance_frame(1.0 / 60.0);
    gui.reset();
    game.reset();
  }
  void frame() { tree.advance_frame(1.0 / 60.0); }
  // A burst that has fallen is thrown again (a restart drops the flakes in the air).
  void keep_confetti_falling() {
    for (Particles2D* layer : screen->confetti())
      if (layer->system().finished()) {
        screen->throw_confetti();
        return;
      }
  }

  std::unique_ptr<HeadlessGame> game;
  SceneTree tree;
  std::unique_ptr<Gui> gui;
  RunSummaryState* screen = nullptr;
  bool ok = false;
};

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunSummaryIntroFrameWithConfetti(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  Summary summary;
  if (!summary.ok) {
    state.SkipWithError("the finished run could not be made");
    return;
  }
  DrawList list;
  std::vector<double> ms;
  ms.reserve(8192);
  double particles = 0;
  for (auto _ : state) {
    summary.keep_confetti_falling();
    const auto start = std::chrono::steady_clock::now();
    summary.frame();
    list.clear();
    SceneRenderer::draw(summary.tree.root(), list);
    window.draw(list);
    glFinish();
    ms.push_back(since_ms(start));
    particles += summary.screen->confetti_alive();
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["confetti"] = benchmark::Counter(particles, benchmark::Counter::kAvgIterations);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
}
BENCHMARK(BM_RunSummaryIntroFrameWithConfetti)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
