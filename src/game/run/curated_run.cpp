// The scripted first run's tables and the rules that read them.

#include "game/run/curated_run.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/opponent_names.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "CuratedRun";
// A shelf row with more than five entries does not compile. A shorter row does, but its tail is
// filled with empty ids that build_entry then looks up as species.
constexpr size_t SHELF_SIZE = 5;

using Entries = std::array<std::string_view, SHELF_SIZE>;

struct ScheduledShelf {
  std::string_view key;
  int round;
};

// Trainer and key together identify a shelf. shelf_entries returns the first row that matches
// both, so a second row with the same pair would never be served.
struct AuthoredShelf {
  std::string_view trainer;
  std::string_view key;
  Entries entries;
};

// The vector lets boards differ in length, but it also keeps ENEMIES from being constexpr. The
// table is filled during static initialization, so static initializers in other source files must
// not rely on it.
struct AuthoredEnemy {
  int round;
  std::vector<std::string_view> species;
  std::string_view trainer;
};

struct TrainerTarget {
  std::string_view trainer;
  std::string_view species;
};

struct RoundGrant {
  int round;
  std::string_view species;
};

// Row order is the order of the queue. "r2b" is left out because reroll_shelf_for hands it out, so
// earliest_round_for("r2b") gives -1.
constexpr ScheduledShelf SCHEDULE[] = {{"r1", 1}, {"r2a", 2}, {"r3", 3}, {"r7", 7}};

constexpr TrainerTarget ROUND1_TARGETS[] = {
    {"redhead", "scorchimp"},
    {"swim_coach", "dribblet"},
    {"bug_catcher", "guardiant"},
};

// Each trainer's round-1 shelf leads with its target; round 2 offers a second
// copy and its reroll shelf two more, so a first merge is always in reach; round
// 7 shows an authored shiny.
constexpr AuthoredShelf SHELVES[] = {
    {"redhead", "r1", {"scorchimp", "magmite", "joltail", "panbud", "venopuff"}},
    {"redhead", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "dribblet"}},
    {"redhead", "r2b", {"scorchimp", "scorchimp", "pebbler", "joltail", "panbud"}},
    {"redhead", "r3", {"magmite", "pebbler", "joltail", "panbud", "item:cake"}},
    {"redhead", "r7", {"shiny:lignite", "magmite", "pebbler", "joltail", "item:cake"}},
    {"swim_coach", "r1", {"dribblet", "pebbler", "joltail", "panbud", "venopuff"}},
    {"swim_coach", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "magmite"}},
    {"swim_coach", "r2b", {"dribblet", "dribblet", "pebbler", "joltail", "panbud"}},
    {"swim_coach", "r3", {"dribblet", "pebbler", "joltail", "panbud", "item:cake"}},
    {"swim_coach", "r7", {"shiny:aster", "dribblet", "pebbler", "joltail", "item:cake"}},
    {"bug_catcher", "r1", {"guardiant", "pebbler", "joltail", "panbud", "venopuff"}},
    {"bug_catcher", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "magmite"}},
    {"bug_catcher", "r2b", {"guardiant", "guardiant", "pebbler", "joltail", "panbud"}},
    {"bug_catcher", "r3", {"spinarai", "pebbler", "joltail", "panbud", "item:cake"}},
    {"bug_catcher", "r7", {"shiny:formiqueen", "spinarai", "pebbler", "joltail", "item:cake"}},
};

// Level-1 boards, filled from team slot 0.
const AuthoredEnemy ENEMIES[] = {
    {1, {"joltail", "bumblebolt"}, "youngster_f"},
    {2, {"venopuff", "spinarai", "spinarai"}, "youngster_m"},
    {3, {"panbud", "panbud", "pebbler", "joltail"}, "lady"},
};

constexpr RoundGrant SWIM_COACH_GRANTS[] = {{1, "mosslug"}, {2, "mosslug"}};

