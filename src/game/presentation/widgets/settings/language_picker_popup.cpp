/*
 * Shows a scrolling list of language buttons and reports a press as a signal carrying the language
 * code. Neither a choice nor a close request hides the popup, so the owner has to call close. Each
 * showing sizes the controls for touch or desktop and starts a frame countdown, and process
 * scrolls to the stored language when it runs out. With a controller in use, process also keeps
 * the selector ring on the focused control and pulls focus back when it leaves the popup.
 */
#include "game/presentation/widgets/settings/language_picker_popup.h"

#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"

namespace kelvari {

const NodeClass& LanguagePickerPopup::static_class() {
  static const NodeClass cls = NodeClass::define<LanguagePickerPopup>("LanguagePickerPopup", [](NodeClass&) {});
  return cls;
}

namespace {

// A missing manager, section or key, or a value that is not a string, gives "" instead of an
// error.
std::string stored_language() {
  const SettingsManager* s = SettingsManager::find();
  if (!s) return "";
  const Dict* game = dict_get(s->settings, "game");
  const Dict* v = game ? dict_get(*game, "language") : nullptr;
  return v && v->is_string() ? v->get<std::string>() : "";
}

}  // namespace

std::string LanguagePickerPopup::native_name(std::string_view code) {
  for (const auto& n : LANGUAGE_NAMES)
    if (n.code == code) return std::string(n.text);
  return "";
}

LanguagePickerPopup::LanguagePickerPopup() {
  set_name("LanguagePickerPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The root ignores the mouse; the full-size backdrop does the blocking, and its hook sees the
  // clicks that land outside the panel.
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  _backdrop = make_child<ColorRect>();
  _backdrop->set_name("Backdrop");
  _backdrop->set_color({0, 0, 0, 0.5});
  _backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _backdrop->set_mouse_filter(MouseFilter::STOP);
  _backdrop->add_input_hook([this](const InputEvent& e) { return backdrop_input(e); });
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* column = add_margined_column(*_panel, 8, 6);
  auto* header = column->make_child<HBoxContainer>();
  header->set_name("Header");
  auto* title = header->make_child<Label>("ui.settings.language");
  title->set_name("Title");
  title->set_h_size_flags(SIZE_EXPAND_FILL);
  title->set_vertical_alignment(VAlign::CENTER);
  _close = header->make_child<Button>("ui.settings.close_symbol");
  _close->set_name("CloseButton");
  _close->set_focus_mode(FocusMode::ALL);
  _close->pressed.connect([this] { close_requested.emit(); });
  _scroll = column->make_child<ScrollContainer>("List");
  _scroll->set_custom_minimum_size({220, 220});
  _scroll->set_horizontal_scroll_mode(ScrollContainer::ScrollMode::DISABLED);
  _scroll->set_follow_focus(true);
  auto* list = _scroll->make_child<VBoxContainer>();
  list->set_name("Rows");
  list->set_h_size_flags(SIZE_EXPAND_FILL);
  list->add_theme_constant_override("separation", 2);
  for (const auto& lang : SettingsManager::SUPPORTED_LANGUAGES) {
    auto* row = list->make_child<Button>();
    row->set_name(std::string(lang));
    const std::string name = native_name(lang);
    // The row text is a finished name and not a translation key like the title's.
    row->set_auto_translate(false);
    // A supported code without an entry in LANGUAGE_NAMES shows the code itself, so the row is
    // never blank.
    row->set_text(name.empty() ? std::string(lang) : name);
    row->set_focus_mode(FocusMode::ALL);
    // Presses go on to the list too, so a finger that starts on a row still scrolls it.
    row->set_mouse_filter(MouseFilter::PASS);
    // The handler captures its own copy of the code, since it runs long after this loop has ended.
    const std::string code(lang);
    row->pressed.connect([this, code] { language_selected.emit(code); });
    _rows.push_back(row);
  }
  // Sideways moves stay on the row. With three rows, index 0 leads up to the close button, index 2
  // stops at the bottom, and index 1 gets no vertical neighbour here.
  for (size_t i = 0; i < _rows.size(); ++i) {
    Button* row = _rows[i];
    row->set_focus_neighbor(SIDE_LEFT, ".");
    row->set_focus_neighbor(SIDE_RIGHT, ".");
    if (i == 0) row->set_focus_neighbor(SIDE_TOP, row->path_to(_close));
    if (i + 1 == _rows.size()) row->set_focus_neighbor(SIDE_BOTTOM, ".");
  }
  // Calling front() requires at least one supported language.
  _close->set_focus_neighbor(SIDE_BOTTOM, _close->path_to(_rows.front()));
  _ring = make_child<MenuSelector>();
  _ring->set_z_index(1);
  _ring->hide_selector();
  set_visible(false);
}

void LanguagePickerPopup::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui()) _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void LanguagePickerPopup::on_exit_tree() {
  _handler.disconnect();
  Control::on_exit_tree();
}

Button* LanguagePickerPopup::row_for(std::string_view code) const {
  // Rows were added one per code in this same order, so a code's index is also its row's index.
  // Sorting or filtering _rows alone would break the match.
  for (size_t i = 0; i < SettingsManager::SUPPORTED_LANGUAGES.size(); ++i)
    if (SettingsManager::SUPPORTED_LANGUAGES[i] == code) return _rows[i];
  return nullptr;
}

void LanguagePickerPopup::play_show_animation() {
  set_visible(true);
  _backdrop_pressed = false;
  const bool touch = touch_mode();
  // Sizes are set on each showing because the input mode can change between showings.
  for (Button* row : _rows) row->set_custom_minimum_size({0, touch ? TOUCH_ROW_HEIGHT : DESKTOP_ROW_HEIGHT});
  _close->set_custom_minimum_size(touch ? Vec2{TOUCH_CLOSE_SIZE, TOUCH_CLOSE_SIZE}
                                        : Vec2{DESKTOP_CLOSE_HEIGHT, DESKTOP_CLOSE_HEIGHT});
  _panel->set_pivot_offset(_panel->size() * 0.5);
  // The rows are laid out by then, so scrolling to one lands where it should.
  _reveal_in = REVEAL_DELAY_FRAMES;
}

void LanguagePickerPopup::close() {
  set_visible(false);
  _backdrop_pressed = false;
  // Drops a reveal that is still pending from this showing.
  _reveal_in = 0;
  _ring->hide_selector();
}

void LanguagePickerPopup::reveal_current() {
  Button* row = row_for(stored_language());
  if (!row) return;
  _scroll->ensure_control_visible(row);
  if (controller_in_use()) row->grab_focus();
}

void LanguagePickerPopup::process(double) {
  // A countdown of 2 drops to 1 on the first frame and reaches 0 on the second, which reveals the
  // row. At 0 the first test fails, so the reveal does not repeat.
  if (_reveal_in > 0 && --_reveal_in == 0 && visible()) reveal_current();
  if (!visible() || !controller_in_use()) {
    _ring->hide_selector();
    return;
  }
  // Until the reveal has run, focus is left alone, so the branch below does not scroll to a row
  // too early.
  if (_reveal_in > 0) return;
  const Gui* g = gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  if (focus && is_ancestor_of(focus)) {
    _ring->follow(focus);
  } else {
    _ring->hide_selector();
    // Covers a controller picked up while the popup is open: the current row takes focus now, and
    // the ring follows it on a later frame.
    reveal_current();
  }
}

bool LanguagePickerPopup::handle_input(const InputEvent& e) {
  if (!is_visible_in_tree()) return false;
  const Gui* g = gui();
  if (g && g->actions().is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    close_requested.emit();
    return true;
  }
  return false;
}

bool LanguagePickerPopup::backdrop_input(const InputEvent& e) {
  if (!e.is_mouse_button(MouseButton::LEFT)) return false;
  // Outside touch mode a left click on the backdrop is swallowed without closing the popup.
  if (!touch_mode()) return true;
  if (e.pressed) {
    _backdrop_pressed = true;
  } else if (_backdrop_pressed) {
    _backdrop_pressed = false;
    close_requested.emit();
  }
  return true;
}

}  // namespace kelvari
