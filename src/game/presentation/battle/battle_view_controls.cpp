// What the player does to a watched battle besides pause and fast-forward:
// hovering a creature or trinket to read its card while the camera leans
// toward it, inspecting a creature (which pauses the battle), the recap panel,
// both trinket bags, hiding the end screen to study the final board, the end
// screen's keys, and full controller navigation over the creatures and the
// HUD. A running tutorial locks all of it but its own prompt.

#include <algorithm>
#include <cmath>

#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

bool using_controller() {
  // A missing input manager counts as no controller, so callers fall back to mouse behaviour.
  const InputManager* input = InputManager::find();
  return input && input->is_using_controller();
}

bool is_pad_event(const InputEvent& e) {
  return e.type == InputEventType::PAD_BUTTON || e.type == InputEventType::PAD_AXIS;
}

}  // namespace

// Gives null while the view has no gui to reach, which is why callers test the result before using
// it.
Gui* BattleView::view_gui() const { return Gui::of(tree()); }

// ---- Hover ----

DescriptionBox& BattleView::description_box(bool left) const { return left ? *_left_box : *_right_box; }

// Shared by the mouse and by controller focus: set_battle_focus and on_inspect_closed call it too.
// It leans the camera, places the marker, then fills one of the two cards from the creature's
// battle unit.
void BattleView::hover_visual(MonsterVisual* visual) {
  if (!visual) return;
  // Another creature's card and stats connection are dropped first; hovering the same creature
  // again skips this, so its card does not blink.
  if (_hovered_unit && visual->get_battle_unit() != _hovered_unit) unhover();
  if (AudioManager* audio = AudioManager::find(); audio && hover_sfx) audio->play(hover_sfx);
  const Vec2 at = visual->global_position();
  const double from_centre = at.x - FIELD_CENTRE.x;
  // The lean grows with the distance from the field's centre: a creature 100 to the right moves
  // the camera right by 100 times HOVER_PAN, one to the left moves it left by the same rule. The
  // world offset is added in unhover as well, so both rest on the same base.
  _camera->set_position(Vec2{320.0 + HOVER_PAN * from_centre, 180.0} + _world_offset);
  _hover_marker->set_global_position(at + HOVER_MARKER_OFFSET);
  _hover_marker->show();
  // The card goes on the far side, so it never covers the creature it tells of.
  _active_des_box = from_centre > 0.0 ? _left_box : _right_box;
  BattleUnitRef unit = visual->get_battle_unit();
  // A visual without a unit still gets the marker and the lean, but no card and no stats
  // connection.
  if (!unit) return;
  _hovered_unit = unit;
  _active_des_box->show();
  _active_des_box->refresh(CardData(unit));
  // Scoped to this hover and this record: a replay's new record, or the next
  // hover, drops it, so a finished battle's unit is never read again.
  const uint64_t generation = _record_generation;
  _hover_stats = unit->stats_changed.connect([this, generation](double) {
    if (generation != _record_generation || !_hovered_unit || !_active_des_box) return;
    _active_des_box->refresh(CardData(_hovered_unit));
  });
}

// Undoes whichever hover is current, trinket cards included, because both kinds share
// _active_des_box. It can be called when nothing is hovered.
void BattleView::unhover() {
  _camera->set_position(Vec2{320, 180} + _world_offset);
  _hover_marker->hide();
  if (_active_des_box) _active_des_box->hide();
  _active_des_box = nullptr;
  _hover_stats = {};
  _hovered_unit = nullptr;
}

void BattleView::on_visual_hover_exited(MonsterVisual* visual) {
  // The card can hold tap targets of its own. When the pointer has left the creature for one of
  // them, the card stays open so that the target can be reached.
  if (Gui* g = view_gui(); g && _active_des_box && _active_des_box->has_tap_target_at(g->mouse_position())) return;
  // An exit can arrive after the next creature has been hovered; without this test it would close
  // the newer card. A null visual skips the test and ends the hover.
  if (visual && visual->get_battle_unit() != _hovered_unit) return;
  unhover();
}

void BattleView::hover_trinket(int team, const TrinketRef& trinket, const std::string& description_override) {
  // Ends a creature's hover first, so the camera returns and no stats change can refresh the
  // trinket's card with creature data.
  unhover();
  _active_des_box = team == 0 ? _right_box : _left_box;
  // Stays null when there is no battle data or its list has no entry for this team; the card is
  // then refreshed without a run.
  RunData* run = nullptr;
  if (_active_data && _active_data->run_datas.size() > static_cast<size_t>(team))
    run = _active_data->run_datas[static_cast<size_t>(team)].get();
  _active_des_box->show();
  _active_des_box->refresh(CardData(trinket), description_override, false, false, run);
}

