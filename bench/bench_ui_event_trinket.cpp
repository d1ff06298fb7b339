// Cost of a frame of the event screen (the gem cave's picture, its text and
// three choice cards, waiting for the choice) and of the trinket reward
// screen (three trinket cards after the present opened, waiting for the
// pick), on a run of the shipped content from the development start. One
// frame is the tree's frame and its drawing through the scene renderer into
// the GL window, finished by the rasteriser: run under `xvfb-run -a` with
// LP_NUM_THREADS=1, it reports the median and 99th percentile frame at 640x360.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "engine/core/scheduler.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/entry/dev_screens.h"
#include "game/presentation/event/event_state.h"
#include "game/presentation/trinket_select/trinket_select_state.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"

namespace kelvari {
namespace {

// A run before the gem cave, and one of the two screens on it.
struct Stage {
  explicit Stage(bool reward) {
    game = std::make_unique<HeadlessGame>();
    tree.set_viewport_size({640, 360});
    gui = std::make_unique<Gui>(tree);
    Dict data;
    std::string error;
    if (!prepare_dev_screen({"event", 7, "starter"}, data, &error)) return;
    if (!reward) {
      auto* event = tree.root().add_child(std::make_unique<EventState>());
      screen = event;
      event->enter(data);
      for (int i = 0; i < 60 * 10 && !event->cards_enabled(); ++i) frame();
      ok = event->cards_enabled();
      return;
    }
    RunData& run = *game->manager().data();
    std::vector<std::string> ids;
    for (const TrinketRef& t : GameDatabase::get().get_all_valid_trinkets_by_tier(1))
      if (ids.size() < 3) ids.push_back(t->id);
    run.pending_event_id.clear();
    run.pending_reward = Dict{{"reward_type", "item"}, {"options", ids}, {"monster_id", "gift_item"}};
    auto* trinkets = tree.root().add_child(std::make_unique<TrinketSelectState>());
    screen = trinkets;
    trinkets->enter(data);
    TrinketSelectUI& view = trinkets->reward_view();
    for (int i = 0; i < 60 * 5 && !view.awaiting_present_open(); ++i) frame();
    view.open_present();
    for (int i = 0; i < 60 * 5 && !view.selection_enabled(); ++i) frame();
    ok = view.selection_enabled();
  }
  ~Stage() {
    Scheduler::main().cancel_all();
    if (screen) screen->queue_free();
    tree.advance_frame(1.0 / 60.0);
    gui.reset();
    game.reset();
  }
  void frame() { tree.advance_frame(1.0 / 60.0); }

  std::unique_ptr<HeadlessGame> game;
  SceneTree tree;
  std::unique_ptr<Gui> gui;
  Node* screen = nullptr;
  bool ok = false;
};

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void run_frames(benchmark::State& state, bool reward) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  Stage stage(reward);
  if (!stage.ok) {
    state.SkipWithError("the screen did not come up");
    return;
  }
  DrawList list;
  std::vector<double> ms;
  ms.reserve(8192);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stage.frame();
    list.clear();
    SceneRenderer::draw(stage.tree.root(), list);
    window.draw(list);
    glFinish();
    ms.push_back(since_ms(start));
  }
  bench::report_frame_percentiles(state, ms);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
}

void BM_EventScreenFrame(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_EventScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrinketRewardFrame(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_TrinketRewardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
