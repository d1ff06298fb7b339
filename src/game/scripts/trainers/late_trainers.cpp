// The trainers from the mysterious trainer to the youngsters, and the
// pyromaniac.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/database/quoted_ids.h"
#include "game/model/run_access.h"
#include "game/model/species_packs.h"
#include "game/records/glossary.h"
#include "game/run/curated_run.h"
#include "game/run/run_manager.h"
#include "game/scripts/trainers/trainer_kit.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using namespace trainer_kit;
using trinket_kit::board;
using trinket_kit::shelf;
using trinket_kit::team_row;
using trinket_kit::team_slot_of;
using trinket_kit::type_text;

// One glitch creature at the start of the run. Only the live run may hand it
// out: a rebuilt opponent or battle copy without the key would otherwise give
// the player's board a creature through the run manager.
class MysteriousTrainerPassive : public Passive {
 public:
  static constexpr std::string_view SPECIES_ID = "missing_no";

  std::string get_description() override { return tr("trainer.passive.mysterious_trainer"); }
  Task<void> on_equip(RunAccess& run_data) override {
    // The key is written only after all three tests have passed, so an equip on a copy or at
    // another moment does not use up the grant.
    if (!at_grant_equip(run_data) || flag(run_data, run_keys::MYSTERIOUS_TRAINER_GIVEN) || !run_data.is_live_run())
      co_return;
    // Written before the lookup, so a species that does not resolve is not tried again at a later
    // equip.
    set_flag(run_data, run_keys::MYSTERIOUS_TRAINER_GIVEN);
    const GameDatabase* db = GameDatabase::find();
    if (const SpeciesRef species = db ? db->get_species_by_id(SPECIES_ID) : nullptr) grant_creature(run_data, species);
  }
};

// A few species of every tier carry the wildcard type for the whole run.
class PainterPassive : public Passive {
 public:
  // Tier to number of species: at most 2 + 2 + 2 + 2 + 1 = 9 painted in a run. Tiers that are not
  // listed here are not painted.
  static inline const std::map<int, int> TIER_QUOTAS = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};

  std::string get_description() override { return tr("trainer.passive.painter"); }
  Task<void> on_equip(RunAccess& run_data) override {
    // The roll happens once and its result stays in the blackboard, while the painting below is
    // repeated at each equip. An empty result counts as rolled too, because only the presence of
    // the key is tested.
    if (!run_data.blackboard.contains(std::string(run_keys::PAINTED_SPECIES)))
      run_data.blackboard[std::string(run_keys::PAINTED_SPECIES)] = roll(run_data);
    // These lists can hold empty slots, hence the null test.
    for (const MonsterList* list : {&run_data.team, &run_data.bench, &run_data.overflow})
      for (const MonsterRef& m : *list)
        if (m) run_data.apply_species_paint(m.get());
    for (const MonsterRef& m : shelf(run_data)) run_data.apply_species_paint(m.get());
    co_return;
  }

  // Draws each tier separately and returns a flat list of species ids. Every tier with species
  // takes its own generator from the run, in ascending tier order because the map is sorted;
  // reordering the loop would change which species a seed paints.
  static Dict roll(RunAccess& run_data) {
    Dict painted = Dict::array();
    for (const auto& [tier, quota] : TIER_QUOTAS) {
      std::vector<SpeciesRef> pool = run_data.get_species_pool(tier);
      if (pool.empty()) {
        log_warning("Painter", format("no species in tier %d for set '%s'.", tier, run_data.active_set_id.c_str()));
        // Skipped before a generator is taken, so an empty tier does not use one up.
        continue;
      }
      Pcg32 rng = run_data.next_run_rng();
      const int64_t size = static_cast<int64_t>(pool.size());
      // A pool smaller than its quota is painted whole, and the range for the draw below stays
      // valid.
      const int64_t take = std::min<int64_t>(quota, size);
      for (int64_t i = 0; i < take; ++i) {
        // A partial shuffle that cannot pick a species twice. With 5 species and a quota of 2, the
        // first draw covers positions 0 to 4 and is swapped to the front; the second covers only 1
        // to 4.
        const int64_t j = rng.randi_range(i, size - 1);
        std::swap(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(j)]);
        painted.push_back(pool[static_cast<size_t>(i)]->id);
      }
    }
    return painted;
  }
};

// Fire creatures burn harder with every win of the run.
class RedheadPassive : public Passive {
 public:
  StatKey buff_stat = Stat::BURN;
  std::string target_type_id = "fire";
  static constexpr int BURN_PER_WIN = 2;

