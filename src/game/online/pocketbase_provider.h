#pragma once
// The cloud provider: our backend over its REST API. This file holds what all
// of its operations share: guarded requests with their time limits and
// retries, the bookkeeping of request outcomes (degraded and restored
// connection), the connectivity and maintenance probe, the sign-in to the
// backend, and the identity epoch that keeps answers meant for one signed-in
// player away from the next.
//
// Nothing here writes a header, a token or a password to the log, and every
// request carries a time limit.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "game/database/balance_version.h"
#include "game/online/connection_health.h"
#include "game/online/live_ladder_filters.h"
#include "game/online/opponent_ladder.h"
#include "game/online/retry_backoff.h"
#include "game/run/data_provider.h"
#include "game/services/user_services.h"

namespace kelvari::online {

// What a request answered; (CannotConnect, 0) when nothing came.
struct ReadResult {
  HttpResult result = HttpResult::CANNOT_CONNECT;
  int status = 0;
  std::vector<std::string> headers{};
  std::string body{};
};

// A long-lived request of one purpose; a new request on it first cancels the
// one under way.
struct RequestSlot {
  std::string name;
  HttpTransfer transfer{};
  uint64_t generation = 0;  // which request on the slot is the current one
  bool busy() const { return transfer.busy(); }
  void cancel() {
    if (transfer.busy()) transfer.cancel();
  }
};

struct PocketbaseSettings {
  HttpClient* http = nullptr;           // nullptr: the process-wide client
  OsServices* os = nullptr;             // nullptr: the registry's
  AuthServices* auth = nullptr;         // nullptr: the registry's, when there is one
  std::filesystem::path secret_file{};  // empty: the install secret of the user data folder
  std::string client_version = CLIENT_VERSION_SETTING;
  Scheduler* scheduler = nullptr;  // whose unscaled clock the provider's times follow
  // One live-ladder draw ends after this long, whatever its rungs still hold.
  double live_ladder_deadline_sec = 20.0;

  static constexpr const char* CLIENT_VERSION_SETTING =
#ifdef KELVARI_CLIENT_VERSION
      KELVARI_CLIENT_VERSION;
#else
      "";
#endif
};

class PocketbaseProvider : public DataProvider {
 public:
  static constexpr double REQUEST_TIMEOUT = 10.0;
  static constexpr int NETWORK_RETRY_ATTEMPTS = 2;
  static constexpr double NETWORK_RETRY_BACKOFF = 0.4;
  static constexpr double CONNECT_TIMEOUT = 4.0;
  static constexpr double CONNECT_TIMEOUT_MIN = 1.5;
  static constexpr double CONNECT_RETRANSMIT_SEC = 1.0;
  static constexpr int64_t STALL_MEMO_MSEC = 5000;
  static constexpr int64_t HOST_RECHECK_IDLE_MSEC = 10000;
  static constexpr double CONNECTIVITY_TIMEOUT = 4.0;
  static constexpr int CONNECTIVITY_RETRY_ATTEMPTS = 4;
  static constexpr int64_t CONNECTIVITY_COALESCE_MAX_WAIT_MSEC = 28000;
  static constexpr int AUTH_DOUBLE_FAILURES_BEFORE_RECOVERY = 3;
  static constexpr int64_t SAVE_FLUSH_TIMEOUT_MS = 35000;
  static constexpr int SAVE_CLEAR_RETRY_ATTEMPTS = 2;
  static constexpr int LEDGER_MAX_CONSECUTIVE_FAILURES = 5;
  static constexpr int64_t LEDGER_FAILURE_BACKOFF_MSEC = 30000;
  // A failing ledger write (or the sign-in before it) is tried again after a
  // pause that doubles from this up to the ceiling, jittered (RetryBackoff).
  static constexpr double LEDGER_RETRY_SEC = 5.0;
  static constexpr double LEDGER_RETRY_CEILING_SEC = 60.0;
  static constexpr int64_t USER_FLUSH_TIMEOUT_MS = 35000;
  // The key an emptied save keeps the id of the run that ended under.
  static constexpr const char* CONCLUDED_RUN_ID_KEY = "__concluded_run_id";
  // Guard refusals are logged this far at most: the body is the server's, not ours.
  static constexpr size_t GUARD_LOG_BODY_CHARS = 200;
  static constexpr int BALANCE_VERSION = kelvari::BALANCE_VERSION;
  static constexpr const char* SETTLE_RUN_ROUTE = "/api/kelvari/settle-run";

