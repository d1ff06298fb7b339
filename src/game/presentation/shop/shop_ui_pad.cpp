// The shop with a game controller. Every event passes the view before the
// controls: a locked sequence, the open bag, an open overlay, the keys, the
// right trigger, the face and shoulder buttons, then accept and the ring. The
// view keeps its own focus ring over the shelf, the board and the HUD, wired
// by the geometric neighbour rule after every change that moves or hides a
// member, and parks on an emptied shelf slot so a pad keeps its place.

#include <algorithm>

#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/focus_neighbours.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari {

namespace {

using Face = InputManager::FaceButton;

bool pad_pressed(const InputEvent& e, PadButton b) {
  return e.type == InputEventType::PAD_BUTTON && e.pressed && e.button == static_cast<int>(b);
}

// Asks for the button that carries this face under the current pad layout, so callers name a face
// and not a position. Without an input manager the Xbox layout is assumed.
bool face_pressed(const InputEvent& e, Face face) {
  const InputManager* im = InputManager::find();
  const PadButton b = im ? im->physical_face_button(face)
                         : InputManager::physical_face_button(InputManager::Layout::XBOX, face);
  return pad_pressed(e, b);
}

void play_sound(const char* asset) {
  if (AudioManager* audio = AudioManager::find())
    if (auto sfx = audio->sound_effect(asset)) sfx->play();
}

}  // namespace

// ---- The input dispatch ----

bool ShopUI::handle_input(const InputEvent& e) {
  // Runs before any early return, so the handler sees events even while the shop is hidden or
  // locked.
  _input_handler->observe(e);
  Gui* g = _root->gui();
  if (!g || !_root->is_visible_in_tree()) return false;
  const ActionMap& actions = g->actions();
  // A lock leaves two ways through: X toggles the reward panel by its hide button, and cancel or Y
  // asks to call off whatever offers the cancel button. Everything else returns false and goes on
  // to the controls, which is how a panel over the shop still gets its input.
  if (is_interaction_locked()) {
    if (_hide_trinket->is_visible_in_tree() && !_hide_trinket->disabled() && face_pressed(e, Face::X)) {
      _hide_trinket->pressed.emit();
      return true;
    }
    if (_cancel->is_visible_in_tree() && (actions.is_action_pressed(e, "ui_cancel") || face_pressed(e, Face::Y))) {
      cancel_requested.emit();
      return true;
    }
    return false;
  }
  // Carrying a creature has its own rules for every button, so it branches off before the bag, the
  // overlays and the shop's actions.
  if (_holding) return handle_hold_input(e);
  // Left shoulder on an open bag must be caught here, because close_trinket_bag() also rewires the
  // ring and returns the focus. The toggle in handle_action_button() is therefore reached only
  // with the bag closed.
  if (_bag->is_open() && (actions.is_action_pressed(e, "ui_cancel") || pad_pressed(e, PadButton::LEFT_SHOULDER))) {
    close_trinket_bag();
    return true;
  }
  if (is_overlay_open()) {
    if (actions.is_action_pressed(e, "ui_cancel")) return handle_overlay_cancel();
    return false;
  }
  if (handle_keyboard_hotkey(e)) return true;
  // Two answers are needed: whether the event came from the trigger, and whether it was used. A
  // trigger event ends the dispatch either way, so axis noise does not reach ensure_focus() below.
  bool trigger_event = false;
  const bool trigger_taken = handle_right_trigger(e, trigger_event);
  if (trigger_event) return trigger_taken;
  if (e.type == InputEventType::PAD_BUTTON && e.pressed && handle_action_button(e)) return true;
  if (!UiNav::is_controller_event(e)) return false;
  if (actions.is_action_pressed(e, "ui_accept")) return handle_accept();
  // A parked slot has focus mode NONE and so is not part of the wired ring. The first direction is
  // turned into a move here, measured from the parked slot's place.
  if (_parked_slot) {
    const std::optional<Side> direction = event_direction(e);
    if (!direction) return false;
    resume_from_parked(*direction);
    return true;
  }
  // With a focus already in the shop this does nothing, and false lets the controls handle the
  // movement. Without one, the event brings the focus back.
  ensure_focus();
  return false;
}

