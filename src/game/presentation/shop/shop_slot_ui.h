#pragma once
// ShopSlotUI: one offer of the shop's shelf. It shows a creature or an item
// offer (or nothing), whether it can be bought now, the merge its creature
// would make and the shelf's freeze mark; it reports clicks, taps, hovers and
// inspect requests to the shop view, and on touch screens it carries the
// two-tap buy overlay and is the source of drag-to-buy. It never buys: every
// purchase goes through the view and the shop rules.

#include <memory>
#include <string>
#include <variant>

#include "engine/core/signal.h"
#include "engine/scene/tween.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/model/shelf.h"
#include "game/presentation/audio/audio_manager.h"

namespace kelvari {

class RunData;
class StatsDisplay;

// The merge that buying a creature offer would make, over the player's board.
struct MergePreview {
  bool glimmer = false;
  // The level badge shown: 0 none, 2, 3, or 4 for "LV n" (unlimited levels only).
  int badge = 0;
  // The level reached (the text of the "LV n" badge).
  int level = 0;
  bool operator==(const MergePreview&) const = default;
};

class ShopSlotUI : public Control {
  KELVARI_NODE(ShopSlotUI, Control)

 public:
  static constexpr double WIDTH = 64.0;
  static constexpr double HEIGHT = 104.0;
  static constexpr double FRAME_SIZE = 52.0;
  static constexpr Color SLOT_DIM_MODULATE{0.5, 0.5, 0.5, 1};
  static constexpr double TOUCH_DRAG_LIFT = 56.0;
  static constexpr double FREEZE_POP_SCALE = 1.2;
  static constexpr double FREEZE_POP_SECONDS = 0.1;
  static constexpr int LV1_MERGE_COPIES = 3;
  static constexpr const char* BUY_KEY = "ui.shop.buy.label";
  static constexpr const char* BUY_FALLBACK = "BUY";
  static constexpr const char* NAME_GREY = "#b6b6b6";
  static constexpr const char* PRICE_RED = "#ff4a6b";
  static constexpr const char* ITEM_CHIP_COLOUR = "76a696";
  static constexpr const char* UNAFFORDABLE_FRAME = "art/ui/shop/unaffordable_frame.png";
  static constexpr const char* GLIMMER = "art/ui/shop/glimmer.png";
  static constexpr const char* FREEZE = "art/ui/shop/freeze.png";
  static constexpr const char* SHINY_BADGE = "art/ui/shop/shiny_badge.png";
  static constexpr const char* SELECTOR = "art/ui/themes/selector.png";
  static constexpr const char* PICKUP_SFX = "audio/sfx/pickup.json";
  static std::string rarity_frame(int tier);
  static std::string level_badge(int level);

  ShopSlotUI();
  explicit ShopSlotUI(std::string name) : ShopSlotUI() { set_name(std::move(name)); }
  ~ShopSlotUI() override;

  // ---- Fields the view sets ----
  int slot_index = -1;
  bool interaction_locked = false;

  // ---- Signals ----
  Signal<int> slot_clicked;
  Signal<int> slot_tapped;
  Signal<ItemRef> item_hovered;
  Signal<> item_unhovered;
  Signal<std::string, int, MonsterRef> monster_hovered;
  Signal<> monster_unhovered;
  Signal<MonsterRef> inspect_requested;

  // ---- Operations ----
  void update_display(const ShelfContent& content);
  void update_usability(const ShelfContents& shelf);
  bool is_usable() const { return _usable; }
  void update_affordability_visuals(int player_gold);
  void update_glimmer_visuals(const MonsterList& player_team);
  void set_freeze_indicator_visible(bool visible);
  void play_purchase_animation();
  void set_selected(bool value);
  bool is_selected() const { return _selected; }
  void set_focus_visual(bool on);
  bool is_hover_lit() const { return _selector->visible(); }
  void set_selector_visible(bool on) { _selector->set_visible(on); }

  // The merge preview of `offered` over `team` by the run's merge rule.
  static MergePreview merge_preview(const MonsterInstance& offered, const MonsterList& team, RunData* run);

