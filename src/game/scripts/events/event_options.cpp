// The sixteen kinds of event option.

#include "game/scripts/events/event_options.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/model/stat.h"
#include "game/records/glossary.h"
#include "game/run/gift_steal.h"
#include "game/run/run_manager.h"
#include "game/scripts/items/bespoke_items.h"
#include "game/services/user_services.h"

namespace kelvari {

// ============================== Shared rules ==============================

namespace event_rules {

// Drops null entries and species flagged exclude_from_grants. If that would leave nothing, the
// input comes back unfiltered, so the result is empty only when the input was. A caller that must
// never hand out a flagged species can't rely on this alone.
std::vector<SpeciesRef> strip_ungrantable(const std::vector<SpeciesRef>& candidates) {
  std::vector<SpeciesRef> out;
  for (const SpeciesRef& s : candidates)
    if (s && !s->exclude_from_grants) out.push_back(s);
  return out.empty() ? candidates : out;
}

// Returns an index with a chance in proportion to its weight, where zero and negative weights are
// never picked. For weights {2, 1, 3} the total is 6: rolls 0 and 1 give index 0, roll 2 gives
// index 1, and rolls 3 to 5 give index 2. When no weight is positive it returns 0 without drawing
// from rng, and an empty list also gives 0, so the caller must make sure the index exists.
size_t _pick_weighted_type(const std::vector<int>& weights, Pcg32& rng) {
  int64_t total = 0;
  for (int w : weights) total += std::max(0, w);
  if (total <= 0) return 0;
  int64_t roll = static_cast<int64_t>(rng.next_u32() % static_cast<uint32_t>(total));
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > roll) return i;
    // Subtracts the same clamped weight that went into the total, which keeps the roll below the
    // sum of the weights still to come. The loop therefore finds an index whenever the total is
    // positive.
    roll -= std::max(0, weights[i]);
  }
  return 0;
}

// Picks a species that leans towards the types already on the team; bench and overflow creatures
// don't count. With fewer than two distinct types the pick is uniform over all candidates.
// Otherwise a type is drawn first, then a species having it. The candidates must hold no null
// entries, as their types are read directly. It uses one draw from rng on the uniform path and two
// when a type is drawn, so a change here shifts later draws from the same generator.
SpeciesRef pick_tailored_species(const std::vector<SpeciesRef>& candidates, const RunAccess& run, Pcg32& rng) {
  if (candidates.empty()) return nullptr;
  std::vector<std::string> type_ids;
  std::vector<int> counts;
  for (const MonsterRef& m : run.team) {
    if (!m) continue;
    for (const TypeRef& t : m->get_types()) {
      // The type with id "all" gets no count, so it can never become the target type.
      if (!t || t->id == "all") continue;
      auto it = std::find(type_ids.begin(), type_ids.end(), t->id);
      if (it == type_ids.end()) {
        type_ids.push_back(t->id);
        counts.push_back(1);
      } else {
        counts[static_cast<size_t>(it - type_ids.begin())] += 1;
      }
    }
  }
  if (type_ids.size() >= 2) {
    std::vector<int> weights = counts;
    // With exactly two types both get weight 1: counts of 3 and 1 still give an even chance. From
    // three types on the counts decide, so 3, 1 and 1 give the first type three chances in five.
    if (type_ids.size() <= 2) std::fill(weights.begin(), weights.end(), 1);
    const std::string& target = type_ids[_pick_weighted_type(weights, rng)];
    std::vector<SpeciesRef> matching;
    for (const SpeciesRef& s : candidates)
      if (std::any_of(s->types.begin(), s->types.end(), [&](const TypeRef& t) { return t && t->id == target; }))
        matching.push_back(s);
    // If no candidate has the drawn type, control falls through to the uniform pick below, so a
    // non-empty candidate list always gives a result.
    if (!matching.empty()) return matching[rng.next_u32() % static_cast<uint32_t>(matching.size())];
  }
  return candidates[rng.next_u32() % static_cast<uint32_t>(candidates.size())];
}

// Built once, on the first call, and returned by reference. ForeignMonsterEventOption walks every
// set here and checks tier and existence itself, so an id missing from the database costs a
// warning there and no crash.
const std::vector<SetExport>& set_exports() {
  static const std::vector<SetExport> EXPORTS = {
      {"harune",
       {"cordycant", "dollhime", "kickrane", "pyrokami", "rhizuka", "shikitsune", "sproach", "steamscuttle", "vipair"}},
      {"starter", {"aster", "dirgefin", "formiqueen", "magmalith", "noxalith", "stalagrove"}},
  };
  return EXPORTS;
}

}  // namespace event_rules