// Hides the card alone: hover_trinket has already reset the camera, the marker and the hovered
// unit through unhover.
void BattleView::unhover_trinket() {
  if (_active_des_box) _active_des_box->hide();
  _active_des_box = nullptr;
}

// ---- Inspect ----

bool BattleView::stats_panel_up() const { return _stats_panel->visible(); }

// Returns whether the popup was opened. It refuses while another panel or a tutorial holds the
// screen, and for a unit with no source monster.
bool BattleView::open_inspect_for(const BattleUnitRef& unit) {
  if (_inspect->is_open() || _tutorial_active || stats_panel_up() || endscreen_panel_up()) return false;
  if (!unit || !unit->source_monster) return false;
  unhover();
  _focus_ring->hide();
  // An inspect during the battle leaves it paused (the player resumes it);
  // on the hidden end screen the pause is the popup's own and ends with it.
  if (_pause_button->is_pressed()) {
    _inspect_owns_pause = false;
  } else {
    // Three cases: already paused, nothing changes on close; running with the button visible, the
    // battle stays paused after close; button hidden, as on the end screen, on_inspect_closed
    // releases the pause.
    _inspect_owns_pause = !_pause_button->visible();
    _pause_button->set_pressed(true);
  }
  _inspect->open(unit);
  return true;
}

void BattleView::on_inspect_closed() {
  _inspect->close();
  if (_inspect_owns_pause) {
    _inspect_owns_pause = false;
    _pause_button->set_pressed(false);
  }
  // open_inspect_for cleared the hover but left _focused alone, so a controller player gets the
  // same creature's card and marker back.
  if (using_controller())
    if (auto* visual = dynamic_cast<MonsterVisual*>(_focused.get())) hover_visual(visual);
}

// ---- The recap and the end-screen toggle ----

void BattleView::open_stats_panel() {
  if (!_active_data) return;
  _stats_panel->populate(_active_data->battle_units);
  _stats_panel->show_panel();
  // The close button is also the one item nav_items offers while the recap is up, so focus cannot
  // wander to what lies behind it.
  if (using_controller()) set_battle_focus(&_stats_panel->close_button());
}

Task<> BattleView::close_stats_panel() {
  // Ties the coroutine to the view's lifetime before the wait below, since members are used again
  // after it.
  co_await owned_by(lifetime());
  co_await _stats_panel->hide_panel();
  // Focus moves once the panel has finished hiding, and only if the button that leads back to the
  // recap is still shown.
  if (using_controller() && _stats->visible()) set_battle_focus(_stats);
}

void BattleView::toggle_endscreen() {
  // Set by play_battle_end_sequence when it picks the badge or lives widget; until then there is
  // nothing to toggle.
  if (!_active_endscreen_ui) return;
  const bool shown = !_active_endscreen_ui->visible();
  _active_endscreen_ui->set_visible(shown);
  // The hide button is left out of this list on purpose: it has to remain on screen to bring the
  // rest back.
  for (Control* c : {static_cast<Control*>(_dialogue), static_cast<Control*>(_confirm),
                     static_cast<Control*>(_replay), static_cast<Control*>(_stats)})
    c->set_visible(shown);
  for (TrinketBagUI* bag : _bags) bag->close();
  // With the panel hidden the player studies the board: the trainers' cards too.
  for (BattleTrainerBadge* badge : _trainer_badges) badge->set_hoverable(!shown);
  if (auto* label = _hide->get_node_as<Label>("Label")) label->set_text(shown ? "ui.hide.button" : "ui.show.button");
  // Hiding the panel also hides the focused confirm button, so focus goes to the one end button
  // that remains.
  if (using_controller()) set_battle_focus(shown ? _confirm : _hide);
}

// ---- Focus ----

