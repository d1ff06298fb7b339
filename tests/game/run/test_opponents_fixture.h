#pragma once
// A world for opponent draws, uploads and the scripted first run: every
// species, item and trainer the scripted run's tables name, the three hard
// counters and a mythical; a provider double that serves queued boards (after a
// chosen number of frames) and records draws and uploads.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/run/curated_run.h"
#include "game/run/test_run_manager_fixture.h"

namespace kelvari::opptest {

// A board as the provider hands it out.
struct Board {
  std::vector<std::string> species;
  std::string user_id = "u1";
  int64_t mmr = 1200;
  bool mmr_is_ranked = true;
};

class OpponentProvider : public testkit::FakeDataProvider {
 public:
  struct Draw {
    int round;
    RunData* run;
    Dict match_target;
  };
  struct Upload {
    std::string run_id;
    bool won;
    std::string user_override;
    int mmr_override;
    Dict metrics;
  };

  bool offers_draws = true;
  int frames_per_draw = 0;
  // Served in order; an empty optional answers none. When empty, `per_round` answers.
  std::deque<std::optional<Board>> queue;
  std::function<std::optional<Board>(int round)> per_round;
  std::vector<Draw> draws;
  std::vector<Upload> uploads;

  bool offers(ProviderOp op) const override { return op == ProviderOp::GET_ENEMY_RUN_DATA && offers_draws; }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override;
  void upload_team(RunData& run, bool won, const std::string& user_override, int mmr_override,
                   const Dict& metrics) override {
    uploads.push_back({run.run_id, won, user_override, mmr_override, metrics});
  }
};

// The whole world, and one that lacks some of the scripted run's content
// ("bumblebolt", "magmite", "joltail", "venopuff", "cake" and "lady").
const testkit::ContentTree& full_world();
const testkit::ContentTree& sparse_world();

class OpponentTest : public rmtest::RunManagerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A run manager of `kind` with the opponent provider.
  RunManager& manager_with_provider(BuildKind kind = BuildKind::RELEASE);
  // A started run in round 1 (casual unless ranked; curated when games_played is 0).
  RunData& in_round_one(bool ranked = false, int games_played = 3);
  void use_sparse_world();
  RunRef draw_now();
  std::vector<std::string> team_ids(const RunData& run) const;

  OpponentProvider* _opp = nullptr;
};

}  // namespace kelvari::opptest
