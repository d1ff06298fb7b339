#pragma once
// GameDatabase: the registry of all packaged content. When it starts it loads
// every record file of the content folders in a fixed, sorted order, files each
// record by kind into a list (load order) and a map by id (a later record wins
// a duplicate id), builds the derived indexes, reads the species pack table and
// logs a summary. Afterwards it only answers: lookups by id, pools by tier and
// set with their fallbacks, seeded or unseeded draws, collection queries and
// the fixed evolution and merge-group tables. Nothing changes after start-up.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/random.h"
#include "game/model/monster_catalog.h"
#include "game/model/species_packs.h"
#include "game/model/trinket_offer_run.h"
#include "game/records/badge_case_record.h"
#include "game/records/event_record.h"
#include "game/records/item_record.h"
#include "game/records/keyword_record.h"
#include "game/records/set_record.h"
#include "game/records/species_record.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"
#include "game/records/type_record.h"

namespace kelvari {

class UserServices;

// A steal gift's offer: the pool in order, at most one trinket with a drawback.
std::vector<TrinketRef> cap_drawbacks(const std::vector<TrinketRef>& pool, int count);

class GameDatabase : public MonsterCatalog {
 public:
  static constexpr std::string_view MONSTER_ROOT_PATH = "game/monsters/species_data";
  static constexpr std::string_view ITEM_ROOT_PATH = "game/items";
  static constexpr std::string_view SET_ROOT_PATH = "game/sets";
  static constexpr std::string_view TRAINER_ROOT_PATH = "game/trainers";
  static constexpr std::string_view TRINKET_ROOT_PATH = "game/trinkets";
  static constexpr std::string_view MONSTER_TYPE_ROOT_PATH = "game/monsters/type_data";
  static constexpr std::string_view EVENT_ROOT_PATH = "game/events/data";
  static constexpr std::string_view KEYWORD_ROOT_PATH = "game/monsters/keywords";
  static constexpr std::string_view BADGE_CASE_ROOT_PATH = "game/badge_cases/data";
  static constexpr std::string_view RETIRED_SPECIES_PATH = "game/monsters/species_data/dev";
  static constexpr std::string_view SPECIES_PACKS_PATH = "game/packs/species_packs.json";
  static constexpr std::string_view DEX_UNKNOWN_SET_ID = "__unknown";
  static constexpr int DEX_MYTHICAL_TIER = 6;
  static constexpr int EVOLVE_LEVEL = 3;

  // Loads everything under `content_root` at once and is the current monster
  // catalog while it lives.
  explicit GameDatabase(fs::path content_root = content_dir());
  ~GameDatabase() override;
  GameDatabase(const GameDatabase&) = delete;
  GameDatabase& operator=(const GameDatabase&) = delete;

  static GameDatabase& get();
  static GameDatabase* find();

  const fs::path& content_root() const { return _root; }
  // Every problem found while loading, as "path: message" (the content checker
  // reports them; each was also logged).
  const std::vector<std::string>& load_problems() const { return _problems; }
  // The file each loaded record came from, by record identity.
  std::string source_of(const void* record) const;

  // --- Lookups by id (nullptr when no record has it). ---
  SpeciesRef get_species_by_id(std::string_view id) const override;
  TypeRef get_type_by_id(std::string_view id) const override;
  std::vector<TypeRef> get_all_types() const override { return type_db; }
  ItemRef get_item_by_id(std::string_view id) const;
  SetRef get_set_by_id(std::string_view id) const;
  BadgeCaseRef get_badge_case_by_id(std::string_view id) const;
  TrainerRef get_trainer_by_id(std::string_view id) const;
  TrinketRef get_trinket_by_id(std::string_view id) const override;
  EventRef get_event_by_id(std::string_view id) const;
  KeywordRef get_keyword_by_id(std::string_view id) const override;
  SpeciesPackPtr get_species_pack_by_id(std::string_view id) const;

  const std::vector<SpeciesRef>& get_all_species() const { return species_db; }
  const std::vector<TrainerRef>& get_all_trainers() const { return trainers_db; }
  const std::vector<SpeciesPackPtr>& get_species_packs() const { return species_packs_db; }
  const std::vector<ItemRef>& get_berry_items() const { return berry_items_db; }
  const std::vector<ItemRef>& get_potion_items() const { return potion_items_db; }

  // --- Species. ---
  int get_minimum_level(std::string_view species_id) const;
  // The line, group and survivor rank its record declares; an id without a
  // record is its own base and group, with rank 0.
  std::string get_base_species_id(std::string_view species_id) const;
  std::string get_merge_group_id(std::string_view species_id) const;
  int get_merge_survivor_rank(std::string_view species_id) const;
  bool is_preferred_merge_survivor(std::string_view species_id) const {
    return get_merge_survivor_rank(species_id) > 0;
  }
  std::vector<SpeciesRef> get_species_pool_by_tier(int tier, std::string_view set_id = "") const;
  bool set_rosters_type(std::string_view set_id, std::string_view type_id) const;
  SpeciesRef get_random_species(int tier, std::string_view set_id = "") const;

