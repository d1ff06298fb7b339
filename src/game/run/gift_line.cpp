/*
 * Looks the source id up as a species; an empty id or an absent database gives the trinket line.
 */
#include "game/run/gift_line.h"

#include "game/database/game_database.h"

namespace kelvari {

std::string_view gift_line_key(std::string_view source_id) {
  const GameDatabase* db = GameDatabase::find();
  const bool names_species = !source_id.empty() && db && db->get_species_by_id(source_id) != nullptr;
  return names_species ? MONSTER_GIFT_LINE_KEY : TRINKET_GIFT_LINE_KEY;
}

}  // namespace kelvari