// A recognised button returns true even when its action is disabled or hidden, so the press goes
// no further. False means the button has no meaning here.
bool ShopUI::handle_action_button(const InputEvent& e) {
  if (face_pressed(e, Face::X)) {
    if (!_reroll->disabled() && _reroll->is_visible_in_tree()) {
      play_sound(REROLL_SFX);
      on_reroll_pressed();
    }
    return true;
  }
  if (face_pressed(e, Face::Y)) {
    if (!_battle->disabled() && _battle->is_visible_in_tree()) battle_requested.emit();
    return true;
  }
  if (pad_pressed(e, PadButton::LEFT_SHOULDER)) {
    _bag->toggle();
    return true;
  }
  if (pad_pressed(e, PadButton::RIGHT_SHOULDER)) {
    request_inspect(focused_monster());
    return true;
  }
  return false;
}

// The trigger can arrive as a button, as an axis, or as both. Each source keeps its own flag and
// the pull counts as down while either is set, so a pad that reports both freezes once: the button
// press fires, then the axis crossing the threshold finds was_down true.
bool ShopUI::handle_right_trigger(const InputEvent& e, bool& is_trigger_event) {
  const bool digital = e.type == InputEventType::PAD_BUTTON && e.button == static_cast<int>(PadButton::PADDLE1);
  const bool analog = e.type == InputEventType::PAD_AXIS && e.axis == static_cast<int>(PadAxis::TRIGGER_RIGHT);
  is_trigger_event = digital || analog;
  if (!is_trigger_event) return false;
  if (digital) {
    const bool was_down = _rt_down || _rt_button_down;
    _rt_button_down = e.pressed;
    return fire_freeze_on_rt_edge(was_down);
  }
  const SceneTree* t = tree();
  const int64_t now = t ? static_cast<int64_t>(t->ticks_msec()) : 0;
  const bool pressed = e.axis_value >= RT_THRESHOLD;
  // A steady or rising pull reported after a pause counts as a new pull.
  if (pressed && _rt_down && e.axis_value >= _rt_last_value && now - _rt_last_event_ms > RT_REARM_GAP_MS)
    _rt_down = false;
  // Read after the re-arm above and before the new state is stored. With a threshold under 0.6, a
  // reading of 0.6, a long silence and then 0.7 clears _rt_down and fires again, while 0.7
  // followed by 0.6 is taken as a release under way and does not. A trigger still held as a button
  // keeps was_down true in both cases.
  const bool was_down = _rt_down || _rt_button_down;
  _rt_last_event_ms = now;
  _rt_last_value = e.axis_value;
  _rt_down = pressed;
  return fire_freeze_on_rt_edge(was_down);
}

// Acts only on the change from up to down; holding and releasing return false. A new pull returns
// true even when the freeze button is disabled or hidden.
bool ShopUI::fire_freeze_on_rt_edge(bool was_down) {
  if (was_down || !(_rt_down || _rt_button_down)) return false;
  if (!_freeze->disabled() && _freeze->is_visible_in_tree()) {
    play_sound(LOCK_SFX);
    freeze_toggled.emit();
  }
  return true;
}

bool ShopUI::handle_accept() {
  Gui* g = _root->gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  if (!focus) {
    ensure_focus();
    return false;
  }
  // The ancestor test keeps out creature slots that belong to another view. An empty slot returns
  // false, since there is nothing to pick up.
  if (auto* place = dynamic_cast<MonsterSlotUI*>(focus); place && is_ancestor_of(place)) {
    if (!place->current_monster) return false;
    pickup(place->zone_name, place->slot_index);
    return true;
  }
  for (ShopSlotUI* s : _slots) {
    if (s != focus) continue;
    // The slot's lock holds for a pad as for a click or a tap: the curated
    // round's other offers and the reroll lesson stay out of reach.
    if (!s->interaction_locked) slot_clicked.emit(s->slot_index);
    return true;
  }
  // HUD buttons and other focused controls end here, which leaves the accept to the control
  // itself.
  return false;
}

MonsterRef ShopUI::focused_monster() const {
  const Gui* g = _root->gui();
  const Control* focus = g ? g->focus_owner() : nullptr;
  if (!focus) return nullptr;
  if (auto* board_slot = dynamic_cast<const MonsterSlotUI*>(focus)) return board_slot->current_monster;
  for (ShopSlotUI* s : _slots)
    if (s == focus) return s->monster();
  return nullptr;
}

