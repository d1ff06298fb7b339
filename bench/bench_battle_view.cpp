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
#include "game/battle/start_beat.h"
#include "game/database/game_database.h"
#include "game/model/stat.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/start_effect_director.h"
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

// The start of a battle of two full boards told by the director: twelve beats,
// six a side, each a creature's cast harming two of the other side and helping
// two of its own, played frame by frame on the simulated clock with the view
// drawing nothing. Reports the wall time of the whole phase and what the
// director adds to the allocations of a frame: over the frames where only its
// trails fly and its timers count down (no beat, wait or pop-up begins), and
// over the frames where a beat begins.
StartBeatRef full_board_beat(const BattleDataRef& data, int k) {
  const int team = k % 2;
  auto unit = [&](int t, int slot) { return data->battle_units[static_cast<size_t>(t * 6 + slot % 6)]; };
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "unit";
  beat->source_unit = unit(team, k / 2);
  beat->team_id = team;
  beat->cast_anim = "attack";
  for (int i = 1; i <= 2; ++i) beat->targets.push_back({unit(1 - team, k + i), -1, {Stat::DAMAGE}, {"stat"}});
  for (int i = 1; i <= 2; ++i) beat->targets.push_back({unit(team, k / 2 + i), 1, {Stat::DAMAGE}, {"stat"}});
  return beat;
}

void BM_StartDirectorStartPhase(benchmark::State& state) {
  Battle battle;
  StartEffectDirector& director = battle.view->start_effect_director();
  // The frame's own allocations without the director, for the difference.
  uint64_t idle = 0;
  for (int i = 0; i < 60; ++i) {
    battle.refill();
    const uint64_t before = bench::thread_allocations();
    battle.frame();
    idle += bench::thread_allocations() - before;
  }
  const double idle_per_frame = static_cast<double>(idle) / 60.0;
  double quiet = 0, busy = 0;
  int quiet_frames = 0, busy_frames = 0;
  for (auto _ : state) {
    for (int k = 0; k < 12; ++k) {
      for (MonsterVisual* v : battle.view->all_visuals()) v->hold_visual_events();
      const size_t waits_before = director.owned_wait_count();
      const uint64_t start = bench::thread_allocations();
      Task<> play = director.play_beat(full_board_beat(battle.data, k));
      busy += static_cast<double>(bench::thread_allocations() - start);
      ++busy_frames;
      (void)waits_before;
      while (!play.done()) {
        battle.refill();
        const size_t waits = director.owned_wait_count();
        const size_t flights = battle.fx->projectile_renderer().active().size();
        const uint64_t before = bench::thread_allocations();
        battle.frame();
        const double made = static_cast<double>(bench::thread_allocations() - before) - idle_per_frame;
        const bool began = director.owned_wait_count() > waits ||
                           battle.fx->projectile_renderer().active().size() > flights;
        (began ? busy : quiet) += made;
        ++(began ? busy_frames : quiet_frames);
      }
    }
  }
  state.counters["director_allocs_quiet_frame"] = quiet_frames ? quiet / quiet_frames : 0.0;
  state.counters["director_allocs_busy_frame"] = busy_frames ? busy / busy_frames : 0.0;
  state.counters["frames_per_phase"] =
      benchmark::Counter(static_cast<double>(quiet_frames + busy_frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartDirectorStartPhase)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvari
