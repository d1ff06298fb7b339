/*
 * Checks which species a run may draw from and which monsters count as its own. The roster comes
 * from the active set, or from an explicit list on the blackboard, with added species after it;
 * pools and random picks are then taken from that roster. Ownership tests fill the team, bench,
 * overflow and shelf by hand and ask about each monster. The last tests cover signals that fire
 * only on a change, and guards that notice when a run stops being the live one.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/run/run_fixture.h"

using namespace kelvari;
using namespace kelvari::runtest;

namespace {

// Keeps the order of the input, so comparing the result checks order as well as content. Each
// reference is dereferenced unchecked and must not be null.
Ids ids_of(const std::vector<SpeciesRef>& species) {
  Ids out;
  for (const SpeciesRef& s : species) out.push_back(s->id);
  return out;
}

class RunRoster : public RunWorld {};

TEST_F(RunRoster, TheSetGivesTheDefaultRosterInDatabaseOrder) {
  RunRef run = make_run();
  const Ids roster = ids_of(run->get_species_roster());
  // Setless evolved forms and other sets stay out.
  EXPECT_EQ(std::count(roster.begin(), roster.end(), "emperooze"), 0);
  EXPECT_EQ(std::count(roster.begin(), roster.end(), "other"), 0);
  // The comparison is sensitive to order: the ids must come out sorted, and a new species in the
  // fixture's set has to be added here in its place.
  EXPECT_EQ(roster, (Ids{"dribblet", "faebloom", "limitless", "locked", "myth", "plain", "s1a", "s1b", "s1c", "s2a",
                         "s3a", "s3b"}));
  // The argument is a tier.
  EXPECT_EQ(ids_of(run->get_species_pool(3)), (Ids{"s3a", "s3b"}));
  EXPECT_EQ(ids_of(run->get_unrostered_species()), (Ids{"other"}));
  // The roster follows the set id at the time of the call, so changing the id on an existing run
  // is enough to change the answer.
  run->active_set_id = "other";
  EXPECT_EQ(ids_of(run->get_species_roster()), (Ids{"other"}));
}

TEST_F(RunRoster, ExplicitAndAddedRostersSkipUnknownsAndRepeats) {
  RunRef run = make_run();
  // Only s1a survives from these five entries: the second is a repeat, nobody is unknown,
  // emperooze cannot be rostered and 5 is not text. The added list then contributes s2a, since its
  // s1a is already present.
  run->blackboard["roster_explicit_species"] = Dict::array({"s1a", "s1a", "nobody", "emperooze", 5});
  run->blackboard["roster_added_species"] = Dict::array({"s2a", "s1a"});
  EXPECT_EQ(ids_of(run->get_species_roster()), (Ids{"s1a", "s2a"}));
  // The added list is reported as stored, including the s1a that the roster itself skips.
  EXPECT_EQ(run->get_added_species_ids(), (Ids{"s2a", "s1a"}));
  EXPECT_TRUE(run->has_species_in_roster("s2a"));
  EXPECT_FALSE(run->has_species_in_roster("s3a"));
}

TEST_F(RunRoster, AddingAndSettingRostersRefuseWhatCannotBeRostered) {
  RunRef run = make_run();
  int changes = 0;
  // The callback writes to changes through a reference. The connection is declared after the
  // counter and so is closed before the counter goes away.
  ScopedConnection c = run->species_roster_changed.connect([&] { ++changes; });
  LogCapture log;
  EXPECT_FALSE(run->add_species_to_roster("s1a"));  // already in the set
  EXPECT_FALSE(run->add_species_to_roster("emperooze"));
  EXPECT_TRUE(log.contains("RunData: refusing to roster 'emperooze' (unknown, or a setless evolved/shiny form)."));
  EXPECT_TRUE(run->add_species_to_roster("other"));
  // The two refused calls announced nothing; only adding other did.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(run->get_species_roster().back()->id, "other");

  EXPECT_FALSE(run->set_explicit_roster({"nobody", "emperooze"}));
  EXPECT_TRUE(log.contains("RunData: explicit roster drops 'nobody' (unknown, or a setless evolved/shiny form)."));
  EXPECT_TRUE(log.contains("RunData: explicit roster has no usable species; keeping the set-derived base."));
  // A list with no usable species is refused whole, so the roster stays and no change is
  // announced.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(run->set_explicit_roster({"s3b", "nobody", "s3b", "s1c"}));
  EXPECT_EQ(changes, 2);
  // An explicit list keeps its own order instead of the database's, and the earlier addition of
  // other still follows it.
  EXPECT_EQ(ids_of(run->get_species_roster()), (Ids{"s3b", "s1c", "other"}));
}

TEST_F(RunRoster, RandomSpeciesFallsBackToTheWholePoolAndReportsAnEmptyOne) {
  RunRef run = make_run();
  for (int i = 0; i < 10; ++i) {
    // The list names species to avoid. Avoiding both tier 3 species leaves no candidate, so the
    // pick comes from the whole tier again; avoiding s3a alone leaves s3b as the only answer.
    SpeciesRef s = run->get_random_species(3, {"s3a", "s3b"});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tier, 3);
    EXPECT_EQ(run->get_random_species(3, {"s3a"})->id, "s3b");
  }
  LogCapture log;
  EXPECT_EQ(run->get_random_species(5), nullptr);
  EXPECT_TRUE(log.contains("RunData Warning: No species in this run's roster for Tier 5"));
}

TEST_F(RunRoster, OwnershipCoversBoardOverflowAndShelf) {
  RunRef run = make_run();
  MonsterRef on_team = place(*run, "s1a", 2);
  MonsterRef on_bench = place(*run, "s1b", 13);
  MonsterRef spilled = monster("s1c");
  run->overflow.push_back(spilled);
  MonsterRef on_shelf = monster("s2a");
  // The shelf mixes an empty slot, a monster and an item, so the search for the stranger has to
  // pass over all three kinds without a match.
  run->shop_content = {std::monostate{}, on_shelf, db().get_item_by_id("i_plain")};
  MonsterRef stranger = monster("s3a");
  for (const MonsterRef& m : {on_team, on_bench, spilled}) {
    EXPECT_TRUE(run->owns_monster(m.get()));
    // Overflow counts as being on the board, while a monster on the shelf below is owned but not
    // on the board.
    EXPECT_TRUE(run->has_monster_on_board(m.get()));
  }
  EXPECT_TRUE(run->owns_monster(on_shelf.get()));
  EXPECT_FALSE(run->has_monster_on_board(on_shelf.get()));
  EXPECT_FALSE(run->owns_monster(stranger.get()));
  EXPECT_FALSE(run->owns_monster(nullptr));
}

TEST_F(RunRoster, MaxedSpeciesSkipUnlimitedLevelsAndNameBaseSpecies) {
  RunRef run = make_run();
  place(*run, "s1a", 0, 2);
  place(*run, "limitless", 1, 3);
  place(*run, "emperooze", 2, 4);
  place(*run, "s3a", 10, 3);
  place(*run, "emperooze", 11, 3);
  // The s1a at level 2 is not maxed, and limitless is left out even at level 3. An emperooze also
  // brings in dribblet, and the second emperooze adds neither id again.
  EXPECT_EQ(run->get_maxed_species_ids(), (Ids{"emperooze", "dribblet", "s3a"}));
}

TEST_F(RunRoster, OwnedSpeciesAndTheMythicalHistory) {
  RunRef run = make_run();
  MonsterRef a = monster("s1a");
  run->record_monster_owned(*a);
  // Recording the same species twice leaves one entry.
  run->record_monster_owned(*a);
  EXPECT_EQ(run->monsters_ever_owned, (Ids{"s1a"}));
  EXPECT_FALSE(run->has_ever_held_mythical());
  // The monster is a temporary that is not placed anywhere, so the answer below comes from the
  // recorded history and not from the board.
  run->record_monster_owned(*monster("myth"));
  EXPECT_TRUE(run->has_ever_held_mythical());
}

TEST_F(RunRoster, ShopRankAnnouncesOnlyChanges) {
  RunRef run = make_run();
  std::vector<int> announced;
  ScopedConnection c = run->shop_rank_updated.connect([&](const int& r) { announced.push_back(r); });
  run->shop_rank = 4;
  // Writing the value it already has is silent. The compound assignment below goes from 4 to 5 and
  // is announced like a plain one.
  run->shop_rank = 4;
  run->shop_rank += 1;
  EXPECT_EQ(announced, (std::vector<int>{4, 5}));
  EXPECT_EQ(static_cast<int>(run->shop_rank), 5);
}

TEST_F(RunRoster, TheLiveRunIsTheOneTheHolderPointsAt) {
  RunRef live = make_live_run();
  RunRef other = make_run();
  EXPECT_TRUE(live->is_live_run());
  EXPECT_FALSE(other->is_live_run());
  RunGuard guard(*live);
  EXPECT_TRUE(guard.alive());
  _live->hold(other);
  // The run itself still exists through live; the guard ends because the holder now points at
  // another run.
  EXPECT_FALSE(guard.alive());
  RunGuard copy_guard(*live);  // a run that was not live stays usable while it lives
  EXPECT_TRUE(copy_guard.alive());
  // The holder has already moved on, so this drops the last reference. The guard does not keep the
  // run alive and can still be asked afterwards.
  live.reset();
  EXPECT_FALSE(copy_guard.alive());
}

}  // namespace
