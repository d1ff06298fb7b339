// The shop screen's costs. Run under `xvfb-run -a` with LP_NUM_THREADS=1 for
// Mesa's software rasteriser on one thread, as the frame goal is set for it.
//
// BM_ShopFrame: the game's own host on the shop of a new run (--screen shop),
// one whole frame per iteration at 640x360, drawn and finished by the
// rasteriser; the median and 99th percentile, and the heap allocations of a
// frame's logic (the tree's process pass, before drawing).
// BM_ShopShelfRefresh: a new shelf of five offers handed to the view (the
// update after a reroll), without drawing.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "allocation_count.h"
#include "app/host.h"
#include "engine/core/log.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/texture.h"
#include "engine/text/font_library.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using Clock = std::chrono::steady_clock;

void forget_caches() {
  services().reset();
  Scheduler::main().reset();
  FontLibrary::instance().clear();
  TextureCache::instance().clear();
  GlyphAtlas::instance().clear();
}

void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}

// The host on the shop of a new run of the starter set; null when no window opens.
std::unique_ptr<Host> shop_host(ShopUI*& view) {
  std::string error;
  auto options = HostOptions::parse({"--hidden", "--size", "640x360", "--screen", "shop", "--seed", "7"}, &error);
  if (!options) return nullptr;
  options->no_audio_device = true;
  options->window.vsync = false;
  auto host = std::make_unique<Host>(std::move(*options));
  if (!host->start()) return nullptr;
  view = nullptr;
  for (int i = 0; i < 120 && !view; ++i) {
    host->run_frame(1.0 / 60.0);
    if (auto* shop = dynamic_cast<ShopState*>(host->entry_scene()->current_state())) view = shop->view();
  }
  for (int i = 0; i < 60; ++i) host->run_frame(1.0 / 60.0);  // the fade-in is over
  return host;
}

// The shop screen of a new run for one benchmark, or a skip with the reason.
// The caches are forgotten before it opens and after it closes.
class ShopScreen {
 public:
  explicit ShopScreen(benchmark::State& state) {
    if (!HostOptions::dev_switches) {
      state.SkipWithError("a build without development switches");
      return;
    }
    set_console_log_level(LogLevel::ERROR);
    forget_caches();
    _began = true;
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    host = shop_host(view);
    if (!host || !view) {
      state.SkipWithError("no shop screen (run under xvfb-run)");
      view = nullptr;
    }
  }
  ~ShopScreen() {
    if (!_began) return;
    host.reset();
    forget_caches();
  }
  ShopScreen(const ShopScreen&) = delete;
  ShopScreen& operator=(const ShopScreen&) = delete;
  explicit operator bool() const { return view != nullptr; }

  std::unique_ptr<Host> host;
  ShopUI* view = nullptr;

 private:
  bool _began = false;
};

void BM_ShopFrame(benchmark::State& state) {
  ShopScreen screen(state);
  ShopUI* view = screen.view;
  if (!screen) return;
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) {
    const auto began = Clock::now();
    screen.host->run_frame(1.0 / 60.0);
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
  }
  report(state, ms);
  // An idle frame's logic (the tree's passes without drawing), counted apart from the timing.
  SceneTree& tree = *view->tree();
  const int idle_frames = 300;
  const uint64_t before = bench::thread_allocations();
  for (int i = 0; i < idle_frames; ++i) tree.advance_frame(1.0 / 60.0);
  state.counters["idle_logic_allocs_per_frame"] =
      static_cast<double>(bench::thread_allocations() - before) / idle_frames;
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShopShelfRefresh(benchmark::State& state) {
  ShopScreen screen(state);
  ShopUI* view = screen.view;
  RunManager* manager = RunManager::find();
  if (!screen) return;
  if (!manager || !manager->data()) {
    state.SkipWithError("no run on the shop screen");
    return;
  }
  // Two shelves taken in turn, so every refresh shows new offers.
  RoundDriver driver(*manager);
  driver.resume();
  driver.open_shop();
  const ShopManager* shop = driver.shop();
  if (!shop) {
    state.SkipWithError("the shop did not open");
    return;
  }
  const ShelfContents first = shop->shelf();
  manager->data()->gold = 1000;
  driver.reroll();
  const ShelfContents second = driver.shop()->shelf();
  bool flip = false;
  uint64_t allocations = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    view->update_shop_slots(flip ? first : second, false, false);
    allocations += bench::thread_allocations() - before;
    flip = !flip;
    ++n;
  }
  state.counters["allocs_per_refresh"] = n ? static_cast<double>(allocations) / static_cast<double>(n) : 0;
}
BENCHMARK(BM_ShopShelfRefresh)->Unit(benchmark::kMicrosecond);

// BM_ShopRingRewire: one full rewiring of the pad's focus ring over the
// shelf, the board and the HUD of a new run's shop (the geometric rule over
// every pair of members), with its heap allocations.
void BM_ShopRingRewire(benchmark::State& state) {
  ShopScreen screen(state);
  ShopUI* view = screen.view;
  if (!screen) return;
  uint64_t allocations = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    view->wire_focus_neighbors();
    allocations += bench::thread_allocations() - before;
    ++n;
  }
  state.counters["ring"] = static_cast<double>(view->ring_controls().size());
  state.counters["allocs_per_rewire"] = n ? static_cast<double>(allocations) / static_cast<double>(n) : 0;
}
BENCHMARK(BM_ShopRingRewire)->Unit(benchmark::kMicrosecond);

// BM_ShopOverlayFrameLogic: the logic of one frame (the tree's passes, no
// drawing) with the quit prompt open over the shop, where the view moves its
// selector after the prompt's focus every frame; allocations per frame.
void BM_ShopOverlayFrameLogic(benchmark::State& state) {
  ShopScreen screen(state);
  ShopUI* view = screen.view;
  if (!screen) return;
  view->quit_button().pressed.emit();
  SceneTree& tree = *view->tree();
  for (int i = 0; i < 30; ++i) tree.advance_frame(1.0 / 60.0);  // the prompt's show is over
  uint64_t allocations = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    tree.advance_frame(1.0 / 60.0);
    allocations += bench::thread_allocations() - before;
    ++n;
  }
  state.counters["overlay_open"] = view->is_overlay_open() ? 1 : 0;
  state.counters["allocs_per_frame"] = n ? static_cast<double>(allocations) / static_cast<double>(n) : 0;
}
BENCHMARK(BM_ShopOverlayFrameLogic)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
