// Ranked runs the server proves: every battle a ranked record claims is fought
// again on the server, against the opponent rows of its own pool, before any
// rating moves. Honest runs played by the game's rules settle and are rated
// against the opponents' stored ratings; forged trails and boards, replayed
// runs and other players' runs move nothing, and claimed wins and ratings
// give way to what the server's battles give.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/balance_version.h"
#include "game/database/game_database.h"
#include "game/profile/profile_rules.h"
#include "game/profile/user_manager.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/data_provider.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/storage/headless_services.h"
#include "game/storage/pool_opponent.h"
#include "server/server_clock.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* SETTLE = "/api/kelvari/settle-run";
constexpr const char* PROFILES = "/api/collections/player_profiles/records";
constexpr const char* LEDGER = "/api/collections/run_ledger/records";
constexpr int POOL_ROUNDS = 14;
constexpr int ROWS_PER_ROUND = 3;

// Serves the server's pool rows as the game's cloud provider would: a row of
// the round picked from the run's seed, the player's own board when the round
// has none.
class PoolRowsProvider : public DataProvider {
 public:
  explicit PoolRowsProvider(std::map<int, std::vector<Dict>> rows) : _rows(std::move(rows)) {}
  bool offers(ProviderOp op) const override { return op == ProviderOp::GET_ENEMY_RUN_DATA; }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override {
    std::vector<const Dict*> rows;
    if (auto found = _rows.find(round); found != _rows.end())
      for (const Dict& row : found->second)
        if (dict_str(row, "set_id") == run->active_set_id) rows.push_back(&row);
    if (rows.empty()) co_return pool::self_clone(run.get(), round, "Mirror");
    const Dict& row = *rows[static_cast<size_t>(run->seeds().current_seed) % rows.size()];
    co_return pool::enemy_from_item(row, round, true, "Rival");
  }
  void upload_team(RunData&, bool, const std::string&, int, const Dict&) override {}

 private:
  std::map<int, std::vector<Dict>> _rows;
};

struct Played {
  RunRef run;
  bool reached = false;
};

class RunProofTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Many runs of one player here; the limit has a test of its own.
    start([](server::ServerConfig& c) { c.settlements_per_minute = 100000; });
    _admin = srv().make_admin_account("overseer");
    _token = make_player_with_profile("p1");
  }

  std::string make_player_with_profile(const std::string& user_id) {
    const std::string token = srv().make_player(user_id);
    Reply made =
        srv().post(PROFILES, Dict{{"user_id", user_id}, {"user_data", UserData::create_new().to_dictionary()}}, token);
    EXPECT_EQ(made.status, 200) << made.text;
    return token;
  }

  // Boards of other players for every round of both sets, as the server
  // stores them: each with the rating of its player.
  void seed_pool(const std::vector<std::string>& sets, int team_cap = OfflineOpponents::MAX_TEAM) {
    std::vector<Dict> rows;
    {
      LogCapture quiet;
      HeadlessGame game;
      ASSERT_TRUE(game.content_loaded());
      for (const std::string& set : sets)
        for (int round = 1; round <= POOL_ROUNDS; ++round)
          for (int i = 0; i < ROWS_PER_ROUND; ++i) {
            RunRef board = OfflineOpponents::build_board(round, set, 7919 * round + 31 * i, team_cap);
            board->current_round = round;
            const int human = round * ROWS_PER_ROUND + i;
            rows.push_back(Dict{{"user_id", "rival_" + std::to_string(human % 5)},
                                {"round", round},
                                {"mmr", 900 + 37 * (human % 11)},
                                {"ranked", true},
                                {"version", BALANCE_VERSION},
                                {"set_id", set},
                                {"run_id", "rival_run_" + std::to_string(human)},
                                {"team_data", pool::team_data_of(*board)}});
          }
    }
    for (const Dict& row : rows) {
      Reply r = srv().post("/api/collections/teams_ranked/records", row, _admin);
      ASSERT_EQ(r.status, 200) << r.text;
      _pool[static_cast<int>(dict_int(r.body, "round"))].push_back(r.body);
      _mmr_of[srv().record_id(r)] = dict_int(r.body, "mmr");
    }
  }

  // A whole ranked run by the game's rules, offline, against the pool.
  Played play(const std::string& policy_name, uint64_t seed, const std::string& set, const std::string& trainer,
              const std::string& rank_tier = "bronze") {
    Played out;
    LogCapture quiet;
    HeadlessGameOptions options;
    auto pool = _pool;
    options.make_provider = [pool] { return std::make_unique<PoolRowsProvider>(pool); };
    HeadlessGame game(options);
    EXPECT_TRUE(game.content_loaded());
    game.profile().summary.rank_tier = rank_tier;
    RoundDriver driver(game.manager());
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(policy_name, seed);
    PlayRunOptions play;
    play.start.is_ranked = true;
    play.start.set_id = set;
    play.start.trainer_id = trainer;
    play.before_step = [&](RoundDriver& d, int) {
      if (d.step() == DriverStep::RUN_SUMMARY) out.run = d.run();
      return true;
    };
    out.reached = play_whole_run(driver, *policy, play).reached_summary;
    return out;
  }

  Dict record_of(const RunData& run, const std::string& run_id) {
    UserManager manager;
    manager.adopt_profile(server_profile(), true);
    const int wins = run.current_wins;
    Dict record = manager._build_run_record(run, wins, wins >= ProfileRules::WINS_TO_WIN_RUN ? "won" : "lost", true);
    record["run_id"] = run_id;
    return record;
  }

  UserData server_profile(const std::string& user_id = "p1") {
    Reply r = srv().list("player_profiles", {{"filter", "user_id='" + user_id + "'"}}, _token);
    EXPECT_EQ(r.status, 200) << r.text;
    return UserData::from_dictionary(r.body["items"][0]["user_data"]);
  }

  // The rating change the rules give `wins` against the ratings the server
  // holds for the opponents the record names, worked out here.
  int expected_change(const Dict& record, const UserData& before, int64_t wins) {
    std::vector<int64_t> faced;
    for (const Dict& battle : record["battles"]) {
      if (dict_int(battle, "round") == 1) continue;
      const std::string opponent = dict_str(battle, "opponent_id");
      faced.push_back(opponent == RunData::OWN_BOARD_ROW ? before.ranked_mmr : _mmr_of.at(opponent));
    }
    return ProfileRules::ranked_mmr_change(before.ranked_mmr, before.rank_tier, faced, static_cast<int>(wins));
  }

  Reply settle(const Dict& record, const std::string& token = "") {
    return srv().post(SETTLE, Dict{{"record", record}, {"version", BALANCE_VERSION}}, token.empty() ? _token : token);
  }

  // The record of a run that claims a win in every round with one level-1
  // creature: the boards chained as an offline run chains its seeds, each
  // against a row of the pool.
  Dict forged_record(const std::string& run_id, int rounds) {
    Dict battles = Dict::array();
    const std::string species = srv().server().content().get_all_species().front()->id;
    const int64_t seed0 = 424242 + static_cast<int64_t>(std::hash<std::string>{}(run_id) % 100000);
    int64_t seed = seed0;
    for (int round = 1; round <= rounds; ++round) {
      if (round > 1) seed += round * RunSeeds::UNSALTED_SEED_STEP;
      Dict team = Dict::array({Dict{{"species_id", species}, {"level", 1}}});
      for (int i = 1; i < RunData::TEAM_SIZE; ++i) team.push_back(Dict::object());
      Dict board{{"save_version", RunData::SAVE_VERSION},
                 {"trainer_id", "lass"},
                 {"round", round},
                 {"wins", round - 1},
                 {"lives", RunVitals::STARTING_LIVES},
                 {"seed", seed},
                 {"trinket_ids", Dict::array()},
                 {"team", team}};
      battles.push_back(Dict{{"round", round}, {"opponent_id", dict_str(_pool[round][0], "id")}, {"board", board}});
    }
    Dict rounds_trail = Dict::array();
    for (int round = 1; round <= rounds; ++round)
      rounds_trail.push_back(Dict{{"round", round},
                                  {"wins", round - 1},
                                  {"lives", RunVitals::STARTING_LIVES},
                                  {"start", lone_creature(species)},
                                  {"actions", Dict::array()}});
    UserManager manager;
    manager.adopt_profile(server_profile(), true);
    auto run = RunData::create();
    run->run_id = run_id;
    run->is_ranked = true;
    run->trainer_id = "lass";
    run->current_round = rounds;
    run->current_wins = rounds;
    run->vitals().lives = RunVitals::STARTING_LIVES;
    run->faced_opponent_mmrs = std::vector<int64_t>(static_cast<size_t>(rounds - 1), 6000);
    run->team.resize(RunData::TEAM_SIZE);
    Dict record = manager._build_run_record(*run, rounds, rounds >= 10 ? "won" : "lost", true);
    record["trail"] = Dict{{"rounds", rounds_trail}};
    record["battles"] = battles;
    return record;
  }
  static Dict lone_creature(const std::string& species) {
    return Dict{{"g", 0}, {"b", Dict::array({Dict{{"s", species}, {"l", 1}, {"d", 0}, {"b", 0}}})}, {"tc", 0}, {"t6", 0}};
  }

  std::string _admin;
  std::string _token;
  std::map<int, std::vector<Dict>> _pool;
  std::map<std::string, int64_t> _mmr_of;
};
KELVARI_ON_EVERY_STORE(RunProofTest);