std::vector<Node*> BattleView::nav_items() const {
  // Collects what a direction press can reach right now. It is rebuilt for each press, so fallen
  // creatures and hidden buttons drop out by themselves. The order settles ties:
  // best_neighbor_index keeps the earlier of two equal scores.
  std::vector<Node*> items;
  if (stats_panel_up()) {
    items.push_back(&_stats_panel->close_button());
    return items;
  }
  // Creatures and bags are reachable during the battle and again when the end panel is hidden, but
  // not behind a shown panel.
  if (!endscreen_panel_up()) {
    for (int team = 0; team < 2; ++team)
      for (const auto& ref : _visual_grid[static_cast<size_t>(team)])
        if (MonsterVisual* v = ref.get(); v && v->visible()) items.push_back(v);
    for (TrinketBagUI* bag : _bags)
      if (bag->visible()) items.push_back(&bag->open_button());
  }
  for (Control* c : {static_cast<Control*>(_pause_button), static_cast<Control*>(_ff_button)})
    if (c->is_visible_in_tree()) items.push_back(c);
  for (Control* c : {static_cast<Control*>(_hide), static_cast<Control*>(_confirm), static_cast<Control*>(_replay),
                     static_cast<Control*>(_stats)})
    if (c->is_visible_in_tree()) items.push_back(c);
  // on_bag_opened closes the other bag, so at most one should be open and the first found is
  // enough.
  TrinketBagUI* open = _bags[0]->is_open() ? _bags[0] : _bags[1]->is_open() ? _bags[1] : nullptr;
  if (open)
    for (TrinketIcon* icon : open->get_focusable_trinkets()) items.push_back(icon);
  return items;
}

// Puts creatures and HUD controls into one screen space so their distances can be compared.
// Creatures live in the world and shift with the camera, while a control is measured at the centre
// of its rectangle.
Vec2 BattleView::nav_position(const Node* node) const {
  if (const auto* visual = dynamic_cast<const MonsterVisual*>(node)) {
    // As drawn: through the camera.
    const Vec2 viewport = tree() ? tree()->viewport_size() : Vec2{640, 360};
    return _camera->canvas_transform(viewport).xform(visual->global_position());
  }
  if (const auto* control = dynamic_cast<const Control*>(node)) {
    const Rect2 r = control->global_rect();
    return r.position + r.size * 0.5;
  }
  return {};
}

