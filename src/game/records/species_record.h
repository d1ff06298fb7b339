#pragma once
// A creature species: its per-level stat blocks, types, keywords, shiny
// variant, ability script and attack look.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/translation.h"
#include "game/records/keyword_record.h"
#include "game/records/record_basics.h"
#include "game/records/set_record.h"
#include "game/records/type_record.h"

namespace kelvari {

// One level's stat block.
struct MonsterStats {
  double cooldown = 5.0;
  int cast_ct = 1;
  int damage = 0;
  int shield = 0;
  int heal = 0;
  int poison = 0;
  int burn = 0;
  int shock = 0;

  // Missing keys keep their defaults; whole numbers may arrive as reals.
  static MonsterStats from_dict(const Dict& d);
  Dict to_dict() const;
  bool operator==(const MonsterStats&) const = default;
};

enum class AttackStyle { MELEE = 0, PROJECTILE = 1 };
enum class VfxElement { NEUTRAL = 0, FIRE = 1, WATER = 2, ROCK = 3, ELECTRIC = 4, POISON = 5 };

// Enumerations by name, as content files write them ("MELEE", "FIRE", ...).
std::string_view attack_style_name(AttackStyle style);
bool parse_attack_style(std::string_view name, AttackStyle& out);
std::string_view vfx_element_name(VfxElement element);
bool parse_vfx_element(std::string_view name, VfxElement& out);

// The four stat blocks of a species or a shiny variant; only level 1 is required.
struct StatBlocks {
  std::optional<MonsterStats> stats_lv1{};
  std::optional<MonsterStats> stats_lv2{};
  std::optional<MonsterStats> stats_lv3{};
  std::optional<MonsterStats> stats_lv4{};

  // Level 2, 3, and 4 or more pick their block, falling back to level 1; any
  // other level gives level 1. nullptr when there is no level-1 block either.
  const MonsterStats* get_stats_for_level(int lvl) const;
};

struct ShinyData : StatBlocks {
  AssetPath texture{};
  std::vector<KeywordRef> added_keywords{};
  std::string ability_script{};  // "" means the shiny form has no ability
};

struct MonsterSpeciesData : StatBlocks {
  AssetPath texture{};
  std::string id{};
  std::string name_key{};
  int tier = 1;
  int cost = 10;
  SetList sets{};
  bool event_only = false;
  bool exclude_from_dex = false;
  bool exclude_from_grants = false;
  std::vector<TypeRef> types{};
  std::vector<KeywordRef> added_keywords{};
  std::optional<ShinyData> shiny_data{};
  std::string ability_script{};  // "" means no ability
  // The line it belongs to: an evolved form names the species its line starts
  // from, which the collection, the shop's maxed draws and the mythical marks
  // count it as. "" for a species that starts its own line.
  std::string base_species{};
  // Creatures of one merge group merge with each other; "" for the species' own
  // group. An evolved form that still combines with its line names the group.
  std::string merge_group{};
  // In a merge of its group the highest rank survives, so a grown form is not
  // merged away into a fresh copy; 0 for an ordinary species.
  int merge_survivor_rank = 0;
  AttackStyle attack_style = AttackStyle::MELEE;
  VfxElement element_visual = VfxElement::NEUTRAL;
  AssetPath override_swing_fx{};
  AssetPath override_hit_fx{};
  AssetPath override_projectile{};
  AssetPath override_projectile_hit_fx{};

  std::string name() const { return tr(name_key); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }
};

using SpeciesRef = std::shared_ptr<const MonsterSpeciesData>;

}  // namespace kelvari
