#pragma once
// A world for trinket gifts, events and post-battle progression: the run
// manager's test services over content with ordinary trinkets of tiers 1, 2
// and 6 (two tier-1 trinkets carry a drawback), trinkets whose passives steal,
// take all, queue themselves to be used up by a gift or note battle outcomes,
// species whose abilities note them too, the scripted events, several random
// events per tier, and event options that record what they did.

#include <string>
#include <vector>

#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rwtest {

using Ids = std::vector<std::string>;

// What the option, passive and ability doubles did, in order: "<who>:<what>".
std::vector<std::string>& option_log();

// One trinket_selection_requested emission.
struct GiftAnnouncement {
  std::string reward_type;
  Ids option_ids;
  std::string giver_id;
};

class RewardsTest : public rmtest::RunManagerTest {
 protected:
  void SetUp() override;

  // A started run (see RunManagerTest::started) whose gift announcements are recorded.
  RunData& run(int games_played = 3);
  // Gives the live run a trinket with its passive, as a plain grant.
  void hold(const std::string& trinket_id);

  std::vector<GiftAnnouncement> announced;

 private:
  ConnectionSet _connections;
};

Ids ids_of(const std::vector<TrinketRef>& trinkets);

}  // namespace kelvari::rwtest
