// Cost of the battle widgets: one frame of a map backdrop with its swaying
// props and wind wisps (every wisp moved and its line drawn into a canvas),
// which should allocate nothing once warm; the same frame through the scene
// renderer for comparison; and the recap filled with twelve creatures.

#include <benchmark/benchmark.h>

#include <memory>

#include "allocation_count.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/canvas.h"
#include "engine/render/line_2d.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "game/model/battle_unit.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/decorations.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {
namespace {

// Every wisp line under `node`, drawn into the canvas (walked by index).
void draw_lines(Node& node, Canvas& canvas) {
  for (size_t i = 0; i < node.child_count(); ++i) {
    Node* child = node.child(int(i));
    if (auto* line = node_cast<Line2D>(child); line && line->visible()) {
      canvas.set_transform(line->global_transform());
      line->draw(canvas);
    }
    draw_lines(*child, canvas);
  }
}

struct Backdrop {
  SceneTree tree;
  DrawList list;
  Backdrop() {
    register_battle_widget_classes();
    auto map = instance_widget_scene(battle_scenes::EARLY_MAPS[2]);
    tree.root().add_child(std::move(map));
    // Warm: every wisp has lived a full trail and been recycled.
    for (int i = 0; i < 600; ++i) frame();
  }
  void frame() {
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    Canvas canvas(list);
    draw_lines(tree.root(), canvas);
  }
};

void BM_BackdropFrameWithWind(benchmark::State& state) {
  Backdrop backdrop;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    backdrop.frame();
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(backdrop.list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BackdropFrameWithWind)->Unit(benchmark::kMicrosecond);

// The whole backdrop (picture, props, wisps) as the game's window draws it.
void BM_BackdropFrameThroughSceneRenderer(benchmark::State& state) {
  Backdrop backdrop;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    backdrop.tree.advance_frame(1.0 / 60.0);
    backdrop.list.clear();
    SceneRenderer::draw(backdrop.tree.root(), backdrop.list);
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(backdrop.list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BackdropFrameThroughSceneRenderer)->Unit(benchmark::kMicrosecond);

void BM_RecapPopulateTwelveUnits(benchmark::State& state) {
  services().reset();
  const GameDatabase& db = services().create<GameDatabase>();
  std::vector<BattleUnitRef> units;
  const auto& all = db.get_all_species();
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < 6; ++slot) {
      auto u = BattleUnit::create(MonsterInstance::create(all[size_t(team * 6 + slot) % all.size()]), team, slot, false);
      u->damage_dealt = 40.7 * (slot + 1);
      u->healing_done = slot % 2 ? 12.0 : 0.0;
      u->burn_inflicted = slot;
      u->trigger_count = slot + team;
      units.push_back(u);
    }
  SceneTree tree;
  auto* panel = tree.root().add_child(BattleStatsPanel::create());
  for (auto _ : state) {
    panel->populate(units);
    benchmark::DoNotOptimize(panel);
  }
  tree.root().remove_child(panel);
  Scheduler::main().cancel_all();
  services().reset();
}
BENCHMARK(BM_RecapPopulateTwelveUnits)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
