// Cost of the team overlay's pad ring: gathering a full board (six team and
// four bench creatures), the open bag's trinkets and every button shown, then
// wiring four neighbours for each member by the geometric rule (quadratic in
// the members). Runs whenever the board, the bag or an overlay changes focus.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/services/signal_bus.h"

namespace kelvari {
namespace {

void BM_TeamOverlayRingFullBoardOpenBag(benchmark::State& state) {
  services().reset();
  GameDatabase& db = services().create<GameDatabase>();
  services().create<SignalBus>();
  {
    SceneTree tree;
    Gui gui(tree);
    auto* overlay = tree.root().make_child<TeamOverlay>();
    const auto& species = db.get_all_species();
    if (species.empty()) {
      state.SkipWithError("no species in the content");
      return;
    }
    std::vector<std::string> held;
    for (size_t i = 0; i < 12 && !db.trinkets_db.empty(); ++i)
      held.push_back(db.trinkets_db[i % db.trinkets_db.size()]->id);
    overlay->bag().refresh(held);
    overlay->reveal_show_team_button();
    overlay->toggle_team_via_hotkey();
    tree.advance_frame(1.0 / 60.0);
    // After the board's own refresh, which draws the (absent) run.
    size_t n = 0;
    for (auto* list : {&overlay->team_ui().team_slots, &overlay->team_ui().bench_slots})
      for (MonsterSlotUI* slot : *list) slot->current_monster = MonsterInstance::create(species[n++ % species.size()]);
    overlay->bag().toggle();
    // As the pad makes them; without an input service the bag leaves them alone.
    for (TrinketIcon* icon : overlay->bag().icons())
      if (icon->current_trinket()) icon->set_focus_mode(FocusMode::ALL);
    tree.advance_frame(1.0 / 60.0);
    for (auto _ : state) {
      overlay->build_ring();
      benchmark::DoNotOptimize(overlay->navigable_slots().size());
    }
    state.counters["members"] = static_cast<double>(overlay->ring_members().size());
  }
  Scheduler::main().cancel_all();
  services().reset();
}
BENCHMARK(BM_TeamOverlayRingFullBoardOpenBag);

}  // namespace
}  // namespace kelvari
