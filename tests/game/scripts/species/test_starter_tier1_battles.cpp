// Whole battles of tier-1 starter boards: the committed and the watched run
// agree on every board holding a species, and in a round robin of
// single-species teams no species wins nearly always or loses nearly always.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "engine/core/numbers.h"
#include "game/battle/battle_replay.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

class StarterTier1Battles : public SpeciesTest {
 protected:
  std::vector<std::string> all_species() const {
    std::vector<std::string> ids = tier1_base_species();
    ids.insert(ids.end(), tier1_evolved_species().begin(), tier1_evolved_species().end());
    return ids;
  }

  // Six creatures: `featured` in slot 0, then the others in turn from `offset`.
  RunRef mixed_board(const std::string& featured, int variant, int offset, int64_t seed) {
    const std::vector<std::string> ids = all_species();
    MonsterList team;
    if (!featured.empty()) team.push_back(make_species(featured, 1 + variant % 4, variant % 2 == 1));
    for (size_t i = 0; team.size() < RunData::TEAM_SIZE; ++i) {
      const std::string& id = ids[(static_cast<size_t>(offset) + i * 5) % ids.size()];
      team.push_back(make_species(id, 1 + static_cast<int>(i + offset) % 3, (i + offset) % 4 == 0));
    }
    return board(team, seed);
  }

  // The result of `count` copies of a against `count` copies of b at `level`:
  // 1 when a wins, 0 when b wins, 0.5 for a draw.
  // Averaged over a few battle seeds.
  double score(const std::string& a, const std::string& b, int count, int level) {
    auto team = [&](const std::string& id) {
      MonsterList list;
      for (int i = 0; i < count; ++i) list.push_back(make_species(id, level));
      return list;
    };
    constexpr int64_t SEEDS[] = {11, 4242, 90001};
    double points = 0.0;
    for (int64_t seed : SEEDS) {
      auto sim = battle(board(team(a), seed), board(team(b), seed + 1));
      sim->run_to_end();
      EXPECT_TRUE(sim->data->battle_over) << a << " against " << b;
      points += sim->winner() == 0 ? 1.0 : sim->winner() == 1 ? 0.0 : 0.5;
    }
    return points / static_cast<double>(std::size(SEEDS));
  }
};

TEST_F(StarterTier1Battles, CommittedAndWatchedRunsAgreeOnBoardsWithEachSpecies) {
  const std::vector<std::string> ids = all_species();
  for (size_t s = 0; s < ids.size(); ++s) {
    for (int variant = 0; variant < 4; ++variant) {
      const int offset = static_cast<int>(s) + variant;
      auto make = [&] {
        return std::make_pair(mixed_board(ids[s], variant, offset, 100 + variant), mixed_board("", 0, offset + 3, 7));
      };
      auto [a0, a1] = make();
      auto [b0, b1] = make();
      auto committed = battle(a0, a1);
      long seen = 0;
      auto watched = watched_battle(b0, b1, seen);
      ASSERT_TRUE(runs_agree(*committed, *watched, ids[s] + " variant " + std::to_string(variant)));
    }
  }
}

TEST_F(StarterTier1Battles, NoSpeciesWinsOrLosesNearlyEveryMatchup) {
  // Team sizes and levels the shop reaches in the first rounds; evolving
  // species fight as their evolved form at level 3.
  struct Format {
    int count;
    int level;
  };
  const Format formats[] = {{1, 1}, {3, 1}, {6, 1}, {3, 2}, {6, 2}, {3, 3}};
  const std::vector<std::string>& ids = tier1_base_species();
  std::map<std::string, std::map<std::string, double>> points;  // a -> b -> points of a
  std::map<std::string, double> total;
  int games_each = 0;
  for (const Format& f : formats) {
    for (const std::string& a : ids)
      for (const std::string& b : ids) {
        if (a == b) continue;
        // Both orders, so neither side's position decides.
        const double won = score(a, b, f.count, f.level);
        points[a][b] += won;
        points[b][a] += 1.0 - won;
        total[a] += won;
        total[b] += 1.0 - won;
      }
    games_each += 2 * static_cast<int>(ids.size() - 1);
  }
  std::string table = "win share of the row against the column, over all formats:\n            ";
  for (const std::string& b : ids) table += format("%6.6s", b.c_str());
  table += "  total\n";
  for (const std::string& a : ids) {
    table += format("%-12s", a.c_str());
    for (const std::string& b : ids)
      table += a == b ? std::string("     -") : format("%6.2f", points[a][b] / (2.0 * std::size(formats)));
    table += format("  %5.2f\n", total[a] / games_each);
  }
  std::printf("%s", table.c_str());
  for (const std::string& a : ids) {
    const double share = total[a] / games_each;
    EXPECT_GE(share, 0.2) << a << " loses nearly always\n" << table;
    EXPECT_LE(share, 0.8) << a << " wins nearly always\n" << table;
  }
}

}  // namespace
}  // namespace kelvari::testkit