  explicit PocketbaseProvider(PocketbaseSettings settings = {});
  ~PocketbaseProvider() override;

  bool offers(ProviderOp op) const override;
  Task<Dict> check_connectivity() override;
  Task<bool> has_authenticated_session() override;
  void reset_identity() override;

  // --- Run saves (pocketbase_saves.cpp). ---
  bool save_run(RunData& run_data) override;
  Task<void> wait_for_save_flush() override;
  Task<void> wait_for_ledger_flush() override;
  void arm_session_claim() override { _claim = true; }
  Task<std::shared_ptr<RunData>> load_run() override;
  std::string get_last_concluded_run_id() const override { return _last_concluded_run_id; }
  LoadRunResult get_last_load_run_result() const override { return _last_load_result; }
  // On the device's clock: the row's server time moved by the offset the
  // answer's Date showed, so a device clock a few minutes off judges alike.
  int64_t get_last_save_row_updated_unix() const override { return _last_row_updated; }
  Task<void> clear_save(std::string concluded_run_id = "") override;
  Task<bool> check_has_save_async() override;

  // --- The ledger (pocketbase_saves.cpp). ---
  bool update_ledger(RunData& run_data) override;
  void cancel_ledger_queue() override { _ledger_slot.reset(); }
  Task<void> clear_ledger() override;

  // --- Opponents (pocketbase_opponents.cpp, pocketbase_live_ladder.cpp). ---
  static constexpr bool LIVE_MATCHMAKING = false;
  static constexpr int64_t ENDLESS_ANY_VERSION = int64_t{1} << 30;
  static constexpr int MAX_LADDER_CALLS = 8;
  static constexpr int DISPLAY_NAME_PAGE_SIZE = 50;
  static constexpr int DISPLAY_NAME_MAX_PAGE = 1500;
  static constexpr double DISPLAY_NAME_TIMEOUT = 10.0;
  static constexpr const char* TEAMS_COLLECTION_CASUAL = "teams";
  static constexpr const char* TEAMS_COLLECTION_RANKED = "teams_ranked";
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int target_round, std::shared_ptr<RunData> current_run) override;
  Task<std::shared_ptr<RunData>> _get_enemy_from_cache(int target_round, std::shared_ptr<RunData> current_run);
  // The live ladder: the bundle ladder's rules as filters on the pool collections, within one deadline.
  Task<std::shared_ptr<RunData>> _get_enemy_live(int target_round, std::shared_ptr<RunData> current_run);
  // One query of the live ladder on a request of its own: up to five random rows, the first that rebuilds.
  Task<std::shared_ptr<RunData>> _try_team_filter(std::string collection, std::string filter, int target_round,
                                                  live::VersionMode mode, std::shared_ptr<RunData> run,
                                                  bool allow_degraded, std::shared_ptr<live::Budget> budget);
  // Deletes every pool row, casual and ranked, whose user id begins with
  // "bot_": an administrator's work (the server refuses anyone else).
  static constexpr int CLEAR_BOTS_PAGE_SIZE = 500;
  static constexpr int CLEAR_BOTS_IN_FLIGHT = 8;
  struct BotClearCount {
    int deleted = 0;
    int failed = 0;
    bool complete = true;  // every page of both pools was read
  };
  Task<void> clear_bot_teams() override;
  Task<BotClearCount> clear_bot_teams_counted();
  // Serves one round from the pools: up to MAX_LADDER_CALLS ladder calls, skipping rows this build cannot rebuild.
  Task<std::shared_ptr<RunData>> _serve_from_pools(const LadderPools& pools, int pick_round, int target_round,
                                                   std::shared_ptr<RunData> run, LadderContext ctx);
  Task<std::shared_ptr<RunData>> _serve_endless_widened(const LadderPools& pools, int target_round,
                                                        std::shared_ptr<RunData> run, LadderContext ctx);
  Task<std::shared_ptr<RunData>> _build_enemy_from_item(const Dict& item, int target_round, bool mmr_is_ranked,
                                                        const RunData* run);
  Task<std::shared_ptr<RunData>> _build_self_clone(const RunData* run, int target_round);
  Task<std::string> _get_random_display_name(const RunData* run);
  Task<void> _fetch_display_name_pool();
  bool bundles_unreachable() const { return _bundles_unreachable; }
  const std::vector<std::string>& display_name_pool() const { return _display_names; }
  bool display_name_pool_fetched() const { return _display_names_fetched; }

