/*
 * Lays the team board, a heads-up bar and their popups over another screen, and passes the
 * player's choices on as signals. build() makes the whole tree once and wires the children's
 * signals to methods here. _hud_overlay_open stands for the dex, settings and quit prompt, while
 * the inspect and painted popups are asked directly. play_show and play_hide only start a slide
 * that process() carries out. For a pad, enable_team_navigation gathers a ring of focusable
 * controls, which an opening popup switches off and restore_ring builds again afterwards.
 */
#include "game/presentation/widgets/team_overlay/team_overlay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

// ---- TeamOverlay ----

const NodeClass& TeamOverlay::static_class() {
  static const NodeClass cls = NodeClass::define<TeamOverlay>("TeamOverlay", [](NodeClass&) {});
  return cls;
}

namespace {

// The draw function keeps the `icon` pointer itself, not a copy, so callers must pass a string
// that outlives the button. The name is copied, and labels the frame drawn in place of a texture
// that isn't in the cache.
TextureButton* hud_button(Control& parent, const char* name, const char* icon) {
  auto* b = parent.make_child<TextureButton>(name);
  b->set_texture_normal(icon);
  b->set_custom_minimum_size({24, 24});
  b->set_focus_mode(FocusMode::ALL);
  const std::string label = name;
  b->draw_fn = [b, icon, label](Canvas& canvas) {
    if (!TextureCache::instance().get(icon)) draw_art_frame(canvas, icon, Rect2{{}, b->size()}, 3, label);
  };
  return b;
}

Button* text_button(Control& parent, const char* name, const char* key, Vec2 size) {
  auto* b = parent.make_child<Button>(key);
  b->set_name(name);
  b->set_focus_mode(FocusMode::ALL);
  b->set_custom_minimum_size(size);
  return b;
}

}  // namespace

TeamOverlay::TeamOverlay() {
  set_name("TeamOverlay");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  build();
  set_process(true);
}

TeamOverlay::~TeamOverlay() = default;

