#pragma once
// DescriptionBox: the one detail card of the game. Every screen that tells
// what a creature, a creature in battle, an item or a trinket does shows one:
// the hover card of a screen (through GameTooltip), the dex preview, the
// battle view's side cards, the inspect popup, the trinket reward cards.
//
// Using it:
//   auto* card = parent->make_child<DescriptionBox>("Card");
//   card->show_base_cost = true;         // set up once, before refreshing
//   card->max_size = {180, 240};         // optional budget, see below
//   card->refresh(creature, "", false, false, run.get());
//
// `refresh` takes a creature (MonsterRef), a unit of a running battle
// (BattleUnitRef), an item (ItemRef) or a trinket (TrinketRef), all through
// CardData. Data of no kind leaves the card as it was, with its price hidden.
// The description override and the used state matter only for trinkets; the
// run decides the sell value (a creature shows one only when it stands on that
// run's team, bench or overflow) and a trinket's run detail.
//
// Price, by the owner's switches: `show_base_cost` shows the list price of a
// creature's species or an item; otherwise a creature on the given run's
// board and a battle unit's source creature show their sell value in
// SELL_VALUE_COLOR, unless `suppress_sell_value`.
//
// Size: the card takes the size its content needs. With `max_size` set (0 on
// an axis: no limit there) it shrinks to fit: the stat labels step down
// together to FIT_MIN_FONT_SIZE, then clip; the description steps down to
// the same floor, then its box gives up height below its designed floor and
// clips the text. Every refresh starts again from the designed sizes, so
// clearing the budget restores them.
//
// Extras: with `always_show_extras` the keyword column (right of the card)
// explains the creature's statuses and keywords, and the reference column
// (left of it) fans out cards of the species its ability refers to (what it
// evolves into or hatches), at most MAX_REFERENCE_STAGES, the first in
// front. A tap on a fan card, or `swap_stage_to_front`, sends the front card
// to the back; the inspect popup calls it on the right shoulder when
// `reference_stage_count() > 1`, and the fan wears the shoulder glyph while
// a gamepad is in use.
//
// Touch: `enable_tap_to_inspect` lays a catcher over the card; a tap on it
// emits `tapped` with the shown data. `has_tap_target_at` tells a hover relay
// that the finger now rests on the card, so lifting it there keeps the card.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/tween.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/widgets/inspect/card_content.h"
#include "game/presentation/widgets/inspect/card_data.h"

namespace kelvari {

class RunData;
class TypeUI;
class KeywordUI;

class DescriptionBox : public PanelContainer {
  KELVARI_NODE(DescriptionBox, PanelContainer)

 public:
  static constexpr const char* FRAME_TEXTURE = "art/ui/inspect/card_frame.png";
  static constexpr const char* PANEL_TEXTURE = "art/ui/inspect/card_panel.png";
  static constexpr const char* FLOOR_MARKER_TEXTURE = "art/ui/inspect/cooldown_floor.png";
  static constexpr const char* FLIP_BADGE_TEXTURE = "art/ui/glyphs/shoulder_right.png";
  static constexpr const char* TEXT_THEME = "text/description_text";
  // The plate behind the rarity name, one per rarity row (0..5).
  static std::string rarity_plate_texture(int row);

  // Designed sizes: the card's width, and the heights the fitting gives up
  // last (the description box, the cast-stats row).
  static constexpr double WIDTH = 164.0;
  static constexpr double DESCRIPTION_FLOOR = 40.0;
  static constexpr double CAST_STATS_FLOOR = 22.0;
  static constexpr double SPRITE_SIZE = 36.0;
  static constexpr double COLUMN_WIDTH = 140.0;
  static constexpr double COLUMN_GAP = 6.0;
  static constexpr int NAME_FONT_SIZE = 13;

  static constexpr int FIT_MIN_FONT_SIZE = 9;
  static constexpr double FAN_ROTATION_STEP = 7.0;  // degrees per stage
  static constexpr double FAN_OFFSET_STEP = 12.0;   // pixels to the right per stage
  static constexpr double FAN_PIVOT_DROP = 60.0;    // how far below a card's bottom edge it turns
  static constexpr double FAN_SWAP_TIME = 0.16;
  static constexpr int MAX_REFERENCE_STAGES = 2;

  DescriptionBox();
  explicit DescriptionBox(std::string name) : DescriptionBox() { set_name(std::move(name)); }
  ~DescriptionBox() override;

  // ---- Set up by the owner ----
  bool always_show_extras = false;
  bool suppress_sell_value = false;
  bool show_base_cost = false;
  Vec2 max_size;

