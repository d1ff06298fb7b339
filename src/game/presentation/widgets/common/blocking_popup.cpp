/*
 * Shows a modal message over the whole screen with a dismiss and a quit button, and keeps
 * controller input to itself while visible. The constructor builds the hidden widget tree once;
 * show_message then refills it for each message and queues the focus grab. Controller events come
 * through a handler registered while the popup is in the tree, which moves focus between the
 * visible buttons or activates one. Dismissing is reported through a signal and quitting through a
 * close request to the OS services.
 */
#include "game/presentation/widgets/common/blocking_popup.h"

#include "engine/core/os/os_services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {

const NodeClass& BlockingPopup::static_class() {
  static const NodeClass cls = NodeClass::define<BlockingPopup>("BlockingPopup", bind_scene_widget_members);
  return cls;
}

BlockingPopup::BlockingPopup() {
  set_name("BlockingPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The whole screen: nothing behind it takes a click while it shows.
  set_mouse_filter(MouseFilter::STOP);
  set_focus_scope(true);
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->set_theme_type_variation("PopupPanel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  // Only the width is given a minimum; a height of 0 leaves it to the content.
  _panel->set_custom_minimum_size({PANEL_WIDTH, 0});
  auto* margin = _panel->make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  auto* column = margin->make_child<VBoxContainer>();
  column->add_theme_constant_override("separation", 8);
  _title = column->make_child<Label>();
  _title->set_name("Title");
  _title->set_theme_type_variation("PopupTitle");
  _title->set_horizontal_alignment(HAlign::CENTER);
  _title->set_autowrap(true);
  _body = column->make_child<Label>();
  _body->set_name("Body");
  _body->set_horizontal_alignment(HAlign::CENTER);
  _body->set_autowrap(true);
  auto* row = column->make_child<HBoxContainer>();
  row->set_name("Buttons");
  row->add_theme_constant_override("separation", 12);
  row->set_h_size_flags(SIZE_SHRINK_CENTER);
  _dismiss = row->make_child<Button>(DEFAULT_DISMISS_LABEL);
  _dismiss->set_name("DismissButton");
  _quit = row->make_child<Button>(QUIT_LABEL);
  _quit->set_name("QuitButton");
  for (Button* b : {_dismiss, _quit}) {
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({96, 28});
    // Focus never moves sideways out of the popup.
    b->set_focus_neighbor(SIDE_LEFT, ".");
    b->set_focus_neighbor(SIDE_RIGHT, ".");
  }
  // Up and down both lead to the other button, so focus circles between the two.
  for (Side s : {SIDE_TOP, SIDE_BOTTOM}) {
    _dismiss->set_focus_neighbor(s, "../QuitButton");
    _quit->set_focus_neighbor(s, "../DismissButton");
  }
  _dismiss->set_focus_next("../QuitButton");
  _dismiss->set_focus_previous("../QuitButton");
  _quit->set_focus_next("../DismissButton");
  _quit->set_focus_previous("../DismissButton");
  _dismiss->pressed.connect([this] { press_dismiss(); });
  _quit->pressed.connect([this] { press_quit(); });
  // The ring is created further down. These handlers read _ring only when they run, so no button
  // may gain or lose focus before the constructor has made it.
  for (Button* b : {_dismiss, _quit}) {
    b->focus_entered.connect([this, b] { follow_focus(b); });
    b->focus_exited.connect([this] { _ring->hide_selector(); });
  }
  // The ring lives beside the panel and draws one layer above it.
  _ring = make_child<MenuSelector>();
  _ring->set_z_index(1);
  set_visible(false);
}

void BlockingPopup::on_enter_tree() {
  Control::on_enter_tree();
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_controller_event(e); }, InputStage::INPUT);
}

void BlockingPopup::on_exit_tree() {
  // The handler captures this, so it is dropped on leaving the tree and registered again on the
  // next entry.
  _input_handler = {};
  Control::on_exit_tree();
}