namespace {

// Upper bound for authored levels in several options, and the level from which LevelUpEventOption
// refuses a creature.
constexpr int MAX_LEVEL = 4;
// Ceiling for the tier raise in RecombobulatorEventOption. The options that take an authored tier
// stop at 5.
constexpr int TOP_TIER = 6;

const GameDatabase* database() { return GameDatabase::find(); }

// May return null. The options that use it then change the RunAccess directly or go through
// item_kit, so each of them needs both branches.
RunManager* live_manager(const RunAccess& run) { return item_kit::manager_of(&run); }

// Gives null when there is no database or the id is empty, and reports nothing. The options treat
// a null record as "do nothing", while their check_settings looks the id up again in order to
// report it.
SpeciesRef species_setting(const Dict& settings, std::string_view key) {
  const GameDatabase* db = database();
  const std::string id = dict_str(settings, key);
  return db && !id.empty() ? db->get_species_by_id(id) : nullptr;
}

TypeRef type_setting(const Dict& settings, std::string_view key) {
  const GameDatabase* db = database();
  const std::string id = dict_str(settings, key);
  return db && !id.empty() ? db->get_type_by_id(id) : nullptr;
}

// Reads the stat with DAMAGE as the default and COOLDOWN to CAST_CT as the range; need_stat checks
// the same bounds, so the two must change together.
StatKey stat_setting(const Dict& settings) {
  return StatKey(
      static_cast<int>(dict_ranged_whole(settings, "stat_type", Stat::DAMAGE, Stat::COOLDOWN, Stat::CAST_CT)));
}

// Common way onto the board for the creature options. The manager chooses the place when there is
// one; otherwise item_kit puts the creature into the run data.
void add_to_board(RunAccess& run, const MonsterRef& monster) {
  if (RunManager* rm = live_manager(run))
    rm->add_monster_auto(monster);
  else
    item_kit::add_to_board(&run, monster, false);
}

// Checks of authored ids and ranges, shared by the kinds.
void need_record(const Dict& settings, std::string_view key, bool found, std::string_view kind,
                 std::vector<std::string>& problems) {
  // The caller does the lookup and passes the outcome in found, which lets one helper serve
  // species, types and trinkets. An empty id is reported as missing whatever found says, so a
  // setting adds at most one problem.
  const std::string id = dict_str(settings, key);
  if (id.empty())
    problems.push_back("'" + std::string(key) + "' is missing");
  else if (!found)
    problems.push_back("'" + std::string(key) + "' names unknown " + std::string(kind) + " '" + id + "'");
}

// A missing key is accepted, because configure fills in its default. A value that is present but
// not a number is turned into lo - 1 so that it fails the range test: with a range of 1 to 5, a
// text value becomes 0 and is reported.
void need_range(const Dict& settings, std::string_view key, int64_t fallback, int64_t lo, int64_t hi,
                std::vector<std::string>& problems) {
  const Dict* v = dict_get(settings, key);
  if (!v) return;
  const int64_t n = is_number(*v) ? dict_int(settings, key, fallback) : lo - 1;
  if (n < lo || n > hi)
    problems.push_back("'" + std::string(key) + "' should be a whole number from " + std::to_string(lo) + " to " +
                       std::to_string(hi));
}

// Both keys may be left out: configure then uses DAMAGE and an amount of 1.0.
void need_stat(const Dict& settings, std::vector<std::string>& problems) {
  need_range(settings, "stat_type", Stat::DAMAGE, Stat::COOLDOWN, Stat::CAST_CT, problems);
  if (const Dict* v = dict_get(settings, "stat_amount"); v && !is_number(*v))
    problems.push_back("'stat_amount' should be a number");
}

// ============================== Types ==============================

class AddTypeEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    // An id that can't be resolved leaves this null. After that no creature is a valid target and
    // apply does nothing.
    type_to_give = type_setting(settings, "type_to_give");
  }
  std::string _get_reward_description() override { return tr("event.reward.add_type", Dict{{"type", type_name()}}); }
  bool requires_target() override { return true; }
  bool is_valid_target(const MonsterInstance&) override { return type_to_give != nullptr; }
  // Tests the target and the type again instead of relying on is_valid_target having been asked
  // first.
  void apply(RunAccess&, std::shared_ptr<MonsterInstance> target) override {
    if (!target || !type_to_give) return;
    target->add_granted_type(type_to_give->id);
  }
  // Looks the id up in the catalog passed in, not through type_to_give, so the check does not
  // depend on what configure could find.
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    need_record(_settings, "type_to_give", db.get_type_by_id(dict_str(_settings, "type_to_give")) != nullptr, "type",
                problems);
  }

  TypeRef type_to_give;

 protected:
  std::string type_name() const { return type_to_give ? type_to_give->name_colored() : ""; }
};

