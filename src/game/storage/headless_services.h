#pragma once
// Services for a game with no window and no network: a profile kept in memory
// and an offline opponent source that builds a board for any round from the
// shipped content. The play tool, the whole-run tests and the benchmarks run
// the real rules on these; the game itself provides its real services.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/files.h"
#include "game/run/data_provider.h"
#include "game/services/user_services.h"

namespace kelvari {

// A profile in memory: what the rules read and what a finished run settles.
class HeadlessProfile : public UserServices {
 public:
  ProfileSummary summary{};
  int runs_won = 0;
  int runs_settled = 0;

  std::optional<ProfileSummary> profile() const override { return summary; }
  bool is_set_unlocked(const SetData& set) const override;
  bool has_profile_snapshot() const override { return false; }
  bool load_profile_snapshot() override { return false; }
  Task<bool> reconcile_offline_journal() override { co_return true; }
  bool is_run_concluded(const std::string& run_id) const override { return _concluded.count(run_id) != 0; }
  int get_mmr_for_run(const RunAccess&) const override { return summary.ranked_mmr; }
  void mark_mythical_trinket_encountered(const std::string& trinket_id) override { _met.insert(trinket_id); }
  void mark_mythical_monster_encountered(const std::string& species_id) override { _met.insert(species_id); }
  void mark_level_4_reached() override { _flags.insert("reached_level_4"); }
  bool has_encountered_mythical(const std::string& id) const override { return _met.count(id) != 0; }
  bool has_tutorial_flag(const std::string& flag) const override { return _flags.count(flag) != 0; }
  void set_tutorial_flag(const std::string& flag) override { _flags.insert(flag); }
  int apply_run_results(int total_wins) override;

  // The offer memory, kept as a profile keeps it: the last two offers of each mode.
  static constexpr int TRAINER_OFFER_MEMORY = 2;
  int offers_shown = 0;
  std::set<std::string> seen_trainers;
  int trainer_offers_shown() const override { return offers_shown; }
  std::vector<std::string> get_recent_trainer_offers(bool is_ranked) const override;
  bool has_seen_trainer(const std::string& trainer_id) const override { return seen_trainers.count(trainer_id) != 0; }
  void record_trainer_offer(bool is_ranked, const std::vector<std::string>& offered_ids, bool persist) override;
  void advance_trainer_offers_shown() override { ++offers_shown; }

 private:
  std::vector<std::vector<std::string>> _recent_offers[2];  // casual, ranked; oldest first
  std::set<std::string> _met;
  std::set<std::string> _flags;
  std::set<std::string> _concluded;
};

// Opponents for an offline game: a board of the player's set for the round,
// as strong as a player of that round would field, drawn from the player's
// run seed so the same run meets the same boards. Uploads are only counted.
// Given a pool of boards that played runs fielded, a round the pool holds for
// the player's set serves one of those instead, as a server's pool would.
class OfflineOpponents : public DataProvider {
 public:
  static constexpr int MAX_TEAM = 6;

  bool offers(ProviderOp op) const override { return op == ProviderOp::GET_ENEMY_RUN_DATA; }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override;
  void upload_team(RunData&, bool, const std::string&, int, const Dict&) override { ++uploads; }

  // Keeps a copy of `board` (a run as it entered a battle) for its set and round.
  void add_pool_board(const RunData& board);
  // Boards the pool holds for `set_id` in `round`.
  size_t pool_boards(const std::string& set_id, int round) const;
  void clear_pool() { _pool.clear(); }
  // Draws the pool served, and those it had no board for (a built board served).
  int pool_draws = 0;
  int pool_misses = 0;

  // A board for `round` of set `set_id`, drawn from `seed`, of at most `team_cap` creatures.
  static std::shared_ptr<RunData> build_board(int round, const std::string& set_id, int64_t seed,
                                              int team_cap = MAX_TEAM);

  // Tests lower it to serve weaker boards (0: no creature at all).
  int team_cap = MAX_TEAM;
  int uploads = 0;
  int draws = 0;

 private:
  std::map<std::pair<std::string, int>, std::vector<Dict>> _pool;
  // A redraw of the same run's round (the mythical reroll) takes the next board.
  std::string _last_draw_key;
  int _redraws = 0;
};

}  // namespace kelvari

namespace kelvari {

class RunManager;
class LocalSaveStore;

// Keeps the local save in memory: a restart reads back what was written.
class MemorySaveStore : public LocalSaveStore {
 public:
  bool write(const RunData& run_data) override;
  Dict read() const override { return _stored; }
  void clear() override { _stored = Dict::object(); }
  int writes = 0;

 private:
  Dict _stored = Dict::object();
};

struct HeadlessGameOptions {
  fs::path content_root = content_dir();
  // Where the local save goes; empty keeps it in memory.
  fs::path save_folder{};
  // A returning player by default: the scripted first run is for games_played 0.
  int games_played = 3;
  // The most creatures an offline opponent fields (0 makes every battle a walkover).
  int opponent_team_cap = OfflineOpponents::MAX_TEAM;
  // Another provider in place of the offline opponents (opponents() is then unusable).
  std::function<std::unique_ptr<DataProvider>()> make_provider{};
  bool session_online = false;
};

// The services of a game without window or network, created in the service
// registry in start-up order and removed again on destruction, around one
// RunManager in an offline session.
class HeadlessGame {
 public:
  explicit HeadlessGame(HeadlessGameOptions options = {});
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  RunManager& manager() { return *_manager; }
  HeadlessProfile& profile() { return *_profile; }
  OfflineOpponents& opponents() { return *_opponents; }
  LocalSaveStore& store() { return *_store; }
  bool content_loaded() const;
  // Kept over restarts.
  void set_opponent_team_cap(int cap);

  // As a restart of the game: a new RunManager that takes up the run from the
  // local save. False when the save held no run.
  bool restart();

 private:
  void make_manager();

  HeadlessGameOptions _options;
  HeadlessProfile* _profile = nullptr;
  OfflineOpponents* _opponents = nullptr;
  LocalSaveStore* _store = nullptr;
  RunManager* _manager = nullptr;
};

}  // namespace kelvari
