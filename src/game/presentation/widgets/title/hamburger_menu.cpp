/*
 * Builds and runs the title screen's side menu and the credits panel. Both are full-screen
 * controls that start hidden and are animated by process(), which counts _anim_left down from
 * ANIMATION_SECONDS and turns the elapsed share into scale and opacity. In the menu, open() and
 * close() only start the countdown; the last frame of a close hides it and emits closed. In the
 * credits panel closed is a request instead: the panel stays up until hide_popup() runs.
 */
#include "game/presentation/widgets/title/hamburger_menu.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"

namespace kelvari {

const NodeClass& HamburgerMenu::static_class() {
  static const NodeClass cls = NodeClass::define<HamburgerMenu>("HamburgerMenu", [](NodeClass&) {});
  return cls;
}
const NodeClass& CreditsPopup::static_class() {
  static const NodeClass cls = NodeClass::define<CreditsPopup>("CreditsPopup", [](NodeClass&) {});
  return cls;
}

// ---- HamburgerMenu ----

HamburgerMenu::HamburgerMenu() {
  set_name("HamburgerMenu");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  auto* cover = add_screen_shade(*this, "Cover", {0, 0, 0, 0.35});
  // The root ignores the pointer, so the cover has to stop it, or clicks beside the panel would
  // reach the title screen below.
  cover->set_mouse_filter(MouseFilter::STOP);
  cover->gui_event.connect([this](const InputEvent& e) {
    if (is_pointer_release(e)) close();
  });
  _cover = cover;
  _panel = make_child<PanelContainer>();
  _panel->set_name("Panel");
  auto* column = add_margined_column(*_panel, 6, 4);
  // The three tables are read by the same index as _rows, so their entries must keep the order of
  // the Row enum.
  static constexpr std::array<const char*, ROW_COUNT> KEYS = {"ui.hamburger.collection", "ui.hamburger.match_history",
                                                              "ui.hamburger.credits", "ui.hamburger.log_out"};
  static constexpr std::array<const char*, ROW_COUNT> ICONS = {
      "art/ui/title/menu_collection.png", "art/ui/title/menu_match_history.png", "art/ui/title/menu_credits.png",
      "art/ui/title/menu_log_out.png"};
  static constexpr std::array<const char*, ROW_COUNT> NAMES = {"CollectionRow", "MatchHistoryRow", "CreditsRow",
                                                               "LogOutRow"};
  for (int i = 0; i < ROW_COUNT; ++i) {
    Button* b = column->make_child<Button>(KEYS[static_cast<size_t>(i)]);
    b->set_name(NAMES[static_cast<size_t>(i)]);
    b->set_icon(ICONS[static_cast<size_t>(i)]);
    b->set_custom_minimum_size({PANEL_WIDTH - 12, ROW_HEIGHT});
    b->set_focus_mode(FocusMode::ALL);
    _rows[static_cast<size_t>(i)] = b;
  }
  // The dot is a child of the collection row and moves with it. Its left edge is at 150 - 26 =
  // 124, inside the row's right end, and it ignores the pointer so a click on it still presses the
  // row.
  _dot = _rows[COLLECTION]->make_child<ImageRect>("NotificationDot");
  _dot->set_texture(DOT_TEXTURE);
  _dot->set_expand(true);
  _dot->set_mouse_filter(MouseFilter::IGNORE);
  _dot->set_rect({{PANEL_WIDTH - 26, 4}, {8, 8}});
  _dot->set_visible(false);
  // Rows only emit. None of them closes the menu; that takes close() or close_silent().
  _rows[COLLECTION]->pressed.connect([this] { collection_pressed.emit(); });
  _rows[MATCH_HISTORY]->pressed.connect([this] { match_history_pressed.emit(); });
  _rows[CREDITS]->pressed.connect([this] { credits_pressed.emit(); });
  _rows[LOG_OUT]->pressed.connect([this] { log_out_pressed.emit(); });
  // Up and down walk the shown rows; the ends stay.
  for (Button* b : _rows) {
    b->set_focus_neighbor(SIDE_LEFT, ".");
    b->set_focus_neighbor(SIDE_RIGHT, ".");
  }
  _ring = make_child<MenuSelector>("Ring");
  _ring->set_visible(false);
  // The size may still be zero here, which rest_pose() allows for.
  rest_pose();
  set_visible(false);
}

void HamburgerMenu::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_controller_event(e); });
}

