#include "game/scripts/abilities/family_text.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "game/model/monster_catalog.h"

namespace kelvari {

double amount_for_level(const PerLevel& table, int level) {
  const int index = std::clamp(level - 1, 0, static_cast<int>(table.size()) - 1);
  return table[static_cast<size_t>(index)];
}

namespace family_text {

std::string stat_mod(const StatKey& stat, const PerLevel& table, int level) {
  return Stat::get_formatted_stat_mod_text(stat, amount_for_level(table, level));
}

std::string type_name(std::string_view type_id) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  const TypeRef type = catalog ? catalog->get_type_by_id(type_id) : nullptr;
  return type ? type->name_colored() : "";
}

bool names_type(std::string_view type_id) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  return catalog && catalog->get_type_by_id(type_id) != nullptr;
}

std::string keyword_name(std::string_view keyword_id) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  if (const KeywordRef keyword = catalog ? catalog->get_keyword_by_id(keyword_id) : nullptr)
    return keyword->name_colored();
  return tr("keyword." + std::string(keyword_id) + ".name");
}

}  // namespace family_text
}  // namespace kelvari
