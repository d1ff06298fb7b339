/*
 * Asks the player for a display name and hands it back through a coroutine. prompt() resets and
 * shows the panel, then waits for submitted, which try_confirm() emits after checking the trimmed
 * text; it then starts the fade and waits until process() reports its end through _hidden. Every
 * text change goes through update_confirm(), which keeps the button in step with the rules. With a
 * controller, focusing the field opens the platform's keyboard, and its result comes back through
 * the same check.
 */
#include "game/presentation/widgets/title/name_entry_prompt.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "engine/text/utf8.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/services/platform_client.h"

namespace kelvari {

const NodeClass& NameEntryPrompt::static_class() {
  static const NodeClass cls = NodeClass::define<NameEntryPrompt>("NameEntryPrompt", [](NodeClass&) {});
  return cls;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// Characters a shown name must not carry: controls, and the marks that turn
// the reading direction of what follows.
bool is_refused(char32_t c) {
  // The first range is the C0 controls, the second DEL and the C1 controls. The lines below cover
  // the Unicode direction marks, then the embeddings and overrides, then the isolates.
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c == 0x061c || c == 0x200e || c == 0x200f) return true;
  if (c >= 0x202a && c <= 0x202e) return true;
  if (c >= 0x2066 && c <= 0x2069) return true;
  return false;
}
}  // namespace

NameEntryPrompt::NameEntryPrompt() {
  set_name("NameEntryPrompt");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  set_focus_scope(true);
  add_screen_shade(*this, "Backdrop", {0, 0, 0, 0.6});
  _panel = make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->set_custom_minimum_size({280, 0});
  auto* column = add_margined_column(*_panel, 10, 8);
  auto* title = column->make_child<Label>("ui.name_entry.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  _field = column->make_child<LineEdit>("NameEdit");
  _field->set_max_length(MAX_LENGTH);
  _field->set_focus_mode(FocusMode::ALL);
  _field->set_custom_minimum_size({240, 26});
  _field->set_placeholder(PLACEHOLDER_KEY);
  _hint = column->make_child<Label>();
  _hint->set_name("Hint");
  // prompt() sets text that is already translated and filled in, so it must not be looked up as a
  // key again.
  _hint->set_auto_translate(false);
  _hint->set_autowrap(true);
  _hint->set_horizontal_alignment(HAlign::CENTER);
  _hint->set_custom_minimum_size({240, 0});
  _confirm = column->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _confirm->set_h_size_flags(SIZE_SHRINK_CENTER);
  _confirm->set_custom_minimum_size({96, 28});

  // Up and down link the field and the button; the other sides point back to the control itself,
  // so a pad cannot leave the pair. The paths need both controls to be in the column already.
  _field->set_focus_neighbor(SIDE_BOTTOM, _field->path_to(_confirm));
  _field->set_focus_neighbor(SIDE_TOP, ".");
  _field->set_focus_neighbor(SIDE_LEFT, ".");
  _field->set_focus_neighbor(SIDE_RIGHT, ".");
  _confirm->set_focus_neighbor(SIDE_TOP, _confirm->path_to(_field));
  _confirm->set_focus_neighbor(SIDE_BOTTOM, ".");
  _confirm->set_focus_neighbor(SIDE_LEFT, ".");
  _confirm->set_focus_neighbor(SIDE_RIGHT, ".");

  _field->text_changed.connect([this](const std::string&) { update_confirm(); });
  _field->text_submitted.connect([this](const std::string&) { try_confirm(); });
  // Any focus gain tries to open the keyboard; the checks in open_gamepad_keyboard() decide
  // whether it does.
  _field->focus_entered.connect([this] { open_gamepad_keyboard(); });
  _confirm->pressed.connect([this] { try_confirm(); });
  update_confirm();
  set_visible(false);
}

void NameEntryPrompt::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_controller_event(e); });
}

void NameEntryPrompt::on_exit_tree() {
  _handler.disconnect();
  Control::on_exit_tree();
}

std::string NameEntryPrompt::trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  // For " Al " b stops at 1 and e at 3, which gives "Al". Text made only of blanks leaves b equal
  // to e and gives an empty string.
  return std::string(text.substr(b, e - b));
}

bool NameEntryPrompt::is_valid_name(std::string_view text) {
  // Decoding first makes the limits count code points, not bytes: 16 characters of three bytes
  // each are 48 bytes and still pass.
  const std::u32string chars = utf8_decode(trimmed(text));
  const auto n = static_cast<int>(chars.size());
  if (n < MIN_LENGTH || n > MAX_LENGTH) return false;
  return std::none_of(chars.begin(), chars.end(), is_refused);
}

std::string NameEntryPrompt::fill_hint(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at + 2)) ++count;
  // A translation with any other number of places is shown as it is rather than half filled.
  if (count != 2) return text;
  std::string out = text;
  const size_t first = out.find("%d");
  out.replace(first, 2, std::to_string(MIN_LENGTH));
  // The search starts at the number just written, which holds no "%d", so it finds the second
  // place: "%d-%d" becomes "2-%d" and then "2-16". The lower limit is filled in first, so
  // translations must name it first.
  out.replace(out.find("%d", first), 2, std::to_string(MAX_LENGTH));
  return out;
}

void NameEntryPrompt::update_confirm() {
  const bool valid = is_valid_name(_field->text());
  _confirm->set_disabled(!valid);
  // A disabled button also gives up its focus mode, so pad navigation does not land on it.
  _confirm->set_focus_mode(valid ? FocusMode::ALL : FocusMode::NONE);
  if (!valid && _confirm->has_focus()) _field->grab_focus();
}