void HamburgerMenu::on_exit_tree() {
  // The handler captures this, so it is dropped as the menu leaves the tree and added again on the
  // next entry.
  _handler.disconnect();
  Control::on_exit_tree();
}

void HamburgerMenu::rest_pose() {
  const Vec2 panel_size{PANEL_WIDTH, _panel->combined_minimum_size().y};
  // Before the first layout the width is 0 and 640 stands in, which puts the panel's left edge at
  // 640 - 150 - 6 = 484.
  const double width = size().x > 0 ? size().x : 640;
  _panel->set_rect({{width - PANEL_WIDTH - 6, 30}, panel_size});
  // It unfolds from its top right corner.
  _panel->set_pivot_offset({panel_size.x, 0});
  _panel->set_scale({1, 1});
  set_modulate({1, 1, 1, 1});
}

void HamburgerMenu::open() {
  // Also restores full opacity, which matters when the menu is reopened halfway through a fading
  // close.
  rest_pose();
  _hiding = false;
  _showing = true;
  _anim_left = ANIMATION_SECONDS;
  _panel->set_scale({0.2, 0.2});
  set_visible(true);
  _ring->hide_selector();
  // Must follow set_visible(true), because focus_first_row() skips rows that are not visible in
  // the tree.
  if (controller_in_use()) focus_first_row();
}

void HamburgerMenu::close() {
  // A second close() during the animation is ignored, so the countdown does not restart and closed
  // is emitted once.
  if (!visible() || _hiding) return;
  _showing = false;
  _hiding = true;
  _anim_left = ANIMATION_SECONDS;
}

// Hides at once, cancels a running animation and does not emit closed.
void HamburgerMenu::close_silent() {
  _showing = false;
  _hiding = false;
  _anim_left = 0;
  rest_pose();
  set_visible(false);
  _ring->hide_selector();
}

void HamburgerMenu::set_collection_notification(bool on) { _dot->set_visible(on); }

void HamburgerMenu::set_match_history_visible(bool on) { _rows[MATCH_HISTORY]->set_visible(on); }

void HamburgerMenu::focus_first_row() {
  for (Button* b : _rows)
    if (b->is_visible_in_tree() && !b->disabled()) {
      b->grab_focus();
      return;
    }
}

void HamburgerMenu::process(double delta) {
  if (_anim_left > 0) {
    _anim_left = std::max(0.0, _anim_left - delta);
    const double t = 1.0 - _anim_left / ANIMATION_SECONDS;
    // Opening grows from 0.2 to 1 and closing shrinks back. With 0.10 of 0.15 seconds left, t is
    // 1/3, so the scale is about 0.47 when opening and 0.73 when closing.
    const double s = _hiding ? 1.0 - 0.8 * t : 0.2 + 0.8 * t;
    _panel->set_scale({s, s});
    if (_hiding) set_modulate({1, 1, 1, 1.0 - t});
    if (_anim_left <= 0) {
      _showing = false;
      if (_hiding) {
        _hiding = false;
        set_visible(false);
        rest_pose();
        _ring->hide_selector();
        // Emitted last, with the flags and pose already reset, so a listener may call open()
        // straight away. The return keeps the rest of this frame from acting on what the listener
        // changed.
        closed.emit();
        return;
      }
    }
  }
  if (!visible()) return;
  Control* focus = gui() ? gui()->focus_owner() : nullptr;
  // The ring is drawn only for a controller and only around a control inside the panel.
  if (controller_in_use() && focus && _panel->is_ancestor_of(focus))
    _ring->follow(focus);
  else
    _ring->hide_selector();
}

