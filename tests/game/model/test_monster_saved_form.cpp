/*
 * Checks the saved form of a creature, from the smallest dictionary that still loads to large
 * random input. Everything passes through MonsterInstance::deserialize, which returns null when no
 * known species can be found and otherwise drops or limits each bad value on its own, so one bad
 * entry does not lose the creature. Saving what was loaded has to give the same text again, and
 * several tests compare that text exactly. The later tests check that sizes, nesting depth and
 * numbers stay within limits whatever the input holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/random.h"
#include "monster_fixture.h"

namespace kelvari {
namespace {

using testkit::MonsterTest;

TEST_F(MonsterTest, MinimalDictionaryGivesAPlainLevelOneCreature) {
  catalog.add_species("plain");
  auto m = MonsterInstance::deserialize(Dict{{"species_id", "plain"}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->level, 1);
  EXPECT_FALSE(m->is_shiny);
  EXPECT_TRUE(m->_permanent_buffs.empty());
  EXPECT_TRUE(m->get_extra_types().empty());
  // An empty object and not null, so later code can add keys to it directly.
  EXPECT_EQ(m->blackboard, Dict::object());
}

TEST_F(MonsterTest, SavedFormReadsBothBuffForms) {
  catalog.add_species("plain");
  catalog.add_species("rigid", "test_locked");
  struct Case {
    const char* name;
    Dict saved;
    // Compared as an ordered list of entries, so the order in which buffs are read matters as well
    // as their values.
    std::vector<std::pair<StatKey, double>> perm;
  };
  // In the list form the position is the statistic's number, so {0, 5, 0, 2.5} gives 5 for number
  // 1 and 2.5 for number 3, and the zeros leave no entry. In the dictionary form "16" is no
  // statistic, "01" is not a plain decimal, and values that are text or booleans are refused. The
  // word "damage" is kept as a content key of its own and is not turned into the damage statistic.
  // Numbers that are too large are held at the limit, not dropped.
  const std::vector<Case> cases = {
      {"numbered keys as decimal text",
       Dict{{"species_id", "plain"}, {"perm_buffs", {{"1", 5}, {"bonus_sell_value", 2}}}},
       {{Stat::DAMAGE, 5}, {Stat::BONUS_SELL_VALUE, 2}}},
      {"older list form",
       Dict{{"species_id", "plain"}, {"perm_buffs", {0, 5, 0, 2.5}}},
       {{Stat::DAMAGE, 5}, {Stat::SHIELD, 2.5}}},
      {"locked cast count drops only gains",
       Dict{{"species_id", "rigid"}, {"perm_buffs", {{"7", 2}, {"1", 1}}}},
       {{Stat::DAMAGE, 1}}},
      {"locked cast count keeps reductions",
       Dict{{"species_id", "rigid"}, {"perm_buffs", {{"7", -1}}}},
       {{Stat::CAST_CT, -1}}},
      {"unknown and malformed keys are dropped, content identifiers kept",
       Dict{{"species_id", "plain"},
            {"perm_buffs", {{"16", 1}, {"01", 1}, {"-1", 1}, {"damage", 1}, {"2", "9"}, {"3", true}, {"cost", 4}}}},
       {{StatKey("damage"), 1}, {Stat::COST, 4}}},
      {"content keys are plain identifiers with finite values",
       Dict{{"species_id", "plain"},
            {"perm_buffs", {{"twin count", 1}, {"x-y", 1}, {"_twins2", 2}, {"devoured", 1e300}, {"nan", "1"}}}},
       {{StatKey("_twins2"), 2}, {StatKey("devoured"), Stat::MAX_STAT_VALUE}}},
      {"values are bounded",
       Dict{{"species_id", "plain"}, {"perm_buffs", {{"1", 1e300}, {"4", -1e300}}}},
       {{Stat::DAMAGE, Stat::MAX_STAT_VALUE}, {Stat::BURN, -Stat::MAX_STAT_VALUE}}},
      {"neither dictionary nor list", Dict{{"species_id", "plain"}, {"perm_buffs", 12}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = MonsterInstance::deserialize(c.saved);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->_permanent_buffs.entries(), c.perm);
  }
}

TEST_F(MonsterTest, SavedLevelIsBoundedBeforeConversion) {
  catalog.add_species("plain");
  catalog.add_species("tower", "test_uncapped");
  struct Case {
    const char* species;
    Dict level;
    int want;
  };
  // Converting a double that doesn't fit an int is undefined in C++, so the level has to be
  // limited while it is still a double: 1e300 becomes the cap of 4 and 1e12 becomes 9999.
  // Fractions are cut, so 2.9 gives 2. Text, null, NaN and infinity are not usable levels and give
  // 1, even for the species without the ordinary cap.
  const std::vector<Case> cases = {
      {"plain", 7, 4},
      {"plain", 2.9, 2},
      {"plain", 0, 1},
      {"plain", -5, 1},
      {"plain", 1e300, 4},
      {"plain", "3", 1},
      {"plain", nullptr, 1},
      {"tower", 12, 12},
      {"tower", 1e12, 9999},
      {"plain", Dict(std::numeric_limits<double>::quiet_NaN()), 1},
      {"tower", Dict(std::numeric_limits<double>::infinity()), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " " + c.level.dump());
    auto m = MonsterInstance::deserialize(Dict{{"species_id", c.species}, {"level", c.level}});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->level, c.want);
  }
}

TEST_F(MonsterTest, UnknownOrMissingSpeciesIsAnEmptySlot) {
  catalog.add_species("plain");
  // An id that is not in the catalog, one of the wrong type and data that is not a dictionary all
  // give the same null, which the list readers treat as an empty slot.
  for (const Dict& d : {Dict{{"species_id", "ghost"}}, Dict{{"level", 2}}, Dict{{"species_id", 5}}, Dict(),
                        Dict::array({"plain"}), Dict("plain")}) {
    SCOPED_TRACE(d.dump());
    EXPECT_EQ(MonsterInstance::deserialize(d), nullptr);
  }
  // From here to the end of the test there is no catalog at all, so even a known id cannot be
  // resolved.
  ScopedMonsterCatalog none(nullptr);
  EXPECT_EQ(MonsterInstance::deserialize(Dict{{"species_id", "plain"}}), nullptr);
}

TEST_F(MonsterTest, LoadingRunsTheLevelHookSoSavedEvolutionsComplete) {
  catalog.add_species("egg", "test_evolve");
  catalog.add_species("egg_evolved");
  // Level 3 is where egg evolves, as in a live level up, so a save written under the old species
  // comes back as the evolved one.
  auto m = MonsterInstance::deserialize(Dict{{"species_id", "egg"}, {"level", 3}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->data->id, "egg_evolved");
}

// Saved gains were scaled when they were given; loading them must not scale
// them again, whatever order the stat-gain multiplier comes in.
// Content keeps counters of its own among the permanent buffs (a devouring
// species, a trainer's twins); they used to vanish on the first reload.
TEST_F(MonsterTest, ContentBuffKeysSurviveSaveAndLoad) {
  catalog.add_species("plain");
  auto m = MonsterInstance::create(catalog.get_species_by_id("plain"));
  // A content key is saved under its own text, next to the numbered statistics.
  m->add_permanent_buff(StatKey("devoured_count"), 3);
  m->add_permanent_buff(Stat::DAMAGE, 2);
  const Dict saved = m->serialize();
  auto back = MonsterInstance::deserialize(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->_permanent_buffs.entries(), m->_permanent_buffs.entries());
  EXPECT_EQ(back->serialize(), saved);
  Dict many = Dict{{"species_id", "plain"}, {"perm_buffs", Dict::object()}};
  // Each key is a valid identifier and each value is nonzero, so the limit on their number is the
  // only reason to drop any. Of these 100 keys 32 remain.
  for (int i = 0; i < 100; ++i) many["perm_buffs"]["k" + std::to_string(i)] = i + 1;
  EXPECT_EQ(MonsterInstance::deserialize(many)->_permanent_buffs.size(), 32u) << "content keys are capped";
}

TEST_F(MonsterTest, SaveLoadSaveIsByteIdenticalWithAStatGainBuff) {
  catalog.add_species("plain", "", 3, {"water"});
  auto m = make("plain");
  // Has to come first: the multiplier scales gains at the moment they are given, so the ones added
  // below are stored already scaled.
  m->add_permanent_buff(Stat::STAT_GAIN_MULTIPLIER, 0.5);
  for (int s : {Stat::SHIELD, Stat::HEAL, Stat::BURN, Stat::POISON, Stat::SHOCK, Stat::DAMAGE})
    m->add_permanent_buff(s, 3);
  m->add_permanent_buff(Stat::COOLDOWN, -0.3);
  m->add_permanent_buff(Stat::BONUS_SELL_VALUE, 1);
  m->level_up(2);
  m->add_granted_type("fire");
  m->blackboard["purchase_discount"] = -2;
  m->blackboard["counter"] = Dict{{"a", {1, 2.5, "x"}}};
  m->arm_pending_buy_buff("bug", "shield", 4);

  // Compared as text, so key order and the way numbers are written count as well as the values.
  const std::string first = to_json(m->serialize());
  std::string text = first;
  for (int round = 0; round < 3; ++round) {
    Dict parsed;
    ASSERT_TRUE(parse_json(text, parsed));
    auto loaded = MonsterInstance::deserialize(parsed);
    ASSERT_TRUE(loaded);
    // Each round loads the text written by the round before, so a small drift would build up and
    // show.
    text = to_json(loaded->serialize());
    EXPECT_EQ(text, first) << "round " << round;
    EXPECT_EQ(loaded->get_stat(Stat::SHIELD), m->get_stat(Stat::SHIELD));
  }
  // The stored gain is 3 * 1.5 = 4.5. Scaling it again on loading would give 6.75.
  EXPECT_EQ(m->_permanent_buffs.get(Stat::SHIELD), 4.5);
}

TEST_F(MonsterTest, SavedFormShape) {
  catalog.add_species("plain");
  // The species has no shiny data, yet the flag is written as true.
  auto m = make("plain", true);
  m->add_permanent_buff(Stat::DAMAGE, 2);
  m->add_permanent_buff(Stat::BONUS_SELL_VALUE, 1);
  m->add_extra_type("fire");
  const Dict saved = m->serialize();
  // Statistics are saved under their number as text, "1" for damage, while the bonus sell value
  // goes by name. Team and slot are not part of the form.
  EXPECT_EQ(saved, (Dict{{"species_id", "plain"},
                         {"level", 1},
                         {"is_shiny", true},
                         {"perm_buffs", {{"1", 2.0}, {"bonus_sell_value", 1.0}}},
                         {"extra_types", {"fire"}},
                         {"blackboard", Dict::object()}}));
}

TEST_F(MonsterTest, UploadedBlackboardsAreCheckedKeyByKey) {
  catalog.add_species("plain");
  Dict deep = Dict::object();
  Dict* cur = &deep;
  // Each step adds an object inside the last one and moves cur into it, giving 20 levels with a
  // leaf at the bottom.
  for (int i = 0; i < 20; ++i) cur = &((*cur)["d"] = Dict::object());
  (*cur)["leaf"] = 1;
  // Known keys are checked for the type and range they need, and other keys only for what any
  // saved value must satisfy, namely finite numbers and limited nesting. Each entry here breaks
  // one or more of those rules.
  const Dict blackboard = {
      {"purchase_discount", 5},
      {"shop_pending_discount", "free"},
      {"event_granted_types", {"fire", 3, "", std::string(500, 'x')}},
      {"chef_added_type", 1},
      {"battle_level_revert", 1e9},
      {"battle_transform_revert_id", {1, 2}},
      {"pending_buy_charges",
       {{"bug", {{"stats", {{"damage", 2}, {"mana", 3}, {"heal", "x"}}}, {"types", {"fire", 7}}}}, {"bad", 4}}},
      {"deep", deep},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"list", {1, std::numeric_limits<double>::infinity(), "ok"}},
  };
  auto m = MonsterInstance::deserialize(Dict{{"species_id", "plain"}, {"blackboard", blackboard}});
  ASSERT_TRUE(m);
  const Dict& bb = m->blackboard;
  // Discounts are zero or negative, so a positive one is held at 0 and cannot raise the sell value
  // checked at the end.
  EXPECT_EQ(bb["purchase_discount"], 0);
  EXPECT_FALSE(bb.contains("shop_pending_discount"));
  // The number, the empty text and the 500 character name are dropped, and the valid entry beside
  // them stays.
  EXPECT_EQ(bb["event_granted_types"], Dict::array({"fire"}));
  EXPECT_FALSE(bb.contains("chef_added_type"));
  // Limited to the highest level of this species, which is 4.
  EXPECT_EQ(bb["battle_level_revert"], 4);
  EXPECT_FALSE(bb.contains("battle_transform_revert_id"));
  // Checking goes down into each charge: the unknown stat "mana", the text value for "heal", the
  // type 7 and the entry that is no dictionary all disappear, while the rest of "bug" survives.
  EXPECT_EQ(bb["pending_buy_charges"], (Dict{{"bug", {{"stats", {{"damage", 2}}}, {"types", {"fire"}}}}}));
  EXPECT_FALSE(bb.contains("nan"));
  // The infinite element is removed and the list closes up, so positions in such a list are not
  // kept.
  EXPECT_EQ(bb["list"], Dict::array({1, "ok"}));
  // Nesting past the limit is cut off where it starts.
  int depth = 0;
  for (const Dict* d = &bb["deep"]; d->is_object() && d->contains("d"); d = &(*d)["d"]) ++depth;
  EXPECT_LT(depth, 10);
  EXPECT_EQ(m->get_types().size(), 1u);  // the granted fire type
  EXPECT_EQ(m->get_sell_value(), 2);
}

// Random and hostile dictionaries: nothing may crash, hang or allocate without
// bound, and whatever loads must save and load again to the same form.
class HostileBoards : public MonsterTest {
 protected:
  Dict random_value(Pcg32& rng, int depth) {
    // Below depth 6 only the first six cases can come up, and none of them recurses, so the
    // nesting always ends.
    switch (rng.next_u32() % (depth > 6 ? 6 : 9)) {
      case 0:
        return nullptr;
      case 1:
        return rng.next_u32() % 2 == 0;
      case 2:
        // Shifts the unsigned draw to cover the whole signed 32-bit range, from -2147483648 to
        // 2147483647.
        return static_cast<int64_t>(rng.next_u32()) - 2147483648LL;
      case 3:
        return special_reals[rng.next_u32() % special_reals.size()];
      case 4:
        return keys[rng.next_u32() % keys.size()];
      case 5:
        return rng.randf() * 10.0 - 2.0;
      case 6:
      case 7: {
        Dict out = Dict::object();
        const uint32_t n = rng.next_u32() % 6;
        // Since C++17 the right side of an assignment is evaluated first, so the value is drawn
        // before the key and one seed always gives the same data. A key drawn twice overwrites the
        // earlier entry.
        for (uint32_t i = 0; i < n; ++i) out[keys[rng.next_u32() % keys.size()]] = random_value(rng, depth + 1);
        return out;
      }
      default: {
        Dict out = Dict::array();
        const uint32_t n = rng.next_u32() % 6;
        for (uint32_t i = 0; i < n; ++i) out.push_back(random_value(rng, depth + 1));
        return out;
      }
    }
  }

  // Values that break careless conversions: not finite, far outside int, just one above the
  // largest int, negative zero and a fraction, plus two levels that are valid caps.
  const std::vector<double> special_reals = {std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             1e300,
                                             -1e300,
                                             2147483648.0,
                                             -0.0,
                                             3.5,
                                             9999.0,
                                             4.0};
  // The order matters: the random test picks species ids from positions 6 to 8, so "plain",
  // "tower" and "rigid" have to stay there. The other entries mix real field names, numbered
  // statistics and keys that do not belong where they land.
  const std::vector<std::string> keys = {"species_id",
                                         "level",
                                         "is_shiny",
                                         "perm_buffs",
                                         "extra_types",
                                         "blackboard",
                                         "plain",
                                         "tower",
                                         "rigid",
                                         "1",
                                         "7",
                                         "11",
                                         "0",
                                         "15",
                                         "16",
                                         "cost",
                                         "bonus_sell_value",
                                         "purchase_discount",
                                         "battle_level_revert",
                                         "pending_buy_charges",
                                         "stats",
                                         "types",
                                         "damage",
                                         "event_granted_types",
                                         "all",
                                         "fire",
                                         ""};
};

TEST_F(HostileBoards, RandomDictionariesNeverBreakTheReader) {
  catalog.add_species("plain");
  catalog.add_species("tower", "test_uncapped");
  catalog.add_species("rigid", "test_locked");
  // A fixed seed, so a failing round comes up again on the next run.
  Pcg32 rng(20261231);
  int loaded = 0;
  for (int i = 0; i < 3000; ++i) {
    Dict d = random_value(rng, 0);
    // About half of the dictionaries get a real species id. Without it few would pass the species
    // check, and the tests inside the loop would hardly run.
    if (d.is_object() && rng.next_u32() % 2 == 0) d["species_id"] = keys[6 + rng.next_u32() % 3];
    auto m = MonsterInstance::deserialize(d);
    // Null is a proper answer for data that names no known species.
    if (!m) continue;
    ++loaded;
    ASSERT_GE(m->level, 1);
    ASSERT_LE(m->level, m->get_max_level());
    for (const auto& [key, value] : m->_permanent_buffs) {
      // A statistic, or a counter of content under a plain identifier.
      const bool content_key =
          key.is_text() && !key.text().empty() &&
          key.text().find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
              std::string::npos;
      ASSERT_TRUE(Stat::is_known_key(key) || content_key) << key.to_string();
      ASSERT_TRUE(std::isfinite(value));
      ASSERT_LE(std::fabs(value), Stat::MAX_STAT_VALUE);
    }
    for (const auto& [key, value] : m->current_stats()) ASSERT_FALSE(std::isnan(value)) << key.to_string();
    (void)m->get_sell_value();
    (void)m->get_gold_cost();
    (void)m->get_types();
    const std::string once = to_json(m->serialize());
    Dict again;
    ASSERT_TRUE(parse_json(once, again));
    auto reloaded = MonsterInstance::deserialize(again);
    ASSERT_TRUE(reloaded);
    // The random input itself need not survive. What was kept after the first load has to stay the
    // same from then on.
    ASSERT_EQ(to_json(reloaded->serialize()), once);
  }
  // Guards against the loop passing only because nearly everything was rejected.
  EXPECT_GT(loaded, 100);
}

TEST_F(HostileBoards, DeepNestingAndHugeListsAreBounded) {
  catalog.add_species("plain");
  Dict deep = Dict::array();
  Dict* cur = &deep;
  for (int i = 0; i < 100000; ++i) {
    cur->push_back(Dict::array());
    // Follows the only element of each list, and no list gets a second one, so the pointer stays
    // valid while 100000 levels are built.
    cur = &cur->back();
  }
  Dict huge = Dict::array();
  // Mixes text and numbers, because the same list is used both as list-form buffs, which need
  // numbers, and as type names, which need text.
  for (int i = 0; i < 200000; ++i) huge.push_back(i % 3 == 0 ? Dict("fire") : Dict(i));
  Dict wide = Dict::object();
  for (int i = 0; i < 6000; ++i) wide["k" + std::to_string(i)] = i;

  // Built by moving, deep value last: an ordered object copies its entries
  // when it grows, and a copy of the deep value recurses as deep as it nests.
  Dict board = {{"species_id", "plain"}, {"level", 1e300}, {"perm_buffs", huge}, {"extra_types", huge}};
  // The reference points into board, so no further key may be added to board while it is in use.
  Dict& blackboard = board["blackboard"];
  blackboard["huge"] = huge;
  blackboard["wide"] = std::move(wide);
  // The list is moved only at its last use, after the copies above have been made from it.
  blackboard["event_granted_types"] = std::move(huge);
  blackboard["deep"] = std::move(deep);
  auto m = MonsterInstance::deserialize(board);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->level, 4);
  EXPECT_LE(m->get_extra_types().size(), 32u);
  // In the list form only positions that are statistic numbers count, so 200000 entries leave at
  // most one buff per statistic.
  EXPECT_LE(m->_permanent_buffs.size(), static_cast<size_t>(Stat::COUNT));
  // Measured as saved text, which covers the deep, wide and long values together.
  EXPECT_LE(to_json(m->blackboard).size(), 200000u);
  EXPECT_LE(m->blackboard["event_granted_types"].size(), 32u);
}

}  // namespace
}  // namespace kelvari