// Scores each candidate as its distance along the direction plus three times its sideways offset,
// and returns the lowest, or -1 if none qualifies. Pressing right, an item 40 ahead and 10 off the
// line scores 70, while one 60 ahead and level scores 60 and wins, though it is farther away.
int BattleView::best_neighbor_index(Vec2 from, const std::vector<Vec2>& positions, Vec2 dir, int exclude) {
  // For a purely horizontal or vertical direction this picks out the other axis: right is {1, 0},
  // which gives {0, 1}, so only the vertical offset counts as sideways.
  const Vec2 mask{std::abs(dir.y), std::abs(dir.x)};
  int best = -1;
  double best_score = 0.0;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (static_cast<int>(i) == exclude) continue;
    const Vec2 delta = positions[i] - from;
    const double along = delta.x * dir.x + delta.y * dir.y;
    // Drops whatever lies behind, or level to within one unit, so a press never moves focus
    // backwards or straight sideways.
    if (along <= 1.0) continue;
    const double across = std::abs(delta.x * mask.x + delta.y * mask.y);
    const double score = 3.0 * across + along;
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

// The single place where controller focus changes. Creatures are shown by their hover card and
// marker, controls by gui focus and mostly a ring; null clears both.
void BattleView::set_battle_focus(Node* node) {
  // Runs before _focused is overwritten, since the old creature is needed to know that its hover
  // must end. Focusing the same creature again keeps its hover.
  if (auto* focused = dynamic_cast<MonsterVisual*>(_focused.get()); focused && focused != node) unhover();
  _focused = node;
  Gui* g = view_gui();
  if (!node) {
    if (g) g->release_focus();
    _focus_ring->hide();
    return;
  }
  if (auto* visual = dynamic_cast<MonsterVisual*>(node)) {
    // Gui focus is released so that no button still holds it while accept is meant for the
    // creature; handle_input reads _focused for that.
    if (g) g->release_focus();
    _focus_ring->hide();
    hover_visual(visual);
    return;
  }
  auto* control = dynamic_cast<Control*>(node);
  if (!control) return;
  if (g) g->set_focus(control);
  // Trinkets inside a bag get gui focus but neither the ring nor the focus sound.
  for (TrinketBagUI* bag : _bags)
    if (bag->is_trinket_node(control)) {
      _focus_ring->hide();
      return;
    }
  if (AudioManager* audio = AudioManager::find(); audio && focus_sfx) audio->play(focus_sfx);
  const bool framed = control == _hide || control == _confirm || control == _replay || control == _stats ||
                      control == &_stats_panel->close_button();
  // The end-screen buttons and the recap's close button are ringed along their own shape; the
  // other controls get a square of fixed side.
  if (framed)
    _focus_ring->follow(control);
  else
    _focus_ring->follow_square(control, HUD_ICON_SELECTOR_SIDE);
}

Node* BattleView::battle_focus() const { return _focused.get(); }

void BattleView::on_input_device_changed(bool controller) {
  // Switching to a controller picks no focus by itself; the first left or right press in
  // handle_input does.
  if (controller) return;
  // The hover ends only if controller focus had caused it, and this must be read before _focused
  // is cleared below.
  if (dynamic_cast<MonsterVisual*>(_focused.get())) unhover();
  _focus_ring->hide();
  if (Gui* g = view_gui()) g->release_focus();
  _focused = nullptr;
}

void BattleView::set_tutorial_active(bool on) {
  _tutorial_active = on;
  // Clearing focus ends any creature hover too. Nothing is restored when the tutorial ends; the
  // next direction press starts afresh.
  if (on && using_controller()) set_battle_focus(nullptr);
}

// ---- The speech box ----

void BattleView::show_speech(const std::string& text, bool wide) {
  const Rect2 home = wide ? WIDE_SPEECH_RECT : SPEECH_RECT;
  _dialogue->set_rect(home);
  _dialogue->show();
  _dialogue->display_text(text);
  // Comes after the text is set, because the minimum size it measures depends on that text.
  fit_speech(home);
}

void BattleView::fit_speech(const Rect2& home) {
  // A box only grows downward by itself, off the screen's bottom edge.
  const double height = std::max(home.size.y, _dialogue->combined_minimum_size().y);
  // Keeps the bottom edge fixed and moves the top: if the home height is 60 and the text needs 80,
  // the box starts 80 above SPEECH_BOTTOM. Shorter text keeps the home height.
  _dialogue->set_rect({{home.position.x, SPEECH_BOTTOM - height}, {home.size.x, height}});
}

// ---- Input ----

bool BattleView::handle_keyboard_hotkey(const InputEvent& event) {
  // Returning false leaves the event to others, so outside the end screen these keys do nothing
  // here.
  if (event.type != InputEventType::KEY || !in_endscreen()) return false;
  if (_tutorial_active || stats_panel_up() || _inspect->is_open()) return false;
  Gui* g = view_gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(event, "battle_confirm", false, true)) {
    on_end_button(false);
    return true;
  }
  if (actions.is_action_pressed(event, "battle_toggle_endscreen", false, true)) {
    toggle_endscreen();
    return true;
  }
  return false;
}

