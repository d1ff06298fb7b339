#pragma once
// ShopUI: the view of the shop screen, a drawing layer of its own. It shows
// the shelf, the board, the HUD and the action buttons, turns what the run
// and the shop report into display updates and the player's clicks, taps,
// drags and keys into its seven signals (and the drag signals of the bus). It
// holds no run state: the screen's state (or a harness) connects it to the
// round driver, which owns the rules.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/model/shelf.h"
#include "game/presentation/shop/shop_shake.h"

namespace kelvari {

class BuyZone;
class DexUI;
class DragPreview;
class MenuSelector;
class MonsterInspectPopup;
class PaintedSpeciesPopup;
class SettingsMenu;
class TextureButton;
class DialogueBox;
class GameTooltip;
class HotkeyHintPrompt;
class InspectHintPrompt;
class LivesTooltipLabel;
class MonsterSlotUI;
class MonsterTeamUI;
class QuitPrompt;
class RunData;
class SellZone;
class ShopBackground;
class ShopGoldUI;
class ShopHPUI;
class ShopInputHandler;
class ShopRankUI;
class ShopSlotUI;
class TrainerUI;
class TrinketBagUI;
class TrinketSelectUI;
struct InputEvent;

// Who holds the shop's interactions: each owner holds at most one lock, and
// the shop stays locked while any owner holds one.
class InteractionLocks {
 public:
  // True when this lock locked a free shop.
  bool lock(std::string_view owner) {
    const bool was_free = _owners.empty();
    _owners.emplace(owner);
    return was_free;
  }
  // True when this unlock freed the shop.
  bool unlock(std::string_view owner) {
    if (_owners.erase(std::string(owner)) == 0) return false;
    return _owners.empty();
  }
  bool locked() const { return !_owners.empty(); }
  bool held_by(std::string_view owner) const { return _owners.count(std::string(owner)) > 0; }

 private:
  std::set<std::string, std::less<>> _owners;
};

class ShopUI : public CanvasLayer {
  KELVARI_NODE(ShopUI, CanvasLayer)

 public:
  static constexpr double BATTLE_REQUEUE_LOCKOUT_SEC = 1.0;
  static constexpr double REROLL_LOCKOUT_SEC = 0.3;
  static constexpr int SHOP_LAYER = 2;
  static constexpr int VIBRATION_MS = 60;
  static constexpr int TEAM_SIZE = 6;
  static constexpr int BENCH_SIZE = 4;
  // The owner a caller locks under when it names none.
  static constexpr std::string_view STATE_OWNER = "state";
  static constexpr const char* REROLL_SFX = "audio/sfx/reroll.json";
  // The right trigger counts as pulled from half way; a steady or rising
  // report after this pause is a new pull.
  static constexpr double RT_THRESHOLD = 0.5;
  static constexpr int64_t RT_REARM_GAP_MS = 150;
  static constexpr const char* FOCUS_SFX = "audio/sfx/ui_hover.json";
  static constexpr const char* LOCK_SFX = "audio/sfx/lock.json";
  // The reward's hide button draws above the reward panel, and under an overlay.
  static constexpr int HIDE_TRINKET_Z_NORMAL = 53;
  static constexpr int HIDE_TRINKET_Z_TUCKED = 49;

  ShopUI();
  ~ShopUI() override;

  // ---- Signals the screen's state connects ----
  Signal<> reroll_requested;
  Signal<> freeze_toggled;
  Signal<int> slot_clicked;
  Signal<> battle_requested;
  Signal<> quit_requested;
  Signal<> cancel_requested;
  Signal<> trinket_reward_sequences_finished;
  // A board creature is to be sold: dropped on the sell zone or sold by key (zone, index).
  Signal<std::string, int> sell_requested;

  // ---- Display operations ----
  void update_gold(int amount);
  void update_reroll_cost_visuals(int new_cost);
  void update_free_rerolls(int amount);
  void update_shop_slots(const ShelfContents& items, bool is_frozen, bool should_animate);
  void update_freeze_button(bool is_frozen);
  void update_team_display();
  void update_trainer_ui();
  void update_hud_display();
  void update_hp_label(int amount = -1);
  void update_lives(int amount);
  void update_wins(int amount);
  void update_rank_ui(int rank);
  void refresh_rank_ui();
  void play_purchase_animation(int index);
  void show_error(const std::string& msg);
  void lock_interactions(std::string_view owner = STATE_OWNER);
  void unlock_interactions(std::string_view owner = STATE_OWNER);
  void arm_battle_requeue_lockout();
  void show_searching_popup();
  void show_search_retrying();
  void hide_searching_popup();
  void hide_search_cancel();
  void show_opponent_found_popup();
  Task<void> play_fade_in();
  Task<void> play_fade_out();
  Task<void> play_battle_transition();

