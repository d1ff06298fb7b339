/*
 * Builds the content and services that run tests work on, and the scripts that report what a run
 * does to them. Each passive, ability and event option is registered under a "runtest_" name, and
 * world_content writes records that carry those names, so a run that loads a record ends up
 * calling the classes here. Their hooks write to one shared journal through note, while settings
 * that a test may vary come from the shared knobs, a creature's blackboard or an option's
 * settings. RunWorld clears journal and knobs in SetUp before it creates the services, and cancels
 * waiting coroutines in TearDown.
 */
#include "game/run/run_fixture.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/event_option.h"
#include "game/run/run_knobs.h"

namespace kelvari::runtest {

// One list for the whole process, made on first use. It outlives each test, so entries stay until
// SetUp clears them.
std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

// The suffix keeps its colon so that a longer hook name cannot match by its tail: asking for
// "level_up" finds "t_rec_a:level_up" and gives "t_rec_a", but passes over "s1a:ally_level_up". An
// entry made of the suffix alone, with no source before it, is left out.
std::vector<std::string> journal_of(std::string_view hook) {
  std::vector<std::string> out;
  const std::string suffix = ":" + std::string(hook);
  for (const std::string& e : journal())
    if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(e.substr(0, e.size() - suffix.size()));
  return out;
}

// Passives read these values at the moment a hook is called and keep no copy, so a test can change
// a knob between two calls and see the new value.
Knobs& knobs() {
  static Knobs k;
  return k;
}

Task<bool> FakeUser::reconcile_offline_journal() { co_return false; }

namespace {

// Journal entries of all scripts below are written here, which keeps the form that journal_of
// relies on: source first, hook last, one colon between.
void note(const std::string& who, std::string_view hook) { journal().push_back(who + ":" + std::string(hook)); }

// --- Passives. ---

class RecorderPassive : public Passive {
 public:
  void on_round_start(RunAccess&) override { note(source_id, "round_start"); }
  void on_round_end(RunAccess&) override { note(source_id, "round_end"); }
  // Merges get a hook name of their own, so a test can tell a level gained by merging from any
  // other.
  void on_monster_level_up(MonsterInstance&, RunAccess&, bool from_merge) override {
    note(source_id, from_merge ? "level_up_merge" : "level_up");
  }
  void on_monster_bought(MonsterInstance&, RunAccess&) override { note(source_id, "bought"); }
  void on_trinket_gained(const std::string& id, RunAccess&, bool, bool) override { note(source_id, "gained_" + id); }
  void on_battle_loss(RunAccess&) override { note(source_id, "battle_loss"); }
  void on_battle_win(RunAccess&) override { note(source_id, "battle_win"); }
  void apply_ongoing_modifiers(MonsterInstance& m, RunAccess&) override {
    note(source_id, "ongoing");
    // Gives the call an effect on the creature besides the journal entry: 1.0 DAMAGE with this
    // passive as the source.
    m.add_ongoing_buff(this, Stat::DAMAGE, 1.0);
  }
  void cleanup(RunAccess&) override { note(source_id, "cleanup"); }
  Task<void> on_equip(RunAccess&) override {
    note(source_id, "equip");
    co_return;
  }
};

// Sees cooldowns after everybody else's buffs.
class FinalReaderPassive : public Passive {
 public:
  bool reads_final_cooldown() override { return true; }
  // Uses the same hook name as RecorderPassive, so journal_of("ongoing") lists both kinds in one
  // sequence and shows which came last.
  void apply_ongoing_modifiers(MonsterInstance&, RunAccess&) override { note(source_id, "ongoing"); }
};

// Overrides nothing, so a trinket with this script shows what the base class does by default.
class BarePassive : public Passive {};

// Uses itself up from its own hooks.
class SelfSpenderPassive : public Passive {
 public:
  // The entry is written first because the removal may end this instance; nothing here uses the
  // object afterwards.
  void on_round_start(RunAccess& run) override {
    note(source_id, "round_start");
    run.mark_trinket_used(source_id);
  }
  // In a walk of the live list: notes whether the instance outlived its own removal.
  void on_round_end(RunAccess& run) override {
    // A copy, because source_id lives inside the object that the removal may destroy.
    const std::string id = source_id;
    // A weak reference does not keep the instance alive, so it expires exactly when the last owner
    // lets go. A shared one would make the answer "round_end_alive" every time.
    const std::weak_ptr<Passive> me = weak_from_this();
    run.mark_trinket_used(id);
    // From the removal on, only locals may be used. The entry says "round_end_alive" if some
    // owner, such as the code walking the list, still holds the passive.
    note(id, me.expired() ? "round_end_gone" : "round_end_alive");
  }
};

// Gains another trinket from its hooks: a live walk reaches it, a copied one does not.
class GrowerPassive : public Passive {
 public:
  void on_round_end(RunAccess& run) override {
    note(source_id, "round_end");
    // t_rec_b carries RecorderPassive, which notes round_end and battle_loss too. If the walk
    // reaches the new trinket, its own entry follows the grower's.
    run.add_trinket("t_rec_b", false);
  }
  void on_battle_loss(RunAccess& run) override {
    note(source_id, "battle_loss");
    run.add_trinket("t_rec_b", false);
  }
};

// Pairs with TierStackPassive: both add 1 to the tier, but this one refuses to stack within a gift
// and is used up by it.
class TierOncePassive : public Passive {
 public:
  bool stacks_within_one_gift() override { return false; }
  int on_get_trinket_tier_bonus() override { return 1; }
  void on_trinket_gift_generated(RunAccess& run) override {
    note(source_id, "gift_generated");
    // Leaves the consumption to the run instead of calling mark_trinket_used inside the hook, as
    // SelfSpenderPassive does.
    run.defer_consume_one_per_gift(source_id);
  }
};

class TierStackPassive : public Passive {
 public:
  int on_get_trinket_tier_bonus() override { return 1; }
};

// Copies every duplicable trinket gained later, then spends itself.
class DuplicatorPassive : public Passive {
 public:
  int on_get_trinket_copy_count(int) override { return 1; }
  void on_trinket_gained(const std::string& id, RunAccess& run, bool, bool) override {
    note(source_id, "copies_" + id);
    // The entry above is written even for a trinket that may not be copied. In that case the
    // duplicator returns here and is not spent.
    if (!run.is_trinket_duplicable(id)) return;
    run.add_trinket(id, false);
    run.mark_trinket_used(source_id);
  }
};

class HpPassive : public Passive {
 public:
  int on_get_player_hp_modifier() override { return knobs().hp_flat; }
  double on_get_player_hp_percent_modifier() override { return knobs().hp_percent; }
};

class ShopPassive : public Passive {
 public:
  int on_get_shop_item_tier_bonus() override { return knobs().item_tier_bonus; }
  double on_get_shop_item_discount() override { return knobs().item_discount; }
  bool on_get_shop_items_disabled() override { return knobs().items_disabled; }
  int on_get_trinket_choice_count_bonus() override { return knobs().choice_bonus; }
  // True for a single tier: with take_all_tier at 3, a tier 3 choice is taken whole and a tier 2
  // choice is not.
  bool on_get_trinket_take_all(int tier) override { return tier == knobs().take_all_tier; }
  // The two repeat counts are fixed, so they apply whenever this passive is held, whatever the
  // knobs say.
  int on_get_start_of_battle_repeats() override { return 2; }
  int on_get_on_bought_repeats() override { return 1; }
};

class WeightPassive : public Passive {
 public:
  // Records the call order inside the weights themselves, not in the journal: each passive of this
  // kind appends its id to "order", so the finished list reads as the sequence of calls.
  void on_calculate_shop_weights(Dict& weights, RunAccess&, bool) override { weights["order"].push_back(source_id); }
};

// Inherits the recording, so the place of a lock among the other weight passives shows up in the
// same "order" list.
class WeightLockPassive : public WeightPassive {
 public:
  bool is_shop_weight_lock() override { return true; }
};

class MergePassive : public Passive {
 public:
  // The reduction comes from the creature's own blackboard, so one creature can need fewer copies
  // while another, without the key, gets 0.
  int on_get_lv1_merge_copies_reduction(MonsterInstance& m, RunAccess&) override {
    return static_cast<int>(dict_int(m.blackboard, "runtest_reduction", 0));
  }
};

// Waits a frame in the shop, then runs the test's hook.
class ShopWaiterPassive : public Passive {
 public:
  Task<void> on_shop_ready(RunAccess& run) override {
    // Must be made before the wait, while the run is certain to exist; it is what tells afterwards
    // whether the run is still there.
    RunGuard guard(run);
    co_await next_frame();
    // The run may have ended during the frame. Past this point the reference would then be
    // dangling, so neither the entry nor the test's hook may happen.
    if (!guard.alive()) co_return;
    note(source_id, "shop_ready");
    // An empty hook is skipped. The cast holds only because the run passed in is a RunData; the
    // hook gets the full record so that it can change the run in the middle of the shop's opening.
    if (knobs().during_shop_wait) knobs().during_shop_wait(static_cast<RunData&>(run));
  }
};

class MaskTrainerPassive : public Passive {
 public:
  Task<void> on_equip(RunAccess& run) override {
    // The same trainer script serves for ordinary and masked equips, and the hook name tells which
    // of the two took place.
    note(source_id, run.is_mask_equip_in_progress() ? "equip_masked" : "equip");
    co_return;
  }
};

// Refuses through code when asked, unlike tr_excluded, which is marked by the exclude_from_mask
// field of its record.
class RefusesMaskPassive : public Passive {
 public:
  bool is_offerable_by_mask(RunAccess&) override { return false; }
};

class SpawnWatcherPassive : public Passive {
 public:
  void on_shop_monster_spawned(MonsterInstance&, RunAccess&) override { note(source_id, "spawned"); }
  void on_monster_gained_type(MonsterInstance&, const std::string& type_id, RunAccess&) override {
    // The type is part of the hook name, so a test has to ask for "gained_type_fire", not
    // "gained_type".
    note(source_id, "gained_type_" + type_id);
  }
};

class TransformWatcherPassive : public Passive {
 public:
  void on_monster_transformed(MonsterInstance&, RunAccess&) override { note(source_id, "transformed"); }
};

// Changes the team one creature after another, 0.05 s apart, after the rebuild.
class StepperPassive : public Passive {
 public:
  Task<void> on_equip(RunAccess& run) override {
    // The flag belongs to the run, not to this instance, so a second equip during the steps
    // returns at once, even when it comes from a newly made passive.
    if (!run.is_live_run() || run.mad_scientist_transforming) co_return;
    // Held in the coroutine's frame so that this object survives the waits even if the run drops
    // its passives meanwhile.
    auto self = shared_from_this();
    RunGuard guard(run);
    run.mad_scientist_transforming = true;
    // A copy, so that changes to run.team during the waits cannot upset the loop.
    const MonsterList team = run.team;
    for (const MonsterRef& m : team) {
      // Empty slots cost no time: three creatures on a team of six take 0.15 s, not 0.3 s.
      if (!m) continue;
      co_await wait_seconds(0.05);
      // Returns without clearing the flag, because the run that holds it no longer exists.
      if (!guard.alive()) co_return;
      note(m->data->id, "stepped");
    }
    run.mad_scientist_transforming = false;
  }
};

// Gives gold once, on the live run only.
class OneTimeGiftPassive : public Passive {
 public:
  Task<void> on_equip(RunAccess& run) override {
    // The mark is kept on the run's blackboard, so it outlasts this instance: a run with 10 gold
    // goes to 15 at the first equip and stays at 15 at the next. An equip on a run that is not
    // live sets no mark and leaves the gift open.
    if (run.is_live_run() && !dict_bool(run.blackboard, "runtest_gift_given")) {
      run.blackboard["runtest_gift_given"] = true;
      run.gold += 5;
    }
    co_return;
  }
};

// These strings are the link between class and content: each must match, letter for letter, the
// script name used in world_content.
KELVARI_REGISTER_PASSIVE(StepperPassive, "runtest_stepper");
KELVARI_REGISTER_PASSIVE(OneTimeGiftPassive, "runtest_one_time");
KELVARI_REGISTER_PASSIVE(RecorderPassive, "runtest_recorder");
KELVARI_REGISTER_PASSIVE(FinalReaderPassive, "runtest_final_reader");
KELVARI_REGISTER_PASSIVE(BarePassive, "runtest_bare");
KELVARI_REGISTER_PASSIVE(SelfSpenderPassive, "runtest_self_spender");
KELVARI_REGISTER_PASSIVE(GrowerPassive, "runtest_grower");
KELVARI_REGISTER_PASSIVE(TierOncePassive, "runtest_tier_once");
KELVARI_REGISTER_PASSIVE(TierStackPassive, "runtest_tier_stack");
KELVARI_REGISTER_PASSIVE(DuplicatorPassive, "runtest_duplicator");
KELVARI_REGISTER_PASSIVE(HpPassive, "runtest_hp");
KELVARI_REGISTER_PASSIVE(ShopPassive, "runtest_shop");
KELVARI_REGISTER_PASSIVE(WeightPassive, "runtest_weights");
KELVARI_REGISTER_PASSIVE(WeightLockPassive, "runtest_weight_lock");
KELVARI_REGISTER_PASSIVE(MergePassive, "runtest_merge");
KELVARI_REGISTER_PASSIVE(ShopWaiterPassive, "runtest_shop_waiter");
KELVARI_REGISTER_PASSIVE(MaskTrainerPassive, "runtest_mask_trainer");
KELVARI_REGISTER_PASSIVE(RefusesMaskPassive, "runtest_refuses_mask");
KELVARI_REGISTER_PASSIVE(SpawnWatcherPassive, "runtest_spawn_watcher");
KELVARI_REGISTER_PASSIVE(TransformWatcherPassive, "runtest_transform_watcher");

// --- Abilities. ---

class RecordingAbility : public Ability {
 public:
  // Abilities sign with the species id, so two creatures of one species leave identical entries.
  void on_round_start(MonsterInstance& me, RunAccess&) override { note(me.data->id, "round_start"); }
  void on_shop_ready(MonsterInstance& me, RunAccess&) override { note(me.data->id, "shop_ready"); }
  // Names the creature that watches, not the ally that gained the level.
  void on_ally_level_up(MonsterInstance& me, MonsterInstance&, RunAccess&) override {
    note(me.data->id, "ally_level_up");
  }
  void on_monster_bought(MonsterInstance& me, MonsterInstance&) override { note(me.data->id, "bought"); }
  void on_trinket_gained(MonsterInstance& me, RunAccess&, const std::string& id) override {
    note(me.data->id, "trinket_" + id);
  }
  void on_item_bought(MonsterInstance& me, const ItemData& item) override { note(me.data->id, "item_" + item.id); }
  void on_battle_damage_committed(MonsterInstance& me, RunAccess&, int damage) override {
    // The amount goes into the hook name: 12 damage to s1a gives "s1a:damage_12".
    note(me.data->id, "damage_" + std::to_string(damage));
  }
  void on_transformed_into(MonsterInstance& me, RunAccess&) override { note(me.data->id, "transformed_into"); }
  int on_get_player_hp_modifier(MonsterInstance& me) override {
    // Set per creature through its blackboard; without the key a creature adds nothing to the
    // player's hp.
    return static_cast<int>(dict_int(me.blackboard, "runtest_hp", 0));
  }
};

class UnlimitedAbility : public RecordingAbility {
 public:
  bool has_unlimited_levels() override { return true; }
};

class LockedAbility : public RecordingAbility {
 public:
  bool locks_cast_count() override { return true; }
};

// Records nothing, so the faebloom species stays silent in the journal.
class FaebloomTestAbility : public Ability {};

KELVARI_REGISTER_ABILITY(RecordingAbility, "runtest_ability");
KELVARI_REGISTER_ABILITY(UnlimitedAbility, "runtest_unlimited");
KELVARI_REGISTER_ABILITY(LockedAbility, "runtest_locked");
KELVARI_REGISTER_ABILITY(FaebloomTestAbility, "runtest_faebloom");

// --- Event options. ---

class HpOption : public EventOption {
 public:
  // The value comes from the option's own settings, which lets one script serve both choices of
  // ev_hp, 50 and 7.
  int get_player_hp_modifier() override { return static_cast<int>(dict_int(_settings, "hp", 0)); }
};

class ShopOption : public EventOption {
 public:
  Task<void> on_shop_ready(RunAccess& run) override {
    // Same pattern as ShopWaiterPassive: guard before the wait, check after it, and no use of the
    // run in between.
    RunGuard guard(run);
    co_await next_frame();
    if (!guard.alive()) co_return;
    note(dict_str(_settings, "name", "option"), "shop_ready");
  }
};

KELVARI_REGISTER_EVENT_OPTION(HpOption, "runtest_hp_option");
KELVARI_REGISTER_EVENT_OPTION(ShopOption, "runtest_shop_option");

Dict species(const std::string& id, int tier, std::vector<std::string> sets, std::vector<std::string> types,
             const std::string& ability) {
  Dict d = testkit::ContentTree::species(id, tier, std::move(sets), std::move(types));
  // With no ability the key is left out altogether, not written as an empty string. The helpers
  // for trinkets and trainers treat their script the same way.
  if (!ability.empty()) d["ability_script"] = ability;
  return d;
}

Dict trinket(const std::string& id, int tier, const std::string& script, bool unique = false) {
  Dict d = testkit::ContentTree::trinket(id, tier, {"starter"});
  if (!script.empty()) d["passive_script"] = script;
  d["is_unique"] = unique;
  return d;
}

Dict trainer(const std::string& id, const std::string& script, bool exclude_from_mask = false, bool unique = false) {
  Dict d = testkit::ContentTree::trainer(id, {"starter"});
  if (!script.empty()) d["passive_script"] = script;
  d["exclude_from_mask"] = exclude_from_mask;
  d["is_unique"] = unique;
  return d;
}

// The tree is written on the first call and shared by all later tests of the process, so a test
// that needs other records must bring its own tree and database.
const testkit::ContentTree& world_content() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto made = std::make_unique<testkit::ContentTree>();
    testkit::ContentTree& tree = *made;
    tree.put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree.put("game/sets/other.json", testkit::ContentTree::set("other", 1));
    for (const char* type : {"fire", "water"})
      tree.put(std::string("game/monsters/type_data/") + type + ".json", Dict{{"kind", "type"}, {"id", type}});
    struct S {
      const char* id;
      int tier;
      std::vector<std::string> sets;
      std::vector<std::string> types;
      const char* ability;
    };
    // Columns are id, tier, sets, types and ability script. A species added here also gets a file
    // below and becomes part of the pool every test of this world sees.
    const std::vector<S> all = {
        {"s1a", 1, {"starter"}, {"fire"}, "runtest_ability"},
        {"s1b", 1, {"starter"}, {"water"}, "runtest_ability"},
        {"s1c", 1, {"starter"}, {"fire"}, "runtest_ability"},
        {"s2a", 2, {"starter"}, {"water"}, "runtest_ability"},
        {"s3a", 3, {"starter"}, {"fire"}, "runtest_ability"},
        {"s3b", 3, {"starter"}, {"water"}, "runtest_ability"},
        {"myth", 6, {"starter"}, {"fire"}, "runtest_ability"},
        {"faebloom", 6, {"starter"}, {"water"}, "runtest_faebloom"},
        {"dribblet", 1, {"starter"}, {"water"}, "runtest_ability"},
        {"emperooze", 3, {}, {"water"}, "runtest_ability"},
        {"limitless", 2, {"starter"}, {"fire"}, "runtest_unlimited"},
        {"locked", 2, {"starter"}, {"fire"}, "runtest_locked"},
        {"plain", 1, {"starter"}, {"fire"}, ""},
        {"other", 1, {"other"}, {"fire"}, "runtest_ability"},
    };
    for (const S& s : all) {
      Dict d = species(s.id, s.tier, s.sets, s.types, s.ability);
      // The only species with a base: this makes it the evolution of dribblet. Its empty set list
      // above keeps it out of both sets.
      if (std::string_view(s.id) == "emperooze") d["base_species"] = "dribblet";
      tree.put("game/monsters/species_data/" + std::string(s.id) + ".json", d);
    }