  // --- The profile (pocketbase_profile.cpp). ---
  Task<LoadUserAnswer> load_user() override;
  void save_user(const Dict& user_data) override;
  Task<void> wait_for_profile_flush() override;
  bool last_profile_write_succeeded() const override { return _profile_write_ok; }
  Task<std::string> fetch_steam_persona() override;

  // --- Run settlement (pocketbase_settle.cpp). ---
  Task<Dict> settle_run(Dict record) override;
  // Once the route answered 404 it stays missing for the life of the provider.
  bool is_settle_route_missing() const override { return _settle_route_missing; }

  // --- Battle uploads and run logs (pocketbase_uploads.cpp). ---
  static constexpr const char* TEAM_STATS_COLLECTION = "team_stats";
  static constexpr int TEAM_STATS_MIN_MMR = 1000;
  static constexpr const char* BATTLE_UPLOAD_ROUTE = "/api/kelvari/battle-upload";
  // The row, the statistics and the logs are built when called; only the sending waits.
  void upload_team(RunData& run_data, bool won_battle, const std::string& override_user_id, int override_mmr,
                   const Dict& battle_metrics) override;
  // The same upload, for a caller that waits for the server's answer (the
  // bot generator): what the battle upload route answered.
  struct UploadAnswer {
    bool sent = false;  // false: nothing to send, or no session to send it with
    HttpResult result = HttpResult::CANNOT_CONNECT;
    int status = 0;
    std::string body{};
  };
  Task<UploadAnswer> upload_team_answered(RunData& run_data, bool won_battle, const std::string& override_user_id,
                                          int override_mmr, const Dict& battle_metrics = Dict::object());
  void log_trainer_choices(const std::vector<std::string>& offered, const std::string& picked, const std::string& mode,
                           int mmr, const std::string& run_id = "") override;
  void log_run_results(const Dict& results) override;
  // What one upload sends: the pool row when the board joins the pool, the
  // statistics row when it counts for balance work (null when not).
  struct UploadParts {
    bool ranked = false;
    std::string run_id;  // also beside the parts: a statistics row alone carries none
    Dict team;
    Dict stats;
    bool empty() const { return team.is_null() && stats.is_null(); }
  };
  UploadParts build_upload(const RunData& run, bool won_battle, const std::string& override_user_id, int override_mmr,
                           const Dict& battle_metrics) const;
  static Dict _build_team_data(const RunData& run);
  static Dict _build_team_stats_payload(const Dict& pool_row);
  bool battle_upload_route_missing() const { return _battle_upload_route_missing; }
  // Uploads, fallbacks and log records still on their way (for tests and quitting).
  int uploads_in_flight() const { return _uploads_in_flight; }

