/*
 * Wraps a creature's translated name in its text colour, as a "#"-prefixed hex code.
 */
#include "game/records/type_record.h"

#include "game/records/glossary.h"

namespace kelvari {

std::string MonsterType::name_colored() const {
  std::string color = "#";
  color += color_hex(text_color);
  return Glossary::colored(color, name());
}

}  // namespace kelvari