bool HamburgerMenu::handle_controller_event(const InputEvent& e) {
  if (!is_visible_in_tree()) return false;
  const Gui* g = gui();
  // Cancel from the keyboard too.
  if (g && g->actions().is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    // The event counts as handled even while the menu is already closing, so cancel does not fall
    // through to the screen below.
    close();
    return true;
  }
  if (!UiNav::is_controller_event(e)) return false;
  Control* focus = g ? g->focus_owner() : nullptr;
  // With focus lost or outside the panel, the first controller event only brings it back to a row.
  // Later ones return false and are left to the normal focus handling.
  if (!focus || !_panel->is_ancestor_of(focus)) {
    focus_first_row();
    return true;
  }
  return false;
}

// ---- CreditsPopup ----

CreditsPopup::CreditsPopup() {
  set_name("CreditsPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  auto* cover = add_screen_shade(*this, "Cover", {0, 0, 0, 0.6});
  cover->set_mouse_filter(MouseFilter::STOP);
  cover->gui_event.connect([this](const InputEvent& e) {
    // Asks the owner to close; nothing is hidden here.
    if (is_pointer_release(e) && visible()) closed.emit();
  });
  _cover = cover;
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  auto* column = add_margined_column(*_panel, 10, 8);
  auto* title = column->make_child<Label>("ui.credits.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  _body = column->make_child<Label>(BODY_KEY);
  _body->set_name("Body");
  _body->set_autowrap(true);
  _body->set_horizontal_alignment(HAlign::CENTER);
  _body->set_custom_minimum_size({320, 0});
  _back = column->make_child<Button>("ui.back.label");
  _back->set_name("BackButton");
  _back->set_h_size_flags(SIZE_SHRINK_CENTER);
  _back->set_custom_minimum_size({96, 28});
  _back->set_focus_mode(FocusMode::ALL);
  _back->pressed.connect([this] { closed.emit(); });
  set_visible(false);
}

void CreditsPopup::show_popup() {
  _hiding = false;
  _anim_left = ANIMATION_SECONDS;
  set_modulate({1, 1, 1, 1});
  set_visible(true);
  _panel->set_pivot_offset(_panel->size() * 0.5);
  _panel->set_scale({0.9, 0.9});
  set_process(true);
}

// Starts the fade and returns when it has ended. If the popup is hidden or already fading it
// returns at once, so a second caller does not wait for the first one's fade.
Task<> CreditsPopup::hide_popup() {
  // Ties the wait to the popup's lifetime, so it does not resume into a freed one.
  co_await owned_by(lifetime());
  if (!visible() || _hiding) co_return;
  _hiding = true;
  _anim_left = ANIMATION_SECONDS;
  set_process(true);
  co_await _hidden.next();
}

void CreditsPopup::process(double delta) {
  if (_anim_left <= 0) return;
  _anim_left = std::max(0.0, _anim_left - delta);
  const double t = 1.0 - _anim_left / ANIMATION_SECONDS;
  // Set again on each animated frame, because the layout may change the panel's size after
  // show_popup() read it.
  _panel->set_pivot_offset(_panel->size() * 0.5);
  if (_hiding) {
    _panel->set_scale({1.0 - 0.1 * t, 1.0 - 0.1 * t});
    set_modulate({1, 1, 1, 1.0 - t});
    if (_anim_left <= 0) {
      _hiding = false;
      set_visible(false);
      set_modulate({1, 1, 1, 1});
      _panel->set_scale({1, 1});
      // Wakes hide_popup() only after opacity and scale are back to normal for the next showing.
      _hidden.emit();
    }
  } else {
    _panel->set_scale({0.9 + 0.1 * t, 0.9 + 0.1 * t});
  }
}

}  // namespace kelvari
