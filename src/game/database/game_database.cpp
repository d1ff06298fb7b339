/*
 * Loads the game's content records from JSON, files them by kind and id, and answers queries on
 * them, from lookups to filtered pools and random draws. Construction does the whole load: files
 * are read first, records that others refer to are filed next, then the records that refer to
 * them, and last the item pools, minimum levels and species packs derived from them. Bad content
 * does not stop the load; it is logged or added to a problem list, and the rest goes on. A
 * finished database becomes the current monster catalog until it ends or another replaces it.
 * Queries work on the lists and maps built by the load.
 */
#include "game/database/game_database.h"

#include <algorithm>
#include <array>

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "game/database/evolution_source.h"
#include "game/database/record_loader.h"
#include "game/model/ability.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "GameDatabase";

// Within one kind, records keep this folder order and then the sorted file order. The order also
// settles duplicate ids, because the record filed last takes the map entry.
constexpr std::array<std::string_view, 9> SCAN_ORDER = {
    GameDatabase::MONSTER_ROOT_PATH, GameDatabase::ITEM_ROOT_PATH,    GameDatabase::SET_ROOT_PATH,
    GameDatabase::TRAINER_ROOT_PATH, GameDatabase::TRINKET_ROOT_PATH, GameDatabase::MONSTER_TYPE_ROOT_PATH,
    GameDatabase::EVENT_ROOT_PATH,   GameDatabase::KEYWORD_ROOT_PATH, GameDatabase::BADGE_CASE_ROOT_PATH,
};

// A miss gives a null reference and inserts nothing, so callers must test the result before using
// it.
template <class Map>
auto lookup(const Map& map, std::string_view id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// Draws from the shared unseeded generator, so the result cannot be replayed from a seed. The
// empty test also keeps the remainder from dividing by zero. With 5 entries and a draw of 17, the
// index is 17 % 5 = 2.
template <class T>
std::shared_ptr<const T> pick_unseeded(const std::vector<std::shared_ptr<const T>>& pool) {
  if (pool.empty()) return nullptr;
  return pool[unseeded_rng().next_u32() % static_cast<uint32_t>(pool.size())];
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Ids break ties between equal display orders: (2, "a"), (1, "z"), (1, "b") becomes "b", "z", "a".
// Entries equal in both keep the order they came in.
template <class Ref>
void sort_by_order_then_id(std::vector<Ref>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Ref& a, const Ref& b) {
    if (a->display_order != b->display_order) return a->display_order < b->display_order;
    return a->id < b->id;
  });
}

// A file that has been read and has a known kind, but is not yet turned into a typed record. Its
// path is relative to the content root.
struct PendingRecord {
  RecordKind kind;
  std::string path;
  Dict data;
};

}  // namespace

// Takes trinkets in pool order up to count, letting at most one with a drawback through. With
// count 2, the pool drawback A, drawback B, plain C gives A and C. Skipped ones are not made up
// for, so the result can be shorter than count; a count of zero or less gives an empty list.
std::vector<TrinketRef> cap_drawbacks(const std::vector<TrinketRef>& pool, int count) {
  std::vector<TrinketRef> out;
  bool drawback_taken = false;
  for (const auto& t : pool) {
    if (static_cast<int>(out.size()) >= count) break;
    if (t->has_drawback) {
      if (drawback_taken) continue;
      drawback_taken = true;
    }
    out.push_back(t);
  }
  return out;
}

// The databases alive, newest last: the newest is the creatures' catalog, and
// when it goes the one before it takes over, whatever order they end in.
namespace {
// Never destroyed: a database owned by the service registry is destroyed at
// exit, possibly after this list would have been.
std::vector<GameDatabase*>& live_databases() {
  static auto* list = new std::vector<GameDatabase*>();
  return *list;
}
// The catalog that was current when the first of the live databases registered, put back when the
// last one goes. It is held as a plain pointer and is not owned here.
MonsterCatalog* g_catalog_before_databases = nullptr;
}  // namespace

namespace {
// A fresh trainer passive says whether its trainer is offered for a set (a
// trainer without a passive class always is).
GameDatabase::TrainerOfferTest& default_trainer_offer_test() {
  // Built on first use, so it is ready however early a database is constructed or the default is
  // replaced.
  static GameDatabase::TrainerOfferTest test = [](const TrainerData& trainer, std::string_view set_id) {
    return trainer.is_offerable_for_set<Passive>(set_id);
  };
  return test;
}
}  // namespace

