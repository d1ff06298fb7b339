#pragma once
// DescriptionBox: the card that describes one creature (name, types, stats and
// its ability text), with a column of the keywords it carries and a column of
// the species it refers to (an evolution, a transformation), in stages.
// Popups and tooltips fill it; it never changes the creature it shows.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "game/battle/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/presentation/widgets/common/hud_widgets.h"

namespace kelvari {

class RunData;

class DescriptionBox : public Control {
  KELVARI_NODE(DescriptionBox, Control)

 public:
  static constexpr const char* FRAME_TEXTURE = "art/ui/inspect/card_frame.png";
  static constexpr double FRAME_MARGIN = 6.0;
  static constexpr double WIDTH = 200.0;
  static constexpr double HEIGHT = 220.0;
  static constexpr double COLUMN_WIDTH = 140.0;
  static constexpr double COLUMN_GAP = 6.0;
  static constexpr int MAX_REFERENCE_STAGES = 4;

  DescriptionBox();
  explicit DescriptionBox(std::string name) : DescriptionBox() { set_name(std::move(name)); }

  // Keyword and reference columns show even when a tooltip would fold them away.
  bool always_show_extras = false;
  bool suppress_sell_value = false;

  // Shows a creature, or a battle unit with its battle values. `override` replaces
  // the ability text; an obscured creature shows neither name nor text.
  void refresh(const MonsterRef& data, const std::string& override_text = "", bool obscured = false,
               bool is_used = false, RunData* run = nullptr);
  void refresh(const BattleUnitRef& unit, const std::string& override_text = "", bool obscured = false,
               bool is_used = false, RunData* run = nullptr);
  void clear();

  // The species the description refers to, in stages (the next evolution, the
  // one after it, ...); the first stage is the one shown in front.
  int reference_stage_count() const { return static_cast<int>(_stages.size()); }
  const std::vector<std::string>& reference_stages() const { return _stages; }
  // Brings the next stage to the front (the front one goes to the back).
  void swap_stage_to_front();

  // A tap (a left press) on the card reports `tapped`, for touch layouts.
  void enable_tap_to_inspect(bool on) { _tap_to_inspect = on; }
  Signal<> tapped;

  // What shows (read by owners and tests).
  const MonsterRef& shown_monster() const { return _monster; }
  bool shows_unit() const { return _showing_unit; }
  Label& name_label() const { return *_name; }
  HBoxContainer& type_row() const { return *_types; }
  StatsDisplay& stats() const { return *_stats; }
  RichTextLabel& description_label() const { return *_description; }
  Label& sell_label() const { return *_sell; }
  Label& used_label() const { return *_used; }
  VBoxContainer& keyword_column() const { return *_keywords; }
  VBoxContainer& reference_column() const { return *_references; }
  // The type ids on the card, in order.
  std::vector<std::string> shown_type_ids() const;
  // The statistics the card was filled from.
  const StatMap& shown_stats() const { return _shown_stats; }

  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 private:
  void fill(const MonsterRef& monster, const StatMap& stats, const std::string& override_text, bool obscured,
            bool is_used);
  void fill_types(const std::vector<TypeRef>& types);
  void fill_keywords(const MonsterInstance& monster);
  void build_stages(const MonsterInstance& monster);
  void fill_reference_column();

  MonsterRef _monster;
  bool _showing_unit = false;
  StatMap _shown_stats;
  std::vector<std::string> _stages;
  bool _tap_to_inspect = false;
  Label* _name = nullptr;
  HBoxContainer* _types = nullptr;
  StatsDisplay* _stats = nullptr;
  RichTextLabel* _description = nullptr;
  Label* _sell = nullptr;
  Label* _used = nullptr;
  VBoxContainer* _keywords = nullptr;
  VBoxContainer* _references = nullptr;
};

}  // namespace kelvari
