#pragma once
// TeamOverlay: the run's heads-up display and a slide-in board laid over the
// event and trinket selection screens, which have no board of their own. It
// lets the player look at the team, pick one creature as a target, open the
// dex, the settings and the quit prompt, inspect creatures, and walk all of it
// with a pad along focus neighbours chosen by where the controls sit.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/presentation/input/focus_neighbours.h"

namespace kelvari {

class DexUI;
class InspectHintPrompt;
class MonsterInspectPopup;
class MonsterSlotUI;
class MonsterTeamUI;
class PaintedSpeciesPopup;
class QuitPrompt;
class RunData;
class SettingsMenu;
class ShopRankUI;
class TrainerUI;
class TrinketBagUI;

class TeamOverlay : public Control {
  KELVARI_NODE(TeamOverlay, Control)

 public:
  static constexpr double NAVIGATION_DELAY = 0.12;
  static constexpr double SHOW_TEAM_FADE = 0.2;
  static constexpr double SHOW_DURATION = 0.18;
  static constexpr double HIDE_DURATION = 0.15;
  static constexpr double SLIDE_DISTANCE = 40.0;
  static constexpr const char* CHOOSE_LABEL_KEY = "ui.choose_creature.label";
  static constexpr const char* SHOW_TEAM_KEY = "ui.show_team.button";
  static constexpr const char* HIDE_KEY = "ui.hide.button";
  static constexpr const char* CONFIRM_KEY = "ui.confirm.label";
  static constexpr const char* BACK_KEY = "ui.back.label";
  static constexpr const char* DAY_KEY = "ui.day_count.label";
  static constexpr const char* PANEL_TEXTURE = "art/ui/team_overlay/board_panel.png";
  static constexpr const char* SHOW_TEAM_TEXTURE = "art/ui/team_overlay/show_team_button.png";
  static constexpr const char* DEX_ICON = "art/ui/hud/dex_button.png";
  static constexpr const char* SETTINGS_ICON = "art/ui/hud/settings_button.png";
  static constexpr const char* QUIT_ICON = "art/ui/hud/quit_button.png";

  TeamOverlay();
  ~TeamOverlay() override;

  // ---- Signals ----
  Signal<MonsterRef> monster_selected;
  Signal<> confirm_pressed;
  Signal<> cancel_pressed;
  Signal<bool> team_toggled;
  Signal<> inspect_closed;
  Signal<> quit_requested;

  // ---- Operations ----
  void update_hud_display();
  void start_target_selection();
  void end_target_selection();
  void set_can_confirm(bool enabled);
  void reveal_show_team_button();
  void hide_show_team_button();
  void toggle_team_via_hotkey();
  bool request_inspect(const MonsterRef& monster, bool require_board = true);
  void enable_team_navigation(bool target_select);
  void disable_team_navigation();
  bool is_hud_overlay_open() const;

  // ---- Elements (the screens draw their rings and choose sounds from them) ----
  Control& board_container() const { return *_container; }
  bool is_board_shown() const { return _container->visible(); }
  MonsterTeamUI& team_ui() const { return *_team; }
  Label& choose_label() const { return *_choose; }
  Button& confirm_button() const { return *_confirm; }
  Button& cancel_button() const { return *_cancel; }
  Button& show_team_button() const { return *_show_team; }
  TrainerUI& trainer_panel() const { return *_trainer; }
  Button* trainer_action_button() const;
  ShopRankUI& shop_rank() const { return *_rank; }
  TrinketBagUI& bag() const { return *_bag; }
  Label& day_label() const { return *_day; }
  Label& lives_label() const { return *_lives; }
  ImageRect& lives_icon() const { return *_lives_icon; }
  Label& wins_label() const { return *_wins; }
  TextureButton& dex_button() const { return *_dex_button; }
  TextureButton& settings_button() const { return *_settings_button; }
  TextureButton& quit_button() const { return *_quit_button; }
  DexUI& dex() const { return *_dex; }
  SettingsMenu& settings_menu() const { return *_settings; }
  QuitPrompt& quit_prompt() const { return *_quit; }
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  InspectHintPrompt& inspect_hint() const { return *_hint; }
  PaintedSpeciesPopup& painted_popup() const { return *_painted; }
  bool is_team_navigation_on() const { return _team_navigation; }
  bool is_target_navigation() const { return _target_navigation; }
  // The members of the controller ring, in order, as they count now.
  std::vector<Control*> ring_members() const;
  // Gathers the ring again and wires its neighbours (the navigation does it
  // itself whenever the board or the bag changes what can take focus).
  void build_ring();
  // The slots the ring gathered when it was last built.
  const std::vector<MonsterSlotUI*>& navigable_slots() const { return _slots; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  void toggle_team();
  void play_show();
  void play_hide();
  void set_target_controls(bool shown);
  void close_inspect_and_painted();
  void on_dex_pressed();
  void on_settings_pressed();
  void on_quit_pressed();
  void begin_hud_overlay();
  void end_hud_overlay();
  void hide_hud_overlays();
  void make_ring_unfocusable();
  void restore_ring(Control* preferred);
  void wire_neighbours();
  void on_inspect_closed();
  void on_trainer_action(const std::string& trainer_id);
  void on_painted_close();
  void on_bag_opened();
  void close_bag_from_navigation();
  void on_hovered(const std::string& zone, int index, const MonsterRef& monster);
  bool handle_input(const InputEvent& event);
  MonsterSlotUI* focused_slot() const;
  MonsterSlotUI* slot_showing(const MonsterRef& monster) const;
  Task<> start_navigation_later();
  Task<> focus_bag_later();
  static bool using_controller();
  RunData* run() const;

  Control* _container = nullptr;
  Label* _choose = nullptr;
  MonsterTeamUI* _team = nullptr;
  Button* _confirm = nullptr;
  Button* _cancel = nullptr;
  TrainerUI* _trainer = nullptr;
  ShopRankUI* _rank = nullptr;
  Control* _hud = nullptr;
  TrinketBagUI* _bag = nullptr;
  Label* _day = nullptr;
  Label* _lives = nullptr;
  ImageRect* _lives_icon = nullptr;
  Label* _wins = nullptr;
  TextureButton* _dex_button = nullptr;
  TextureButton* _settings_button = nullptr;
  TextureButton* _quit_button = nullptr;
  Button* _show_team = nullptr;
  DexUI* _dex = nullptr;
  SettingsMenu* _settings = nullptr;
  QuitPrompt* _quit = nullptr;
  MonsterInspectPopup* _inspect = nullptr;
  InspectHintPrompt* _hint = nullptr;
  PaintedSpeciesPopup* _painted = nullptr;

  bool _hud_overlay_open = false;
  bool _team_navigation = false;
  bool _target_navigation = false;
  NodeRef<Control> _return_focus;
  std::vector<MonsterSlotUI*> _slots;
  std::vector<MonsterSlotUI*> _wired_slots;
  // 0 none, 1 showing, -1 hiding.
  int _animation = 0;
  double _animation_time = 0;
  double _fade_time = -1;
  ConnectionSet _connections;
  ScopedConnection _input;
  // Ends with the overlay: a wait in progress never resumes into a freed one.
  Lifetime _alive;
};

}  // namespace kelvari
