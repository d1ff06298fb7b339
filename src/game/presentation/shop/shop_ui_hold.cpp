// Carrying a board creature with a controller: accept on a board slot picks
// it up, the focus steers a floating preview to another board slot or the
// sell zone, and accept again places it (a swap) or sells it. Cancel, any
// pointer press, a lock or a board change under the held creature puts it
// back where it stood.

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/ui/widgets.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/software_cursor.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"

namespace kelvari {

// Four fields carry the hold between calls: the flag, the zone, the index and the creature.
// Picking up fills them and swaps the shelf for the sell zone in the focus ring; input then leads
// to a drop, a sale or a cancel, and each accepted ending runs through exit_hold, which undoes
// those changes. The run is not touched until a drop or sale, so cancelling has nothing to reverse
// there. Endings also place the focus themselves, because exit_hold only restores visibility and
// focus modes.
MonsterSlotUI* ShopUI::held_slot() const { return _holding ? board_slot(_held_zone, _held_index) : nullptr; }

// Reports false instead of forcing the focus, so callers can fall back to ensure_focus_board when
// the place is gone, hidden or out of the ring.
bool ShopUI::grab_board_focus(const std::string& zone, int index) {
  MonsterSlotUI* s = board_slot(zone, index);
  if (!s || !s->is_visible_in_tree() || s->focus_mode() == FocusMode::NONE) return false;
  s->grab_focus();
  return true;
}

bool ShopUI::pickup(const std::string& zone, int index) {
  MonsterSlotUI* s = board_slot(zone, index);
  // A second pickup would overwrite the remembered place of the first, and the sell label below
  // reads the creature, so an empty place is refused too.
  if (_holding || !s || !s->current_monster || s->is_locked || s->lock_swap) return false;
  _holding = true;
  _held_zone = zone;
  _held_index = index;
  _held_monster = s->current_monster;
  if (s->pickup_sfx) s->pickup_sfx->play();
  s->set_held_visual(true);
  // Needs _held_monster already set, since the preview draws from it.
  spawn_drag_preview(*s);
  // While selling is ruled out, the zone is both hidden and unfocusable, leaving board slots as
  // the places to drop on.
  const bool can_sell = CuratedRun::merge_pair_served(run());
  _sell_zone->set_visible(can_sell);
  _sell_zone->label().set_text(tr("ui.drag_sell_prompt.label") + " ($" +
                               std::to_string(_held_monster->get_sell_value()) + ")");
  _sell_zone->set_focus_mode(can_sell ? FocusMode::ALL : FocusMode::NONE);
  _shelf->set_visible(false);
  for (ShopSlotUI* slot : _slots) slot->set_focus_mode(FocusMode::NONE);
  for (Control* c : hud_buttons()) c->set_focus_mode(FocusMode::NONE);
  update_action_button_focus_modes();
  // Wired last, because the ring is built from visible, focusable controls and the lines above
  // change both.
  wire_focus_neighbors();
  return true;
}

bool ShopUI::handle_hold_input(const InputEvent& e) {
  Gui* g = _root->gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  Control* focus = g->focus_owner();
  if (actions.is_action_pressed(e, "ui_accept")) {
    if (focus == _sell_zone) {
      sell_held();
    } else if (auto* target = dynamic_cast<MonsterSlotUI*>(focus)) {
      drop_held(target->zone_name, target->slot_index);
    }
    // Accept is consumed even when the focus is on neither a board slot nor the sell zone, so it
    // can't press some other control mid-hold.
    return true;
  }
  if (actions.is_action_pressed(e, "ui_cancel")) {
    cancel_hold();
    return true;
  }
  const bool pointer_press = (e.type == InputEventType::MOUSE_BUTTON || e.type == InputEventType::SCREEN_TOUCH) && e.pressed;
  if (pointer_press) {
    cancel_hold();
    return true;
  }
  // Focus that strayed is brought back to the board, but the event is not consumed and still gets
  // its normal handling.
  if (UiNav::is_controller_event(e) && focus != _sell_zone && !dynamic_cast<MonsterSlotUI*>(focus))
    ensure_focus_board();
  return false;
}

void ShopUI::drop_held(const std::string& zone, int index) {
  if (!_holding) return;
  // Dropping on the starting place ends the hold without asking for a move.
  if (zone == _held_zone && index == _held_index) {
    exit_hold();
    grab_board_focus(zone, index);
    refresh_focused_hover();
    return;
  }
  MonsterSlotUI* target = board_slot(zone, index);
  // A locked target leaves the hold running, so the player can steer on to another place.
  if (!target || target->is_locked || target->lock_swap) return;
  // Copied first, as exit_hold clears both fields.
  const std::string from_zone = _held_zone;
  const int from_index = _held_index;
  // The move goes where a drag's would: the screen's round driver when it set
  // one, else straight to the run.
  exit_hold();
  // Stays false when the handler refuses, or when there is neither a handler nor run data; the
  // focus still goes to the target, but no move sound plays.
  bool moved = false;
  if (_board->move_handler) {
    moved = _board->move_handler(from_zone, from_index, zone, index);
  } else if (RunManager* m = RunManager::find(); m && m->data()) {
    m->swap_units(from_zone, from_index, zone, index);
    moved = true;
  }
  if (moved && target->moved_sfx) target->moved_sfx->play();
  if (!grab_board_focus(zone, index)) ensure_focus_board();
  refresh_focused_hover();
}

void ShopUI::cancel_hold() {
  if (!_holding) return;
  const std::string zone = _held_zone;
  const int index = _held_index;
  exit_hold();
  if (!grab_board_focus(zone, index)) ensure_focus_board();
  refresh_focused_hover();
}

void ShopUI::sell_held() {
  if (!_holding) return;
  const std::string zone = _held_zone;
  const int index = _held_index;
  exit_hold();
  // The hold is already over here, so a board change made by a listener can't be taken for a stale
  // hold.
  sell_requested.emit(zone, index);
  if (_sell_zone->sell_sfx) _sell_zone->sell_sfx->play();
  if (!grab_board_focus(zone, index)) ensure_focus_board();
  refresh_focused_hover();
}

void ShopUI::exit_hold() {
  if (!_holding) return;
  // Must come before the flag is cleared: held_slot returns null once _holding is false, and the
  // slot would keep its held look.
  if (MonsterSlotUI* s = held_slot()) s->set_held_visual(false);
  clear_drag_preview();
  _holding = false;
  _held_zone.clear();
  _held_index = -1;
  _held_monster = nullptr;
  _sell_zone->set_visible(false);
  _sell_zone->set_focus_mode(FocusMode::NONE);
  _shelf->set_visible(true);
  update_shop_focus_modes();
  // HUD buttons rejoin the ring only if the shop as a whole is focusable, so ending a hold doesn't
  // override an overlay or guided hold.
  for (Control* c : hud_buttons()) c->set_focus_mode(_shop_focusable ? FocusMode::ALL : FocusMode::NONE);
  update_action_button_focus_modes();
  wire_focus_neighbors();
}

// A lock, or a board change that moved the held creature, ends the hold: a
// drop would otherwise swap whatever now stands at the remembered place.
void ShopUI::end_hold_if_stale() {
  if (!_holding) return;
  MonsterSlotUI* s = held_slot();
  const bool moved = !s || s->current_monster != _held_monster;
  if (!moved && !is_interaction_locked()) return;
  // With the creature still in place, only a lock ended the hold, so the focus can return there.
  // Otherwise the remembered place is meaningless and the focus goes to the board in general.
  if (!moved) {
    cancel_hold();
    return;
  }
  exit_hold();
  ensure_focus_board();
}

// Redraws highlight and tooltip for the focused slot, whose creature may have changed without the
// focus moving. An empty slot just hides the tooltip; focus outside the board changes nothing.
void ShopUI::refresh_focused_hover() {
  const Gui* g = _root->gui();
  auto* s = g ? dynamic_cast<MonsterSlotUI*>(g->focus_owner()) : nullptr;
  if (!s) return;
  _board->clear_highlights();
  TooltipManager* tips = TooltipManager::find();
  if (s->current_monster) {
    s->set_focus_visual(true);
    on_monster_hovered(s->zone_name, s->slot_index, s->current_monster);
  } else if (tips) {
    tips->hide_tooltip();
  }
}

// ---- The floating preview ----

void ShopUI::spawn_drag_preview(const MonsterSlotUI& source) {
  clear_drag_preview();
  auto* preview = make_child<DragPreview>("HeldPreview");
  preview->set_z_index(80);
  preview->set_mouse_filter(MouseFilter::IGNORE);
  preview->set_size({DragPreview::SIZE, DragPreview::SIZE});
  preview->refresh(source.get_drag_texture(), 0.0, _held_monster);
  auto* cursor = preview->make_child<ImageRect>("HeldCursor");
  cursor->set_texture(MonsterSlotUI::CURSOR_GRAB);
  cursor->set_mouse_filter(MouseFilter::IGNORE);
  cursor->set_z_index(101);
  // Fallback size for when the cursor picture can't be loaded.
  Vec2 native{24, 24};
  if (auto tex = TextureCache::instance().get(MonsterSlotUI::CURSOR_GRAB)) native = {double(tex->width()), double(tex->height())};
  // At the picture's own pixel size, whatever the window's stretch.
  const Vec2 scale = SoftwareCursor::draw_scale(screen_scale ? screen_scale() : Vec2{1, 1});
  cursor->set_size(native);
  cursor->set_scale(scale);
  // Centring uses the scaled size: a 24 by 24 picture at scale 0.5 shows as 12 by 12, so its
  // corner lies 6 px left of and 8 px above the preview's middle.
  const Vec2 shown{native.x * scale.x, native.y * scale.y};
  // Centred 2 px above the preview's middle.
  cursor->set_position(Vec2{DragPreview::SIZE, DragPreview::SIZE} * 0.5 - Vec2{0, 2} - shown * 0.5);
  _drag_preview = preview;
  position_drag_preview(source, HELD_PREVIEW_LIFT);
}

// For a target at (100, 200) that is 80 wide, a lift of 18 puts the preview's middle at (140,
// 176); half the preview's size is then taken off to get its corner.
void ShopUI::position_drag_preview(const Control& over, double lift) {
  DragPreview* preview = _drag_preview.get();
  if (!preview) return;
  const Rect2 r = over.global_rect();
  // The preview's middle floats above the target's top edge.
  const Vec2 centre{r.position.x + r.size.x * 0.5, r.position.y - lift - 6};
  preview->set_position(centre - Vec2{DragPreview::SIZE, DragPreview::SIZE} * 0.5);
}

// Does no harm without a preview, which lets spawn_drag_preview call it unconditionally. Dropping
// the reference at once makes later positioning calls do nothing.
void ShopUI::clear_drag_preview() {
  if (DragPreview* preview = _drag_preview.get()) preview->queue_free();
  _drag_preview = nullptr;
}

}  // namespace kelvari
