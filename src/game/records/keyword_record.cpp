/*
 * Wraps a keyword's translated name in its own colour through Glossary.
 */
#include "game/records/keyword_record.h"

#include "game/records/glossary.h"

namespace kelvari {

std::string Keyword::name_colored() const { return Glossary::colored(hex_color(), name()); }

}  // namespace kelvari