    const std::vector<std::pair<const char*, const char*>> trinkets = {
        {"t_rec_a", "runtest_recorder"},
        {"t_rec_b", "runtest_recorder"},
        {"t_final", "runtest_final_reader"},
        {"t_bare", "runtest_bare"},
        {"t_spender", "runtest_self_spender"},
        {"t_grower", "runtest_grower"},
        {"t_tier_once", "runtest_tier_once"},
        {"t_tier_stack", "runtest_tier_stack"},
        {"t_dup", "runtest_duplicator"},
        {"t_hp", "runtest_hp"},
        {"t_shop", "runtest_shop"},
        {"t_weights", "runtest_weights"},
        {"t_lock", "runtest_weight_lock"},
        {"t_merge", "runtest_merge"},
        {"t_shop_wait", "runtest_shop_waiter"},
        {"t_spawn", "runtest_spawn_watcher"},
        {"t_transform", "runtest_transform_watcher"},
        {"t_stepper", "runtest_stepper"},
        {"t_one_time", "runtest_one_time"},
        {"t_plain", ""},
        {"arcade_coins", ""},
        {"rigged_dice", ""},
        {"t_incense", ""},
        {"mysterious_mask", ""},
    };
    // Everything in the table is tier 1 and not unique; the records that need another tier or the
    // unique mark are written separately below.
    for (const auto& [id, script] : trinkets)
      tree.put(std::string("game/trinkets/") + id + ".json", trinket(id, 1, script));
    tree.put("game/trinkets/t_unique.json", trinket("t_unique", 2, "", true));
    tree.put("game/trinkets/t_myth.json", trinket("t_myth", 6, ""));
    tree.put("game/trinkets/t_tier3.json", trinket("t_tier3", 3, ""));