bool BattleView::handle_input(const InputEvent& event) {
  // Tried before the controller test, since that test would turn keyboard players away.
  if (handle_keyboard_hotkey(event)) return true;
  // _nav_active is set once the creatures have entered and cleared when a controller player makes
  // the end choice, so no navigation runs during the intro or the way out.
  if (!using_controller() || !_nav_active) return false;
  Gui* g = view_gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  const bool accept = actions.is_action(event, "ui_accept");
  const bool direction = actions.is_action(event, "ui_left") || actions.is_action(event, "ui_right") ||
                         actions.is_action(event, "ui_up") || actions.is_action(event, "ui_down");
  const bool cancel = actions.is_action(event, "ui_cancel");
  // Accept is let through for the tutorial's own prompt, while other pad events, directions and
  // cancel are swallowed so they cannot move anything behind it.
  if (_tutorial_active) return !accept && (is_pad_event(event) || direction || cancel);
  if (stats_panel_up()) {
    if (actions.is_action_pressed(event, "ui_cancel")) {
      // Detached because an input handler cannot wait for the panel to finish hiding.
      close_stats_panel().detach();
      return true;
    }
    if (actions.is_action_pressed(event, "ui_down", true)) {
      _stats_panel->scroll_step(1);
      return true;
    }
    if (actions.is_action_pressed(event, "ui_up", true)) {
      _stats_panel->scroll_step(-1);
      return true;
    }
    // Accept passes on to the focused close button; the remaining pad and direction input stops
    // here.
    return !accept && (is_pad_event(event) || direction);
  }
  if (_inspect->is_open()) return false;
  const InputManager* input = InputManager::find();
  const bool pad_press = event.type == InputEventType::PAD_BUTTON && event.pressed;
  // Gives the pad the same two actions the keyboard has in handle_keyboard_hotkey: X toggles the
  // panel, Y goes on without a replay.
  if (in_endscreen() && pad_press && input) {
    if (input->is_face_button_pressed(event, InputManager::FaceButton::X)) {
      toggle_endscreen();
      return true;
    }
    if (input->is_face_button_pressed(event, InputManager::FaceButton::Y)) {
      on_end_button(false);
      return true;
    }
  }
  if (actions.is_action_pressed(event, "ui_accept"))
    if (auto* visual = dynamic_cast<MonsterVisual*>(_focused.get())) {
      // The press is consumed even when the inspect is refused, so accept on a creature does not
      // reach anything else.
      open_inspect_for(visual->get_battle_unit());
      return true;
    }
  if (!endscreen_panel_up() && pad_press) {
    const auto button = static_cast<PadButton>(event.button);
    if (button == PadButton::LEFT_SHOULDER || button == PadButton::RIGHT_SHOULDER) {
      toggle_bag_from_pad(button == PadButton::LEFT_SHOULDER ? 0 : 1);
      return true;
    }
  }
  // Cancel is consumed only if it closed a bag.
  if (actions.is_action_pressed(event, "ui_cancel")) return close_open_bag();
  Vec2 dir;
  if (actions.is_action_pressed(event, "ui_left", true))
    dir = {-1, 0};
  else if (actions.is_action_pressed(event, "ui_right", true))
    dir = {1, 0};
  else if (actions.is_action_pressed(event, "ui_up", true))
    dir = {0, -1};
  else if (actions.is_action_pressed(event, "ui_down", true))
    dir = {0, 1};
  else
    return false;
  Node* focused = _focused.get();
  // With nothing focused, left enters team 0 and right enters team 1. Up and down name no side, so
  // they are passed on.
  if (!focused) {
    if (endscreen_panel_up() || dir.y != 0.0) return false;
    const int team = dir.x < 0 ? 0 : 1;
    MonsterVisual* first = get_visual(team, 0);
    // Slot 0 may be empty or its creature hidden; the first one still visible on that team stands
    // in.
    if (!first || !first->visible()) {
      const std::vector<MonsterVisual*> shown = visible_visuals(team);
      first = shown.empty() ? nullptr : shown.front();
    }
    if (!first) return false;
    set_battle_focus(first);
    return true;
  }
  const std::vector<Node*> items = nav_items();
  std::vector<Vec2> positions;
  // Stays -1 if the focused node is no longer among the items, such as a creature that has since
  // been hidden. The search then starts from its position with nothing excluded.
  int exclude = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    positions.push_back(nav_position(items[i]));
    if (items[i] == focused) exclude = static_cast<int>(i);
  }
  const int best = best_neighbor_index(nav_position(focused), positions, dir, exclude);
  // Nothing lies that way, so focus stays where it is and the event is passed on.
  if (best < 0) return false;
  set_battle_focus(items[static_cast<size_t>(best)]);
  return true;
}

void BattleView::toggle_bag_from_pad(int team) {
  TrinketBagUI* bag = _bags[static_cast<size_t>(team)];
  const bool was_open = bag->is_open();
  bag->toggle();
  // Only closing is handled here; on_bag_opened moves focus into a bag. The trinkets go away with
  // the bag, so focus returns to the button that opens it.
  if (was_open && !bag->is_open()) {
    bag->release_trinket_focus();
    set_battle_focus(&bag->open_button());
  }
}

bool BattleView::close_open_bag() {
  for (TrinketBagUI* bag : _bags)
    if (bag->is_open()) {
      bag->close();
      return true;
    }
  return false;
}

void BattleView::on_bag_opened(TrinketBagUI* opened) {
  // Keeps one bag open at a time, which nav_items relies on when it adds trinkets. The other bag
  // gives up its trinket focus before it closes.
  for (TrinketBagUI* bag : _bags)
    if (bag != opened) {
      bag->release_trinket_focus();
      bag->close();
    }
  if (!using_controller()) return;
  opened->make_trinkets_focusable();
  const std::vector<TrinketIcon*> icons = opened->get_focusable_trinkets();
  // An empty bag has no icon to land on, so its open button takes the focus.
  set_battle_focus(icons.empty() ? static_cast<Node*>(&opened->open_button()) : icons.front());
}

}  // namespace kelvari
