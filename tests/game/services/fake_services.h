/*
 * Stands in for the profile, sign-in and settings interfaces with plain public fields: a test
 * assigns the answers and reads back what the rules reported. An empty `summary` plays the user
 * without a profile: the match history turns empty, the rating falls back to 1000, and encounter
 * marks and tutorial flags are no longer stored. Lookups in the sets and maps don't consult
 * `summary`, so what a test put there itself stays visible. Leaderboard fetches are coroutines
 * that stay suspended until the test emits their answer.
 */
#pragma once
// Test doubles of the services the game rules ask of the profile, sign-in and
// settings subsystems. Each answers from fields a test sets, and records what
// it was told.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/records/set_record.h"
#include "game/services/settings_services.h"
#include "game/services/user_services.h"

namespace kelvari::testkit {

class FakeUserServices : public UserServices {
 public:
  // Present by default, so a new double acts as a user with a profile; tests set it to nullopt for
  // the other case.
  std::optional<ProfileSummary> summary = ProfileSummary{};
  int runs_won = 0;
  bool snapshot_exists = false;
  bool snapshot_loads = false;
  bool reconcile_answer = true;
  std::set<std::string> concluded_runs;
  std::set<std::string> mythicals;
  std::set<std::string> tutorial_flags;
  int mmr_for_run = 1000;
  int mmr_change = 0;
  std::vector<int> applied_wins;
  Dict history = Dict::array();

  // The summary, with `runs_won` as set here.
  std::optional<ProfileSummary> profile() const override {
    if (!summary) return summary;
    // The copy takes its win count from the field, so a value written to `summary->runs_won` is
    // replaced here and never reaches the caller.
    ProfileSummary s = *summary;
    s.runs_won = runs_won;
    return s;
  }
  Dict match_history() const override { return summary ? history : Dict::array(); }
  int offers_shown = 0;
  int trainer_offers_shown() const override { return offers_shown; }
  void advance_trainer_offers_shown() override { ++offers_shown; }
  bool is_set_unlocked(const SetData& set) const override {
    // A set that asks for no wins is open even without a profile. With unlock_wins at 3, two won
    // runs are refused and three pass, provided `summary` is set.
    if (set.unlock_wins <= 0) return true;
    return summary.has_value() && runs_won >= set.unlock_wins;
  }
  bool has_profile_snapshot() const override { return snapshot_exists; }
  // Needs both flags, so a test can play a snapshot that exists but fails to load.
  bool load_profile_snapshot() override { return snapshot_exists && snapshot_loads; }
  Task<bool> reconcile_offline_journal() override { co_return reconcile_answer; }
  bool is_run_concluded(const std::string& run_id) const override {
    // An empty run id is never concluded, even if the set holds an empty string.
    return !run_id.empty() && concluded_runs.count(run_id) != 0;
  }
  int get_mmr_for_run(const RunAccess&) const override { return summary ? mmr_for_run : 1000; }
  void mark_mythical_trinket_encountered(const std::string& trinket_id) override {
    // Trinket ids and species ids share one set, so has_encountered_mythical can't tell a trinket
    // from a species with the same id.
    if (summary) mythicals.insert(trinket_id);
  }
  void mark_mythical_monster_encountered(const std::string& species_id) override {
    if (summary) mythicals.insert(species_id);
  }
  void mark_level_4_reached() override {
    // Kept as an ordinary tutorial flag: set_tutorial_flag with this name has the same effect, and
    // clear_tutorial_flags can take it away again.
    if (summary) tutorial_flags.insert("reached_level_4");
  }
  bool has_encountered_mythical(const std::string& id) const override { return mythicals.count(id) != 0; }
  // Collection marks by base species id, and runs {won, played} by trainer id.
  std::map<std::string, DexMarks> marks;
  std::map<std::string, std::pair<int, int>> trainer_runs;
  DexMarks dex_marks(const std::string& base_species_id) const override {
    const auto it = marks.find(base_species_id);
    return it == marks.end() ? DexMarks{} : it->second;
  }
  int trainer_runs_won(const std::string& trainer_id) const override {
    const auto it = trainer_runs.find(trainer_id);
    return it == trainer_runs.end() ? 0 : it->second.first;
  }
  int trainer_runs_played(const std::string& trainer_id) const override {
    const auto it = trainer_runs.find(trainer_id);
    return it == trainer_runs.end() ? 0 : it->second.second;
  }
  bool has_reached_level_4() const override { return tutorial_flags.count("reached_level_4") != 0; }
  bool has_seen_shiny() const override {
    return tutorial_flags.count("seen_shiny") != 0 || tutorial_flags.count("first_shiny") != 0;
  }
  bool has_tutorial_flag(const std::string& flag) const override { return tutorial_flags.count(flag) != 0; }
  void set_tutorial_flag(const std::string& flag) override {
    if (summary) tutorial_flags.insert(flag);
  }
  int flag_clears = 0;
  void clear_tutorial_flags(const std::vector<std::string>& flags) override {
    for (const std::string& flag : flags) tutorial_flags.erase(flag);
    // Counts calls rather than flags, so a call with an empty list still adds one.
    ++flag_clears;
  }
  int apply_run_results(int total_wins) override {
    // The win total is recorded even without a profile; only the returned change drops to 0 then.
    applied_wins.push_back(total_wins);
    return summary ? mmr_change : 0;
  }

