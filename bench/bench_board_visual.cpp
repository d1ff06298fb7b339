// Cost of the creature visuals of a battle field: twelve visuals, each bound
// to a battle unit with its side's run, built from the scene file. One frame
// with nothing changed (idle breathing, the counter, cooldown bar and badge
// checks) should allocate nothing; a redraw after a unit's `stats_changed`
// takes the unit's snapshot and sets one visual's chips, sprite and overlay.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "allocation_count.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/model/battle_unit.h"
#include "game/database/game_database.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

namespace kelvari {
namespace {

// Twelve units of the shipped species, two sides of six, each on its visual.
struct Field {
  explicit Field(bool with_gui = false) {
    if (with_gui) gui.emplace(tree);
    services().reset();
    db = &services().create<GameDatabase>();
    services().create<SignalBus>();
    effects::install_effects_manager(tree);
    runs = {RunData::create(), RunData::create()};
    const auto& all = db->get_all_species();
    for (int i = 0; i < 12; ++i) {
      const int team = i / 6;
      MonsterRef monster = MonsterInstance::create(all[static_cast<size_t>(i * 7) % all.size()]);
      BattleUnitRef unit = BattleUnit::create(monster, team, i % 6);
      unit->cooldown_progress = 0.5;
      unit->protect = i % 3;
      std::unique_ptr<MonsterVisual> made = MonsterVisual::instantiate();
      made->set_position({60.0 + 40.0 * i, 180});
      MonsterVisual* visual = tree.root().add_child(std::move(made));
      visual->set_data_source(unit);
      if (team == 1) visual->flip_ui();
      visual->set_battle_run_data(runs[static_cast<size_t>(team)]);
      visual->set_cd_bar_visible(true);
      monsters.push_back(monster);
      units.push_back(unit);
      visuals.push_back(visual);
    }
    // Past the first frames, where the scene settles and the badges first paint.
    for (int i = 0; i < 30; ++i) frame();
  }
  ~Field() {
    Scheduler::main().cancel_all();
    services().reset();
  }
  void frame() { tree.advance_frame(1.0 / 60.0); }

  SceneTree tree;
  // Only where asked: the Gui walks the whole tree each frame for its focus
  // scopes, a cost of the screen that the visuals alone do not have.
  std::optional<Gui> gui;
  GameDatabase* db = nullptr;
  std::vector<RunRef> runs;
  std::vector<MonsterRef> monsters;
  std::vector<BattleUnitRef> units;
  std::vector<MonsterVisual*> visuals;
};

void BM_TwelveVisualsFrameWithNothingChanged(benchmark::State& state) {
  Field field(state.range(0) != 0);
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    field.frame();
    allocations += bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TwelveVisualsFrameWithNothingChanged)->ArgName("with_gui")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_VisualRedrawAfterStatsChanged(benchmark::State& state) {
  Field field;
  BattleUnit& unit = *field.units[3];
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    unit.stats_changed.emit(0.0);
    allocations += bench::thread_allocations() - before;
  }
  state.counters["allocations_per_redraw"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  benchmark::DoNotOptimize(field.visuals[3]->redraw_count());
}
BENCHMARK(BM_VisualRedrawAfterStatsChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
