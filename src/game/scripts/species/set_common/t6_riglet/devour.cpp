/*
 * Stores an eaten creature as plain entries in the eater's blackboard and later rebuilds a
 * creature from them. record_meal writes the entries; build_copy asks eaten_species_id for a
 * usable species, checks the other entries one by one and hands the result to
 * MonsterInstance::deserialize. A missing optional entry gets a default, while one that is present
 * but malformed makes the whole copy fail with nullptr.
 */
#include "game/scripts/species/set_common/t6_riglet/devour.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numbers.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/model/stat.h"

namespace kelvari::devour {
namespace {

constexpr size_t MAX_ID_LENGTH = 64;
constexpr size_t MAX_ENTRIES = 32;

bool finite_number(const Dict& v) { return v.is_number() && std::isfinite(to_real(v)); }

// A statistic key as saves write it: a stat number as decimal text, or one of
// the text-keyed statistics.
bool known_stat_key(const std::string& key) {
  // One or two digits are read as a stat number, which also keeps std::stoi within range. "7" goes
  // on to is_numbered, "07" is refused for its leading zero, and "123" is too long for this branch
  // and is looked up as a text key instead.
  if (!key.empty() && key.size() <= 2 &&
      std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return (key.size() == 1 || key[0] != '0') && Stat::is_numbered(StatKey(std::stoi(key)));
  return key.size() <= MAX_ID_LENGTH && Stat::is_known_key(StatKey(key));
}

}  // namespace

void record_meal(MonsterInstance& eater, const MonsterInstance& eaten) {
  if (!eater.blackboard.is_object()) eater.blackboard = Dict::object();
  Dict buffs = Dict::object();
  for (const auto& [key, value] : eaten._permanent_buffs) buffs[key.to_string()] = value;
  Dict types = Dict::array();
  for (const std::string& t : eaten.get_extra_types()) types.push_back(t);
  // A creature without species data leaves an empty id, which eaten_species_id rejects, so such a
  // meal yields no copy later.
  eater.blackboard[std::string(SPECIES_KEY)] = eaten.data ? eaten.data->id : std::string();
  eater.blackboard[std::string(LEVEL_KEY)] = eaten.level;
  eater.blackboard[std::string(SHINY_KEY)] = eaten.is_shiny;
  eater.blackboard[std::string(BUFFS_KEY)] = std::move(buffs);
  eater.blackboard[std::string(TYPES_KEY)] = std::move(types);
  eater.blackboard[std::string(BLACKBOARD_KEY)] = eaten.blackboard.is_object() ? eaten.blackboard : Dict::object();
}

std::string eaten_species_id(const Dict& bb) {
  const Dict* id = dict_get(bb, SPECIES_KEY);
  if (!id || !id->is_string()) return "";
  const std::string& text = id->get_ref<const std::string&>();
  // Refusing rigalord here keeps a rebuilt meal from being another devourer.
  if (text.empty() || text.size() > MAX_ID_LENGTH || text == RIGALORD_ID) return "";
  const MonsterCatalog* catalog = MonsterCatalog::current();
  return catalog && catalog->get_species_by_id(text) ? text : "";
}

MonsterRef build_copy(const Dict& bb) {
  const std::string species_id = eaten_species_id(bb);
  if (species_id.empty()) return nullptr;
  // Needs no null check: a non-empty species_id means eaten_species_id has just found the species
  // in this catalog.
  const MonsterCatalog* catalog = MonsterCatalog::current();

  double level = 1.0;
  if (const Dict* v = dict_get(bb, LEVEL_KEY)) {
    if (!finite_number(*v)) return nullptr;
    level = to_real(*v);
  }
  bool shiny = false;
  if (const Dict* v = dict_get(bb, SHINY_KEY)) {
    if (!v->is_boolean()) return nullptr;
    shiny = v->get<bool>();
  }
  Dict buffs = Dict::object();
  if (const Dict* v = dict_get(bb, BUFFS_KEY)) {
    if (!v->is_object() || v->size() > MAX_ENTRIES) return nullptr;
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!known_stat_key(it.key()) || !finite_number(*it)) return nullptr;
      // The bound is on the magnitude, so negative gains pass as long as they are no larger than
      // the clamp.
      if (std::fabs(to_real(*it)) > Stat::MAX_STAT_VALUE) return nullptr;
    }
    buffs = *v;
  }
  Dict types = Dict::array();
  if (const Dict* v = dict_get(bb, TYPES_KEY)) {
    if (!v->is_array() || v->size() > MAX_ENTRIES) return nullptr;
    for (const Dict& t : *v) {
      if (!t.is_string() || t.get_ref<const std::string&>().size() > MAX_ID_LENGTH) return nullptr;
      if (!catalog->get_type_by_id(t.get_ref<const std::string&>())) return nullptr;
    }
    types = *v;
  }
  Dict blackboard = Dict::object();
  if (const Dict* v = dict_get(bb, BLACKBOARD_KEY)) {
    if (!v->is_object()) return nullptr;
    blackboard = *v;
  }

  // The saved-creature reader bounds the blackboard and reads the stat keys
  // back as numbers; the level is set afterwards, without level-up hooks.
  const Dict saved{{"species_id", species_id},
                   {"level", 1},
                   {"is_shiny", shiny},
                   {"perm_buffs", std::move(buffs)},
                   {"extra_types", std::move(types)},
                   {"blackboard", std::move(blackboard)}};
  MonsterRef copy = MonsterInstance::deserialize(saved);
  if (!copy) return nullptr;
  const double max_level = static_cast<double>(copy->get_max_level());
  // Clamping comes before the conversion, so a huge saved level cannot overflow int. With a
  // maximum of 4, a saved 9 becomes 4, 2.7 becomes 2 and -3 becomes 1.
  copy->level = static_cast<int>(trunc_to_int(clampd(level, 1.0, max_level)));
  // The level was assigned directly after loading at level 1, so the derived values have to be
  // worked out again.
  copy->_recalculate_all();
  return copy;
}

}  // namespace kelvari::devour