// Affects databases constructed afterwards, since each copies the test when it is built. An empty
// function means no offer test is applied to trainers.
void GameDatabase::set_default_trainer_offer_test(TrainerOfferTest test) {
  default_trainer_offer_test() = std::move(test);
}

GameDatabase::GameDatabase(fs::path content_root)
    : _root(std::move(content_root)), _trainer_offer_test(default_trainer_offer_test()) {
  // Loading comes before registration, so while the records are read the current catalog is still
  // the previous one, and a half-filled database is never put in its place.
  load();
  // Must run before this database is added and made current. With A and then B alive, only A
  // records the earlier catalog; if B did so too, A would be remembered as the one to restore.
  if (live_databases().empty()) g_catalog_before_databases = MonsterCatalog::current();
  live_databases().push_back(this);
  MonsterCatalog::set_current(this);
}

GameDatabase::~GameDatabase() {
  auto& live = live_databases();
  // Removed before the list is consulted, so that the fallback below cannot pick the database
  // being destroyed. If A ends while B is current, the catalog stays B; when B ends too, the list
  // is empty and the saved catalog returns.
  std::erase(live, this);
  // A catalog installed by someone else meanwhile stays in place.
  if (MonsterCatalog::current() == this)
    MonsterCatalog::set_current(live.empty() ? g_catalog_before_databases : live.back());
}

GameDatabase& GameDatabase::get() { return services().get<GameDatabase>(); }

GameDatabase* GameDatabase::find() { return services().find<GameDatabase>(); }

// Finds a record by its address, not its id, so records that share an id or have none still lead
// to their own files. An address that was not filed gives an empty string.
std::string GameDatabase::source_of(const void* record) const {
  auto it = _sources.find(record);
  return it == _sources.end() ? std::string() : it->second;
}

// The log line gets a closing full stop and the stored problem does not, so messages should be
// passed without one.
void GameDatabase::report(const std::string& path, const std::string& message) {
  log_warning(COMPONENT, path + ": " + message + ".");
  _problems.push_back(path + ": " + message);
}

// The whole text is the key, so the same fallback for another tier or set is still logged once of
// its own. These warnings are not added to the problem list.
void GameDatabase::warn_once(const std::string& message) const {
  if (!_warned.insert(message).second) return;
  log_warning(COMPONENT, message);
}