// Checks up, down, left and right in that order and takes the first match, so an event that maps
// to two directions still gives one.
std::optional<Side> ShopUI::event_direction(const InputEvent& e) const {
  const Gui* g = _root->gui();
  if (!g) return std::nullopt;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(e, "ui_up")) return SIDE_TOP;
  if (actions.is_action_pressed(e, "ui_down")) return SIDE_BOTTOM;
  if (actions.is_action_pressed(e, "ui_left")) return SIDE_LEFT;
  if (actions.is_action_pressed(e, "ui_right")) return SIDE_RIGHT;
  return std::nullopt;
}

// ---- The ring ----

std::vector<MonsterSlotUI*> ShopUI::board_slots() const {
  // The order is team, bench, then the overflow slot if there is one. ensure_focus_board() walks
  // it from the front, so it also decides which creature a pad lands on first.
  std::vector<MonsterSlotUI*> all = _board->team_slots;
  all.insert(all.end(), _board->bench_slots.begin(), _board->bench_slots.end());
  if (_board->overflow_slot) all.push_back(_board->overflow_slot);
  return all;
}

std::array<Control*, 4> ShopUI::hud_buttons() const {
  return {_dex_button, _settings_button, _quit_button, &_bag->open_button()};
}

// Gathers the possible members and keeps those that exist, are visible and accept focus.
// Membership is worked out anew on each call, so code that changes a control's visibility or focus
// mode has to rewire afterwards, or neighbours go on pointing at the old ring.
std::vector<Control*> ShopUI::ring_controls() const {
  std::vector<Control*> candidates(_slots.begin(), _slots.end());
  for (MonsterSlotUI* s : board_slots()) candidates.push_back(s);
  for (Control* c : hud_buttons()) candidates.push_back(c);
  if (_trainer_ui->action_button) candidates.push_back(_trainer_ui->action_button);
  candidates.push_back(_sell_zone);
  candidates.push_back(_battle);
  candidates.push_back(_reroll);
  if (_bag->is_open())
    for (TrinketIcon* icon : _bag->icons()) candidates.push_back(icon);
  std::vector<Control*> ring;
  for (Control* c : candidates)
    if (c && c->is_visible_in_tree() && c->focus_mode() != FocusMode::NONE) ring.push_back(c);
  return ring;
}

void ShopUI::wire_focus_neighbors() { wire_geometric_neighbours(ring_controls()); }

// The call runs later, when the view may be gone. The weak pointer is checked before this is
// touched; capturing a shared one would keep the flag alive and defeat the check.
void ShopUI::wire_focus_neighbors_deferred() {
  std::weak_ptr<bool> alive = _alive;
  call_deferred([this, alive] {
    const auto still = alive.lock();
    if (still && *still) wire_focus_neighbors();
  });
}

// An empty shelf slot gets NONE, and after_shelf_update() relies on that to decide whether to park
// the pad on it. While a creature is carried the whole shelf is out of reach.
void ShopUI::update_shop_focus_modes() {
  for (ShopSlotUI* s : _slots)
    s->set_focus_mode(_shop_focusable && !_holding && s->has_content() ? FocusMode::ALL : FocusMode::NONE);
}

void ShopUI::update_action_button_focus_modes() {
  const bool open = !is_overlay_open() && !_holding;
  for (Button* b : {_battle, _reroll})
    b->set_focus_mode(open && !b->disabled() && _shop_focusable ? FocusMode::ALL : FocusMode::NONE);
}