    tree.put("game/trainers/tr_rec.json", trainer("tr_rec", "runtest_recorder"));
    // Three trainers alike in all but their id, beside one variant each for excluded, unique and
    // refusing.
    for (const char* id : {"tr_mask_a", "tr_mask_b", "tr_mask_c"})
      tree.put(std::string("game/trainers/") + id + ".json", trainer(id, "runtest_mask_trainer"));
    tree.put("game/trainers/tr_excluded.json", trainer("tr_excluded", "runtest_mask_trainer", true));
    tree.put("game/trainers/tr_unique.json", trainer("tr_unique", "runtest_mask_trainer", false, true));
    tree.put("game/trainers/tr_refuses.json", trainer("tr_refuses", "runtest_refuses_mask"));

    Dict ev_hp = testkit::ContentTree::event("ev_hp", 1, {"starter"});
    // Two options with one script and different numbers, so the modifier a run reports shows which
    // option was picked.
    ev_hp["options"] = Dict::array({Dict{{"option_script", "runtest_hp_option"}, {"settings", {{"hp", 50}}}},
                                    Dict{{"option_script", "runtest_hp_option"}, {"settings", {{"hp", 7}}}}});
    tree.put("game/events/data/ev_hp.json", ev_hp);
    Dict ev_shop = testkit::ContentTree::event("ev_shop", 1, {"starter"});
    ev_shop["options"] =
        Dict::array({Dict{{"option_script", "runtest_shop_option"}, {"settings", {{"name", "opt_a"}}}},
                     Dict{{"option_script", "runtest_shop_option"}, {"settings", {{"name", "opt_b"}}}}});
    tree.put("game/events/data/ev_shop.json", ev_shop);
    tree.put("game/items/i_myth.json", Dict{{"kind", "item"}, {"id", "i_myth"}, {"tier", 6}});
    tree.put("game/items/i_plain.json", Dict{{"kind", "item"}, {"id", "i_plain"}, {"tier", 1}});
    // Moves the pointer into the static above. The tree itself stays where it is on the heap.
    return made;
  }();
  return *built;
}

}  // namespace

