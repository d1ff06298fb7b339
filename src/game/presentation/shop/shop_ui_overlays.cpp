// The overlays over the shop: the settings menu, the quit prompt, the dex,
// the creature inspect popup and the trainer panel's species popup. Opening
// one of the first three hides the other two; each tucks the reward's hide
// button under itself, takes the shop out of the pad's ring while it shows and
// gives the focus back when it closes.

#include "engine/ui/gui.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari {

// The settings menu reports a close it has already made, while the dex and the species popup only
// ask for one, so their handlers hide the control first. on_overlay_closed(true) seeds the focus
// only when is_overlay_open() is false, and a popup still visible at that moment would keep the
// pad without a focus.
void ShopUI::set_up_overlays() {
  _settings->set_visible(false);
  _dex->set_visible(false);
  _painted->set_visible(false);
  _dex_button->pressed.connect([this] { on_dex_button_pressed(); });
  _settings_button->pressed.connect([this] { on_settings_button_pressed(); });
  _quit_button->pressed.connect([this] { on_quit_button_pressed(); });
  _quit_prompt->cancel_button->pressed.connect([this] { on_quit_prompt_cancelled(); });
  _settings->closed.connect([this] { on_overlay_closed(true); });
  _dex->populate();
  _dex->close_requested.connect([this] {
    _dex->set_visible(false);
    on_overlay_closed(true);
  });
  _inspect->close_requested.connect([this] { on_overlay_closed(true); });
  _painted->close_requested.connect([this] {
    _painted->set_visible(false);
    on_overlay_closed(true);
  });
  for (ShopSlotUI* s : _slots)
    _connections += s->inspect_requested.connect([this](const MonsterRef& m) { request_inspect(m); });
  _connections += _board->monster_inspect_requested.connect([this](const MonsterRef& m) { request_inspect(m); });
  _connections += _trainer_ui->action_pressed.connect([this](const std::string& id) { on_trainer_action_pressed(id); });
}

// A running tutorial counts as an open overlay even with nothing on screen, so input dispatch,
// inspect requests and focus seeding all stand back for it.
bool ShopUI::is_overlay_open() const {
  return _tutorial_active || _settings->visible() || _dex->visible() || _quit_prompt->visible() || _inspect->is_open() ||
         _painted->is_visible_in_tree();
}

bool ShopUI::objective_pending() const { return !TutorialFlags::pending_objective.empty(); }

// Only the quit prompt is closed from here, through its cancel button's signal, so a pad takes the
// same path as a click. For the other overlays false leaves the event to their own controls.
bool ShopUI::handle_overlay_cancel() {
  if (!_quit_prompt->visible()) return false;
  _quit_prompt->cancel_button->pressed.emit();
  return true;
}

// Unlike close_trinket_bag(), this does not put the focus on the bag's button, because the overlay
// about to open takes it. The rewiring drops the icons, which ring_controls() lists only while the
// bag is open.
void ShopUI::dismiss_tooltip_for_overlay() {
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  if (_bag->is_open()) {
    _bag->close();
    _bag->release_trinket_focus();
    wire_focus_neighbors();
  }
}

// Disabling matters as much as the depth: handle_input() checks disabled() before it lets the X
// button press the hide button.
void ShopUI::set_hide_trinket_button_tucked(bool tucked) {
  _hide_trinket->set_z_index(tucked ? HIDE_TRINKET_Z_TUCKED : HIDE_TRINKET_Z_NORMAL);
  _hide_trinket->set_disabled(tucked);
  _bag->open_button().set_disabled(tucked);
}

void ShopUI::open_overlay_shown(Control& focus_target) {
  set_hide_trinket_button_tucked(true);
  if (!controller_in_use()) return;
  // Taking the shop out of the ring releases a focus held inside it, so this has to come before
  // the grab below; the other way round, a target that sits under the shop would lose the focus at
  // once.
  set_shop_focusable(false);
  _hud_selector->hide_selector();
  if (focus_target.focus_mode() != FocusMode::NONE) focus_target.grab_focus();
}