void GameDatabase::load() {
  // 1. Scan the folders in their fixed order; every file is read before any is
  // filed, because records refer to sets, types and keywords that load later.
  std::vector<PendingRecord> pending;
  // The trailing slash limits the prefix test below to files inside that folder; a sibling whose
  // name merely starts the same way is still loaded.
  const std::string retired = std::string(RETIRED_SPECIES_PATH) + "/";
  for (std::string_view folder : SCAN_ORDER) {
    const fs::path dir = _root / folder;
    // Passing an error code keeps the folder test from throwing. A missing folder is recorded and
    // the scan moves on to the next one.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      log_error("GameDatabase Error", "Could not open directory: " + std::string(folder));
      _problems.push_back(std::string(folder) + ": the folder is missing");
      continue;
    }
    for (const fs::path& file : list_files_sorted(dir, ".json")) {
      const std::string rel = file.lexically_relative(_root).generic_string();
      if (rel.rfind(retired, 0) == 0) continue;
      const JsonLimits limits = JsonLimits::content();
      const std::optional<std::string> text = read_text_file(file, limits.max_bytes);
      Dict data;
      std::string error;
      // The missing-text test has to come first, since the parse dereferences the text. When the
      // read itself failed, the error string is still empty, hence the separate "unreadable"
      // wording.
      if (!text || !read_json_bounded(*text, data, limits, &error)) {
        report(rel, "cannot be read as JSON (" + (text ? error : std::string("unreadable")) + ")");
        continue;
      }
      if (!data.is_object()) {
        report(rel, "is not a record object");
        continue;
      }
      const std::string kind_text = dict_str(data, "kind");
      // The record's own field decides where it is filed, not the folder it was found in.
      const std::optional<RecordKind> kind = parse_record_kind(kind_text);
      if (!kind) {
        report(rel,
               kind_text.empty() ? "field 'kind' is missing" : "field 'kind' names no record kind '" + kind_text + "'");
        continue;
      }
      // A record without an id is reported but kept: it appears in its kind's list and in the
      // counts, yet no lookup by id can find it.
      if (dict_str(data, "id").empty()) {
        log_error("", "Warning: " + std::string(record_kind_label(*kind)) + " at " + rel + " has no 'id'.");
        _problems.push_back(rel + ": field 'id' is missing");
      }
      pending.push_back({*kind, rel, std::move(data)});
    }
  }

  // 2. File the records: first those others refer to, then the rest. Each list
  // still keeps scan order, since every kind is filed in one pass.
  ProblemSink sink = [this](const std::string& path, const std::string& message) { report(path, message); };
  // Runs one reader over every pending record of a kind. The list keeps all of them, while the map
  // keeps the last one for each id: two items sharing an id are both in the list, and the lookup
  // returns the later.
  auto file_all = [&](RecordKind kind, auto&& read, auto& list, auto& map) {
    for (const PendingRecord& p : pending) {
      if (p.kind != kind) continue;
      RecordFields fields(p.data, p.path, sink);
      auto record = read(fields);
      // The source is noted under the record's address before the pointer is moved into the list,
      // because the pointer is empty after that.
      _sources[record.get()] = p.path;
      if (!record->id.empty()) map[record->id] = record;
      list.push_back(std::move(record));
    }
  };
  file_all(RecordKind::SET, read_set_record, sets_db, sets_map);
  file_all(RecordKind::TYPE, read_type_record, type_db, type_map);
  file_all(RecordKind::KEYWORD, read_keyword_record, keywords_db, keywords_map);
  file_all(RecordKind::BADGE_CASE, read_badge_case_record, badge_cases_db, badge_cases_map);
  file_all(RecordKind::ITEM, read_item_record, items_db, items_map);
  // These resolvers search the maps of this database, so sets, types and keywords must already be
  // filed when a reader calls them. Filing species earlier would make their references come back
  // null.
  RecordRefs refs;
  refs.set = [this](std::string_view id) { return get_set_by_id(id); };
  refs.type = [this](std::string_view id) { return get_type_by_id(id); };
  refs.keyword = [this](std::string_view id) { return get_keyword_by_id(id); };
  // Turns a reader that takes fields and resolvers into the one-argument form the filing step
  // calls. The resolvers are captured by reference, so the wrappers must not outlive this
  // function's locals.
  auto with_refs = [&refs](auto reader) { return [&refs, reader](RecordFields& f) { return reader(f, refs); }; };
  file_all(RecordKind::SPECIES, with_refs(read_species_record), species_db, species_map);
  file_all(RecordKind::TRAINER, with_refs(read_trainer_record), trainers_db, trainers_map);
  file_all(RecordKind::TRINKET, with_refs(read_trinket_record), trinkets_db, trinkets_map);
  file_all(RecordKind::EVENT, with_refs(read_event_record), events_db, events_map);
  // Tier buckets share the records with the main list and keep its order.
  for (const EventRef& e : events_db) events_by_tier[e->tier].push_back(e);

  // The derived tables need the filed lists and maps: pools walk the items, levels walk the
  // species, and packs look species up by id. The summary goes last because it counts their
  // results as well.
  build_item_indexes();
  build_minimum_levels();
  load_species_packs();
  log_summary();
}

// An item without a script, or whose script yields no effect, goes to the shop pool; otherwise its
// effect names the pool. Each item lands in exactly one pool. Berries are told by the class of
// their effect, whatever pool they name.
void GameDatabase::build_item_indexes() {
  for (const ItemRef& item : items_db) {
    std::string pool(ItemEffect::SHOP_POOL);
    if (!item->effect_script.empty()) {
      if (auto effect = make_behaviour<ItemEffect>(item->effect_script)) {
        if (dynamic_cast<const BerryEffect*>(effect.get()) != nullptr) berry_items_db.push_back(item);
        pool = effect->get_item_pool();
      }
    }
    items_by_pool[pool].push_back(item);
  }
  // Has to follow the loop, since it copies the finished potion pool. Potions are thus told by
  // pool, unlike berries.
  potion_items_db = get_items_in_pool(PotionEffect::POTION_POOL);
}

