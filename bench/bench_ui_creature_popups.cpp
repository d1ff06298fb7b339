// Cost of the creature popups: opening the inspect popup on a creature (the
// deep copy, its stats and the card with its columns) and a trinket bag
// refresh with forty trinkets (entries, icons, tooltips' records). Both run
// on the shipped content and should stay well under a millisecond.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/services/signal_bus.h"

namespace kelvari {
namespace {

struct PopupWorld {
  PopupWorld() {
    services().reset();
    db = &services().create<GameDatabase>();
    services().create<SignalBus>();
  }
  ~PopupWorld() {
    Scheduler::main().cancel_all();
    services().reset();
  }
  GameDatabase* db = nullptr;
};

void BM_InspectPopupOpen(benchmark::State& state) {
  PopupWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* popup = tree.root().make_child<MonsterInspectPopup>("Inspect");
  const auto& all = world.db->get_all_species();
  std::vector<MonsterRef> creatures;
  for (size_t i = 0; i < all.size() && creatures.size() < 16; ++i) creatures.push_back(MonsterInstance::create(all[i]));
  if (creatures.empty()) {
    state.SkipWithError("no species in the content");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    popup->open(creatures[i++ % creatures.size()]);
    benchmark::DoNotOptimize(popup->preview_monster().get());
    popup->close();
    // A frame between openings, as in play: the card's old rows are freed at its end.
    tree.advance_frame(1.0 / 60.0);
  }
}
BENCHMARK(BM_InspectPopupOpen);

void BM_TrinketBagRefreshForty(benchmark::State& state) {
  PopupWorld world;
  SceneTree tree;
  Gui gui(tree);
  auto* bag = tree.root().add_child(std::make_unique<TrinketBagUI>(8));
  const auto& trinkets = world.db->trinkets_db;
  std::vector<std::string> held, used;
  for (size_t i = 0; i < 40 && !trinkets.empty(); ++i)
    (i % 4 ? held : used).push_back(trinkets[i % trinkets.size()]->id);
  for (auto _ : state) {
    bag->refresh(held, used);
    benchmark::DoNotOptimize(bag->icons().size());
  }
}
BENCHMARK(BM_TrinketBagRefreshForty);

}  // namespace
}  // namespace kelvari
