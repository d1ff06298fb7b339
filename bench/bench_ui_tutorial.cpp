// Cost of a lesson's frame: ten lit elements under the tutorial's dim at
// 640x360, the dim drawn by the holes material, or as rectangles around the
// holes, and the same screen without the lesson for the ratio. One frame is
// the tree's frame (the overlay follows its ten targets) and its drawing
// through the scene renderer into the GL window, finished by the rasteriser:
// run under `xvfb-run -a` with LP_NUM_THREADS=1, it reports the median and
// 99th percentile frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "engine/core/scheduler.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/widgets.h"
#include "game/presentation/tutorial/tutorial_overlay.h"

namespace kelvari {
namespace {

// A screen of a backdrop and ten panels, each lit by the overlay when one is asked for.
struct LessonScreen {
  explicit LessonScreen(bool with_overlay) {
    tree.set_viewport_size({640, 360});
    gui = std::make_unique<Gui>(tree);
    auto* back = tree.root().make_child<ColorRect>();
    back->set_rect({{0, 0}, {640, 360}});
    back->set_color({0.2, 0.3, 0.5, 1});
    std::vector<NodeRef<Node>> targets;
    for (int i = 0; i < TutorialOverlay::MAX_HOLES; ++i) {
      auto* panel = tree.root().make_child<ColorRect>();
      panel->set_rect({{20.0 + (i % 5) * 122, 60.0 + (i / 5) * 150}, {100, 110}});
      panel->set_color({0.8, 0.6 + 0.03 * i, 0.3, 1});
      targets.emplace_back(panel);
    }
    if (with_overlay) {
      auto* overlay = tree.root().make_child<TutorialOverlay>();
      overlay->set_targets(targets);
      overlay->show();
    }
    frame();
  }
  ~LessonScreen() {
    Scheduler::main().cancel_all();
    gui.reset();
  }
  void frame() { tree.advance_frame(1.0 / 60.0); }

  SceneTree tree;
  std::unique_ptr<Gui> gui;
};

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 no lesson, 1 the holes material, 2 the dim as rectangles.
void BM_TutorialFrameWithTenHoles(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  const auto mode = state.range(0);
  TutorialOverlay::set_draw_mode(mode == 2 ? TutorialOverlay::DrawMode::RECTANGLES : TutorialOverlay::DrawMode::SHADER);
  LessonScreen screen(mode != 0);
  DrawList list;
  std::vector<double> ms;
  ms.reserve(8192);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    screen.frame();
    list.clear();
    SceneRenderer::draw(screen.tree.root(), list);
    window.draw(list);
    glFinish();
    ms.push_back(since_ms(start));
  }
  bench::report_frame_percentiles(state, ms);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
  TutorialOverlay::set_draw_mode(TutorialOverlay::DrawMode::SHADER);
}
BENCHMARK(BM_TutorialFrameWithTenHoles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
