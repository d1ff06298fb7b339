#pragma once
// Doubles of the entry services: the session, profile and run managers with
// their real signal names, each answering its waits when the test says so
// (or at once, or after a time on the harness's fixed clock), and recording
// what it was asked. `EntryWorld` puts them, the signal hub and a screen
// harness together with an entry scene whose every screen is a stand-in.

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/widgets/title/server_notice.h"
#include "game/run/data_provider.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"

namespace kelvari::testkit {

// The answers of one asynchronous operation: at once (`immediate`, after
// `delay` seconds of the fixed clock when set), or each call waits until the
// test answers it by its number.
template <class T>
class FakeAnswers {
 public:
  // Answered at once, in order, before `immediate` applies.
  std::deque<T> queued;
  std::optional<T> immediate;
  double delay = 0.0;
  int calls = 0;

  Task<T> call() {
    ++calls;
    if (!queued.empty()) {
      T value = queued.front();
      queued.pop_front();
      co_return value;
    }
    if (immediate) {
      const T value = *immediate;
      if (delay > 0) co_await wait_seconds(delay, {Clock::REAL, true});
      co_return value;
    }
    auto answer = std::make_shared<Signal<T>>();
    _pending.push_back(answer);
    T value = co_await answer->next();
    co_return value;
  }
  int waiting() const { return static_cast<int>(_pending.size()) - _answered; }
  // Answers the oldest call still waiting.
  void answer(T value) {
    if (_answered < static_cast<int>(_pending.size())) _pending[static_cast<size_t>(_answered++)]->emit(value);
  }
  void reset() {
    immediate.reset();
    delay = 0;
    calls = 0;
  }

 private:
  std::vector<std::shared_ptr<Signal<T>>> _pending;
  int _answered = 0;
};

class FakeEntrySession : public EntrySession {
 public:
  FakeAnswers<bool> restore;
  // Each sign-in answers through `sign_in` (at once by default) unless the
  // test cancels it; `awaiting_browser` is what the running one reports.
  FakeAnswers<bool> sign_in;
  std::vector<SignInProvider> providers_asked;
  bool awaiting_browser = false;
  int cancels = 0;
  bool logged_in = true;
  bool recovery_needed = false;
  bool oauth = false;
  bool steam_offline = false;
  int logouts = 0;

  FakeEntrySession() {
    restore.immediate = true;
    sign_in.immediate = true;
  }
  Task<bool> try_restore_session() override { return restore.call(); }
  bool is_logged_in() const override { return logged_in; }
  bool is_recovery_needed() const override { return recovery_needed; }
  bool is_oauth_session() const override { return oauth; }
  bool steam_client_offline() const override { return steam_offline; }
  Task<bool> login_with(SignInProvider provider) override {
    providers_asked.push_back(provider);
    const bool ok = co_await sign_in.call();
    awaiting_browser = false;
    if (ok) logged_in = true;
    co_return ok;
  }
  // A cancelled flow answers false, as the session manager's does.
  void cancel_login() override {
    ++cancels;
    sign_in.answer(false);
  }
  bool is_login_awaiting_browser() const override { return awaiting_browser; }
  void logout() override {
    ++logouts;
    logged_in = false;
  }
};

class FakeEntryProfile : public EntryProfile {
 public:
  FakeAnswers<bool> initialize;
  FakeAnswers<bool> resume_refresh;
  FakeAnswers<int> master_refresh;
  bool stale = false;
  std::optional<ProfileSummary> summary = ProfileSummary{};
  std::vector<std::string> flags;
  bool history = false;
  bool needs_name = false;
  std::vector<std::string> names_set;
  Dict season_recap = Dict::object();
  std::vector<std::string> badge_announcements;
  bool unseen_badge_cases = false;

  FakeEntryProfile() {
    initialize.immediate = true;
    resume_refresh.immediate = true;
    master_refresh.immediate = 1;
    claim_refresh.immediate = true;
    claim.immediate = true;
  }
  Task<bool> initialize_user() override { return initialize.call(); }
  Task<bool> refresh_profile_for_resume() override { return resume_refresh.call(); }
  bool is_profile_snapshot_stale() const override { return stale; }
  std::optional<ProfileSummary> profile() const override { return summary; }
  bool has_tutorial_flag(const std::string& flag) const override {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  bool has_match_history() const override { return history; }
  bool needs_display_name() const override { return needs_name; }
  void set_display_name(const std::string& name) override { names_set.push_back(name); }
  Dict take_season_recap() override { return std::exchange(season_recap, Dict::object()); }
  std::vector<std::string> take_badge_case_announcements() override { return std::exchange(badge_announcements, {}); }
  bool has_unseen_badge_cases() const override { return unseen_badge_cases; }
  Task<int> refresh_master_rank() override { return master_refresh.call(); }

  FakeAnswers<bool> claim_refresh;
  FakeAnswers<bool> claim;
  bool ranked_unlocked = false;
  // What giving up a ranked run answers, and the runs it was asked about.
  Dict abandoned_change = Dict::object();
  std::vector<RunRef> abandoned_asked;
  std::vector<std::string> journaled;
  int badge_cases_marked = 0;
  Dict history_entries = Dict::array();
  Task<bool> refresh_profile_for_claim() override { return claim_refresh.call(); }
  Task<bool> claim_profile_for_new_run(std::string) override { return claim.call(); }
  bool is_ranked_unlocked() const override { return ranked_unlocked; }
  Dict apply_abandoned_ranked_run(const RunRef& run) override {
    abandoned_asked.push_back(run);
    return abandoned_change;
  }
  void note_run_abandoned_offline(const std::string& run_id) override { journaled.push_back(run_id); }
  void mark_badge_cases_seen() override { ++badge_cases_marked; }
  Dict match_history() const override { return history_entries; }
};

// The probe and the profile flush of the data provider.
class FakeEntryProvider : public DataProvider {
 public:
  FakeAnswers<Dict> probe;
  FakeAnswers<bool> flush;