  // --- Seasons and master ranks (pocketbase_seasons.cpp). ---
  static constexpr int64_t MASTER_RANK_WRITE_WAIT_MS = 6000;
  static constexpr int MASTER_LEADERBOARD_DEFAULT_LIMIT = 200;
  static constexpr int MASTER_LEADERBOARD_MAX_LIMIT = 500;
  Task<Dict> get_active_season() override;
  Task<int> get_master_rank(int ranked_mmr) override;
  Task<Dict> get_master_leaderboard_view() override;
  Task<Dict> get_master_leaderboard(int limit = MASTER_LEADERBOARD_DEFAULT_LIMIT) override;
  // The page size a leaderboard list asks for.
  static int master_leaderboard_page_size(int limit);

  // The run-save session id, "<unix seconds>-<8 hex digits>".
  const std::string& session_id() const { return _session_id; }
  // Test hooks: the state of the queues.
  bool save_busy() const { return _save_busy; }
  bool ledger_busy() const { return _ledger_busy; }
  bool profile_busy() const { return _profile_busy; }
  bool profile_writes_disabled() const { return _profile_disabled; }
  int64_t ledger_backoff_end_ms() const { return _ledger_backoff_end; }
  const std::string& save_row_id() const { return _save_row_id; }
  const std::string& ledger_row_id() const { return _ledger_row_id; }
  // Payload forms: what goes on the wire, and the key that says a row holds it.
  static std::string ledger_wire_form(const Dict& payload);
  static std::string ledger_commit_key(const Dict& payload);
  static Dict build_ledger_payload(const RunData& run, const std::string& user_id);
  // "2024-05-01 12:00:00.123Z" in Unix seconds; 0 when not such a text.
  static int64_t parse_row_time(const Dict& value);

  static std::string client_version() { return PocketbaseSettings::CLIENT_VERSION_SETTING; }
  static bool is_version_below(const std::string& own, const std::string& floor_version);

  // --- What the provider's other operations build on. ---
  // With `deadline_ms` (on the provider's clock), every attempt and pause ends by then.
  Task<ReadResult> _get_with_auth_retry(RequestSlot& slot, std::string url, int64_t deadline_ms = -1);
  Task<ReadResult> _post_with_auth_retry(RequestSlot& slot, std::string url, std::string body);
  void _record_outcome(HttpResult result, int status);
  Task<void> _ensure_authenticated();
  std::vector<std::string> _get_headers() const;
  std::string _get_user_id() const;
  std::string database_url() const;
  RequestSlot& slot(const std::string& name);

  // --- State, for the other operations and for tests. ---
  uint64_t epoch() const { return _epoch; }
  bool has_token() const { return !_token.empty(); }
  int failed_fallbacks() const { return _failed_fallbacks; }
  int64_t measured_handshake_ms() const { return _handshake_ms; }
  int64_t connect_cap_msec() const;
  const std::string& last_stall_phase() const { return _stall_phase; }
  ConnectionHealth& health() { return _health; }
  // Names the writers got when an identity change retired them mid-request.
  const std::vector<std::string>& retired_requests() const { return _retired; }

 private:
  Task<ReadResult> await_capped(RequestSlot& slot, HttpRequest request);
  Task<Dict> probe_once();
  Task<std::string> session_token(AuthServices& auth, uint64_t epoch);
  Task<bool> confirm_probe();
  Task<ReadResult> send_plain(HttpRequest request);
  bool routable() const;
  int64_t now_ms() const;
  HttpClient& http() const;
  OsServices& os() const;
  AuthServices* auth() const;
  void log_interfaces_once();

