/*
 * Builds a modal card that asks for one typed phrase and takes it through showing, answering and a
 * short fade. Text changes set whether Confirm is available, while submitting, button presses and
 * pad events lead to an answer. Both answers start the same countdown, which process runs down
 * before hiding the card and emitting closed. The _hiding flag is shared by these paths and blocks
 * a second answer during the fade. The constructor leaves the card invisible, so
 * play_show_animation has to be called to open it.
 */
#include "game/presentation/widgets/settings/endless_enable_prompt.h"

#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/services/platform_client.h"

namespace kelvari {

const NodeClass& EndlessEnablePrompt::static_class() {
  static const NodeClass cls = NodeClass::define<EndlessEnablePrompt>("EndlessEnablePrompt", [](NodeClass&) {});
  return cls;
}

EndlessEnablePrompt::EndlessEnablePrompt() {
  set_name("EndlessEnablePrompt");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The menu behind takes no clicks while the prompt shows.
  set_mouse_filter(MouseFilter::STOP);
  set_focus_scope(true);
  // The menu behind dims, so its own buttons read as out of reach, not as the prompt's.
  auto* cover = make_child<ColorRect>();
  cover->set_name("Cover");
  cover->set_color({0, 0, 0, 0.6});
  cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The cover is only paint; the prompt's own STOP filter is what ends the clicks.
  cover->set_mouse_filter(MouseFilter::IGNORE);
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* column = add_margined_column(*_panel, 10, 6);
  auto* title = column->make_child<Label>("ui.settings.endless_prompt.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  auto* body = column->make_child<Label>("ui.settings.endless_prompt.body");
  body->set_name("Body");
  body->set_autowrap(true);
  body->set_horizontal_alignment(HAlign::CENTER);
  body->set_custom_minimum_size({240, 0});
  // The phrase is the same in every language.
  _phrase = column->make_child<Label>(REQUIRED_PHRASE);
  _phrase->set_name("Phrase");
  _phrase->set_auto_translate(false);
  _phrase->set_horizontal_alignment(HAlign::CENTER);
  _field = column->make_child<LineEdit>("PhraseEdit");
  // The limit must be at least as long as REQUIRED_PHRASE, or is_ready could never become true.
  _field->set_max_length(MAX_LENGTH);
  _field->set_focus_mode(FocusMode::ALL);
  _field->set_custom_minimum_size({200, 24});
  auto* row = column->make_child<HBoxContainer>();
  row->set_name("Buttons");
  row->set_h_size_flags(SIZE_SHRINK_CENTER);
  row->add_theme_constant_override("separation", 12);
  _cancel = row->make_child<Button>("ui.cancel.label");
  _cancel->set_name("CancelButton");
  _confirm = row->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  for (Button* b : {_cancel, _confirm}) b->set_custom_minimum_size({96, 28});
  _cancel->set_focus_mode(FocusMode::ALL);

  // The path "." names the control itself, so focus stays put in that direction. Cancel's right
  // side is left out here because update_confirm sets it as Confirm becomes available or not.
  _field->set_focus_neighbor(SIDE_TOP, ".");
  _field->set_focus_neighbor(SIDE_BOTTOM, _field->path_to(_cancel));
  _cancel->set_focus_neighbor(SIDE_TOP, _cancel->path_to(_field));
  _cancel->set_focus_neighbor(SIDE_BOTTOM, ".");
  _cancel->set_focus_neighbor(SIDE_LEFT, ".");
  _confirm->set_focus_neighbor(SIDE_TOP, _confirm->path_to(_field));
  _confirm->set_focus_neighbor(SIDE_BOTTOM, ".");
  _confirm->set_focus_neighbor(SIDE_LEFT, _confirm->path_to(_cancel));
  _confirm->set_focus_neighbor(SIDE_RIGHT, ".");

  _field->text_changed.connect([this](const std::string&) { update_confirm(); });
  _field->text_submitted.connect([this](const std::string&) { try_confirm(); });
  _field->focus_entered.connect([this] { open_gamepad_keyboard(); });
  _confirm->pressed.connect([this] { try_confirm(); });
  _cancel->pressed.connect([this] { cancel(); });
  // No text has changed yet, so this call gives Confirm its initial disabled state.
  update_confirm();
  set_visible(false);
}

void EndlessEnablePrompt::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_controller_event(e); });
}

