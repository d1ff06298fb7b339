#pragma once
// The content record types: creature species with their per-level stat blocks
// and shiny variants, types, keywords, sets, items, trinkets, trainers, events
// and badge case skins. The game database holds one shared, read-only instance
// of each record; everybody else holds references (shared pointers to const).
//
// Records name behaviour classes by their registered script name and assets
// (textures, scenes, music) by path; the presentation resolves paths later.
// A query that goes through a behaviour class makes a fresh instance for that
// one query and drops it, so no state survives between two queries.
//
// The item, trinket and trainer queries are templates over the behaviour root
// (ItemEffect, Passive), whose classes live with the items and passives; they
// compile wherever that root is complete, and tests can pass a root of their own.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/model/behaviour_registry.h"
#include "game/model/glossary.h"

namespace kelvari {

class ItemEffect;
class Passive;

// A packaged asset (texture, scene, audio stream) by path; "" means none.
using AssetPath = std::string;

struct Point2 {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point2&) const = default;
};

// Six lower-case hexadecimal digits of a colour, each channel x 255 rounded.
std::string color_hex(const Color& c);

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

struct Keyword {
  std::string id{};
  Color name_color{};
  std::string name_key{};
  std::string description_key{};

  std::string name() const { return tr(name_key); }
  std::string description() const { return tr(description_key); }
  // Without '#'.
  std::string hex_color() const { return color_hex(name_color); }
  std::string name_colored() const;
};

struct MonsterType {
  std::string id{};
  std::string name_key{};
  Color text_color{};
  Color shop_bg_color{};
  AssetPath bg_texture{};

  std::string name() const { return tr(name_key); }
  std::string name_colored() const;
};

struct SetData {
  std::string id{};
  std::string name_key{};
  AssetPath banner_scene{};
  AssetPath shop_music{};  // "" plays the default shop music
  int display_order = 0;
  int unlock_wins = 0;
  bool hidden = false;

  std::string name() const { return tr(name_key); }
};

using KeywordRef = std::shared_ptr<const Keyword>;
using TypeRef = std::shared_ptr<const MonsterType>;
using SetRef = std::shared_ptr<const SetData>;
using SetList = std::vector<SetRef>;

// True for "" and for any set of the list with that id.
bool sets_contain(const SetList& sets, std::string_view set_id);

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

// What an item use is given: the shop of the round, the run, and whether another
// effect repeats the use. The shop and run types belong to the shop and run.
template <class Shop, class Run>
struct BasicItemContext {
  Shop* shop = nullptr;
  Run* run_data = nullptr;
  bool is_echo = false;
};

struct ItemData {
  std::string id{};
  std::string name_key{};
  int tier = 1;
  AssetPath icon{};
  int cost = 0;
  bool unique_per_round = false;
  std::string effect_script{};  // "" allowed
  // On a shop's priced copy: the cost it was priced from, so an item with no
  // record of its own is repriced from there and never discounted twice.
  std::optional<int> shelf_base_cost{};

  std::string name() const { return tr(name_key); }

  // The effect's tooltip text; "" when the record names no known script.
  template <class Effect = ItemEffect>
  std::string get_description() const {
    auto effect = make_behaviour<Effect>(effect_script);
    return effect ? std::string(effect->get_description()) : std::string();
  }
  template <class Effect = ItemEffect, class Context>
  bool execute_effect(Context& context) const {
    auto effect = make_behaviour<Effect>(effect_script);
    return effect ? static_cast<bool>(effect->execute(context)) : false;
  }
  template <class Effect = ItemEffect, class Run>
  bool can_appear_in_shop(Run& run_data) const {
    auto effect = make_behaviour<Effect>(effect_script);
    return effect ? static_cast<bool>(effect->can_appear_in_shop(run_data)) : true;
  }
  template <class Effect = ItemEffect, class Run, class Shelf>
  bool is_usable(Run& run_data, const Shelf& shop_items) const {
    auto effect = make_behaviour<Effect>(effect_script);
    if (!effect) return true;
    if (!effect->can_use_with_shelf(shop_items)) return false;
    return static_cast<bool>(effect->can_use_with_run(run_data));
  }
  template <class Effect = ItemEffect, class Shelf>
  bool can_use_with_shelf(const Shelf& shop_items) const {
    auto effect = make_behaviour<Effect>(effect_script);
    return effect ? static_cast<bool>(effect->can_use_with_shelf(shop_items)) : true;
  }
  // The effect root answers true for effects that are not potions.
  template <class Effect = ItemEffect, class Run>
  bool can_be_brewed(Run& run_data) const {
    auto effect = make_behaviour<Effect>(effect_script);
    return effect ? static_cast<bool>(effect->can_be_brewed(run_data)) : true;
  }
  // Team-then-bench positions the item would affect; the root answers an empty
  // list for effects that target nobody in particular.
  template <class Effect = ItemEffect, class Run>
  std::vector<int> get_targeted_team_indices(Run& run_data) const {
    std::vector<int> out{};
    auto effect = make_behaviour<Effect>(effect_script);
    if (!effect) return out;
    for (const auto& v : effect->get_targeted_team_indices(run_data)) out.push_back(static_cast<int>(v));
    return out;
  }
};