struct HiddenControls {
  int round;
  std::vector<std::string_view> controls;
};
// A round without a row hides nothing. Round 2 has to keep the reroll control visible, since its
// merge pair arrives through a reroll.
const HiddenControls HIDDEN_CONTROLS[] = {
    {1, {CuratedRun::CONTROL_REROLL, CuratedRun::CONTROL_FREEZE, CuratedRun::CONTROL_ITEM}},
    {2, {CuratedRun::CONTROL_ITEM}},
};

// The pointer refers to the static table, so callers may keep it but never free it. Null means
// that the round has no authored opponent.
const AuthoredEnemy* find_enemy(int round) {
  for (const AuthoredEnemy& e : ENEMIES)
    if (e.round == round) return &e;
  return nullptr;
}

// Cuts by length alone, so callers test starts_with first: "item:cake" loses five characters and
// becomes "cake". An entry shorter than the prefix would make substr throw.
std::string_view without_prefix(std::string_view entry, std::string_view prefix) { return entry.substr(prefix.size()); }

void add_once(std::vector<std::string>& ids, std::string_view id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
}

// The prefix decides the kind: "item:" is an item, "shiny:" a shiny creature, and anything else a
// plain species id. "shiny:lignite" thus looks up "lignite" with shiny set to true. With a null
// database each id counts as unknown, which yields a warning and an empty place.
ShelfContent build_entry(const GameDatabase* db, std::string_view entry) {
  if (entry.starts_with(CuratedRun::ITEM_PREFIX)) {
    const std::string_view id = without_prefix(entry, CuratedRun::ITEM_PREFIX);
    // The shelf receives its own ItemData object, so assigning to a field of the shop's item
    // leaves the database record as it was.
    if (ItemRef item = db ? db->get_item_by_id(id) : nullptr) return ItemRef(std::make_shared<ItemData>(*item));
    log_warning(COMPONENT, format("unknown item id '%s'.", std::string(entry).c_str()));
    return std::monostate{};
  }
  const bool shiny = entry.starts_with(CuratedRun::SHINY_PREFIX);
  const std::string_view species_id = shiny ? without_prefix(entry, CuratedRun::SHINY_PREFIX) : entry;
  if (SpeciesRef species = db ? db->get_species_by_id(species_id) : nullptr)
    return MonsterInstance::create(std::move(species), shiny);
  log_warning(COMPONENT, format("unknown species id '%s'.", std::string(species_id).c_str()));
  return std::monostate{};
}

}  // namespace

// A null run counts as inactive, which lets callers read the run's fields once this has returned
// true.
bool CuratedRun::is_active(const RunAccess* run) { return run && run->is_curated_run; }

std::string CuratedRun::target_species_for(std::string_view trainer_id) {
  for (const TrainerTarget& t : ROUND1_TARGETS)
    if (t.trainer == trainer_id) return std::string(t.species);
  return "";
}

std::vector<std::string> CuratedRun::initial_shelf_queue() {
  std::vector<std::string> keys;
  for (const ScheduledShelf& s : SCHEDULE) keys.emplace_back(s.key);
  return keys;
}

int CuratedRun::earliest_round_for(std::string_view key) {
  for (const ScheduledShelf& s : SCHEDULE)
    if (s.key == key) return s.round;
  return -1;
}

std::vector<std::string> CuratedRun::hidden_controls_for(int round) {
  for (const HiddenControls& h : HIDDEN_CONTROLS)
    if (h.round == round) return {h.controls.begin(), h.controls.end()};
  return {};
}

// With the present table this is true for rounds 1 and 2 and false from round 3 on.
bool CuratedRun::items_hidden_on(int round) {
  const std::vector<std::string> hidden = hidden_controls_for(round);
  return std::find(hidden.begin(), hidden.end(), CONTROL_ITEM) != hidden.end();
}

