#pragma once
// The provider of browser builds: run saves, profiles and the opponent pool in
// a realtime database reached over its REST interface ("<base>/<path>.json"),
// with the matchmaking done in the client over the round's whole pool.
//
// It sends no credentials, so its database must let every client read and
// write (see the note in server/README.md on the rules it expects): it is built
// for the tests only and never linked into a desktop or mobile game, which use
// the cloud provider against our server. Every request carries a time limit
// on the scheduler's clock, and the reads of whole trees a cap on their size.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/net/http_client.h"
#include "engine/core/random.h"
#include "game/online/timed_request.h"
#include "game/run/data_provider.h"

namespace kelvari::online {

struct FirebaseSettings {
  std::string database_url = DATABASE_URL_SETTING;  // the database's base address
  HttpClient* http = nullptr;                       // nullptr: the process-wide client
  Scheduler* scheduler = nullptr;                   // whose clock the time limits follow
  std::filesystem::path id_file{};                  // empty: "web_user_id.save" in the user data folder
  Pcg32* rng = nullptr;                             // draws; nullptr: the unseeded generator
  double request_timeout = 10.0;
  size_t max_tree_bytes = size_t{8} << 20;  // the whole "users" or "teams" tree

  static constexpr const char* DATABASE_URL_SETTING =
#ifdef KELVARI_DATABASE_URL
      KELVARI_DATABASE_URL;
#else
      "http://127.0.0.1:9000";
#endif
};

class FirebaseProvider : public DataProvider {
 public:
  static constexpr const char* ID_FILE = "web_user_id.save";

  explicit FirebaseProvider(FirebaseSettings settings = {});
  ~FirebaseProvider() override;

  bool offers(ProviderOp op) const override;
  void upload_team(RunData& run_data, bool won_battle, const std::string& override_user_id, int override_mmr,
                   const Dict& battle_metrics) override;
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int target_round, std::shared_ptr<RunData> current_run) override;
  bool save_run(RunData& run_data) override;
  Task<std::shared_ptr<RunData>> load_run() override;
  Task<void> clear_save(std::string concluded_run_id = "") override;
  LoadRunResult get_last_load_run_result() const override { return _last_load_run_result; }
  Task<bool> check_has_save_async() override;
  void save_user(const Dict& user_data) override;
  Task<LoadUserAnswer> load_user() override;
  Task<int> get_master_rank(int ranked_mmr) override;
  Task<void> clear_bot_teams() override;

  // The player's id, read afresh from the id file (made on first use).
  std::string _get_user_id() const;
  // "<base>/<path>.json" with the query, if any.
  std::string url_for(const std::string& path, const std::string& query = "") const;
  bool save_in_flight() const { return _is_saving; }

 private:
  struct Slot {
    std::shared_ptr<bool> cancel{};
    // Cancels the request under way on the slot; the flag of the next one.
    std::shared_ptr<const bool> renew();
  };

  Task<TimedAnswer> _send(HttpMethod method, std::string url, std::string body = "", Slot* slot = nullptr,
                          size_t max_body = size_t{8} << 20);
  void _process_save_queue();
  Task<void> _write_save(std::string url, std::string body);
  Task<void> _send_and_forget(HttpMethod method, std::string url, std::string body, Slot* slot,
                              std::string start_error);
  Task<std::shared_ptr<RunData>> _load_run_once();
  Task<LoadUserAnswer> _load_user_once();
  std::string _save_path() const;
  Pcg32& rng() const;

  FirebaseSettings _settings;
  Lifetime _life;
  bool _is_saving = false;
  struct Pending {
    std::string url;
    std::string body;
  };
  std::optional<Pending> _pending_save_data;
  LoadRunResult _last_load_run_result = LoadRunResult::LOAD_FAILED;
  Slot _enemy_slot, _check_slot, _save_user_slot;
  SharedTask<std::shared_ptr<RunData>> _loading_run;
  SharedTask<LoadUserAnswer> _loading_user;
};

}  // namespace kelvari::online