// Runs once, from the constructor. Handlers capture a NodeRef instead of `this` and test it first,
// so a signal that arrives after the overlay is gone does nothing.
void TeamOverlay::build() {
  NodeRef<TeamOverlay> self(this);

  // The board container: header, board, confirm and cancel, side panel.
  _container = make_child<Control>();
  _container->set_name("BoardContainer");
  _container->set_rect({{0, 32}, {640, 328}});
  _container->set_mouse_filter(MouseFilter::STOP);
  Control* container = _container;
  _container->draw_fn = [container](Canvas& canvas) {
    draw_art_frame(canvas, PANEL_TEXTURE, Rect2{{}, container->size()}, 8, "board panel");
  };
  _choose = _container->make_child<Label>(CHOOSE_LABEL_KEY);
  _choose->set_name("ChooseLabel");
  _choose->set_horizontal_alignment(HAlign::CENTER);
  _choose->set_rect({{170, 6}, {300, 18}});
  _team = _container->make_child<MonsterTeamUI>("Board");
  _team->lock_swap = true;
  // Centred, then moved 20 to the right: a board 400 wide lands at x = 140.
  _team->set_position({(640 - _team->size().x) / 2 + 20, 24});
  auto* side = _container->make_child<VBoxContainer>();
  side->set_name("SidePanel");
  side->add_theme_constant_override("separation", 6);
  side->set_rect({{10, 10}, {TrainerUI::WIDTH, 300}});
  _trainer = side->make_child<TrainerUI>("TrainerPanel");
  _rank = side->make_child<ShopRankUI>();
  _rank->set_name("ShopRank");
  _confirm = text_button(*_container, "Confirm", CONFIRM_KEY, {92, 26});
  _confirm->set_position({540, 250});
  _cancel = text_button(*_container, "Cancel", BACK_KEY, {92, 26});
  _cancel->set_position({540, 284});

  // The top heads-up display stays over the screen whether the board shows or not.
  _hud = make_child<HBoxContainer>();
  _hud->set_name("TopHud");
  _hud->add_theme_constant_override("separation", 10);
  _hud->set_rect({{4, 2}, {632, 28}});
  _bag = _hud->make_child<TrinketBagUI>();
  _bag->set_name("Bag");
  _day = _hud->make_child<Label>();
  _day->set_name("DayLabel");
  _day->set_auto_translate(false);
  _lives_icon = _hud->make_child<ImageRect>("LivesIcon");
  _lives_icon->set_expand(true);
  _lives_icon->set_custom_minimum_size({20, 20});
  _lives = _hud->make_child<Label>();
  _lives->set_name("LivesLabel");
  _lives->set_auto_translate(false);
  _wins = _hud->make_child<Label>();
  _wins->set_name("WinsLabel");
  _wins->set_auto_translate(false);
  auto* spacer = _hud->make_child<Control>();
  spacer->set_name("Spacer");
  spacer->set_h_size_flags(SIZE_EXPAND_FILL);
  spacer->set_mouse_filter(MouseFilter::IGNORE);
  _dex_button = hud_button(*_hud, "DexButton", DEX_ICON);
  _settings_button = hud_button(*_hud, "SettingsButton", SETTINGS_ICON);
  _quit_button = hud_button(*_hud, "QuitButton", QUIT_ICON);

  _show_team = text_button(*this, "ShowTeam", SHOW_TEAM_KEY, {100, 26});
  _show_team->set_position({530, 326});
  if (TextureCache::instance().get(SHOW_TEAM_TEXTURE))
    _show_team->add_theme_stylebox_override("normal", nine_patch_box(SHOW_TEAM_TEXTURE, 4));

  // The HUD overlays, then the popups above them.
  _dex = make_child<DexUI>();
  _settings = make_child<SettingsMenu>();
  _quit = make_child<QuitPrompt>();
  _quit->set_position({200, 120});
  _painted = make_child<PaintedSpeciesPopup>();
  _inspect = make_child<MonsterInspectPopup>("InspectPopup");
  _hint = make_child<InspectHintPrompt>();

  // Wiring.
  _connections.add(_team->monster_selected.connect([self](MonsterRef m) {
    if (self) self->monster_selected.emit(m);
  }));
  _confirm->pressed.connect([self] {
    if (self) self->confirm_pressed.emit();
  });
  _cancel->pressed.connect([self] {
    if (self) self->cancel_pressed.emit();
  });
  _show_team->pressed.connect([self] {
    if (self) self->toggle_team();
  });
  _bag->bag_opened.connect([self](TrinketBagUI*) {
    if (self) self->on_bag_opened();
  });
  _dex_button->pressed.connect([self] {
    if (self) self->on_dex_pressed();
  });
  _settings_button->pressed.connect([self] {
    if (self) self->on_settings_pressed();
  });
  _quit_button->pressed.connect([self] {
    if (self) self->on_quit_pressed();
  });
  _dex->populate();
  _dex->close_requested.connect([self] {
    if (!self) return;
    self->_dex->set_visible(false);
    self->end_hud_overlay();
  });
  _settings->set_visible(false);
  _settings->closed.connect([self] {
    // A `closed` that arrives after hide_hud_overlays has cleared the flag is ignored; otherwise
    // it would restore the ring and take focus once more.
    if (self && self->_hud_overlay_open) self->end_hud_overlay();
  });
  _quit->confirmed_quit.connect([self] {
    if (self) self->quit_requested.emit();
  });
  _quit->cancel_button->pressed.connect([self] {
    if (self) self->end_hud_overlay();
  });
  _connections.add(_team->monster_inspect_requested.connect([self](MonsterRef m) {
    if (self) self->request_inspect(m);
  }));
  _inspect->close_requested.connect([self] {
    if (self) self->on_inspect_closed();
  });
  _trainer->action_pressed.connect([self](const std::string& id) {
    if (self) self->on_trainer_action(id);
  });
  _painted->close_requested.connect([self] {
    if (self) self->on_painted_close();
  });
  _painted->set_visible(false);
  _connections.add(_team->monster_hovered.connect([self](std::string zone, int index, MonsterRef m) {
    if (self) self->on_hovered(zone, index, m);
  }));
  _connections.add(_team->monster_unhovered.connect([self] {
    if (self) self->_hint->clear_target();
  }));
  // True means blocked, so an overlay that is gone blocks the hint too. The hint is also held back
  // under a popup, without a visible board and during a drag.
  _hint->block_check = [self] {
    if (!self) return true;
    const Gui* g = self->gui();
    return self->is_hud_overlay_open() || !self->_container->visible() || (g && g->is_dragging());
  };

  _show_team->set_visible(false);
  set_target_controls(false);
  _container->set_visible(false);
  update_hud_display();
}