struct TrinketData {
  std::string id{};
  std::string name_key{};
  AssetPath icon{};
  int tier = 1;
  SetList sets{};  // without sets it never enters the gift or battle-grant pools
  bool is_unique = false;
  bool exclude_from_battle_grants = false;
  bool has_drawback = false;
  std::string passive_script{};

  std::string name() const { return tr(name_key); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }

  // The fresh passive's description, then a blank and its run detail when a run
  // is given and the detail is not empty; unique trinkets lead with the
  // glossary's unique term. "" without a passive class.
  template <class Root = Passive, class Run = void>
  std::string get_description(Run* run_data = nullptr) const {
    auto passive = make_behaviour<Root>(passive_script);
    if (!passive) return "";
    std::string text = passive->get_description();
    if constexpr (!std::is_void_v<Run>) {
      if (run_data) {
        const std::string detail = passive->get_run_detail(*run_data);
        if (!detail.empty()) text += " " + detail;
      }
    }
    if (is_unique) text = Glossary::get_term(Term::UNIQUE) + " " + text;
    return text;
  }
  template <class Root = Passive, class Run>
  bool meets_requirements(Run& run_data) const {
    auto passive = make_behaviour<Root>(passive_script);
    return passive ? static_cast<bool>(passive->meets_requirements(run_data)) : true;
  }
};

struct TrainerData {
  static constexpr Point2 UNSET = {-1.0, -1.0};

  std::string id{};
  std::string name_string{};  // translation key of the name
  AssetPath full_sprite{};
  Point2 mugshot_center = UNSET;
  Point2 badge_center = UNSET;
  SetList sets{};
  std::string passive_script{};
  std::string shop_button_label_key{};
  bool is_unique = false;
  bool exclude_from_mask = false;
  bool exclude_from_pool = false;

  std::string name() const { return tr(name_string); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }

  template <class Root = Passive>
  std::string get_description() const {
    auto passive = make_behaviour<Root>(passive_script);
    return passive ? std::string(passive->get_description()) : std::string();
  }
  template <class Root = Passive>
  bool is_offerable_for_set(std::string_view set_id) const {
    auto passive = make_behaviour<Root>(passive_script);
    return passive ? static_cast<bool>(passive->is_offerable_for_set(std::string(set_id))) : true;
  }
};

// One option of an event: its behaviour class and the settings authored with it.
struct EventOptionData {
  std::string option_script{};
  Dict settings = Dict::object();
};

struct EventData {
  std::string id{};
  AssetPath scene_texture{};
  std::string description_key{};
  int tier = 1;
  SetList sets{};  // an event without sets is never drawn
  int min_games_played = 0;
  AssetPath ambience_audio{};
  std::vector<EventOptionData> options{};

  std::string description() const { return tr(description_key); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }
};

// A rectangle of a texture, in pixels.
struct TextureRegion {
  AssetPath texture{};
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TextureRegion&) const = default;
};

struct TextureSize {
  int width = 0;
  int height = 0;
};

struct BadgeCaseSkinData {
  static constexpr int PREVIEW_LID_FRAME = 0;
  static constexpr int LID_FRAME_COUNT = 3;
  static constexpr int PREVIEW_CROP_HEIGHT = 120;

  std::string id{};
  std::string name_key{};
  std::string description_key{};
  AssetPath base_texture{};
  AssetPath lid_texture{};  // three frames of equal width side by side
  int display_order = 0;
  bool is_default = false;
  bool hidden = false;

  std::string name() const { return tr(name_key); }

  // The bottom strip of one frame of a texture: width = texture width / frame
  // count, left edge = frame index x that width, height = min(120, texture height).
  static TextureRegion bottom_strip(const AssetPath& texture, TextureSize size, int frame_count, int frame_index);
  // The closed case: the base taken whole, then frame 0 of the lid. `size_of`
  // answers a texture's size, or nothing when it cannot be loaded; an absent
  // texture gives an absent region in its place.
  using SizeLookup = std::function<std::optional<TextureSize>(const AssetPath&)>;
  std::array<std::optional<TextureRegion>, 2> build_closed_preview(const SizeLookup& size_of) const;
};

using ItemRef = std::shared_ptr<const ItemData>;
using TrinketRef = std::shared_ptr<const TrinketData>;
using TrainerRef = std::shared_ptr<const TrainerData>;
using EventRef = std::shared_ptr<const EventData>;
using BadgeCaseRef = std::shared_ptr<const BadgeCaseSkinData>;

}  // namespace kelvari