// Journal and knobs are cleared first because they are shared by the process and may still hold
// what the previous test left.
void RunWorld::SetUp() {
  journal().clear();
  knobs() = Knobs{};
  _db = &services().create<GameDatabase>(world_content().root());
  // The cast is valid because the object provided is a FakeUser. The services own it, and the
  // fixture keeps a plain pointer only to read what was marked.
  _user = static_cast<FakeUser*>(&services().provide<UserServices>(std::make_unique<FakeUser>()));
  _live = &services().create<LiveRunSource>();
}

void RunWorld::TearDown() {
  // Passives such as the stepper may still be waiting for a frame or a delay. Cancelling them
  // keeps them from resuming in the next test and writing into its journal.
  Scheduler::main().cancel_all();
  // Also drops during_shop_wait, whose function may refer to locals of the test that has just
  // ended.
  knobs() = Knobs{};
}

RunRef RunWorld::make_run() {
  RunRef run = RunData::create();
  run->trainer_id = "";
  // Both lists get their full length with empty slots, since place writes by index and does not
  // grow them.
  run->team.assign(RunData::TEAM_SIZE, nullptr);
  run->bench.assign(RunData::BENCH_SIZE, nullptr);
  return run;
}

RunRef RunWorld::make_live_run() {
  RunRef run = make_run();
  // This is the only difference from make_run: the holder now presents this run as the live one.
  _live->hold(run);
  return run;
}