// Played runs of every trainer, by both policies: each settles,
// rated against the ratings the server holds for the boards it met.
TEST_P(RunProofTest, PlayedRunsOfEveryTrainerSettleAtTheServersFigures) {
  seed_pool({"starter"});
  std::vector<std::string> trainers;
  {
    LogCapture quiet;
    HeadlessGame game;
    for (const TrainerRef& trainer : GameDatabase::find()->get_all_trainers()) trainers.push_back(trainer->id);
  }
  ASSERT_FALSE(trainers.empty());
  int n = 0;
  for (const std::string& set : {std::string("starter")})
    for (size_t t = 0; t < trainers.size(); ++t) {
      const std::string policy = t % 2 == 0 ? "greedy" : "random";
      const std::string run_id = "played_" + std::to_string(++n);
      SCOPED_TRACE(set + " " + trainers[t] + " " + policy);
      // The device weakens its opponents by the tier the server holds for it.
      const Played played = play(policy, 100 + n, set, trainers[t], server_profile().rank_tier);
      ASSERT_TRUE(played.reached && played.run);
      const Dict record = record_of(*played.run, run_id);
      ASSERT_EQ(record["battles"].size(), static_cast<size_t>(played.run->current_round));
      const UserData before = server_profile();
      Reply r = settle(record);
      ASSERT_EQ(r.status, 200) << r.text;
      ASSERT_TRUE(dict_bool(r.body, "accepted")) << r.text;
      EXPECT_EQ(dict_int(r.body, "mmr_change"), expected_change(record, before, dict_int(record, "total_wins")));
      EXPECT_EQ(server_profile().games_played, before.games_played + 1);
    }
}

