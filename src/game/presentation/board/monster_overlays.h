#pragma once
// What a creature's picture carries on top of its sprite: the shader look of
// paint, chef fire and a granted type (MonsterShimmer), the protect and
// silence badge of a creature in battle (MonsterStatusIcons) and the counter
// badge its ability or its armed buy charges supply (MonsterAbilityCounter).
//
// Both badges are refreshed every frame for every creature on screen, so each
// compares with what it shows first and repaints only on a change.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/scene/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"

namespace kelvari {

class MonsterShimmer {
 public:
  MonsterShimmer() = delete;

  static constexpr const char* SHADER = "creature_overlay";
  static constexpr const char* FIRE_NOISE_A = "art/effects/fire_noise_coarse.png";
  static constexpr const char* FIRE_NOISE_B = "art/effects/fire_noise_fine.png";

  // Sets "rainbow_paint", "fire_shimmer" (with its two noise textures when
  // on), "type_border_color" and "type_pulse" for the creature; paint wins
  // over fire, either stops the border's pulse, and no creature switches all
  // off. A material without a shader is left alone.
  static void apply(Material* material, const MonsterInstance* monster);
};

class MonsterStatusIcons : public Control {
  KELVARI_NODE(MonsterStatusIcons, Control)

 public:
  enum Status : int { PROTECT = 0, SILENCE = 1, NONE = -1 };
  static constexpr int STATUS_COUNT = 2;
  static constexpr double CYCLE_SECONDS = 0.5;
  // In display order.
  static constexpr std::array<std::string_view, STATUS_COUNT> ORDER = {"protect", "silence"};
  static constexpr std::array<const char*, STATUS_COUNT> TEXTURES = {"art/status/protect.png",
                                                                     "art/status/silence.png"};
  // Counts by status, in ORDER.
  using Counts = std::array<int, STATUS_COUNT>;

  MonsterStatusIcons();
  explicit MonsterStatusIcons(std::string name) : MonsterStatusIcons() { set_name(std::move(name)); }

  // Takes the counts of this frame; nothing happens when none changed.
  void refresh(const Counts& counts);

  const Counts& counts() const { return _counts; }
  Status shown() const { return _shown; }
  double timer() const { return _timer; }
  // How often the badge was painted: a refresh without a change paints nothing.
  int paint_count() const { return _paints; }
  ImageRect& icon() const { return *_icon; }
  Label& stack_label() const { return *_stack_label; }

 protected:
  void on_enter_tree() override;
  void process(double delta) override;

 private:
  void paint();
  // The clock of the cycle: the tree's monotonic clock, so that neither the
  // battle's time scale nor a wall clock set back or forward moves it.
  uint64_t clock_ms() const;

  ImageRect* _icon = nullptr;
  Label* _stack_label = nullptr;
  Counts _counts{0, 0};
  std::array<Status, STATUS_COUNT> _active{NONE, NONE};
  int _active_count = 0;
  Status _shown = NONE;
  double _timer = 0.0;
  uint64_t _last_ms = 0;
  int _paints = 0;
};

class MonsterAbilityCounter : public Control {
  KELVARI_NODE(MonsterAbilityCounter, Control)

 public:
  MonsterAbilityCounter();
  explicit MonsterAbilityCounter(std::string name) : MonsterAbilityCounter() { set_name(std::move(name)); }

  // Shows the icon with the value, or hides the badge without an icon or for
  // a value of 0 or less; the pair shown last changes nothing.
  void refresh(std::string_view counter_icon, int value);

  // The badge of the creature's armed buy charges: the cast-count charges
  // summed over every gate (the wing), else the poison charges (the poison
  // bubble), each sum taken to the nearest whole number with halves away
  // from zero; no icon and 0 when neither is above 0.
  static std::pair<std::string_view, int> armed_charge_badge(const MonsterInstance& monster);

  const std::string& shown_icon() const { return _icon_path; }
  int shown_value() const { return _value; }
  int paint_count() const { return _paints; }
  ImageRect& icon() const { return *_icon; }
  Label& value_label() const { return *_value_label; }

 protected:
  void on_enter_tree() override;

 private:
  ImageRect* _icon = nullptr;
  Label* _value_label = nullptr;
  std::string _icon_path;
  int _value = 0;
  int _paints = 0;
};

}  // namespace kelvari