void BlockingPopup::show_message(const std::string& title_text, const std::string& body_text, bool can_dismiss,
                                 const std::string& dismiss_label, bool show_quit, TextSource source) {
  // Text from outside is shown literally; with translation left on, it could be taken for a key.
  // Both flags are set on each call, so one message's choice does not carry over to the next.
  const bool literal = source == TextSource::OUTSIDE;
  _title->set_auto_translate(!literal);
  _body->set_auto_translate(!literal);
  _title->set_text(title_text);
  _body->set_text(body_text);
  _dismiss->set_visible(can_dismiss);
  // An empty label falls back to the default, so wording from an earlier message does not linger.
  _dismiss->set_text(dismiss_label.empty() ? DEFAULT_DISMISS_LABEL : dismiss_label);
  _quit->set_visible(show_quit);
  play_widget_show(*this);
  // Focus at the end of the frame, once the buttons are laid out; a newer
  // call replaces this one.
  const uint64_t generation = ++_focus_generation;
  NodeRef<BlockingPopup> self(this);
  if (SceneTree* t = tree())
    t->call_deferred([self, generation, can_dismiss] {
      // Two calls in one frame raise the counter to 1 and then 2; the first deferred grab holds 1,
      // sees 2 and gives up, leaving focus to the second.
      if (!self || self->_focus_generation != generation) return;
      Button* target = can_dismiss ? self->_dismiss : self->_quit;
      // With can_dismiss and show_quit both false there is no visible target, and nothing takes
      // focus.
      if (target->is_visible_in_tree()) target->grab_focus();
    });
}

bool BlockingPopup::is_active() const { return is_inside_tree() && is_visible_in_tree(); }

// Null when neither button holds focus; a hidden button does not count even if it still has it.
Button* BlockingPopup::focused_button() const {
  for (Button* b : {_dismiss, _quit})
    if (b->is_visible_in_tree() && b->has_focus()) return b;
  return nullptr;
}

// Dismiss is tried before quit, so it gets focus when both are showing.
void BlockingPopup::focus_first_visible() {
  for (Button* b : {_dismiss, _quit})
    if (b->is_visible_in_tree()) {
      b->grab_focus();
      return;
    }
}

// The ring marks focus for controller users only; with other input, focus still moves but the ring
// stays hidden.
void BlockingPopup::follow_focus(Button* button) {
  InputManager* input = InputManager::find();
  if (input && input->is_using_controller())
    _ring->follow(button);
  else
    _ring->hide_selector();
}

// Returns false while the popup is hidden or for events that are not from a controller. Every
// other event returns true, even one that changes nothing, such as an unmapped button.
bool BlockingPopup::handle_controller_event(const InputEvent& event) {
  if (!is_active() || !UiNav::is_controller_event(event)) return false;
  Button* focused = focused_button();
  // With no button focused, the event only brings focus back. It activates nothing, so a first
  // accept press cannot trigger a button the player has not seen selected.
  if (!focused) {
    focus_first_visible();
    return true;
  }
  // A button release is claimed without acting, so one press does not count twice.
  if (event.type == InputEventType::PAD_BUTTON && !event.pressed) return true;
  // gui() is used unchecked here because is_active() has already required the popup to be in the
  // tree.
  const ActionMap& actions = gui()->actions();
  if (actions.is_action_pressed(event, "ui_accept")) {
    focused->activate();
    return true;
  }
  if (actions.is_action_pressed(event, "ui_cancel")) {
    // Cancel works as dismiss only while that button is offered; it never quits, and a message
    // that cannot be dismissed just swallows it.
    if (_dismiss->is_visible_in_tree()) press_dismiss();
    return true;
  }
  std::vector<Button*> shown;
  for (Button* b : {_dismiss, _quit})
    if (b->is_visible_in_tree()) shown.push_back(b);
  int step = 0;
  if (actions.is_action_pressed(event, "ui_up"))
    step = -1;
  else if (actions.is_action_pressed(event, "ui_down"))
    step = 1;
  else if (actions.is_action_pressed(event, "ui_left"))
    step = -1;
  else if (actions.is_action_pressed(event, "ui_right"))
    step = 1;
  if (step == 0 || shown.size() < 2) return true;
  const int n = static_cast<int>(shown.size());
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (shown[static_cast<size_t>(i)] == focused) at = i;
  // Adding n keeps the index from going negative: from button 0 of 2, a step of -1 gives (0 - 1 +
  // 2) % 2 = 1, so focus wraps round.
  shown[static_cast<size_t>((at + step + n) % n)]->grab_focus();
  return true;
}

// Gives up focus before telling listeners, and does not hide the popup itself; that is left to
// whoever handles the signal.
void BlockingPopup::press_dismiss() {
  _dismiss->release_focus();
  dismissed.emit();
}

void BlockingPopup::press_quit() {
  // The host's quit path: pending writes (a run save, a just-entered name) are flushed first.
  os_services().notify_close_request();
}

}  // namespace kelvari