// The level is stored under the species evolved into, not the one that evolves. If A's ability
// names B, B gets the evolve level and A keeps the default unless something evolves into it. Each
// ability is made just to be asked and dropped at the end of its turn.
void GameDatabase::build_minimum_levels() {
  for (const SpeciesRef& species : species_db) {
    if (species->ability_script.empty()) continue;
    auto ability = make_behaviour<Ability>(species->ability_script);
    if (!ability) continue;
    // A cast across to the interface, so abilities outside the evolving family give null and are
    // passed over.
    const auto* source = dynamic_cast<const EvolutionSource*>(ability.get());
    if (source == nullptr) continue;
    const std::string target = source->evolution_target_id();
    if (!target.empty()) minimum_levels[target] = EVOLVE_LEVEL;
  }
}

// Reads the one table of packs. If it fails, the problem is recorded and the pack list stays
// empty, but the records loaded before it remain usable.
void GameDatabase::load_species_packs() {
  const JsonLimits limits = JsonLimits::content();
  const std::optional<std::string> text = read_text_file(_root / SPECIES_PACKS_PATH, limits.max_bytes);
  Dict table;
  if (!text || !read_json_bounded(*text, table, limits)) {
    const std::string message =
        format("species pack table missing or unreadable at %s.", std::string(SPECIES_PACKS_PATH).c_str());
    log_warning(COMPONENT, message);
    _problems.push_back(std::string(SPECIES_PACKS_PATH) + ": " + message);
    return;
  }
  // Gives the pack parser the tier and set ids of a species without handing it the database. An
  // unknown id gives no value, which keeps it distinct from a species that has no sets.
  PackSpeciesLookup facts = [this](const std::string& id) -> std::optional<PackSpeciesFacts> {
    const SpeciesRef s = get_species_by_id(id);
    if (!s) return std::nullopt;
    PackSpeciesFacts f;
    f.tier = s->tier;
    for (const SetRef& set : s->sets) f.set_ids.push_back(set->id);
    return f;
  };
  std::vector<std::string> pack_problems;
  species_packs_db = SpeciesPacks::parse(table, facts, &pack_problems);
  // Parse problems go to the problem list without a log line from here.
  for (const std::string& p : pack_problems) _problems.push_back(std::string(SPECIES_PACKS_PATH) + ": " + p);
  for (const SpeciesPackPtr& pack : species_packs_db) species_packs_map[pack->id] = pack;
}

// Counts are taken from the lists, not the maps, so records with a missing or repeated id are
// included.
void GameDatabase::log_summary() const {
  log_info("", "GameDatabase Loaded.");
  auto line = [](const char* label, size_t n) { log_info("", std::string(label) + std::to_string(n)); };
  line("- Species found: ", species_db.size());
  line("- Items found: ", items_db.size());
  line("- Sets found: ", sets_db.size());
  line("- Badge cases found: ", badge_cases_db.size());
  line("- Trainers found: ", trainers_db.size());
  line("- Trinkets found: ", trinkets_db.size());
  line("- Types found: ", type_db.size());
  line("- Events found: ", events_db.size());
  line("- Keywords found: ", keywords_db.size());
  line("- Berries found: ", berry_items_db.size());
  line("- Potions found: ", potion_items_db.size());
  line("- Species packs found: ", species_packs_db.size());
}

// --- Lookups. ---

SpeciesRef GameDatabase::get_species_by_id(std::string_view id) const { return lookup(species_map, id); }
TypeRef GameDatabase::get_type_by_id(std::string_view id) const { return lookup(type_map, id); }
ItemRef GameDatabase::get_item_by_id(std::string_view id) const { return lookup(items_map, id); }
SetRef GameDatabase::get_set_by_id(std::string_view id) const { return lookup(sets_map, id); }
BadgeCaseRef GameDatabase::get_badge_case_by_id(std::string_view id) const { return lookup(badge_cases_map, id); }
TrainerRef GameDatabase::get_trainer_by_id(std::string_view id) const { return lookup(trainers_map, id); }
TrinketRef GameDatabase::get_trinket_by_id(std::string_view id) const { return lookup(trinkets_map, id); }
EventRef GameDatabase::get_event_by_id(std::string_view id) const { return lookup(events_map, id); }
KeywordRef GameDatabase::get_keyword_by_id(std::string_view id) const { return lookup(keywords_map, id); }
SpeciesPackPtr GameDatabase::get_species_pack_by_id(std::string_view id) const { return lookup(species_packs_map, id); }

// --- Species. ---

int GameDatabase::get_minimum_level(std::string_view species_id) const {
  // A species that no ability evolves into has no entry and can exist from level 1.
  auto it = minimum_levels.find(species_id);
  return it == minimum_levels.end() ? 1 : it->second;
}

