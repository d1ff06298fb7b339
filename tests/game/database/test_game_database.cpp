/*
 * Builds small content trees on disk, loads a GameDatabase from each and checks its records,
 * pools, log lines and reported problems. Loading happens in the constructor, so the tree has to
 * be complete, and any LogCapture or script registration in place, before the database is made.
 * Files hold records that refer to each other by id; the load turns those ids into references, and
 * the queries then filter and draw from the results. File names matter too, since several expected
 * lists depend on load order. Random draws are pinned by seeding a Pcg32, by leaving a single
 * candidate or by sorting the result.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "game/database/content_tree.h"
#include "game/database/evolution_source.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/item_effect.h"

using namespace kelvari;
using testkit::ContentTree;

namespace {

// Keeps order and duplicates, so a comparison checks both. It works for any container of record
// pointers and reads through each one, so a null entry is not allowed.
std::vector<std::string> ids_of(const auto& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r->id);
  return out;
}

// A run as trinket draws see it.
class FakeOfferRun : public TrinketOfferRun {
 public:
  std::string set_id;
  // Read and written by the draw itself: a trinket draw sets it to the tier being drawn while
  // requirements are tested, then puts the earlier value back.
  int gift_tier = 0;
  bool steal = false;
  std::set<std::string> refused;
  std::vector<int> tiers_seen;

  std::string active_set_id() const override { return set_id; }
  int offering_gift_tier() const override { return gift_tier; }
  void set_offering_gift_tier(int tier) override { gift_tier = tier; }
  // Notes the gift tier before deciding, so refused trinkets leave an entry as well. The length of
  // tiers_seen is therefore the number of requirement tests made.
  bool meets_requirements(const TrinketData& t) override {
    tiers_seen.push_back(gift_tier);
    return refused.count(t.id) == 0;
  }
  bool is_steal_gift() override { return steal; }
};

}  // namespace

TEST(GameDatabase, AFixtureTreeLoadsWithTheSummaryLines) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}, {"text_color", "#ff0000"}});
  tree.put("game/monsters/species_data/set_starter/t1_ant/ant.json",
           ContentTree::species("ant", 1, {"starter"}, {"fire"}));
  tree.put("game/monsters/species_data/set_starter/t2_bee/bee.json", ContentTree::species("bee", 2, {"starter"}));
  tree.put("game/trinkets/t1_ring.json", ContentTree::trinket("ring", 1, {"starter"}));
  tree.put("game/monsters/keywords/burn.json", Dict{{"kind", "keyword"}, {"id", "burn"}, {"name_color", "#ff8800"}});
  tree.put("game/badge_cases/data/classic.json", Dict{{"kind", "badge_case"}, {"id", "classic"}, {"is_default", true}});
  // The capture must exist before the database, because the summary lines are written during
  // construction.
  LogCapture cap;
  GameDatabase db(tree.root());
  // The whole list of info lines is compared, so their wording, order and counts are all fixed
  // here, and an extra info line during the load would fail the test too.
  EXPECT_EQ(
      cap.texts(LogLevel::INFO),
      (std::vector<std::string>{"GameDatabase Loaded.", "- Species found: 2", "- Items found: 0", "- Sets found: 1",
                                "- Badge cases found: 1", "- Trainers found: 0", "- Trinkets found: 1",
                                "- Types found: 1", "- Events found: 0", "- Keywords found: 1", "- Berries found: 0",
                                "- Potions found: 0", "- Species packs found: 0"}));
  EXPECT_TRUE(cap.texts(LogLevel::WARNING).empty());
  EXPECT_TRUE(db.load_problems().empty());
  const SpeciesRef ant = db.get_species_by_id("ant");
  ASSERT_TRUE(ant);
  ASSERT_EQ(ant->types.size(), 1u);
  // Links between records and lookups by id must lead to the same loaded record. The species file
  // holds just the text "fire"; the load replaces it with the reference.
  EXPECT_EQ(ant->types[0], db.get_type_by_id("fire"));
  EXPECT_EQ(ant->sets[0], db.get_set_by_id("starter"));
  EXPECT_EQ(ant->stats_lv1->cooldown, 4.0);
  EXPECT_EQ(db.get_type_by_id("fire")->text_color, Color::from_hex("#ff0000"));
  // The source is looked up by the record's address, not by its id, and comes back relative to the
  // tree's root with forward slashes.
  EXPECT_EQ(db.source_of(ant.get()), "game/monsters/species_data/set_starter/t1_ant/ant.json");
  EXPECT_FALSE(db.get_species_by_id("nobody"));
}

TEST(GameDatabase, OnlyTheRetiredSpeciesFolderIsSkipped) {
  ContentTree tree;
  // Four near misses around one rule: a dev folder directly under species_data is skipped. A dev
  // folder one level deeper, a folder whose name merely begins with dev, and a dev folder of
  // another record kind are still read.
  tree.put("game/monsters/species_data/dev/t1_old/old.json", ContentTree::species("old", 1, {}));
  tree.put("game/monsters/species_data/set_starter/dev/keep.json", ContentTree::species("keep", 1, {}));
  tree.put("game/monsters/species_data/devices/gear.json", ContentTree::species("gear", 1, {}));
  tree.put("game/items/dev/tool.json", Dict{{"kind", "item"}, {"id", "tool"}});
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_FALSE(db.get_species_by_id("old"));
  EXPECT_TRUE(db.get_species_by_id("keep"));
  EXPECT_TRUE(db.get_species_by_id("gear"));
  EXPECT_TRUE(db.get_item_by_id("tool"));
}

TEST(GameDatabase, DuplicateIdsKeepBothInTheListAndTheLaterInTheMap) {
  ContentTree tree;
  tree.put("game/sets/a_first.json", ContentTree::set("twin", 1));
  tree.put("game/sets/b_second.json", ContentTree::set("twin", 2));
  tree.put("game/sets/c_other.json", ContentTree::set("other", 3));
  LogCapture cap;
  GameDatabase db(tree.root());
  // Code that walks sets_db meets both twins, while a lookup by id reaches just the one from
  // b_second.json, whose display_order is 2. The list and the id map can therefore differ in size.
  EXPECT_EQ(ids_of(db.sets_db), (std::vector<std::string>{"twin", "twin", "other"}));
  EXPECT_EQ(db.get_set_by_id("twin")->display_order, 2);
}

TEST(GameDatabase, ProblemsNameTheFileAndFieldAndNeverStopTheRest) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put_text("game/sets/broken.json", "{ not json");
  // One record with four separate faults: the tier is out of range, a set is unknown, the cost has
  // the wrong kind and one field has an unknown name. The record must still load, and each fault
  // must be reported.
  Dict bad = ContentTree::species("ant", 9, {"starter", "nowhere"});
  bad["cost"] = "cheap";
  bad["colour"] = "red";
  tree.put("game/monsters/species_data/ant.json", bad);
  // A list with one empty stat block is accepted, so the missing id is the one fault of this file.
  // The record still enters the list, though no id leads to it.
  tree.put("game/monsters/species_data/noid.json", Dict{{"kind", "species"}, {"stats", Dict::array({Dict::object()})}});
  tree.put("game/monsters/species_data/nokind.json", Dict{{"id", "x"}});
  tree.put("game/monsters/species_data/nostats.json", Dict{{"kind", "species"}, {"id", "bare"}});
  tree.put("game/trinkets/odd.json", Dict{{"kind", "trinket"}, {"id", "odd"}, {"tier", 2.5}});
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_TRUE(db.get_set_by_id("starter"));
  const SpeciesRef ant = db.get_species_by_id("ant");
  ASSERT_TRUE(ant);
  EXPECT_EQ(ant->cost, 10);             // the default after a wrong kind
  EXPECT_EQ(ant->sets.size(), 1u);      // the unknown set is left out
  // The file without a kind adds nothing, since no reader can be chosen for it. A missing id or
  // missing stats, by contrast, does not keep a species out of the list.
  EXPECT_EQ(db.species_db.size(), 3u);  // ant, the record without id, bare
  const std::vector<std::string> expected = {
      "game/sets/broken.json: cannot be read as JSON",
      "game/monsters/species_data/ant.json: field 'tier' is 9, outside 1 to 6",
      "game/monsters/species_data/ant.json: field 'cost' should be a whole number, not a text",
      "game/monsters/species_data/ant.json: field 'sets' names unknown set 'nowhere'",
      "game/monsters/species_data/ant.json: unknown field 'colour'",
      "game/monsters/species_data/nokind.json: field 'kind' is missing",
      "game/monsters/species_data/noid.json: field 'id' is missing",
      "game/monsters/species_data/nostats.json: field 'stats' should be a list of one to four stat blocks",
      "game/trinkets/odd.json: field 'tier' should be a whole number, not 2.5",
  };
  for (const std::string& text : expected) {
    SCOPED_TRACE(text);
    // rfind with position 0 matches at the start only, so this is a prefix test and the tail of a
    // message, such as the value used instead, may vary. A count of exactly 1 also catches a
    // problem that is reported twice.
    EXPECT_EQ(std::count_if(db.load_problems().begin(), db.load_problems().end(),
                            [&](const std::string& p) { return p.rfind(text, 0) == 0; }),
              1);
  }
  // The logged line is the stored problem with "GameDatabase: " in front and a full stop behind.
  EXPECT_TRUE(cap.contains("GameDatabase: game/monsters/species_data/ant.json: unknown field 'colour'."));
  // The missing id is the one problem here that is logged as an error. Comparing the full list
  // makes sure that the other faults stay below that level.
  EXPECT_EQ(cap.texts(LogLevel::ERROR),
            std::vector<std::string>{"Warning: Monster Species at game/monsters/species_data/noid.json has no 'id'."});
}

TEST(GameDatabase, NumbersOutsideTheirRangeAreReportedAndClamped) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  // A number of the right kind but outside its range is moved to the nearest limit: 9 becomes 6
  // and -2 becomes 1. That differs from a value of the wrong kind, which gives way to the field's
  // default, as the text "cheap" does for cost in the test above.
  tree.put("game/monsters/species_data/ant.json", ContentTree::species("ant", 9, {"starter"}));
  tree.put("game/trinkets/low.json", Dict{{"kind", "trinket"}, {"id", "low"}, {"tier", -2}});
  LogCapture cap;
  GameDatabase db(tree.root());
  ASSERT_TRUE(db.get_species_by_id("ant"));
  EXPECT_EQ(db.get_species_by_id("ant")->tier, 6);
  ASSERT_TRUE(db.get_trinket_by_id("low"));
  EXPECT_EQ(db.get_trinket_by_id("low")->tier, 1);
  for (const std::string text : {"game/monsters/species_data/ant.json: field 'tier' is 9, outside 1 to 6, so 6 is used",
                                 "game/trinkets/low.json: field 'tier' is -2, outside 1 to 6, so 1 is used"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(std::count_if(db.load_problems().begin(), db.load_problems().end(),
                            [&](const std::string& p) { return p.rfind(text, 0) == 0; }),
              1);
  }
}

TEST(GameDatabase, MissingFoldersAndPackTableAreReportedAndTolerated) {
  // A bare folder is used in place of a ContentTree, because a ContentTree loads without a problem
  // even when the test puts no pack table in it.
  testkit::TempDir empty;
  LogCapture cap;
  GameDatabase db(empty.path());
  // One line for each kind of record that has its own folder: sets, types, keywords, species,
  // items, trinkets, trainers, events and badge cases. Berries and potions are picked out of the
  // items, and packs come from a single table, so they add none.
  EXPECT_EQ(cap.count("GameDatabase Error: Could not open directory: "), 9u);
  EXPECT_TRUE(cap.contains("GameDatabase Error: Could not open directory: game/monsters/species_data"));
  EXPECT_TRUE(cap.contains("GameDatabase: species pack table missing or unreadable at game/packs/species_packs.json."));
  EXPECT_TRUE(cap.contains("- Species packs found: 0"));
  EXPECT_TRUE(db.get_all_species().empty());
}

TEST(GameDatabase, LinesAndMergeGroupsComeFromTheRecords) {
  ContentTree tree;
  const std::string folder = "game/monsters/species_data/set_x/t5_sprout/";
  // Writes a field only when it is given, so that an empty text or a rank of 0 leaves it out of
  // the file and the defaults for absent fields are tested. base and group are read through at
  // once and must not be null.
  auto form = [](const char* id, const char* base, const char* group, int rank) {
    Dict d = ContentTree::species(id, 5, {});
    if (*base) d["base_species"] = base;
    if (*group) d["merge_group"] = group;
    if (rank) d["merge_survivor_rank"] = rank;
    return d;
  };
  tree.put(folder + "sprout.json", ContentTree::species("sprout", 5, {}));
  tree.put(folder + "fowl.json", form("fowl", "sprout", "sprout", 1));
  tree.put(folder + "lustre.json", form("lustre", "sprout", "sprout", 2));
  tree.put(folder + "apart.json", form("apart", "sprout", "", 0));  // grown, but merges only with itself
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_TRUE(db.load_problems().empty()) << to_json(Dict(db.load_problems()), 1);
  struct Row {
    const char* id;
    const char* base;
    const char* group;
    int rank;
  };
  // Base and merge group are separate answers. lustre and fowl share both with sprout, apart has
  // sprout as its base but forms a group of its own, and sprout, which names neither, is its own
  // base and group. An unknown id is answered with itself and rank 0 instead of an error.
  const Row rows[] = {
      {"lustre", "sprout", "sprout", 2}, {"fowl", "sprout", "sprout", 1}, {"sprout", "sprout", "sprout", 0},
      {"apart", "sprout", "apart", 0},   {"nobody", "nobody", "nobody", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(db.get_base_species_id(r.id), r.base);
    EXPECT_EQ(db.get_merge_group_id(r.id), r.group);
    EXPECT_EQ(db.get_merge_survivor_rank(r.id), r.rank);
    // Being preferred is just a rank above 0, so sprout with rank 0 is a member of its group
    // without being preferred.
    EXPECT_EQ(db.is_preferred_merge_survivor(r.id), r.rank > 0);
  }
}

TEST(GameDatabase, ABadSurvivorRankIsReportedAndReadAsNone) {
  ContentTree tree;
  Dict d = ContentTree::species("odd", 1, {});
  d["merge_survivor_rank"] = -3;
  tree.put("game/monsters/species_data/odd.json", d);
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_EQ(db.get_merge_survivor_rank("odd"), 0);
  // The assertion stops the test when the list is empty, which the index on the next line relies
  // on.
  ASSERT_EQ(db.load_problems().size(), 1u);
  EXPECT_NE(db.load_problems()[0].find("field 'merge_survivor_rank' is -3"), std::string::npos) << db.load_problems()[0];
}

TEST(GameDatabase, SpeciesPoolsByTierAndSet) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put("game/sets/harune.json", ContentTree::set("harune"));
  tree.put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
  tree.put("game/monsters/species_data/a.json", ContentTree::species("a", 1, {"starter"}, {"fire"}));
  tree.put("game/monsters/species_data/b.json", ContentTree::species("b", 1, {"harune"}));
  tree.put("game/monsters/species_data/c.json", ContentTree::species("c", 1, {}));
  tree.put("game/monsters/species_data/d.json", ContentTree::species("d", 2, {"starter"}));
  LogCapture cap;
  GameDatabase db(tree.root());
  // Without a set argument the pool holds the whole tier, including c, which declares no set. With
  // one, just the records that declare the set remain.
  EXPECT_EQ(ids_of(db.get_species_pool_by_tier(1)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids_of(db.get_species_pool_by_tier(1, "starter")), (std::vector<std::string>{"a"}));
  // The database answers this from the species: a is in starter and has the type fire, whereas b,
  // the one species in harune, has no type.
  EXPECT_TRUE(db.set_rosters_type("starter", "fire"));
  EXPECT_FALSE(db.set_rosters_type("harune", "fire"));
  // d is the one species of tier 2 in starter, so the result is certain without a seed.
  EXPECT_EQ(db.get_random_species(2, "starter")->id, "d");
  // An empty tier gives a null reference and a warning, so callers have to test the result before
  // using it.
  EXPECT_FALSE(db.get_random_species(4));
  EXPECT_TRUE(cap.contains("GameDatabase Warning: No species found for Tier 4"));
}

TEST(GameDatabase, PickerSetsDexTabsAndBadgeCases) {
  ContentTree tree;
  tree.put("game/sets/zeta.json", ContentTree::set("zeta", 1));
  tree.put("game/sets/alpha.json", ContentTree::set("alpha", 1, false, 5));
  tree.put("game/sets/first.json", ContentTree::set("first", 0));
  // With display_order -1 this set would come first in the picker, so its absence from the list
  // shows that hidden sets are filtered out.
  tree.put("game/sets/secret.json", ContentTree::set("secret", -1, true));
  Dict event_only = ContentTree::species("egg", 2, {});
  event_only["event_only"] = true;
  Dict hidden_dex = ContentTree::species("ghost", 1, {"first"});
  hidden_dex["exclude_from_dex"] = true;
  tree.put("game/monsters/species_data/1.json", ContentTree::species("plain", 1, {"first"}));
  tree.put("game/monsters/species_data/2.json", ContentTree::species("myth", 6, {"first"}));
  tree.put("game/monsters/species_data/3.json", ContentTree::species("hidden_myth", 6, {"secret"}));
  tree.put("game/monsters/species_data/4.json", event_only);
  tree.put("game/monsters/species_data/5.json", hidden_dex);
  auto badge = [](const std::string& id, int order, bool is_default, bool hidden) {
    return Dict{
        {"kind", "badge_case"}, {"id", id}, {"display_order", order}, {"is_default", is_default}, {"hidden", hidden}};
  };
  tree.put("game/badge_cases/data/a.json", badge("late", 5, false, false));
  tree.put("game/badge_cases/data/b.json", badge("early_b", 1, false, false));
  tree.put("game/badge_cases/data/c.json", badge("early_a", 1, false, true));
  LogCapture cap;
  GameDatabase db(tree.root());
  // Sorted by display_order first. alpha and zeta share the value 1, and alpha must come first
  // although zeta was written earlier.
  EXPECT_EQ(ids_of(db.get_picker_sets()), (std::vector<std::string>{"first", "alpha", "zeta"}));
  // Locked sets are still listed by the picker and are left out of the count alone: first and zeta
  // make 2.
  EXPECT_EQ(db.count_unlocked_picker_sets(), 2);  // alpha needs wins and no profile is known

  struct Tab {
    const char* species;
    const char* tab;
    bool on;
  };
  // plain shows on the tab of its set. myth, with tier 6, moves to "__unknown" instead of its
  // set's tab, and so does egg, which is event_only and has no set. hidden_myth has the same tier
  // as myth, but its set is hidden, so it stays off that tab. ghost is excluded from the dex and
  // does not appear even under its own set.
  const Tab tabs[] = {
      {"plain", "first", true},   {"plain", "__unknown", false}, {"plain", "", false},
      {"myth", "first", false},   {"myth", "__unknown", true},   {"hidden_myth", "__unknown", false},
      {"egg", "__unknown", true}, {"ghost", "first", false},     {"plain", "zeta", false},
  };
  for (const Tab& t : tabs) {
    SCOPED_TRACE(std::string(t.species) + " on " + t.tab);
    EXPECT_EQ(db.belongs_on_dex_set_tab(db.get_species_by_id(t.species), t.tab), t.on);
  }
  // A null species is answered with false, so a failed lookup may be passed straight in.
  EXPECT_FALSE(db.belongs_on_dex_set_tab(nullptr, "first"));
  EXPECT_EQ(ids_of(db.get_dex_species_for_set("__unknown")), (std::vector<std::string>{"myth", "egg"}));

  // No skin is marked default: the lowest display order, the earliest loaded among equals.
  EXPECT_EQ(db.get_default_badge_case()->id, "early_b");
  // late was loaded first but comes last, because the list is sorted by display_order: 1 before 5.
  // early_a is hidden and drops out.
  EXPECT_EQ(ids_of(db.get_visible_badge_cases()), (std::vector<std::string>{"early_b", "late"}));
}

TEST(GameDatabase, TheMarkedDefaultBadgeCaseWins) {
  ContentTree tree;
  tree.put("game/badge_cases/data/a.json", Dict{{"kind", "badge_case"}, {"id", "low"}, {"display_order", 0}});
  tree.put("game/badge_cases/data/b.json",
           Dict{{"kind", "badge_case"}, {"id", "marked"}, {"display_order", 9}, {"is_default", true}});
  LogCapture cap;
  // The temporary database lives until the comparison is finished, so the id can be read through
  // it in one expression. The mark outweighs the order: 9 with the mark beats 0 without.
  EXPECT_EQ(GameDatabase(tree.root()).get_default_badge_case()->id, "marked");
  testkit::TempDir empty;
  // With no badge cases loaded there is nothing to fall back on, and the result is null.
  EXPECT_FALSE(GameDatabase(empty.path()).get_default_badge_case());
}

TEST(GameDatabase, EventsFilterByGamesPlayedAndFallBackOnce) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put("game/sets/harune.json", ContentTree::set("harune"));
  // The last argument is the minimum number of games played. With -1 as the games played the
  // minimum is not applied, with 0 the event is held back, and with 1 it is just allowed.
  tree.put("game/events/data/a.json", ContentTree::event("veteran", 1, {"starter"}, 1));
  // Shares tier 1 with veteran but belongs to no set, and must not be drawn even when no set is
  // asked for or when the draw falls back to the full pool.
  tree.put("game/events/data/b.json", ContentTree::event("setless", 1, {}));
  tree.put("game/events/data/c.json", ContentTree::event("tier_two", 2, {"starter"}));
  LogCapture cap;
  GameDatabase db(tree.root());
  struct Case {
    int games_played;
    const char* set_id;
    const char* event;  // "" for none
  };
  const Case cases[] = {
      {-1, "starter", "veteran"}, {0, "starter", ""},        {1, "starter", "veteran"},
      {5, "", "veteran"},         {-1, "harune", "veteran"},  // nothing in harune: falls back to every set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.games_played << " " << c.set_id);
    // Each case runs once without a generator and once with a seeded one. At most one event
    // qualifies, so both must agree.
    for (Pcg32* rng : {static_cast<Pcg32*>(nullptr), new Pcg32(7)}) {
      const EventRef e = db.get_random_event_of_tier(1, c.games_played, c.set_id, rng);
      EXPECT_EQ(e ? e->id : "", c.event);
      // Deleting the null entry does nothing. The expectation above does not leave the function
      // when it fails, so the seeded generator is released in that case too.
      delete rng;
    }
  }
  // By now harune has been asked for twice in the loop. This third request must not add another
  // line, so the fallback is announced once per database and not once per draw.
  db.get_random_event_of_tier(1, -1, "harune");
  EXPECT_EQ(cap.count("GameDatabase: no tier-1 events in set 'harune' — falling back to the full event pool."), 1u);
  EXPECT_EQ(ids_of(db.events_by_tier[2]), std::vector<std::string>{"tier_two"});
}

TEST(GameDatabase, TrinketPoolsFallBackOnceAndLeaveOutSetlessTrinkets) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put("game/sets/harune.json", ContentTree::set("harune"));
  tree.put("game/trinkets/a.json", ContentTree::trinket("s3", 3, {"starter"}));
  tree.put("game/trinkets/b.json", ContentTree::trinket("setless3", 3, {}));
  Dict unique = ContentTree::trinket("unique3", 3, {"starter"});
  unique["is_unique"] = true;
  // Belongs to the full pool but not to battle grants. It and unique3 make up the difference
  // between the two queries below.
  Dict no_grant = ContentTree::trinket("nogrant3", 3, {"starter"});
  no_grant["exclude_from_battle_grants"] = true;
  tree.put("game/trinkets/c.json", unique);
  tree.put("game/trinkets/d.json", no_grant);
  tree.put("game/trinkets/e.json", ContentTree::trinket("h1", 1, {"harune"}));
  LogCapture cap;
  GameDatabase db(tree.root());
  // harune has a trinket of tier 1 but none of tier 3, so the query widens to the tier 3 trinkets
  // of every set. setless3 stays out even then.
  EXPECT_EQ(ids_of(db.get_all_valid_trinkets_by_tier(3, "harune")),
            (std::vector<std::string>{"s3", "unique3", "nogrant3"}));
  // Repeats the request so that the count on the next line can tell one announcement per database
  // from one per call.
  EXPECT_EQ(ids_of(db.get_all_valid_trinkets_by_tier(3, "harune")).size(), 3u);
  EXPECT_EQ(cap.count("GameDatabase: no tier-3 trinkets in set 'harune' — falling back to the full trinket pool."), 1u);
  FakeOfferRun run;
  run.set_id = "starter";
  // From the three tier 3 trinkets in starter, unique3 is dropped for being unique and nogrant3
  // for its flag.
  EXPECT_EQ(ids_of(db.get_battle_grantable_trinkets(3, &run)), std::vector<std::string>{"s3"});
  // Without a run there is no active set to narrow the pool and nobody to test requirements, so h1
  // is found although nothing here asks for harune.
  EXPECT_EQ(ids_of(db.get_battle_grantable_trinkets(1)), std::vector<std::string>{"h1"});
}

TEST(GameDatabase, TrinketOffersRestoreTheOuterGiftTierAndCapDrawbacks) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  for (const char* id : {"a", "b", "c", "d"})
    tree.put(std::string("game/trinkets/") + id + ".json", ContentTree::trinket(id, 2, {"starter"}));
  tree.put("game/trinkets/x.json", ContentTree::trinket("x", 2, {"starter"}, true));
  tree.put("game/trinkets/y.json", ContentTree::trinket("y", 2, {"starter"}, true));
  LogCapture cap;
  GameDatabase db(tree.root());
  FakeOfferRun run;
  run.set_id = "starter";
  // Drawing for tier 2 has to change this value for a while. If it were not put back, the outer
  // gift would go on with the wrong tier.
  run.gift_tier = 4;  // an outer gift of tier 4 is being drawn
  run.refused = {"b"};
  Pcg32 rng(11);
  // Six trinkets of tier 2 exist. c is excluded before the run is asked, which leaves five
  // requirement tests; b is then refused, so the three offered come from a, d, x and y.
  const auto offer = db.get_random_trinkets_by_tier(2, 3, {"c"}, &run, &rng);
  EXPECT_EQ(run.gift_tier, 4);
  EXPECT_EQ(run.tiers_seen, std::vector<int>(5, 2));  // every requirement test saw tier 2; c was excluded first
  EXPECT_EQ(offer.size(), 3u);
  for (const auto& t : offer) EXPECT_TRUE(t->id != "b" && t->id != "c");
  // A second generator with the same seed is needed, because the first has already moved on. The
  // copied run keeps the same set and refusals, so the pool is the same, and so must be the offer,
  // in the same order.
  Pcg32 again(11);
  FakeOfferRun same = run;
  same.tiers_seen.clear();
  EXPECT_EQ(db.get_random_trinkets_by_tier(2, 3, {"c"}, &same, &again), offer);

  // With a steal gift the offer may hold at most one drawback. The pool now has a, b, c and d
  // without and x and y with one, so four trinkets can be found even under the cap.
  run.steal = true;
  run.refused.clear();
  // A single draw could keep to the cap by luck, so twenty seeds are tried.
  for (uint64_t seed = 0; seed < 20; ++seed) {
    Pcg32 r(seed);
    const auto stolen = db.get_random_trinkets_by_tier(2, 4, {}, &run, &r);
    EXPECT_EQ(stolen.size(), 4u);
    EXPECT_LE(std::count_if(stolen.begin(), stolen.end(), [](const TrinketRef& t) { return t->has_drawback; }), 1);
  }
}

TEST(GameDatabase, CapDrawbacksTakesAtMostOne) {
  // Builds records by hand, since cap_drawbacks is a free function that needs no database.
  auto t = [](const char* id, bool drawback) {
    auto r = std::make_shared<TrinketData>();
    r->id = id;
    r->has_drawback = drawback;
    return TrinketRef(r);
  };
  const std::vector<TrinketRef> pool = {t("X", true), t("Y", true), t("Z", false), t("W", false)};
  // The pool is taken from the front: X is the first drawback and is kept, Y is the second and is
  // passed over, then Z and W fill the three places. The order of the pool is kept.
  EXPECT_EQ(ids_of(cap_drawbacks(pool, 3)), (std::vector<std::string>{"X", "Z", "W"}));
  // The cap limits drawbacks without avoiding them: with a single place, X is taken because it
  // stands first.
  EXPECT_EQ(ids_of(cap_drawbacks(pool, 1)), (std::vector<std::string>{"X"}));
}

TEST(GameDatabase, TrainerPoolRespectsFlagsExclusionsAndTheOfferTest) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  tree.put("game/sets/harune.json", ContentTree::set("harune"));
  tree.put("game/trainers/a.json", ContentTree::trainer("chef", {"starter"}));
  tree.put("game/trainers/b.json", ContentTree::trainer("coach", {"starter"}));
  // The flag keeps this trainer out of every draw below, including the one that falls back to the
  // full pool.
  Dict hidden = ContentTree::trainer("hermit", {"starter"});
  hidden["exclude_from_pool"] = true;
  tree.put("game/trainers/c.json", hidden);
  tree.put("game/trainers/d.json", ContentTree::trainer("smuggler", {"starter"}));
  LogCapture cap;
  GameDatabase db(tree.root());
  // The offer test receives the set that was asked for, not one that the trainer declares. That is
  // why smuggler, declared for starter, passes only when harune is requested.
  db.set_trainer_offer_test(
      [](const TrainerData& t, std::string_view set) { return t.id != "smuggler" || set == "harune"; });
  // These draws use no seed, so their order is not fixed and is sorted away before comparing.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Five are asked for and two qualify. The draw returns what there is, without repeats or null
  // entries to fill the places.
  EXPECT_EQ(sorted(ids_of(db.get_random_trainers(5, {}, "starter"))), (std::vector<std::string>{"chef", "coach"}));
  EXPECT_EQ(ids_of(db.get_random_trainers(5, {"chef"}, "starter")), std::vector<std::string>{"coach"});
  EXPECT_EQ(db.get_random_trainers(1, {}, "starter").size(), 1u);
  // No trainer declares harune: the whole pool, with the offer test still asked for harune.
  EXPECT_EQ(sorted(ids_of(db.get_random_trainers(5, {}, "harune"))),
            (std::vector<std::string>{"chef", "coach", "smuggler"}));
  EXPECT_EQ(cap.count("GameDatabase: no trainers in set 'harune' — falling back to the full trainer pool."), 1u);
  // Each call uses up numbers from its generator, so two with the same seed are needed. The
  // results are compared unsorted, which makes the order part of the promise.
  Pcg32 r1(5), r2(5);
  EXPECT_EQ(db.get_random_trainers(2, {}, "", &r1), db.get_random_trainers(2, {}, "", &r2));
}

TEST(GameDatabase, SpeciesPacksAreReadAfterTheScan) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter", 0));
  tree.put("game/sets/harune.json", ContentTree::set("harune", 1));
  // The set is hidden. Its pack is still loaded and listed, but it must not be offered as foreign
  // to another set.
  tree.put("game/sets/secret.json", ContentTree::set("secret", 2, true));
  for (const char* id : {"a", "b", "c"})
    tree.put(std::string("game/monsters/species_data/") + id + ".json", ContentTree::species(id, 1, {"starter"}));
  for (const char* id : {"h1", "h2", "h3"})
    tree.put(std::string("game/monsters/species_data/") + id + ".json", ContentTree::species(id, 2, {"harune"}));
  for (const char* id : {"s1", "s2", "s3"})
    tree.put(std::string("game/monsters/species_data/") + id + ".json", ContentTree::species(id, 3, {"secret"}));
  // Packs name their set and species by id alone, so the records they refer to must have been
  // loaded before the table is read.
  auto pack = [](const char* id, const char* set, std::vector<std::string> species) {
    return Dict{{"id", id}, {"set", set}, {"species", species}};
  };
  tree.put("game/packs/species_packs.json",
           Dict{{"version", 1},
                {"packs",
                 Dict::array({pack("start", "starter", {"a", "b", "c"}), pack("reg", "harune", {"h1", "h2", "h3"}),
                              pack("hid", "secret", {"s1", "s2", "s3"}), pack("bad", "starter", {"a", "b", "h1"})})}});
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_EQ(ids_of(db.get_species_packs()), (std::vector<std::string>{"start", "reg", "hid"}));
  // Maps a tier to how many species of the pack have it: h1, h2 and h3 are all tier 2, which gives
  // the single entry 2 to 3.
  EXPECT_EQ(db.get_species_pack_by_id("reg")->tier_counts, (std::map<int, int>{{2, 3}}));
  EXPECT_EQ(ids_of(db.get_species_packs_for_set("starter")), std::vector<std::string>{"start"});
  // Foreign packs are those of other sets that are not hidden: for starter that leaves reg,
  // without hid. Asked from the hidden set itself, start and reg both count.
  EXPECT_EQ(ids_of(db.get_foreign_species_packs("starter")), std::vector<std::string>{"reg"});
  EXPECT_EQ(ids_of(db.get_foreign_species_packs("secret")), (std::vector<std::string>{"start", "reg"}));
  EXPECT_TRUE(cap.contains("SpeciesPacks: dropping 'bad': 'h1' does not declare set 'starter'."));
  // The stored problem carries the path of the table in front of the message, whereas the log line
  // has the message alone.
  EXPECT_EQ(db.load_problems(), std::vector<std::string>{"game/packs/species_packs.json: SpeciesPacks: dropping "
                                                         "'bad': 'h1' does not declare set 'starter'."});
  EXPECT_TRUE(cap.contains("- Species packs found: 3"));
}

namespace {

// The effects add nothing to their base classes. The tests need just the class and the id under
// which it is registered.
class TestBerry : public BerryEffect {};
class TestPotion : public PotionEffect {};
class TestTool : public ItemEffect {};

// Being an EvolutionSource as well as an Ability is what lets the database learn the target id
// from a species' ability_script.
class TestEvolveAbility : public Ability, public EvolutionSource {
 public:
  std::string evolution_target_id() const override { return "grown"; }
};

class ItemAndAbilityScripts : public ::testing::Test {
 protected:
  // Runs before the test body builds its database, so the script ids in the records can already be
  // resolved while loading.
  void SetUp() override {
    ItemEffectRegistry::instance().add<TestBerry>("test_berry");
    ItemEffectRegistry::instance().add<TestPotion>("test_potion");
    ItemEffectRegistry::instance().add<TestTool>("test_tool");
    BehaviourRegistry<Ability>::instance().add<TestEvolveAbility>("test_evolve_to_grown");
  }
  void TearDown() override {
    // The registries outlive the test, so the entries are taken out again and later tests start
    // without them.
    for (const char* s : {"test_berry", "test_potion", "test_tool"}) ItemEffectRegistry::instance().remove(s);
    BehaviourRegistry<Ability>::instance().remove("test_evolve_to_grown");
  }
};

}  // namespace

TEST_F(ItemAndAbilityScripts, ItemPoolsBerriesPotionsAndMinimumLevels) {
  ContentTree tree;
  // No pool is named in the record, yet the query for "shop" below finds these items, so that is
  // where an item without a pool goes.
  auto item = [](const char* id, const char* script, int tier) {
    return Dict{{"kind", "item"}, {"id", id}, {"effect_script", script}, {"tier", tier}};
  };
  tree.put("game/items/a.json", item("berry", "test_berry", 1));
  tree.put("game/items/b.json", item("potion", "test_potion", 1));
  tree.put("game/items/c.json", item("tool", "test_tool", 2));
  // An item without an effect is neither berry nor potion, but it is still an ordinary member of
  // the shop pool.
  tree.put("game/items/d.json", item("plain", "", 2));
  Dict young = ContentTree::species("young", 1, {});
  young["ability_script"] = "test_evolve_to_grown";
  tree.put("game/monsters/species_data/young.json", young);
  tree.put("game/monsters/species_data/grown.json", ContentTree::species("grown", 2, {}));
  LogCapture cap;
  GameDatabase db(tree.root());
  EXPECT_EQ(ids_of(db.get_berry_items()), std::vector<std::string>{"berry"});
  EXPECT_EQ(ids_of(db.get_potion_items()), std::vector<std::string>{"potion"});
  // Berries stay in the shop pool and potions do not. The effect's base class decides this,
  // reached through effect_script.
  EXPECT_EQ(ids_of(db.get_items_in_pool("shop")), (std::vector<std::string>{"berry", "tool", "plain"}));
  EXPECT_TRUE(db.get_items_in_pool("nowhere").empty());
  EXPECT_TRUE(db.is_potion_item(db.get_item_by_id("potion")));
  EXPECT_FALSE(db.is_potion_item(db.get_item_by_id("tool")));
  // A null item counts as no potion, so the result of a failed lookup can be passed on.
  EXPECT_FALSE(db.is_potion_item(nullptr));
  // Tier 1 holds both berry and potion. The unseeded draw can be compared with one id because
  // potions are left out of it.
  EXPECT_EQ(db.get_random_item_of_tier(1)->id, "berry");
  EXPECT_FALSE(db.get_random_item_of_tier(5));
  // The ability of young names grown as its evolution target, which raises the lowest level of
  // grown to 3. No species evolves into young, so it starts at 1.
  EXPECT_EQ(db.get_minimum_level("grown"), 3);
  EXPECT_EQ(db.get_minimum_level("young"), 1);
  EXPECT_TRUE(cap.contains("- Berries found: 1"));
  EXPECT_TRUE(cap.contains("- Potions found: 1"));
}

TEST(GameDatabase, SeededShufflesReplay) {
  std::vector<int> a = {1, 2, 3, 4, 5, 6}, b = a;
  Pcg32 r1(42), r2(42);
  GameDatabase::shuffle_pool(a, &r1);
  GameDatabase::shuffle_pool(b, &r2);
  EXPECT_EQ(a, b);
  // From the last index down, j = draw % (i + 1).
  std::vector<int> c = {1, 2, 3};
  // Two generators with one seed: r3 feeds the shuffle under test, and probe feeds the same steps
  // written out by hand.
  Pcg32 r3(42), probe(42);
  GameDatabase::shuffle_pool(c, &r3);
  std::vector<int> expected = {1, 2, 3};
  // For three values there are two draws: i = 2 swaps with draw % 3, then i = 1 swaps with draw %
  // 2. Index 0 needs none, and stopping at 1 keeps the unsigned counter from wrapping. A change in
  // direction or in the number of draws would alter the results of existing seeds.
  for (size_t i = expected.size() - 1; i >= 1; --i) std::swap(expected[i], expected[probe.next_u32() % (i + 1)]);
  EXPECT_EQ(c, expected);
}

TEST(GameDatabase, TheShippedContentLoadsWithoutAWarning) {
  LogCapture cap;
  // Without a path the database reads the shipped content, so this result depends on the game's
  // own files and not on a fixture.
  GameDatabase db;
  EXPECT_TRUE(cap.texts(LogLevel::WARNING).empty()) << to_json(Dict(cap.texts(LogLevel::WARNING)));
  EXPECT_TRUE(cap.texts(LogLevel::ERROR).empty()) << to_json(Dict(cap.texts(LogLevel::ERROR)));
  EXPECT_TRUE(db.load_problems().empty());
  // Ids that must exist in the shipped content. Removing or renaming one of these records fails
  // here with the type's name in the message.
  for (const char* type : {"water", "bug", "fire", "electric", "toxic", "grass", "all", "null"})
    EXPECT_TRUE(db.get_type_by_id(type)) << type;
  EXPECT_TRUE(db.get_set_by_id("starter"));
  EXPECT_TRUE(db.get_keyword_by_id("knockout"));
  ASSERT_TRUE(db.get_default_badge_case());
  EXPECT_FALSE(db.get_picker_sets().empty());
}

TEST(GameDatabase, TheNewestLiveDatabaseIsTheCreaturesCatalog) {
  testkit::TempDir empty;
  LogCapture quiet;
  // A catalog may already be set when the test begins, so the end state is compared with this
  // value and not with null.
  MonsterCatalog* before = MonsterCatalog::current();
  auto first = std::make_unique<GameDatabase>(empty.path());
  auto second = std::make_unique<GameDatabase>(empty.path());
  EXPECT_EQ(MonsterCatalog::current(), second.get());
  first.reset();  // ends out of order: the catalog must not fall back to it
  EXPECT_EQ(MonsterCatalog::current(), second.get());
  // first is already gone, although it was current when second was made. Ending second must
  // therefore skip it and return to the catalog from before both, or the pointer would lead to a
  // destroyed object.
  second.reset();
  EXPECT_EQ(MonsterCatalog::current(), before);
}

TEST(GameDatabase, EveryFieldOfEveryKindIsRead) {
  ContentTree tree;
  tree.put("game/sets/s.json", Dict{{"kind", "set"},
                                    {"id", "s"},
                                    {"name_key", "set.s"},
                                    {"banner_scene", "b.scene"},
                                    {"shop_music", "m.ogg"},
                                    {"display_order", 4},
                                    {"unlock_wins", 2},
                                    {"hidden", true}});
  tree.put("game/monsters/type_data/t.json", Dict{{"kind", "type"},
                                                  {"id", "t"},
                                                  {"name_key", "type.t"},
                                                  {"text_color", "#ff0000"},
                                                  {"shop_bg_color", "#00ff00"},
                                                  {"bg_texture", "bg.png"}});
  tree.put("game/monsters/keywords/k.json", Dict{{"kind", "keyword"},
                                                 {"id", "k"},
                                                 {"name_key", "kw.k"},
                                                 {"description_key", "kw.k.d"},
                                                 {"name_color", "#0000ff"}});
  // Gives the damage and effect numbers different values, so two fields that were mixed up while
  // reading would show.
  const Dict block = {{"cooldown", 2.5}, {"cast_ct", 2}, {"damage", 1}, {"shield", 2},
                      {"heal", 3},       {"poison", 4},  {"burn", 5},   {"shock", 6}};
  // The position in the stats list is the level. The two nulls leave levels 2 and 3 without a
  // block, so one record covers both a given block and the fallback.
  tree.put("game/monsters/species_data/x.json", Dict{{"kind", "species"},
                                                     {"id", "x"},
                                                     {"name_key", "m.x"},
                                                     {"texture", "x.png"},
                                                     {"tier", 4},
                                                     {"cost", 7},
                                                     {"sets", {"s"}},
                                                     {"event_only", true},
                                                     {"exclude_from_dex", true},
                                                     {"exclude_from_grants", true},
                                                     {"types", {"t"}},
                                                     {"added_keywords", {"k"}},
                                                     {"stats", Dict::array({block, nullptr, nullptr, block})},
                                                     {"ability_script", "x_ability"},
                                                     {"attack_style", "PROJECTILE"},
                                                     {"element_visual", "ROCK"},
                                                     {"override_swing_fx", "a"},
                                                     {"override_hit_fx", "b"},
                                                     {"override_projectile", "c"},
                                                     {"override_projectile_hit_fx", "d"},
                                                     {"shiny_data", Dict{{"texture", "xs.png"},
                                                                         {"added_keywords", {"k"}},
                                                                         {"stats", Dict::array({block})},
                                                                         {"ability_script", "x_shiny"}}}});
  tree.put("game/items/i.json", Dict{{"kind", "item"},
                                     {"id", "i"},
                                     {"name_key", "i.n"},
                                     {"tier", 3},
                                     {"icon", "i.png"},
                                     {"cost", 4},
                                     {"unique_per_round", true},
                                     {"effect_script", "eff"}});
  tree.put("game/trinkets/r.json", Dict{{"kind", "trinket"},
                                        {"id", "r"},
                                        {"name_key", "r.n"},
                                        {"icon", "r.png"},
                                        {"tier", 6},
                                        {"sets", {"s"}},
                                        {"is_unique", true},
                                        {"exclude_from_battle_grants", true},
                                        {"has_drawback", true},
                                        {"passive_script", "r_passive"}});
  tree.put("game/trainers/c.json", Dict{{"kind", "trainer"},
                                        {"id", "c"},
                                        {"name_string", "c.n"},
                                        {"full_sprite", "c.png"},
                                        {"mugshot_center", {60, 40}},
                                        {"badge_center", {10.5, 12}},
                                        {"sets", {"s"}},
                                        {"passive_script", "c_passive"},
                                        {"shop_button_label_key", "c.b"},
                                        {"is_unique", true},
                                        {"exclude_from_mask", true},
                                        {"exclude_from_pool", true}});
  tree.put("game/events/data/e.json",
           Dict{{"kind", "event"},
                {"id", "e"},
                {"scene_texture", "e.png"},
                {"description_key", "e.d"},
                {"tier", 3},
                {"sets", {"s"}},
                {"min_games_played", 2},
                {"ambience_audio", "e.ogg"},
                {"options", Dict::array({Dict{{"option_script", "take"}, {"settings", {{"gold", 3}}}},
                                         Dict{{"option_script", "leave"}}})}});
  tree.put("game/badge_cases/data/b.json", Dict{{"kind", "badge_case"},
                                                {"id", "b"},
                                                {"name_key", "b.n"},
                                                {"description_key", "b.d"},
                                                {"base_texture", "base.png"},
                                                {"lid_texture", "lid.png"},
                                                {"display_order", 3},
                                                {"is_default", true},
                                                {"hidden", true}});
  LogCapture cap;
  GameDatabase db(tree.root());
  // An unknown key is reported as a problem, as 'colour' is in an earlier test. An empty list
  // therefore shows that every key written above is known to its reader, with a value of the right
  // kind and range.
  ASSERT_TRUE(db.load_problems().empty()) << to_json(Dict(db.load_problems()), 1);

  const SetRef s = db.get_set_by_id("s");
  // std::tie refers to the fields without copying them, and the tuple comparison goes member by
  // member. The texts are std::string on one side, so they are compared by content and not by
  // address.
  EXPECT_EQ(std::tie(s->name_key, s->banner_scene, s->shop_music, s->display_order, s->unlock_wins, s->hidden),
            std::make_tuple("set.s", "b.scene", "m.ogg", 4, 2, true));
  const TypeRef t = db.get_type_by_id("t");
  // The file has "#00ff00" and the expectation has no '#', so the colour reader has to accept both
  // forms.
  EXPECT_EQ(t->shop_bg_color, Color::from_hex("00ff00"));
  EXPECT_EQ(t->bg_texture, "bg.png");
  EXPECT_EQ(db.get_keyword_by_id("k")->hex_color(), "0000ff");
  EXPECT_EQ(db.get_keyword_by_id("k")->description_key, "kw.k.d");

  const SpeciesRef x = db.get_species_by_id("x");
  EXPECT_EQ(std::tie(x->texture, x->tier, x->cost, x->event_only, x->exclude_from_dex, x->exclude_from_grants),
            std::make_tuple("x.png", 4, 7, true, true, true));
  // at() throws when the list is empty, which fails the test instead of reading past the end.
  EXPECT_EQ(x->added_keywords.at(0), db.get_keyword_by_id("k"));
  EXPECT_EQ(*x->get_stats_for_level(2), *x->stats_lv1);  // null entries fall back to level 1
  EXPECT_EQ(x->get_stats_for_level(4)->shock, 6);
  EXPECT_EQ(x->stats_lv1->cooldown, 2.5);
  EXPECT_EQ(x->stats_lv1->cast_ct, 2);
  EXPECT_EQ(x->stats_lv1->poison, 4);
  EXPECT_FALSE(x->stats_lv2);
  EXPECT_EQ(x->attack_style, AttackStyle::PROJECTILE);
  EXPECT_EQ(x->element_visual, VfxElement::ROCK);
  EXPECT_EQ(x->override_projectile_hit_fx, "d");
  // Stops here if the shiny form was not read, because the lines below go through it without
  // another check.
  ASSERT_TRUE(x->shiny_data);
  // The shiny form has its own script, texture and stat blocks, kept apart from the normal form's
  // values, which were checked above.
  EXPECT_EQ(x->shiny_data->ability_script, "x_shiny");
  EXPECT_EQ(x->shiny_data->texture, "xs.png");
  EXPECT_EQ(x->shiny_data->stats_lv1->burn, 5);

  const ItemRef i = db.get_item_by_id("i");
  EXPECT_EQ(std::tie(i->tier, i->icon, i->cost, i->unique_per_round, i->effect_script),
            std::make_tuple(3, "i.png", 4, true, "eff"));
  const TrinketRef r = db.get_trinket_by_id("r");
  EXPECT_EQ(std::tie(r->tier, r->is_unique, r->exclude_from_battle_grants, r->has_drawback, r->passive_script),
            std::make_tuple(6, true, true, true, "r_passive"));
  const TrainerRef c = db.get_trainer_by_id("c");
  EXPECT_EQ(c->mugshot_center, (Vec2{60, 40}));
  EXPECT_EQ(c->badge_center, (Vec2{10.5, 12}));
  EXPECT_EQ(std::tie(c->shop_button_label_key, c->is_unique, c->exclude_from_mask, c->exclude_from_pool),
            std::make_tuple("c.b", true, true, true));
  EXPECT_TRUE(c->is_in_set("s"));
  const EventRef e = db.get_event_by_id("e");
  EXPECT_EQ(std::tie(e->scene_texture, e->tier, e->min_games_played, e->ambience_audio),
            std::make_tuple("e.png", 3, 2, "e.ogg"));
  ASSERT_EQ(e->options.size(), 2u);
  EXPECT_EQ(e->options[0].option_script, "take");
  // The settings of an option are kept as a Dict for its script, so the value is read back by key
  // and not from a field of the record.
  EXPECT_EQ(dict_int(e->options[0].settings, "gold"), 3);
  // The second option writes no settings. They must read as an empty object, not as null.
  EXPECT_EQ(e->options[1].settings, Dict::object());
  const BadgeCaseRef b = db.get_badge_case_by_id("b");
  EXPECT_EQ(std::tie(b->base_texture, b->lid_texture, b->display_order, b->is_default, b->hidden),
            std::make_tuple("base.png", "lid.png", 3, true, true));
  // Made without the loader, so the marker for a centre that was not given comes from the record's
  // own default. A file that leaves the field out has no need to write it.
  const TrainerRef unset = TrainerRef(std::make_shared<TrainerData>());
  EXPECT_EQ(unset->mugshot_center, TrainerData::UNSET);
}