void EndlessEnablePrompt::on_exit_tree() {
  _handler.disconnect();
  Control::on_exit_tree();
}

void EndlessEnablePrompt::play_show_animation() {
  // Clears what the last showing left behind. Opening during a fade also ends that fade, because
  // process does nothing once _hiding is false.
  _field->set_text("");
  _hiding = false;
  _hide_left = 0;
  set_modulate({1, 1, 1, 1});
  update_confirm();
  set_visible(true);
  // Focus comes after the state and visibility are set: gaining it runs open_gamepad_keyboard,
  // which returns early while the prompt is invisible or hiding.
  _field->grab_focus();
}

void EndlessEnablePrompt::update_confirm() {
  // The match is exact, so a different case or an extra space keeps Confirm disabled.
  const bool typed = is_ready();
  _confirm->set_disabled(!typed);
  _confirm->set_focus_mode(typed ? FocusMode::ALL : FocusMode::NONE);
  // Confirm can lose its availability while focused, and a pad would then be left on a control
  // that no longer takes focus.
  if (!typed && _confirm->has_focus()) _field->grab_focus();
  _cancel->set_focus_neighbor(SIDE_RIGHT, typed ? _cancel->path_to(_confirm) : ".");
}

void EndlessEnablePrompt::try_confirm() {
  // One answer per showing: a second press while it hides says nothing more.
  if (_hiding || !visible() || !is_ready()) return;
  // Sent before the fade begins, so listeners hear it while the card is still visible; closed
  // follows after the countdown.
  confirmed.emit();
  start_hide();
}

// Emits nothing itself. The owner tells a cancel from a confirm by closed arriving without
// confirmed before it.
void EndlessEnablePrompt::cancel() {
  if (_hiding || !visible()) return;
  start_hide();
}

void EndlessEnablePrompt::start_hide() {
  _hiding = true;
  _hide_left = HIDE_SECONDS;
}

void EndlessEnablePrompt::process(double delta) {
  if (!_hiding) return;
  _hide_left -= delta;
  // Opacity follows the time left: with 0.15 s in total, a first frame of 0.05 s leaves 0.10 s and
  // an alpha of about 0.67. The clamp keeps a long frame from giving a negative alpha.
  set_modulate({1, 1, 1, std::max(0.0, _hide_left / HIDE_SECONDS)});
  // The small tolerance treats a rounding remainder as finished instead of spending another frame
  // on it.
  if (_hide_left > 1e-9) return;
  _hiding = false;
  set_visible(false);
  set_modulate({1, 1, 1, 1});
  // Emitted last, so a listener that reopens the prompt at once does not have its new state
  // overwritten here.
  closed.emit();
}

void EndlessEnablePrompt::open_gamepad_keyboard() {
  if (!platform_client || !visible() || _hiding || !controller_in_use()) return;
  // The keyboard may answer after the prompt is gone, so the callback holds a NodeRef and tests it
  // before touching any member.
  NodeRef<EndlessEnablePrompt> self(this);
  platform_client->show_gamepad_keyboard(Translation::instance().tr("ui.settings.endless_prompt.title"), _field->text(),
                                         MAX_LENGTH, [self](bool submitted, std::string text) {
                                           if (!self) return;
                                           if (submitted) {
                                             self->_field->set_text(std::move(text));
                                             self->update_confirm();
                                           }
                                           // Runs for a dismissed keyboard too; in that case the
                                           // field keeps the text it already had.
                                           self->gamepad_keyboard_dismissed();
                                         });
}

void EndlessEnablePrompt::gamepad_keyboard_dismissed() {
  if (visible() && !_hiding && controller_in_use() && is_ready()) _confirm->grab_focus();
}

bool EndlessEnablePrompt::handle_controller_event(const InputEvent& e) {
  if (!is_visible_in_tree() || !UiNav::is_controller_event(e)) return false;
  // While it hides, the pad has nothing more to say here (and must not reach the menu behind).
  if (_hiding) return true;
  const Gui* g = gui();
  if (g && g->actions().is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    cancel();
    return true;
  }
  Control* focus = g ? g->focus_owner() : nullptr;
  // A pad press made while focus is outside the prompt is spent on bringing focus back to the
  // field, so it does not also act on the control that held it.
  if (!focus || !is_ancestor_of(focus)) {
    _field->grab_focus();
    return true;
  }
  return false;
}

}  // namespace kelvari
