// The shop while a new player is guided: the scripted first run hides the
// reroll and freeze buttons in its first round and leaves only the offer of
// the trainer's target species usable; the tutorial's sequences make the shop
// unfocusable while they show, and its reroll lesson locks everything but the
// reroll button. The screen's own popups take the shop out of the ring too.

#include "engine/ui/gui.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

namespace kelvari {

// ---- The scripted first run ----

void ShopUI::apply_curated_round() {
  const RunData* r = run();
  if (!r || !CuratedRun::is_active(r)) {
    if (_tutorial_unlocked_slot >= 0) {
      _tutorial_unlocked_slot = -1;
      update_shop_slot_lock();
      mark_curated_target_spotlight();
    }
    return;
  }
  _reroll->set_visible(true);
  _freeze->set_visible(true);
  enforce_curated_control_locks();
  _tutorial_unlocked_slot = curated_target_slot();
  update_shop_slot_lock();
  mark_curated_target_spotlight();
}

void ShopUI::enforce_curated_control_locks() {
  const RunData* r = run();
  if (!r || !CuratedRun::is_active(r)) return;
  for (const std::string& control : CuratedRun::hidden_controls_for(r->current_round)) {
    Button* b = control == CuratedRun::CONTROL_REROLL   ? _reroll
                : control == CuratedRun::CONTROL_FREEZE ? _freeze
                                                        : nullptr;
    if (!b) continue;
    b->set_visible(false);
    b->set_disabled(true);
  }
}

int ShopUI::curated_target_slot() const {
  const RunData* r = run();
  if (!r || r->current_round != 1) return -1;
  const std::string species = CuratedRun::target_species_for(r->trainer_id);
  if (species.empty()) return -1;
  for (const MonsterList* list : {&r->team, &r->bench})
    for (const MonsterRef& m : *list)
      if (m && m->data && m->data->id == species) return -1;
  for (ShopSlotUI* s : _slots) {
    const MonsterRef m = s->monster();
    if (m && m->data && m->data->id == species) return s->slot_index;
  }
  return -1;
}

void ShopUI::mark_curated_target_spotlight() {
  const std::string group(CuratedRun::TARGET_SLOT_GROUP);
  for (ShopSlotUI* s : _slots) {
    if (s->slot_index == _tutorial_unlocked_slot) {
      s->add_to_group(group);
    } else if (s->is_in_group(group)) {
      s->remove_from_group(group);
    }
  }
}

// ---- Tutorial holds ----

void ShopUI::connect_tutorial_holds() {
  SignalBus* bus = SignalBus::find();
  if (!bus) return;
  _connections += bus->tutorial_sequence_started.connect([this] { set_tutorial_hold(true); });
  _connections += bus->tutorial_sequence_finished.connect([this] { set_tutorial_hold(false); });
  _connections += bus->tutorial_interaction_started.connect([this] {
    set_tutorial_hold(false);
    set_reroll_only(TutorialFlags::pending_objective == TutorialFlags::ACTION_REROLL);
  });
  _connections += bus->tutorial_interaction_finished.connect([this] {
    set_tutorial_hold(true);
    set_reroll_only(false);
  });
}

void ShopUI::set_tutorial_hold(bool on) {
  _tutorial_active = on;
  update_action_button_focus_modes();
  if (!controller_in_use() || _holding) return;
  if (on) {
    set_shop_focusable(false);
    _hud_selector->hide_selector();
  } else {
    set_shop_focusable(true);
    ensure_focus();
  }
}

void ShopUI::set_reroll_only(bool on) {
  if (on == _curated_reroll_only) return;
  _curated_reroll_only = on;
  if (on) {
    apply_reroll_only_lock();
    return;
  }
  for (MonsterSlotUI* s : board_slots())
    if (s->zone_name != "overflow") s->lock_swap = false;
  update_shop_slot_lock();
  if (!is_interaction_locked()) unlock_interactions();
}

// Re-applied every frame while the lesson waits: whatever else the frame did,
// only the reroll stays in reach (and the battle, once a reroll is out of reach).
void ShopUI::apply_reroll_only_lock() {
  update_shop_slot_lock();
  for (MonsterSlotUI* s : board_slots())
    if (s->zone_name != "overflow") s->lock_swap = true;
  _freeze->set_disabled(true);
  _battle->set_disabled(!_reroll->disabled());
}

// ---- The screen's popups ----

void ShopUI::suppress_focus_ring_for_modal() {
  _state_modal_active = true;
  if (!controller_in_use() || _holding) return;
  set_shop_focusable(false);
  _hud_selector->hide_selector();
}

void ShopUI::restore_focus_ring_after_modal() {
  _state_modal_active = false;
  if (!controller_in_use() || _holding) return;
  set_shop_focusable(true);
  ensure_focus();
}

void ShopUI::peek_shop_behind_modal() {
  _state_modal_active = false;
  if (!controller_in_use() || _holding) return;
  set_shop_focusable(true);
  ensure_focus_board();
}

}  // namespace kelvari