// A species without a base, or an unknown id, counts as its own base, so the caller gets its own
// id back.
std::string GameDatabase::get_base_species_id(std::string_view species_id) const {
  const SpeciesRef species = get_species_by_id(species_id);
  return species && !species->base_species.empty() ? species->base_species : std::string(species_id);
}

// Species naming the same merge group get the same id here. One without a group, or an unknown
// one, forms a group of its own under its own id.
std::string GameDatabase::get_merge_group_id(std::string_view species_id) const {
  const SpeciesRef species = get_species_by_id(species_id);
  return species && !species->merge_group.empty() ? species->merge_group : std::string(species_id);
}

int GameDatabase::get_merge_survivor_rank(std::string_view species_id) const {
  const SpeciesRef species = get_species_by_id(species_id);
  return species ? species->merge_survivor_rank : 0;
}

// Built anew on each call in scan order. An empty result is not widened to other sets, unlike the
// trainer, trinket and event draws.
std::vector<SpeciesRef> GameDatabase::get_species_pool_by_tier(int tier, std::string_view set_id) const {
  std::vector<SpeciesRef> pool;
  for (const SpeciesRef& s : species_db)
    if (s->tier == tier && s->is_in_set(set_id)) pool.push_back(s);
  return pool;
}

// True as soon as one species of the set has the type, whatever its tier or other flags.
bool GameDatabase::set_rosters_type(std::string_view set_id, std::string_view type_id) const {
  for (const SpeciesRef& s : species_db) {
    if (!s->is_in_set(set_id)) continue;
    for (const TypeRef& t : s->types)
      if (t->id == type_id) return true;
  }
  return false;
}

SpeciesRef GameDatabase::get_random_species(int tier, std::string_view set_id) const {
  const auto pool = get_species_pool_by_tier(tier, set_id);
  if (pool.empty()) {
    log_error("", "GameDatabase Warning: No species found for Tier " + std::to_string(tier));
    return nullptr;
  }
  return pick_unseeded(pool);
}

// --- Items. ---

bool GameDatabase::is_potion_item(const ItemRef& item) const {
  // Compares references, not ids: a different record object with the same id does not match. A
  // null item is no potion.
  return item && std::find(potion_items_db.begin(), potion_items_db.end(), item) != potion_items_db.end();
}

// Returns a copy the caller may change freely. An unknown pool name gives an empty list and does
// not create the pool.
std::vector<ItemRef> GameDatabase::get_items_in_pool(std::string_view pool) const {
  auto it = items_by_pool.find(pool);
  return it == items_by_pool.end() ? std::vector<ItemRef>{} : it->second;
}

// Draws within the shop pool, so berries or potions whose effect names another pool cannot come
// up. No item of the tier gives null.
ItemRef GameDatabase::get_random_item_of_tier(int tier) const {
  std::vector<ItemRef> pool;
  for (const ItemRef& item : get_items_in_pool(ItemEffect::SHOP_POOL))
    if (item->tier == tier) pool.push_back(item);
  return pick_unseeded(pool);
}

ItemRef GameDatabase::get_random_item() const { return pick_unseeded(get_items_in_pool(ItemEffect::SHOP_POOL)); }

// --- Sets, collection and badge cases. ---

std::vector<SetRef> GameDatabase::get_picker_sets() const {
  std::vector<SetRef> sets;
  for (const SetRef& s : sets_db)
    if (!s->hidden) sets.push_back(s);
  sort_by_order_then_id(sets);
  return sets;
}

// Without a user passed in, the registered one is asked. If there is none either, the sets that
// need no wins are counted: unlock wins of 0, 0 and 5 give 2.
int GameDatabase::count_unlocked_picker_sets(const UserServices* user) const {
  if (user == nullptr) user = services().find<UserServices>();
  int n = 0;
  for (const SetRef& s : get_picker_sets())
    if (user != nullptr ? user->is_set_unlocked(*s) : s->unlock_wins <= 0) ++n;
  return n;
}

// Splits the dex by tier. Ordinary set tabs show members below the mythical tier; the unknown tab
// takes event-only species of any tier, and those from the mythical tier up. Excluded species and
// an empty set id match no tab.
bool GameDatabase::belongs_on_dex_set_tab(const SpeciesRef& species, std::string_view set_id) const {
  if (!species || set_id.empty() || species->exclude_from_dex) return false;
  if (set_id == DEX_UNKNOWN_SET_ID) {
    if (species->event_only) return true;
    if (species->tier < DEX_MYTHICAL_TIER) return false;
    // A species of mythical tier or above needs at least one visible set to be listed, so one
    // found just in hidden sets, or in none, stays out.
    return std::any_of(species->sets.begin(), species->sets.end(), [](const SetRef& s) { return !s->hidden; });
  }
  return species->tier < DEX_MYTHICAL_TIER && species->is_in_set(set_id);
}