void TeamOverlay::on_enter_tree() {
  Control::on_enter_tree();
  // This handler captures plain `this`, which is why on_exit_tree must disconnect it.
  if (Gui* g = gui()) _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void TeamOverlay::on_exit_tree() {
  _input.disconnect();
  Control::on_exit_tree();
}

bool TeamOverlay::using_controller() { return controller_in_use(); }

// Null without a run manager or without run data; callers have to check.
RunData* TeamOverlay::run() const {
  RunManager* rm = RunManager::find();
  return rm ? rm->data().get() : nullptr;
}

Button* TeamOverlay::trainer_action_button() const { return _trainer->action_button; }

// Copies the run's state into the bar and side panel. Nothing here watches the run, so it has to
// be called again after a change. Without a run it leaves the previous texts in place.
void TeamOverlay::update_hud_display() {
  RunData* r = run();
  if (!r) return;
  _day->set_text(tr(DAY_KEY, Dict{{"count", r->current_round}}));
  const GameDatabase* db = GameDatabase::find();
  TrainerRef trainer = db ? db->get_trainer_by_id(r->trainer_id) : nullptr;
  _trainer->set_visible(trainer != nullptr);
  if (trainer) _trainer->refresh(trainer, TrainerPanelAction::is_available(r->trainer_id, r));
  std::map<int, int> weights;
  const int rank = r->shop_rank;
  const Dict tier_weights = ShopManager::get_tier_weights(rank, true);
  for (const auto& [key, value] : tier_weights.items()) {
    // Tiers come as text keys. atoi turns a key that isn't a number into 0, which the range check
    // below drops along with tiers above TIERS.
    const int tier = std::atoi(key.c_str());
    if (tier >= 1 && tier <= ShopRankUI::TIERS && value.is_number())
      weights[tier] = static_cast<int>(std::lround(value.get<double>()));
  }
  _rank->update(rank, weights);
  _lives->set_text(std::to_string(r->vitals().lives));
  _lives_icon->set_texture(LivesIcons::for_run(r));
  _wins->set_text(std::to_string(r->current_wins) + "/10");
  _bag->refresh(r->trinkets().held, r->trinkets().used, r->trinkets().mask_choices);
}

// ---- Showing the board ----

void TeamOverlay::play_show() {
  _container->set_visible(true);
  // The sign of _animation is the direction: 1 shows, -1 hides, 0 is at rest.
  _animation = 1;
  _animation_time = 0;
}

void TeamOverlay::play_hide() {
  // The container stays visible until the hide has run its length, so this test also lets a call
  // through while a slide is under way.
  if (!_container->visible()) return;
  _animation = -1;
  _animation_time = 0;
}

void TeamOverlay::set_target_controls(bool shown) {
  _confirm->set_visible(shown);
  _cancel->set_visible(shown);
  _choose->set_visible(shown);
}

void TeamOverlay::close_inspect_and_painted() {
  if (_inspect->is_open()) _inspect->close();
  _painted->set_visible(false);
}

// Confirm starts disabled and waits for set_can_confirm(true). The show-team button goes away,
// which also stops the team hotkey from closing the board in the middle of a choice.
void TeamOverlay::start_target_selection() {
  _confirm->set_disabled(true);
  play_show();
  _team->refresh();
  _team->can_select_monster = true;
  set_target_controls(true);
  _show_team->set_visible(false);
}

void TeamOverlay::set_can_confirm(bool enabled) { _confirm->set_disabled(!enabled); }

// Leaves the show-team button as it is, so after start_target_selection it stays hidden until
// reveal_show_team_button.
void TeamOverlay::end_target_selection() {
  close_inspect_and_painted();
  play_hide();
  _team->clear_selection();
  set_target_controls(false);
}

void TeamOverlay::toggle_team() {
  // A board that is still sliding out counts as hidden, so a second press during the hide brings
  // it back instead of hiding it again.
  const bool showing = !_container->visible() || _animation < 0;
  if (showing) {
    play_show();
    _team->refresh();
    _team->can_select_monster = false;
  } else {
    close_inspect_and_painted();
    play_hide();
  }
  // A board opened by the toggle is for looking only, so confirm, cancel and the choose label are
  // off in both directions.
  set_target_controls(false);
  _show_team->set_text(showing ? HIDE_KEY : SHOW_TEAM_KEY);
  team_toggled.emit(showing);
}

void TeamOverlay::toggle_team_via_hotkey() {
  // The button's visibility is the permission: where the button is hidden, the hotkey does nothing
  // either.
  if (_show_team->visible()) toggle_team();
}

// Starts fully transparent and lets process() fade the button in. The text is reset because the
// last toggle may have left it on the hide wording.
void TeamOverlay::reveal_show_team_button() {
  _show_team->set_modulate(Color{1, 1, 1, 0});
  _show_team->set_visible(true);
  _show_team->set_text(SHOW_TEAM_KEY);
  _fade_time = 0;
}

void TeamOverlay::hide_show_team_button() {
  _show_team->set_visible(false);
  _fade_time = -1;
}

void TeamOverlay::process(double delta) {
  // A negative _fade_time means no fade is running; 0 starts one.
  if (_fade_time >= 0) {
    _fade_time = std::min(SHOW_TEAM_FADE, _fade_time + delta);
    _show_team->set_modulate(Color{1, 1, 1, _fade_time / SHOW_TEAM_FADE});
    if (_fade_time >= SHOW_TEAM_FADE) _fade_time = -1;
  }
  if (_animation != 0) {
    const double length = _animation > 0 ? SHOW_DURATION : HIDE_DURATION;
    _animation_time = std::min(length, _animation_time + delta);
    const double t = _animation_time / length;
    // `shown` is how far in the board is, so hiding simply runs it backwards. The easing is
    // quadratic: at half time shown = 0.5 gives 1 - 0.25 = 0.75, which puts the board a quarter of
    // SLIDE_DISTANCE below its place at 75% opacity.
    const double shown = _animation > 0 ? t : 1.0 - t;
    const double eased = 1.0 - (1.0 - shown) * (1.0 - shown);
    _container->set_position({0, 32 + SLIDE_DISTANCE * (1.0 - eased)});
    _container->set_modulate(Color{1, 1, 1, eased});
    if (_animation_time >= length) {
      // The container is hidden before its place and colour are reset, so the board doesn't flash
      // back at full opacity at the end of a hide.
      if (_animation < 0) _container->set_visible(false);
      _container->set_position({0, 32});
      _container->set_modulate(Color{1, 1, 1, 1});
      _animation = 0;
    }
  }
}

// ---- HUD overlays ----

bool TeamOverlay::is_hud_overlay_open() const {
  // The flag alone is not enough: inspect and painted popups open without setting it.
  return _hud_overlay_open || _inspect->is_open() || _painted->is_visible_in_tree();
}

void TeamOverlay::on_dex_pressed() {
  if (_dex->visible()) {
    _dex->set_visible(false);
    end_hud_overlay();
    return;
  }
  // Switching over from settings or quit hides them directly, without end_hud_overlay. The flag
  // stays set, and running begin_hud_overlay again changes nothing that matters.
  _settings->set_visible(false);
  _quit->set_visible(false);
  _dex->play_show_animation();
  begin_hud_overlay();
}

void TeamOverlay::on_settings_pressed() {
  if (_settings->visible()) {
    _settings->set_visible(false);
    end_hud_overlay();
    return;
  }
  _dex->set_visible(false);
  _quit->set_visible(false);
  _settings->play_show_animation();
  begin_hud_overlay();
  // Comes after begin_hud_overlay, which has just taken focus away from the ring.
  if (using_controller()) _settings->focus_for_controller();
}

void TeamOverlay::on_quit_pressed() {
  if (_quit->visible()) {
    _quit->set_visible(false);
    end_hud_overlay();
    return;
  }
  _settings->set_visible(false);
  _dex->set_visible(false);
  _quit->play_show_animation();
  begin_hud_overlay();
  // The pad starts on cancel, so a stray accept press backs out instead of quitting.
  if (using_controller()) _quit->cancel_button->grab_focus();
}

// Clears the way for the dex, settings or quit prompt: tooltip gone, bag shut and its open button
// disabled. The flag and the disabled button belong together, so whatever clears one must also
// release the other, as end_hud_overlay and hide_hud_overlays do.
void TeamOverlay::begin_hud_overlay() {
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  if (_bag->is_open()) {
    _bag->close();
    _bag->release_trinket_focus();
  }
  _bag->open_button().set_disabled(true);
  _hud_overlay_open = true;
  if (using_controller()) make_ring_unfocusable();
}

void TeamOverlay::end_hud_overlay() {
  _hud_overlay_open = false;
  _bag->open_button().set_disabled(false);
  restore_ring(_dex_button);
}

// Unlike end_hud_overlay this never touches the ring or the focus, which suits
// disable_team_navigation, where focus must not return to the board.
void TeamOverlay::hide_hud_overlays() {
  _dex->set_visible(false);
  _settings->set_visible(false);
  _quit->set_visible(false);
  if (_hud_overlay_open) {
    _hud_overlay_open = false;
    _bag->open_button().set_disabled(false);
  }
}

// Keeps directional moves from reaching the board behind a popup. _slots keeps its entries;
// build_ring later decides afresh which controls may take focus.
void TeamOverlay::make_ring_unfocusable() {
  for (MonsterSlotUI* slot : _slots) slot->set_focus_mode(FocusMode::NONE);
  for (Control* c : std::initializer_list<Control*>{&_bag->open_button(), _confirm, _cancel, _show_team, _dex_button,
                                                    _settings_button, _quit_button})
    c->set_focus_mode(FocusMode::NONE);
  if (Button* action = trainer_action_button()) action->set_focus_mode(FocusMode::NONE);
}

// Rebuilds the ring and gives focus to `preferred`, else the dex button, else the first slot. Does
// nothing unless a pad is in use, navigation is on and the board is visible.
void TeamOverlay::restore_ring(Control* preferred) {
  if (!using_controller() || !_team_navigation || !_container->visible()) return;
  build_ring();
  // Checked after build_ring because the rebuild can rule the control out: a slot whose monster
  // has left it is now set to NONE.
  if (preferred && preferred->focus_mode() != FocusMode::NONE && preferred->is_visible_in_tree()) {
    preferred->grab_focus();
  } else if (_dex_button->focus_mode() != FocusMode::NONE) {
    _dex_button->grab_focus();
  } else if (!_slots.empty()) {
    _slots.front()->grab_focus();
  }
}

// ---- Inspecting ----

MonsterSlotUI* TeamOverlay::slot_showing(const MonsterRef& monster) const {
  // Team slots are searched before the bench. Null when the monster is in neither, as it can be
  // when the request comes from a tooltip.
  for (const auto* list : {&_team->team_slots, &_team->bench_slots})
    for (MonsterSlotUI* slot : *list)
      if (slot->current_monster == monster) return slot;
  return nullptr;
}

// False means nothing was opened and nothing changed. That covers a null monster, an open overlay
// or inspect popup and, with `require_board`, a hidden board, so callers can pass an empty slot's
// monster unchecked.
bool TeamOverlay::request_inspect(const MonsterRef& monster, bool require_board) {
  if (!monster || _hud_overlay_open || _inspect->is_open()) return false;
  if (require_board && !_container->visible()) return false;
  _hint->mark_learned();
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  // Noted before the ring is switched off, so that on_inspect_closed can return to this slot. A
  // null result makes restore_ring fall back to the dex button.
  _return_focus = slot_showing(monster);
  _inspect->open(monster);
  make_ring_unfocusable();
  return true;
}

void TeamOverlay::on_inspect_closed() {
  Control* back = _return_focus.get();
  // Cleared before the restore so a later close can't reuse an old target. Listeners of
  // inspect_closed run last, with the focus already back.
  _return_focus = nullptr;
  restore_ring(back);
  inspect_closed.emit();
}

void TeamOverlay::on_trainer_action(const std::string& trainer_id) {
  if (_hud_overlay_open || _inspect->is_open() || _painted->visible() || !_container->visible()) return;
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  NodeRef<TeamOverlay> self(this);
  // Handed to TrainerPanelAction to open a monster's inspect popup. It bypasses request_inspect,
  // so the focus target is the action button rather than a board slot.
  auto inspect = [self](const MonsterRef& m) {
    if (!self || !m || self->_inspect->is_open()) return false;
    self->_return_focus = self->trainer_action_button();
    self->_inspect->open(m);
    return true;
  };
  if (TrainerPanelAction::open(trainer_id, run(), _painted, inspect)) make_ring_unfocusable();
}

void TeamOverlay::on_painted_close() {
  _painted->set_visible(false);
  restore_ring(trainer_action_button());
}

void TeamOverlay::on_hovered(const std::string& zone, int index, const MonsterRef& monster) {
  if (!monster) {
    _hint->clear_target();
    return;
  }
  const std::vector<MonsterSlotUI*>& list = zone == "bench" ? _team->bench_slots : _team->team_slots;
  // The index comes with the signal and is checked against the list; one out of range, such as -1,
  // clears the hint.
  if (index >= 0 && static_cast<size_t>(index) < list.size())
    _hint->set_target(list[static_cast<size_t>(index)]);
  else
    _hint->clear_target();
}

// ---- Controller navigation ----

void TeamOverlay::enable_team_navigation(bool target_select) {
  if (!using_controller()) return;
  _team_navigation = true;
  _target_navigation = target_select;
  start_navigation_later().detach();
}

Task<> TeamOverlay::start_navigation_later() {
  co_await owned_by(_alive);
  SceneTree* t = tree();
  if (!t) co_return;
  co_await wait_seconds(*t, NAVIGATION_DELAY);
  // Looked at again after the wait, during which disable_team_navigation may have run or the board
  // may have been hidden.
  if (!_team_navigation || !_container->visible()) co_return;
  build_ring();
  if (!_slots.empty())
    _slots.front()->grab_focus();
  else
    _bag->open_button().grab_focus();
}

// Collects the occupied slots, team first and then bench, so _slots.front() is the first team
// monster, or the first on the bench if the team is empty. It is run again on each restore and
// must stay repeatable.
void TeamOverlay::build_ring() {
  _slots.clear();
  NodeRef<TeamOverlay> self(this);
  auto gather = [&](const std::vector<MonsterSlotUI*>& list, size_t count) {
    for (size_t i = 0; i < std::min(count, list.size()); ++i) {
      MonsterSlotUI* slot = list[i];
      if (!slot->current_monster) {
        slot->set_focus_mode(FocusMode::NONE);
        continue;
      }
      slot->set_focus_mode(FocusMode::ALL);
      _slots.push_back(slot);
      // Slots wired by an earlier run are skipped. Without _wired_slots each rebuild would connect
      // the focus handlers once more.
      if (std::find(_wired_slots.begin(), _wired_slots.end(), slot) != _wired_slots.end()) continue;
      _wired_slots.push_back(slot);
      NodeRef<MonsterSlotUI> ref(slot);
      slot->focus_entered.connect([self, ref] {
        if (!self || !ref || !using_controller()) return;
        ref->set_focus_visual(true);
        self->_hint->set_target(ref.get());
      });
      slot->focus_exited.connect([self, ref] {
        if (!self || !ref) return;
        ref->set_focus_visual(false);
        self->_hint->clear_target();
      });
    }
  };
  gather(_team->team_slots, 6);
  gather(_team->bench_slots, 4);
  for (Control* c : std::initializer_list<Control*>{&_bag->open_button(), _dex_button, _settings_button, _quit_button})
    c->set_focus_mode(FocusMode::ALL);
  // Confirm and cancel join only for target selection; otherwise they keep the mode they had.
  if (_target_navigation) {
    _confirm->set_focus_mode(FocusMode::ALL);
    _cancel->set_focus_mode(FocusMode::ALL);
  }
  if (_show_team->visible()) _show_team->set_focus_mode(FocusMode::ALL);
  if (Button* action = trainer_action_button(); action && action->is_visible_in_tree())
    action->set_focus_mode(FocusMode::ALL);
  // Must come last: ring_members leaves out controls whose focus mode is still NONE.
  wire_neighbours();
}

// Hidden or unfocusable controls are left out, so no neighbour link leads to them. Trinkets count
// only while the bag is open, which is why opening and closing it calls for new wiring.
std::vector<Control*> TeamOverlay::ring_members() const {
  std::vector<Control*> ring;
  auto add = [&](Control* c) {
    if (c && c->is_visible_in_tree() && c->focus_mode() != FocusMode::NONE) ring.push_back(c);
  };
  for (MonsterSlotUI* slot : _slots) add(slot);
  add(&_bag->open_button());
  add(_dex_button);
  add(_settings_button);
  add(_quit_button);
  add(_show_team);
  add(trainer_action_button());
  if (_target_navigation) {
    add(_confirm);
    add(_cancel);
  }
  if (_bag->is_open())
    for (TrinketIcon* icon : _bag->get_focusable_trinkets()) add(icon);
  return ring;
}

void TeamOverlay::wire_neighbours() { wire_geometric_neighbours(ring_members()); }

void TeamOverlay::disable_team_navigation() {
  // Cleared first, so a restore_ring or a delayed start_navigation_later that runs from here on
  // returns without taking focus.
  _team_navigation = false;
  _target_navigation = false;
  hide_hud_overlays();
  close_inspect_and_painted();
  _hint->clear_target();
  for (MonsterSlotUI* slot : _slots) {
    slot->set_focus_visual(false);
    slot->set_focus_mode(FocusMode::NONE);
  }
  _slots.clear();
  for (Control* c : std::initializer_list<Control*>{&_bag->open_button(), _confirm, _cancel, _show_team, _dex_button,
                                                    _settings_button, _quit_button})
    c->set_focus_mode(FocusMode::NONE);
  if (Button* action = trainer_action_button()) action->set_focus_mode(FocusMode::NONE);
  if (_bag->is_open()) _bag->release_trinket_focus();
}

void TeamOverlay::on_bag_opened() {
  if (!using_controller() || !_team_navigation) return;
  _bag->make_trinkets_focusable();
  focus_bag_later().detach();
}

Task<> TeamOverlay::focus_bag_later() {
  co_await owned_by(_alive);
  SceneTree* t = tree();
  if (!t) co_return;
  co_await wait_frames(*t, 2);
  // The bag may have been closed during the two frames. Links are made before focus moves, so the
  // first trinket already has its neighbours.
  if (!_bag->is_open()) co_return;
  wire_neighbours();
  _bag->focus_first_trinket();
}

void TeamOverlay::close_bag_from_navigation() {
  // The bag closes before the wiring so that its trinkets drop out of the ring; focus then goes to
  // the button that opened it.
  _bag->close();
  _bag->release_trinket_focus();
  wire_neighbours();
  _bag->open_button().grab_focus();
}

// Looks only at slots in the ring. Null when focus is on a button, on a trinket or nowhere.
MonsterSlotUI* TeamOverlay::focused_slot() const {
  const Gui* g = gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  for (MonsterSlotUI* slot : _slots)
    if (slot == focus) return slot;
  return nullptr;
}

// Handles pad input, and returns true when the event is used up. The order matters: inspect and
// painted popups come first and get their events untouched, then an open HUD overlay, and only
// then the board's own shortcuts.
bool TeamOverlay::handle_input(const InputEvent& event) {
  if (!using_controller()) return false;
  if (_inspect->is_open() || _painted->is_visible_in_tree()) return false;
  Gui* g = gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (_hud_overlay_open) {
    // While a HUD overlay is open only cancel is taken, and it is used up even when the quit
    // prompt isn't the one showing. Other events pass on to the overlay.
    if (!actions.is_action_pressed(event, "ui_cancel")) return false;
    if (_quit->visible()) _quit->cancel_button->pressed.emit();
    return true;
  }
  if (!_team_navigation || !_container->visible()) return false;
  const bool pad_press = event.type == InputEventType::PAD_BUTTON && event.pressed;
  if (pad_press && event.button == static_cast<int>(PadButton::LEFT_SHOULDER)) {
    _bag->toggle();
    return true;
  }
  if (pad_press && event.button == static_cast<int>(PadButton::RIGHT_SHOULDER)) {
    MonsterSlotUI* slot = focused_slot();
    // With no slot focused this passes null, which request_inspect refuses; the press is used up
    // all the same.
    request_inspect(slot ? slot->current_monster : nullptr);
    return true;
  }
  if (actions.is_action_pressed(event, "ui_cancel") && _bag->is_open()) {
    close_bag_from_navigation();
    return true;
  }
  // Accept is turned into a press only for board slots. On a ring button it falls through and
  // returns false, leaving the event to others.
  if (actions.is_action_pressed(event, "ui_accept")) {
    if (MonsterSlotUI* slot = focused_slot()) {
      slot->pressed.emit();
      return true;
    }
  }
  return false;
}

}  // namespace kelvari