std::vector<std::string> CuratedRun::shelf_entries(std::string_view trainer_id, std::string_view key) {
  for (const AuthoredShelf& s : SHELVES)
    if (s.trainer == trainer_id && s.key == key) return {s.entries.begin(), s.entries.end()};
  return {};
}

// Gaps keep their place: if one of five ids is unknown, the result still has five entries, one of
// them std::monostate. Callers therefore have to handle both an empty result and single empty
// places.
ShelfContents CuratedRun::build_shelf(std::string_view trainer_id, std::string_view key) {
  const std::vector<std::string> entries = shelf_entries(trainer_id, key);
  if (entries.empty()) {
    log_warning(COMPONENT,
                format("no shelf '%s' for trainer '%s'.", std::string(key).c_str(), std::string(trainer_id).c_str()));
    return {};
  }
  const GameDatabase* db = GameDatabase::find();
  ShelfContents shelf;
  bool any_built = false;
  for (const std::string& entry : entries) {
    shelf.push_back(build_entry(db, entry));
    any_built = any_built || !std::holds_alternative<std::monostate>(shelf.back());
  }
  // A shelf of nothing but gaps would leave the first shop empty; the normal
  // roll serves instead.
  if (!any_built) return {};
  return shelf;
}

// Only reads the blackboard. "r2b" stays on offer until the served key holds 2, so whoever serves
// the shelf has to record the round, or the next reroll gets the same shelf again. The default of
// -1 can never equal the round.
std::string CuratedRun::reroll_shelf_for(const RunAccess* run, int round) {
  if (!is_active(run) || round != MERGE_PAIR_ROUND) return "";
  if (dict_int(run->blackboard, REROLL_SERVED_KEY, -1) == round) return "";
  return std::string(REROLL_SHELF);
}

// In round 1 the key is normally unset, so -1 is compared with 2 and the answer is false. Round 3
// answers true whatever the key holds, so a player who never rerolled is not kept from selling.
bool CuratedRun::merge_pair_served(const RunAccess* run) {
  if (!is_active(run) || run->current_round > MERGE_PAIR_ROUND) return true;
  return dict_int(run->blackboard, REROLL_SERVED_KEY, -1) == MERGE_PAIR_ROUND;
}

std::vector<std::string> CuratedRun::enemy_species_for(int round) {
  const AuthoredEnemy* enemy = find_enemy(round);
  if (!enemy) return {};
  return {enemy->species.begin(), enemy->species.end()};
}

std::string CuratedRun::enemy_trainer_for(int round) {
  const AuthoredEnemy* enemy = find_enemy(round);
  return enemy ? std::string(enemy->trainer) : "";
}

// The other enemy functions look only at the round and would answer for an ordinary run too. This
// is the one that also requires the scripted run.
bool CuratedRun::has_authored_enemy(const RunAccess* run, int round) {
  return is_active(run) && find_enemy(round) != nullptr;
}

// The run is used only for the opponent's name and may be null. An unknown trainer id merely
// leaves trainer_id empty; the team is still built.
std::shared_ptr<RunData> CuratedRun::build_enemy_run(int round, const RunAccess* run) {
  const AuthoredEnemy* authored = find_enemy(round);
  if (!authored) return nullptr;
  std::shared_ptr<RunData> enemy = RunData::create_new();
  enemy->current_round = round;
  enemy->shop_rank = round;
  const GameDatabase* db = GameDatabase::find();
  if (db && db->get_trainer_by_id(authored->trainer)) {
    enemy->trainer_id = std::string(authored->trainer);
  } else {
    log_warning(COMPONENT, format("unknown enemy trainer id '%s'.", std::string(authored->trainer).c_str()));
    enemy->trainer_id.clear();
  }
  enemy->display_name = enemy_name_for(round, run);
  size_t slot = 0;
  for (std::string_view species_id : authored->species) {
    // Stops at the end of the team, so a board longer than the team is cut short instead of
    // writing past it.
    if (slot >= enemy->team.size()) break;
    SpeciesRef species = db ? db->get_species_by_id(species_id) : nullptr;
    if (!species) {
      log_warning(COMPONENT, format("unknown enemy species id '%s'.", std::string(species_id).c_str()));
      continue;
    }
    MonsterRef monster = MonsterInstance::create(std::move(species));
    monster->slot_index = static_cast<int>(slot);
    // The slot advances only after a creature is placed, so an unknown species leaves no hole. If
    // "venopuff" were missing in round 2, the two "spinarai" would take slots 0 and 1.
    enemy->team[slot++] = std::move(monster);
  }
  // Comes after the trainer and the team slots are set, so the rebuild starts from the finished
  // record.
  enemy->_rebuild_active_passives();
  return enemy;
}