  FakeEntryProvider() {
    probe.immediate = Dict{{"ok", true}};
    flush.immediate = true;
  }
  Task<Dict> check_connectivity() override { return probe.call(); }
  Task<void> wait_for_profile_flush() override { co_await flush.call(); }
};

class FakeEntryRuns : public EntryRuns {
 public:
  FakeEntryProvider provider;
  bool has_provider = true;
  bool online = true;
  bool offline_enabled = true;
  bool boot_unreachable = false;
  // What the offline switches answer.
  bool offline_session_possible = false;
  bool unauthenticated_offline_possible = false;
  std::string offline_set = "starter";
  std::string last_set = "starter";
  FakeAnswers<RunRef> peek;
  // What was asked, in order ("online", "offline:starter", "unauthenticated", "set_online:false",
  // "refresh_boot:starter:1000", "refresh_run", "warm_run", "warm_fight:starter:1000").
  std::vector<std::string> calls;

  FakeEntryRuns() {
    peek.immediate = RunRef();
    settle.immediate = RunRef();
    verify.immediate = true;
  }
  bool session_online() const override { return online; }
  void set_session_online(bool on) override {
    calls.push_back(std::string("set_online:") + (on ? "true" : "false"));
    online = on;
  }
  bool offline_sessions_enabled() const override { return offline_enabled; }
  void begin_online_session() override {
    calls.push_back("online");
    online = true;
  }
  bool begin_offline_session(const std::string& set_id) override {
    calls.push_back("offline:" + set_id);
    if (offline_session_possible) online = false;
    return offline_session_possible;
  }
  std::string offline_set_id() const override { return offline_set; }
  bool begin_unauthenticated_offline_session() override {
    calls.push_back("unauthenticated");
    if (unauthenticated_offline_possible) online = false;
    return unauthenticated_offline_possible;
  }
  DataProvider* data_provider() override { return has_provider ? &provider : nullptr; }
  bool take_boot_unreachable() override { return std::exchange(boot_unreachable, false); }
  Task<RunRef> peek_best_save() override { return peek.call(); }
  std::string last_set_id_pref() const override { return last_set; }
  void refresh_boot_bundles(const std::string& boot_set, int mmr) override {
    calls.push_back("refresh_boot:" + boot_set + ":" + std::to_string(mmr));
  }
  void refresh_opponent_bundles(const RunRef&) override { calls.push_back("refresh_run"); }
  void warm_opponent_cache(const RunRef&) override { calls.push_back("warm_run"); }
  void warm_fight_bundles(const std::string& set_id, int mmr) override {
    calls.push_back("warm_fight:" + set_id + ":" + std::to_string(mmr));
  }
  // The background settle: what it settles on (null by default), and the runs it was started with.
  FakeAnswers<RunRef> settle;
  std::vector<RunRef> settles_started;
  FakeAnswers<bool> verify;
  void settle_title_session_in_background(RunRef peeked, std::string set_id) override {
    settles_started.push_back(peeked);
    calls.push_back("settle:" + set_id);
  }
  Task<RunRef> await_title_settle() override { return settle.call(); }
  Task<bool> verify_resume(RunRef) override { return verify.call(); }
  std::string continue_screen = "shop";
  std::vector<RunRef> continued;
  // "casual:<set>" or "ranked:<set>" per run started.
  std::vector<std::string> new_runs;
  std::string continue_saved_run(const RunRef& run) override {
    calls.push_back("continue");
    continued.push_back(run);
    return continue_screen;
  }
  bool start_new_run(bool ranked, const std::string& set_id) override {
    new_runs.push_back(std::string(ranked ? "ranked:" : "casual:") + set_id);
    return true;
  }
  bool called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
};

// The harness, the hub and the three doubles; `start` attaches an entry
// scene (every screen a stand-in unless `make_screen` says otherwise).
class EntryWorld {
 public:
  EntryWorld() {
    Translation::instance().load();
    services().create<SignalBus>();
    session = &static_cast<FakeEntrySession&>(services().provide<EntrySession>(std::make_unique<FakeEntrySession>()));
    profile = &static_cast<FakeEntryProfile&>(services().provide<EntryProfile>(std::make_unique<FakeEntryProfile>()));
    runs = &static_cast<FakeEntryRuns&>(services().provide<EntryRuns>(std::make_unique<FakeEntryRuns>()));
  }
  ~EntryWorld() {
    if (scene) scene->queue_free();
    h.step();
  }

  EntryScene& start(std::function<void(EntryScene&)> configure = {}) {
    auto made = std::make_unique<EntryScene>();
    // The server notice polls the same probe on its own schedule; the tests here count the title's.
    made->server_notice().provider_source = [] { return static_cast<DataProvider*>(nullptr); };
    if (configure) configure(*made);
    scene = h.root().add_child(std::move(made));
    return *scene;
  }
  SignalBus& bus() { return SignalBus::get(); }
  GameState* screen() { return scene ? scene->current_state() : nullptr; }
  std::string screen_name() { return scene ? scene->current_state_name() : ""; }

  ScreenHarness h;
  FakeEntrySession* session = nullptr;
  FakeEntryProfile* profile = nullptr;
  FakeEntryRuns* runs = nullptr;
  EntryScene* scene = nullptr;
};

}  // namespace kelvari::testkit