// The flag is stored first because the two update functions read it. Board slots follow it alone,
// without looking at _holding, so during a carry they remain places to drop on: with on true and a
// creature held, the board gets ALL while the shelf, the HUD buttons, battle and reroll get NONE.
void ShopUI::set_shop_focusable(bool on) {
  _shop_focusable = on;
  update_shop_focus_modes();
  const FocusMode mode = on ? FocusMode::ALL : FocusMode::NONE;
  for (Control* c : hud_buttons()) c->set_focus_mode(on && !_holding ? FocusMode::ALL : FocusMode::NONE);
  for (MonsterSlotUI* s : board_slots()) {
    s->focusable = on;
    s->set_focus_mode(mode);
  }
  if (_trainer_ui->action_button) _trainer_ui->action_button->set_focus_mode(mode);
  update_action_button_focus_modes();
  if (_bag->is_open()) {
    if (on) {
      _bag->make_trinkets_focusable();
    } else {
      _bag->release_trinket_focus();
    }
  }
  // Lets go only of a focus inside the shop; one that already belongs to a control elsewhere is
  // left alone.
  if (!on)
    if (Gui* g = _root->gui(); g && g->focus_owner() && is_ancestor_of(g->focus_owner())) g->release_focus();
  // Comes last, since the ring is built from the modes and the bag state set above.
  wire_focus_neighbors();
}

// Keeps a focus that is already somewhere in the shop, so it can be called on every pad event
// without moving the player.
void ShopUI::ensure_focus() {
  if (is_overlay_open()) return;
  const Gui* g = _root->gui();
  if (g && g->focus_owner() && is_ancestor_of(g->focus_owner())) return;
  seed_focus();
}

// Takes the first shelf slot that is visible and focusable, and turns to the board when the shelf
// is empty or closed to focus.
void ShopUI::seed_focus() {
  for (ShopSlotUI* s : _slots) {
    if (s->is_visible_in_tree() && s->focus_mode() != FocusMode::NONE) {
      s->grab_focus();
      return;
    }
  }
  ensure_focus_board();
}

// An occupied slot wins over an earlier empty one: with slots 0 and 1 empty and a creature in 2,
// slot 2 is chosen. If all are empty, slot 0 is.
void ShopUI::ensure_focus_board() {
  MonsterSlotUI* first = nullptr;
  for (MonsterSlotUI* s : board_slots()) {
    if (!s->is_visible_in_tree() || s->focus_mode() == FocusMode::NONE) continue;
    if (s->current_monster) {
      s->grab_focus();
      return;
    }
    if (!first) first = s;
  }
  if (first) first->grab_focus();
}

// ---- Parking ----

void ShopUI::park_empty_slot(ShopSlotUI* slot) {
  // Clears an earlier parked slot first, so two shelf slots do not show the selector at once.
  unpark();
  _parked_slot = slot;
  slot->set_selector_visible(true);
}

// The handle can yield null when the slot is gone, so the selector is touched only if it is still
// there.
void ShopUI::unpark() {
  if (ShopSlotUI* s = _parked_slot.get()) s->set_selector_visible(false);
  _parked_slot = nullptr;
}

void ShopUI::resume_from_parked(Side direction) {
  // Fetched before unpark(), which clears the handle.
  ShopSlotUI* from = _parked_slot.get();
  unpark();
  if (!from) {
    ensure_focus();
    return;
  }
  const std::vector<Control*> ring = ring_controls();
  std::vector<Rect2> rects;
  rects.reserve(ring.size());
  for (const Control* c : ring) rects.push_back(c->global_rect());
  // The parked slot is not in the ring, so it cannot be its own neighbour; only its rectangle
  // serves as the starting point. A negative result means nothing suitable lies that way, and the
  // focus then falls back to the usual seed.
  const int pick = geometric_neighbour(from->global_rect(), rects, focus_direction(direction));
  if (pick >= 0) {
    ring[static_cast<size_t>(pick)]->grab_focus();
  } else {
    ensure_focus();
  }
}

// ---- Focus changes and the device switch ----

void ShopUI::on_gui_focus_changed(Control* owner) {
  // The carried creature's preview follows the pad's focus. It sits level on the sell zone and is
  // lifted above a board slot; any other owner, or none, leaves it where it was.
  if (_holding && owner) {
    if (owner == _sell_zone) {
      position_drag_preview(*owner, 0.0);
    } else if (dynamic_cast<MonsterSlotUI*>(owner)) {
      position_drag_preview(*owner, HELD_PREVIEW_LIFT);
    }
  }
  // Parking ends as soon as the focus moves to another control, and also when it is released,
  // since a null owner differs from the slot too.
  if (_parked_slot && owner != _parked_slot.get()) unpark();
  update_hud_selector(owner);
  if (controller_in_use() && owner && is_ancestor_of(owner) && !dynamic_cast<MonsterSlotUI*>(owner) &&
      !_bag->is_trinket_node(owner))
    play_sound(FOCUS_SFX);
}

