// The trainers from the black belt to the musician.

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/ranged_read.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/database/quoted_ids.h"
#include "game/model/ability.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_manager.h"
#include "game/scripts/trainers/trainer_kit.h"
#include "game/scripts/trinkets/common_passives.h"

namespace kelvari {
namespace {

using namespace trainer_kit;
using trinket_kit::add_gold;
using trinket_kit::board;
using trinket_kit::shelf;
using trinket_kit::team_row;
using trinket_kit::team_slot_of;
using trinket_kit::type_text;

// A lone fighter wins twice: its victory hook runs once more when the battle
// is over, win or lose, unless the battle silenced it.
class BlackBeltPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "fighting";

  std::string get_description() override {
    return tr("trainer.passive.black_belt",
              Dict{{"type", type_text(TYPE_ID)}, {"trigger", Glossary::get_term(Term::VICTORY)}});
  }
  // Runs in two steps: the scan finds the one creature of the type and its slot, then the hook is
  // called on the run's own creature, not on a battle copy. A lone creature without an ability
  // ends it quietly.
  void on_battle_end(RunAccess& run_data, BattleAccess& sim) override {
    MonsterRef lone;
    int lone_slot = -1;
    for (size_t i = 0; i < run_data.team.size(); ++i) {
      const MonsterRef& m = run_data.team[i];
      if (!m || !m->has_type(TYPE_ID)) continue;
      // A second match means nobody is alone: with fighters in slots 0 and 3 the method leaves at
      // slot 3, and neither gets the extra call.
      if (lone) return;
      lone = m;
      lone_slot = static_cast<int>(i);
    }
    if (!lone || !lone->get_ability()) return;
    // Silence is read from the battle unit, so the team slot is carried over to find that unit on
    // side 0. When no unit is found there, the hook still runs.
    if (const BattleUnitRef unit = sim.get_unit(0, lone_slot); unit && unit->is_silenced()) return;
    lone->get_ability()->on_victory(*lone, run_data);
  }
};

// The round's first bug purchase is up to 15 gold cheaper.
class BugCatcherPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "bug";
  static constexpr int DISCOUNT = 15;

