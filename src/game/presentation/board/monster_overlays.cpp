/*
 * Drives what is drawn on top of a creature: shader parameters on its material and two small
 * badges. The shimmer code keeps no state and rewrites its flags on each call. The badges hold the
 * last values they were given, and refresh returns early when the new ones match. The status badge
 * also runs in process, where it alternates between active statuses by the tree's clock, while the
 * counter badge changes its picture in refresh alone. Both settle their visibility again on
 * entering the tree.
 */
#include "game/presentation/board/monster_overlays.h"

#include <cmath>

#include "engine/scene/scene_tree.h"
#include "engine/scene/value.h"
#include "game/database/game_database.h"
#include "game/scripts/species/set_harune/t2_aviarab/aviarab_ability.h"
#include "game/scripts/species/set_harune/t3_cordycant/cordycant_ability.h"

namespace kelvari {

namespace {

// The font and its rim come from the theme of the container the badge sits in.
void style_number(Label& label) {
  label.set_auto_translate(false);
  label.set_mouse_filter(MouseFilter::IGNORE);
}

}  // namespace

// ---- MonsterShimmer ----

void MonsterShimmer::apply(Material* material, const MonsterInstance* monster) {
  if (!material || material->shader.empty()) return;
  const bool painted = monster && monster->is_painted();
  const bool burning = !painted && monster && monster->is_chef_tagged();
  // Both flags are written on each call, so a material that carried another creature before loses
  // the old look.
  material->set_param("rainbow_paint", painted ? 1.0 : 0.0);
  material->set_param("fire_shimmer", burning ? 1.0 : 0.0);
  if (burning) {
    material->set_param("fire_noise_a", std::string(FIRE_NOISE_A));
    material->set_param("fire_noise_b", std::string(FIRE_NOISE_B));
  }
  // Alpha 0 stands for no border; it stays so without a creature, a granted type, a database or a
  // known id.
  Color border{0, 0, 0, 0};
  if (monster) {
    const std::string granted = monster->get_granted_type_id();
    if (!granted.empty())
      if (const GameDatabase* db = GameDatabase::find())
        if (TypeRef type = db->get_type_by_id(granted)) border = type->text_color;
  }
  material->set_param("type_border_color", value_to_dict(Value(border)));
  material->set_param("type_pulse", border.a > 0 && !painted && !burning ? 1.0 : 0.0);
}

// ---- MonsterStatusIcons ----

const NodeClass& MonsterStatusIcons::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterStatusIcons>("MonsterStatusIcons", [](NodeClass&) {});
  return cls;
}

MonsterStatusIcons::MonsterStatusIcons() {
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({16, 16});
  _icon = make_child<ImageRect>("Icon");
  _icon->set_mouse_filter(MouseFilter::IGNORE);
  _icon->set_expand(true);
  _icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _icon->set_rect({{0, 0}, {16, 16}});
  _stack_label = make_child<Label>("StackLabel");
  style_number(*_stack_label);
  _stack_label->set_horizontal_alignment(HAlign::RIGHT);
  _stack_label->set_vertical_alignment(VAlign::BOTTOM);
  _stack_label->set_rect({{0, 6}, {18, 12}});
}

uint64_t MonsterStatusIcons::clock_ms() const {
  const SceneTree* t = tree();
  return t ? t->ticks_msec() : 0;
}

void MonsterStatusIcons::on_enter_tree() {
  // Starts the clock here, so time before entering the tree is not counted as a step by the first
  // process.
  _last_ms = clock_ms();
  set_visible(_active_count > 0);
  if (_active_count == 0) _stack_label->set_visible(false);
  set_process(true);
}

void MonsterStatusIcons::refresh(const Counts& counts) {
  if (counts == _counts) return;
  _counts = counts;
  // Rebuilds the active list in display order; entries past _active_count are leftovers and are
  // not read. Counts {0, 3} give SILENCE as entry 0 and an _active_count of 1.
  _active_count = 0;
  for (int s = 0; s < STATUS_COUNT; ++s)
    if (_counts[static_cast<size_t>(s)] > 0) _active[static_cast<size_t>(_active_count++)] = static_cast<Status>(s);
  set_visible(_active_count > 0);
  if (_active_count == 0) {
    _shown = NONE;
    return;
  }
  // A status still active stays on show with its timer running, so a changed count does not
  // restart the cycle. A lost one, or NONE, gives way to the first active status and a full half
  // second.
  bool still_active = false;
  for (int i = 0; i < _active_count; ++i) still_active |= _active[static_cast<size_t>(i)] == _shown;
  if (!still_active) {
    _shown = _active[0];
    _timer = 0.0;
  }
  paint();
}

void MonsterStatusIcons::process(double) {
  const uint64_t now = clock_ms();
  // A clock read as going back counts as no time passing.
  const double step = now >= _last_ms ? static_cast<double>(now - _last_ms) / 1000.0 : 0.0;
  // Moves on even with fewer than two statuses, so idle time is not charged to a second status
  // that arrives later.
  _last_ms = now;
  if (_active_count < 2) return;
  _timer += step;
  if (_timer < CYCLE_SECONDS) return;
  // Carries the remainder over to keep the rhythm: 0.55 s switches and leaves 0.05, while 1.3 s
  // leaves 0.8, then 0.3, and still switches just once.
  _timer -= CYCLE_SECONDS;
  // A long stall (a suspended machine, a loading hitch) leaves at most what
  // remains of one cycle, so the badge does not flicker through the backlog.
  if (_timer >= CYCLE_SECONDS) _timer = std::fmod(_timer, CYCLE_SECONDS);
  int at = 0;
  for (int i = 0; i < _active_count; ++i)
    if (_active[static_cast<size_t>(i)] == _shown) at = i;
  _shown = _active[static_cast<size_t>((at + 1) % _active_count)];
  paint();
}

void MonsterStatusIcons::paint() {
  ++_paints;
  // NONE is -1 and would index outside the arrays below.
  if (_shown == NONE) return;
  const int count = _counts[static_cast<size_t>(_shown)];
  _icon->set_texture(TEXTURES[static_cast<size_t>(_shown)]);
  _stack_label->set_visible(count > 1);
  if (count > 1) _stack_label->set_text(std::to_string(count));
}

// ---- MonsterAbilityCounter ----

const NodeClass& MonsterAbilityCounter::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterAbilityCounter>("MonsterAbilityCounter", [](NodeClass&) {});
  return cls;
}

MonsterAbilityCounter::MonsterAbilityCounter() {
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({24, 12});
  _icon = make_child<ImageRect>("Icon");
  _icon->set_mouse_filter(MouseFilter::IGNORE);
  _icon->set_expand(true);
  _icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _icon->set_rect({{0, 0}, {12, 12}});
  _value_label = make_child<Label>("ValueLabel");
  style_number(*_value_label);
  _value_label->set_vertical_alignment(VAlign::CENTER);
  _value_label->set_rect({{12, 0}, {14, 12}});
}

void MonsterAbilityCounter::on_enter_tree() { set_visible(!_icon_path.empty() && _value > 0); }

void MonsterAbilityCounter::refresh(std::string_view counter_icon, int value) {
  // The starting state is no icon and 0, so a first refresh with that pair also ends here, and
  // on_enter_tree is what hides the badge.
  if (counter_icon == _icon_path && value == _value) return;
  _icon_path.assign(counter_icon);
  _value = value;
  ++_paints;
  if (_icon_path.empty() || _value <= 0) {
    set_visible(false);
    return;
  }
  _icon->set_texture(_icon_path);
  _value_label->set_text(std::to_string(_value));
  set_visible(true);
}

std::pair<std::string_view, int> MonsterAbilityCounter::armed_charge_badge(const MonsterInstance& monster) {
  const Dict& charges = monster.get_pending_buy_charges();
  auto whole_sum = [&](std::string_view stat) {
    double sum = 0.0;
    // Entries without a stats object are skipped. Rounding comes after the sum, so charges of 0.3
    // and 0.3 give 0.6 and count as 1, not 0.
    for (auto it = charges.begin(); it != charges.end(); ++it) {
      const Dict* stats = dict_get(*it, "stats");
      if (stats && stats->is_object()) sum += dict_real(*stats, stat, 0.0);
    }
    return std::round(sum);
  };
  const struct {
    std::string_view stat;
    std::string_view icon;
  } badges[] = {{AviarabAbility::STAT_KEY, AviarabAbility::COUNTER_ICON},
                {CordycantAbility::STAT_KEY, CordycantAbility::COUNTER_ICON}};
  for (const auto& badge : badges) {
    const double sum = whole_sum(badge.stat);
    // Capped before the cast, since converting a double beyond the range of int is undefined.
    if (sum > 0) return {badge.icon, sum >= INT32_MAX ? INT32_MAX : static_cast<int>(sum)};
  }
  return {{}, 0};
}

}  // namespace kelvari
