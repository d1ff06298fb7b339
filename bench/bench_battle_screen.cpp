// Cost of a frame of the battle screen over a whole battle of two full boards
// of the shipped species at the fastest speed: the committed battle's slice of
// the frame, the watched battle's ticks, the view and its effects, drawn into
// the GL window and finished by the rasteriser. Run under `xvfb-run -a` with
// LP_NUM_THREADS=1; reports the median and 99th percentile frame at 640x360
// from the first frame of the fight to its end.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/render/canvas.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_state.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"

#include "bench_window.h"

namespace kelvari {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// Six creatures of the shipped species, levels 1 to 3, from `offset` on.
void fill_team(RunData& run, size_t offset) {
  const auto& species = GameDatabase::find()->get_all_species();
  run.team.assign(RunData::TEAM_SIZE, nullptr);
  for (size_t i = 0; i < run.team.size(); ++i) {
    MonsterRef m = MonsterInstance::create(species[(offset + i * 7) % species.size()]);
    m->level = 1 + static_cast<int>(i % 3);
    run.team[i] = m;
  }
}

// One battle screen from its entry to the end of the watched battle; the
// frames of the fight go to `ms`.
void one_battle(SceneTree& tree, Window& window, HeadlessGame& game, uint64_t seed, std::vector<double>& ms) {
  unseeded_rng().seed(seed);
  game.manager().set_data(nullptr);
  {
    RoundDriver driver(game.manager());
    RunStart start;
    start.trainer_id = "lady";
    if (!driver.start_run(start).ok() || !driver.open_shop().ok()) return;
    driver.buy(0);
    if (!driver.begin_battle(false).ok()) return;
  }
  RunData& live = *game.manager().data();
  fill_team(live, seed);
  RunRef opponent = RunData::from_dictionary(live.pending_battle_opponent);
  if (!opponent) return;
  fill_team(*opponent, seed + 3);
  live.pending_battle_opponent = opponent->to_opponent_dictionary();

  auto* screen = tree.root().add_child(std::make_unique<BattleState>());
  screen->enter(Dict{{"opponent_data", Dict::object()}, {"is_resume", true}});
  DrawList list;
  const double fastest = SettingsManager::FAST_FORWARD_SPEEDS.back().sudden_death_scale;
  bool fought = false;
  for (int frame = 0; frame < 60 * 600; ++frame) {
    if (screen->is_battle_active()) {
      fought = true;
      tree.set_time_scale(fastest);
    } else if (fought) {
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    tree.advance_frame(FRAME);
    list.clear();
    SceneRenderer::draw(tree.root(), list);
    window.draw(list);
    glFinish();
    if (fought) ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  tree.set_time_scale(1.0);
  screen->exit();
  screen->queue_free();
  tree.advance_frame(FRAME);
}

void BM_BattleScreenFrameOverAWholeBattle(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  set_console_log_level(LogLevel::ERROR);
  HeadlessGame game;
  SceneTree tree;
  tree.set_viewport_size({640, 360});
  effects::install_effects_manager(tree);
  std::vector<double> ms;
  uint64_t seed = 1;
  for (auto _ : state) one_battle(tree, window, game, seed++, ms);
  state.counters["frames"] = static_cast<double>(ms.size());
  bench::report_frame_percentiles(state, ms);
  Scheduler::main().cancel_all();
}
BENCHMARK(BM_BattleScreenFrameOverAWholeBattle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kelvari
