// Battles between boards of the shipped content keep their exact results from
// build to build, as the chaos boards do (test_battle_results.cpp): boards of
// the middle and last rounds (tier 3-5 species with item gains, a trainer and
// four trinkets a side) drawn from fixed lists by seed, every tick's state and
// every unit's final statistics folded into one digest per board tier. These
// boards run the ongoing gains that read statistics and statuses (world tree,
// lignite, fumungus) which the chaos content does not have.
//
// A deliberate change of a listed species, trainer or trinket, or of the
// rules, moves a digest: record the new value here in the same commit and say
// why.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "chaos_content.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"

namespace kelvari::testkit {
namespace {

struct TierCase {
  const char* name;
  std::vector<const char*> species;
  int level_from;
  int level_to;
  double gain_scale;
  int battles;
  uint64_t digest;
};

const std::vector<const char*>& trainers() {
  static const std::vector<const char*> ids = {"black_belt", "chemist",     "musician",  "pyromaniac", "redhead",
                                               "swim_coach", "bug_catcher", "gentleman", "lady",       "witch"};
  return ids;
}

const std::vector<const char*>& trinkets() {
  static const std::vector<const char*> ids = {
      "rally_flag",  "sapphire_ring", "power_band", "fire_bell",   "piggy_bank",  "topaz_ring", "sea_crest",
      "poison_bell", "speed_crest",   "haste_orb",  "fire_orb",    "poison_orb",  "echo_bell",  "metronome",
      "earth_crest", "echo_charm",    "blitz_bell", "haste_crown", "mighty_bell", "warhorn",    "metal_bat"};
  return ids;
}

const char* pick(Pcg32& rng, const std::vector<const char*>& from) { return from[rng.next_u32() % from.size()]; }

// One side in the saved opponent form, drawn from `rng`.
Dict drawn_board(Pcg32& rng, const TierCase& c, int seed) {
  Dict team = Dict::array();
  for (int slot = 0; slot < RunData::TEAM_SIZE; ++slot) {
    Dict gains = Dict::object();
    for (int stat : {Stat::DAMAGE, Stat::SHIELD, Stat::HEAL, Stat::BURN, Stat::POISON, Stat::SHOCK})
      if (rng.next_u32() % 3 == 0) gains[std::to_string(stat)] = c.gain_scale * (1 + rng.next_u32() % 8);
    const int level = c.level_from + static_cast<int>(rng.next_u32() % (c.level_to - c.level_from + 1));
    team.push_back(Dict{{"species_id", pick(rng, c.species)}, {"level", level}, {"perm_buffs", gains}});
  }
  // Four different trinkets.
  std::vector<const char*> left = trinkets();
  Dict held = Dict::array();
  for (int i = 0; i < 4; ++i) {
    const size_t at = rng.next_u32() % left.size();
    held.push_back(left[at]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return Dict{{"save_version", 1},
              {"set_id", "starter"},
              {"round", 14},
              {"wins", 7},
              {"seed", seed},
              {"team", team},
              {"trainer_id", pick(rng, trainers())},
              {"trinket_ids", held}};
}

void fold(uint64_t& digest, uint64_t h) { digest = (digest ^ h) * 1099511628211ULL; }

uint64_t final_stats_hash(const BattleSimulation& sim) {
  uint64_t h = 0;
  for (const BattleUnitRef& u : sim.data->battle_units)
    for (int stat = 0; stat < Stat::COUNT; ++stat) fold(h, std::bit_cast<uint64_t>(u->get_stat(stat)));
  return h;
}

class ShippedBattleResultsTest : public ::testing::TestWithParam<TierCase> {
 protected:
  void SetUp() override { services().create<GameDatabase>(); }
  void TearDown() override { services().destroy<GameDatabase>(); }
};

TEST_P(ShippedBattleResultsTest, FightTheRecordedBattlesTickByTick) {
  const TierCase& c = GetParam();
  Pcg32 rng(0x5b1990u);
  uint64_t digest = 14695981039346656037ULL;
  for (int i = 0; i < c.battles; ++i) {
    RunRef sides[2];
    for (int s = 0; s < 2; ++s) {
      sides[s] = RunData::from_dictionary(drawn_board(rng, c, 9000 + 2 * i + s));
      ASSERT_TRUE(sides[s]) << c.name << " battle " << i;
      ASSERT_EQ(sides[s]->team.size(), static_cast<size_t>(RunData::TEAM_SIZE));
      for (const MonsterRef& m : sides[s]->team) ASSERT_TRUE(m) << c.name << " battle " << i;
      sides[s]->_rebuild_active_passives(false);
      // The trainer and the four trinkets.
      ASSERT_EQ(sides[s]->_active_passives.size(), 5u) << c.name << " battle " << i;
    }
    auto sim = BattleSimulation::create();
    sim->initialize(sides[0], sides[1]);
    sim->resolve_start_phase();
    fold(digest, battle_state_hash(*sim));
    int ticks = 0;
    while (!sim->data->battle_over && ticks < BattleSimulation::MAX_TICKS) {
      sim->update(BattleSimulation::TICK_DELTA);
      ++ticks;
      fold(digest, battle_state_hash(*sim));
      fold(digest, final_stats_hash(*sim));
    }
    ASSERT_TRUE(sim->data->battle_over) << c.name << " battle " << i;
    fold(digest, static_cast<uint64_t>(sim->winner()));
  }
  EXPECT_EQ(digest, c.digest) << c.name << std::hex << " digest 0x" << digest;
}

INSTANTIATE_TEST_SUITE_P(
    Tiers, ShippedBattleResultsTest,
    ::testing::Values(TierCase{"middle_rounds",
                               {"aster", "cherubble", "cicadence", "dirgefin", "formiqueen", "ironcore", "lignite",
                                "magmalith", "noxalith", "stalagrove", "thorntail", "dryadell", "fumungus", "pylong",
                                "reapra", "sirenade", "clawnetic", "coalem"},
                               1,
                               2,
                               4.0,
                               60,
                               0x838229b1d884e90eULL},
                      TierCase{"last_rounds",
                               {"aegistruct", "clawnetic", "coalem", "dryadell", "fumungus", "prismagon", "pylong",
                                "reapra", "shelldra", "sirenade", "zephyrex", "blixie", "cobrex", "gaiadrasil",
                                "galvanine", "geminiss", "stellagon", "torrantler", "lignite"},
                               3,
                               3,
                               12.0,
                               60,
                               0xbed750f5da2cbbfbULL}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kelvari::testkit
