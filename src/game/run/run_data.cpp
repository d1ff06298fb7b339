/*
 * Answers which creatures the run holds and which species it can draw, and lets content change the
 * latter. The roster is not cached: each query rebuilds it from the blackboard, taking the
 * explicit list if one is stored or else the active set, then adding the added species. The tier
 * pool, the membership test and the random pick all go through that rebuild, so they follow a
 * change at once. The two roster setters write the blackboard first and emit
 * species_roster_changed afterwards. Without a game database the roster is empty and both setters
 * refuse.
 */
#include "game/run/run_data.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/gift_grants.h"
#include "game/run/ledger_trail.h"
#include "game/run/run_lists.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunData";

// Compares by address, not by species or stats. An empty slot holds nullptr and would match a null
// argument, so callers must rule out null first.
bool in_list(const MonsterList& list, const MonsterInstance* monster) {
  return std::any_of(list.begin(), list.end(), [&](const MonsterRef& m) { return m.get() == monster; });
}

// Known to the database and a member of at least one set (evolved and shiny
// forms without a set never enter a roster).
SpeciesRef rosterable(const GameDatabase& db, std::string_view id) {
  SpeciesRef s = db.get_species_by_id(id);
  return s && !s->sets.empty() ? s : nullptr;
}
}  // namespace

// The run as the game database's trinket draws see it.
class RunData::OfferAdapter : public TrinketOfferRun {
 public:
  explicit OfferAdapter(RunData& run) : _run(run) {}
  std::string active_set_id() const override { return _run.active_set_id; }
  int offering_gift_tier() const override { return _run.offering_gift_tier(); }
  void set_offering_gift_tier(int tier) override { _run.set_offering_gift_tier(tier); }
  bool meets_requirements(const TrinketData& trinket) override { return trinket.meets_requirements<Passive>(_run); }
  bool is_steal_gift() override { return _run.is_steal_gift(); }

 private:
  // The run owns this adapter, so the reference cannot outlive its target.
  RunData& _run;
};

// The adapter receives *this while the run is still being built; that works because its
// constructor only stores the reference and calls nothing on it.
RunData::RunData()
    : _trinkets(std::make_unique<RunTrinkets>()),
      _offer_adapter(std::make_unique<OfferAdapter>(*this)),
      _ledger(std::make_unique<LedgerTrail>()),
      _gifts(std::make_unique<GiftGrants>()),
      _vitals(std::make_unique<RunVitals>()),
      _seeds(std::make_unique<RunSeeds>()) {}
// Defined here because the unique_ptr members need their complete types to be destroyed, and the
// header only forward-declares them.
RunData::~RunData() = default;

TrinketOfferRun& RunData::trinket_offer() { return *_offer_adapter; }

// --- Board and ownership. ---

MonsterList RunData::shelf_monsters() const {
  // Item and blank slots are skipped, so an index in the result is not a shelf index.
  MonsterList out;
  for (const ShelfContent& c : shop_content)
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) out.push_back(*m);
  return out;
}

bool RunData::has_monster_on_board(const MonsterInstance* monster) const {
  if (!monster) return false;
  return in_list(team, monster) || in_list(bench, monster) || in_list(overflow, monster);
}

// Unlike the board test, this also counts a creature still on the shop shelf.
bool RunData::owns_monster(const MonsterInstance* monster) const {
  return monster && (has_monster_on_board(monster) || in_list(shelf_monsters(), monster));
}

std::vector<std::string> RunData::get_maxed_species_ids() const {
  std::vector<std::string> out;
  const GameDatabase* db = GameDatabase::find();
  auto add = [&](const std::string& id) {
    if (!id.empty() && !run_lists::contains(out, id)) out.push_back(id);
  };
  // Overflow creatures are not looked at, so a level 3 creature there does not make its species
  // maxed.
  for (const MonsterRef& m : team_and_bench()) {
    if (!m->data || m->level < 3) continue;
    // With unlimited levels, level 3 is not the end, so the species stays off the list.
    if (m->ability_instance && m->ability_instance->has_unlimited_levels()) continue;
    add(m->data->id);
    // The base form is listed beside the creature's own form: a maxed "b" whose base is "a" yields
    // both ids, and add() drops the repeat when they are equal.
    if (db) add(db->get_base_species_id(m->data->id));
  }
  return out;
}

void RunData::record_monster_owned(const MonsterInstance& monster) {
  if (!monster.data) return;
  // Each species id is kept once, in the order first owned, however many copies the run gets.
  if (!run_lists::contains(monsters_ever_owned, monster.data->id)) monsters_ever_owned.push_back(monster.data->id);
}

bool RunData::has_ever_held_mythical() const {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return false;
  return std::any_of(monsters_ever_owned.begin(), monsters_ever_owned.end(), [&](const std::string& id) {
    SpeciesRef s = db->get_species_by_id(id);
    return s && s->tier == MYTHICAL_TIER;
  });
}

// Returns a separate list of shared handles, team first, so a caller can loop over it while the
// board itself changes.
MonsterList RunData::team_and_bench() const {
  MonsterList out;
  for (const auto* list : {&team, &bench})
    for (const MonsterRef& m : *list)
      if (m) out.push_back(m);
  return out;
}

MonsterList RunData::ability_holders() const {
  MonsterList out = team_and_bench();
  std::erase_if(out, [](const MonsterRef& m) { return !m->ability_instance; });
  return out;
}