  // ---- Pointer and keys ----
  // The reroll and sell keys; true when the event was taken.
  bool handle_keyboard_hotkey(const InputEvent& event);
  // The board slot under the pointer (team, bench, overflow), or null.
  MonsterSlotUI* board_slot_under_mouse() const;
  // The board slot of a zone and index, or null.
  MonsterSlotUI* board_slot(const std::string& zone, int index) const;
  // Combined position of a board or shelf place: team and shelf as they are,
  // bench after the six team places, overflow after the bench.
  static int combined_position(const std::string& zone, int index);
  // While a shelf offer is dragged: whether slot `index` still shows the
  // offer the drag took (a reroll or refill during the drag replaces it).
  // True when no drag of that slot's offer is under way.
  bool dragged_offer_still_there(int index, const ShelfContents& shelf) const;

  // ---- Controller ----
  // Every input event passes here before the controls; true when the view took it.
  bool handle_input(const InputEvent& event);
  // The whole shop (shelf, board, HUD and action buttons) takes part in the
  // ring or leaves it, as overlays and guided holds need.
  void set_shop_focusable(bool on);
  void ensure_focus();
  void seed_focus();
  void ensure_focus_board();
  void wire_focus_neighbors();
  void update_action_button_focus_modes();
  // The ring: the visible, focusable members in the order the rules seed them.
  std::vector<Control*> ring_controls() const;
  ShopSlotUI* parked_slot() const { return _parked_slot.get(); }
  // Window points per canvas pixel, for the held preview's cursor at its own
  // pixel size (empty: one).
  std::function<Vec2()> screen_scale;

  // ---- Hold-and-place ----
  static constexpr double HELD_PREVIEW_LIFT = 18.0;
  bool is_holding() const { return _holding; }
  // Picks up the creature of a board place; false when there is none, or the place is locked.
  bool pickup(const std::string& zone, int index);
  DragPreview* held_preview() const { return _drag_preview.get(); }

  // ---- Trinket rewards ----
  static constexpr std::string_view REWARD_OWNER = "reward";
  static constexpr double REWARD_LINE_SECONDS = 1.2;
  // Shows a trinket reward ("level_up" with the merged creature's species,
  // "item" for a gift) and waits for the player's choice; rewards that
  // arrive meanwhile wait their turn.
  Task<void> play_trinket_reward_sequence(std::string reward_type, std::vector<std::string> options,
                                          std::string monster_id);
  bool is_trinket_reward_sequence_running() const { return _trinket_reward_sequences > 0; }
  // What the speech box says first for a reward.
  static std::string reward_line(const std::string& reward_type, const std::string& monster_id);
  TrinketSelectUI& reward_panel() const { return *_reward_panel; }
  Button& hide_trinket_button() const { return *_hide_trinket; }

  // ---- Guided play and the screen's popups ----
  // After every shelf update: the scripted first run's hidden controls and its one usable offer.
  void apply_curated_round();
  void suppress_focus_ring_for_modal();
  void restore_focus_ring_after_modal();
  void peek_shop_behind_modal();
  int tutorial_unlocked_slot() const { return _tutorial_unlocked_slot; }

  // ---- Overlays ----
  bool is_overlay_open() const;
  // Opens the inspect popup on a creature; refused without one, while another
  // overlay is open, or while the tutorial forbids inspecting.
  bool request_inspect(const MonsterRef& monster);

  // ---- State the rules read (tests too) ----
  bool is_interaction_locked() const { return _locks.locked(); }
  bool overflow_pending() const;
  int current_reroll_cost() const { return _current_reroll_cost; }
  bool is_reroll_locked() const { return _reroll_locked; }
  int selected_slot_index() const { return _selected_slot_index; }
  double shake_strength() const { return _shake.strength(); }
  const ScreenShake& shake() const { return _shake; }
  int impact_plays() const { return _impact_plays; }
  const std::vector<ShopSlotUI*>& shop_slots() const { return _slots; }
  ShopSlotUI& slot(int i) const { return *_slots[static_cast<size_t>(i)]; }
  const std::vector<std::string>& error_log() const { return _errors; }

