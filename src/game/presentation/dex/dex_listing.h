#pragma once
// What the dex lists and in which order, without any control: the records of
// each tab, the natural order of their translated names, the filter's pass
// rule, the options the filter offers, the set tabs and the tallies. The
// screen (DexUI) only turns these answers into entries.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/records/item_record.h"
#include "game/records/set_record.h"
#include "game/records/species_record.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class GameDatabase;
class UserServices;

// Natural, case-insensitive order: code points compare by their simple case
// folding, runs of ASCII digits by value ("Alpha 9" before "Alpha 10"); equal
// values with more leading zeros come later. Answers <0, 0 or >0.
int natural_compare(std::string_view a, std::string_view b);

// One listed record of the creature, trinket or item tab.
using DexRecord = std::variant<SpeciesRef, TrinketRef, ItemRef>;

int dex_record_tier(const DexRecord& record);
const std::string& dex_record_id(const DexRecord& record);
std::string dex_record_name(const DexRecord& record);
const MonsterSpeciesData* dex_record_species(const DexRecord& record);

// By tier, then by translated name in natural order, then by id, so equal
// names never leave the order (and the focus graph) to chance.
void sort_dex_records(std::vector<DexRecord>& records);

// The filter of the listing: at most one kind at a time.
enum class DexFilterKind { NONE, TYPE, RARITY };

struct DexFilter {
  DexFilterKind kind = DexFilterKind::NONE;
  std::string type_id;  // for TYPE
  int tier = 0;         // for RARITY

  static DexFilter none() { return {}; }
  static DexFilter type(std::string id) { return {DexFilterKind::TYPE, std::move(id), 0}; }
  static DexFilter rarity(int tier) { return {DexFilterKind::RARITY, "", tier}; }
  bool operator==(const DexFilter&) const = default;
};

bool dex_filter_passes(const DexFilter& filter, const DexRecord& record);
std::vector<DexRecord> apply_dex_filter(const DexFilter& filter, const std::vector<DexRecord>& source);

struct DexFilterOptions {
  std::vector<std::string> types;  // ascending ids; empty off the creature tab
  std::vector<int> tiers;          // ascending, each once
};
// The options of a listing. A species of the type "all" stands for every
// type, so then every type of the database but "all" and "null" is offered.
DexFilterOptions dex_filter_options(const std::vector<DexRecord>& source, bool creature_tab, const GameDatabase* db);

// The visible sets in tab order: display order, then id.
std::vector<SetRef> dex_set_tabs(const GameDatabase& db);

// The listings of the four tabs (creatures of one set tab; trainers keep the database's order).
std::vector<DexRecord> dex_species_listing(const GameDatabase& db, std::string_view set_id);
std::vector<DexRecord> dex_trinket_listing(const GameDatabase& db);
std::vector<DexRecord> dex_item_listing(const GameDatabase& db);
std::vector<TrainerRef> dex_trainer_listing(const GameDatabase& db);

// The set tab shown first: the live run's set, else the stored preference,
// the first that has a tab; else the first tab; "" without tabs.
std::string dex_first_set(const std::vector<std::string>& tab_ids, const std::optional<std::string>& run_set,
                          const std::string& preference);

// A tier 6 species or trinket the player has not met shows as a silhouette.
bool dex_record_obscured(const DexRecord& record, const GameDatabase* db, const UserServices* users);

struct DexTallies {
  int trophies = 0;
  int medals = 0;
  int stars = 0;
  int total = 0;
};
DexTallies dex_tallies(const std::vector<DexRecord>& listing, const GameDatabase* db, const UserServices* users);
// "007/042": earned, then total, each at least three digits.
std::string dex_tally_text(int earned, int total);

}  // namespace kelvari
