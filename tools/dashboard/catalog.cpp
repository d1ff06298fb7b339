/*
 * Answers questions about sets, species and trinkets from one of two sources: tables filled by
 * hand or the game's database. Each source supplies the raw lookups, and the shared Catalog
 * methods build tier, ownership and membership on top of them. A species form can take its sets
 * from its base form, which the shared methods look up one step deep.
 */
#include "dashboard/catalog.h"

#include <algorithm>

#include "game/database/game_database.h"

namespace kelvari::dashboard {

int Catalog::species_tier(std::string_view id) const {
  const std::optional<SpeciesInfo> info = species(id);
  return info ? info->tier : 0;
}

std::string Catalog::exclusive_set(std::string_view id) const {
  const std::string key(id);
  // Answers are kept per id, the empty one too, and never dropped: a record changed after the
  // first question does not change the answer.
  if (auto hit = _exclusive.find(key); hit != _exclusive.end()) return hit->second;
  std::optional<SpeciesInfo> record = species(id);
  // The base is asked only when the form lists no sets. A form without sets whose base is in "a"
  // alone gives "a"; a base in "a" and "b" gives "".
  if (record && record->sets.empty() && !record->base_id.empty() && record->base_id != id)
    record = species(record->base_id);
  std::string owner = record && record->sets.size() == 1 ? record->sets.front() : std::string();
  _exclusive.emplace(key, owner);
  return owner;
}

bool Catalog::species_in_set(std::string_view id, std::string_view set_id) const {
  // This comes before the lookup, so even an unknown species passes when no set is chosen.
  if (set_id.empty()) return true;
  const std::optional<SpeciesInfo> record = species(id);
  if (!record) return false;
  auto member = [&](const SpeciesInfo& info) {
    return std::find(info.sets.begin(), info.sets.end(), set_id) != info.sets.end();
  };
  if (member(*record)) return true;
  // Unlike exclusive_set, this goes on to the base even when the form has sets of its own: a form
  // in "a" with a base in "b" counts for both.
  if (record->base_id.empty() || record->base_id == id) return false;
  const std::optional<SpeciesInfo> base = species(record->base_id);
  return base && member(*base);
}

void sort_sets(std::vector<SetInfo>& sets) {
  std::stable_sort(sets.begin(), sets.end(), [](const SetInfo& a, const SetInfo& b) {
    if (a.display_order != b.display_order) return a.display_order < b.display_order;
    // The id settles equal display orders, so the result does not depend on the input order: (2,
    // "a"), (1, "c"), (1, "b") becomes b, c, a.
    return a.id < b.id;
  });
}

std::vector<std::pair<std::string, std::string>> set_choices(const Catalog& catalog) {
  std::vector<std::pair<std::string, std::string>> out = {{"All Sets", ""}};
  for (const SetInfo& set : catalog.sets()) out.emplace_back(set.hidden ? set.id + " (hidden)" : set.id, set.id);
  return out;
}

std::vector<SetInfo> TableCatalog::sets() const {
  std::vector<SetInfo> out = set_list;
  sort_sets(out);
  return out;
}

std::optional<SpeciesInfo> TableCatalog::species(std::string_view id) const {
  auto hit = species_table.find(id);
  if (hit == species_table.end()) return std::nullopt;
  SpeciesInfo info = hit->second;
  // A record may leave out its base and then counts as a base form. Only the returned copy is
  // filled in.
  if (info.base_id.empty()) info.base_id = std::string(id);
  return info;
}

int TableCatalog::trinket_tier(std::string_view id) const {
  auto hit = trinket_tiers.find(id);
  return hit == trinket_tiers.end() ? 0 : hit->second;
}

namespace {

class DatabaseCatalog final : public Catalog {
 public:
  explicit DatabaseCatalog(const GameDatabase& db) : _db(db) {}

  std::vector<SetInfo> sets() const override {
    std::vector<SetInfo> out;
    for (const SetRef& set : _db.sets_db)
      if (set) out.push_back(SetInfo{set->id, set->display_order, set->hidden});
    sort_sets(out);
    return out;
  }
  std::optional<SpeciesInfo> species(std::string_view id) const override {
    const SpeciesRef record = _db.get_species_by_id(id);
    if (!record) return std::nullopt;
    SpeciesInfo info;
    for (const SetRef& set : record->sets)
      if (set) info.sets.push_back(set->id);
    info.base_id = _db.get_base_species_id(id);
    info.tier = record->tier;
    return info;
  }
  int trinket_tier(std::string_view id) const override {
    const TrinketRef record = _db.get_trinket_by_id(id);
    return record ? record->tier : 0;
  }

 private:
  // Held by reference, so the database must outlive the catalog.
  const GameDatabase& _db;
};

}  // namespace

std::unique_ptr<Catalog> database_catalog(const GameDatabase& db) { return std::make_unique<DatabaseCatalog>(db); }

}  // namespace kelvari::dashboard
