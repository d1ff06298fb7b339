#pragma once
// MonsterSlotUI: one place of the player's board (team, bench or overflow).
// It shows the creature standing there, is the source and the target of board
// drag and drop, reports hovering and inspection, flashes on a level-up and
// carries the markers other widgets light.

#include <array>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/board_services.h"

namespace kelvari {

class MonsterTeamUI;
class RunData;

// The creature at a board place of a run, or null (unknown zone, out of range).
MonsterRef creature_at(const RunData& run, const std::string& zone, int index);

// The merge flash: four frames of the generated flash sheet, played once.
class MergeFlash : public Control {
  KELVARI_NODE(MergeFlash, Control)

 public:
  static constexpr const char* SHEET = "art/effects/merge_flash.png";
  static constexpr int FRAMES = 4;
  static constexpr double DURATION = 0.32;

  MergeFlash();
  explicit MergeFlash(std::string name) : MergeFlash() { set_name(std::move(name)); }
  void play();
  bool is_playing() const { return _left > 0; }
  int play_count() const { return _plays; }
  void process(double delta) override;
  void draw_control(Canvas& canvas) override;

 private:
  double _left = 0;
  int _plays = 0;
};

class MonsterSlotUI : public Control {
  KELVARI_NODE(MonsterSlotUI, Control)

 public:
  static constexpr double TOUCH_DRAG_LIFT = 56.0;
  static constexpr double SIZE = 48.0;
  static constexpr const char* CURSOR_GRAB = "art/ui/cursors/cursor_grab.png";
  static constexpr const char* CURSOR_POINT = "art/ui/cursors/cursor_point.png";
  static constexpr Vec2 CURSOR_GRAB_HOTSPOT{24, 24};
  static constexpr Vec2 CURSOR_POINT_HOTSPOT{4, 3};
  static constexpr const char* FRAME_TEXTURE = "art/ui/board/slot_frame.png";
  static constexpr const char* HOVER_TEXTURE = "art/ui/board/slot_hover.png";
  static constexpr const char* HARD_TEXTURE = "art/ui/board/select_hard.png";
  static constexpr const char* SOFT_TEXTURE = "art/ui/board/select_soft.png";
  // Arrows in the order above, left, right, below.
  static constexpr std::array<const char*, 4> ARROW_TEXTURES = {
      "art/ui/board/ability_arrow_up.png", "art/ui/board/ability_arrow_left.png",
      "art/ui/board/ability_arrow_right.png", "art/ui/board/ability_arrow_down.png"};

  MonsterSlotUI();
  explicit MonsterSlotUI(std::string name) : MonsterSlotUI() { set_name(std::move(name)); }
  ~MonsterSlotUI() override;

  // ---- Fields the owner sets ----
  std::string zone_name = "team";
  int slot_index = -1;
  MonsterRef current_monster;
  bool lock_swap = false;
  // Set by the shop while its interactions are locked; refuses pick-up and drop like lock_swap.
  bool is_locked = false;
  NodeRef<MonsterTeamUI> team_ui;

  std::shared_ptr<SoundEffect> hovered_sfx;
  std::shared_ptr<SoundEffect> pickup_sfx;
  std::shared_ptr<SoundEffect> moved_sfx;
  std::shared_ptr<SoundEffect> level_up_sfx_1;
  std::shared_ptr<SoundEffect> level_up_sfx_2;

  // ---- Signals ----
  Signal<std::string, int, MonsterRef> monster_hovered;
  Signal<> monster_unhovered;
  Signal<> pressed;
  Signal<MonsterRef> inspect_requested;

  // ---- Operations ----
  void update_slot(MonsterRef monster, bool show_arrows = true);
  void set_selected_indicator_visible(bool visible, bool is_soft = false);
  void set_purchase_target(bool active);
  void set_board_marker(const std::string& texture);
  bool can_accept_drop(const Variant& data);
  void perform_drop(const Variant& data);
  void set_held_visual(bool on);
  const std::string& get_drag_texture() const { return _drag_texture; }
  void set_focus_visual(bool on);
  bool is_hover_lit() const { return _hover_marker->visible(); }
  void announce_touch_hover();
  void retract_touch_hover();

  // ---- What shows (read by tests and owners) ----
  bool is_initialised() const { return _initialised; }
  bool is_hover_announced() const { return _hover_announced; }
  bool is_hard_lit() const { return _hard_marker->visible(); }
  bool is_soft_lit() const { return _soft_marker->visible(); }
  const std::string& board_marker() const { return _board_marker_texture; }
  // Above, left, right, below.
  std::array<bool, 4> arrows_shown() const;
  bool is_silhouette_shown() const { return _silhouette->visible(); }
  MonsterVisual& visual() const { return *_visual; }
  MergeFlash& merge_flash() const { return *_flash; }
  // The creature this slot lifted for the drag in progress.
  const MonsterRef& lifted_monster() const { return _lifted; }
  // Keeps shiny sparkles inside the owning card (read-only pictures in scrolled lists).
  bool local_particles = false;
  // An occupied slot takes keyboard and pad focus; read-only pictures switch it off.
  bool focusable = true;
  // An empty slot takes focus too (a pad carries creatures onto empty places).
  bool empty_focusable = false;

  // ---- Toolkit hooks ----
  Variant get_drag_data(Vec2 at) override;
  bool can_drop_data(Vec2 at, const Variant& data) override;
  void drop_data(Vec2 at, const Variant& data) override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_mouse_enter() override;
  void on_mouse_exit() override;
  void on_drag_end(bool dropped) override;
  void on_focus_enter() override { set_focus_visual(true); }
  void on_focus_exit() override { set_focus_visual(false); }

 private:
  bool refuses_swaps() const { return lock_swap || is_locked; }
  bool pointer_hover_ignored() const;
  void enter_hover();
  void exit_hover();
  void announce_hover();
  void on_level_changed(int new_level);
  void show_tooltip();
  static void play(const std::shared_ptr<SoundEffect>& sfx);

  MonsterVisual* _visual = nullptr;
  ImageRect* _silhouette = nullptr;
  MergeFlash* _flash = nullptr;
  Control* _hover_marker = nullptr;
  Control* _hard_marker = nullptr;
  Control* _soft_marker = nullptr;
  ImageRect* _marker_icon = nullptr;
  std::array<ImageRect*, 4> _arrows{};
  std::string _board_marker_texture;
  std::string _drag_texture;
  MonsterRef _lifted;
  ScopedConnection _level_connection;
  bool _hover_announced = false;
  bool _initialised = false;
};

}  // namespace kelvari