std::vector<SpeciesRef> GameDatabase::get_dex_species_for_set(std::string_view set_id) const {
  std::vector<SpeciesRef> out;
  for (const SpeciesRef& s : species_db)
    if (belongs_on_dex_set_tab(s, set_id)) out.push_back(s);
  return out;
}

// The first case flagged as default in scan order wins at once, whatever its display order.
// Without a flag the lowest display order is taken, and the earlier case on a tie: orders 3, 1, 1
// give the second. With no cases the result is null.
BadgeCaseRef GameDatabase::get_default_badge_case() const {
  BadgeCaseRef lowest;
  for (const BadgeCaseRef& b : badge_cases_db) {
    if (b->is_default) return b;
    if (!lowest || b->display_order < lowest->display_order) lowest = b;
  }
  return lowest;
}

std::vector<BadgeCaseRef> GameDatabase::get_visible_badge_cases() const {
  std::vector<BadgeCaseRef> out;
  for (const BadgeCaseRef& b : badge_cases_db)
    if (!b->hidden) out.push_back(b);
  sort_by_order_then_id(out);
  return out;
}

// --- Species packs. ---

std::vector<SpeciesPackPtr> GameDatabase::get_species_packs_for_set(std::string_view set_id) const {
  std::vector<SpeciesPackPtr> out;
  for (const SpeciesPackPtr& p : species_packs_db)
    if (p->set_id == set_id) out.push_back(p);
  return out;
}

// Follows the picker's set order, then the pack table's order within each set. Packs of hidden
// sets are left out, because the picker sets exclude them.
std::vector<SpeciesPackPtr> GameDatabase::get_foreign_species_packs(std::string_view active_set_id) const {
  std::vector<SpeciesPackPtr> out;
  for (const SetRef& s : get_picker_sets()) {
    if (s->id == active_set_id) continue;
    for (const SpeciesPackPtr& p : get_species_packs_for_set(s->id)) out.push_back(p);
  }
  return out;
}

// --- Trainers. ---

std::vector<TrainerRef> GameDatabase::trainer_pool(std::string_view offer_set, std::string_view member_set,
                                                   const std::vector<std::string>& exclude_ids) const {
  // The two set ids are separate so that a fallback can drop membership while the offer test still
  // judges trainers for the set being played.
  std::vector<TrainerRef> pool;
  for (const TrainerRef& t : trainers_db) {
    if (t->exclude_from_pool) continue;
    if (_trainer_offer_test && !_trainer_offer_test(*t, offer_set)) continue;
    if (contains(exclude_ids, t->id)) continue;
    if (t->is_in_set(member_set)) pool.push_back(t);
  }
  return pool;
}

std::vector<TrainerRef> GameDatabase::get_random_trainers(int count, const std::vector<std::string>& exclude_ids,
                                                          std::string_view set_id, Pcg32* rng) const {
  // Exclusions are applied before the emptiness test, so a set whose trainers are all excluded
  // also falls back to the wider pool. The excluded ids are still left out there.
  std::vector<TrainerRef> pool = trainer_pool(set_id, set_id, exclude_ids);
  if (pool.empty() && !set_id.empty()) {
    warn_once(format("no trainers in set '%s' — falling back to the full trainer pool.", std::string(set_id).c_str()));
    pool = trainer_pool(set_id, "", exclude_ids);
  }
  shuffle_pool(pool, rng);
  // Cutting after the shuffle makes the kept trainers a random pick rather than the first in scan
  // order. A negative count is raised to zero before the cast, which would otherwise turn it into
  // a huge size.
  if (static_cast<int>(pool.size()) > count) pool.resize(static_cast<size_t>(std::max(count, 0)));
  return pool;
}

// --- Trinkets. ---