  std::string get_description() override {
    return tr("trainer.passive.bug_catcher", Dict{{"type", type_text(TYPE_ID)}, {"amount", DISCOUNT}});
  }
  // Erasing the key opens the discount again, since both the spawn hook and the purchase hook read
  // it.
  void on_round_start(RunAccess& run_data) override {
    run_data.blackboard.erase(std::string(run_keys::BUG_CATCHER_USED));
  }
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override {
    if (flag(run_data, run_keys::BUG_CATCHER_USED) || !monster.data || !monster.has_type(TYPE_ID)) return;
    // The cut is capped by the species' cost, so this buff alone cannot take the price below zero:
    // a cost of 40 gets -15, a cost of 10 gets -10.
    monster.add_ongoing_buff(this, Stat::COST, -static_cast<double>(std::min(DISCOUNT, monster.data->cost)));
  }
  bool is_free_first_buy_charge() override { return true; }
  int free_charge_priority() override { return 1; }
  void on_monster_bought(MonsterInstance& monster, RunAccess& run_data) override {
    // Only a purchase that really uses this discount may spend it. One that is free anyway, or
    // whose charge another passive has claimed, leaves the key unset and the shelf prices as they
    // are.
    if (run_data.is_current_buy_free() || run_data.is_current_buy_already_free() ||
        run_data.is_current_buy_charge_claimed_by_other(*this) || flag(run_data, run_keys::BUG_CATCHER_USED))
      return;
    if (!monster.has_type(TYPE_ID)) return;
    // Two things end the discount together: the key stops creatures that spawn later in the round
    // from getting it, and the loop takes it off those already on the shelf.
    set_flag(run_data, run_keys::BUG_CATCHER_USED);
    for (const MonsterRef& m : shelf(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
};

class BurglarPassive : public Passive {
 public:
  std::string get_description() override {
    return tr("trainer.passive.burglar", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  bool on_get_trinket_steal() override { return true; }
};

// Single-typed creatures that are not fire turn fire as well, and every fire
// creature burns harder. The added type is marked on the creature so that a
// transformation into a species that no longer qualifies takes it back.
class ChefPassive : public Passive {
 public:
  // This one id serves as the type that is added, the type that gets the buff and the type that
  // rules a creature out of conversion, so changing it moves all three together.
  std::string target_type_id = "fire";
  StatKey buff_stat = Stat::BURN;
  double buff_amount = 2.0;

  std::string get_description() override {
    return tr("trainer.passive.monotype_convert",
              Dict{{"type", type_text(target_type_id)},
                   {"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}});
  }
  // Creatures that were owned or on offer before the passive was equipped have not passed through
  // its other hooks, so board and shelf are converted here.
  Task<void> on_equip(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) convert(*m);
    for (const MonsterRef& m : shelf(run_data)) convert(*m);
    co_return;
  }
  void on_shop_monster_typed(MonsterInstance& monster, RunAccess&) override { convert(monster); }
  void on_monster_added(MonsterInstance& monster, RunAccess&) override { convert(monster); }
  // The tag decides whether there is anything to undo. A tagged creature that becomes a two-type
  // species loses the added type; one that becomes another single-type species outside the target
  // type still qualifies and keeps both type and tag.
  void on_monster_transformed(MonsterInstance& monster, RunAccess&) override {
    if (monster.is_chef_tagged() && !qualifies(monster)) {
      // A type an event granted as well stays: it is the event's, and a reload would bring it back.
      if (!monster.has_granted_type(target_type_id)) monster.remove_extra_type(target_type_id);
      // The tag goes even when the type stays. From then on the type counts as the event's, and a
      // later transformation will not take it away.
      monster.blackboard.erase(std::string(MonsterInstance::CHEF_TYPE_TAG_KEY));
    }
    // Untagged creatures pass through here too: one that had two types and now has a single one
    // gets its conversion at this point.
    convert(monster);
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    // Conversion comes before the type test, so a creature that gains the type in this call also
    // gets the burn in this call.
    convert(monster);
    if (monster.has_type(target_type_id)) monster.add_ongoing_buff(this, buff_stat, buff_amount);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
    for (const MonsterRef& m : shelf(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  // Looks at the types of the species record, not at types added to the creature. A creature that
  // was already converted therefore still qualifies, which is what the transformation hook relies
  // on.
  bool qualifies(const MonsterInstance& monster) const {
    return monster.data && monster.data->types.size() == 1 && monster.data->types[0] &&
           monster.data->types[0]->id != target_type_id;
  }
  void convert(MonsterInstance& monster) const {
    // The second test keeps the tag off creatures that hold the type from another source. Without
    // it, a later transformation would treat that type as one added here and remove it.
    if (!qualifies(monster) || monster.has_type(target_type_id)) return;
    monster.add_extra_type(target_type_id);
    monster.blackboard[std::string(MonsterInstance::CHEF_TYPE_TAG_KEY)] = true;
  }
};

// Toxic team creatures poison harder, and more with every level-up of the run.
class ChemistPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "toxic";
  static constexpr int BASE_BUFF = 3;
  static constexpr int BUFF_INCREMENT = 1;

  // Takes a pointer because the description can be asked for with no run at hand; the count is
  // then 0 and the text shows the base of 3. With 4 level-ups counted the result is 3 + 1 * 4 = 7.
  static int current_buff(const RunAccess* run_data) {
    const int count = run_data ? whole(*run_data, run_keys::TOXIC_PASSIVE_BONUS_COUNT) : 0;
    return BASE_BUFF + BUFF_INCREMENT * count;
  }
  std::string get_description() override {
    return tr("trainer.passive.chemist",
              Dict{{"type", type_text(TYPE_ID)},
                   {"stat_mod", Stat::get_formatted_stat_mod_text(Stat::POISON, current_buff(describing_run()))},
                   {"stat_mod_increment", Stat::get_formatted_stat_mod_text(Stat::POISON, BUFF_INCREMENT)}});
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    // The slot lookup gives a negative number for a creature outside the team, so benched
    // creatures get no poison.
    if (team_slot_of(run_data, monster) < 0 || !monster.has_type(TYPE_ID)) return;
    monster.add_ongoing_buff(this, Stat::POISON, current_buff(&run_data));
  }
  // One level-up changes the amount for the whole team, not just for the creature that levelled.
  // The count is raised first, then each board creature drops its old buff and is worked out
  // again: going from 0 to 1 counted level-ups, 3 comes off and 4 goes on.
  void on_monster_level_up(MonsterInstance&, RunAccess& run_data, bool) override {
    count_up(run_data);
    for (const MonsterRef& m : board(run_data)) {
      m->remove_ongoing_buffs_from_source(this);
      apply_ongoing_modifiers(*m, run_data);
    }
  }
  // Raises only the count. The buffs already in place keep their amount until the modifiers are
  // next applied.
  void on_monster_battle_level_up(MonsterInstance&, RunAccess& run_data) override { count_up(run_data); }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  static void count_up(RunAccess& run_data) {
    run_data.blackboard[std::string(run_keys::TOXIC_PASSIVE_BONUS_COUNT)] =
        whole(run_data, run_keys::TOXIC_PASSIVE_BONUS_COUNT) + 1;
  }
};

// A purple egg at the start that hatches into a tier-4 creature.
class EggBreederPassive : public Passive {
 public:
  static constexpr int TURNS_TO_HATCH = 5;
  static constexpr int TARGET_TIER = 4;
  static constexpr int HATCH_LEVEL = 2;
  static constexpr std::string_view EGG_SPECIES_ID = "purple_egg";
  static constexpr std::array<std::string_view, 2> EXCLUDED_TARGETS = {"celestia", "reapra"};

  std::string get_description() override {
    const GameDatabase* db = GameDatabase::find();
    const SpeciesRef egg = db ? db->get_species_by_id(EGG_SPECIES_ID) : nullptr;
    return tr("trainer.passive.egg_breeder", Dict{{"rarity", Glossary::get_rarity_text(TARGET_TIER)},
                                                  {"day_count", TURNS_TO_HATCH},
                                                  {"level", HATCH_LEVEL},
                                                  {"egg_name", egg ? egg->name() : std::string(EGG_SPECIES_ID)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    // All three conditions must hold before anything is written: the live run, an equip that
    // counts as the granting one, and no earlier egg in this run.
    if (!run_data.is_live_run() || !at_grant_equip(run_data) || flag(run_data, run_keys::EGG_BREEDER_GIVEN)) co_return;
    // The key is written before the lookups that can fail, so the run gets one attempt: with an
    // empty pool or no egg species, a later equip does not try again.
    set_flag(run_data, run_keys::EGG_BREEDER_GIVEN);
    std::vector<SpeciesRef> pool;
    for (const SpeciesRef& s : run_data.get_species_pool(TARGET_TIER))
      if (std::find(EXCLUDED_TARGETS.begin(), EXCLUDED_TARGETS.end(), s->id) == EXCLUDED_TARGETS.end())
        pool.push_back(s);
    const GameDatabase* db = GameDatabase::find();
    const SpeciesRef egg_species = db ? db->get_species_by_id(EGG_SPECIES_ID) : nullptr;
    if (pool.empty()) {
      log_error("EggBreeder Warning", format("No valid tier-%d species to hatch", TARGET_TIER));
      co_return;
    }
    if (!egg_species) co_return;
    // The draw is unseeded, so two runs with the same seed can hold different eggs. The remainder
    // keeps the index inside the pool and needs the pool to be non-empty, which the check above
    // ensures.
    const SpeciesRef target = pool[unseeded_rng().next_u32() % static_cast<uint32_t>(pool.size())];
    const MonsterRef egg = MonsterInstance::create(egg_species);
    egg->blackboard["hatch_turns"] = TURNS_TO_HATCH;
    // The outcome is settled now and travels on the egg itself as an id, next to its number of
    // turns.
    egg->blackboard["target_species_id"] = target->id;
    grant_creature(run_data, egg);
  }
};

// A mythical creature and gold at the shop of round 8; the coming mythical is
// chosen early so the trainer panel can show it.
class GamerPassive : public Passive {
 public:
  static constexpr int MYTHICAL_DAY = 8;
  static constexpr int MYTHICAL_TIER = 6;
  static constexpr int GOLD_BONUS = 30;

  // Yields null without a run, without a database, before a species was chosen and after the
  // grant. The description then falls back to its plain text.
  static SpeciesRef get_armed_species(const RunAccess* run_data) {
    if (!run_data || flag(*run_data, run_keys::GAMER_MYTHICAL_GRANTED)) return nullptr;
    const std::string id = dict_str(run_data->blackboard, run_keys::GAMER_MYTHICAL_SPECIES);
    const GameDatabase* db = GameDatabase::find();
    return id.empty() || !db ? nullptr : db->get_species_by_id(id);
  }
  std::string get_description() override {
    const std::string text = tr("trainer.passive.gamer", Dict{{"rarity", Glossary::get_rarity_text(MYTHICAL_TIER)},
                                                              {"round", MYTHICAL_DAY},
                                                              {"gold", Glossary::gold_text(GOLD_BONUS)}});
    const SpeciesRef armed = get_armed_species(describing_run());
    if (!armed) return text;
    return tr("trainer.passive.gamer.armed", Dict{{"description", text}, {"monster", armed->name()}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    if (!run_data.is_live_run()) co_return;
    // Choosing is allowed up to and including round 8. Past that round nothing is armed, so the
    // panel does not announce a creature that will not come.
    if (run_data.current_round <= MYTHICAL_DAY) arm(run_data);
    // The pending key is set only when round 8 starts. A mask put on during that round comes after
    // this point, so it is paid out directly.
    if (run_data.is_mask_equip_in_progress() && run_data.current_round == MYTHICAL_DAY) grant(run_data);
  }
  // The round start only marks the grant as due and the shop hook carries it out. If no mythical
  // species can be chosen, arm returns false and nothing is marked.
  void on_round_start(RunAccess& run_data) override {
    if (run_data.current_round != MYTHICAL_DAY || flag(run_data, run_keys::GAMER_MYTHICAL_GRANTED)) return;
    if (arm(run_data)) set_flag(run_data, run_keys::GAMER_MYTHICAL_PENDING);
  }
  Task<void> on_shop_ready(RunAccess& run_data) override {
    if (flag(run_data, run_keys::GAMER_MYTHICAL_PENDING)) {
      // The mark is erased before the grant, so another shop-ready call does not find it again.
      run_data.blackboard.erase(std::string(run_keys::GAMER_MYTHICAL_PENDING));
      grant(run_data);
    }
    co_return;
  }
  // Round 8 itself is still allowed, because equipping by mask in that round grants at once.
  bool is_offerable_by_mask(RunAccess& run_data) override { return mask_resolution_round(run_data) <= MYTHICAL_DAY; }

 private:
  // Can be called repeatedly: a species chosen earlier is kept and counts as success, so the
  // creature shown in the panel is the one that arrives. False means that the grant is already
  // done or that no species could be drawn.
  static bool arm(RunAccess& run_data) {
    if (flag(run_data, run_keys::GAMER_MYTHICAL_GRANTED)) return false;
    if (!dict_str(run_data.blackboard, run_keys::GAMER_MYTHICAL_SPECIES).empty()) return true;
    const SpeciesRef pick = run_data.get_random_species(MYTHICAL_TIER);
    if (!pick) return false;
    run_data.blackboard[std::string(run_keys::GAMER_MYTHICAL_SPECIES)] = pick->id;
    return true;
  }
  static void grant(RunAccess& run_data) {
    if (flag(run_data, run_keys::GAMER_MYTHICAL_GRANTED)) return;
    // Written before gold and creature are handed out, so a further call on the same run stops at
    // the check above.
    set_flag(run_data, run_keys::GAMER_MYTHICAL_GRANTED);
    add_gold(run_data, GOLD_BONUS);
    // The id is copied out before its key is erased, as the lookup below still needs it.
    const std::string armed = dict_str(run_data.blackboard, run_keys::GAMER_MYTHICAL_SPECIES);
    run_data.blackboard.erase(std::string(run_keys::GAMER_MYTHICAL_SPECIES));
    const GameDatabase* db = GameDatabase::find();
    SpeciesRef species = armed.empty() || !db ? nullptr : db->get_species_by_id(armed);
    // An id that no longer resolves, or one that was never chosen, is replaced by a fresh draw
    // from the same tier.
    if (!species) species = run_data.get_random_species(MYTHICAL_TIER);
    grant_creature(run_data, species);
  }
};

// More income, and the VIP pass once from round 4.
class GentlemanPassive : public Passive {
 public:
  static constexpr int INCOME_GAIN = 3;
  static constexpr int GRANT_ROUND = 4;
  static constexpr std::string_view TRINKET_ID = "vip_pass";

  std::string get_description() override {
    return tr("trainer.passive.gentleman", Dict{{"income", Glossary::get_term(Term::INCOME)},
                                                {"amount", Glossary::gold_text(INCOME_GAIN)},
                                                {"round", GRANT_ROUND},
                                                {"rarity1", Glossary::get_rarity_text(1)},
                                                {"rarity2", Glossary::get_rarity_text(2)}});
  }
  void on_round_start(RunAccess& run_data) override {
    add_gold(run_data, INCOME_GAIN);
    try_grant(run_data);
  }
  // Trying here as well covers a passive gained after the round had started: when it is equipped
  // in round 6, the next shop-ready call brings the pass. The key in try_grant turns the second of
  // the two calls into a no-op.
  Task<void> on_shop_ready(RunAccess& run_data) override {
    try_grant(run_data);
    co_return;
  }
  // Must name the same amount that on_round_start pays, or the forecast and the gold received
  // drift apart.
  int get_predicted_round_gold(RunAccess&) override { return INCOME_GAIN; }

 private:
  static void try_grant(RunAccess& run_data) {
    if (run_data.current_round < GRANT_ROUND || flag(run_data, run_keys::GENTLEMAN_VIP_PASS_GRANTED)) return;
    // Marked even when the run already holds the pass. Such a run gets no second one, not even
    // after losing its own.
    set_flag(run_data, run_keys::GENTLEMAN_VIP_PASS_GRANTED);
    if (!trinket_kit::holds(run_data, TRINKET_ID)) run_data.add_trinket(std::string(TRINKET_ID));
  }
};

// A head start: two shop ranks and some gold, once per run.
class LadyPassive : public Passive {
 public:
  static constexpr int RANK_BONUS = 2;
  static constexpr int GOLD_BONUS = 10;

  std::string get_description() override {
    return tr("trainer.passive.lady",
              Dict{{"rank", Glossary::colored(Glossary::COLOR_KEYS, "+" + std::to_string(RANK_BONUS))},
                   {"gold", Glossary::gold_text(GOLD_BONUS)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    // This key is the only guard here, with no test for the live run. A run rebuilt with its
    // blackboard carries the key, so equipping again adds neither ranks nor gold.
    if (flag(run_data, run_keys::TRAINER_SHOP_RANK_GIVEN)) co_return;
    set_flag(run_data, run_keys::TRAINER_SHOP_RANK_GIVEN);
    add_shop_rank(run_data, RANK_BONUS);
    add_gold(run_data, GOLD_BONUS);
  }
};

class LuckyGirlPassive : public Passive {
 public:
  double shiny_bonus = 19.0;

  std::string get_description() override {
    return tr("trainer.passive.lucky_girl", Dict{{"shiny", Glossary::get_shiny_text()}});
  }
  double on_get_shiny_chance_bonus() override { return shiny_bonus; }
};

// In round 7 the team turns into tier-5 creatures at level 1, one after the
// other. The player can act between two creatures, so each step checks the run
// is still the live one and takes only creatures listed at the start that still
// stand on the team.
class MadScientistPassive : public Passive {
 public:
  static constexpr int TRANSFORM_DAY = 7;
  static constexpr int TARGET_TIER = 5;
  static constexpr int TARGET_LEVEL = 1;
  static constexpr int MAX_PER_SPECIES = 2;
  static constexpr int GOLD_BONUS = 20;
  static constexpr double STAGGER_DELAY = 0.05;

  std::string get_description() override {
    return tr("trainer.passive.mad_scientist", Dict{{"round", TRANSFORM_DAY},
                                                    {"level", TARGET_LEVEL},
                                                    {"rarity", Glossary::get_rarity_text(TARGET_TIER)},
                                                    {"gold", Glossary::gold_text(GOLD_BONUS)}});
  }
  // The usual way in. The equip hook is the second one, for a mask put on while round 7 is already
  // under way; both lead to the same transform, which lets only one of them through.
  Task<void> on_shop_ready(RunAccess& run_data) override {
    if (run_data.current_round == TRANSFORM_DAY) co_await transform(run_data);
  }
  Task<void> on_equip(RunAccess& run_data) override {
    if (!run_data.is_live_run() || !run_data.is_mask_equip_in_progress() || run_data.current_round != TRANSFORM_DAY)
      co_return;
    co_await transform(run_data);
  }
  bool is_offerable_by_mask(RunAccess& run_data) override { return mask_resolution_round(run_data) <= TRANSFORM_DAY; }

 private:
  // Works on a snapshot of the team and can pause between creatures. Two marks guard it: the
  // transforming member blocks a second call during the pauses, and the blackboard key blocks
  // later calls once the last creature is done.
  Task<void> transform(RunAccess& run_data) {
    if (flag(run_data, run_keys::MAD_SCIENTIST_TRANSFORMED) || run_data.mad_scientist_transforming) co_return;
    std::vector<SpeciesRef> pool = run_data.get_species_pool(TARGET_TIER);
    if (pool.empty()) co_return;
    // A fixed order by id makes the draws depend on the seed alone and not on the order in which
    // the pool was delivered.
    std::sort(pool.begin(), pool.end(), [](const SpeciesRef& a, const SpeciesRef& b) { return a->id < b->id; });
    // A generator of its own, seeded from text such as "42:mad_scientist:7" for seed 42 in round
    // 7. The same run in the same round draws the same numbers, and no other generator is
    // advanced.
    Pcg32 rng(static_cast<uint64_t>(text_hash(
        format("%lld:mad_scientist:%d", static_cast<long long>(run_data.current_seed()), run_data.current_round))));
    // The coroutine can outlive its caller during a pause, so it holds a reference to its own
    // passive.
    const auto self = shared_from_this();
    RunGuard guard(run_data);
    // After a pause the run may be gone, and then the reference parameter must not be touched. The
    // weak pointer is the way to reach the run in that case.
    const std::weak_ptr<RunAccess> weak_run = guard.weak();
    // Weak entries, so the list does not keep a creature alive that the player gets rid of during
    // a pause.
    std::vector<std::weak_ptr<MonsterInstance>> listed;
    for (const MonsterRef& m : run_data.team)
      if (m) listed.push_back(m);
    run_data.mad_scientist_transforming = true;
    std::map<std::string, int> picked;
    bool first = true;
    for (const std::weak_ptr<MonsterInstance>& entry : listed) {
      // No pause comes before the first creature, so a team of five waits four times, 0.2 seconds
      // in all.
      if (!first) {
        co_await wait_seconds(STAGGER_DELAY);
        if (!guard.alive()) {
          // If the run object still exists although it is no longer the current one, its mark has
          // to be cleared, or transform would refuse to start on it again.
          if (const RunAccessRef left = weak_run.lock()) left->mad_scientist_transforming = false;
          co_return;
        }
      }
      first = false;
      const MonsterRef m = entry.lock();
      // A creature that is gone or has left the team is passed over before the draw, so it uses up
      // neither a random number nor a place under the species limit.
      if (!m || team_slot_of(run_data, *m) < 0) continue;
      std::vector<SpeciesRef> eligible;
      for (const SpeciesRef& s : pool)
        if (picked[s->id] < MAX_PER_SPECIES) eligible.push_back(s);
      // The limit gives way when it cannot be kept. With a pool of 2 species, four creatures fill
      // both to 2 each, and the fifth is drawn from the whole pool.
      if (eligible.empty()) eligible = pool;
      const SpeciesRef species =
          eligible[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(eligible.size()) - 1))];
      ++picked[species->id];
      m->level_up(TARGET_LEVEL);
      m->change_species(species);
    }
    // The gold is paid once for the whole team and only on the live run, while the finished mark
    // below is set on a copy as well.
    if (run_data.is_live_run()) add_gold(run_data, GOLD_BONUS);
    set_flag(run_data, run_keys::MAD_SCIENTIST_TRANSFORMED);
    run_data.mad_scientist_transforming = false;
  }
};

// A mysterious mask every fourth round.
class MaskedManPassive : public Passive {
 public:
  static constexpr int GRANT_INTERVAL = 4;

  std::string get_description() override { return tr("trainer.passive.masked_man", Dict{{"count", GRANT_INTERVAL}}); }
  Task<void> on_shop_ready(RunAccess& run_data) override {
    const int round = run_data.current_round;
    // Round 0 needs its own test, since 0 % 4 is 0 and would pass as a granting round. Rounds 4, 8
    // and 12 go through.
    if (round <= 0 || round % GRANT_INTERVAL != 0) co_return;
    // The last granting round is kept instead of a simple mark, because the grant repeats. A
    // second shop-ready call in round 8 finds 8 and stops, while round 12 passes. The default of
    // -1 matches no round, so the first grant is not held back.
    if (dict_ranged_whole(run_data.blackboard, run_keys::MASKED_MAN_LAST_GRANT_ROUND, -1, -1, run_keys::MAX_COUNTER) ==
        round)
      co_return;
    run_data.blackboard[std::string(run_keys::MASKED_MAN_LAST_GRANT_ROUND)] = round;
    run_data.add_trinket(std::string(RunAccess::MASK_TRINKET_ID));
  }
};

// One uncommon species, the same all run, every other round.
class MonsterRangerPassive : public Passive {
 public:
  static constexpr int SPECIES_TIER = 2;

  std::string get_description() override {
    return tr("trainer.passive.monster_ranger", Dict{{"uncommon", Glossary::get_rarity_text(SPECIES_TIER)}});
  }
  // Sets the round from which every second round is counted, once per run. Normally that is 1,
  // giving rounds 1, 3 and 5. A mask put on in round 4 grants at once and counts from 4, so rounds
  // 6 and 8 follow.
  Task<void> on_equip(RunAccess& run_data) override {
    if (!run_data.is_live_run() || run_data.blackboard.contains(std::string(run_keys::RANGER_BASE_ROUND))) co_return;
    if (run_data.is_mask_equip_in_progress()) {
      // At least 1, so a mask put on before the first round counts from the same round as a normal
      // start.
      run_data.blackboard[std::string(run_keys::RANGER_BASE_ROUND)] = std::max(run_data.current_round, 1);
      grant(run_data);
    } else {
      run_data.blackboard[std::string(run_keys::RANGER_BASE_ROUND)] = 1;
    }
  }
  void on_round_start(RunAccess& run_data) override {
    const int base = static_cast<int>(
        dict_ranged_whole(run_data.blackboard, run_keys::RANGER_BASE_ROUND, 1, 0, run_keys::MAX_COUNTER));
    const int round = run_data.current_round;
    // The first test keeps rounds before the base out; the remainder alone would let some through,
    // as (2 - 4) % 2 is 0 too.
    if (round >= base && (round - base) % 2 == 0) set_flag(run_data, run_keys::RANGER_GRANT_PENDING);
  }
  Task<void> on_shop_ready(RunAccess& run_data) override {
    if (flag(run_data, run_keys::RANGER_GRANT_PENDING)) {
      run_data.blackboard.erase(std::string(run_keys::RANGER_GRANT_PENDING));
      grant(run_data);
    }
    co_return;
  }

 private:
  // The species is drawn at the first grant and its id is kept in the blackboard, so later grants
  // read it back instead of drawing. When the draw fails nothing is stored, and the next grant
  // tries again.
  static void grant(RunAccess& run_data) {
    const GameDatabase* db = GameDatabase::find();
    if (!db) return;
    std::string id = dict_str(run_data.blackboard, run_keys::RANGER_MONSTER_ID);
    if (id.empty()) {
      const SpeciesRef pick = run_data.get_random_species(SPECIES_TIER);
      if (!pick) return;
      id = pick->id;
      run_data.blackboard[std::string(run_keys::RANGER_MONSTER_ID)] = id;
    }
    grant_creature(run_data, db->get_species_by_id(id));
  }
};

// A lone electric creature on the team shocks far harder.
class MusicianPassive : public Passive {
 public:
  static constexpr std::string_view TYPE_ID = "electric";
  double buff_amount = 1.5;

  std::string get_description() override {
    return tr("trainer.passive.musician", Dict{{"stat", Stat::get_colored_stat_name(Stat::SHOCK_MULTIPLIER)},
                                               {"percent", trinket_kit::percent_text(buff_amount, Stat::SHOCK)},
                                               {"type", type_text(TYPE_ID)}});
  }
  // The count covers the whole team, including the creature being worked on, so 1 means that it
  // stands alone. With two electric creatures the count is 2 for both and neither gets the buff.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    if (team_slot_of(run_data, monster) < 0 || !monster.has_type(TYPE_ID)) return;
    int count = 0;
    for (const MonsterRef& m : team_row(run_data))
      if (m->has_type(TYPE_ID)) ++count;
    if (count == 1) monster.add_ongoing_buff(this, Stat::SHOCK_MULTIPLIER, buff_amount);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
};

}  // namespace

// The registrations stand outside the unnamed namespace but must stay in this source file, since
// the classes cannot be named from another one.
KELVARI_REGISTER_PASSIVE(BlackBeltPassive, "black_belt_passive");
KELVARI_REGISTER_PASSIVE(BugCatcherPassive, "bug_catcher_passive");
KELVARI_REGISTER_PASSIVE(BurglarPassive, "burglar_passive");
KELVARI_REGISTER_PASSIVE(ChefPassive, "chef_passive");
KELVARI_REGISTER_PASSIVE(ChemistPassive, "chemist_passive");
KELVARI_REGISTER_PASSIVE(EggBreederPassive, "egg_breeder_passive");
KELVARI_QUOTE_ID(SPECIES, EggBreederPassive::EGG_SPECIES_ID);
KELVARI_REGISTER_PASSIVE(GamerPassive, "gamer_passive");
KELVARI_REGISTER_PASSIVE(GentlemanPassive, "gentleman_passive");
KELVARI_REGISTER_PASSIVE(LadyPassive, "lady_passive");
KELVARI_REGISTER_PASSIVE(LuckyGirlPassive, "lucky_girl_passive");
KELVARI_REGISTER_PASSIVE(MadScientistPassive, "mad_scientist_passive");
KELVARI_REGISTER_PASSIVE(MaskedManPassive, "masked_man_passive");
KELVARI_REGISTER_PASSIVE(MonsterRangerPassive, "monster_ranger_passive");
KELVARI_REGISTER_PASSIVE(MusicianPassive, "musician_passive");

}  // namespace kelvari