// The square is sized to the picture where there is one: a 48 by 32 texture gives 48. Without a
// texture the button's shorter side is used, so a 120 by 40 button gives 40.
double ShopUI::hud_icon_side(const Control& button) {
  if (auto* b = dynamic_cast<const TextureButton*>(&button))
    if (const auto texture = TextureCache::instance().get(b->texture_normal()))
      return std::max(texture->width(), texture->height());
  return std::min(button.size().x, button.size().y);
}

void ShopUI::update_hud_selector(Control* owner) {
  if (!owner || !controller_in_use()) {
    _hud_selector->hide_selector();
    return;
  }
  // Every frame while an overlay is open: no heap work here.
  const std::array<Control*, 4> hud = hud_buttons();
  if (std::find(hud.begin(), hud.end(), owner) != hud.end()) {
    _hud_selector->follow_square(owner, hud_icon_side(*owner));
    return;
  }
  // The trainer's action button may be null here. That is harmless to the search, because owner
  // was found to be non-null above.
  const Control* framed[] = {_battle, _reroll, _cancel, _sell_zone, _trainer_ui->action_button,
                             _quit_prompt->cancel_button, _quit_prompt->confirm_button};
  if (std::find(std::begin(framed), std::end(framed), owner) != std::end(framed)) {
    _hud_selector->follow(owner);
    return;
  }
  // Shelf and board slots show the focus by their own visuals, so the shared selector is hidden
  // for them.
  _hud_selector->hide_selector();
}

// Turns off slots lit by hovering, except the one passed as spare. A parked shelf slot is also
// skipped, because its highlight marks the pad's place.
void ShopUI::clear_pointer_hover_visuals(const Control* spare) {
  for (ShopSlotUI* s : _slots)
    if (s != spare && s->is_hover_lit() && s != _parked_slot.get()) s->set_focus_visual(false);
  for (MonsterSlotUI* s : board_slots())
    if (s != spare && s->is_hover_lit()) s->set_focus_visual(false);
}

void ShopUI::update_freeze_hotkey_hint() {
  const InputManager* im = InputManager::find();
  const bool nintendo = im && im->get_button_layout() == InputManager::Layout::NINTENDO;
  _freeze_hint->set_texture(nintendo ? "art/ui/pad/nintendo_zr.png" : "art/ui/pad/xbox_rt.png");
  _freeze_hint->set_visible(gamepad_in_use());
}

void ShopUI::on_input_device_changed(bool controller) {
  update_freeze_hotkey_hint();
  Gui* g = _root->gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  auto slot_look = [&](bool on) {
    if (!focus) return;
    if (auto* s = dynamic_cast<MonsterSlotUI*>(focus)) s->set_focus_visual(on);
    for (ShopSlotUI* s : _slots)
      if (s == focus) s->set_focus_visual(on);
  };
  if (controller) {
    _inspect_hint->clear_target();
    clear_pointer_hover_visuals();
    // Switching to a pad during a tutorial or a state's modal must not give the shop the focus. A
    // carried creature is the exception, since the board has to stay reachable to put it down.
    if ((_tutorial_active || _state_modal_active) && !_holding) {
      set_shop_focusable(false);
      _hud_selector->hide_selector();
      return;
    }
    if (is_overlay_open()) return;
    ensure_focus();
    // ensure_focus() may just have moved the focus. slot_look captures this variable by reference,
    // so reading it again makes the highlight go to the new owner.
    focus = g ? g->focus_owner() : nullptr;
    slot_look(true);
    update_hud_selector(focus);
    return;
  }
  if (_holding) return;  // the pointer's first press puts the creature back
  unpark();
  _hud_selector->hide_selector();
  // Only the look goes out. The focus itself stays, so going back to the pad lights the same slot
  // again.
  slot_look(false);
}

// ---- The bag ----

void ShopUI::on_bag_opened() {
  if (!controller_in_use()) return;
  unpark();
  _bag->make_trinkets_focusable();
  // Detached because the signal handler cannot wait; the task ties itself to the view's lifetime
  // instead.
  focus_bag_later().detach();
}