class AddTypeAndBuffEventOption : public AddTypeEventOption {
 public:
  void configure(const Dict& settings) override {
    AddTypeEventOption::configure(settings);
    stat_type = stat_setting(settings);
    stat_amount = dict_real(settings, "stat_amount", 1.0);
  }
  std::string _get_reward_description() override {
    return tr("event.reward.add_type_and_buff",
              Dict{{"type", type_name()}, {"stat_mod", Stat::get_formatted_stat_mod_text(stat_type, stat_amount)}});
  }
  // Both effects or neither: when the type is missing, the buff is withheld as well.
  void apply(RunAccess&, std::shared_ptr<MonsterInstance> target) override {
    if (!target || !type_to_give) return;
    target->add_granted_type(type_to_give->id);
    target->add_permanent_buff(stat_type, stat_amount, 0);
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    AddTypeEventOption::check_settings(db, problems);
    need_stat(_settings, problems);
  }

  StatKey stat_type = Stat::DAMAGE;
  double stat_amount = 1.0;
};

// ============================== Creatures ==============================

// Options that hand out one creature of a fixed species.
class FixedMonsterOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    species = species_setting(settings, "species");
  }
  // Builds a new creature on every call. The one shown for reference is therefore a different
  // object from the one apply adds, and changes to it do not reach the reward.
  EventReference get_reference() override {
    MonsterRef m = make_monster();
    if (!m) return std::monostate{};
    return m;
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    need_record(_settings, "species", db.get_species_by_id(dict_str(_settings, "species")) != nullptr, "species",
                problems);
  }

  SpeciesRef species;

 protected:
  // Must return null when species is null and otherwise a fresh instance. Both get_reference and
  // apply go through it, which keeps the creature shown equal in species, buff, level and shine to
  // the one handed out.
  virtual MonsterRef make_monster() const = 0;
  std::string species_name() const { return species ? species->name() : ""; }
};

class BuffedMonsterEventOption : public FixedMonsterOption {
 public:
  void configure(const Dict& settings) override {
    FixedMonsterOption::configure(settings);
    stat_type = stat_setting(settings);
    stat_amount = dict_real(settings, "stat_amount", 1.0);
    arrive_on_bench = dict_bool(settings, "arrive_on_bench", false);
  }
  std::string _get_reward_description() override {
    return tr("event.reward.monster_with_buff",
              Dict{{"monster_name", species_name()},
                   {"stat_mod", Stat::get_formatted_stat_mod_text(stat_type, stat_amount)}});
  }
  // With arrive_on_bench set and a live manager, tries to place the new creature in a bench slot:
  // first an empty one, then one freed by moving a bench creature to the team, and failing both
  // the normal placement. Without a manager the setting has no effect.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    MonsterRef m = make_monster();
    if (!m) return;
    RunManager* rm = live_manager(run);
    if (!arrive_on_bench || !rm) {
      add_to_board(run, m);
      return;
    }
    // The slot numbers found below are passed back to the manager, so they are taken from the
    // manager's own data and not from run.
    RunAccess& live = *rm->data();
    // Stays -1 until a bench slot is known to be free.
    int target = -1;
    for (size_t i = 0; i < live.bench.size(); ++i)
      if (!live.bench[i]) {
        target = static_cast<int>(i);
        break;
      }
    // Reached with a target of -1 only if the bench has no empty slot. A bench without any slots
    // is left out here, since the last index would be -1.
    if (target < 0 && !live.bench.empty()) {
      const auto free_team = std::find(live.team.begin(), live.team.end(), nullptr);
      if (free_team != live.team.end()) {
        // Room is made on the bench by moving up a creature the new one will
        // not merge with, so the arrival stays where it was sent.
        int mover = static_cast<int>(live.bench.size()) - 1;
        // Searches from the last slot to the first. With bench species A, B, X and an arriving X,
        // slot 2 is passed over and slot 1 is chosen. If all are X, mover keeps its starting
        // value, the last slot.
        for (int i = mover; i >= 0; --i) {
          const MonsterRef& b = live.bench[static_cast<size_t>(i)];
          if (b && b->data != species) {
            mover = i;
            break;
          }
        }
        // The team slot is empty, so the swap leaves the bench slot at mover empty. It has to
        // happen before the add below, which names that slot.
        rm->swap_units("bench", mover, "team", static_cast<int>(free_team - live.team.begin()));
        target = mover;
      }
    }
    // A target still at -1 means that bench and team are both full, or that there is no bench; the
    // manager then decides where the creature goes.
    if (target >= 0)
      rm->add_monster_auto(m, false, "bench", target);
    else
      rm->add_monster_auto(m);
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    FixedMonsterOption::check_settings(db, problems);
    need_stat(_settings, problems);
  }

  StatKey stat_type = Stat::DAMAGE;
  double stat_amount = 1.0;
  bool arrive_on_bench = false;

 protected:
  MonsterRef make_monster() const override {
    if (!species) return nullptr;
    MonsterRef m = MonsterInstance::create(species);
    // The buff is put on the instance before it joins the board, so it is already there when the
    // creature is placed.
    m->add_permanent_buff(stat_type, stat_amount, 0);
    return m;
  }
};

