// The base provider: the answer every operation falls back to, and the error
// line of the ones a store is expected to implement.

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/log.h"
#include "game/run/data_provider.h"
#include "game/run/run_data.h"

using namespace kelvari;

namespace {

// Runs the operations on a plain DataProvider, with no store behind it, and compares both the
// returned value and the log. A table of lambdas turns answers of different types into a Dict, so
// a single loop can compare them all, and this helper unwraps the tasks on the way. Two further
// tests cover which operations are offered and which optional ones stay silent.
template <class T>
T finished(Task<T> task) {
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and cannot
  // be used in a function that returns T.
  EXPECT_TRUE(task.done()) << "the base answers at once";
  return task.result();
}

// One row of the table: call performs the operation and folds its result into a Dict, which must
// equal answer. An operation with nothing to return gives none() on both sides, so there only the
// log tells a right outcome from a wrong one.
struct BaseCase {
  const char* operation;
  const char* error_line;  // "" when the base says nothing
  std::function<Dict(DataProvider&, RunData&)> call;
  Dict answer;
};

Dict none() { return Dict(); }

TEST(DataProviderBase, AnswersAndErrorLines) {
  // Pointers and enumerators are compared inside the lambda, so an answer of true means the
  // expected null or enumerator came back. For load_run, true stands for a null run, not for a
  // successful load.
  const std::vector<BaseCase> cases = {
      {"upload_team", "upload_team not implemented",
       [](DataProvider& p, RunData& r) {
         p.upload_team(r, false, "", -1, Dict::object());
         return none();
       },
       none()},
      {"get_enemy_run_data", "get_enemy_run_data not implemented",
       [](DataProvider& p, RunData&) { return Dict(finished(p.get_enemy_run_data(3, nullptr)) == nullptr); }, true},
      {"save_run", "save_run not implemented", [](DataProvider& p, RunData& r) { return Dict(p.save_run(r)); }, false},
      {"update_ledger", "", [](DataProvider& p, RunData& r) { return Dict(p.update_ledger(r)); }, false},
      {"load_run", "load_run not implemented",
       [](DataProvider& p, RunData&) { return Dict(finished(p.load_run()) == nullptr); }, true},
      {"clear_save", "clear_save not implemented",
       [](DataProvider& p, RunData&) {
         // There is no value to compare here, so the check is that the task has already ended when
         // the call returns.
         Task<void> t = p.clear_save("r1");
         EXPECT_TRUE(t.done());
         return none();
       },
       none()},
      {"get_last_concluded_run_id", "", [](DataProvider& p, RunData&) { return Dict(p.get_last_concluded_run_id()); },
       ""},
      {"get_last_load_run_result", "",
       [](DataProvider& p, RunData&) { return Dict(p.get_last_load_run_result() == LoadRunResult::NO_SAVE); }, true},
      {"get_last_save_row_updated_unix", "",
       [](DataProvider& p, RunData&) { return Dict(p.get_last_save_row_updated_unix()); }, 0},
      {"last_profile_write_succeeded", "",
       [](DataProvider& p, RunData&) { return Dict(p.last_profile_write_succeeded()); }, true},
      {"settle_run", "", [](DataProvider& p, RunData&) { return finished(p.settle_run(Dict::object())); },
       Dict{{"status", "missing"}, {"code", 404}, {"body", Dict::object()}}},
      {"is_settle_route_missing", "", [](DataProvider& p, RunData&) { return Dict(p.is_settle_route_missing()); },
       true},
      {"has_save", "", [](DataProvider& p, RunData&) { return Dict(p.has_save()); }, false},
      {"check_has_save_async", "check_has_save_async not implemented",
       [](DataProvider& p, RunData&) { return Dict(finished(p.check_has_save_async())); }, false},
      {"save_user", "save_user not implemented",
       [](DataProvider& p, RunData&) {
         p.save_user(Dict{{"display_name", "Ana"}});
         return none();
       },
       none()},
      {"load_user", "load_user not implemented",
       [](DataProvider& p, RunData&) {
         // The answer is reduced to two flags: the status must say the load failed, and the data
         // must be absent. Checking both keeps a failed load distinct from a user who has no data.
         const LoadUserAnswer a = finished(p.load_user());
         return Dict{{"failed", a.status == LoadUserResult::LOAD_FAILED}, {"data", a.data.has_value()}};
       },
       Dict{{"failed", true}, {"data", false}}},
      {"fetch_steam_persona", "", [](DataProvider& p, RunData&) { return Dict(finished(p.fetch_steam_persona())); },
       ""},
      {"get_active_season", "", [](DataProvider& p, RunData&) { return finished(p.get_active_season()); },
       Dict{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}}},
      {"check_connectivity", "", [](DataProvider& p, RunData&) { return finished(p.check_connectivity()); },
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", Dict::object()}}},
      {"get_master_rank", "get_master_rank not implemented",
       [](DataProvider& p, RunData&) { return Dict(finished(p.get_master_rank(1400))); }, 0},
      {"get_master_leaderboard_view", "",
       [](DataProvider& p, RunData&) { return finished(p.get_master_leaderboard_view()); }, Dict::object()},
      {"get_master_leaderboard", "get_master_leaderboard not implemented",
       [](DataProvider& p, RunData&) { return finished(p.get_master_leaderboard()); }, Dict::array()},
  };
  for (const BaseCase& c : cases) {
    // Failures inside finished() report that helper's own line, so the trace is what names the
    // operation.
    SCOPED_TRACE(c.operation);
    DataProvider provider;
    RunData run;
    // Made after the provider and the run, so lines logged while constructing them are not
    // captured. A new capture for each row also means that a single error must come from this
    // row's call.
    LogCapture log;
    EXPECT_EQ(c.call(provider, run), c.answer);
    const std::vector<std::string> errors = log.texts(LogLevel::ERROR);
    // An empty text starts with the terminating zero, which is false, and so selects the silent
    // branch.
    if (*c.error_line) {
      // ASSERT stops the test before errors[0] is read from an empty vector; it also ends the
      // loop, so later rows are not run.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::string("DataProvider: ") + c.error_line);
    } else {
      // Looks at lines of all levels, so a warning would fail a silent operation too.
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

// Being offered is not the same as doing the work: CLEAR_SAVE is offered here, although the base
// answers it with a "not implemented" line in the table above.
TEST(DataProviderBase, OffersTheBaseOperationsOnly) {
  const DataProvider provider;
  const std::vector<std::pair<ProviderOp, bool>> cases = {
      {ProviderOp::GET_ENEMY_RUN_DATA, true},
      {ProviderOp::CLEAR_SAVE, true},
      {ProviderOp::SETTLE_RUN, true},
      {ProviderOp::GET_MASTER_RANK, true},
      {ProviderOp::GET_MASTER_LEADERBOARD_VIEW, true},
      {ProviderOp::CLEAR_BOT_TEAMS, false},
      {ProviderOp::CLEAR_LEDGER, false},
      {ProviderOp::HAS_AUTHENTICATED_SESSION, false},
      {ProviderOp::LOG_TRAINER_CHOICES, false},
      {ProviderOp::LOG_RUN_RESULTS, false},
  };
  for (const auto& [op, offered] : cases) EXPECT_EQ(provider.offers(op), offered) << static_cast<int>(op);
}

// One capture spans all the calls, so a failure at the end tells that something was logged but not
// which call did it. The two clearing tasks must be finished on return, and the session question
// is answered with false.
TEST(DataProviderBase, OptionalOperationsSayNothing) {
  DataProvider provider;
  LogCapture log;
  EXPECT_TRUE(provider.clear_bot_teams().done());
  EXPECT_TRUE(provider.clear_ledger().done());
  EXPECT_FALSE(finished(provider.has_authenticated_session()));
  provider.log_trainer_choices({"a", "b"}, "a", "casual", 0);
  provider.log_run_results(Dict::object());
  provider.reset_identity();
  provider.arm_session_claim();
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