// Waits two frames before using the icons' positions, and checks the bag again since it can be
// closed in that time. Wiring comes before the focus so the first trinket already has neighbours.
Task<> ShopUI::focus_bag_later() {
  co_await owned_by(_alive);
  SceneTree* t = tree();
  if (!t) co_return;
  co_await wait_frames(*t, 2);
  if (!_bag->is_open()) co_return;
  wire_focus_neighbors();
  _bag->focus_first_trinket();
}

void ShopUI::close_trinket_bag() {
  _bag->close();
  _bag->release_trinket_focus();
  wire_focus_neighbors();
  // The focus may have been on an icon that has just left the ring, so a pad is put on the button
  // that opens the bag.
  if (controller_in_use()) _bag->open_button().grab_focus();
}

// ---- Set-up ----

void ShopUI::setup_controller_nav() {
  _hud_selector->hide_selector();
  update_freeze_hotkey_hint();
  // A first setting for the whole shelf; update_shop_focus_modes() below narrows it to slots that
  // have content.
  for (ShopSlotUI* s : _slots) s->set_focus_mode(FocusMode::ALL);
  for (MonsterSlotUI* s : board_slots()) {
    s->empty_focusable = true;
    s->set_focus_mode(FocusMode::ALL);
  }
  // These three stay out of the ring because a pad reaches them by its own buttons: the right
  // trigger freezes, cancel or Y cancels, and X hides the reward.
  for (Control* c : std::initializer_list<Control*>{_freeze, _cancel, _hide_trinket})
    c->set_focus_mode(FocusMode::NONE);
  _bag->open_button().set_focus_mode(FocusMode::ALL);
  update_action_button_focus_modes();
  if (Gui* g = Gui::of(tree()))
    _connections += g->focus_changed.connect([this](Control* owner) { on_gui_focus_changed(owner); });
  if (InputManager* im = InputManager::find())
    _connections += im->changed.connect([this](bool controller) { on_input_device_changed(controller); });
  _connections += _bag->bag_opened.connect([this](TrinketBagUI*) { on_bag_opened(); });
  connect_tutorial_holds();
  update_shop_focus_modes();
  wire_focus_neighbors_deferred();
  if (controller_in_use()) seed_focus();
}

// Called at the end of a shelf update: the focus modes follow the new
// content, and a pad whose offer was bought keeps its place on the empty slot.
void ShopUI::after_shelf_update(int focused_before) {
  // The modes must be current before the parking test below, which reads NONE as an emptied slot.
  update_shop_focus_modes();
  wire_focus_neighbors();
  if (ShopSlotUI* parked = _parked_slot.get(); parked && parked->has_content()) unpark();
  // focused_before is the shelf index held before the update, or -1 if the focus was elsewhere.
  // With the pad on slot 1 and its offer bought, slot 1 now has mode NONE and is parked; had it
  // been refilled, it would stay an ordinary member of the ring.
  if (controller_in_use() && focused_before >= 0 && focused_before < static_cast<int>(_slots.size())) {
    ShopSlotUI* s = _slots[static_cast<size_t>(focused_before)];
    if (s->focus_mode() == FocusMode::NONE) park_empty_slot(s);
  }
  const Gui* g = _root->gui();
  for (ShopSlotUI* s : _slots)
    if (g && g->focus_owner() == s) s->set_focus_visual(true);
}

// Creatures waiting for a place grow the board a row; its layout settles two frames later.
Task<> ShopUI::rewire_after_layout() {
  co_await owned_by(_alive);
  SceneTree* t = tree();
  if (!t) co_return;
  co_await wait_frames(*t, 2);
  // The shop can be hidden or taken out of the tree during the wait, and wiring then would find no
  // visible members.
  if (is_inside_tree() && _root->is_visible_in_tree()) wire_focus_neighbors();
}

// Returns the slot's own index, or -1 when the focus is absent or not on the shelf, which
// after_shelf_update() takes as nothing to park.
int ShopUI::focused_shelf_index() const {
  const Gui* g = _root->gui();
  const Control* focus = g ? g->focus_owner() : nullptr;
  for (ShopSlotUI* s : _slots)
    if (s == focus) return s->slot_index;
  return -1;
}

}  // namespace kelvari
