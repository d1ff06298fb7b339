/*
 * Lets the player pick or clear one dex filter, by mouse or controller. `open` rebuilds the option
 * buttons, shows the popup and starts `finish_layout`, which waits for the layout, sizes the panel
 * and links the options for controller focus. A pressed option is reported at once, while a
 * release is held back until `confirm_release` knows that no other option took its place. The
 * popup does not close itself: it emits `close_requested`, and the listener calls `close`.
 * `_generation` rises on each opening and closing, so a layout task from an earlier opening stops
 * when it wakes.
 */
#include "game/presentation/dex/dex_filter_popup.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/ranked/widget_motion.h"

namespace kelvari {

const NodeClass& DexFilterOptionButton::static_class() {
  static const NodeClass cls = NodeClass::define<DexFilterOptionButton>("DexFilterOptionButton", [](NodeClass&) {});
  return cls;
}
const NodeClass& DexFilterPopup::static_class() {
  static const NodeClass cls = NodeClass::define<DexFilterPopup>("DexFilterPopup", [](NodeClass&) {});
  return cls;
}

std::vector<std::vector<Control*>> rows_from_positions(const std::vector<Control*>& controls) {
  std::vector<std::vector<Control*>> rows;
  for (Control* c : controls) {
    // Skipped controls do not open a row, so every returned row has at least one control;
    // `wire_focus` relies on this when it calls `front()`.
    if (c == nullptr || !c->visible()) continue;
    if (rows.empty() || std::abs(c->position().y - rows.back().front()->position().y) > 1.0) rows.emplace_back();
    rows.back().push_back(c);
  }
  return rows;
}

// ---- DexFilterOptionButton ----

DexFilterOptionButton::DexFilterOptionButton() {
  set_name("DexFilterOptionButton");
  set_toggle_mode(true);
  set_focus_mode(FocusMode::ALL);
  set_custom_minimum_size({MIN_WIDTH, HEIGHT});
  _bg = make_child<NinePatchRect>("BG");
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _bg->set_patch_margin(s, 3);
  _bg->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The plate is inset by 3 px on each side, while the indicator covers the full button and so
  // shows as a ring around it.
  _bg->set_offset(SIDE_LEFT, 3);
  _bg->set_offset(SIDE_TOP, 3);
  _bg->set_offset(SIDE_RIGHT, -3);
  _bg->set_offset(SIDE_BOTTOM, -3);
  _bg->set_mouse_filter(MouseFilter::IGNORE);
  _label = make_child<Label>();
  _label->set_name("Label");
  _label->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _label->set_horizontal_alignment(HAlign::CENTER);
  _label->set_vertical_alignment(VAlign::CENTER);
  _label->add_theme_font_size_override("font_size", 9);
  _label->set_mouse_filter(MouseFilter::IGNORE);
  _indicator = make_child<NinePatchRect>("Indicator");
  _indicator->set_texture(MenuSelector::RING_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _indicator->set_patch_margin(s, 6);
  _indicator->set_draw_center(false);
  _indicator->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _indicator->set_mouse_filter(MouseFilter::IGNORE);
  _indicator->set_visible(false);
  if (AudioManager* audio = AudioManager::find()) hovered_sfx = audio->sound_effect("audio/sfx/ui_hover.json");
}

void DexFilterOptionButton::populate(const std::string& plate, const std::string& text_key) {
  _bg->set_texture(plate);
  _label->set_text(text_key);
  // Measured after the text is set. A label 50 wide would need 64 and gets the minimum of 72; one
  // 70 wide gets 84.
  const double width = std::max(MIN_WIDTH, _label->combined_minimum_size().x + 14);
  set_custom_minimum_size({width, HEIGHT});
}

// Hover and focus are separate reasons to light up, so an option that keeps the focus stays lit
// when the pointer leaves. The higher z index lifts the ring above neighbouring options.
void DexFilterOptionButton::refresh_highlight() {
  const bool on = _hovered || has_focus();
  _indicator->set_visible(on);
  set_z_index(on ? 1 : 0);
}

void DexFilterOptionButton::on_mouse_enter() {
  Button::on_mouse_enter();
  _hovered = true;
  refresh_highlight();
  if (hovered_sfx)
    if (AudioManager* audio = AudioManager::find()) audio->play(hovered_sfx);
}

void DexFilterOptionButton::on_mouse_exit() {
  Button::on_mouse_exit();
  _hovered = false;
  refresh_highlight();
}

void DexFilterOptionButton::on_focus_enter() {
  Button::on_focus_enter();
  refresh_highlight();
  // A mouse click can focus the option as well, and the pointer already played this sound on
  // entering; hence the controller test.
  if (hovered_sfx && controller_in_use())
    if (AudioManager* audio = AudioManager::find()) audio->play(hovered_sfx);
}

void DexFilterOptionButton::on_focus_exit() {
  Button::on_focus_exit();
  refresh_highlight();
}

// ---- DexFilterPopup ----

DexFilterPopup::DexFilterPopup() : _group(std::make_shared<ButtonGroup>()) {
  set_name("DexFilterPopup");
  // Lets the group have no pressed button, the state `confirm_release` looks for before it clears
  // the filter.
  _group->set_allow_unpress(true);
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  _backdrop = add_screen_shade(*this, "Backdrop", Color{0, 0, 0, 0.5});
  _backdrop->set_mouse_filter(MouseFilter::STOP);
  // A left press outside the panel asks to close, and goes no further.
  _backdrop->add_input_hook([this](const InputEvent& event) {
    if (event.type != InputEventType::MOUSE_BUTTON || !event.pressed ||
        event.button != static_cast<int>(MouseButton::LEFT) || !is_open())
      return false;
    close_requested.emit();
    return true;
  });
  _panel = make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  _panel->set_anchors_preset(LayoutPreset::CENTER);
  _panel->set_offset(SIDE_LEFT, -PANEL_WIDTH / 2);
  _panel->set_offset(SIDE_RIGHT, PANEL_WIDTH / 2);
  _panel->set_offset(SIDE_TOP, -60);
  _panel->set_offset(SIDE_BOTTOM, 60);
  auto* column = _panel->make_child<VBoxContainer>();
  column->set_name("Body");
  column->add_theme_constant_override("separation", 6);
  auto* header = column->make_child<HBoxContainer>();
  header->set_name("Header");
  auto* title = header->make_child<Label>("ui.dex.filter.title");
  title->set_name("Title");
  title->set_h_size_flags(SIZE_EXPAND_FILL);
  _close = header->make_child<Button>("X");
  _close->set_name("CloseButton");
  _close->set_auto_translate(false);
  _close->set_focus_mode(FocusMode::ALL);
  _close->set_custom_minimum_size({22, 22});
  // The handler holds a node reference and tests it, rather than using a bare `this`.
  NodeRef<DexFilterPopup> self(this);
  _close->pressed.connect([self] {
    if (self) self->close_requested.emit();
  });
  auto section = [&](const char* name, const char* heading, HFlowContainer*& flow, const char* flow_name) {
    auto* box = column->make_child<VBoxContainer>();
    box->set_name(name);
    box->add_theme_constant_override("separation", 2);
    auto* label = box->make_child<Label>(heading);
    label->add_theme_font_size_override("font_size", 9);
    // Named after construction: a text handed to the constructor would pick
    // the flow's inherited bool (vertical) one, and the options would run off
    // the panel in one line.
    flow = box->make_child<HFlowContainer>();
    flow->set_name(flow_name);
    flow->add_theme_constant_override("h_separation", 2);
    flow->add_theme_constant_override("v_separation", 2);
    return box;
  };
  _type_section = section("TypeSection", "ui.dex.filter.types", _type_flow, "TypeFlow");
  _rarity_section = section("RaritySection", "ui.dex.filter.rarities", _rarity_flow, "RarityFlow");
  // The ring lives outside the panel's containers, so they do not lay it out. Its z index of 2
  // keeps it above a highlighted option, which has 1.
  auto* layer = make_child<Control>();
  layer->set_name("RingLayer");
  layer->set_mouse_filter(MouseFilter::IGNORE);
  layer->set_z_index(2);
  _ring = layer->make_child<MenuSelector>("HudSelector");
  _ring->hide_selector();
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  // The fade ends at 0.1 s, before the growth ends at 0.15 s. The panel grows from its middle once
  // `fit_panel` has set the pivot.
  auto show = make_animation(0.15);
  Track& grow = show->add_value_track("Panel", "scale");
  add_key(grow, 0, Vec2{0.9, 0.9}, Trans::BACK, Ease::OUT);
  add_key(grow, 0.15, Vec2{1, 1});
  Track& fade = show->add_value_track(".", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  add_key(fade, 0.1, Color{1, 1, 1, 1});
  _player->add_animation("show", show);
  if (AudioManager* audio = AudioManager::find()) _open_sfx = audio->sound_effect("audio/sfx/ui_press.json");
  set_visible(false);
}

void DexFilterPopup::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  if (InputManager* input = InputManager::find())
    _input_kind = input->changed.connect([this](bool controller) {
      if (!controller) _ring->hide_selector();
    });
}

// Dropping both connections here pairs with `on_enter_tree`: their callbacks use `this` and should
// run only while the popup is in the tree.
void DexFilterPopup::on_exit_tree() {
  _input_handler = {};
  _input_kind = {};
  Control::on_exit_tree();
}

void DexFilterPopup::open(const std::vector<std::string>& type_ids, const std::vector<int>& tiers,
                          const DexFilter& active) {
  _closing = false;
  _finished = false;
  // Must be set before the options are added, because `add_option` compares each filter with it to
  // choose the pressed one.
  _active = active;
  _pending_clear = false;
  for (DexFilterOptionButton* option : _options) {
    // Old options leave the group first, so a pressed one from the last opening no longer counts
    // as the group's pressed button.
    option->set_button_group(nullptr);
    option->parent()->remove_child(option);
  }
  _options.clear();
  const GameDatabase* db = GameDatabase::find();
  for (const std::string& id : type_ids) {
    const TypeRef type = db ? db->get_type_by_id(id) : nullptr;
    // An id the database does not know gets no option. If none is known, or there is no database,
    // the type section is hidden below.
    if (!type) continue;
    add_option(*_type_flow, type->bg_texture, type->name_key, DexFilter::type(id));
  }
  for (int tier : tiers) {
    // Only the look is clamped: tier 3 uses row 2, and tier 9 would show row 5, but the filter
    // keeps the tier it was given.
    const int row = std::clamp(tier - 1, 0, 5);
    add_option(*_rarity_flow, DescriptionBox::rarity_plate_texture(row), RARITY_KEYS[static_cast<size_t>(row)],
               DexFilter::rarity(tier));
  }
  _type_section->set_visible(_type_flow->child_count() > 0);
  _rarity_section->set_visible(_rarity_flow->child_count() > 0);
  set_visible(true);
  if (_open_sfx)
    if (AudioManager* audio = AudioManager::find()) audio->play(_open_sfx);
  _player->play_from_start("show");
  // Puts the animation at its first keys, scale 0.9 and alpha 0, as the popup appears.
  _player->seek(0, true);
  // The task receives the number of this opening and compares it after each wait.
  finish_layout(++_generation).detach();
}

void DexFilterPopup::add_option(HFlowContainer& flow, const std::string& plate, const std::string& key,
                                const DexFilter& filter) {
  auto* option = flow.make_child<DexFilterOptionButton>();
  // The number runs on across both flows: after four type options the first rarity option is
  // `Option4`.
  option->set_name("Option" + std::to_string(_options.size()));
  option->populate(plate, key);
  option->set_button_group(_group);
  option->filter = filter;
  option->set_meta("filter_kind", static_cast<int64_t>(filter.kind));
  option->set_meta("filter_value", filter.kind == DexFilterKind::TYPE ? Variant(filter.type_id)
                                                                      : Variant(static_cast<int64_t>(filter.tier)));
  // Set before the signal is connected and without emitting, so opening the popup does not report
  // a filter change.
  if (filter == _active && filter.kind != DexFilterKind::NONE) option->set_pressed_no_signal(true);
  option->toggled.connect([this, option](bool pressed) { on_option_toggled(option, pressed); });
  _options.push_back(option);
}

// Handles a switch from A to B in either order. If A is released first, the clear is only pending,
// and B's press cancels it and emits B. If B is pressed first, `_active` is already B when A's
// release arrives, so that release is ignored. Either way listeners get B once and no empty filter
// in between.
void DexFilterPopup::on_option_toggled(DexFilterOptionButton* option, bool pressed) {
  if (pressed) {
    _active = option->filter;
    _pending_clear = false;
    filter_changed.emit(_active);
    return;
  }
  if (option->filter != _active) return;
  _pending_clear = true;
  NodeRef<DexFilterPopup> self(this);
  // Deferring gives the press of another option time to arrive. Without a tree there is nothing to
  // defer to, so the check runs at once.
  if (SceneTree* t = tree())
    t->call_deferred([self] {
      if (self) self->confirm_release();
    });
  else
    confirm_release();
}

void DexFilterPopup::confirm_release() {
  // A press, `sync_active` or a new opening since the release has reset the flag, and the clear is
  // dropped.
  if (!_pending_clear) return;
  _pending_clear = false;
  if (_group->pressed_button() != nullptr) return;
  _active = DexFilter::none();
  filter_changed.emit(_active);
}

// Takes over a filter set elsewhere. No signal is emitted, so a listener of `filter_changed` can
// call this without starting a loop. A filter of kind NONE releases all options.
void DexFilterPopup::sync_active(const DexFilter& active) {
  _active = active;
  _pending_clear = false;
  for (DexFilterOptionButton* option : _options)
    option->set_pressed_no_signal(active.kind != DexFilterKind::NONE && option->filter == active);
}

void DexFilterPopup::close() {
  if (!visible()) return;
  _closing = true;
  // Makes a `finish_layout` still waiting give up, even if the popup is opened again before it
  // wakes.
  ++_generation;
  set_visible(false);
  _ring->hide_selector();
}

Task<> DexFilterPopup::finish_layout(uint64_t generation) {
  // Ties the detached task to this node's lifetime, as it waits across frames while using members.
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (t == nullptr) co_return;
  // The flows settle their rows over two frames; the focus needs them placed.
  co_await wait_frames(*t, 2);
  // Visibility alone is not enough: open, close and open again makes generations 1, 2 and 3, and
  // the first task would find the popup visible. Its 1 differs from 3, so it stops.
  if (!is_visible_in_tree() || generation != _generation) co_return;
  fit_panel();
  // `fit_panel` has just moved the panel's edges; one more frame lets the layout follow before
  // `wire_focus` reads positions.
  co_await wait_frames(*t, 1);
  if (!is_visible_in_tree() || generation != _generation) co_return;
  wire_focus();
  _finished = true;
  if (controller_in_use()) seed_focus();
}

// Centres the panel on its content height: offsets of -160 and 160 give a width of 320, and a
// height of 180 gives -90 and 90 with the pivot at (160, 90).
void DexFilterPopup::fit_panel() {
  const double width = _panel->offset(SIDE_RIGHT) - _panel->offset(SIDE_LEFT);
  const double h = _panel->combined_minimum_size().y;
  _panel->set_offset(SIDE_TOP, -h / 2);
  _panel->set_offset(SIDE_BOTTOM, h / 2);
  _panel->set_pivot_offset({width / 2, h / 2});
}

void DexFilterPopup::wire_focus() {
  std::vector<std::vector<Control*>> rows;
  // Each flow is split into rows by itself, because positions are relative to the parent: the
  // first rows of both flows could have the same top and would merge. Type rows come first, so
  // moving down leads on into the rarities.
  for (HFlowContainer* flow : {_type_flow, _rarity_flow}) {
    std::vector<Control*> in_flow;
    for (DexFilterOptionButton* option : _options)
      if (option->parent() == flow) in_flow.push_back(option);
    for (auto& row : rows_from_positions(in_flow)) rows.push_back(std::move(row));
  }
  focus_stays(*_close);
  if (!rows.empty()) focus_to(*_close, SIDE_BOTTOM, *rows.front().front());
  // Moving to a shorter row lands on its last option: from column 3 to a row of two gives index 1.
  auto at = [](const std::vector<Control*>& row, size_t c) { return row[std::min(c, row.size() - 1)]; };
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      Control& option = *rows[r][c];
      // Comes before the links, so that a side without a neighbour keeps what this call set.
      focus_stays(option);
      if (c > 0) focus_to(option, SIDE_LEFT, *rows[r][c - 1]);
      if (c + 1 < rows[r].size()) focus_to(option, SIDE_RIGHT, *rows[r][c + 1]);
      // Every option of the top row leads up to the close button, whose way down leads to the
      // first of them.
      focus_to(option, SIDE_TOP, r == 0 ? static_cast<Control&>(*_close) : *at(rows[r - 1], c));
      if (r + 1 < rows.size()) focus_to(option, SIDE_BOTTOM, *at(rows[r + 1], c));
    }
}

void DexFilterPopup::seed_focus() {
  if (!visible()) return;
  Control* target = _close;
  for (DexFilterOptionButton* option : _options)
    if (option->is_pressed()) {
      target = option;
      break;
    }
  if (target == _close && !_options.empty()) target = _options.front();
  target->grab_focus();
}

bool DexFilterPopup::handle_input(const InputEvent& event) {
  // While closed, the cancel action is left for other handlers.
  if (!is_open()) return false;
  if (gui()->actions().is_action_pressed(event, "ui_cancel")) {
    close_requested.emit();
    return true;
  }
  return false;
}

void DexFilterPopup::process(double) {
  if (!visible() || !controller_in_use()) {
    _ring->hide_selector();
    return;
  }
  const Gui* g = gui();
  Control* focused = g ? g->focus_owner() : nullptr;
  bool inside = false;
  // Walks up from the focused control to see whether it lies in the panel. With no focus the loop
  // does not run, and the focus counts as outside.
  for (const Node* n = focused; n != nullptr; n = n->parent())
    if (n == _panel) inside = true;
  if (inside) {
    _ring->follow(focused);
  } else {
    _ring->hide_selector();
    // In controller mode, focus that strayed is brought back on the next frame. This waits for
    // `_finished`, since before that the options are not yet linked.
    if (_finished) seed_focus();
  }
}

}  // namespace kelvari