  // ---- Operations ----
  void refresh(const CardData& data, const std::string& description_override = "", bool obscured = false,
               bool is_used = false, RunData* run_data = nullptr);
  // Once: later calls do nothing.
  void enable_tap_to_inspect();
  bool has_tap_target_at(Vec2 global_position) const;
  void swap_stage_to_front();
  int reference_stage_count() const { return static_cast<int>(_stages.size()); }

  // The shown data, when the player taps the card (tap-to-inspect on).
  Signal<CardData> tapped;

  // ---- What shows (owners, tests) ----
  const CardData& current_data() const { return _data; }
  bool is_fitted() const { return _fitted; }
  // How often the last refresh measured the card while fitting it.
  int last_fit_passes() const { return _fit_passes; }

  Label& name_label() const { return *_name; }
  Label& rarity_label() const { return *_rarity; }
  Label& sell_value_label() const { return *_sell; }
  PanelContainer& frame_panel() const { return *_frame; }
  ImageRect& sprite() const { return *_sprite; }
  const std::shared_ptr<Material>& blackout_material() const { return _blackout; }
  VBoxContainer& type_container() const { return *_types; }
  HBoxContainer& cast_stats_row() const { return *_cast_stats; }
  Label& cooldown_label() const { return *_cooldown; }
  Control& limit_marker() const { return *_limit_marker; }
  GridContainer& stats_container() const { return *_stats; }
  PanelContainer& description_container() const { return *_description_box; }
  RichTextLabel& description_label() const { return *_description; }
  VBoxContainer& keyword_column() const { return *_keyword_column; }
  VBoxContainer& keywords_container() const { return *_keywords; }
  VBoxContainer& reference_column() const { return *_reference_column; }
  Control& reference_container() const { return *_references; }
  Control* tap_catcher() const { return _tap_catcher; }

  std::vector<Label*> stat_labels() const;
  std::vector<TypeUI*> type_chips() const;
  std::vector<KeywordUI*> keyword_rows() const;
  // The fan's cards, front card first.
  std::vector<DescriptionBox*> stage_cards() const;
  // The species of the fan's cards, front card first.
  std::vector<std::string> reference_stages() const;
  std::vector<std::string> shown_type_ids() const;
  // The shoulder glyph on the fan, or null before one was wanted.
  Control* flip_badge() const { return _flip_badge.get(); }
  bool is_fan_animating() const { return _fan_tween && _fan_tween->is_valid(); }

  Vec2 get_minimum_size() const override;

 protected:
  void sort() override;
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  void apply(const CardContent& content);
  void apply_price(const CardPrice& price);
  void apply_rarity(const CardContent& content);
  void fill_chips(const std::vector<CardChip>& chips);
  void fill_stats(const std::vector<CardStatLine>& stats);
  void fill_keywords(const std::vector<CardKeywordLine>& keywords);
  void set_description(const std::string& text);
  void clear_stats();
  void clear_chips();
  void clear_keywords();

  // Fitting (description_box_fit.cpp).
  void fit_to_budget();
  void reset_fit();
  bool step_stat_labels(bool width_axis);
  void fit_description(double height_limit);
  void measure_description();
  void relayout_ancestors();
  Vec2 card_minimum();

  // The fan: the small cards of the species the ability refers to.
  void build_fan(const MonsterRef& creature);
  void empty_fan();
  void apply_fan(bool animated);
  void refresh_flip_badge();
  void add_fan_tap_catcher(DescriptionBox& card);

  CardData _data;
  bool _fitted = false;
  double _description_floor = -1;
  int _fit_passes = 0;

  Label* _name = nullptr;
  Label* _rarity = nullptr;
  Label* _sell = nullptr;
  VBoxContainer* _body = nullptr;
  PanelContainer* _frame = nullptr;
  ImageRect* _sprite = nullptr;
  std::shared_ptr<Material> _blackout;
  VBoxContainer* _types = nullptr;
  HBoxContainer* _cast_stats = nullptr;
  Label* _cooldown = nullptr;
  Control* _limit_marker = nullptr;
  GridContainer* _stats = nullptr;
  PanelContainer* _description_box = nullptr;
  RichTextLabel* _description = nullptr;
  VBoxContainer* _keyword_column = nullptr;
  VBoxContainer* _keywords = nullptr;
  VBoxContainer* _reference_column = nullptr;
  Control* _references = nullptr;
  Control* _tap_catcher = nullptr;

  std::vector<NodeRef<DescriptionBox>> _stages;
  // Each fan card's resize re-applies the fan; dropped with the fan.
  ConnectionSet _stage_connections;
  std::shared_ptr<Tween> _fan_tween;
  NodeRef<Control> _flip_badge;
  ScopedConnection _input_connection;
};

}  // namespace kelvari
