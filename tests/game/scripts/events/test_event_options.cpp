// The shipped event records and their option kinds on the shipped content:
// what each card says and targets, what each option does to a live run
// through resolve_event_choice, what survives a reload, and how the content
// checker holds the authored settings to the content.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_keys.h"
#include "game/run/run_trinkets.h"
#include "game/run/test_run_manager_fixture.h"
#include "game/scripts/events/event_options.h"

namespace kelvari {
namespace {

using Board = std::vector<std::pair<std::string, int>>;

// Fixture that plays shipped event options on the run manager's live run. A test lays out
// creatures, resolves an option by event id and index, and then reads the run; reload() and
// shop_ready() stand for quitting and for the next shop opening.
class EventPlay : public rmtest::RunManagerTest {
 protected:
  void SetUp() override {
    RunManagerTest::SetUp();
    _db = &services().create<GameDatabase>();
    Translation::instance().load();
    // This cache is reset by a static call and so is not tied to one instance; resetting it here
    // keeps types cached by an earlier test from reaching this one.
    MonsterInstance::reset_wildcard_type_cache();
  }

  // Looks the run up on every call because reload() and start_new_run() can put another one in
  // place. A reference kept across either would still mean the old run.
  RunData& run() { return *_rm->data(); }
  void clear_board() {
    // Empties the slots but keeps the lists at their length, since set_team() and the tests write
    // to team[i] and bench[i] directly.
    for (MonsterList* list : {&run().team, &run().bench}) std::fill(list->begin(), list->end(), nullptr);
    run().overflow.clear();
  }
  // Fills the team from slot 0 and leaves the bench and overflow empty, so bench creatures have to
  // be placed after this call. The board must not have more entries than the team has slots.
  void set_team(const std::vector<std::pair<std::string, int>>& board) {
    clear_board();
    for (size_t i = 0; i < board.size(); ++i) run().team[i] = monster(board[i].first, board[i].second);
    // Slots were written behind the manager's back, so the indices have to be brought up to date
    // before an option runs.
    _rm->_update_monster_indices();
  }
  // The order is team, bench, overflow, with empty slots skipped. Tests rely on it: with one
  // creature on the team, an arrival on the bench is owned()[1].
  std::vector<MonsterRef> owned() {
    std::vector<MonsterRef> out;
    for (const MonsterList* list : {&run().team, &run().bench, &run().overflow})
      for (const MonsterRef& m : *list)
        if (m) out.push_back(m);
    return out;
  }
  // Resolves option `index` of event `id` as the event screen would.
  void choose(const std::string& id, int index, const MonsterRef& target = nullptr) {
    // The index alone does not say which event is meant, so the pending id has to be set before
    // the choice is resolved.
    run().pending_event_id = id;
    _rm->resolve_event_choice(index, target);
  }
  // Builds a shipped option without applying it, for tests that only ask what it shows. An unknown
  // event records a failure and gives null; an index past the end gives null.
  std::shared_ptr<EventOption> option_of(const std::string& id, size_t index) {
    const EventRef e = _db->get_event_by_id(id);
    EXPECT_TRUE(e) << id;
    if (!e || index >= e->options.size()) return nullptr;
    return EventOption::make(e->options[index].option_script, e->options[index].settings);
  }
  // Takes settings directly, so a test can try combinations that no event has to contain.
  std::shared_ptr<EventOption> make(const std::string& script, const Dict& settings = Dict::object()) {
    auto o = EventOption::make(script, settings);
    EXPECT_TRUE(o) << script;
    return o;
  }
  // Sends the run through its saved form and back. Creature handles taken before this call belong
  // to the old run, so tests call owned() again afterwards.
  void reload() {
    const Dict saved = run().to_dictionary();
    const RunRef copy = RunData::from_dictionary(saved);
    // Done before set_data(), so the manager never holds a copy whose passives have not been
    // rebuilt.
    copy->_rebuild_active_passives();
    _rm->set_data(copy);
  }
  // The notification runs as a detached task, so the main scheduler is run here to give it time to
  // finish before the test checks the result.
  void shop_ready() {
    run().notify_shop_ready().detach();
    Scheduler::main().run_for(1.0, 30);
  }
};

// Each name must be registered, and each event set must use as many distinct kinds as this list
// holds. A new kind therefore needs an entry here and an event option in both sets.
const std::vector<std::string> KINDS = {"add_type_and_buff_option",
                                        "add_type_option",
                                        "buffed_monster_option",
                                        "foreign_monster_option",
                                        "gift_trinket_option",
                                        "gold_option",
                                        "hp_option",
                                        "level_up_option",
                                        "level_up_weak_option",
                                        "make_shiny_option",
                                        "monster_option",
                                        "multi_reward_option",
                                        "random_monster_option",
                                        "recombobulator_option",
                                        "shop_rank_up_option",
                                        "trinket_option"};

// The scripts of every option and nested option of the event.
void collect_scripts(const Dict& entry, std::vector<std::pair<std::string, Dict>>& out) {
  // Adds the entry itself before its parts, so a combined option counts as a kind of its own next
  // to what it contains. An entry with no nested options ends the recursion.
  out.emplace_back(dict_str(entry, "option_script"), dict_object(entry, "settings"));
  for (const Dict& part : dict_array(dict_object(entry, "settings"), "options")) collect_scripts(part, out);
}

TEST_F(EventPlay, ShippedEventsCoverEveryKindTrinketAndEventCreatureAndReadAsFinishedText) {
  for (const std::string& kind : KINDS) EXPECT_TRUE(EventOptionRegistry::instance().contains(kind)) << kind;
  std::set<std::string> exclusive_trinkets;
  // A trinket that belongs to no set counts as exclusive to events, and below each one must be
  // granted by some option in both event sets.
  for (const TrinketRef& t : _db->trinkets_db)
    if (t->sets.empty()) exclusive_trinkets.insert(t->id);
  EXPECT_GE(exclusive_trinkets.size(), 12u);

  // The collections start empty for each set, so one set cannot cover for a kind, tier or trinket
  // that the other lacks.
  for (const std::string set : {"starter", "harune"}) {
    std::set<std::string> kinds, trinkets, species;
    std::set<int> tiers;
    for (const EventRef& e : _db->events_db) {
      if (!e->is_in_set(set)) continue;
      tiers.insert(e->tier);
      for (const EventOptionData& data : e->options) {
        std::vector<std::pair<std::string, Dict>> scripts;
        // Wraps the top-level option in the same shape as a nested one, so a single recursive
        // function handles both.
        collect_scripts(Dict{{"option_script", data.option_script}, {"settings", data.settings}}, scripts);
        for (const auto& [script, settings] : scripts) {
          kinds.insert(script);
          if (script == "trinket_option") trinkets.insert(dict_str(settings, "trinket"));
          if (script == "monster_option" || script == "buffed_monster_option")
            species.insert(dict_str(settings, "species"));
          // A random draw names no species in its settings, so a tier 3 draw is counted as the way
          // to get wishwash. A missing tier reads as 1 and does not count.
          if (script == "random_monster_option" && dict_int(settings, "tier", 1) == 3) species.insert("wishwash");
        }
        auto option = EventOption::make(data.option_script, data.settings);
        ASSERT_TRUE(option) << e->id;
        const std::string card = option->description();
        EXPECT_FALSE(option->flavor_description().empty()) << e->id;
        EXPECT_FALSE(option->effect_description().empty()) << e->id << " " << data.option_script;
        // A brace left in the text means a placeholder was not filled in, and "event." on the next
        // check means a translation key is showing instead of its text.
        EXPECT_EQ(card.find('{'), std::string::npos) << e->id << ": " << card;
        EXPECT_EQ(card.find("event."), std::string::npos) << e->id << ": " << card;
      }
    }
    // Compares only the number of kinds, so a kind used by an event but absent from KINDS upsets
    // the match as well.
    EXPECT_EQ(kinds.size(), KINDS.size()) << set;
    // The rounds draw events of tiers 1 to 3 (before rounds 3, 6 and 9).
    EXPECT_EQ(tiers, (std::set<int>{1, 2, 3})) << set;
    for (const std::string& id : exclusive_trinkets) EXPECT_TRUE(trinkets.count(id)) << set << " never grants " << id;
    for (const std::string id : {"dragon_egg", "ignit", "talonite", "wishwash"})
      EXPECT_TRUE(species.count(id)) << set << " never hands out " << id;
  }
  for (const std::string id : {"dragons_nest", "pond_fairy", "dragon_tamer", "genius_inventor", "second_chance"})
    EXPECT_TRUE(_db->get_event_by_id(id)) << id;
}

// Feeds sound and broken settings to check_settings() and looks for the expected words among the
// reported problems. Nested problems carry a zero-based path: the bad trinket in the second part
// is reported under 'options[1]'.
TEST_F(EventPlay, TheCheckerHoldsSettingsToTheContentNestedOnesIncluded) {
  struct Case {
    const char* script;
    Dict settings;
    const char* expected;  // "" when the settings are sound
  };
  const std::vector<Case> cases = {
      {"monster_option", Dict{{"species", "dragon_egg"}}, ""},
      {"monster_option", Dict{{"species", "nobody"}}, "unknown species 'nobody'"},
      {"monster_option", Dict::object(), "'species' is missing"},
      {"monster_option", Dict{{"species", "panbud"}, {"level", 3}}, "evolving"},
      {"monster_option", Dict{{"species", "panbud"}, {"level", 2}}, ""},
      {"trinket_option", Dict{{"trinket", "meteorite"}}, ""},
      {"trinket_option", Dict{{"trinket", "moon_rock"}}, "unknown trinket 'moon_rock'"},
      {"add_type_option", Dict{{"type_to_give", "plasma"}}, "unknown type 'plasma'"},
      {"random_monster_option", Dict{{"tier", 7}}, "'tier'"},
      {"buffed_monster_option", Dict{{"species", "boomagon"}, {"stat_type", 12}}, "'stat_type'"},
      {"multi_reward_option",
       Dict{{"options",
             Dict::array({Dict{{"option_script", "gold_option"}, {"settings", Dict{{"gold_gain", 5}}}},
                          Dict{{"option_script", "trinket_option"}, {"settings", Dict{{"trinket", "moon_rock"}}}}})}},
       "'options[1]' 'trinket' names unknown trinket 'moon_rock'"},
      {"multi_reward_option", Dict{{"options", Dict::array({Dict{{"option_script", "nothing_option"}}})}},
       "unregistered option 'nothing_option'"},
      {"multi_reward_option",
       Dict{{"options", Dict::array({Dict{{"option_script", "recombobulator_option"}},
                                     Dict{{"option_script", "recombobulator_option"}}})}},
       "more than one option that waits"},
  };
  for (const Case& c : cases) {
    auto option = make(c.script, c.settings);
    ASSERT_TRUE(option);
    std::vector<std::string> problems;
    option->check_settings(*_db, problems);
    // An option may report several problems, so they are joined and the expected text may appear
    // in any of them.
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    // Sound settings need their own branch: searching for an empty string succeeds in any text, so
    // the check below would pass even with problems reported.
    if (std::string(c.expected).empty())
      EXPECT_TRUE(problems.empty()) << c.script << ": " << all;
    else
      EXPECT_NE(all.find(c.expected), std::string::npos) << c.script << ": " << all;
  }
}

// Checks two separate answers: whether an option asks for a target, and whether it accepts a given
// one. Gold asks for none yet accepts any creature offered here, while a combined option asks as
// soon as one part does.
TEST_F(EventPlay, TargetRulesOfTheTargetedKinds) {
  started();
  const MonsterRef level1 = monster("panbud", 1), level2 = monster("magmite", 2), level4 = monster("magmite", 4);
  const MonsterRef shiny = monster("magmite", 1);
  shiny->set_shiny(true);
  struct Case {
    const char* script;
    Dict settings;
    MonsterRef target;
    bool needs_target;
    bool valid;
  };
  // The two combined cases differ only in the target. The weak level-up part wants level 1, so the
  // level 2 creature is refused for the whole option and the level 1 creature is accepted.
  const std::vector<Case> cases = {
      {"level_up_weak_option", Dict{{"target_level", 1}}, level1, true, true},
      {"level_up_weak_option", Dict{{"target_level", 1}}, level2, true, false},
      {"level_up_weak_option", Dict{{"target_level", 2}}, level2, true, true},
      {"level_up_option", Dict::object(), level2, true, true},
      {"level_up_option", Dict::object(), level4, true, false},
      {"make_shiny_option", Dict::object(), level1, true, true},
      {"make_shiny_option", Dict::object(), shiny, true, false},
      {"add_type_option", Dict{{"type_to_give", "fire"}}, level1, true, true},
      {"add_type_option", Dict::object(), level1, true, false},
      {"gold_option", Dict::object(), level1, false, true},
      {"multi_reward_option",
       Dict{{"options",
             Dict::array({Dict{{"option_script", "gold_option"}},
                          Dict{{"option_script", "level_up_weak_option"}, {"settings", Dict{{"target_level", 1}}}}})}},
       level2, true, false},
      {"multi_reward_option",
       Dict{{"options",
             Dict::array({Dict{{"option_script", "gold_option"}},
                          Dict{{"option_script", "level_up_weak_option"}, {"settings", Dict{{"target_level", 1}}}}})}},
       level1, true, true},
  };
  for (const Case& c : cases) {
    auto option = make(c.script, c.settings);
    EXPECT_EQ(option->requires_target(), c.needs_target) << c.script;
    EXPECT_EQ(option->is_valid_target(*c.target), c.valid) << c.script << " on level " << c.target->level;
  }
}

// A reference holds one of three alternatives, so the held type is asserted before std::get, which
// throws on a mismatch.
TEST_F(EventPlay, ReferencesAreACreatureATrinketOrNothing) {
  started();
  auto egg = option_of("dragons_nest", 0);
  EventReference r = egg->get_reference();
  ASSERT_TRUE(std::holds_alternative<MonsterRef>(r));
  EXPECT_EQ(std::get<MonsterRef>(r)->data->id, "dragon_egg");
  r = option_of("pond_fairy", 2)->get_reference();
  ASSERT_TRUE(std::holds_alternative<TrinketRef>(r));
  EXPECT_EQ(std::get<TrinketRef>(r)->id, "dryads_charm");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(option_of("dragons_nest", 1)->get_reference()));
  // Combined options show their first part that has a reference.
  auto multi =
      make("multi_reward_option", Dict{{"options", Dict::array({Dict{{"option_script", "gold_option"}},
                                                                Dict{{"option_script", "trinket_option"},
                                                                     {"settings", Dict{{"trinket", "meteorite"}}}}})}});
  r = multi->get_reference();
  ASSERT_TRUE(std::holds_alternative<TrinketRef>(r));
  EXPECT_EQ(std::get<TrinketRef>(r)->id, "meteorite");
  // The parts' effect texts are joined with a comma, so finding one shows that more than the first
  // part is described.
  EXPECT_NE(multi->effect_description().find(", "), std::string::npos);
}

// Plays eight choices in a row on one run, so each check builds on the state left by the earlier
// ones. Gold and shop rank are read just before the choice that changes them.
TEST_F(EventPlay, SimpleRewardsThroughTheRunManager) {
  started();
  set_team({{"magmite", 1}, {"panbud", 1}});
  const int gold = run().gold;
  choose("wandering_merchant", 0);
  EXPECT_EQ(run().gold, gold + 25);
  const int rank = run().shop_rank;
  choose("wandering_merchant", 2);
  EXPECT_EQ(run().shop_rank, rank + 1);
  choose("wandering_merchant", 1);
  EXPECT_TRUE(std::count(run().trinkets().held.begin(), run().trinkets().held.end(), "gold_bar"));

  const MonsterRef panbud = run().team[1];
  choose("berry_grove", 0, panbud);
  EXPECT_TRUE(panbud->has_type("grass"));
  // The creature is new and has no earlier buffs, so the stored value is exactly what this option
  // gave.
  EXPECT_DOUBLE_EQ(panbud->_permanent_buffs.get(Stat::DAMAGE), 6.0);
  choose("painters_studio", 1, panbud);
  EXPECT_TRUE(panbud->has_type("water"));

  const MonsterRef magmite = run().team[0];
  choose("training_dojo", 0, magmite);
  EXPECT_EQ(magmite->level, 2);
  // The first visit raised magmite from 1 to 2, which this option no longer accepts, so the level
  // has to stay at 2.
  choose("training_dojo", 0, magmite);  // a stray pick the screen would refuse
  EXPECT_EQ(magmite->level, 2);
  choose("falling_star", 1, magmite);
  EXPECT_TRUE(magmite->is_shiny);
  // Three merchant visits, the grove, the studio, two dojo visits and the star make eight. The
  // refused dojo pick is recorded too.
  EXPECT_EQ(run().event_history.size(), 8u);
}

// Checks the bonus right after the choice and again after a reload. A reload that lost it would
// show the old health, and one that applied it twice would show 600 more instead of 300.
TEST_F(EventPlay, MaxHpOfTheChosenOptionCountsAtOnceAndAfterEveryReload) {
  started();
  const int64_t before = run().player_hp();
  choose("dragons_nest", 2);
  EXPECT_EQ(run().player_hp(), before + 300);
  reload();
  EXPECT_EQ(run().player_hp(), before + 300);
  // A combined option sums its parts' health and keeps its other parts.
  const int gold = run().gold;
  choose("mystic_spring", 0);
  // The total is measured from the start: 300 from the first choice and 300 summed from the parts
  // of this one.
  EXPECT_EQ(run().player_hp(), before + 600);
  EXPECT_EQ(run().gold, gold + 20);
  reload();
  EXPECT_EQ(run().player_hp(), before + 600);
}

TEST_F(EventPlay, FixedCreaturesKeepTheirLevelWithoutTheLevelUpStep) {
  started();
  // Removes the creatures the run started with, so owned()[0] is the one handed out.
  clear_board();
  choose("ancient_ruins", 1);
  ASSERT_EQ(owned().size(), 1u);
  EXPECT_EQ(owned()[0]->data->id, "talonite");
  EXPECT_EQ(owned()[0]->level, 2);
  choose("dragons_nest", 0);
  EXPECT_EQ(owned().size(), 2u);
}

// Three creatures leave team slot 3 as the first free one, and the bench is filled with four. The
// newcomer needs a bench slot, so an older bench creature has to move to the team.
TEST_F(EventPlay, ABenchArrivalOnAFullBenchMovesUpTheLastCreatureOfAnotherSpecies) {
  started();
  set_team({{"magmite", 1}, {"panbud", 1}, {"guardiant", 1}});
  // The last bench creature is of the arriving species (at another level, so
  // nothing merges): the one before it moves up.
  const Board bench = {{"scorchimp", 1}, {"dribblet", 1}, {"joltail", 1}, {"boomagon", 2}};
  // Comes after set_team(), which would otherwise empty the bench again, and is followed by its
  // own index update.
  for (size_t i = 0; i < bench.size(); ++i) run().bench[i] = monster(bench[i].first, bench[i].second);
  _rm->_update_monster_indices();
  // Keeps the handle of joltail, so the check below proves that this very creature moved and not
  // an equal copy.
  const MonsterRef moved = run().bench[2];
  choose("hatchery", 1);
  EXPECT_EQ(run().team[3], moved);
  // The newcomer takes the slot joltail left. Level 1 and the damage buff of 15 tell it apart from
  // the level 2 boomagon, which stays in slot 3.
  ASSERT_TRUE(run().bench[2]);
  EXPECT_EQ(run().bench[2]->data->id, "boomagon");
  EXPECT_EQ(run().bench[2]->level, 1);
  EXPECT_DOUBLE_EQ(run().bench[2]->_permanent_buffs.get(Stat::DAMAGE), 15.0);
  EXPECT_EQ(run().bench[3]->level, 2);
}

// Draws many times from four candidates and compares how often each comes up with the share its
// type should have on the given team.
TEST_F(EventPlay, TailoredSpeciesFollowTheTeamsTypes) {
  started();
  const std::vector<SpeciesRef> candidates = {_db->get_species_by_id("magmite"), _db->get_species_by_id("dribblet"),
                                              _db->get_species_by_id("panbud"), _db->get_species_by_id("joltail")};
  struct Case {
    std::vector<std::pair<std::string, int>> team;
    std::map<std::string, double> expected_share;  // species id -> share of draws
  };
  const std::vector<Case> cases = {
      // Two types: each weighs the same, whatever the counts.
      {{{"magmite", 1}, {"scorchimp", 1}, {"magmite", 1}, {"dribblet", 1}}, {{"magmite", 0.5}, {"dribblet", 0.5}}},
      // Three types: by count (3 fire, 1 water, 1 grass).
      {{{"magmite", 1}, {"scorchimp", 1}, {"magmite", 1}, {"dribblet", 1}, {"panbud", 1}},
       {{"magmite", 0.6}, {"dribblet", 0.2}, {"panbud", 0.2}}},
      // One type: types are ignored.
      {{{"magmite", 1}, {"scorchimp", 1}},
       {{"magmite", 0.25}, {"dribblet", 0.25}, {"panbud", 0.25}, {"joltail", 0.25}}},
  };
  constexpr int DRAWS = 4000;
  for (const Case& c : cases) {
    set_team(c.team);
    std::map<std::string, int> seen;
    // Each case starts from the same fixed seed, so the counts repeat exactly from run to run.
    Pcg32 rng(7);
    for (int i = 0; i < DRAWS; ++i) seen[event_rules::pick_tailored_species(candidates, run(), rng)->id] += 1;
    // With 4000 draws a share of 0.5 has a standard deviation of about 0.008, so 0.04 is a wide
    // margin. It still tells the rules apart: weighing the first team by count would give fire
    // 0.75, not 0.5.
    for (const auto& [id, share] : c.expected_share)
      EXPECT_NEAR(seen[id] / static_cast<double>(DRAWS), share, 0.04) << id;
    // The expected species must account for all the draws, which proves that a candidate left out
    // of the shares, such as joltail for the first two teams, was never picked.
    int total = 0;
    for (const auto& [id, share] : c.expected_share) total += seen[id];
    EXPECT_EQ(total, DRAWS);
  }
}

// Checks draws on two event sets, because which species count as foreign depends on the set the
// run was started with.
TEST_F(EventPlay, RandomAndForeignCreaturesComeFromTheirPools) {
  started();
  clear_board();
  set_team({{"magmite", 1}});
  choose("traveling_circus", 1);  // random tier 2 at level 2
  ASSERT_EQ(owned().size(), 2u);
  // Index 0 is the magmite on the team, so the arrival comes next.
  EXPECT_EQ(owned()[1]->data->tier, 2);
  EXPECT_EQ(owned()[1]->level, 2);
  // On the starter set the regional set's exports are foreign.
  choose("traveling_circus", 0);
  ASSERT_EQ(owned().size(), 3u);
  EXPECT_EQ(owned()[2]->data->tier, 3);
  const std::set<std::string> regional = {"cordycant",  "dollhime", "kickrane",     "pyrokami", "rhizuka",
                                          "shikitsune", "sproach",  "steamscuttle", "vipair"};
  EXPECT_TRUE(regional.count(owned()[2]->data->id)) << owned()[2]->data->id;
  EXPECT_FALSE(owned()[2]->data->is_in_set("starter"));

  // On the regional set, the starter exports are foreign and join the roster.
  _rm->start_new_run(false, "harune");
  clear_board();
  run().pending_event_id = "traveling_circus";
  _rm->resolve_event_choice(0, nullptr);
  ASSERT_EQ(owned().size(), 1u);
  const SpeciesRef drawn = owned()[0]->data;
  const std::set<std::string> exports = {"aster", "dirgefin", "formiqueen", "magmalith", "noxalith", "stalagrove"};
  EXPECT_TRUE(exports.count(drawn->id)) << drawn->id;
  // Asks for the pool after the draw, because the point is that the foreign species now belongs to
  // this run's own tier 3 pool.
  const auto pool = run().get_species_pool(3);
  EXPECT_TRUE(std::find(pool.begin(), pool.end(), drawn) != pool.end());
}

// The option does not hand out a trinket itself. It leaves a reward with three trinket ids on the
// run, and the manager then reports a reward as pending.
TEST_F(EventPlay, AGiftOptionLeavesAnEventRewardPending) {
  started();
  choose("gem_cave", 2);
  const Dict& reward = run().pending_reward;
  EXPECT_EQ(dict_str(reward, "reward_type"), "event");
  EXPECT_EQ(dict_str(reward, "monster_id"), "gildshell");
  const Dict options = dict_array(reward, "options");
  EXPECT_EQ(options.size(), 3u);
  for (const Dict& id : options) {
    const TrinketRef t = _db->get_trinket_by_id(to_str(id));
    ASSERT_TRUE(t);
    // The expected tier comes from the run's own rule, so the test does not depend on a fixed tier
    // number.
    EXPECT_EQ(t->tier, run().get_gift_trinket_tier(2));
  }
  EXPECT_TRUE(_rm->has_pending_reward());
}

// Choosing only queues the work, and the next shop opening carries it out. The test reloads once
// before and once after that, with creatures on both team and bench, to show that the work is
// neither lost nor repeated.
TEST_F(EventPlay, TheRecombobulatorRaisesEveryCreatureOnceEvenAcrossAReload) {
  started();
  set_team({{"magmite", 1}, {"panbud", 1}, {"dribblet", 2}});
  run().bench[0] = monster("joltail", 1);
  _rm->_update_monster_indices();
  choose("genius_inventor", 0);
  ASSERT_EQ(run().pending_shop_ready_event_options.size(), 1u);
  // Quit before the shop opens: the work is still queued and nothing changed.
  reload();
  ASSERT_EQ(run().pending_shop_ready_event_options.size(), 1u);
  // The creatures are read again from the reloaded run and must still be tier 1, so neither the
  // choice nor the reload did the work early.
  for (const MonsterRef& m : owned()) EXPECT_EQ(m->data->tier, 1);
  shop_ready();
  EXPECT_TRUE(run().pending_shop_ready_event_options.empty());
  for (const MonsterRef& m : owned()) EXPECT_EQ(m->data->tier, 2) << m->data->id;
  // The saved run holds the raised creatures and no queued work: a reload
  // and another shop opening change nothing more.
  reload();
  // A second opening with an empty queue. Had the work been saved again, the creatures would not
  // stay at tier 2.
  shop_ready();
  for (const MonsterRef& m : owned()) EXPECT_EQ(m->data->tier, 2) << m->data->id;
}

// The parts of a combined option can act at different times: the 200 health counts at once, while
// the recombobulator part waits as a single queued entry until the shop opens.
TEST_F(EventPlay, ACombinedRecombobulatorIsQueuedAndRunsAtTheNextShop) {
  started();
  set_team({{"magmite", 1}, {"panbud", 1}});
  const int64_t before = run().player_hp();
  choose("second_chance", 2);
  EXPECT_EQ(run().player_hp(), before + 200);
  ASSERT_EQ(run().pending_shop_ready_event_options.size(), 1u);
  shop_ready();
  EXPECT_TRUE(run().pending_shop_ready_event_options.empty());
  for (const MonsterRef& m : owned()) EXPECT_EQ(m->data->tier, 2);
}

}  // namespace
}  // namespace kelvari
