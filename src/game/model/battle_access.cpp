/*
 * Converts battle statuses to their text names and back; both directions must list the same names.
 */
#include "game/model/battle_access.h"

namespace kelvari {

std::string_view status_name(StatusType type) {
  switch (type) {
    case StatusType::BURN:
      return "burn";
    case StatusType::POISON:
      return "poison";
    case StatusType::SHOCK:
      return "shock";
  }
  // Only a value outside the enumerators gets here; parse_status rejects the empty name.
  return "";
}

std::optional<StatusType> parse_status(std::string_view name) {
  if (name == "burn") return StatusType::BURN;
  if (name == "poison") return StatusType::POISON;
  if (name == "shock") return StatusType::SHOCK;
  return std::nullopt;
}

}  // namespace kelvari