// Give end_batches the same list. Neither call reads the board again, so a creature that leaves it
// in between still gets its matching end.
void RunData::begin_batches(const MonsterList& monsters) const {
  for (const MonsterRef& m : monsters)
    if (m) m->begin_batch_update();
}

void RunData::end_batches(const MonsterList& monsters) const {
  for (const MonsterRef& m : monsters)
    if (m) m->end_batch_update();
}

// --- Species roster. ---

std::vector<SpeciesRef> RunData::get_species_roster() const {
  std::vector<SpeciesRef> out;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return out;
  auto take = [&](const SpeciesRef& s) {
    if (s && !s->sets.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  // The key's presence decides: an explicit list replaces the set-derived base entirely.
  if (dict_has(blackboard, run_keys::ROSTER_EXPLICIT_SPECIES)) {
    for (const std::string& id : run_lists::texts(dict_array(blackboard, run_keys::ROSTER_EXPLICIT_SPECIES)))
      take(db->get_species_by_id(id));
  } else {
    for (const SpeciesRef& s : db->get_all_species())
      if (!s->sets.empty() && s->is_in_set(active_set_id)) take(s);
  }
  // Added species join either base. With explicit a, b and added b, c, all known and in a set, the
  // roster is a, b, c.
  for (const std::string& id : get_added_species_ids()) take(db->get_species_by_id(id));
  return out;
}

std::vector<SpeciesRef> RunData::get_species_pool(int tier) const {
  std::vector<SpeciesRef> out = get_species_roster();
  std::erase_if(out, [&](const SpeciesRef& s) { return s->tier != tier; });
  return out;
}

std::vector<std::string> RunData::get_added_species_ids() const {
  return run_lists::texts(dict_array(blackboard, run_keys::ROSTER_ADDED_SPECIES));
}

bool RunData::has_species_in_roster(std::string_view species_id) const {
  const auto roster = get_species_roster();
  return std::any_of(roster.begin(), roster.end(), [&](const SpeciesRef& s) { return s->id == species_id; });
}

std::vector<SpeciesRef> RunData::get_unrostered_species() const {
  std::vector<SpeciesRef> out;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return out;
  const auto roster = get_species_roster();
  for (const SpeciesRef& s : db->get_all_species())
    if (!s->sets.empty() && std::find(roster.begin(), roster.end(), s) == roster.end()) out.push_back(s);
  return out;
}

bool RunData::add_species_to_roster(const std::string& species_id) {
  const GameDatabase* db = GameDatabase::find();
  if (!db || !rosterable(*db, species_id)) {
    log_warning(COMPONENT, "refusing to roster '" + species_id + "' (unknown, or a setless evolved/shiny form).");
    return false;
  }
  // False also covers a species already present; nothing is written and no signal goes out.
  if (has_species_in_roster(species_id)) return false;
  Dict added = Dict::array();
  for (const std::string& id : get_added_species_ids()) added.push_back(id);
  added.push_back(species_id);
  blackboard[std::string(run_keys::ROSTER_ADDED_SPECIES)] = std::move(added);
  species_roster_changed.emit();
  return true;
}

bool RunData::set_explicit_roster(const std::vector<std::string>& species_ids) {
  const GameDatabase* db = GameDatabase::find();
  std::vector<std::string> kept;
  for (const std::string& id : species_ids) {
    if (!db || !rosterable(*db, id)) {
      log_warning(COMPONENT, "explicit roster drops '" + id + "' (unknown, or a setless evolved/shiny form).");
      continue;
    }
    if (!run_lists::contains(kept, id)) kept.push_back(id);
  }
  // Nothing has been written at this point, so a list with no usable id leaves the current base in
  // force.
  if (kept.empty()) {
    log_warning(COMPONENT, "explicit roster has no usable species; keeping the set-derived base.");
    return false;
  }
  // Only the base is replaced; species added one by one stay in their own entry and still count.
  blackboard[std::string(run_keys::ROSTER_EXPLICIT_SPECIES)] = kept;
  species_roster_changed.emit();
  return true;
}

SpeciesRef RunData::get_random_species(int tier, const std::vector<std::string>& excluded_ids) const {
  const std::vector<SpeciesRef> pool = get_species_pool(tier);
  if (pool.empty()) {
    log_error("RunData Warning", "No species in this run's roster for Tier " + std::to_string(tier));
    return nullptr;
  }
  std::vector<SpeciesRef> choices = pool;
  std::erase_if(choices, [&](const SpeciesRef& s) { return run_lists::contains(excluded_ids, s->id); });
  // Exclusions give way rather than fail: if the tier holds only a and b and both are excluded,
  // the pick is made from both, so a caller may get an excluded species. This also keeps the
  // modulo below from dividing by zero.
  if (choices.empty()) choices = pool;
  const uint32_t pick = unseeded_rng().next_u32() % static_cast<uint32_t>(choices.size());
  return choices[pick];
}

MonsterRef RunData::lasso_target() const {
  constexpr size_t TOP_MIDDLE = 4;
  // Slot 4 counts from zero and needs a team list of at least five slots. If it is empty, the
  // lowest filled slot wins: with creatures in 2 and 6, slot 2 is returned. The bench is not
  // considered.
  if (team.size() > TOP_MIDDLE && team[TOP_MIDDLE] && team[TOP_MIDDLE]->data) return team[TOP_MIDDLE];
  for (const MonsterRef& m : team)
    if (m && m->data) return m;
  return nullptr;
}

}  // namespace kelvari
