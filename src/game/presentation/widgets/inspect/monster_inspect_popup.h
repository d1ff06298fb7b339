#pragma once
// MonsterInspectPopup: one creature as a large card, with level buttons that
// preview it at levels 1 to 4 and a shiny toggle that previews its shiny
// form. Opened on a creature of the run or on a unit of a running battle; the
// previews are deep copies, so the creature itself never changes.

#include <array>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/inspect/description_box.h"

namespace kelvari {

class MenuSelector;

class MonsterInspectPopup : public Control {
  KELVARI_NODE(MonsterInspectPopup, Control)

 public:
  static constexpr int MAX_LEVEL = MonsterInstance::MAX_LEVEL;
  static constexpr double SHOW_DURATION = 0.15;
  static constexpr double HIDE_DURATION = 0.12;
  static constexpr double HIDDEN_SCALE = 0.85;
  // The room the popup centres for the card above its level row.
  static constexpr double CARD_HEIGHT = 180.0;
  static constexpr const char* SHINY_OFF_TEXTURE = "art/ui/inspect/shiny_off.png";
  static constexpr const char* SHINY_ON_TEXTURE = "art/ui/inspect/shiny_on.png";
  static constexpr const char* SHINY_DISABLED_TEXTURE = "art/ui/inspect/shiny_disabled.png";
  static std::string level_texture(int level, bool on);

  MonsterInspectPopup();
  explicit MonsterInspectPopup(std::string name) : MonsterInspectPopup() { set_name(std::move(name)); }
  ~MonsterInspectPopup() override;

  std::shared_ptr<SoundEffect> open_sfx;
  std::shared_ptr<SoundEffect> close_sfx;

  void open(const MonsterRef& monster);
  // The unit is held weakly: when its battle goes first, the card falls back to the creature.
  void open(const BattleUnitRef& unit);
  void close();
  bool is_open() const;

  Signal<> close_requested;

  // ---- What shows (read by owners and tests) ----
  int chosen_level() const { return _level; }
  bool chosen_shiny() const { return _shiny; }
  int top_level() const { return _top_level; }
  bool is_closing() const { return _closing; }
  bool is_shiny_available() const { return _shiny_available; }
  const MonsterRef& source_monster() const { return _monster; }
  // The copy on the card, or null while the card shows the creature's battle unit.
  const MonsterRef& preview_monster() const { return _preview; }
  ArtToggleButton& level_button(int level) const { return *_levels[static_cast<size_t>(level - 1)]; }
  ArtToggleButton& shiny_button() const { return *_shiny_button; }
  Control& shiny_group() const { return *_shiny_group; }
  Control& back_row() const { return *_back_row; }
  Button& back_button() const { return *_back; }
  DescriptionBox& card() const { return *_box; }
  Control& backdrop() const { return *_backdrop; }
  MenuSelector& ring() const { return *_ring; }
  // The control a controller starts from.
  Control* seed_control() const;

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void apply_touch_layout();
  void place_rows();
  void open_creature(const MonsterRef& monster, const BattleUnitRef& unit);
  void on_level_toggled(int level, bool on);
  void on_shiny_toggled(bool on);
  void draw_preview();
  void wire_neighbours();
  bool handle_input(const InputEvent& event);
  void upkeep_focus();
  void apply_animation();
  bool using_controller() const;
  bool touch_mode() const;

  MonsterRef _monster;
  std::weak_ptr<BattleUnit> _unit;
  MonsterRef _preview;
  bool _closing = false;
  int _level = 1;
  bool _shiny = false;
  int _top_level = MAX_LEVEL;
  int _opened_level = 1;
  bool _shiny_available = false;
  // 0 none, 1 showing, -1 hiding.
  int _animation = 0;
  double _animation_time = 0;

  ColorRect* _backdrop = nullptr;
  Control* _card_holder = nullptr;
  DescriptionBox* _box = nullptr;
  HBoxContainer* _level_row = nullptr;
  std::array<ArtToggleButton*, MAX_LEVEL> _levels{};
  HBoxContainer* _shiny_group = nullptr;
  ArtToggleButton* _shiny_button = nullptr;
  HBoxContainer* _back_row = nullptr;
  Button* _back = nullptr;
  MenuSelector* _ring = nullptr;
  ScopedConnection _input;
};

}  // namespace kelvari