std::vector<TrinketRef> GameDatabase::get_all_valid_trinkets_by_tier(int tier, std::string_view set_id) const {
  auto collect = [this, tier](std::string_view set) {
    std::vector<TrinketRef> out;
    // Trinkets that list no set are left out even in the fallback, so clearing a trinket's sets
    // withdraws it from these pools.
    for (const TrinketRef& t : trinkets_db)
      if (t->tier == tier && !t->sets.empty() && t->is_in_set(set)) out.push_back(t);
    return out;
  };
  std::vector<TrinketRef> pool = collect(set_id);
  if (pool.empty() && !set_id.empty()) {
    warn_once(format("no tier-%d trinkets in set '%s' — falling back to the full trinket pool.", tier,
                     std::string(set_id).c_str()));
    pool = collect("");
  }
  return pool;
}

// The battle filter runs after the set fallback has been decided. If a set has trinkets of the
// tier but all are barred from battle grants, the result is empty rather than widened.
std::vector<TrinketRef> GameDatabase::get_battle_grantable_trinkets(int tier, const TrinketOfferRun* run_data) const {
  std::vector<TrinketRef> out;
  for (const TrinketRef& t : get_all_valid_trinkets_by_tier(tier, run_data ? run_data->active_set_id() : ""))
    if (!t->exclude_from_battle_grants && !t->is_unique) out.push_back(t);
  return out;
}

std::vector<TrinketRef> GameDatabase::get_random_trinkets_by_tier(int tier, int count,
                                                                  const std::vector<std::string>& exclude_ids,
                                                                  TrinketOfferRun* run_data, Pcg32* rng) const {
  std::vector<TrinketRef> pool;
  // The set fallback is settled here, before exclusions and requirements, so those can leave fewer
  // than count, or none, without widening the pool.
  const auto valid = get_all_valid_trinkets_by_tier(tier, run_data ? run_data->active_set_id() : "");
  // Passives may ask which tier is being offered while they judge; a gift
  // drawn inside another keeps the outer tier once this one is done.
  const int previous_tier = run_data ? run_data->offering_gift_tier() : 0;
  // Must be set before the requirement checks below and put back after them. With an outer offer
  // at tier 3 and this one at tier 1, the checks see 1 and the outer offer sees 3 again.
  if (run_data) run_data->set_offering_gift_tier(tier);
  for (const TrinketRef& t : valid) {
    if (contains(exclude_ids, t->id)) continue;
    if (run_data && !run_data->meets_requirements(*t)) continue;
    pool.push_back(t);
  }
  if (run_data) run_data->set_offering_gift_tier(previous_tier);
  shuffle_pool(pool, rng);
  // Needs the full shuffled pool: cutting to count first could discard plain trinkets that should
  // replace the second drawback. The shuffle also decides which drawback is the one let through.
  if (run_data && run_data->is_steal_gift()) return cap_drawbacks(pool, count);
  if (static_cast<int>(pool.size()) > count) pool.resize(static_cast<size_t>(std::max(count, 0)));
  return pool;
}

// --- Events. ---

std::vector<EventRef> GameDatabase::event_pool(int tier, int games_played, std::string_view set_id) const {
  // Stays empty when no event has the tier; the bucket is looked up with find so that a query adds
  // no new one.
  std::vector<EventRef> pool;
  auto it = events_by_tier.find(tier);
  if (it == events_by_tier.end()) return pool;
  for (const EventRef& e : it->second) {
    if (e->sets.empty() || !e->is_in_set(set_id)) continue;
    // A negative number of games played turns this gate off. Otherwise an event needing 5 games is
    // skipped at 4 and allowed at 5.
    if (games_played >= 0 && e->min_games_played > games_played) continue;
    pool.push_back(e);
  }
  return pool;
}

// The fallback drops the set but keeps the games-played gate, so it can come up empty too, and the
// result is then null.
EventRef GameDatabase::get_random_event_of_tier(int tier, int games_played, std::string_view set_id, Pcg32* rng) const {
  std::vector<EventRef> pool = event_pool(tier, games_played, set_id);
  if (pool.empty() && !set_id.empty()) {
    warn_once(format("no tier-%d events in set '%s' — falling back to the full event pool.", tier,
                     std::string(set_id).c_str()));
    pool = event_pool(tier, games_played, "");
  }
  if (pool.empty()) return nullptr;
  // A generator passed in is advanced by one draw and makes the pick repeatable for the same state
  // and pool. Since the pool keeps scan order, adding or removing an event can change what a given
  // seed yields.
  if (rng != nullptr) return pool[rng->next_u32() % static_cast<uint32_t>(pool.size())];
  return pick_unseeded(pool);
}

}  // namespace kelvari