  // ---- Parts (read by tests and the play-through kit by name) ----
  Control& root() const { return *_root; }
  Control& shelf_row() const { return *_shelf; }
  Button& reroll_button() const { return *_reroll; }
  Button& freeze_button() const { return *_freeze; }
  Button& battle_button() const { return *_battle; }
  Button& cancel_button() const { return *_cancel; }
  Label& gold_label() const;
  Label& day_label() const { return *_day; }
  Label& lives_label() const { return *_lives; }
  ImageRect& lives_icon() const { return *_lives_icon; }
  Label& wins_label() const { return *_wins; }
  Label& item_uses_label() const { return *_item_uses; }
  Control& team_full_prompt() const { return *_team_full; }
  SellZone& sell_zone() const { return *_sell_zone; }
  BuyZone& buy_prompt() const { return *_buy_prompt; }
  MonsterTeamUI& board() const { return *_board; }
  ShopGoldUI& gold_ui() const { return *_gold_ui; }
  ShopHPUI& hp_ui() const { return *_hp_ui; }
  ShopRankUI& rank_ui() const { return *_rank_ui; }
  TrinketBagUI& trinket_bag() const { return *_bag; }
  TrainerUI& trainer_ui() const { return *_trainer_ui; }
  QuitPrompt& quit_prompt() const { return *_quit_prompt; }
  DialogueBox& dialogue_box() const { return *_dialogue; }
  GameTooltip& game_tooltip() const { return *_tooltip; }
  InspectHintPrompt& inspect_hint() const { return *_inspect_hint; }
  HotkeyHintPrompt& hotkey_hint() const { return *_hotkey_hint; }
  ShopInputHandler& input_handler() const { return *_input_handler; }
  LivesTooltipLabel& lives_tooltip() const { return *_lives_tooltip; }
  ColorRect& transition_cover() const { return *_cover; }
  MenuSelector& hud_selector() const { return *_hud_selector; }
  TextureButton& dex_button() const { return *_dex_button; }
  TextureButton& settings_button() const { return *_settings_button; }
  TextureButton& quit_button() const { return *_quit_button; }
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  PaintedSpeciesPopup& painted_popup() const { return *_painted; }
  SettingsMenu& settings_menu() const { return *_settings; }
  DexUI& dex() const { return *_dex; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  void set_up();
  void gather_slots();
  void on_slot_clicked(int index);
  void on_slot_tapped(int index);
  void select_shop_slot(int index);
  void clear_shop_selection();
  void on_reroll_pressed();
  void begin_reroll_lockout();
  void on_global_drag_start(const Dict& data);
  void on_global_drag_end();
  void sell_hovered();
  void on_item_hovered(const ItemRef& item);
  void on_monster_hovered(const std::string& zone, int index, const MonsterRef& monster);
  void on_unhovered();
  void show_inspect_hint(const std::string& zone, int index, const MonsterRef& monster);
  void on_impact_requested(double intensity);
  void update_shop_slot_lock();
  void update_reroll_button_state(int gold);
  void refresh_slot_usability();
  void refresh_item_uses_label();
  void play_shop_refresh_animation();
  void set_battle_and_freeze_disabled(bool disabled);
  void redraw_reroll_label();
  Task<void> play_cover(double from, double to, double seconds);
  MonsterList owned_creatures() const;
  // Controller.
  bool handle_action_button(const InputEvent& event);
  bool handle_right_trigger(const InputEvent& event, bool& is_trigger_event);
  bool fire_freeze_on_rt_edge(bool was_down);
  bool handle_accept();
  MonsterRef focused_monster() const;
  std::optional<Side> event_direction(const InputEvent& event) const;
  std::vector<MonsterSlotUI*> board_slots() const;
  std::array<Control*, 4> hud_buttons() const;
  void wire_focus_neighbors_deferred();
  void update_shop_focus_modes();
  void park_empty_slot(ShopSlotUI* slot);
  void unpark();
  void resume_from_parked(Side direction);
  void on_gui_focus_changed(Control* owner);
  static double hud_icon_side(const Control& button);
  void update_hud_selector(Control* owner);
  void clear_pointer_hover_visuals(const Control* spare = nullptr);
  void on_input_device_changed(bool controller);
  void update_freeze_hotkey_hint();
  void on_bag_opened();
  Task<> focus_bag_later();
  void close_trinket_bag();
  void setup_controller_nav();
  void after_shelf_update(int focused_before);
  Task<> rewire_after_layout();
  int focused_shelf_index() const;
  // Hold-and-place.
  MonsterSlotUI* held_slot() const;
  bool grab_board_focus(const std::string& zone, int index);
  bool handle_hold_input(const InputEvent& event);
  void drop_held(const std::string& zone, int index);
  void cancel_hold();
  void sell_held();
  void exit_hold();
  void end_hold_if_stale();
  void refresh_focused_hover();
  void spawn_drag_preview(const MonsterSlotUI& source);
  void position_drag_preview(const Control& over, double lift);
  void clear_drag_preview();
  // Rewards.
  Task<void> run_trinket_reward(SharedTask<void> before, std::string reward_type, std::vector<std::string> options,
                                std::string monster_id);
  void on_hide_trinket_ui_pressed();
  // Guided play.
  void enforce_curated_control_locks();
  int curated_target_slot() const;
  void mark_curated_target_spotlight();
  void connect_tutorial_holds();
  void set_tutorial_hold(bool on);
  void set_reroll_only(bool on);
  void apply_reroll_only_lock();
  // Overlays.
  void set_up_overlays();
  bool handle_overlay_cancel();
  void dismiss_tooltip_for_overlay();
  void set_hide_trinket_button_tucked(bool tucked);
  void open_overlay_shown(Control& overlay);
  void on_overlay_closed(bool seed);
  void on_settings_button_pressed();
  void on_quit_button_pressed();
  void on_dex_button_pressed();
  void on_quit_prompt_cancelled();
  void on_trainer_action_pressed(const std::string& trainer_id);
  bool open_trainer_preview_inspect(const MonsterRef& monster);
  bool objective_pending() const;
  int gold() const;
  RunData* run() const;

  Control* _root = nullptr;
  ShopBackground* _background = nullptr;
  Control* _shelf = nullptr;
  std::vector<ShopSlotUI*> _slots;
  Label* _item_uses = nullptr;
  Button* _reroll = nullptr;
  Button* _freeze = nullptr;
  ImageRect* _freeze_hint = nullptr;
  Button* _battle = nullptr;
  Button* _cancel = nullptr;
  Button* _hide_trinket = nullptr;
  Label* _day = nullptr;
  Label* _lives = nullptr;
  ImageRect* _lives_icon = nullptr;
  LivesTooltipLabel* _lives_tooltip = nullptr;
  Control* _lives_tooltip_panel = nullptr;
  Label* _wins = nullptr;
  ShopGoldUI* _gold_ui = nullptr;
  ShopHPUI* _hp_ui = nullptr;
  ShopRankUI* _rank_ui = nullptr;
  Control* _team_full = nullptr;
  SellZone* _sell_zone = nullptr;
  BuyZone* _buy_prompt = nullptr;
  MonsterTeamUI* _board = nullptr;
  TrinketBagUI* _bag = nullptr;
  TrainerUI* _trainer_ui = nullptr;
  QuitPrompt* _quit_prompt = nullptr;
  DialogueBox* _dialogue = nullptr;
  GameTooltip* _tooltip = nullptr;
  InspectHintPrompt* _inspect_hint = nullptr;
  HotkeyHintPrompt* _hotkey_hint = nullptr;
  ShopInputHandler* _input_handler = nullptr;
  ColorRect* _cover = nullptr;
  ColorRect* _impact_flash = nullptr;
  MenuSelector* _hud_selector = nullptr;
  TrinketSelectUI* _reward_panel = nullptr;
  int _trinket_reward_sequences = 0;
  SharedTask<void> _reward_chain;
  bool _stolen_line_connected = false;
  TextureButton* _dex_button = nullptr;
  TextureButton* _settings_button = nullptr;
  TextureButton* _quit_button = nullptr;
  MonsterInspectPopup* _inspect = nullptr;
  PaintedSpeciesPopup* _painted = nullptr;
  SettingsMenu* _settings = nullptr;
  DexUI* _dex = nullptr;

  InteractionLocks _locks;
  // The controller's place on an emptied shelf slot while nothing has the focus.
  NodeRef<ShopSlotUI> _parked_slot;
  bool _shop_focusable = true;
  // The creature carried by a pad, and the place it came from.
  bool _holding = false;
  std::string _held_zone;
  int _held_index = -1;
  MonsterRef _held_monster;
  NodeRef<DragPreview> _drag_preview;
  bool _tutorial_active = false;
  bool _state_modal_active = false;
  // The right trigger: the analog axis and the digital button share one down state.
  bool _rt_down = false;
  bool _rt_button_down = false;
  int64_t _rt_last_event_ms = 0;
  double _rt_last_value = 0.0;
  int _current_reroll_cost = 5;
  bool _reroll_locked = false;
  int _tutorial_unlocked_slot = -1;
  bool _curated_reroll_only = false;
  int _selected_slot_index = -1;
  bool _set_up = false;
  int _impact_plays = 0;
  // The offer a shelf drag took, by slot, until the drag ends.
  int _dragged_slot = -1;
  ShelfContent _dragged_offer;
  ScreenShake _shake;
  std::vector<std::string> _errors;
  std::shared_ptr<Tween> _cover_tween;
  std::shared_ptr<Tween> _impact_tween;
  std::vector<std::shared_ptr<Tween>> _refresh_tweens;
  ConnectionSet _connections;
  // Stays true while the view lives: late timers check it.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvari
