/*
 * Converts stat blocks to and from dictionaries, maps enum values to their content names and back,
 * and picks the stat block for a level. Both name directions read the same arrays, so they cannot
 * disagree.
 */
#include "game/records/species_record.h"

#include <array>
#include <cstddef>

namespace kelvari {

// Each fallback is the field's value in a fresh MonsterStats, so an empty dictionary gives
// cooldown 5.0 and cast_ct 1. The keys must match those to_dict writes, or a round trip loses
// values.
MonsterStats MonsterStats::from_dict(const Dict& d) {
  MonsterStats s;
  s.cooldown = dict_real(d, "cooldown", s.cooldown);
  s.cast_ct = dict_int32(d, "cast_ct", s.cast_ct);
  s.damage = dict_int32(d, "damage", s.damage);
  s.shield = dict_int32(d, "shield", s.shield);
  s.heal = dict_int32(d, "heal", s.heal);
  s.poison = dict_int32(d, "poison", s.poison);
  s.burn = dict_int32(d, "burn", s.burn);
  s.shock = dict_int32(d, "shock", s.shock);
  return s;
}

Dict MonsterStats::to_dict() const {
  return Dict{{"cooldown", cooldown}, {"cast_ct", cast_ct}, {"damage", damage}, {"shield", shield},
              {"heal", heal},         {"poison", poison},   {"burn", burn},     {"shock", shock}};
}

namespace {
// Array position is the enum value, so both must keep the same order.
constexpr std::array<std::string_view, 2> ATTACK_STYLE_NAMES = {"MELEE", "PROJECTILE"};
constexpr std::array<std::string_view, 6> VFX_ELEMENT_NAMES = {"NEUTRAL", "FIRE",     "WATER",
                                                               "ROCK",    "ELECTRIC", "POISON"};

template <class E, size_t N>
bool parse_enum(const std::array<std::string_view, N>& names, std::string_view name, E& out) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) {
      out = static_cast<E>(i);
      return true;
    }
  // On an unknown name `out` keeps its old value.
  return false;
}
}  // namespace

std::string_view attack_style_name(AttackStyle style) { return ATTACK_STYLE_NAMES[static_cast<size_t>(style)]; }
bool parse_attack_style(std::string_view name, AttackStyle& out) { return parse_enum(ATTACK_STYLE_NAMES, name, out); }
std::string_view vfx_element_name(VfxElement element) { return VFX_ELEMENT_NAMES[static_cast<size_t>(element)]; }
bool parse_vfx_element(std::string_view name, VfxElement& out) { return parse_enum(VFX_ELEMENT_NAMES, name, out); }

const MonsterStats* StatBlocks::get_stats_for_level(int lvl) const {
  const std::optional<MonsterStats>* pick = &stats_lv1;
  if (lvl == 2)
    pick = &stats_lv2;
  else if (lvl == 3)
    pick = &stats_lv3;
  else if (lvl >= 4)
    pick = &stats_lv4;
  // The pointer refers into this object and is valid only while it lives. Level 7 without a
  // level-4 block goes straight to level 1, not to level 3.
  if (pick->has_value()) return &**pick;
  return stats_lv1 ? &*stats_lv1 : nullptr;
}

}  // namespace kelvari
