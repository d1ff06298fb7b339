#pragma once
// Ids that behaviour classes quote in their own code (the species a script
// turns into, the trinket it grants, the item it rolls). A script registers
// each next to its class,
//   KELVARI_QUOTE_ID(SPECIES, "rigalord");
// so that the content checker can prove every quoted id names a record.

#include <string>
#include <string_view>
#include <vector>

#include "game/database/record_loader.h"

namespace kelvari {

struct QuotedId {
  RecordKind kind;
  std::string id;
  std::string where;  // the source file that quotes it
};

bool register_quoted_id(RecordKind kind, std::string_view id, std::string_view where);
const std::vector<QuotedId>& quoted_ids();
// Removes the entries a test registered from one source file.
void forget_quoted_ids_from(std::string_view where);

}  // namespace kelvari

#define KELVARI_QUOTE_ID_CONCAT_INNER(a, b) a##b
#define KELVARI_QUOTE_ID_CONCAT(a, b) KELVARI_QUOTE_ID_CONCAT_INNER(a, b)
#define KELVARI_QUOTE_ID(kind, id)                                                           \
  [[maybe_unused]] static const bool KELVARI_QUOTE_ID_CONCAT(kelvari_quoted_id_, __LINE__) = \
      ::kelvari::register_quoted_id(::kelvari::RecordKind::kind, id, __FILE__)