void NameEntryPrompt::try_confirm() {
  if (!visible() || _hiding) return;
  const std::string name = trimmed(_field->text());
  // Needed although the button is disabled for bad names, because submitting from the field also
  // comes here. A refused name leaves the prompt open.
  if (!is_valid_name(name)) return;
  submitted.emit(name);
}

void NameEntryPrompt::apply_text_style() {
  // The large description style of the current language, so the field draws its characters.
  const std::shared_ptr<Theme> theme = shared_theme(TEXT_THEME);
  const Color colour = theme->color("Label", "font_color").value_or(Color{1, 1, 1, 1});
  // Font and size are replaced only if the theme has them; otherwise the field keeps its own.
  if (auto font = theme->font("Label", "font")) _field->add_theme_font_override("font", *font);
  if (auto size = theme->font_size("Label", "font_size")) _field->add_theme_font_size_override("font_size", *size);
  _field->add_theme_color_override("font_color", colour);
  _field->add_theme_color_override("caret_color", colour);
  _field->add_theme_color_override("font_placeholder_color", {colour.r, colour.g, colour.b, PLACEHOLDER_ALPHA});
}

void NameEntryPrompt::place_panel() {
  const Vec2 screen = size();
  const Vec2 min = _panel->combined_minimum_size();
  // Takes the larger of the minimum and current size, so the panel can grow with its content but
  // is not shrunk here.
  const Vec2 panel_size{std::max(min.x, _panel->size().x), std::max(min.y, _panel->size().y)};
  const SettingsManager* settings = SettingsManager::find();
  const bool touch = settings && settings->is_touch_mode();
  // In touch mode the panel sits near the top; otherwise it is centred. On a 640 by 360 screen a
  // 280 by 120 panel lands at 180, 120.
  const double y = touch ? TOUCH_PANEL_TOP : (screen.y - panel_size.y) / 2;
  _panel->set_rect({{(screen.x - panel_size.x) / 2, y}, panel_size});
  _panel->set_pivot_offset(panel_size * 0.5);
}

Task<std::string> NameEntryPrompt::prompt() {
  co_await owned_by(lifetime());
  apply_text_style();
  _hint->set_text(fill_hint(tr(HINT_KEY)));
  _field->set_text("");
  // Called directly so that the button is disabled for the emptied field even if set_text() does
  // not raise text_changed.
  update_confirm();
  place_panel();
  _hiding = false;
  _anim_left = ANIMATION_SECONDS;
  _panel->set_scale({0.9, 0.9});
  set_modulate({1, 1, 1, 1});
  set_visible(true);
  // Must come after _hiding is cleared and the prompt is visible, or open_gamepad_keyboard() would
  // refuse to open.
  _field->grab_focus();
  const std::string name = co_await submitted.next();
  // From here try_confirm() ignores further input, and process() fades out instead of scaling up.
  _hiding = true;
  _anim_left = ANIMATION_SECONDS;
  co_await _hidden.next();
  co_return name;
}

void NameEntryPrompt::process(double delta) {
  // Placed anew on each frame while open, so a change of screen size, content or touch mode is
  // followed. During the fade the panel stays where it is.
  if (visible() && !_hiding) place_panel();
  if (_anim_left <= 0) return;
  _anim_left = std::max(0.0, _anim_left - delta);
  const double t = 1.0 - _anim_left / ANIMATION_SECONDS;
  if (_hiding) {
    set_modulate({1, 1, 1, 1.0 - t});
    if (_anim_left <= 0) {
      _hiding = false;
      set_visible(false);
      set_modulate({1, 1, 1, 1});
      // Sent after the prompt is hidden and its opacity restored, so the caller of prompt() gets
      // the name once the panel is gone.
      _hidden.emit();
    }
  } else {
    _panel->set_scale({0.9 + 0.1 * t, 0.9 + 0.1 * t});
  }
}

void NameEntryPrompt::open_gamepad_keyboard() {
  if (!platform_client || !visible() || _hiding || !controller_in_use()) return;
  // The keyboard may answer after the prompt has been freed, so the callback holds a checked
  // reference instead of this.
  NodeRef<NameEntryPrompt> self(this);
  platform_client->show_gamepad_keyboard(tr("ui.name_entry.title"), _field->text(), MAX_LENGTH,
                                         [self](bool done, std::string text) {
                                           if (!self) return;
                                           // A cancelled keyboard leaves the typed text as it was.
                                           if (done) self->_field->set_text(std::move(text));
                                           // Must run before gamepad_keyboard_dismissed(), which
                                           // reads the button's disabled state to decide whether
                                           // to focus it.
                                           self->update_confirm();
                                           self->gamepad_keyboard_dismissed();
                                         });
}

void NameEntryPrompt::gamepad_keyboard_dismissed() {
  // With a valid name the next press can confirm. With an invalid one focus is left where it is.
  if (visible() && !_hiding && controller_in_use() && !_confirm->disabled()) _confirm->grab_focus();
}

bool NameEntryPrompt::handle_controller_event(const InputEvent& e) {
  if (!is_visible_in_tree() || !UiNav::is_controller_event(e)) return false;
  // Controller input is swallowed during the fade, so it acts neither on the prompt nor on what
  // lies below.
  if (_hiding) return true;
  const Gui* g = gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  // If focus is missing or outside the prompt, this event only returns it to the field, which may
  // open the keyboard as well.
  if (!focus || !is_ancestor_of(focus)) {
    _field->grab_focus();
    return true;
  }
  return false;
}

}  // namespace kelvari
