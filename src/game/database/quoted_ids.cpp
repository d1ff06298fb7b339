#include "game/database/quoted_ids.h"

#include <algorithm>

namespace kelvari {

namespace {
std::vector<QuotedId>& registry() {
  static std::vector<QuotedId> list;
  return list;
}
}  // namespace

bool register_quoted_id(RecordKind kind, std::string_view id, std::string_view where) {
  registry().push_back({kind, std::string(id), std::string(where)});
  return true;
}

const std::vector<QuotedId>& quoted_ids() { return registry(); }

void forget_quoted_ids_from(std::string_view where) {
  std::erase_if(registry(), [&](const QuotedId& q) { return q.where == where; });
}

}  // namespace kelvari