TEST_P(RunProofTest, ForgeriesAreRefusedAndListedForTheOperators) {
  seed_pool({"starter"});
  const Played honest = play("greedy", 5, "starter", "");
  ASSERT_TRUE(honest.reached && honest.run);
  const UserData start = server_profile();

  // The made-up trail of the cheater: battles claimed against real boards
  // with one level-1 creature.
  Dict weak_wins = forged_record("forged_wins", 10);
  // A seed of the player's choosing in one round.
  Dict chosen_seed = forged_record("forged_seed", 10);
  chosen_seed["battles"][4]["board"]["seed"] = 1;
  // Another round's board, and a row the pool never held.
  Dict wrong_round = forged_record("forged_round", 10);
  wrong_round["battles"][3]["opponent_id"] = dict_str(_pool[7][0], "id");
  Dict unknown_row = forged_record("forged_row", 10);
  unknown_row["battles"][2]["opponent_id"] = "nosuchrow000000";
  Dict gap = forged_record("forged_gap", 10);
  Dict kept = Dict::array();
  for (const Dict& battle : gap["battles"])
    if (dict_int(battle, "round") != 6) kept.push_back(battle);
  gap["battles"] = kept;
  Dict stronger = forged_record("forged_board", 10);
  stronger["battles"][1]["board"]["team"][0]["level"] = 3;
  // The trail alone, with faced ratings of 6000: nothing to fight again.
  Dict unfought = forged_record("forged_unfought", 10);
  unfought.erase("battles");
  Dict emptied = forged_record("forged_emptied", 10);
  emptied["battles"] = Dict::array();
  // A battle against a board from no pool.
  Dict nameless = forged_record("forged_nameless", 10);
  nameless["battles"][3]["opponent_id"] = "";

  struct Case {
    const char* what;
    const Dict& record;
    const char* reason;
  };
  // The made-up trail's ten wins with one level-1 creature against real
  // boards, and a board the trail never showed: fought again or matched to
  // the trail, not borne out.
  const Case cases[] = {
      {"a seed of the player's choosing", chosen_seed, "seed_mismatch"},
      {"a board of another round", wrong_round, "wrong_opponent"},
      {"a board the pool never held", unknown_row, "unknown_opponent"},
      {"a round left out", gap, "battle_gap"},
      {"wins the battles do not give", weak_wins, "result_mismatch"},
      {"a board the trail never showed", stronger, "board_unproved"},
      {"the battles left out", unfought, "no_battles"},
      {"no battle named", emptied, "no_battles"},
      {"a battle that names no pool row", nameless, "unknown_opponent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = settle(c.record);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_FALSE(dict_bool(r.body, "accepted")) << r.text;
    EXPECT_EQ(dict_str(r.body, "reason"), c.reason) << r.text;
    EXPECT_EQ(server_profile().ranked_mmr, start.ranked_mmr);
    EXPECT_EQ(server_profile().games_played, start.games_played);
  }

  // The operators see the forged results and boards with their rounds.
  Reply disputes = srv().get("/api/kelvari/admin/disputes", _admin);
  ASSERT_EQ(disputes.status, 200) << disputes.text;
  ASSERT_EQ(disputes.body["refused_runs"].size(), 2u) << disputes.text;
  std::map<std::string, Dict> refused;
  for (const Dict& row : disputes.body["refused_runs"]) refused[dict_str(row, "run_id")] = row;
  EXPECT_EQ(dict_str(refused["forged_wins"], "reason"), "result_mismatch");
  EXPECT_GE(dict_int(refused["forged_wins"], "round"), 1);
  EXPECT_EQ(dict_str(refused["forged_board"], "reason"), "board_unproved");
  const UserData rated_weak = server_profile();

  // Faced ratings of 6000 claimed for an honest run: rated at the server's.
  Dict claimed = record_of(*honest.run, "honest");
  claimed["faced_opponent_mmrs"] = Dict::array();
  for (int i = 1; i < honest.run->current_round; ++i) claimed["faced_opponent_mmrs"].push_back(6000);
  Reply rated = settle(claimed);
  ASSERT_TRUE(dict_bool(rated.body, "accepted")) << rated.text;
  EXPECT_EQ(dict_int(rated.body, "mmr_change"),
            expected_change(claimed, rated_weak, dict_int(claimed, "total_wins")));
  const UserData after = server_profile();

  // The same settlement again, the same run under another id, and the run
  // settled by another account: nothing moves.
  EXPECT_TRUE(dict_bool(settle(claimed).body, "already_settled"));
  Dict relabelled = claimed;
  relabelled["run_id"] = "honest_again";
  EXPECT_EQ(dict_str(settle(relabelled).body, "reason"), "replayed_run");
  const std::string other = make_player_with_profile("p2");
  EXPECT_EQ(dict_str(settle(claimed, other).body, "reason"), "foreign_run");
  EXPECT_EQ(server_profile("p2").games_played, 0);
  EXPECT_EQ(server_profile().ranked_mmr, after.ranked_mmr);
  EXPECT_EQ(server_profile().games_played, after.games_played);
}

// A ledger of ten writes claiming a win a round with one level-1 creature:
// the ledger alone bears the numbers out, the battles do not.
TEST_P(RunProofTest, AForgedLedgerIsRefusedByItsBattles) {
  seed_pool({"starter"});
  const std::string species = srv().server().content().get_all_species().front()->id;
  std::string path;
  for (int round = 1; round <= 10; ++round) {
    Dict body{{"user_id", "p1"},        {"round", round},     {"wins", round - 1},
              {"lives", 10},            {"gold", 0},          {"board", Dict::array()},
              {"run_id", "ledgered"},   {"is_endless", false}, {"untrusted", false},
              {"trinket_count", 0},     {"tier6_count", 0},   {"trail", Dict::array({lone_creature(species)})},
              {"trail_end", round}};
    Reply r = path.empty() ? srv().post(LEDGER, body, _token) : srv().patch(path, body, _token);
    ASSERT_EQ(r.status, 200) << r.text;
    if (path.empty()) path = std::string(LEDGER) + "/" + srv().record_id(r);
  }
  ASSERT_EQ(srv().del(path, _token).status, 204);
  const UserData start = server_profile();
  Dict record = forged_record("ledgered", 10);
  record.erase("trail");
  Reply r = settle(record);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_FALSE(dict_bool(r.body, "accepted")) << r.text;
  EXPECT_EQ(dict_str(r.body, "reason"), "result_mismatch") << r.text;
  EXPECT_EQ(server_profile().ranked_mmr, start.ranked_mmr);
  EXPECT_EQ(server_profile().games_played, start.games_played);
}

TEST_P(RunProofTest, AnAccountSettlesOnlyAFewRunsAMinute) {
  auto clock = std::make_shared<server::ManualClock>();
  start([clock](server::ServerConfig& c) {
    c.clock = clock;
    c.settlements_per_minute = 6;
  });
  _token = make_player_with_profile("p9");
  const Dict casual{{"run_id", "c"}, {"is_ranked", false}, {"round", 3}, {"lives", 0}, {"total_wins", 1},
                    {"outcome", "lost"}};
  for (int i = 0; i < 6; ++i) {
    Dict record = casual;
    record["run_id"] = "c" + std::to_string(i);
    EXPECT_EQ(settle(record).status, 200);
  }
  Reply limited = settle(casual);
  EXPECT_EQ(limited.status, 429) << limited.text;
  EXPECT_EQ(limited.retry_after, "60");
  clock->advance(std::chrono::seconds(61));
  EXPECT_EQ(settle(casual).status, 200);
}

}  // namespace
}  // namespace kelvari::testkit
