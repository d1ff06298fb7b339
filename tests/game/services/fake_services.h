#pragma once
// Test doubles of the services the game rules ask of the profile, sign-in and
// settings subsystems. Each answers from fields a test sets, and records what
// it was told.

#include <set>
#include <string>
#include <vector>

#include "game/database/set_record.h"
#include "game/services/settings_services.h"
#include "game/services/user_services.h"

namespace kelvari::testkit {

class FakeUserServices : public UserServices {
 public:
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

  std::optional<ProfileSummary> profile() const override { return summary; }
  Dict match_history() const override { return summary ? history : Dict::array(); }
  bool is_set_unlocked(const SetData& set) const override {
    if (set.unlock_wins <= 0) return true;
    return summary.has_value() && runs_won >= set.unlock_wins;
  }
  bool has_profile_snapshot() const override { return snapshot_exists; }
  bool load_profile_snapshot() override { return snapshot_exists && snapshot_loads; }
  Task<bool> reconcile_offline_journal() override { co_return reconcile_answer; }
  bool is_run_concluded(const std::string& run_id) const override {
    return !run_id.empty() && concluded_runs.count(run_id) != 0;
  }
  int get_mmr_for_run(const RunData&) const override { return summary ? mmr_for_run : 1000; }
  void mark_mythical_trinket_encountered(const std::string& trinket_id) override {
    if (summary) mythicals.insert(trinket_id);
  }
  void mark_mythical_monster_encountered(const std::string& species_id) override {
    if (summary) mythicals.insert(species_id);
  }
  void mark_level_4_reached() override {
    if (summary) tutorial_flags.insert("reached_level_4");
  }
  bool has_encountered_mythical(const std::string& id) const override { return mythicals.count(id) != 0; }
  bool has_tutorial_flag(const std::string& flag) const override { return tutorial_flags.count(flag) != 0; }
  void set_tutorial_flag(const std::string& flag) override {
    if (summary) tutorial_flags.insert(flag);
  }
  int apply_run_results(int total_wins) override {
    applied_wins.push_back(total_wins);
    return summary ? mmr_change : 0;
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
