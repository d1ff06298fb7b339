// Cost of the dex over the shipped content with the real font stack: listing
// the largest set tab with its focus wiring (one relisting and the frame that
// lays it out), a hover that moves the selection, rebuilding and fitting the
// preview card, and a 640x360 frame of the dex drawn through the GL renderer
// (run under xvfb-run for Mesa's llvmpipe), reporting the median and 99th
// percentile frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"
#include "game/database/game_database.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_ui.h"

#include "bench_window.h"

namespace kelvari {
namespace {

struct DexBench {
  SceneTree tree;
  Gui gui{tree};
  DexUI* dex = nullptr;
  DexBench() {
    services().reset();
    Translation::instance().load();
    Translation::instance().set_locale("en");
    set_text_measurer(std::make_unique<FontMeasurer>());
    services().create<GameDatabase>(content_dir());
    dex = tree.root().make_child<DexUI>();
    tree.advance_frame(1.0 / 60);
    dex->populate();
    dex->play_show_animation();
    tree.advance_frame(1.0 / 60);
  }
  ~DexBench() {
    tree.root().remove_child(dex);
    Scheduler::main().cancel_all();
    set_text_measurer(nullptr);
    services().reset();
  }
  // Presses the set tab with the most creatures; answers another tab to switch away to.
  Button* largest_tab(Button** other) {
    Button* best = nullptr;
    size_t most = 0;
    for (Button* tab : dex->set_tabs()) {
      tab->activate();
      tree.advance_frame(1.0 / 60);
      if (dex->entries().size() > most) {
        most = dex->entries().size();
        best = tab;
      }
    }
    *other = dex->set_tabs().front() == best ? dex->set_tabs().back() : dex->set_tabs().front();
    return best;
  }
};

void BM_DexListLargestSetTab(benchmark::State& state) {
  DexBench b;
  Button* other = nullptr;
  Button* largest = b.largest_tab(&other);
  for (auto _ : state) {
    state.PauseTiming();
    other->activate();
    b.tree.advance_frame(1.0 / 60);
    state.ResumeTiming();
    largest->activate();
    b.tree.advance_frame(1.0 / 60);  // lays the grid out and wires its focus
    benchmark::DoNotOptimize(b.dex->entries().size());
  }
  state.counters["entries"] = static_cast<double>(b.dex->entries().size());
}
BENCHMARK(BM_DexListLargestSetTab)->Unit(benchmark::kMillisecond);

void BM_DexHoverPreview(benchmark::State& state) {
  DexBench b;
  const std::vector<DexEntryBase*> entries = b.dex->entries();
  size_t i = 0;
  for (auto _ : state) {
    i = (i + 1) % entries.size();
    entries[i]->entry_hovered.emit(entries[i]);
    b.tree.advance_frame(1.0 / 60);
    benchmark::DoNotOptimize(b.dex->selected_entry());
  }
}
BENCHMARK(BM_DexHoverPreview)->Unit(benchmark::kMicrosecond);

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A frame of the dex on its largest set tab. Arguments: hover (0: the
// selection rests, 1: it moves to the next entry every frame, as a sweeping
// pointer does, so each frame rebuilds the preview too).
void BM_DexFrame(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  DexBench b;
  Button* other = nullptr;
  b.largest_tab(&other)->activate();
  b.tree.advance_frame(1.0 / 60);
  const std::vector<DexEntryBase*> entries = b.dex->entries();
  const bool hover = state.range(0) != 0;
  size_t i = 0;
  DrawList list;
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (hover) {
      i = (i + 1) % entries.size();
      entries[i]->entry_hovered.emit(entries[i]);
    }
    b.tree.advance_frame(1.0 / 60);
    list.clear();
    SceneRenderer::draw(b.tree.root(), list, 0.0);
    window.draw(list, Color{0, 0, 0, 1});
    glFinish();
    ms.push_back(since_ms(start));
  }
  bench::report_frame_percentiles(state, ms);
  state.counters["entries"] = static_cast<double>(entries.size());
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
}
BENCHMARK(BM_DexFrame)->ArgName("hover")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