  // --- Items. ---
  bool is_potion_item(const ItemRef& item) const;
  std::vector<ItemRef> get_items_in_pool(std::string_view pool) const;
  ItemRef get_random_item_of_tier(int tier) const;
  ItemRef get_random_item() const;

  // --- Sets, collection and badge cases. ---
  std::vector<SetRef> get_picker_sets() const;
  // Uses the profile service when one is provided (no sets needing wins count otherwise).
  int count_unlocked_picker_sets(const UserServices* user = nullptr) const;
  bool belongs_on_dex_set_tab(const SpeciesRef& species, std::string_view set_id) const;
  std::vector<SpeciesRef> get_dex_species_for_set(std::string_view set_id) const;
  BadgeCaseRef get_default_badge_case() const;
  std::vector<BadgeCaseRef> get_visible_badge_cases() const;

  // --- Species packs. ---
  std::vector<SpeciesPackPtr> get_species_packs_for_set(std::string_view set_id) const;
  std::vector<SpeciesPackPtr> get_foreign_species_packs(std::string_view active_set_id) const;

  // --- Trainers. ---
  // Whether a trainer's passive accepts a set. The passive subsystem registers
  // the default when the program starts, and every database is made with it,
  // so the game, the tools and the tests all ask the passives. Without one,
  // every trainer is offerable (as one without a passive is).
  using TrainerOfferTest = std::function<bool(const TrainerData&, std::string_view set_id)>;
  void set_trainer_offer_test(TrainerOfferTest test) { _trainer_offer_test = std::move(test); }
  static void set_default_trainer_offer_test(TrainerOfferTest test);
  std::vector<TrainerRef> get_random_trainers(int count, const std::vector<std::string>& exclude_ids = {},
                                              std::string_view set_id = "", Pcg32* rng = nullptr) const;

  // --- Trinkets. ---
  std::vector<TrinketRef> get_all_valid_trinkets_by_tier(int tier, std::string_view set_id = "") const;
  std::vector<TrinketRef> get_battle_grantable_trinkets(int tier, const TrinketOfferRun* run_data = nullptr) const;
  // With a run, the run's offering gift tier reads `tier` while requirements are
  // tested and is restored to its earlier value afterwards.
  std::vector<TrinketRef> get_random_trinkets_by_tier(int tier, int count,
                                                      const std::vector<std::string>& exclude_ids = {},
                                                      TrinketOfferRun* run_data = nullptr, Pcg32* rng = nullptr) const;

  // --- Events. ---
  EventRef get_random_event_of_tier(int tier, int games_played = -1, std::string_view set_id = "",
                                    Pcg32* rng = nullptr) const;

  // Fisher-Yates from the last index down with j = draw % (i + 1); the unseeded
  // generator without `rng`.
  template <class T>
  static void shuffle_pool(std::vector<T>& pool, Pcg32* rng) {
    (rng != nullptr ? *rng : unseeded_rng()).shuffle(pool);
  }

  // Lists (load order) and maps (id -> the last record loaded with it).
  std::vector<SpeciesRef> species_db;
  std::vector<ItemRef> items_db;
  std::vector<SetRef> sets_db;
  std::vector<BadgeCaseRef> badge_cases_db;
  std::vector<TrainerRef> trainers_db;
  std::vector<TrinketRef> trinkets_db;
  std::vector<TypeRef> type_db;
  std::vector<EventRef> events_db;
  std::vector<KeywordRef> keywords_db;
  std::vector<SpeciesPackPtr> species_packs_db;
  std::map<int, std::vector<EventRef>> events_by_tier;
  std::vector<ItemRef> berry_items_db;
  std::map<std::string, std::vector<ItemRef>, std::less<>> items_by_pool;
  std::vector<ItemRef> potion_items_db;
  std::map<std::string, int, std::less<>> minimum_levels;

 private:
  // Lookups by a string_view without building a std::string each time.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class R>
  using IdMap = std::unordered_map<std::string, std::shared_ptr<const R>, IdHash, std::equal_to<>>;

  void load();
  void report(const std::string& path, const std::string& message);
  void warn_once(const std::string& message) const;
  void build_item_indexes();
  void build_minimum_levels();
  void load_species_packs();
  void log_summary() const;
  std::vector<TrainerRef> trainer_pool(std::string_view offer_set, std::string_view member_set,
                                       const std::vector<std::string>& exclude_ids) const;
  std::vector<EventRef> event_pool(int tier, int games_played, std::string_view set_id) const;

  fs::path _root;
  std::vector<std::string> _problems;
  std::unordered_map<const void*, std::string> _sources;
  mutable std::set<std::string, std::less<>> _warned;
  TrainerOfferTest _trainer_offer_test;

  IdMap<MonsterSpeciesData> species_map;
  IdMap<ItemData> items_map;
  IdMap<SetData> sets_map;
  IdMap<BadgeCaseSkinData> badge_cases_map;
  IdMap<TrainerData> trainers_map;
  IdMap<TrinketData> trinkets_map;
  IdMap<MonsterType> type_map;
  IdMap<EventData> events_map;
  IdMap<Keyword> keywords_map;
  std::unordered_map<std::string, SpeciesPackPtr, IdHash, std::equal_to<>> species_packs_map;
};

}  // namespace kelvari