  // ---- What shows (read by the view and tests) ----
  const ShelfContent& current_content() const { return _content; }
  bool has_content() const { return !std::holds_alternative<std::monostate>(_content); }
  MonsterRef monster() const;
  ItemRef item() const;
  // The offer's price: a creature's gold cost, an item's cost; 0 without content.
  int cost() const;
  bool is_grayscale() const;
  bool price_is_red() const { return _price_red; }
  bool is_freeze_shown() const { return _freeze->visible(); }
  double freeze_scale() const { return _freeze->scale().x; }
  bool is_glimmer_shown() const { return _glimmer->visible(); }
  // 0, 2, 3 or 4: the level badge that shows.
  int level_badge_shown() const;
  Label& level4_label() const { return *_level4; }
  Label& name_label() const { return *_name; }
  Label& cost_label() const { return *_cost; }
  ImageRect& frame() const { return *_frame; }
  ImageRect& icon() const { return *_icon; }
  StatsDisplay& stats_display() const { return *_stats; }
  bool chips_shown() const { return _chips[0]->visible(); }
  Color chip_colour(int i) const { return _chips[static_cast<size_t>(i)]->color(); }
  bool is_shiny_shown() const { return _shiny->visible(); }
  bool is_buy_overlay_shown() const { return _buy_overlay && _buy_overlay->visible(); }
  Label* buy_verb_label() const { return _buy_verb; }
  Label* buy_price_label() const { return _buy_price; }
  Control& slot_container() const { return *_container; }
  bool is_drag_source() const { return _drag_source; }
  bool is_buy_tap_armed() const { return _buy_tap_armed; }
  // "", "item" or "monster": the hover announced and not yet retracted.
  const std::string& announced_hover() const { return _announced; }
  // The animation playing ("hovered", "purchased"), "" when none.
  std::string playing_animation() const;
  int stats_rebuilds() const { return _stats_rebuilds; }

  std::shared_ptr<SoundEffect> pickup_sfx;

  // ---- Toolkit hooks ----
  Variant get_drag_data(Vec2 at) override;
  bool gui_input(const InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override;
  void on_drag_end(bool dropped) override;
  void on_focus_enter() override { set_focus_visual(true); }
  void on_focus_exit() override { set_focus_visual(false); }

 private:
  void show_monster(const MonsterInstance& monster);
  void show_item(const ItemData& item);
  void rebuild_stats();
  void show_empty();
  bool still_attended() const;
  void hover_entry();
  void hover_exit();
  void retract_hover();
  void build_buy_overlay();
  void refresh_buy_verb();
  void set_glimmer(bool on);
  void play_animation(const std::string& name);
  MonsterList owned_creatures() const;

  ShelfContent _content;
  bool _usable = true;
  bool _selected = false;
  bool _buy_tap_armed = false;
  bool _drag_source = false;
  bool _price_red = false;
  std::string _announced;
  int _stats_rebuilds = 0;
  ScopedConnection _stats_connection;
  ScopedConnection _locale_connection;

  Control* _container = nullptr;
  ColorRect* _shadow = nullptr;
  ImageRect* _frame = nullptr;
  ImageRect* _icon = nullptr;
  std::array<ColorRect*, 2> _chips{};
  Label* _name = nullptr;
  Label* _cost = nullptr;
  StatsDisplay* _stats = nullptr;
  ImageRect* _freeze = nullptr;
  ImageRect* _glimmer = nullptr;
  ImageRect* _selector = nullptr;
  ImageRect* _level2 = nullptr;
  ImageRect* _level3 = nullptr;
  Label* _level4 = nullptr;
  ImageRect* _shiny = nullptr;
  Control* _buy_overlay = nullptr;
  Label* _buy_verb = nullptr;
  Label* _buy_price = nullptr;
  std::shared_ptr<Tween> _animation;
  std::string _animation_name;
  std::shared_ptr<Tween> _freeze_pop;
};

}  // namespace kelvari