  // Computed from the run's wins at each call and stored nowhere: 3 wins give 6 burn.
  static int current_buff(const RunAccess& run_data) { return BURN_PER_WIN * run_data.current_wins; }
  std::string get_description() override {
    std::string text =
        tr("trainer.passive.redhead", Dict{{"type", type_text(target_type_id)},
                                           {"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, BURN_PER_WIN)}});
    // The current total is added only while the live run plays this trainer. Elsewhere the text
    // keeps to the gain per win.
    if (live_run_plays("redhead"))
      if (const RunAccess* run = describing_run())
        text += " " + tr("ability.current_power",
                         Dict{{"power", Stat::get_formatted_stat_mod_text(buff_stat, current_buff(*run))}});
    return text;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    // Team and bench both count, but a fire creature still in the shop gets nothing.
    if (!monster.has_type(target_type_id) || !on_board(run_data, monster)) return;
    const int buff = current_buff(run_data);
    // Before the first win the amount is 0, and no empty buff is added.
    if (buff > 0) monster.add_ongoing_buff(this, buff_stat, buff);
  }
  // The amount depends on the wins, so buffs already in place have to be redone. Each board
  // creature loses its old one before the new one is worked out.
  void on_battle_win(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) {
      m->remove_ongoing_buffs_from_source(this);
      apply_ongoing_modifiers(*m, run_data);
    }
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  static bool on_board(const RunAccess& run_data, const MonsterInstance& monster) {
    for (const MonsterList* list : {&run_data.team, &run_data.bench})
      for (const MonsterRef& m : *list)
        if (m.get() == &monster) return true;
    return false;
  }
};

// A gifted common or uncommon trinket comes twice; the scavenger is never spent.
class ScavengerPassive : public Passive {
 public:
  static constexpr int MAX_COPIED_TIER = 2;
  static constexpr int COPY_CT = 1;

  std::string get_description() override {
    return tr("trainer.passive.scavenger", Dict{{"trinket", Glossary::get_term(Term::TRINKET)},
                                                {"rarity1", Glossary::get_rarity_text(1)},
                                                {"rarity2", Glossary::get_rarity_text(2)}});
  }
  // Accepts the same tiers as on_trinket_gained below, so both must change together: tiers 1 and 2
  // give one copy, while 0 and 3 give none.
  int on_get_trinket_copy_count(int tier) override { return tier >= 1 && tier <= MAX_COPIED_TIER ? COPY_CT : 0; }
  void on_trinket_gained(const std::string& new_trinket_id, RunAccess& run_data, bool from_gift,
                         bool is_player_grant) override {
    // Only gifts go on to be copied here; a trinket gained in another way leaves the method at
    // once.
    if (!from_gift) return;
    const GameDatabase* db = GameDatabase::find();
    const TrinketRef trinket = db ? db->get_trinket_by_id(new_trinket_id) : nullptr;
    if (!trinket || trinket->tier < 1 || trinket->tier > MAX_COPIED_TIER) return;
    if (!run_data.is_trinket_duplicable(new_trinket_id)) return;
    for (int i = 0; i < COPY_CT; ++i) run_data.add_trinket(new_trinket_id, false, false, is_player_grant);
  }
};

class ShopkeeperPassive : public Passive {
 public:
  static constexpr int ITEM_TIER_BONUS = 1;
  static constexpr double ITEM_DISCOUNT = 0.15;

  std::string get_description() override {
    return tr("trainer.passive.shopkeeper",
              Dict{{"items", Glossary::get_term(Term::ITEMS)},
                   {"discount", std::to_string(static_cast<int>(std::lround(ITEM_DISCOUNT * 100))) + "%"}});
  }
  int on_get_shop_item_tier_bonus() override { return ITEM_TIER_BONUS; }
  double on_get_shop_item_discount() override { return ITEM_DISCOUNT; }
};

// Three packs of another set's species join the run's roster, cheaper.
class SmugglerPassive : public Passive {
 public:
  static constexpr int PACK_COUNT = 3;
  static inline const std::map<int, int> TIER_TARGET = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};

  std::string get_description() override { return tr("trainer.passive.smuggler"); }
  // Without a database, or for a set with no foreign packs, there is nothing to smuggle and the
  // trainer is not offered.
  bool is_offerable_for_set(const std::string& set_id) override {
    const GameDatabase* db = GameDatabase::find();
    return db && !db->get_foreign_species_packs(set_id).empty();
  }
  Task<void> on_equip(RunAccess& run_data) override {
    // A run that already has its packs leaves before taking a generator, so equipping again
    // neither changes the packs nor shifts the run's later random draws.
    if (run_data.blackboard.contains(std::string(run_keys::SMUGGLED_PACKS))) co_return;
    const GameDatabase* db = GameDatabase::find();
    if (!db) co_return;
    // The ids of the present roster go to the pick as already taken, so they must be collected
    // before the new species join at the end.
    std::vector<std::string> taken;
    for (const SpeciesRef& s : run_data.get_species_roster()) taken.push_back(s->id);
    Pcg32 rng = run_data.next_run_rng();
    const std::vector<SpeciesPackPtr> picked = SpeciesPacks::pick_packs(
        db->get_foreign_species_packs(run_data.active_set_id), PACK_COUNT, &rng, taken, TIER_TARGET);
    // Too few packs is only logged. Those that were found are still stored and added, and since
    // the key is then set, no later equip tops them up.
    if (static_cast<int>(picked.size()) < PACK_COUNT)
      log_warning("Smuggler", format("only %d of %d packs could be picked for set '%s'.",
                                     static_cast<int>(picked.size()), PACK_COUNT, run_data.active_set_id.c_str()));
    Dict stored = Dict::array();
    for (const SpeciesPackPtr& p : picked) stored.push_back(Dict{{"id", p->id}, {"species", p->species_ids}});
    run_data.blackboard[std::string(run_keys::SMUGGLED_PACKS)] = stored;
    for (const SpeciesPackPtr& p : picked)
      for (const std::string& id : p->species_ids) run_data.add_species_to_roster(id);
  }
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override {
    if (!monster.data || !run_data.is_species_smuggled(monster.data->id)) return;
    const int cost = monster.data->cost;
    // Taken off first, so a second call for the same creature leaves one discount and not two.
    monster.remove_ongoing_buffs_from_source(this);
    // The buff is the difference between the two prices: if a cost of 40 had a smuggled cost of
    // 30, it would be -10.
    monster.add_ongoing_buff(this, Stat::COST, -static_cast<double>(cost - smuggled_cost(cost)));
  }
};

// A water creature every round, from a tier rolled by the shop's odds.
class SwimCoachPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "water";

  std::string get_description() override {
    return tr("trainer.passive.swim_coach", Dict{{"type", type_text(TYPE_ID)}});
  }
  // The pending key is set at a round's start, so a mask put on later in a round would have to
  // wait for the next one. It grants directly instead, once per run.
  Task<void> on_equip(RunAccess& run_data) override {
    if (!run_data.is_live_run() || !run_data.is_mask_equip_in_progress() ||
        flag(run_data, run_keys::SWIM_COACH_MASK_GRANTED))
      co_return;
    set_flag(run_data, run_keys::SWIM_COACH_MASK_GRANTED);
    grant(run_data);
  }
  // Only marks the creature as due. The shop hook erases the mark before granting, so several
  // shop-ready calls in a round give one creature.
  void on_round_start(RunAccess& run_data) override { set_flag(run_data, run_keys::SWIM_COACH_GRANT_PENDING); }
  Task<void> on_shop_ready(RunAccess& run_data) override {
    if (flag(run_data, run_keys::SWIM_COACH_GRANT_PENDING)) {
      run_data.blackboard.erase(std::string(run_keys::SWIM_COACH_GRANT_PENDING));
      grant(run_data);
    }
    co_return;
  }

  // Tries three sources in turn: a curated species for this round, then a tier drawn by the shop's
  // weights, then lower tiers while the drawn one has no fitting species. Null means that even
  // tier 1 had none.
  static SpeciesRef roll(RunAccess& run_data) {
    const GameDatabase* db = GameDatabase::find();
    if (const std::string curated = CuratedRun::swim_coach_grant_for(&run_data, run_data.current_round);
        !curated.empty()) {
      if (const SpeciesRef s = db ? db->get_species_by_id(curated) : nullptr) return s;
      log_warning("SwimCoach", format("curated grant '%s' did not resolve; rolling normally.", curated.c_str()));
    }
    Dict weights = ShopManager::get_tier_weights(run_data.shop_rank);
    run_data.apply_shop_weight_modifiers(weights);
    int64_t total = 0;
    // Negative weights count as 0 and entries that are not numbers are left out. The loop below
    // must apply the same rule, or its running sum would not add up to this total.
    for (const auto& [tier, weight] : weights.items())
      if (weight.is_number()) total += std::max<int64_t>(0, weight.get<int64_t>());
    // Tier 1 stands when no weight is above 0, since a draw from an empty range would make no
    // sense.
    int tier = 1;
    if (total > 0) {
      // With weights of 70, 25 and 5 for tiers 1 to 3 the total is 100. A draw of 80 lies above 70
      // but within the running sum of 95, so it gives tier 2; only 96 to 100 give tier 3.
      const int64_t roll = unseeded_rng().randi_range(1, total);
      int64_t running = 0;
      for (const auto& [key, weight] : weights.items()) {
        if (!weight.is_number()) continue;
        running += std::max<int64_t>(0, weight.get<int64_t>());
        if (roll <= running) {
          // The tier is stored as a text key. Text that is not a number reads as 0 and is raised
          // to 1.
          tier = std::clamp(std::atoi(key.c_str()), 1, RunAccess::MYTHICAL_TIER);
          break;
        }
      }
    }
    // The search goes down only: a draw of tier 3 may end in tier 2 or 1, but not in a rarer one.
    for (int t = tier; t >= 1; --t) {
      std::vector<SpeciesRef> pool;
      for (const SpeciesRef& s : run_data.get_species_pool(t))
        if (species_has_own_type(*s, TYPE_ID)) pool.push_back(s);
      if (!pool.empty()) return pool[unseeded_rng().next_u32() % static_cast<uint32_t>(pool.size())];
    }
    return nullptr;
  }

 private:
  static void grant(RunAccess& run_data) {
    const SpeciesRef species = roll(run_data);
    if (!species) {
      log_error("SwimCoach Warning", "no Water species available to grant");
      return;
    }
    grant_creature(run_data, species);
  }
};

class TreasureHunterPassive : public Passive {
 public:
  int tier_bonus = 1;

