// Trinket rewards in the shop: the reward line by species and type, the
// panel's present and choice, the button that hides the panel to look at the
// board, and the run's merges folded once the reward is settled. Rewards that
// arrive while one shows wait their turn, in arrival order; the finished
// signal fires once, when none is left.

#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

std::string ShopUI::reward_line(const std::string& reward_type, const std::string& monster_id) {
  const GameDatabase* db = GameDatabase::find();
  const SpeciesRef species = db && !monster_id.empty() ? db->get_species_by_id(monster_id) : nullptr;
  if (!species) return tr("dialogue.trinket_gift");
  const Dict name{{"monster", tr(species->name_key)}};
  const std::string line = tr(reward_type == "level_up" ? "dialogue.monster_level_up" : "dialogue.monster_thank_you", name);
  return line + "\n" + tr("dialogue.monster_gift", name);
}

Task<void> ShopUI::play_trinket_reward_sequence(std::string reward_type, std::vector<std::string> options,
                                                std::string monster_id) {
  ++_trinket_reward_sequences;
  const SharedTask<void> before = _reward_chain;
  SharedTask<void> mine(run_trinket_reward(before, std::move(reward_type), std::move(options), std::move(monster_id)));
  _reward_chain = mine;
  co_await mine;
}

Task<void> ShopUI::run_trinket_reward(SharedTask<void> before, std::string reward_type,
                                      std::vector<std::string> options, std::string monster_id) {
  co_await owned_by(_alive);
  // One reward at a time: a second one waits for the first to be chosen.
  if (before.running()) {
    try {
      co_await before;
    } catch (const TaskCancelled&) {
    }
  }
  SignalBus* bus = SignalBus::find();
  while (TutorialFlags::sequence_active && bus) co_await bus->tutorial_sequence_finished.next();
  lock_interactions(REWARD_OWNER);
  _dialogue->set_visible(true);
  _dialogue->display_text(reward_line(reward_type, monster_id));
  if (SceneTree* t = tree()) co_await t->create_timer(REWARD_LINE_SECONDS)->timeout.next();
  _reward_panel->refresh_ids(options);
  _reward_panel->play_present_animation().detach();
  co_await _reward_panel->present_opened.next();
  _hide_trinket->set_text("ui.hide.button");
  _hide_trinket->set_visible(true);
  _dialogue->set_visible(true);
  _dialogue->display_text(tr("dialogue.select_trinket"));
  if (!_stolen_line_connected) {
    _stolen_line_connected = true;
    _connections += _reward_panel->stolen_revealed.connect([this] { _dialogue->display_text(tr("dialogue.stole_trinket")); });
  }
  co_await _reward_panel->selection_made.next();
  _hide_trinket->set_visible(false);
  _dialogue->hide_text();
  _dialogue->set_visible(false);
  unlock_interactions(REWARD_OWNER);
  if (RunManager* m = RunManager::find(); m && m->data() && m->reconcile_team_merges()) m->save_game();
  if (--_trinket_reward_sequences == 0) trinket_reward_sequences_finished.emit();
}

void ShopUI::on_hide_trinket_ui_pressed() {
  const bool show = !_reward_panel->visible();
  _reward_panel->set_visible(show);
  _dialogue->set_visible(show);
  _hide_trinket->set_text(show ? "ui.hide.button" : "ui.show.button");
  if (show && controller_in_use()) _reward_panel->refocus_options();
}

}  // namespace kelvari