std::string CuratedRun::enemy_name_for(int round, const RunAccess* run) {
  // The suffix gives the name its own hash, apart from other values derived from the same run
  // seed. Without a run the seed is 0, so the pick no longer varies by run.
  const int64_t seed = run ? text_hash(std::to_string(run->current_seed()) + ":curated_enemy_name") : 0;
  std::string own_name;
  if (const UserServices* user = services().find<UserServices>())
    if (const auto profile = user->profile()) own_name = profile->display_name;
  // Rounds start at 1 and the pick index at 0, so rounds 1 to 3 pass 0 to 2. own_name stays empty
  // when there is no user service or profile.
  return OpponentNames::pick(seed, round - 1, own_name);
}

// Checks the run and the round but not the trainer, so the caller must know that the swim coach is
// being played.
std::string CuratedRun::swim_coach_grant_for(const RunAccess* run, int round) {
  if (!is_active(run)) return "";
  for (const RoundGrant& g : SWIM_COACH_GRANTS)
    if (g.round == round) return std::string(g.species);
  return "";
}

// Missing user services count as the flag not being set, so an active run then holds shinies back.
bool CuratedRun::suppress_random_shinies(const RunAccess* run) {
  if (!is_active(run)) return false;
  const UserServices* user = services().find<UserServices>();
  return !(user && user->has_tutorial_flag(std::string(FIRST_SHINY_FLAG)));
}

// An item or an empty place gives a null get_if result, and a null creature reference is passed
// over before is_shiny is read.
bool CuratedRun::shelf_has_shiny(const ShelfContents& shelf) {
  return std::any_of(shelf.begin(), shelf.end(), [](const ShelfContent& c) {
    const auto* monster = std::get_if<MonsterRef>(&c);
    return monster && *monster && (*monster)->is_shiny;
  });
}

// Prefixes are stripped, so "shiny:aster" is listed as "aster". A new table that names species
// needs its own loop here, or its ids will be absent from the result.
std::vector<std::string> CuratedRun::authored_species_ids() {
  std::vector<std::string> ids;
  for (const TrainerTarget& t : ROUND1_TARGETS) add_once(ids, t.species);
  for (const AuthoredShelf& s : SHELVES)
    for (std::string_view entry : s.entries) {
      if (entry.starts_with(ITEM_PREFIX)) continue;
      add_once(ids, entry.starts_with(SHINY_PREFIX) ? without_prefix(entry, SHINY_PREFIX) : entry);
    }
  for (const AuthoredEnemy& e : ENEMIES)
    for (std::string_view species : e.species) add_once(ids, species);
  for (const RoundGrant& g : SWIM_COACH_GRANTS) add_once(ids, g.species);
  return ids;
}

// Shelves are the only table with items. "item:cake" stands in six of them and comes out as a
// single "cake".
std::vector<std::string> CuratedRun::authored_item_ids() {
  std::vector<std::string> ids;
  for (const AuthoredShelf& s : SHELVES)
    for (std::string_view entry : s.entries)
      if (entry.starts_with(ITEM_PREFIX)) add_once(ids, without_prefix(entry, ITEM_PREFIX));
  return ids;
}

}  // namespace kelvari