  std::string get_description() override {
    return tr("trainer.passive.treasure_hunter", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  int on_get_trinket_tier_bonus() override { return tier_bonus; }
};

// A creature that merges to level 3 brings a twin that sells for nothing. The
// twin follows the merge once it settles and lands at the end of the frame;
// the run is checked at both steps, so a twin never reaches another run.
class TwinsPassive : public Passive {
 public:
  static constexpr int TRIGGER_LEVEL = 3;
  static constexpr std::string_view SELL_VALUE_BUFF_KEY = "bonus_sell_value";

  std::string get_description() override { return tr("trainer.passive.twins", Dict{{"level", TRIGGER_LEVEL}}); }
  void on_monster_level_up(MonsterInstance& monster, RunAccess& run_data, bool from_merge) override {
    // The level must be exactly 3 and reached by merging, so a level gained in another way brings
    // no twin.
    if (!from_merge || !monster.data || monster.level != TRIGGER_LEVEL || !run_data.is_live_run()) return;
    RunManager* rm = live_manager(run_data);
    if (!rm) return;
    const MonsterRef source = monster.shared_from_this();
    // Copied now, because the merged creature may have changed, left the board or ceased to exist
    // by the time the callback runs.
    const MonsterRef snapshot = monster.duplicate_deep();
    // The callback holds run and source weakly, so waiting for the merge keeps neither alive. The
    // snapshot is held strongly and is there in any case.
    const std::weak_ptr<RunAccess> weak_run = run_data.weak_from_this();
    const std::weak_ptr<MonsterInstance> weak_source = source;
    rm->run_when_merge_settles(source, [weak_run, weak_source, snapshot] {
      const RunAccessRef run = weak_run.lock();
      if (!run || !live_manager(*run)) return;
      const MonsterRef still = weak_source.lock();
      // The creature itself is preferred while it is still on the board at level 3, so changes
      // made during the wait reach the twin. If it was sold in the meantime, the snapshot is used.
      const MonsterRef base =
          still && still->level == TRIGGER_LEVEL && run->has_monster_on_board(still.get()) ? still : snapshot;
      const MonsterRef twin = base->duplicate_deep();
      // The order matters: the sell bonus is dropped first, the recalculation then works without
      // it, and the value is set to zero last so that the recalculation cannot bring it back.
      twin->_permanent_buffs.erase(StatKey(SELL_VALUE_BUFF_KEY));
      twin->_recalculate_all();
      twin->zero_out_sell_value();
      Scheduler::main().call_deferred([weak_run, twin] {
        const RunAccessRef later = weak_run.lock();
        // The manager is looked up anew instead of being captured as a raw pointer, which might no
        // longer be valid when this runs.
        RunManager* manager = later ? live_manager(*later) : nullptr;
        if (!manager) return;
        manager->add_monster_auto(twin, false, "", -1, false, true);
        // Saving waits for one more deferred call after the twin is handed over, and checks the
        // run once more for the same reason.
        Scheduler::main().call_deferred([weak_run] {
          const RunAccessRef saved = weak_run.lock();
          if (RunManager* m = saved ? live_manager(*saved) : nullptr) m->save_game();
        });
      });
    });
  }
};

// A potion brewed in the shop's item slot every round.
class WitchPassive : public Passive {
 public:
  std::string get_description() override {
    return tr("trainer.passive.witch", Dict{{"potion", Glossary::get_term(Term::POTION)}});
  }
  void on_round_start(RunAccess& run_data) override { arm(run_data); }
  Task<void> on_equip(RunAccess& run_data) override {
    // A mask put on after the round has started missed the round's charge, so it is armed here,
    // once per run.
    if (!run_data.is_live_run() || !run_data.is_mask_equip_in_progress() || flag(run_data, run_keys::WITCH_MASK_ARMED))
      co_return;
    set_flag(run_data, run_keys::WITCH_MASK_ARMED);
    arm(run_data);
  }

 private:
  // Sets the charge to 1 instead of adding to it, so an unused potion is not carried over: after
  // two idle rounds there is still one.
  static void arm(RunAccess& run_data) { run_data.blackboard[std::string(ShopManager::POTION_CHARGES_KEY)] = 1; }
};

// Free rerolls every round; they add up when left unused.
class YoungsterPassive : public Passive {
 public:
  static constexpr int FREE_REROLLS = 4;

  std::string get_description() override {
    return tr("trainer.passive.youngster",
              Dict{{"amount", Glossary::colored(Glossary::COLOR_KEYS, std::to_string(FREE_REROLLS))}});
  }
  void on_round_start(RunAccess& run_data) override { add_free_rerolls(run_data, FREE_REROLLS); }
  Task<void> on_equip(RunAccess& run_data) override {
    // Equipping by mask pays the rerolls at once instead of waiting for the next round start, and
    // the key limits this to one time per run.
    if (!run_data.is_mask_equip_in_progress() || flag(run_data, run_keys::YOUNGSTER_MASKED_REROLLS_GIVEN)) co_return;
    set_flag(run_data, run_keys::YOUNGSTER_MASKED_REROLLS_GIVEN);
    add_free_rerolls(run_data, FREE_REROLLS);
  }
};

// Fire feeds fire: every fire creature on the team burns harder for each fire
// creature standing with it, so the pyromaniac wants a team of them.
class PyromaniacPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "fire";
  static constexpr double BURN_PER_FIRE = 1.0;

  std::string get_description() override {
    return tr(
        "trainer.passive.pyromaniac",
        Dict{{"type", type_text(TYPE_ID)}, {"stat_mod", Stat::get_formatted_stat_mod_text(Stat::BURN, BURN_PER_FIRE)}});
  }
  // The creature counts itself, so a lone one still gets 1. Three fire creatures on the team get 3
  // each, 9 burn in all, and a fourth raises that to 16. Benched creatures get nothing.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    if (team_slot_of(run_data, monster) < 0 || !monster.has_type(TYPE_ID)) return;
    int count = 0;
    for (const MonsterRef& m : team_row(run_data))
      if (m->has_type(TYPE_ID)) ++count;
    monster.add_ongoing_buff(this, Stat::BURN, BURN_PER_FIRE * count);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
};

}  // namespace

KELVARI_REGISTER_PASSIVE(MysteriousTrainerPassive, "mysterious_trainer_passive");
KELVARI_QUOTE_ID(SPECIES, MysteriousTrainerPassive::SPECIES_ID);
KELVARI_REGISTER_PASSIVE(PainterPassive, "painter_passive");
KELVARI_REGISTER_PASSIVE(RedheadPassive, "redhead_passive");
KELVARI_REGISTER_PASSIVE(ScavengerPassive, "scavenger_passive");
KELVARI_REGISTER_PASSIVE(ShopkeeperPassive, "shopkeeper_passive");
KELVARI_REGISTER_PASSIVE(SmugglerPassive, "smuggler_passive");
KELVARI_REGISTER_PASSIVE(SwimCoachPassive, "swim_coach_passive");
KELVARI_REGISTER_PASSIVE(TreasureHunterPassive, "treasure_hunter_passive");
KELVARI_REGISTER_PASSIVE(TwinsPassive, "twins_passive");
KELVARI_REGISTER_PASSIVE(WitchPassive, "witch_passive");
// This id does not follow from the class name as the others do, so search for the string when
// looking for its uses.
KELVARI_REGISTER_PASSIVE(YoungsterPassive, "youngster_m_passive");
KELVARI_REGISTER_PASSIVE(PyromaniacPassive, "pyromaniac_passive");

}  // namespace kelvari