class MonsterEventOption : public FixedMonsterOption {
 public:
  void configure(const Dict& settings) override {
    FixedMonsterOption::configure(settings);
    level = static_cast<int>(dict_ranged_whole(settings, "level", 1, 1, MAX_LEVEL));
    shiny = dict_bool(settings, "shiny", false);
  }
  // Level and shine together select one of four texts. Level 3 and shiny uses
  // "event.reward.shiny_leveled_monster" with both extra arguments; level 1 and not shiny uses
  // "event.reward.monster" with the name alone.
  std::string _get_reward_description() override {
    Dict args{{"monster_name", species_name()}};
    if (shiny) args["shiny"] = Glossary::get_shiny_text();
    if (level > 1) args["level"] = level;
    const char* key = level > 1 ? (shiny ? "event.reward.shiny_leveled_monster" : "event.reward.leveled_monster")
                                : (shiny ? "event.reward.shiny_monster" : "event.reward.monster");
    return tr(key, args);
  }
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    if (MonsterRef m = make_monster()) add_to_board(run, m);
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    FixedMonsterOption::check_settings(db, problems);
    need_range(_settings, "level", 1, 1, MAX_LEVEL, problems);
    // The level is set without the level-up step, so a creature that evolves
    // on the way would be handed out in its first form.
    const SpeciesRef s = db.get_species_by_id(dict_str(_settings, "species"));
    const int lv = static_cast<int>(dict_ranged_whole(_settings, "level", 1, 1, MAX_LEVEL));
    // The ability is created only to ask whether it belongs to the evolve family, then dropped.
    // For such a species level 3 or 4 is reported and level 2 passes. Species without an ability
    // script are skipped.
    if (s && lv >= EVOLVE_LEVEL && !s->ability_script.empty())
      if (auto ability = make_behaviour<Ability>(s->ability_script); ability && ability->is_evolve_family())
        problems.push_back("hands out '" + s->id + "' at level " + std::to_string(lv) +
                           ", which it would leave only by evolving: name the evolved species");
  }

  // Used by check_settings alone; make_monster does not look at it.
  static constexpr int EVOLVE_LEVEL = 3;
  int level = 1;
  bool shiny = false;

 protected:
  MonsterRef make_monster() const override {
    if (!species) return nullptr;
    MonsterRef m = MonsterInstance::create(species, shiny);
    // Writes the level directly instead of calling level_up. The recalculation has to come after
    // this line, or it would still work from the level the creature was created with.
    m->level = level;
    m->_recalculate_all();
    return m;
  }
};

class RandomMonsterEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    tier = static_cast<int>(dict_ranged_whole(settings, "tier", 1, 1, 5));
    // Stops at 3 here, one below MAX_LEVEL, and check_settings uses the same limits.
    level = static_cast<int>(dict_ranged_whole(settings, "level", 1, 1, 3));
  }
  std::string _get_reward_description() override {
    if (level <= 1) return tr("event.reward.random_tier_monster", Dict{{"tier", Glossary::get_rarity_text(tier)}});
    return tr("event.reward.random_leveled_tier_monster",
              Dict{{"tier", Glossary::get_rarity_text(tier)}, {"level", level}});
  }
  // Gathers the species of the tier, adds the extra ids, filters, and picks with a lean towards
  // the team's types. When no candidate is left it logs an error and adds nothing.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    std::vector<SpeciesRef> candidates = run.get_species_pool(tier);
    if (const GameDatabase* db = database())
      for (std::string_view id : event_rules::EXTRA_POOL_IDS) {
        SpeciesRef s = db->get_species_by_id(id);
        // An extra species must match the tier and must not be in the pool yet; a second copy
        // would double its chance in the pick.
        if (s && s->tier == tier && std::find(candidates.begin(), candidates.end(), s) == candidates.end())
          candidates.push_back(s);
      }
    // Runs after the extras are added so that they are filtered too. Its fallback then works on
    // the joined list.
    candidates = event_rules::strip_ungrantable(candidates);
    if (candidates.empty()) {
      log_error("", "Event Error: No species found in database for tier " + std::to_string(tier));
      return;
    }
    // Taken only once there is something to pick, so a reward that fails above does not use up a
    // run generator.
    Pcg32 rng = run.next_run_rng();
    SpeciesRef species = event_rules::pick_tailored_species(candidates, run, rng);
    MonsterRef m = MonsterInstance::create(species);
    // Goes through level_up, unlike MonsterEventOption, which writes the level field.
    if (level > 1) m->level_up(level);
    add_to_board(run, m);
  }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    need_range(_settings, "tier", 1, 1, 5, problems);
    need_range(_settings, "level", 1, 1, 3, problems);
  }

  int tier = 1;
  int level = 1;
};

class ForeignMonsterEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    tier = static_cast<int>(dict_ranged_whole(settings, "tier", 3, 1, 5));
    level = static_cast<int>(dict_ranged_whole(settings, "level", 1, 1, MAX_LEVEL));
  }
  std::string _get_reward_description() override {
    if (level <= 1) return tr("event.reward.foreign_monster", Dict{{"tier", Glossary::get_rarity_text(tier)}});
    return tr("event.reward.foreign_leveled_monster",
              Dict{{"tier", Glossary::get_rarity_text(tier)}, {"level", level}});
  }
  // Hands out a species from the exported sets that the run's own pool for this tier lacks, then
  // adds it to the run's roster. If no such species exists it falls back to the run's own pool.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    const GameDatabase* db = database();
    if (!db) return;
    // Serves twice: it rules out species the run already has, and it is the source for the
    // fallback.
    const std::vector<SpeciesRef> roster = run.get_species_pool(tier);
    std::vector<SpeciesRef> pool;
    for (const event_rules::SetExport& set : event_rules::set_exports()) {
      for (std::string_view id : set.species_ids) {
        SpeciesRef s = db->get_species_by_id(id);
        if (!s) {
          log_warning("", format("ForeignMonsterEventOption: set '%s' exports unknown species id '%s'.",
                                 std::string(set.set_id).c_str(), std::string(id).c_str()));
          continue;
        }
        // The last test covers an id listed by more than one set, which would otherwise enter the
        // pool twice and be picked twice as often.
        if (s->tier != tier || std::find(roster.begin(), roster.end(), s) != roster.end() ||
            std::find(pool.begin(), pool.end(), s) != pool.end())
          continue;
        pool.push_back(s);
      }
    }
    if (pool.empty()) {
      log_warning("", format("ForeignMonsterEventOption: no exported tier %d species outside the roster of set '%s'; "
                             "falling back to the run's own roster.",
                             tier, run.active_set_id.c_str()));
      // Only this fallback goes through strip_ungrantable. It can still end up empty, but only if
      // the run has no species of the tier at all.
      pool = event_rules::strip_ungrantable(roster);
      if (pool.empty()) {
        log_error("", "Event Error: No species found in database for tier " + std::to_string(tier));
        return;
      }
    }
    Pcg32 rng = run.next_run_rng();
    // A uniform pick: the team's types play no part here, unlike in RandomMonsterEventOption.
    SpeciesRef species = pool[rng.next_u32() % static_cast<uint32_t>(pool.size())];
    MonsterRef m = MonsterInstance::create(species);
    if (level > 1) m->level_up(level);
    add_to_board(run, m);
    // Also called after the fallback, when the species came from the roster in the first place.
    run.add_species_to_roster(species->id);
  }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    need_range(_settings, "tier", 3, 1, 5, problems);
    need_range(_settings, "level", 1, 1, MAX_LEVEL, problems);
  }

  int tier = 3;
  int level = 1;
};

// ============================== Trinkets ==============================

class GiftTrinketEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    giver_species = species_setting(settings, "giver_species");
  }
  std::string _get_reward_description() override {
    // Shows the giver's own tier, or 1 without a giver. The tier that apply rolls comes from
    // get_gift_trinket_tier, so the two values are separate.
    return tr("event.reward.trinket_gift",
              Dict{{"rarity", Glossary::get_rarity_text(giver_species ? giver_species->tier : 1)}});
  }
  // Adds no trinket itself. It rolls a list of options and stores them in run.pending_reward,
  // where the choice waits to be made.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    const GameDatabase* db = database();
    if (!giver_species) {
      log_error("", "GiftTrinketEventOption: No 'giver_species' assigned!");
      return;
    }
    if (!db) return;
    const std::vector<std::string> exclusions = run.get_unique_trinket_exclusions();
    const int tier = run.get_gift_trinket_tier(giver_species->tier);
    const int count = run.get_gift_choice_count(RunManager::LEVEL_UP_GIFT_CHOICES);
    Pcg32 rng = run.next_run_rng();
    const std::vector<TrinketRef> options =
        db->get_random_trinkets_by_tier(tier, count, exclusions, &run.trinket_offer(), &rng);
    // Leaves before the notice and the consume queue below, so a gift with nothing to offer is not
    // announced, takes nothing from the queue and keeps any pending reward as it was.
    if (options.empty()) {
      log_error("", "GiftTrinketEventOption: No valid trinkets found for tier " + std::to_string(tier));
      return;
    }
    const bool take_all = run.is_take_all_gift(tier);
    run.notify_trinket_gift_generated();
    const std::vector<std::string> consume = run.take_gift_consume_queue();
    std::vector<std::string> ids;
    for (const TrinketRef& t : options) ids.push_back(t->id);
    // Every offered id is marked as soon as the offer is made, whether or not the player goes on
    // to take it. Without user services this step is skipped.
    if (UserServices* user = services().find<UserServices>())
      for (const std::string& id : ids) user->mark_mythical_trinket_encountered(id);
    // Replaces any earlier pending reward. The steal order is made from the same ids as "options",
    // so the list must not be changed between the two. "monster_id" holds the giver's species id.
    run.pending_reward = Dict{
        {"reward_type", "event"},
        {"options", ids},
        {"monster_id", giver_species->id},
        {"take_all", take_all},
        {"take_all_consume", consume},
        {std::string(GiftSteal::STEAL_ORDER_KEY), GiftSteal::make_steal_order(&run, ids)},
    };
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    need_record(_settings, "giver_species", db.get_species_by_id(dict_str(_settings, "giver_species")) != nullptr,
                "species", problems);
  }

  SpeciesRef giver_species;
};

class TrinketEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    const GameDatabase* db = database();
    const std::string id = dict_str(settings, "trinket");
    // Null for an empty id or when there is no database. The description then shows an empty name,
    // and apply gives nothing.
    trinket = db && !id.empty() ? db->get_trinket_by_id(id) : nullptr;
  }
  std::string _get_reward_description() override {
    return tr("event.reward.trinket", Dict{{"trinket_name", trinket ? trinket->name() : ""}});
  }
  EventReference get_reference() override {
    if (!trinket) return std::monostate{};
    return trinket;
  }
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    if (trinket) run.add_trinket(trinket->id);
  }
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    need_record(_settings, "trinket", db.get_trinket_by_id(dict_str(_settings, "trinket")) != nullptr, "trinket",
                problems);
  }

  TrinketRef trinket;
};

// ============================== Run values ==============================

class GoldEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    // The range at run time is far wider than the 0 to 1000 that check_settings accepts, so a
    // negative amount still takes effect even though the check reports it.
    gold_gain = static_cast<int>(dict_ranged_whole(settings, "gold_gain", 20, -1000000, 1000000));
  }
  std::string _get_reward_description() override { return tr("event.reward.gold", Dict{{"amount", gold_gain}}); }
  // Goes through the manager's setter when there is one, and changes the plain field only without
  // it. Starting from 35 gold, the default gain leads to 55 either way.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    if (RunManager* rm = live_manager(run))
      rm->set_gold(rm->gold() + gold_gain);
    else
      run.gold += gold_gain;
  }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    need_range(_settings, "gold_gain", 20, 0, 1000, problems);
  }

  int gold_gain = 20;
};

class HPEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    health_gain = static_cast<int>(dict_ranged_whole(settings, "health_gain", 200, -1000000, 1000000));
  }
  std::string _get_reward_description() override {
    // The amount is shown without its sign, so -50 reads as 50, while get_player_hp_modifier
    // returns the signed value.
    return tr("event.reward.max_hp",
              Dict{{"amount", Glossary::colored(Glossary::COLOR_HP, std::to_string(std::abs(health_gain)))},
                   {"hp", Glossary::get_term(Term::HP)}});
  }
  // The reward is the modifier itself, read through the event history.
  void apply(RunAccess&, std::shared_ptr<MonsterInstance>) override {}
  // Must stay free of side effects: it reports a value to be read, and MultiRewardEventOption adds
  // it to those of its other parts.
  int get_player_hp_modifier() override { return health_gain; }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    need_range(_settings, "health_gain", 200, 0, 100000, problems);
  }

  int health_gain = 200;
};

class ShopRankUpEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    rank_increase = static_cast<int>(dict_ranged_whole(settings, "rank_increase", 0, -100, 100));
  }
  std::string _get_reward_description() override {
    return tr("event.reward.shop_rank", Dict{{"amount", rank_increase}});
  }
  // Same two paths as for gold: the manager's setter first, the bare field only if no manager is
  // found.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance>) override {
    if (RunManager* rm = live_manager(run))
      rm->set_shop_rank(rm->shop_rank() + rank_increase);
    else
      run.shop_rank += rank_increase;
  }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    need_range(_settings, "rank_increase", 0, 1, 5, problems);
  }

  int rank_increase = 0;
};

// ============================== Levels and shine ==============================

void level_up_target(RunAccess& run, const MonsterRef& target) {
  // Shared by both level-up options, which check the creature's level before calling. This
  // function sets no limit of its own.
  if (RunManager* rm = live_manager(run))
    rm->apply_instant_level_up(target);
  else
    item_kit::level_up_once(&run, target);
}

class LevelUpEventOption : public EventOption {
 public:
  std::string _get_reward_description() override { return tr("event.reward.level_up_max"); }
  bool requires_target() override { return true; }
  // Capped at the usual top level even for species that level further.
  bool is_valid_target(const MonsterInstance& monster) override { return monster.level < MAX_LEVEL; }
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance> target) override {
    if (!target) {
      log_error("", "LevelUpEventOption applied without a valid MonsterInstance target!");
      return;
    }
    // Repeats the test of is_valid_target, so a target that has reached the top level in the
    // meantime is left alone.
    if (target->level >= MAX_LEVEL) return;
    level_up_target(run, target);
  }
};

class LevelUpWeakEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    // The level a creature must have now, not the level it ends up with: with 2, only creatures at
    // level 2 qualify.
    target_level = static_cast<int>(dict_ranged_whole(settings, "target_level", 1, 1, MAX_LEVEL));
  }
  std::string _get_reward_description() override {
    return tr("event.reward.limited_level_up", Dict{{"level", target_level}});
  }
  bool requires_target() override { return true; }
  bool is_valid_target(const MonsterInstance& monster) override { return monster.level == target_level; }
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance> target) override {
    // The screen only confirms a valid pick; a stray one changes nothing.
    if (!target || target->level != target_level) return;
    level_up_target(run, target);
  }
  void check_settings(const MonsterCatalog&, std::vector<std::string>& problems) const override {
    // The limit is MAX_LEVEL - 1, that is 3, because a creature at level 4 has no usual level left
    // to gain.
    need_range(_settings, "target_level", 1, 1, MAX_LEVEL - 1, problems);
  }

  int target_level = 1;
};

class MakeShinyEventOption : public EventOption {
 public:
  std::string _get_reward_description() override {
    return tr("event.reward.turn_shiny", Dict{{"shiny", Glossary::get_shiny_text()}});
  }
  bool requires_target() override { return true; }
  // Leaves out creatures that are already shiny and species without shiny data. The data pointer
  // is tested before it is used, so a creature without a species is simply not a valid target.
  bool is_valid_target(const MonsterInstance& monster) override {
    return !monster.is_shiny && monster.data && monster.data->shiny_data.has_value();
  }
  void apply(RunAccess&, std::shared_ptr<MonsterInstance> target) override {
    if (!target) {
      log_error("", "MakeShinyEventOption applied without a valid MonsterInstance target!");
      return;
    }
    target->set_shiny(true);
  }
};

// ============================== Recombobulator ==============================

class RecombobulatorEventOption : public EventOption {
 public:
  static constexpr int MAX_TIER = TOP_TIER;

  std::string _get_reward_description() override {
    return tr("event.reward.recombulator", Dict{{"mythical", Glossary::get_rarity_text(MAX_TIER)}});
  }
  // Empty because the change happens later, in on_shop_ready.
  void apply(RunAccess&, std::shared_ptr<MonsterInstance>) override {}

  // Every creature changes in one step, and the queue entry goes with the
  // same save: a quit part way through must not leave the entry queued over
  // creatures that were already raised. The screen paces the transform effects.
  Task<void> on_shop_ready(RunAccess& run) override {
    RunManager* rm = live_manager(run);
    // All creatures are collected before the first one changes, so the loop below does not walk
    // the team, bench and overflow lists while they may be altered. The list shares ownership,
    // which keeps each creature alive until the end.
    MonsterList targets;
    for (const MonsterList* list : {&run.team, &run.bench, &run.overflow})
      for (const MonsterRef& m : *list)
        if (m) targets.push_back(m);
    // Holds back merges while species are changing, so that two creatures that match for a moment
    // are not joined before both have been raised. The flag must be cleared again on the way out,
    // and no step in between returns early.
    if (rm) rm->defer_transform_merges = true;
    for (const MonsterRef& m : targets) {
      // Tier 3 becomes 4 and tier 5 becomes 6. A creature at tier 6 stays there and gets a new
      // pick from the same tier, which can be its own species again.
      const int new_tier = std::min(m->data->tier + 1, MAX_TIER);
      const std::vector<SpeciesRef> pool = run.get_species_pool(new_tier);
      // Without any species in the new tier the creature keeps its present form, and the others go
      // on.
      if (pool.empty()) continue;
      // Uses the unseeded generator, so the result does not follow from the run's seed and the
      // run's own generator is not advanced.
      m->change_species(pool[unseeded_rng().next_u32() % static_cast<uint32_t>(pool.size())]);
    }
    // Removes the front entry, so this relies on the caller working on the first entry of the
    // queue. The test guards against a value that is not a list or is empty.
    if (run.pending_shop_ready_event_options.is_array() && !run.pending_shop_ready_event_options.empty())
      run.pending_shop_ready_event_options.erase(run.pending_shop_ready_event_options.begin());
    // The order matters: merges are allowed again, then made up for, then saved. The save
    // therefore holds the raised creatures, their merges and the shortened queue together. Without
    // a manager nothing is merged or saved here.
    if (rm) {
      rm->defer_transform_merges = false;
      rm->reconcile_team_merges();
      rm->save_game();
    }
    co_return;
  }
  // Tells the caller that on_shop_ready has removed the entry already; removing it a second time
  // would drop the next one in the queue.
  bool consumes_own_queue_entry() const override { return true; }
};

// ============================== Several at once ==============================

