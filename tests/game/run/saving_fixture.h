#pragma once
// Run manager tests of saving and resuming: a provider double with a cloud
// save row, a ledger queue and a save queue that a test can hold up, on top of
// the run manager world, and the platform double for the clock, the close
// request and the background notice.

#include <set>
#include <string>
#include <vector>

#include "engine/core/os/fake_os_services.h"
#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rmtest {

class CloudFake : public testkit::FakeDataProvider {
 public:
  std::set<ProviderOp> offered = {ProviderOp::CLEAR_SAVE, ProviderOp::CLEAR_LEDGER, ProviderOp::LOG_TRAINER_CHOICES,
                                  ProviderOp::LOG_RUN_RESULTS};
  // The cloud save row: a run's save dictionary, or empty for none.
  Dict cloud_save = Dict::object();
  LoadRunResult load_result = LoadRunResult::NO_SAVE;
  std::string concluded_id;
  int64_t row_updated = 0;
  bool hold_loads = false;       // loads wait until cleared
  bool hold_save_queue = false;  // the save queue stays busy until cleared
  Dict connectivity = Dict{{"ok", true}};
  int loads = 0;
  int enemy_draws = 0;  // answered with nothing when offered
  // "cancel_ledger_queue", "clear_ledger", "clear_save:<id>", in call order.
  std::vector<std::string> calls;
  std::vector<Dict> run_results;
  std::vector<std::string> trainer_logs;      // "<picked>|<mode>|<mmr>|<offered...>"
  std::vector<std::string> trainer_log_runs;  // the run id each came with

  bool offers(ProviderOp op) const override { return offered.count(op) != 0; }
  Task<std::shared_ptr<RunData>> load_run() override {
    ++loads;
    while (hold_loads) co_await next_frame();
    if (load_result != LoadRunResult::LOADED || cloud_save.empty()) co_return nullptr;
    co_return RunData::from_dictionary(cloud_save);
  }
  LoadRunResult get_last_load_run_result() const override { return load_result; }
  std::string get_last_concluded_run_id() const override { return concluded_id; }
  int64_t get_last_save_row_updated_unix() const override { return row_updated; }
  Task<void> wait_for_save_flush() override {
    while (hold_save_queue) co_await next_frame();
  }
  Task<Dict> check_connectivity() override { co_return connectivity; }
  void cancel_ledger_queue() override { calls.push_back("cancel_ledger_queue"); }
  Task<void> clear_save(std::string id) override {
    calls.push_back("clear_save:" + id);
    co_return;
  }
  Task<void> clear_ledger() override {
    calls.push_back("clear_ledger");
    co_return;
  }
  void log_trainer_choices(const std::vector<std::string>& offered_ids, const std::string& picked,
                           const std::string& mode, int mmr, const std::string& run_id = "") override {
    trainer_log_runs.push_back(run_id);
    std::string entry = picked + "|" + mode + "|" + std::to_string(mmr);
    for (const std::string& id : offered_ids) entry += "|" + id;
    trainer_logs.push_back(entry);
  }
  void log_run_results(const Dict& results) override { run_results.push_back(results); }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int, std::shared_ptr<RunData>) override {
    ++enemy_draws;
    co_return nullptr;
  }

  // Makes the cloud row hold `run` as its save.
  void hold_run(const RunData& run) {
    cloud_save = run.to_dictionary();
    load_result = LoadRunResult::LOADED;
  }
};

class SavingTest : public RunManagerTest {
 protected:
  void SetUp() override {
    RunManagerTest::SetUp();
    _os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  }

  RunManager& cloud_manager() {
    RunManagerOptions options;
    options.build_kind = BuildKind::RELEASE;
    options.make_provider = [this](BuildKind) {
      auto p = std::make_unique<CloudFake>();
      _cloud = p.get();
      _provider = p.get();
      return p;
    };
    _rm = &services().create<RunManager>(std::move(options));
    _rm->quit_now.connect([this] { _quits.push_back(Scheduler::main().time(Clock::REAL)); });
    return *_rm;
  }

  RunData& cloud_run(int games_played = 3) {
    cloud_manager();
    return started(games_played);
  }

  // Runs `task` to its end, stepping frames of 1/20 s for at most `seconds`.
  template <class T>
  T finish(Task<T> task, double seconds = 5.0) {
    for (int i = 0; i < seconds * 20 && !task.done(); ++i) Scheduler::main().run_for(0.05, 1);
    EXPECT_TRUE(task.done());
    if constexpr (!std::is_void_v<T>) return task.result();
  }

  CloudFake* _cloud = nullptr;
  FakeOsServices* _os = nullptr;
  std::vector<double> _quits;  // real-clock times of each quit
};

}  // namespace kelvari::rmtest
