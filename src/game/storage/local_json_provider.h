#pragma once
// The provider of development builds: no network, everything in JSON files of
// a mock folder ("mock_data" of the packaged content by default). The run
// save, the profile, an opponent pool of uploaded boards and a season file
// live there; the master leaderboard is a fixed mock around the player.
// Every operation answers at once except the opponent draw, which waits half
// a second on the game clock as a network draw would.

#include <filesystem>
#include <string>

#include "engine/core/random.h"
#include "game/run/data_provider.h"

namespace kelvari {

class Scheduler;

struct LocalJsonSettings {
  std::filesystem::path mock_dir{};  // empty: "mock_data" of the packaged content
  Pcg32* rng = nullptr;              // nullptr: the process-wide unseeded generator
  Scheduler* scheduler = nullptr;    // whose clock the draw waits on; nullptr: the main one
};

class LocalJSONProvider : public DataProvider {
 public:
  static constexpr const char* MOCK_DIR = "mock_data";
  static constexpr const char* MOCK_FILE_PATH = "mock_enemies.json";
  static constexpr const char* SAVE_FILE_PATH = "local_save_data.json";
  static constexpr const char* USER_FILE_PATH = "local_user_data.json";
  static constexpr const char* SEASON_FILE_PATH = "local_season.json";
  static constexpr const char* PLAYER_ID = "local_player";
  static constexpr double DRAW_WAIT = 0.5;
  static constexpr int MOCK_PLAYER_RANK = 37;
  static constexpr const char* MOCK_MASTER_NAMES[] = {
      "Aster", "Brine",  "Cobalt", "Dusk", "Ember", "Fable", "Gale",  "Haze",  "Iris",  "Jade", "Kestrel", "Loam",
      "Moss",  "Nettle", "Onyx",   "Pyre", "Quill", "Rook",  "Sable", "Thorn", "Umber", "Vale", "Wren",    "Yarrow"};

  explicit LocalJSONProvider(LocalJsonSettings settings = {});

  bool offers(ProviderOp op) const override;
  void upload_team(RunData& run_data, bool won_battle, const std::string& override_user_id, int override_mmr,
                   const Dict& battle_metrics) override;
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round_num, std::shared_ptr<RunData> current_run) override;
  bool save_run(RunData& run_data) override;
  Task<std::shared_ptr<RunData>> load_run() override;
  Task<void> clear_save(std::string concluded_run_id = "") override;
  LoadRunResult get_last_load_run_result() const override { return _last_load_run_result; }
  bool has_save() const override;
  Task<bool> check_has_save_async() override { co_return has_save(); }
  void save_user(const Dict& user_data) override;
  Task<LoadUserAnswer> load_user() override;
  Task<Dict> get_active_season() override;
  Task<int> get_master_rank(int ranked_mmr) override;
  Task<Dict> get_master_leaderboard_view() override;
  Task<Dict> get_master_leaderboard(int limit = 200) override;
  Task<void> clear_bot_teams() override;

  // The answers of the operations above without their waits.
  std::shared_ptr<RunData> draw_now(int round_num, RunData* current_run);
  Dict leaderboard_view_now() const;
  int master_rank_now() const;

  const std::filesystem::path& mock_dir() const { return _dir; }
  std::filesystem::path file(const char* name) const { return _dir / name; }

 private:
  void _ensure_data_dir();
  void _create_default_mock_file();
  bool _write(const std::filesystem::path& path, const Dict& value);
  Pcg32& rng() const;

  LocalJsonSettings _settings;
  std::filesystem::path _dir;
  LoadRunResult _last_load_run_result = LoadRunResult::NO_SAVE;
};

}  // namespace kelvari