class MultiRewardEventOption : public EventOption {
 public:
  void configure(const Dict& settings) override {
    EventOption::configure(settings);
    // Lets configure be called again without keeping the parts from the time before. Entries whose
    // script can't be made are left out below without a message; check_settings names them.
    options.clear();
    const Dict list = dict_array(settings, "options");
    for (const Dict& entry : list)
      if (auto part = EventOption::make(dict_str(entry, "option_script"), dict_object(entry, "settings")))
        options.push_back(std::move(part));
  }
  std::string _get_reward_description() override {
    std::string out;
    for (const auto& part : options) {
      const std::string text = part->effect_description();
      // Parts without text add no separator: "A", an empty text and "B" give "A, B".
      if (text.empty()) continue;
      if (!out.empty()) out += ", ";
      out += text;
    }
    return out;
  }
  bool requires_target() override {
    return std::any_of(options.begin(), options.end(), [](const auto& p) { return p->requires_target(); });
  }
  // One target has to suit every part that needs one. For a level-up joined with gold, only the
  // level-up is asked, since the gold part needs no target.
  bool is_valid_target(const MonsterInstance& monster) override {
    return std::all_of(options.begin(), options.end(),
                       [&](const auto& p) { return !p->requires_target() || p->is_valid_target(monster); });
  }
  // Only one reference can be shown, so the first part that has one wins and the order of the
  // authored list decides.
  EventReference get_reference() override {
    for (const auto& part : options) {
      EventReference r = part->get_reference();
      if (!std::holds_alternative<std::monostate>(r)) return r;
    }
    return std::monostate{};
  }
  // Parts run in list order and all get the same target, including those that ignore it. A later
  // part sees what earlier ones have done to the creature and the run.
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance> target) override {
    for (const auto& part : options) part->apply(run, target);
  }
  int get_player_hp_modifier() override {
    int total = 0;
    for (const auto& part : options) total += part->get_player_hp_modifier();
    return total;
  }
  bool implements_on_shop_ready() const override {
    return std::any_of(options.begin(), options.end(), [](const auto& p) { return p->implements_on_shop_ready(); });
  }
  // One part that removes the entry is enough, as the combined option has a single queue entry for
  // all its parts.
  bool consumes_own_queue_entry() const override {
    return std::any_of(options.begin(), options.end(), [](const auto& p) { return p->consumes_own_queue_entry(); });
  }
  Task<void> on_shop_ready(RunAccess& run) override {
    // Each part is awaited to its end before the next begins, so parts never work on the run at
    // the same time.
    for (const auto& part : options)
      if (part->implements_on_shop_ready()) co_await part->on_shop_ready(run);
  }
  // Makes the parts anew from the raw settings and not from options, because configure has already
  // left out the unknown ones and the positions would no longer match the authored list.
  void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const override {
    const Dict* list = dict_get(_settings, "options");
    if (!list || !list->is_array() || list->empty()) {
      problems.push_back("'options' should list the combined options");
      return;
    }
    int queue_owners = 0;
    for (size_t i = 0; i < list->size(); ++i) {
      const Dict& entry = (*list)[i];
      const std::string where = "'options[" + std::to_string(i) + "]' ";
      const std::string script = dict_str(entry, "option_script");
      auto part = EventOption::make(script, dict_object(entry, "settings"));
      if (!part) {
        problems.push_back(where + "names unregistered option '" + script + "'");
        continue;
      }
      std::vector<std::string> inner;
      part->check_settings(db, inner);
      // Puts the position in front of each inner problem, for example "'options[1]' 'tier' should
      // be a whole number from 1 to 5". In nested combinations the prefixes add up, outermost
      // first.
      for (const std::string& text : inner) problems.push_back(where + text);
      if (part->consumes_own_queue_entry()) ++queue_owners;
    }
    // Each such part removes the front entry by itself, so two of them would take away two entries
    // although only one belongs to this option.
    if (queue_owners > 1) problems.push_back("combines more than one option that waits for the shop");
  }

  std::vector<std::shared_ptr<EventOption>> options;
};

}  // namespace

}  // namespace kelvari

// The classes sit in an unnamed namespace, so they can be registered only from within this file.
// The text is the name that authored settings use, as in "option_script", so renaming one breaks
// the data that refers to it.
KELVARI_REGISTER_EVENT_OPTION(kelvari::AddTypeAndBuffEventOption, "add_type_and_buff_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::AddTypeEventOption, "add_type_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::BuffedMonsterEventOption, "buffed_monster_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::ForeignMonsterEventOption, "foreign_monster_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::GiftTrinketEventOption, "gift_trinket_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::GoldEventOption, "gold_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::HPEventOption, "hp_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::LevelUpEventOption, "level_up_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::LevelUpWeakEventOption, "level_up_weak_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::MakeShinyEventOption, "make_shiny_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::MonsterEventOption, "monster_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::MultiRewardEventOption, "multi_reward_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::RandomMonsterEventOption, "random_monster_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::RecombobulatorEventOption, "recombobulator_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::ShopRankUpEventOption, "shop_rank_up_option");
KELVARI_REGISTER_EVENT_OPTION(kelvari::TrinketEventOption, "trinket_option");