// Focusability returns first because seed_focus() skips controls whose mode is NONE. Callers pass
// false when the focus should stay as it is or when they place it themselves.
void ShopUI::on_overlay_closed(bool seed) {
  set_shop_focusable(true);
  set_hide_trinket_button_tucked(false);
  clear_shop_selection();
  if (seed && controller_in_use() && !is_overlay_open()) seed_focus();
}

void ShopUI::on_settings_button_pressed() {
  // Closing comes before the objective check, so a pending objective blocks opening the menu but
  // not putting it away.
  if (_settings->visible()) {
    _settings->set_visible(false);
    on_overlay_closed(false);
    return;
  }
  if (objective_pending()) return;
  // The others are hidden directly, without on_overlay_closed(), so the shop does not become
  // focusable for a moment between two overlays.
  _dex->set_visible(false);
  _quit_prompt->set_visible(false);
  dismiss_tooltip_for_overlay();
  _settings->play_show_animation();
  open_overlay_shown(*_settings);
  if (controller_in_use()) _settings->focus_for_controller();
}

void ShopUI::on_quit_button_pressed() {
  if (_quit_prompt->visible()) {
    _quit_prompt->set_visible(false);
    on_overlay_closed(false);
    return;
  }
  if (objective_pending()) return;
  _settings->set_visible(false);
  _dex->set_visible(false);
  dismiss_tooltip_for_overlay();
  _quit_prompt->play_show_animation();
  // The pad starts on cancel, so accepting at once backs out of the prompt.
  open_overlay_shown(*_quit_prompt->cancel_button);
}

void ShopUI::on_quit_prompt_cancelled() {
  // The prompt plays its own hide; the shop takes the pad's focus back on the board.
  _quit_prompt->set_visible(false);
  on_overlay_closed(false);
  if (!controller_in_use()) return;
  // Prefers a board slot, where seed_focus() would choose the shelf first. If no board slot can
  // take the focus, the check below falls back to seed_focus().
  ensure_focus_board();
  const Gui* g = _root->gui();
  if (!g || !dynamic_cast<MonsterSlotUI*>(g->focus_owner())) seed_focus();
}

void ShopUI::on_dex_button_pressed() {
  if (_dex->visible()) {
    _dex->set_visible(false);
    on_overlay_closed(true);
    return;
  }
  if (objective_pending()) return;
  _settings->set_visible(false);
  _quit_prompt->set_visible(false);
  dismiss_tooltip_for_overlay();
  _dex->play_show_animation();
  open_overlay_shown(*_dex);
}

// Returns whether the popup opened. The monster is null when the right shoulder is pressed with
// the focus on a HUD button or an empty slot, and that request ends here.
bool ShopUI::request_inspect(const MonsterRef& monster) {
  if (!monster || is_overlay_open() || TutorialFlags::inspect_locked) return false;
  if (TutorialFlags::pending_objective == TutorialFlags::ACTION_SELECT_MONSTER) return false;
  _inspect_hint->mark_learned();
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  _inspect->open(monster);
  set_shop_focusable(false);
  set_hide_trinket_button_tucked(true);
  return true;
}

void ShopUI::on_trainer_action_pressed(const std::string& trainer_id) {
  if (is_overlay_open() || objective_pending()) return;
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  auto preview = [this](const MonsterRef& m) { return open_trainer_preview_inspect(m); };
  // When nothing opens, the shop must keep its focus modes and buttons, so both are changed only
  // after success.
  if (!TrainerPanelAction::open(trainer_id, run(), _painted, preview)) return;
  set_shop_focusable(false);
  set_hide_trinket_button_tucked(true);
}

// Checks only the inspect popup and leaves the shop's focus and buttons to
// on_trainer_action_pressed(), which handles them once open() reports success.
bool ShopUI::open_trainer_preview_inspect(const MonsterRef& monster) {
  if (!monster || _inspect->is_open()) return false;
  _inspect->open(monster);
  return true;
}

}  // namespace kelvari
