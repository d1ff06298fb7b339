/*
 * Runs pack-row validation, table parsing and pack choice against a dozen made-up species, so no
 * game content is loaded. lookup() answers from species_table(), row() builds a raw table row, and
 * pack() turns such a row into a finished pack for the tests of pick_packs. Rows are first judged
 * one at a time, then as a table, where a rejected row must also leave the right warning in a
 * LogCapture. The picking tests use fixed seeds, so a failing seed can be replayed exactly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/log.h"
#include "game/model/species_packs.h"

using namespace kelvari;

namespace {

// A few species: tier and the sets each declares ("" entries are setless forms).
const std::map<std::string, PackSpeciesFacts>& species_table() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The tiers feed the arithmetic of the tests below: changing cat from 2 to 3, for
  // example, breaks the expected tier counts and the targets given to pick_packs.
  static const std::map<std::string, PackSpeciesFacts> table = {
      {"ant", {1, {"starter"}}},  {"bee", {1, {"starter"}}}, {"cat", {2, {"starter", "harune"}}},
      {"dog", {3, {"starter"}}},  {"eel", {4, {"starter"}}}, {"fox", {5, {"starter"}}},
      {"gnu", {2, {"starter"}}},  {"hog", {3, {"starter"}}}, {"ibis", {4, {"starter"}}},
      {"myth", {6, {"starter"}}}, {"evolved", {2, {}}},      {"koi", {1, {"harune"}}},
  };
  return table;
}

// An unknown id gives nullopt, which is a different answer from a known species with an empty set
// list such as "evolved". Row checking reports the two with different messages, so they must not
// be merged.
PackSpeciesLookup lookup() {
  return [](const std::string& id) -> std::optional<PackSpeciesFacts> {
    auto it = species_table().find(id);
    if (it == species_table().end()) return std::nullopt;
    return it->second;
  };
}

// Nothing is checked here, so tests can pass an empty id, an empty set or the wrong number of
// species.
Dict row(const std::string& id, const std::string& set, std::vector<std::string> species) {
  return {{"id", id}, {"set", set}, {"species", species}};
}

// Goes straight to make_pack without asking row_problem. A pack can therefore hold a species that
// does not declare "starter", as the pack "low" further down does with koi.
SpeciesPackPtr pack(const std::string& id, std::vector<std::string> species) {
  return SpeciesPacks::make_pack(row(id, "starter", std::move(species)), lookup());
}

}  // namespace

TEST(SpeciesPacks, RowProblemsAreReportedInOrder) {
  // Stands for the ids accepted so far. It stays const through the loop, so the many cases with id
  // "p" never count as duplicates of one another.
  const std::set<std::string> seen = {"taken"};
  struct Case {
    Dict row;
    std::string problem;
  };
  // Where a row breaks several rules, the message shows which check comes first. The row with only
  // a set lacks both id and species, yet the id is reported. "evolved" declares no sets, so it
  // would also fail the check for "starter", but the setless message wins. "myth" does declare
  // "starter", so only its tier is left to complain about.
  const Case cases[] = {
      {Dict::array(), "a pack row that is not an object"},
      {Dict{{"set", "starter"}}, "a pack with no id"},
      {row("", "starter", {"ant", "bee", "cat"}), "a pack with no id"},
      {row("Bad-Id", "starter", {"ant", "bee", "cat"}), "'Bad-Id': a pack id is lowercase snake_case (a-z, 0-9, _)"},
      {row("taken", "starter", {"ant", "bee", "cat"}), "duplicate pack id 'taken'"},
      {row("p", "", {"ant", "bee", "cat"}), "'p': no set"},
      {row("p", "starter", {"ant", "bee"}), "'p': a pack holds exactly 3 species"},
      {Dict{{"id", "p"}, {"set", "starter"}, {"species", "ant"}}, "'p': a pack holds exactly 3 species"},
      {row("p", "starter", {"ant", "ant", "cat"}), "'p': 'ant' is listed twice"},
      {row("p", "starter", {"ant", "zebra", "cat"}), "'p': unknown species 'zebra'"},
      {row("p", "starter", {"ant", "evolved", "cat"}), "'p': 'evolved' is a setless evolved/shiny form"},
      {row("p", "starter", {"ant", "koi", "cat"}), "'p': 'koi' does not declare set 'starter'"},
      {row("p", "starter", {"ant", "myth", "cat"}), "'p': 'myth' is tier 6 (mythicals can't be shopped)"},
      {row("p_2", "starter", {"ant", "bee", "cat"}), ""},
      // Ids and sets are read as text whatever their kind.
      {Dict{{"id", 7}, {"set", "starter"}, {"species", {"ant", "bee", "cat"}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_json(c.row));
    EXPECT_EQ(SpeciesPacks::row_problem(c.row, seen, lookup()), c.problem);
  }
}

TEST(SpeciesPacks, PackIdCharacters) {
  EXPECT_TRUE(SpeciesPacks::is_valid_pack_id("starter_bugs_2"));
  EXPECT_FALSE(SpeciesPacks::is_valid_pack_id(""));
  EXPECT_FALSE(SpeciesPacks::is_valid_pack_id("Upper"));
  EXPECT_FALSE(SpeciesPacks::is_valid_pack_id("with space"));
}

// An id is reserved only by a row that passes. The first "a" falls to its tier 6 species, so the
// second "a" is accepted, and the third is then a duplicate of the second. That leaves two packs
// and two warnings from four rows.
TEST(SpeciesPacks, ParseKeepsGoodRowsAndLogsEachDroppedOne) {
  Dict table = {{"version", 1},
                {"extra", "ignored"},
                {"packs",
                 {row("a", "starter", {"ant", "myth", "cat"}),  // invalid: does not reserve "a"
                  row("a", "starter", {"ant", "bee", "cat"}),
                  row("a", "starter", {"dog", "eel", "fox"}),  // duplicate of the accepted one
                  Dict{{"id", "b"}, {"set", "starter"}, {"species", {"dog", "eel", "fox"}}, {"note", "late game"}}}}};
  // Has to exist before parse runs, or the warnings would be written with nothing collecting them.
  LogCapture cap;
  const auto packs = SpeciesPacks::parse(table, lookup());
  // Fatal on purpose, because the lines below index packs[0] and packs[1].
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0]->id, "a");
  EXPECT_EQ(packs[0]->species_ids, (std::vector<std::string>{"ant", "bee", "cat"}));
  // ant and bee are tier 1 and cat is tier 2, hence two of tier 1 and one of tier 2.
  EXPECT_EQ(packs[0]->tier_counts, (std::map<int, int>{{1, 2}, {2, 1}}));
  EXPECT_EQ(packs[1]->note, "late game");
  EXPECT_EQ(packs[1]->set_id, "starter");
  // The whole list is compared, so the unknown keys "extra" and "note" are also shown to cause no
  // warning.
  EXPECT_EQ(cap.texts(LogLevel::WARNING),
            (std::vector<std::string>{"SpeciesPacks: dropping 'a': 'myth' is tier 6 (mythicals can't be shopped).",
                                      "SpeciesPacks: dropping duplicate pack id 'a'."}));
}

TEST(SpeciesPacks, RejectedTablesLoadNothingAndWarnOnce) {
  struct Case {
    Dict root;
    std::string warning;
  };
  // A table with no version is reported as version -1, so leaving it out is refused just like a
  // wrong number.
  const Case cases[] = {
      {Dict::array(), "SpeciesPacks: the table root is not an object; no packs loaded."},
      {Dict{{"version", 2}, {"packs", Dict::array()}},
       "SpeciesPacks: unsupported table version 2 (want 1); no packs loaded."},
      {Dict{{"packs", Dict::array()}}, "SpeciesPacks: unsupported table version -1 (want 1); no packs loaded."},
      {Dict{{"version", 1}, {"packs", Dict::object()}}, "SpeciesPacks: \"packs\" is not an array; no packs loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    LogCapture cap;
    EXPECT_TRUE(SpeciesPacks::parse(c.root, lookup()).empty());
    EXPECT_EQ(cap.texts(LogLevel::WARNING), std::vector<std::string>{c.warning});
  }
  // A missing "packs" key is an empty table, not an error: nothing is logged at any level, unlike
  // a "packs" of the wrong type above.
  LogCapture quiet;
  EXPECT_TRUE(SpeciesPacks::parse(Dict{{"version", 1}}, lookup()).empty());
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(SpeciesPacks, PickWithNothingWantedIsEmpty) {
  Pcg32 rng(3);
  EXPECT_TRUE(SpeciesPacks::pick_packs({pack("a", {"ant", "bee", "cat"})}, 0, &rng).empty());
}

TEST(SpeciesPacks, TheOnlyExactCombinationComesBackForEverySeed) {
  // Target {1: 2, 2: 2, 3: 2, 4: 2, 5: 1} over three packs; only p1 + p2 + p3 meet it.
  const std::vector<SpeciesPackPtr> candidates = {
      pack("p1", {"ant", "bee", "cat"}),   // 1, 1, 2
      pack("p2", {"gnu", "dog", "hog"}),   // 2, 3, 3
      pack("p3", {"eel", "ibis", "fox"}),  // 4, 4, 5
      pack("x1", {"ant", "dog", "fox"}),   // overlaps
      pack("x2", {"cat", "eel", "ibis"}),
  };
  // The nine places equal three packs of three. Taking x1 and x2 together looks promising, but
  // they leave tiers 1, 2 and 3 open, and no third pack has that mix.
  const std::map<int, int> target = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};
  for (uint64_t seed = 0; seed < 40; ++seed) {
    Pcg32 rng(seed);
    const auto picked = SpeciesPacks::pick_packs(candidates, 3, &rng, {}, target);
    // Collected into a set because the order of the picked packs is not part of the promise.
    std::set<std::string> ids;
    for (const auto& p : picked) ids.insert(p->id);
    EXPECT_EQ(ids, (std::set<std::string>{"p1", "p2", "p3"})) << "seed " << seed;
  }
}

// Both packs have tiers 1, 2 and 3, so either one alone meets the target. A search that stopped at
// the first match would return the same pack for all 40 seeds and fail here.
TEST(SpeciesPacks, ExactCombinationsAreDrawnFromAll) {
  // Two disjoint exact answers: both must turn up over a range of seeds.
  const std::vector<SpeciesPackPtr> candidates = {pack("a", {"ant", "cat", "dog"}), pack("b", {"bee", "gnu", "hog"})};
  std::set<std::string> seen;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    Pcg32 rng(seed);
    const auto picked = SpeciesPacks::pick_packs(candidates, 1, &rng, {}, {{1, 1}, {2, 1}, {3, 1}});
    ASSERT_EQ(picked.size(), 1u);
    seen.insert(picked[0]->id);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
}

TEST(SpeciesPacks, SeededPicksReplay) {
  const std::vector<SpeciesPackPtr> candidates = {pack("a", {"ant", "cat", "dog"}), pack("b", {"bee", "gnu", "hog"}),
                                                  pack("c", {"eel", "fox", "ibis"})};
  Pcg32 first(99), second(99);
  // c supplies tiers 4, 4 and 5, and either a or b supplies 1, 2 and 3. With two exact answers the
  // generator has something to decide.
  const auto one = SpeciesPacks::pick_packs(candidates, 2, &first, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}});
  const auto two = SpeciesPacks::pick_packs(candidates, 2, &second, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}});
  EXPECT_EQ(one, two);
  // Equal end states show that both calls took the same number of draws, so whatever uses the
  // generator next will replay too.
  EXPECT_EQ(first.state(), second.state());
}

TEST(SpeciesPacks, GreedyFillsTheMostMissingPlacesWithoutOverlaps) {
  // No exact answer exists (tier 6 is wanted); the greedy pick prefers the pack
  // that fills two missing places, and never returns packs that share species
  // or hold a taken one.
  const std::vector<SpeciesPackPtr> candidates = {
      pack("low", {"ant", "bee", "koi"}),     // 1, 1, 1: fills one tier-1 place
      pack("good", {"cat", "dog", "eel"}),    // 2, 3, 4: fills two (3 and 4)
      pack("clash", {"dog", "hog", "fox"}),   // shares dog with good
      pack("taken", {"gnu", "ibis", "fox"}),  // holds the taken gnu
  };
  // "good" fills tiers 3 and 4, while the others fill one place each at best. "low" then adds tier
  // 1, and tier 6 stays open.
  const std::map<int, int> target = {{1, 1}, {3, 1}, {4, 1}, {6, 1}};
  for (uint64_t seed = 0; seed < 20; ++seed) {
    Pcg32 rng(seed);
    const auto picked = SpeciesPacks::pick_packs(candidates, 3, &rng, {"gnu"}, target);
    ASSERT_GE(picked.size(), 1u);
    EXPECT_EQ(picked[0]->id, "good") << "seed " << seed;
    std::set<std::string> species;
    for (const auto& p : picked) {
      EXPECT_NE(p->id, "taken");
      // insert reports false for a species already present, which would mean two picked packs
      // share it.
      for (const auto& s : p->species_ids) EXPECT_TRUE(species.insert(s).second) << s << " twice, seed " << seed;
    }
    // Three packs were asked for; a short answer is preferred to an overlapping one.
    EXPECT_EQ(picked.size(), 2u);  // good and low; clash overlaps good, taken is out
  }
}
