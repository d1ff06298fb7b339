/*
 * Checks how saved team data becomes a fixed row of creature slots and goes back again, and how
 * devoured copies are shown in the gaps of a team. The fixture writes two species files into a
 * content tree and loads a GameDatabase from it, and species are then looked up by id. A slot's
 * position carries meaning throughout, so empty slots are kept as empty entries instead of being
 * closed up.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/model/monster_instance.h"

using namespace kelvari;
using testkit::ContentTree;

namespace {

// Reports a copy of itself for every empty team slot named in its blackboard.
class Swallower : public Ability {
 public:
  // The result is keyed by slot number, and an absent "swallowed" entry gives no copies at all.
  // Neither range nor occupancy is checked here, so with_devoured_copies has to ignore slots that
  // don't fit.
  DevouredCopies build_devoured_copies(MonsterInstance& me, const MonsterList&) override {
    DevouredCopies out;
    for (const Dict& slot : me.blackboard.value("swallowed", Dict::array()))
      out[static_cast<int>(to_int(slot))] = MonsterInstance::create(me.data);
    return out;
  }
};
KELVARI_REGISTER_ABILITY(Swallower, "test_lists_swallower");

class CreatureLists : public ::testing::Test {
 protected:
  // Both species files have to be in the tree before the database is built from its root. The
  // script name given to maw must match the name registered above.
  CreatureLists() {
    Dict swallower = ContentTree::species("maw", 2, {});
    swallower["ability_script"] = "test_lists_swallower";
    tree.put("game/monsters/species_data/maw.json", swallower);
    tree.put("game/monsters/species_data/ant.json", ContentTree::species("ant", 1, {}));
    db = std::make_unique<GameDatabase>(tree.root());
  }
  LogCapture quiet;
  // Declared before db, so it is destroyed after it and the files outlive the database that was
  // loaded from them.
  ContentTree tree;
  std::unique_ptr<GameDatabase> db;
};

}  // namespace

TEST_F(CreatureLists, SanitizeCollection) {
  struct Case {
    Dict data;
    int size;
    Dict expected;
  };
  const Dict a = {{"species_id", "ant"}};
  const Dict b = {{"species_id", "maw"}};
  const Dict e = Dict::object();
  // Keyed data is spread over the slots: with size 6, key "1" fills slot 1 and key "7" is dropped.
  // In the second row "02" lands in slot 2, while "x", "-1" and "3 " with its trailing space are
  // refused. Data that is already a list passes unchanged even when it is longer than the size,
  // here 8 against 6, and anything else becomes an empty list.
  const Case cases[] = {
      {Dict{{"1", a}, {"7", b}}, 6, Dict::array({e, a, e, e, e, e})},
      {Dict{{"0", a}, {"x", b}, {"-1", b}, {"02", b}, {"3 ", b}}, 4, Dict::array({a, e, b, e})},
      {Dict::array({a, a, a, a, a, a, a, a}), 6, Dict::array({a, a, a, a, a, a, a, a})},
      {Dict(12), 6, Dict::array()},
      {Dict("team"), 6, Dict::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_json(c.data));
    EXPECT_EQ(utils::sanitize_collection(c.data, c.size), c.expected);
  }
}

TEST_F(CreatureLists, DeserializeFillsAndCutsSlots) {
  // Only entry 2 can become a creature. The empty object, the null, the number and the unknown
  // species each leave an empty slot without shifting the others.
  const Dict saved = Dict::array(
      {Dict::object(), nullptr, Dict{{"species_id", "ant"}, {"level", 2}}, 5, Dict{{"species_id", "unknown"}}});
  const MonsterList six = utils::deserialize_monsters(saved, 6);
  ASSERT_EQ(six.size(), 6u);
  for (size_t i : {0u, 1u, 3u, 4u, 5u}) EXPECT_FALSE(six[i]) << i;
  ASSERT_TRUE(six[2]);
  EXPECT_EQ(six[2]->data->id, "ant");
  EXPECT_EQ(six[2]->level, 2);
  // A size cuts or pads the list, no size keeps the saved length of 5, and an object in place of a
  // list gives no slots.
  EXPECT_EQ(utils::deserialize_monsters(saved, 2).size(), 2u);
  EXPECT_EQ(utils::deserialize_monsters(saved).size(), 5u);
  EXPECT_TRUE(utils::deserialize_monsters(Dict{{"0", 1}}).empty());
}

TEST_F(CreatureLists, SerializeKeepsEmptySlotsAndRoundTrips) {
  const MonsterList team = {nullptr, MonsterInstance::create(db->get_species_by_id("ant")), nullptr};
  const Dict saved = utils::serialize_monsters(team);
  ASSERT_EQ(saved.size(), 3u);
  // An empty slot is written as an empty object, which holds the position so that the ant comes
  // back in slot 1.
  EXPECT_EQ(saved[0], Dict::object());
  EXPECT_EQ(dict_str(saved[1], "species_id"), "ant");
  EXPECT_EQ(to_json(utils::serialize_monsters(utils::deserialize_monsters(saved, 3))), to_json(saved));
}

TEST_F(CreatureLists, DevouredCopiesFillOnlyEmptySlots) {
  auto maw = MonsterInstance::create(db->get_species_by_id("maw"));
  auto ant = MonsterInstance::create(db->get_species_by_id("ant"));
  // One slot of each kind: 1 is empty and gets a copy, 2 is taken by the ant, and 9 lies outside
  // the team of six.
  maw->blackboard["swallowed"] = Dict::array({1, 2, 9});
  const MonsterList team = {maw, nullptr, ant, nullptr, nullptr, nullptr};
  const MonsterList shown = utils::with_devoured_copies(team);
  ASSERT_EQ(shown.size(), 6u);
  ASSERT_TRUE(shown[1]);
  EXPECT_EQ(shown[1]->data->id, "maw");
  EXPECT_EQ(shown[2], ant);  // occupied: never overwritten
  // Empty, but not named by the ability, so it stays empty.
  EXPECT_FALSE(shown[3]);
  EXPECT_FALSE(team[1]);  // the given list is left alone
}
