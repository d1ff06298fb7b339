// Cost of the battle view: two full boards of the shipped species on their
// visuals, the HUD, a map, and 400 pooled effects in flight (numbers, shots,
// heals, hits). One frame is the tree's frame and its drawing through the
// scene renderer into the GL window, finished by the rasteriser: run under
// `xvfb-run -a` with LP_NUM_THREADS=1, it reports the median and 99th
// percentile frame at 640x360. The effects are refilled between frames, so
// the frame itself is what a quiet frame of a busy battle costs; once warm it
// should allocate nothing.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "allocation_count.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/canvas.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "game/battle/battle_data.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

#include "bench_window.h"

namespace kelvari {
namespace {

constexpr size_t IN_FLIGHT = 400;

struct Battle {
  Battle() {
    services().reset();
    db = &services().create<GameDatabase>();
    services().create<SignalBus>();
    tree.set_viewport_size({640, 360});
    fx = &effects::install_effects_manager(tree);
    data = std::make_shared<BattleData>(RunData::create(), RunData::create());
    const auto& all = db->get_all_species();
    for (int i = 0; i < 12; ++i) {
      BattleUnitRef unit =
          BattleUnit::create(MonsterInstance::create(all[static_cast<size_t>(i * 7) % all.size()]), i / 6, i % 6);
      unit->cooldown_progress = 0.5;
      data->battle_units.push_back(unit);
    }
    view = tree.root().add_child(BattleView::create());
    BattleFieldSetup setup;
    setup.current_round = 4;
    Task<> set_up = view->setup_battle_field(data, setup);
    for (int i = 0; i < 4 && !set_up.done(); ++i) frame();
    view->bind_to_data(data);
    for (MonsterVisual* v : view->all_visuals()) {
      v->show();
      v->set_cd_bar_visible(true);
    }
    // Past the first frames, and every pool grown to what a full flight needs.
    for (int round = 0; round < 3; ++round) {
      refill();
      for (int i = 0; i < 90; ++i) frame();
    }
    refill();
  }
  ~Battle() {
    Scheduler::main().cancel_all();
    services().reset();
  }
  size_t in_flight() const {
    return fx->damage_renderer().active().size() + fx->projectile_renderer().active().size() +
           fx->heal_renderer().active().size() + fx->hit_renderer().active().size();
  }
  // Tops the effects up to IN_FLIGHT: a quarter each of numbers, shots, heals and hits.
  void refill() {
    int k = 0;
    while (in_flight() < IN_FLIGHT) {
      const Vec2 a{100.0 + (k * 37) % 440, 120.0 + (k * 13) % 140};
      const Vec2 b{540.0 - (k * 29) % 440, 130.0 + (k * 17) % 120};
      switch (k % 4) {
        case 0:
          fx->play_damage_popup(a, "123", Color{1, 0.36, 0.48, 1}, 1.5);
          break;
        case 1:
          fx->fire_projectile_for_element(a, b, 1.5, VfxElement::FIRE, nullptr, nullptr);
          break;
        case 2:
          fx->play_heal_fx(a);
          break;
        default:
          fx->play_hit_fx_for_element(b, VfxElement::WATER, nullptr);
          break;
      }
      ++k;
    }
  }
  void frame() { tree.advance_frame(1.0 / 60.0); }

  SceneTree tree;
  GameDatabase* db = nullptr;
  effects::EffectsManager* fx = nullptr;
  BattleDataRef data;
  BattleView* view = nullptr;
};

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report_percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}

// The frame on the screen: tree, draw list, GL, the rasteriser's finish.
void BM_BattleViewFrameWithEffectsInFlight(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  Battle battle;
  DrawList list;
  std::vector<double> ms;
  ms.reserve(8192);
  double flying = 0;
  for (auto _ : state) {
    battle.refill();
    flying += static_cast<double>(battle.in_flight());
    const auto start = std::chrono::steady_clock::now();
    battle.frame();
    list.clear();
    SceneRenderer::draw(battle.tree.root(), list);
    window.draw(list);
    glFinish();
    ms.push_back(since_ms(start));
  }
  report_percentiles(state, ms);
  state.counters["effects_in_flight"] = benchmark::Counter(flying, benchmark::Counter::kAvgIterations);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
}
BENCHMARK(BM_BattleViewFrameWithEffectsInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view's own frame, warm: the tree's frame with everything in flight, no GL.
void BM_BattleViewFrameAllocations(benchmark::State& state) {
  Battle battle;
  DrawList list;
  uint64_t allocations = 0;
  for (auto _ : state) {
    battle.refill();
    const uint64_t before = bench::thread_allocations();
    battle.frame();
    list.clear();
    SceneRenderer::draw(battle.tree.root(), list);
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BattleViewFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