  // The head of every pass of a write queue: marks it busy and waits for a session. False when the pass
  // stops: nothing waits or no session came (the queue goes idle), or the account changed on the way (the
  // next account's queue owns the flags then).
  Task<bool> session_for_write(const std::optional<Dict>& slot, bool& busy, uint64_t epoch);
  // Waits while `pending` holds, giving up with a warning (`late_message` takes the seconds waited) after `timeout_ms`.
  Task<void> wait_while_pending(std::function<bool()> pending, int64_t timeout_ms, const char* late_message);
  Task<void> drain_save();
  void on_save_answer(const ReadResult& answer, bool patching);
  void put_save_back(Dict body, uint64_t slot_generation);
  Task<void> drain_ledger();
  void on_ledger_answer(const ReadResult& answer, bool patching);
  void report_unverified(const Dict& payload);
  void schedule_ledger_retry(double seconds);
  void drop_acknowledged(Dict& payload) const;
  bool row_holds(const Dict& payload) const;
  Task<void> drain_profile();
  // True when the body goes out again; false when its attempts are spent.
  bool profile_retry_rule();
  void profile_flush_step();
  Task<ReadResult> send_write(RequestSlot& slot, HttpMethod method, std::string url, std::string body);
  std::string user_filter(const std::string& user_id) const;
  void reset_queues();
  Task<UploadAnswer> send_upload(UploadParts parts);
  struct BotDeleteQueue {
    std::string collection;
    std::vector<std::string> ids;
    size_t next = 0;
    int deleted = 0;
    int failed = 0;
  };
  Task<void> delete_bot_rows(std::shared_ptr<BotDeleteQueue> queue);
  Task<void> send_log(std::string collection, Dict record);
  // A POST on a request of its own, with the provider's headers and time limit.
  HttpTransfer start_post(const std::string& url, std::string body);
  // Lets a profile write that is queued or running land first, for at most MASTER_RANK_WRITE_WAIT_MS.
  Task<void> wait_for_profile_write();
  Task<ReadResult> get_once(std::string url, double timeout_sec);

  PocketbaseSettings _settings;
  std::map<std::string, RequestSlot> _slots;
  ConnectionHealth _health;
  std::string _token;
  bool _authenticating = false;
  bool _verified_token = false;
  bool _steam_token_missing = false;
  int _failed_fallbacks = 0;
  int64_t _handshake_ms = -1;
  int64_t _last_stall_ms = -1;
  std::string _stall_phase;
  bool _interfaces_logged = false;
  bool _probe_in_flight = false;
  Dict _last_probe = Dict::object();
  uint64_t _epoch = 0;
  std::vector<std::string> _retired;
  std::string _secret;

  // Run save queue.
  std::string _session_id;
  std::optional<Dict> _save_slot;
  uint64_t _save_slot_generation = 0;  // counts bodies put into the slot
  bool _save_busy = false;
  std::string _save_row_id;
  Dict _last_sent_save;
  bool _save_recovery = false;
  bool _claim = false;
  std::string _last_concluded_run_id;
  LoadRunResult _last_load_result = LoadRunResult::LOAD_FAILED;
  int64_t _last_row_updated = 0;
  // Ledger queue.
  std::optional<Dict> _ledger_slot;
  uint64_t _ledger_slot_generation = 0;
  bool _ledger_busy = false;
  std::string _ledger_row_id;
  std::string _ledger_run_id;
  Dict _last_sent_ledger;
  std::string _committed_key;
  bool _ledger_recovery = false;
  int _ledger_failures = 0;
  int64_t _ledger_backoff_end = 0;
  bool _ledger_retry_scheduled = false;
  RetryBackoff _ledger_retry{LEDGER_RETRY_SEC, LEDGER_RETRY_CEILING_SEC};
  // Profile queue.
  std::string _profile_row_id;
  std::optional<Dict> _profile_slot;
  uint64_t _profile_slot_generation = 0;
  bool _profile_busy = false;
  bool _profile_disabled = false;
  bool _profile_collision = false;
  int _profile_attempts = 0;
  bool _profile_write_ok = true;
  bool _settle_route_missing = false;

  // Uploads and logs.
  bool _battle_upload_route_missing = false;  // for the process: a reset of identity keeps it
  int _uploads_in_flight = 0;

  // Opponents.
  bool _bundles_unreachable = false;
  bool _bundles_unreachable_logged = false;
  std::vector<std::string> _display_names;
  bool _display_names_fetched = false;

  Lifetime _life;
  ConnectionSet _connections;
};

}  // namespace kelvari::online
