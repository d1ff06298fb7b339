/*
 * Lets run code be tested without servers or disk by replacing three interfaces with in-memory
 * classes. A test sets the public answer fields, runs the code and then reads the recorded calls
 * and counters. The three share no state, so each can be used alone.
 */
#pragma once
// Test doubles of the data provider, the opponent cache and the local save
// store: each answers from fields a test sets and records what it was asked.

#include <set>
#include <string>
#include <vector>

#include "game/run/data_provider.h"
#include "game/run/run_data.h"

namespace kelvari::testkit {

class FakeDataProvider : public DataProvider {
 public:
  BuildKind made_for = BuildKind::RELEASE;
  int session_claims = 0;
  std::vector<std::string> saved_run_ids;
  std::vector<std::string> ledger_run_ids;
  bool ledger_answer = true;

  void arm_session_claim() override { ++session_claims; }
  bool save_run(RunData& run_data) override {
    saved_run_ids.push_back(run_data.run_id);
    return true;
  }
  // The run id is recorded even when ledger_answer is false, so a test can count refused attempts
  // too.
  bool update_ledger(RunData& run_data) override {
    ledger_run_ids.push_back(run_data.run_id);
    return ledger_answer;
  }
};

class FakeOpponentCache : public OpponentBundles {
 public:
  std::set<std::string> sets_on_disk;
  std::vector<std::vector<std::string>> warmed;
  std::vector<std::vector<std::string>> refreshed;
  int drains = 0;

  void warm(const std::vector<std::string>& names) override { warmed.push_back(names); }
  // Hands back all the names it was given, in the same order, and keeps a copy of each request.
  std::vector<std::string> refresh_stale(const std::vector<std::string>& names, const void*) override {
    refreshed.push_back(names);
    return names;
  }
  // The arguments are spelled into the name: set "core" at 1200 gives "run:core:1200" here and
  // "boot:core:1200" from boot_names_for, so a test can tell which query supplied it.
  std::vector<std::string> run_names_for(const RunData& run_data, int ranked_mmr) const override {
    return {"run:" + run_data.active_set_id + ":" + std::to_string(ranked_mmr)};
  }
  std::vector<std::string> boot_names_for(const std::string& set_id, int ranked_mmr) const override {
    return {"boot:" + set_id + ":" + std::to_string(ranked_mmr)};
  }
  bool has_bundles_for(const std::string& set_id) const override { return sets_on_disk.count(set_id) != 0; }
  void drain() override { ++drains; }
};

class FakeLocalSaveStore : public LocalSaveStore {
 public:
  Dict stored = Dict::object();
  int writes = 0;
  int clears = 0;
  bool fail_writes = false;  // a full disk: writes answer false and keep what is stored

  bool write(const RunData& run_data) override {
    // A refused write is not counted, so writes holds successes, not attempts.
    if (fail_writes) return false;
    stored = run_data.to_dictionary();
    ++writes;
    return true;
  }
  Dict read() const override { return stored; }
  void clear() override {
    stored = Dict::object();
    ++clears;
  }
};

}  // namespace kelvari::testkit
