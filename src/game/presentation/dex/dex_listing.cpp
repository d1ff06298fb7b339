/*
 * Selects, orders and filters the records the dex can show and answers small questions about them.
 * Species, trinkets and items travel in one variant, read through the dex_record accessors, so
 * sorting and filtering share their code. A listing function drops null and unfit records and
 * hands the rest to sort_dex_records; only the trainers skip that sort. The full listing then
 * feeds apply_dex_filter, dex_filter_options and dex_tallies, so a caller needs it beside the
 * filtered copy. Nothing is remembered between calls.
 */
#include "game/presentation/dex/dex_listing.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/text/case_mapping.h"
#include "engine/text/utf8.h"
#include "game/database/game_database.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

int natural_compare(std::string_view a, std::string_view b) {
  // Decoding first makes i and j count code points, so a letter of several bytes is folded and
  // compared as one.
  const std::u32string x = utf8_decode(a);
  const std::u32string y = utf8_decode(b);
  size_t i = 0;
  size_t j = 0;
  int zero_tie = 0;  // the first difference in leading zeros, kept for a full tie
  while (i < x.size() && j < y.size()) {
    if (is_digit(x[i]) && is_digit(y[j])) {
      // zi and zj skip the leading zeros, ei and ej end the digit run. The runs are compared digit
      // by digit and never converted, so a long number cannot overflow.
      size_t zi = i;
      size_t zj = j;
      while (zi < x.size() && x[zi] == U'0') ++zi;
      while (zj < y.size() && y[zj] == U'0') ++zj;
      size_t ei = zi;
      size_t ej = zj;
      while (ei < x.size() && is_digit(x[ei])) ++ei;
      while (ej < y.size() && is_digit(y[ej])) ++ej;
      // Without leading zeros the longer run is the larger number: "12" beats "007", two digits
      // against one. At equal length the first differing digit decides.
      if (ei - zi != ej - zj) return ei - zi < ej - zj ? -1 : 1;
      for (size_t k = 0; k < ei - zi; ++k)
        if (x[zi + k] != y[zj + k]) return x[zi + k] < y[zj + k] ? -1 : 1;
      // Only noted, since later text outranks it: "a01b2" precedes "a1b3" because 2 is below 3,
      // while "a1" and "a01" stay level to the end and the one with fewer zeros comes first.
      if (zero_tie == 0 && zi - i != zj - j) zero_tie = zi - i < zj - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char32_t fx = case_fold(x[i]);
    const char32_t fy = case_fold(y[j]);
    if (fx != fy) return fx < fy ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return zero_tie;
}

int dex_record_tier(const DexRecord& record) {
  return std::visit([](const auto& r) { return r ? r->tier : 0; }, record);
}

const std::string& dex_record_id(const DexRecord& record) {
  // The answer is a reference, so the fallback for a null record must outlive the call. The
  // lambda's spelled-out return type keeps it from returning a copy.
  static const std::string empty;
  return std::visit([](const auto& r) -> const std::string& { return r ? r->id : empty; }, record);
}

std::string dex_record_name(const DexRecord& record) {
  return std::visit([](const auto& r) { return r ? r->name() : std::string(); }, record);
}

const MonsterSpeciesData* dex_record_species(const DexRecord& record) {
  const SpeciesRef* s = std::get_if<SpeciesRef>(&record);
  return s ? s->get() : nullptr;
}

void sort_dex_records(std::vector<DexRecord>& records) {
  struct Keyed {
    int tier;
    std::string name;
    // Points into the record the reference leads to, or at the static empty string, so it stays
    // valid while std::sort moves the Keyed values around.
    const std::string* id;
    DexRecord record;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (DexRecord& r : records) {
    // Tier and name are read before the record is moved out, and once each, so the sort does not
    // build a name at every comparison.
    const int tier = dex_record_tier(r);
    std::string name = dex_record_name(r);
    keyed.push_back({tier, std::move(name), nullptr, std::move(r)});
    keyed.back().id = &dex_record_id(keyed.back().record);
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    const int by_name = natural_compare(a.name, b.name);
    if (by_name != 0) return by_name < 0;
    return *a.id < *b.id;
  });
  records.clear();
  for (Keyed& k : keyed) records.push_back(std::move(k.record));
}

bool dex_filter_passes(const DexFilter& filter, const DexRecord& record) {
  switch (filter.kind) {
    case DexFilterKind::NONE:
      return true;
    case DexFilterKind::RARITY:
      return dex_record_tier(record) == filter.tier;
    case DexFilterKind::TYPE: {
      const MonsterSpeciesData* species = dex_record_species(record);
      // Trinkets and items have no species, so a type filter lets them through instead of emptying
      // their listing.
      if (species == nullptr) return true;
      for (const TypeRef& t : species->types)
        if (t && (t->id == MonsterInstance::ALL_TYPE_ID || t->id == filter.type_id)) return true;
      return false;
    }
  }
  return true;
}

std::vector<DexRecord> apply_dex_filter(const DexFilter& filter, const std::vector<DexRecord>& source) {
  std::vector<DexRecord> out;
  out.reserve(source.size());
  for (const DexRecord& r : source)
    if (dex_filter_passes(filter, r)) out.push_back(r);
  return out;
}

DexFilterOptions dex_filter_options(const std::vector<DexRecord>& source, bool creature_tab, const GameDatabase* db) {
  DexFilterOptions options;
  std::set<int> tiers;
  std::set<std::string> types;
  bool any_all = false;
  for (const DexRecord& r : source) {
    tiers.insert(dex_record_tier(r));
    const MonsterSpeciesData* species = creature_tab ? dex_record_species(r) : nullptr;
    if (species == nullptr) continue;
    for (const TypeRef& t : species->types) {
      if (!t || t->id.empty() || t->id == MonsterInstance::NULL_TYPE_ID) continue;
      if (t->id == MonsterInstance::ALL_TYPE_ID)
        any_all = true;
      else
        types.insert(t->id);
    }
  }
  // Without a database the types met directly in the listing remain the offer.
  if (any_all && db != nullptr) {
    types.clear();
    for (const TypeRef& t : db->get_all_types())
      if (t && t->id != MonsterInstance::ALL_TYPE_ID && t->id != MonsterInstance::NULL_TYPE_ID) types.insert(t->id);
  }
  options.tiers.assign(tiers.begin(), tiers.end());
  options.types.assign(types.begin(), types.end());
  return options;
}

std::vector<SetRef> dex_set_tabs(const GameDatabase& db) {
  std::vector<SetRef> sets;
  for (const SetRef& s : db.sets_db)
    if (s && !s->hidden) sets.push_back(s);
  std::stable_sort(sets.begin(), sets.end(), [](const SetRef& a, const SetRef& b) {
    if (a->display_order != b->display_order) return a->display_order < b->display_order;
    return a->id < b->id;
  });
  return sets;
}

std::vector<DexRecord> dex_species_listing(const GameDatabase& db, std::string_view set_id) {
  std::vector<DexRecord> out;
  if (set_id.empty()) return out;
  for (const SpeciesRef& s : db.get_all_species())
    if (s && db.belongs_on_dex_set_tab(s, set_id)) out.emplace_back(s);
  sort_dex_records(out);
  return out;
}

std::vector<DexRecord> dex_trinket_listing(const GameDatabase& db) {
  std::vector<DexRecord> out;
  for (const TrinketRef& t : db.trinkets_db)
    if (t && !t->sets.empty()) out.emplace_back(t);
  sort_dex_records(out);
  return out;
}

std::vector<DexRecord> dex_item_listing(const GameDatabase& db) {
  std::vector<DexRecord> out;
  for (const ItemRef& item : db.get_items_in_pool(ItemEffect::SHOP_POOL))
    if (item) out.emplace_back(item);
  sort_dex_records(out);
  return out;
}

std::vector<TrainerRef> dex_trainer_listing(const GameDatabase& db) {
  std::vector<TrainerRef> out;
  for (const TrainerRef& t : db.get_all_trainers()) {
    if (!t) continue;
    // One visible set is enough, so a trainer who belongs to three of them is still listed once.
    const bool shown = std::any_of(db.sets_db.begin(), db.sets_db.end(),
                                   [&](const SetRef& s) { return s && !s->hidden && t->is_in_set(s->id); });
    if (shown) out.push_back(t);
  }
  return out;
}

std::string dex_first_set(const std::vector<std::string>& tab_ids, const std::optional<std::string>& run_set,
                          const std::string& preference) {
  auto has = [&](const std::string& id) { return std::find(tab_ids.begin(), tab_ids.end(), id) != tab_ids.end(); };
  // A run on a set without a tab, such as a hidden one, falls through to the preference.
  if (run_set && has(*run_set)) return *run_set;
  if (has(preference)) return preference;
  return tab_ids.empty() ? std::string() : tab_ids.front();
}

bool dex_record_obscured(const DexRecord& record, const GameDatabase* db, const UserServices* users) {
  if (dex_record_tier(record) != GameDatabase::DEX_MYTHICAL_TIER) return false;
  if (std::holds_alternative<ItemRef>(record)) return false;
  std::string id = dex_record_id(record);
  // Encounters of a species are looked up under its base species id. Without user services a
  // species or trinket of this tier stays obscured.
  if (db && std::holds_alternative<SpeciesRef>(record)) id = db->get_base_species_id(id);
  return users == nullptr || !users->has_encountered_mythical(id);
}

DexTallies dex_tallies(const std::vector<DexRecord>& listing, const GameDatabase* db, const UserServices* users) {
  DexTallies t;
  for (const DexRecord& r : listing) {
    const MonsterSpeciesData* species = dex_record_species(r);
    if (species == nullptr) continue;
    ++t.total;
    // The total counts even without user services, which gives tallies such as 000/042.
    if (users == nullptr) continue;
    const DexMarks marks = users->dex_marks(db ? db->get_base_species_id(species->id) : species->id);
    t.trophies += marks.won ? 1 : 0;
    t.medals += marks.lv3 ? 1 : 0;
    t.stars += marks.shiny ? 1 : 0;
  }
  return t;
}

std::string dex_tally_text(int earned, int total) {
  // Two ints of up to 11 characters each, the slash and the terminator need 24 bytes, so 32 hold
  // any pair.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%03d/%03d", earned, total);
  return buffer;
}

}  // namespace kelvari
