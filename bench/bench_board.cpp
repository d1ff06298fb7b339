// Cost of the board widgets: a full board refresh (six team places with
// arrows, four bench places, the overflow and the markers), one frame of a
// purchase drag over the board with gap routing, and the match history built
// with ten cards followed by one scroll frame. Each should stay well under
// 2 ms on a software renderer.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/run_cards.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari {
namespace {

// The shipped content, the hub and a run manager holding a full board.
struct BoardWorld {
  BoardWorld() {
    services().reset();
    db = &services().create<GameDatabase>();
    services().create<SignalBus>();
    services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>());
    services().provide<OpponentBundles>(std::make_unique<testkit::FakeOpponentCache>());
    RunManagerOptions options;
    options.make_provider = [](BuildKind) { return std::make_unique<testkit::FakeDataProvider>(); };
    manager = &services().create<RunManager>(std::move(options));
    run = RunData::create();
    const auto& all = db->get_all_species();
    auto pick = [&](size_t i) { return MonsterInstance::create(all[i % all.size()]); };
    for (size_t i = 0; i < 6; ++i) run->team.push_back(pick(i));
    for (size_t i = 0; i < 4; ++i) run->bench.push_back(pick(6 + i));
    run->overflow = {pick(11), pick(12)};
    manager->set_data(run);
  }
  ~BoardWorld() {
    Scheduler::main().cancel_all();
    services().reset();
  }
  GameDatabase* db = nullptr;
  RunManager* manager = nullptr;
  RunRef run;
};

void BM_BoardFullRefresh(benchmark::State& state) {
  BoardWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* board = tree.root().make_child<MonsterTeamUI>("Board");
  for (auto _ : state) {
    // A different creature in two places each time, as after a swap.
    std::swap(world.run->team[0], world.run->team[1]);
    board->refresh();
    benchmark::DoNotOptimize(board->team_slots[0]->current_monster.get());
  }
}
BENCHMARK(BM_BoardFullRefresh);

void BM_BoardDragFrameWithGapRouting(benchmark::State& state) {
  BoardWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* board = tree.root().make_child<MonsterTeamUI>("Board");
  board->set_position({20, 20});
  board->refresh();
  const Dict payload = shop_purchase_drag_payload(0, true, 3);
  SignalBus::get().drag_started.emit(payload);
  double x = 20;
  for (auto _ : state) {
    x = x > 230 ? 20 : x + 5;
    gui.push_input(InputEvent::mouse_motion({x, 120}, {5, 0}));
    benchmark::DoNotOptimize(board->touch_can_drop(payload));
    tree.advance_frame(1.0 / 60.0);
  }
  SignalBus::get().drag_ended.emit();
}
BENCHMARK(BM_BoardDragFrameWithGapRouting);

void BM_MatchHistoryTenCardsAndAScrollFrame(benchmark::State& state) {
  BoardWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* panel = tree.root().make_child<MatchHistoryUI>("History");
  panel->set_size({640, 360});
  Dict history = Dict::array();
  const Dict team = utils::serialize_monsters(world.run->team);
  for (int i = 0; i < 10; ++i)
    history.push_back(Dict{{"outcome", i % 3 ? "won" : "lost"},
                           {"ended_at", 1772944200 + i * 86400},
                           {"round", 8 + i},
                           {"lives", i % 4},
                           {"wins", i},
                           {"team", team}});
  for (auto _ : state) {
    panel->populate(history);
    panel->scroll().set_scroll_vertical(MatchHistoryUI::SCROLL_STEP);
    tree.advance_frame(1.0 / 60.0);
    benchmark::DoNotOptimize(panel->entries().size());
  }
}
BENCHMARK(BM_MatchHistoryTenCardsAndAScrollFrame);

// The per-frame part alone: the ten cards built once, then a scroll step a frame.
void BM_MatchHistoryScrollFrame(benchmark::State& state) {
  BoardWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* panel = tree.root().make_child<MatchHistoryUI>("History");
  panel->set_size({640, 360});
  Dict history = Dict::array();
  const Dict team = utils::serialize_monsters(world.run->team);
  for (int i = 0; i < 10; ++i) history.push_back(Dict{{"outcome", "won"}, {"round", 8 + i}, {"team", team}});
  panel->populate(history);
  double y = 0;
  for (auto _ : state) {
    y = y > 600 ? 0 : y + MatchHistoryUI::SCROLL_STEP;
    panel->scroll().set_scroll_vertical(y);
    tree.advance_frame(1.0 / 60.0);
    benchmark::DoNotOptimize(panel->scroll().scroll_vertical());
  }
}
BENCHMARK(BM_MatchHistoryScrollFrame);

}  // namespace
}  // namespace kelvari
