/*
 * Converts content records into the forms other code asks for: stat blocks to and from
 * dictionaries, enum values to and from names, coloured names, per-level stats and preview
 * rectangles. The functions keep no state between calls. A lookup that finds nothing reports it
 * through false, a null pointer or an empty optional.
 */
#include "game/database/content_records.h"

#include <algorithm>

namespace kelvari {

std::string color_hex(const Color& c) { return c.to_hex(false); }

// Each fallback is the fresh block's own value, so the defaults live only in the struct's
// initialisers. A new stat needs an entry here and in to_dict, or a round trip loses it.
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
// Both tables are indexed by the enumerator's value, so their order must match the enum: ROCK is 3
// and stands at index 3.
constexpr std::array<std::string_view, 2> ATTACK_STYLE_NAMES = {"MELEE", "PROJECTILE"};
constexpr std::array<std::string_view, 6> VFX_ELEMENT_NAMES = {"NEUTRAL", "FIRE",     "WATER",
                                                               "ROCK",    "ELECTRIC", "POISON"};

// The match is exact and case-sensitive. When no name fits, `out` keeps what the caller put there.
template <class E, size_t N>
bool parse_enum(const std::array<std::string_view, N>& names, std::string_view name, E& out) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) {
      out = static_cast<E>(i);
      return true;
    }
  return false;
}
}  // namespace

std::string_view attack_style_name(AttackStyle style) { return ATTACK_STYLE_NAMES[static_cast<size_t>(style)]; }
bool parse_attack_style(std::string_view name, AttackStyle& out) { return parse_enum(ATTACK_STYLE_NAMES, name, out); }
std::string_view vfx_element_name(VfxElement element) { return VFX_ELEMENT_NAMES[static_cast<size_t>(element)]; }
bool parse_vfx_element(std::string_view name, VfxElement& out) { return parse_enum(VFX_ELEMENT_NAMES, name, out); }

std::string Keyword::name_colored() const { return Glossary::colored(hex_color(), name()); }

std::string MonsterType::name_colored() const {
  std::string color = "#";
  color += color_hex(text_color);
  return Glossary::colored(color, name());
}

bool sets_contain(const SetList& sets, std::string_view set_id) {
  if (set_id.empty()) return true;
  // Null entries in the list are skipped.
  return std::any_of(sets.begin(), sets.end(), [&](const SetRef& s) { return s && s->id == set_id; });
}

const MonsterStats* StatBlocks::get_stats_for_level(int lvl) const {
  const std::optional<MonsterStats>* pick = &stats_lv1;
  if (lvl == 2)
    pick = &stats_lv2;
  else if (lvl == 3)
    pick = &stats_lv3;
  else if (lvl >= 4)
    pick = &stats_lv4;
  // A missing block falls back straight to level 1: level 3 without its own block never takes
  // level 2's. The pointer leads into this record and lasts only as long as it does.
  if (pick->has_value()) return &**pick;
  return stats_lv1 ? &*stats_lv1 : nullptr;
}

TextureRegion BadgeCaseSkinData::bottom_strip(const AssetPath& texture, TextureSize size, int frame_count,
                                              int frame_index) {
  TextureRegion r;
  r.texture = texture;
  // Integer division drops the remainder: 100 pixels in 3 frames gives 33 each, and frame 2 starts
  // at 66.
  r.width = frame_count > 0 ? size.width / frame_count : size.width;
  r.x = frame_index * r.width;
  r.height = std::min(PREVIEW_CROP_HEIGHT, size.height);
  // Measured from the top: a height of 200 gives y = 80, and a height of 90 gives y = 0.
  r.y = size.height - r.height;
  return r;
}

std::array<std::optional<TextureRegion>, 2> BadgeCaseSkinData::build_closed_preview(const SizeLookup& size_of) const {
  std::array<std::optional<TextureRegion>, 2> out;
  auto strip = [&](const AssetPath& texture, int frames, int frame) -> std::optional<TextureRegion> {
    // Calling an empty std::function would throw, so it is tested first.
    if (texture.empty() || !size_of) return std::nullopt;
    const auto size = size_of(texture);
    if (!size) return std::nullopt;
    return bottom_strip(texture, *size, frames, frame);
  };
  out[0] = strip(base_texture, 1, 0);
  out[1] = strip(lid_texture, LID_FRAME_COUNT, PREVIEW_LID_FRAME);
  return out;
}

}  // namespace kelvari