  // Badge cases: what the profile owns and has not seen, and what is equipped.
  std::set<std::string> unlocked_badge_cases;
  std::set<std::string> unseen_badge_cases;
  std::string equipped_badge_case;
  std::vector<std::string> equip_calls;
  bool is_badge_case_unlocked(std::string_view skin_id) const override {
    return unlocked_badge_cases.count(std::string(skin_id)) != 0;
  }
  bool is_badge_case_unseen(std::string_view skin_id) const override {
    return unseen_badge_cases.count(std::string(skin_id)) != 0;
  }
  std::string equipped_badge_case_id() const override { return equipped_badge_case; }
  bool set_equipped_badge_case(const std::string& skin_id) override {
    // Recorded before the checks, so refused requests show up too. A locked case, or the one
    // already equipped, returns false and leaves the choice as it was.
    equip_calls.push_back(skin_id);
    if (!is_badge_case_unlocked(skin_id) || skin_id == equipped_badge_case) return false;
    equipped_badge_case = skin_id;
    return true;
  }
  void mark_badge_cases_seen() override { unseen_badge_cases.clear(); }

  // The leaderboard: each fetch waits until the test answers it (by its
  // number, from 0), unless an immediate answer is set.
  std::optional<Dict> leaderboard_immediate;
  // Answered entries stay in the list, so a position remains the number of its request. Fetches
  // served by the immediate answer add nothing here and aren't counted by leaderboard_requests.
  std::vector<std::shared_ptr<Signal<Dict>>> leaderboard_pending;
  int leaderboard_requests() const { return static_cast<int>(leaderboard_pending.size()); }
  Task<Dict> fetch_master_leaderboard_view() override {
    if (leaderboard_immediate) co_return *leaderboard_immediate;
    // The coroutine and the list each hold a share of the signal, and it is listed before the wait
    // so that the test can reach it.
    auto answer = std::make_shared<Signal<Dict>>();
    leaderboard_pending.push_back(answer);
    Dict view = co_await answer->next();
    co_return view;
  }
  void answer_leaderboard(int request, const Dict& view) {
    // at() throws for a request that was never made; a negative number becomes a huge index and
    // throws as well.
    leaderboard_pending.at(static_cast<size_t>(request))->emit(view);
  }
};

class FakeAuthServices : public AuthServices {
 public:
  bool recovery_needed = false;
  bool is_recovery_needed() const override { return recovery_needed; }
};

class FakeSettingsServices : public SettingsServices {
 public:
  std::string last_set_id = "starter";
  std::string get_last_set_id_pref() const override { return last_set_id; }
};

}  // namespace kelvari::testkit