MonsterRef RunWorld::monster(const std::string& species_id, int level) {
  // A test may swap in its own content after set-up; creatures come from
  // whichever database is current.
  SpeciesRef s = services().get<GameDatabase>().get_species_by_id(species_id);
  EXPECT_TRUE(s) << species_id;
  MonsterRef m = MonsterInstance::create(s);
  // A creature starts at level 1, so the default skips the call; any other value is passed on as
  // the level to reach.
  if (level != 1) m->level_up(level);
  return m;
}

// Writes the slot directly, without going through a purchase, and replaces whatever stood there.
// Bench slots are counted from BENCH_SLOT_OFFSET: slot 12 is bench[2], while slot 3 is team[3].
// The number is used as an index as it is, so the caller must keep to existing slots.
MonsterRef RunWorld::place(RunData& run, const std::string& species_id, int slot, int level) {
  MonsterRef m = monster(species_id, level);
  if (slot >= RunData::BENCH_SLOT_OFFSET) {
    run.bench[static_cast<size_t>(slot - RunData::BENCH_SLOT_OFFSET)] = m;
  } else {
    run.team[static_cast<size_t>(slot)] = m;
  }
  // Keeps the number as given, so a creature in bench[2] has slot_index 12, not 2.
  m->slot_index = slot;
  m->team_id = 0;
  return m;
}

}  // namespace kelvari::runtest
