/*
 * Checks how a run is written to a dictionary and read back, and what the reader does with old,
 * partial or malformed saves. Most tests build a small Dict, pass it through
 * RunData::from_dictionary and look at the record fields; others write the record again with
 * to_dictionary and compare it with golden text. Reading first lifts version zero saves to the
 * current form, then fills in defaults and bounds values. The fixture supplies the species and
 * item database and a fixed clock, on which the run id patterns depend.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "game/database/balance_version.h"
#include "game/run/run_save.h"
#include "game/run/run_save_fixture.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "support/nested_values.h"

namespace kelvari::savetest {
namespace {

using Ids = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compared with the written keys in this exact order, so a new save field needs an entry at the
// place where it is written. There is no balance_version here because a run whose balance is
// unknown is written without that key.
const std::vector<std::string> SAVE_KEYS = {"save_version",
                                            "display_name",
                                            "trainer_id",
                                            "trinket_ids",
                                            "used_trinket_ids",
                                            "mask_trainer_choices",
                                            "pending_mask_selection",
                                            "trinkets_ever_held",
                                            "trinkets_gained_total",
                                            "damage_dealt_total",
                                            "monsters_ever_owned",
                                            "set_id",
                                            "round",
                                            "shop_rank",
                                            "gold",
                                            "free_rerolls",
                                            "wins",
                                            "lives",
                                            "lives_lost",
                                            "team",
                                            "bench",
                                            "overflow",
                                            "shop_content",
                                            "is_shop_frozen_next_round",
                                            "pending_round_start",
                                            "has_used_second_chance",
                                            "is_endless_mode",
                                            "is_ranked",
                                            "is_curated_run",
                                            "pending_curated_shelves",
                                            "pending_trainer_options",
                                            "seed",
                                            "save_seq",
                                            "saved_at",
                                            "event_history",
                                            "pending_event_id",
                                            "queued_event_id",
                                            "pending_shop_ready_event_options",
                                            "pending_reward",
                                            "pending_battle_opponent",
                                            "searched_opponent",
                                            "searched_opponent_for",
                                            "match_request_for",
                                            "match_salt_for",
                                            "match_salt",
                                            "match_salt_used",
                                            "item_state",
                                            "blackboard",
                                            "faced_user_ids",
                                            "faced_run_ids",
                                            "faced_opponent_mmrs",
                                            "prefetched_slate",
                                            "slate_targets",
                                            "slate_prefetch_complete",
                                            "run_id",
                                            "offline_origin",
                                            "untrusted",
                                            "round_salt_for",
                                            "round_salt",
                                            "offline_trail",
                                            "battle_trail"};

// Collects keys in iteration order, which makes the key comparison a check of order too. Iterators
// are used because a plain range loop over a Dict yields values, not keys.
std::vector<std::string> keys_of(const Dict& d) {
  std::vector<std::string> out;
  for (auto it = d.begin(); it != d.end(); ++it) out.push_back(it.key());
  return out;
}

// Gives null when the slot holds an item or nothing. The run keeps ownership, so the pointer must
// not outlive it, and a slot past the end throws.
const MonsterInstance* shelf_monster(const RunData& run, size_t slot) {
  const auto* m = std::get_if<MonsterRef>(&run.shop_content.at(slot));
  return m ? m->get() : nullptr;
}

// True only for the explicit empty alternative; an item or a monster reference of any kind does
// not count as empty.
bool shelf_empty(const RunData& run, size_t slot) {
  return std::holds_alternative<std::monostate>(run.shop_content.at(slot));
}

// Dereferences the reference unchecked, so a creature that failed to load ends the test here
// instead of reading as 0.
double cooldown_speed(const MonsterRef& m) { return m->_permanent_buffs.get(Stat::COOLDOWN_SPEED); }

// An empty slot reads as an empty id, so comparing with a real species id fails cleanly instead of
// crashing.
std::string species_at(const MonsterList& list, size_t slot) { return list.at(slot) ? list.at(slot)->data->id : ""; }

using RunSave = SaveWorld;

// --- The full save. ---

TEST_F(RunSave, AFullRunIsWrittenBackByteForByteWithEveryKeyInOrder) {
  const std::string golden = read_golden("full_run_save.json");
  RunRef run = make_full_run();
  const Dict written = run->to_dictionary();
  // A missing or misplaced key shows up here by name, before the comparison of the whole text.
  EXPECT_EQ(keys_of(written), SAVE_KEYS);
  EXPECT_EQ(golden_text(written), golden);
  EXPECT_EQ(run->ledger_trail_end(), 0);
  EXPECT_TRUE(run->_active_passives.empty());  // the owner rebuilds them
}

TEST_F(RunSave, AFullRunReadsIntoTheRecordFields) {
  RunRef run = make_full_run();
  EXPECT_EQ(run->trainer_id, "ace");
  EXPECT_EQ(run->current_round, 7);
  EXPECT_EQ(run->shop_rank.get(), 3);
  EXPECT_EQ(run->vitals().lives_lost, 4);
  EXPECT_EQ(run->seeds().current_seed, 2718281828);
  // A fatal check, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(run->team.size(), 6u);
  EXPECT_EQ(species_at(run->team, 0), "sparkit");
  EXPECT_EQ(run->team[0]->level, 3);
  EXPECT_EQ(run->team[0]->get_permanent_sell_bonus(), 2);
  EXPECT_TRUE(run->team[3]->is_shiny);
  EXPECT_EQ(run->team[3]->slot_index, 3);
  // One slot number covers all three lists: team places count from 0, while bench and overflow add
  // their own offsets, so bench[1] is the bench offset plus 1.
  EXPECT_EQ(run->bench[1]->slot_index, RunData::BENCH_SLOT_OFFSET + 1);
  EXPECT_EQ(run->overflow[0]->slot_index, RunData::OVERFLOW_SLOT_OFFSET);
  ASSERT_EQ(run->shop_content.size(), 5u);
  EXPECT_EQ(std::get<ItemRef>(run->shop_content[1]), db().get_item_by_id("berry"));
  EXPECT_TRUE(shelf_empty(*run, 2));
  EXPECT_EQ(shelf_monster(*run, 4)->data->id, "brookfin");
}

TEST_F(RunSave, AFreshRecordWritesFullSlotListsAndReadsBackTheSame) {
  RunRef run = RunData::create_new();
  const Dict written = run->to_dictionary();
  // Empty places are written as empty dictionaries and not skipped, so each creature's position in
  // the list keeps its meaning.
  EXPECT_EQ(written["team"], Dict::array({Dict::object(), Dict::object(), Dict::object(), Dict::object(),
                                          Dict::object(), Dict::object()}));
  EXPECT_EQ(written["bench"].size(), 4u);
  EXPECT_EQ(written["shop_content"], Dict::array());
  Dict expected = written;
  expected["blackboard"]["max_items_per_round"] = 1;  // the reader's default item budget
  // Apart from the item budget the round trip must change nothing. A round of 0 that is present in
  // the save stays 0, although a missing round reads as 1.
  EXPECT_EQ(golden_text(RunData::from_dictionary(written)->to_dictionary()), golden_text(expected));
}

// --- Reading: defaults and the edge cases of the format. ---

TEST_F(RunSave, AnEmptyDictionaryReadsAsAPlayableDefaultRun) {
  // An empty save is not the same as a new record: it reads as round 1 and shop rank 1, where
  // create_new gives 0 for both.
  RunRef run = RunData::from_dictionary(Dict::object());
  EXPECT_EQ(run->current_round, 1);
  EXPECT_EQ(run->shop_rank.get(), 1);
  EXPECT_EQ(run->vitals().lives, 10);
  EXPECT_EQ(run->vitals().lives_lost, 0);
  EXPECT_EQ(run->trainer_id, "youngster_m");
  EXPECT_EQ(run->active_set_id, "starter");
  // A list built from a size alone holds that many null references, so this asks for six empty
  // places.
  EXPECT_EQ(run->team, MonsterList(6));
  EXPECT_EQ(run->bench, MonsterList(4));
  EXPECT_THAT(run->overflow, IsEmpty());
  EXPECT_THAT(run->shop_content, IsEmpty());
  EXPECT_EQ(run->blackboard, Dict({{"max_items_per_round", 1}}));
  // The last number is the fixture's clock in whole seconds; the middle one varies and is only
  // checked to be digits.
  EXPECT_TRUE(std::regex_match(run->run_id, std::regex("run_[0-9]+_1767225600")));
  // A missing seed is replaced by a generated one, so only its range can be checked: zero up to
  // the largest unsigned 32-bit value.
  EXPECT_GE(run->seeds().current_seed, 0);
  EXPECT_LE(run->seeds().current_seed, int64_t{0xffffffff});
  // Not a dictionary at all reads the same.
  for (const Dict& odd : {Dict(), Dict(5), Dict("save"), Dict::array({1, 2})})
    EXPECT_EQ(RunData::from_dictionary(odd)->vitals().lives, 10) << odd.dump();
}

// The cap is 10 minus the lives left, plus one when the second chance was used. With 0 lives and a
// claimed 15 lost, that gives 11 with the second chance and 10 without.
TEST_F(RunSave, LivesLostIsCappedAtWhatTheRunCanHaveLost) {
  struct Case {
    Dict save;
    int expected;
  };
  // In the last case the fraction is cut, not rounded: 5.9 becomes 5, which is under the cap of 10
  // - 4 = 6. With 12 lives the default would be -2 and is raised to 0.
  const std::vector<Case> cases = {
      {{{"lives", 0}, {"lives_lost", 15}, {"has_used_second_chance", true}}, 11},
      {{{"lives", 0}, {"lives_lost", 15}, {"has_used_second_chance", false}}, 10},
      {{{"lives", 7}}, 3},                     // default 10 - lives
      {{{"lives", 12}}, 0},                    // never below zero
      {{{"lives", 4}, {"lives_lost", 2}}, 2},  // below the cap: kept
      {{{"lives", 4}, {"lives_lost", 5.9}}, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunData::from_dictionary(c.save)->vitals().lives_lost, c.expected) << c.save.dump();
}

// The same value is given to both lists, which differ only in length: six places for the team and
// four for the bench. A dictionary key must be a whole slot number inside the list, and whatever
// does not fit is dropped without moving the other creatures.
TEST_F(RunSave, TeamAndBenchAcceptSlotKeyedDictionariesAndAreSizedExactly) {
  const Dict creature = monster("sparkit")->serialize();
  Dict seven = Dict::array();
  for (int i = 0; i < 7; ++i) seven.push_back(creature);
  struct Case {
    const char* name;
    Dict team;
    std::vector<bool> filled;
  };
  // Key 7 lies outside both lists. Key 5 fits the team but not the bench, so that case leaves the
  // bench empty. An unknown species leaves its own place empty and the creature after it stays at
  // index 1.
  const std::vector<Case> cases = {
      {"slot-keyed", Dict{{"2", creature}, {"7", creature}}, {false, false, true, false, false, false}},
      {"bad keys dropped",
       Dict{{"2x", creature}, {"-1", creature}, {"x", creature}, {"5", creature}},
       {false, false, false, false, false, true}},
      {"short list padded",
       Dict::array({creature, nullptr, Dict::object()}),
       {true, false, false, false, false, false}},
      {"long list cut", seven, {true, true, true, true, true, true}},
      {"unknown species",
       Dict::array({Dict{{"species_id", "nobody"}}, creature}),
       {false, true, false, false, false, false}},
      {"wrong kind", Dict("team"), {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    RunRef run = RunData::from_dictionary(Dict{{"team", c.team}, {"bench", c.team}});
    ASSERT_EQ(run->team.size(), 6u) << c.name;
    ASSERT_EQ(run->bench.size(), 4u) << c.name;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(run->team[i] != nullptr, c.filled[i]) << c.name << " team " << i;
    // Only the first four flags apply to the bench; the last two describe team places it does not
    // have.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(run->bench[i] != nullptr, c.filled[i]) << c.name << " bench " << i;
  }
}

// Overflow has no fixed size. Empty entries keep their places, so three entries with one creature
// give a list of three with that creature in the middle.
TEST_F(RunSave, OverflowKeepsItsLengthUpToItsBound) {
  const Dict creature = monster("brookfin")->serialize();
  RunRef run = RunData::from_dictionary(Dict{{"overflow", Dict::array({Dict::object(), creature, nullptr})}});
  ASSERT_EQ(run->overflow.size(), 3u);
  EXPECT_FALSE(run->overflow[0]);
  EXPECT_TRUE(run->overflow[1]);
  // Unlike the team and bench, overflow does not accept the slot-keyed form and reads it as empty.
  EXPECT_EQ(RunData::from_dictionary(Dict{{"overflow", Dict{{"0", creature}}}})->overflow.size(), 0u);
  Dict many = Dict::array();
  for (int i = 0; i < 1000; ++i) many.push_back(creature);
  // Entries beyond the bound are cut, so an oversized list cannot grow the record past
  // OVERFLOW_SLOTS.
  EXPECT_EQ(RunData::from_dictionary(Dict{{"overflow", many}})->overflow.size(), run_save_limits::OVERFLOW_SLOTS);
}

// A list with at least one entry always gives five slots, with the missing ones empty. An empty
// list, or a value of the wrong kind, gives no slots at all.
TEST_F(RunSave, TheShelfIsEmptyOrFiveSlotsWithUnknownItemsLeftEmpty) {
  const Dict creature = monster("emberoo")->serialize();
  // An item id missing from the database leaves its slot empty and does not shift the creature
  // after it, which stays at index 2.
  RunRef run = RunData::from_dictionary(Dict{{"shop_content", Dict::array({nullptr, "no_such_item", creature})}});
  ASSERT_EQ(run->shop_content.size(), 5u);
  EXPECT_TRUE(shelf_empty(*run, 0));
  EXPECT_TRUE(shelf_empty(*run, 1));
  EXPECT_EQ(shelf_monster(*run, 2)->data->id, "emberoo");
  EXPECT_TRUE(shelf_empty(*run, 3));
  EXPECT_TRUE(shelf_empty(*run, 4));

  EXPECT_THAT(RunData::from_dictionary(Dict{{"shop_content", Dict::array()}})->shop_content, IsEmpty());
  EXPECT_THAT(RunData::from_dictionary(Dict{{"shop_content", "berry"}})->shop_content, IsEmpty());
  // The slot-keyed form works here too, and one entry is enough to produce all five slots.
  RunRef keyed = RunData::from_dictionary(Dict{{"shop_content", Dict{{"3", "whetstone"}}}});
  ASSERT_EQ(keyed->shop_content.size(), 5u);
  EXPECT_EQ(std::get<ItemRef>(keyed->shop_content[3])->id, "whetstone");
  // The number and the nested list are neither an item id nor a creature, so slots 1 and 3 stay
  // empty. Slot 4 takes the fifth entry; the last two entries have no slot.
  RunRef seven = RunData::from_dictionary(
      Dict{{"shop_content", Dict::array({"berry", 4, true, Dict::array(), "berry", "berry", "whetstone"})}});
  ASSERT_EQ(seven->shop_content.size(), 5u);  // entries past the fifth are ignored
  EXPECT_TRUE(shelf_empty(*seven, 1));
  EXPECT_TRUE(shelf_empty(*seven, 3));
  EXPECT_EQ(std::get<ItemRef>(seven->shop_content[4])->id, "berry");
}

// For metal_bat, tempo_charm and ancient_plume, the held and used lists together may keep one
// copy. A copy in the used list wins and removes those still held; otherwise the last one in the
// list stays, so tempo_charm, crown, tempo_charm becomes crown, tempo_charm.
TEST_F(RunSave, LateUniqueTrinketsKeepOneCopyPreferringTheUsedList) {
  struct Case {
    Ids held, used, expected_held, expected_used;
  };
  const std::vector<Case> cases = {
      {{"metal_bat", "metal_bat"}, {"metal_bat"}, {}, {"metal_bat"}},
      {{"tempo_charm", "crown", "tempo_charm"}, {}, {"crown", "tempo_charm"}, {}},
      {{}, {"ancient_plume", "crown", "ancient_plume"}, {}, {"crown", "ancient_plume"}},
      {{"ancient_plume", "lantern"}, {}, {"ancient_plume", "lantern"}, {}},  // a single copy stays put
      {{"crown", "crown"}, {"crown"}, {"crown", "crown"}, {"crown"}},        // other trinkets are not touched
      {{"tempo_charm"}, {"metal_bat", "tempo_charm"}, {}, {"metal_bat", "tempo_charm"}},
  };
  for (const Case& c : cases) {
    RunRef run = RunData::from_dictionary(Dict{{"trinket_ids", c.held}, {"used_trinket_ids", c.used}});
    EXPECT_EQ(run->trinkets().held, c.expected_held);
    EXPECT_EQ(run->trinkets().used, c.expected_used);
    EXPECT_EQ(run->trinkets().ever_held, c.held);  // the default is the list as read, before the trim
    // Also counted before the trim: in the first case two copies were held, so the total is 2
    // although the held list ends up empty.
    EXPECT_EQ(run->trinkets().gained_total, static_cast<int>(c.held.size()));
  }
}

TEST_F(RunSave, ConvertedTextAndFlagFieldsAndTheSeed) {
  // These text fields take whole numbers and booleans as their written form, but a fraction such
  // as 4.5 is refused. Containers of the wrong kind become empty ones of the right kind: the list
  // for searched_opponent reads as an empty dictionary, the dictionary for offline_trail as an
  // empty list.
  const Dict save = Dict::parse(R"({"searched_opponent_for": 12, "match_salt": true, "round_salt": 4.5,
      "offline_origin": 1, "untrusted": 0.0, "is_ranked": 1, "searched_opponent": [1],
      "offline_trail": {"rounds": []}, "seed": 5.0, "run_id": ""})");
  RunRef run = RunData::from_dictionary(save);
  EXPECT_EQ(run->searched_opponent_for, "12");
  EXPECT_EQ(run->seeds().match_salt, "true");
  EXPECT_EQ(run->seeds().round_salt, "");
  // This flag and untrusted also accept numbers, with zero as false and 1 as true, unlike
  // is_ranked below.
  EXPECT_TRUE(run->offline_origin);
  EXPECT_FALSE(run->untrusted);
  EXPECT_FALSE(run->is_ranked);  // plain flags take only true or false
  EXPECT_EQ(run->searched_opponent, Dict::object());
  EXPECT_EQ(run->offline_trail, Dict::array());
  // A floating-point value without a fraction is accepted as a whole number.
  EXPECT_EQ(run->seeds().current_seed, 5);
  // An empty id counts as missing, and a new one is generated.
  EXPECT_FALSE(run->run_id.empty());
}

// --- Migration. ---

TEST_F(RunSave, VersionZeroSavesTurnTheCooldownSpeedMultiplierIntoABonus) {
  // Version zero stored a multiplier m for cooldown speed; the current form stores the bonus 1 / m
  // - 1. A multiplier of 0.5 becomes 1.0, and one of 2 becomes -0.5, so slowing values turn
  // negative.
  RunRef run = RunData::from_dictionary(parse_golden("v0_save.json"));
  EXPECT_DOUBLE_EQ(cooldown_speed(run->team[0]), 1.0);   // 1 / 0.5 - 1
  EXPECT_DOUBLE_EQ(cooldown_speed(run->team[1]), 0.25);  // list form, index 10
  EXPECT_DOUBLE_EQ(cooldown_speed(run->team[2]), 0.0);   // 0 is not a multiplier
  EXPECT_DOUBLE_EQ(cooldown_speed(run->bench[1]), 2.0);  // slot-keyed collections are not migrated
  EXPECT_DOUBLE_EQ(cooldown_speed(run->overflow[0]), -0.5);
  EXPECT_DOUBLE_EQ(shelf_monster(*run, 0)->_permanent_buffs.get(Stat::COOLDOWN_SPEED), 3.0);
  // The duplicate trinket rule applies to old saves in the same read, leaving the one metal_bat in
  // the used list.
  EXPECT_THAT(run->trinkets().held, IsEmpty());
  EXPECT_THAT(run->trinkets().used, ElementsAre("metal_bat"));
  expect_golden("v0_save_migrated.json", golden_text(run->to_dictionary()));

  // Written back at the current version, the save is never migrated again.
  RunRef again = RunData::from_dictionary(run->to_dictionary());
  // A second conversion would turn 1.0 into 1 / 1 - 1 = 0.0, so the unchanged value shows that the
  // written version was respected.
  EXPECT_DOUBLE_EQ(cooldown_speed(again->team[0]), 1.0);
}

TEST_F(RunSave, MigrationTouchesOnlyPositiveNumbersAtTheCooldownSpeedPlace) {
  // Only the first team entry qualifies. The others hold text in place of a number, a list of ten
  // values that ends at index 9, a negative number, something that is not a dictionary, and a
  // value under a different key.
  Dict data = Dict::parse(R"({
    "team": [{"perm_buffs": {"10": 0.5}}, {"perm_buffs": {"10": "0.5"}}, {"perm_buffs": [0,0,0,0,0,0,0,0,0,0]},
             {"perm_buffs": {"10": -2}}, "not a creature", {"perm_buffs": {"1": 0.5}}],
    "bench": {"0": {"perm_buffs": {"10": 0.5}}},
    "gold": 3})");
  // Migration edits the dictionary in place, so a copy is needed to compare against.
  const Dict before = data;
  RunData::_migrate_save(data);
  EXPECT_DOUBLE_EQ(data["team"][0]["perm_buffs"]["10"].get<double>(), 1.0);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(data["team"][i], before["team"][i]) << i;
  // The bench holds the same 0.5 as the first team entry but is slot-keyed, so it stays as it was.
  EXPECT_EQ(data["bench"], before["bench"]);
  EXPECT_EQ(data["gold"], 3);

  // With save_version 1 the stored 0.5 is already a bonus and must stay 0.5; under version zero it
  // would become 1.0.
  const Dict current = Dict{{"save_version", 1},
                            {"team", Dict::array({Dict{{"species_id", "sparkit"}, {"perm_buffs", {{"10", 0.5}}}}})}};
  EXPECT_DOUBLE_EQ(cooldown_speed(RunData::from_dictionary(current)->team[0]), 0.5);
}

// --- New records and run ids. ---

TEST_F(RunSave, ANewRecordStartsBeforeItsFirstRound) {
  RunRef run = RunData::create_new();
  EXPECT_TRUE(std::regex_match(run->run_id, std::regex("run_[0-9]+_1767225600")));
  EXPECT_EQ(run->trainer_id, "");
  // Round 0 and rank 0 go together with pending_round_start: no round has begun yet.
  EXPECT_EQ(run->current_round, 0);
  EXPECT_EQ(run->shop_rank.get(), 0);
  EXPECT_EQ(run->vitals().lives, 10);
  EXPECT_EQ(run->team, MonsterList(6));
  EXPECT_EQ(run->bench, MonsterList(4));
  EXPECT_TRUE(run->pending_round_start);
  // The item budget is absent here because the reader supplies it, not the creation of a record.
  EXPECT_EQ(run->blackboard, Dict::object());
  EXPECT_EQ(run->pending_reward, Dict::object());
  _os->now = NOW + 0.75;  // whole seconds only
  // Rounding the clock to the nearest second would end the id in 1767225601.
  EXPECT_TRUE(std::regex_match(RunData::_generate_run_id(), std::regex("run_[0-9]+_1767225600")));
}

// A server replays a run's battles only under the balance the run was played
// under, so the save carries it; a save from before the field reads as unknown
// and is written back without it.
TEST_F(RunSave, TheBalanceTheRunIsPlayedUnderTravelsWithTheSave) {
  RunRef fresh = RunData::create_new();
  EXPECT_EQ(fresh->balance_version, BALANCE_VERSION);
  EXPECT_EQ(fresh->to_dictionary()["balance_version"], BALANCE_VERSION);
  // A full deep copy must carry the version too, or the copy would claim an unknown balance.
  EXPECT_EQ(fresh->duplicate_deep(RunData::CopyMode::FULL)->balance_version, BALANCE_VERSION);

  struct Case {
    const char* what;
    Dict saved;  // nullptr leaves the field out
    int64_t read;
  };
  // The text 28 is not converted to a number. The earlier balance is a real version only while
  // BALANCE_VERSION is at least 1, since a negative number reads as unknown.
  const Case cases[] = {
      {"an old save without the field", nullptr, RunData::UNKNOWN_BALANCE},
      {"this game's balance", BALANCE_VERSION, BALANCE_VERSION},
      {"an earlier balance", BALANCE_VERSION - 1, BALANCE_VERSION - 1},
      {"a text", "28", RunData::UNKNOWN_BALANCE},
      {"below zero", -4, RunData::UNKNOWN_BALANCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a complete save, so the balance field is the only thing that differs.
    Dict data = fresh->to_dictionary();
    // Erased first because a new record writes the field itself; without this the null case would
    // still contain it.
    data.erase("balance_version");
    if (!c.saved.is_null()) data["balance_version"] = c.saved;
    RunRef run = RunData::from_dictionary(data);
    EXPECT_EQ(run->balance_version, c.read);
    const Dict written = run->to_dictionary();
    if (c.read == RunData::UNKNOWN_BALANCE)
      EXPECT_FALSE(written.contains("balance_version")) << "an unknown balance is never written as a version";
    else
      EXPECT_EQ(written["balance_version"], c.read);
  }
}

// --- Hostile input: the same reader takes edited saves and strangers' boards. ---

int depth_of(const Dict& v) {
  // A plain value has depth 0 and an empty container depth 1, so a list holding a list of numbers
  // has depth 2. For dictionaries the loop visits the values.
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const Dict& e : v) deepest = std::max(deepest, depth_of(e));
  return deepest + 1;
}

// Two rules apply to numbers. NaN and infinity count as missing, so gold reads as 0, round as 1
// and lives as 10. A finite number that is too large is held at its limit, so 1e300 wins become
// MAX_ROUND.
TEST_F(RunSave, HostileValuesAreBoundedBeforeTheRecordIsUsed) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Crown is not one of the trinkets limited to a single copy, so the length of the held list is
  // decided by the TRINKETS bound alone.
  Dict many_ids = Dict::array();
  for (int i = 0; i < 10000; ++i) many_ids.push_back("crown");
  Dict board = Dict::array();
  // Checks two bounds at once: the number of entries against the list sizes, and the level against
  // MAX_LEVEL.
  for (int i = 0; i < 100; ++i) board.push_back(Dict{{"species_id", "sparkit"}, {"level", 9999}});

  Dict save = Dict::object();
  save["gold"] = nan;
  save["round"] = inf;
  save["wins"] = 1e300;
  save["lives"] = -inf;
  save["seed"] = nan;
  save["saved_at"] = -5;
  save["damage_dealt_total"] = 1e300;
  // An overlong name is dropped, not shortened, and reads as empty. The overlong trainer_id below
  // likewise falls back to the default trainer.
  save["display_name"] = std::string(100000, 'x');
  save["trainer_id"] = std::string(65, 'a');
  save["trinket_ids"] = many_ids;
  // Empty text, a number, null and overlong text are all dropped, leaving crown. The number is not
  // turned into text here, unlike in fields such as searched_opponent_for.
  save["used_trinket_ids"] = Dict::array({"", 7, nullptr, std::string(100, 'z'), "crown"});
  // Entries that are not finite are removed, while 2.5e18 stays in the list at MAX_AMOUNT, so four
  // entries become two.
  save["faced_opponent_mmrs"] = Dict::array({nan, 1500, inf, 2.5e18});
  save["team"] = board;
  save["bench"] = board;
  // Three fates in one dictionary: nesting is cut to the allowed depth, the NaN entry disappears
  // together with its key, and the ordinary number is kept.
  save["blackboard"] = Dict{{"deep", testkit::nested_value(200, true)}, {"bad", nan}, {"ok", 2}};
  save["pending_battle_opponent"] = Dict{{"deep", testkit::nested_value(200, true)}};

  RunRef run = RunData::from_dictionary(save);
  EXPECT_EQ(run->gold, 0);
  EXPECT_EQ(run->current_round, 1);
  EXPECT_EQ(run->current_wins, run_save_limits::MAX_ROUND);
  EXPECT_EQ(run->vitals().lives, 10);
  // NaN is no seed, so one is generated and only its sign can be checked.
  EXPECT_GE(run->seeds().current_seed, 0);
  EXPECT_EQ(run->saved_at, 0);
  EXPECT_EQ(run->damage_dealt_total, run_save_limits::MAX_WIDE);
  EXPECT_EQ(run->display_name, "");
  EXPECT_EQ(run->trainer_id, "youngster_m");
  EXPECT_EQ(run->trinkets().held.size(), run_save_limits::TRINKETS);
  EXPECT_THAT(run->trinkets().used, ElementsAre("crown"));
  EXPECT_THAT(run->faced_opponent_mmrs, ElementsAre(1500, run_save_limits::MAX_AMOUNT));
  // Each reference is used unchecked, which relies on the hundred entries having filled all six
  // team places.
  for (const MonsterRef& m : run->team) EXPECT_EQ(m->level, MonsterInstance::MAX_LEVEL);
  EXPECT_EQ(run->bench.size(), 4u);
  EXPECT_LE(depth_of(run->blackboard), run_save_limits::BLACKBOARD_DICT.max_depth);
  EXPECT_FALSE(dict_has(run->blackboard, "bad"));
  EXPECT_EQ(dict_int(run->blackboard, "ok"), 2);
  EXPECT_LE(depth_of(run->pending_battle_opponent), run_save_limits::OPPONENT_DICT.max_depth);
  Dict reparsed;
  // JSON has no form for NaN or infinity, so parsing the written text again shows that what was
  // kept can be stored and read.
  EXPECT_TRUE(parse_json(to_json(run->to_dictionary()), reparsed));

  // The furthest round a save may claim still has a health in range.
  RunRef late = RunData::from_dictionary(Dict{{"round", 1e12}});
  // Finite but far too large, so the round is held at MAX_ROUND instead of falling back to 1.
  EXPECT_EQ(late->current_round, run_save_limits::MAX_ROUND);
  // Health depends on the round, so the largest round allowed must still give a positive value and
  // not overflow.
  EXPECT_GT(late->player_hp(), 0);
}

}  // namespace
}  // namespace kelvari::savetest
