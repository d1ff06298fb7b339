// The run save and ledger queues of the cloud provider against our server,
// through the fault proxy, with the real run manager holding the live run.

#include <cmath>
#include <ctime>
#include <set>
#include <vector>

#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* SAVES = "/api/collections/saves/records";
constexpr const char* LEDGER = "/api/collections/run_ledger/records";

// Like the profile tests, but with a real RunManager that holds `run` as the live run, because the
// ledger takes entries only from that one. Tests change `run` directly and then queue it, as the
// game does with its own run.
class CloudSavesTest : public OnlineTest, public OnEveryStore {
 protected:
  CloudSavesTest() : OnlineTest(database_for_param()) {}
  void SetUp() override {
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    manager = &services().provide<RunManager>(std::make_unique<RunManager>());
    run = RunData::create_new();
    run->run_id = "run-a";
    manager->set_data(run);
    provider = make_provider();
    conflicts = services().get<SignalBus>().session_conflict.connect([this] { ++conflict_signals; });
  }
  // The provider goes before the run manager it works with. The manager is null when SetUp skipped
  // the test, and then there is nothing to destroy.
  void TearDown() override {
    conflicts.disconnect();
    provider.reset();
    if (manager) services().destroy<RunManager>();
  }

  // A save of the live run at `round`, queued.
  void save_round(int round) {
    run->current_round = round;
    provider->save_run(*run);
  }
  bool settle_saves(double limit = 20.0) {
    return pump_until([&] { return !provider->save_busy(); }, limit);
  }
  bool settle_ledger(double limit = 20.0) {
    return pump_until([&] { return !provider->ledger_busy(); }, limit);
  }
  Dict save_rows() { return backend.rows("saves"); }
  Dict ledger_rows() { return backend.rows("run_ledger"); }
  // Adds up both kinds of write as the proxy sees them, whether they reached the server or got a
  // forced answer.
  int writes(const char* path) {
    return backend.primary().requests("POST", path) + backend.primary().requests("PATCH", path);
  }

  RunManager* manager = nullptr;
  RunRef run;
  std::unique_ptr<online::PocketbaseProvider> provider;
  Connection conflicts;
  int conflict_signals = 0;
};

KELVARI_ONLINE_ON_EVERY_STORE(CloudSavesTest);

TEST_P(CloudSavesTest, SessionIdIsUnixSecondsAndEightHexDigits) {
  const std::string& id = provider->session_id();
  const size_t dash = id.find('-');
  ASSERT_NE(dash, std::string::npos);
  // The five seconds leave room for a slow start between making the provider in SetUp and reading
  // the clock here.
  EXPECT_NEAR(std::stod(id.substr(0, dash)), static_cast<double>(std::time(nullptr)), 5.0);
  // With an id such as "1700000000-1a2b3c4d", the length is 19 and the dash is at 10, which leaves
  // 19 - 10 - 1 = 8 digits.
  EXPECT_EQ(id.size() - dash - 1, 8u);
  EXPECT_EQ(id.substr(dash + 1).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(make_provider()->session_id(), id) << "32 random bits tell two processes of one second apart";
}

TEST_P(CloudSavesTest, SavesDuringAWriteCoalesceToTheNewest) {
  backend.primary().add_rule({"POST", SAVES, Fault::DELAY_FIRST_BYTE, 1, 0, 700});
  save_round(3);
  // The first save has to be on the wire before the others are queued, or all four could merge
  // into one write. After that 5 replaces 4 and 6 replaces 5, so the second write carries round 6.
  ASSERT_TRUE(pump_until([&] { return writes(SAVES) == 1; }));
  save_round(4);
  save_round(5);
  save_round(6);
  ASSERT_TRUE(settle_saves());
  EXPECT_EQ(writes(SAVES), 2) << "one write on the wire, one waiting body";
  const Dict rows = save_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(dict_int(dict_object(rows[0], "run_data"), "round"), 6);
  EXPECT_EQ(dict_str(rows[0], "session_id"), provider->session_id());
  EXPECT_EQ(provider->save_row_id(), dict_str(rows[0], "id"));
}

TEST_P(CloudSavesTest, GuardWordInAnyCaseDropsTheWaitingSaveAndSignalsOnce) {
  LogCapture log;
  // The code word comes in mixed case to show that the match ignores it, and the 400 extra
  // characters make the body long enough to be cut in the log.
  std::string body = R"({"code":400,"message":"Stale_Run: )" + std::string(400, 'x') + R"("})";
  backend.primary().add_rule({"POST", SAVES, Fault::FORCE_STATUS, 1, 400, 500, 0, "", "", body});
  save_round(3);
  ASSERT_TRUE(pump_until([&] { return writes(SAVES) == 1; }));
  save_round(4);
  ASSERT_TRUE(settle_saves());
  // Runs on for a moment after the queue is at rest, so that a late second write or signal would
  // still be counted.
  pump_until([] { return false; }, 0.3);
  EXPECT_EQ(conflict_signals, 1);
  EXPECT_EQ(writes(SAVES), 1) << "the waiting save is dropped with the refused one";
  EXPECT_TRUE(save_rows().empty());
  ASSERT_EQ(log.count("Cloud: Save rejected by the server saves guard: "), 1u);
  for (const LogLine& line : log.lines()) {
    if (line.text.find("saves guard") != std::string::npos) {
      // Allows 200 characters of the body and 60 for the words around it, of which the fixed
      // opening takes 48. The uncut body alone has over 400.
      EXPECT_LE(line.text.size(), 200u + 60u) << "the server's body is cut";
    }
  }
}

TEST_P(CloudSavesTest, RefusedPostSearchesOnceMoreThenGivesUp) {
  struct Case {
    int refusals;
    int searches;
    int posts;
    bool saved;
  };
  // Both cases run search, POST, search, POST. With two refusals the second POST fails as well and
  // the save is given up; with one it goes through. The failing case comes first and leaves no
  // row, so the second also searches an empty collection.
  for (const Case c : {Case{2, 2, 2, false}, Case{1, 2, 2, true}}) {
    SCOPED_TRACE(c.refusals);
    LogCapture log;
    backend.primary().clear_rules();
    // A fresh provider knows no row id, which is what makes it search before it writes.
    provider = make_provider();
    backend.primary().add_rule({"POST", SAVES, Fault::FORCE_STATUS, c.refusals, 400});
    const int gets_before = backend.primary().requests("GET", SAVES);
    const int posts_before = backend.primary().requests("POST", SAVES);
    save_round(7);
    ASSERT_TRUE(settle_saves());
    EXPECT_EQ(log.count("Cloud: Save POST returned 400 — re-searching for existing record"), 1u);
    EXPECT_EQ(backend.primary().requests("GET", SAVES) - gets_before, c.searches);
    EXPECT_EQ(backend.primary().requests("POST", SAVES) - posts_before, c.posts);
    EXPECT_EQ(log.count("Cloud: Save Failed with Code: 400"), c.saved ? 0u : 1u);
    EXPECT_EQ(save_rows().size(), c.saved ? 1u : 0u);
  }
  // With the row there, a fresh provider's search finds it and PATCHes it
  // (claiming the run, as a new session must).
  provider = make_provider();
  provider->arm_session_claim();
  backend.primary().clear_rules();
  save_round(8);
  ASSERT_TRUE(settle_saves());
  EXPECT_EQ(backend.primary().requests("PATCH", SAVES), 1);
  EXPECT_EQ(dict_int(dict_object(save_rows()[0], "run_data"), "round"), 8);
}

TEST_P(CloudSavesTest, RowAnAdminDeletedIsRecreated) {
  LogCapture log;
  save_round(2);
  ASSERT_TRUE(settle_saves());
  const std::string first = provider->save_row_id();
  ASSERT_FALSE(first.empty());
  // Deletes the row behind the provider's back: its cached id now points at nothing, and the next
  // PATCH gets a 404.
  ASSERT_EQ(backend.admin("DELETE", std::string(SAVES) + "/" + first).status, 204);
  save_round(3);
  ASSERT_TRUE(settle_saves());
  EXPECT_EQ(log.count("Cloud: Save PATCH returned 404 — cached record gone, recreating"), 1u);
  const Dict rows = save_rows();
  ASSERT_EQ(rows.size(), 1u);
  // A new id proves that the row was created again rather than brought back.
  EXPECT_NE(dict_str(rows[0], "id"), first);
  EXPECT_EQ(dict_int(dict_object(rows[0], "run_data"), "round"), 3);
}

TEST_P(CloudSavesTest, LoadReadsTheSaveTheMarkerAndTheRowTimeOnTheDeviceClock) {
  save_round(9);
  ASSERT_TRUE(settle_saves());
  // The device clock runs ten minutes slow; the row time must follow it.
  os->now = static_cast<double>(std::time(nullptr)) - 600.0;
  RunRef loaded = finish(provider->load_run());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->current_round, 9);
  EXPECT_EQ(provider->get_last_load_run_result(), LoadRunResult::LOADED);
  EXPECT_NEAR(static_cast<double>(provider->get_last_save_row_updated_unix()), os->now, 5.0);

  struct Case {
    std::string concluded;
  };
  // The second clear has no id and must wipe the "r1" left by the first, so an old marker is not
  // taken for the latest run.
  for (const Case& c : {Case{"r1"}, Case{""}}) {
    SCOPED_TRACE(c.concluded);
    finish(provider->clear_save(c.concluded));
    EXPECT_FALSE(finish(provider->check_has_save_async()));
    EXPECT_FALSE(finish(provider->load_run()));
    EXPECT_EQ(provider->get_last_load_run_result(), LoadRunResult::NO_SAVE);
    EXPECT_EQ(provider->get_last_concluded_run_id(), c.concluded);
  }
}

TEST_P(CloudSavesTest, LoadWithoutATokenFails) {
  backend.primary().add_rule({"POST", "/api/collections/users", Fault::FORCE_STATUS, -1, 400});
  EXPECT_FALSE(finish(provider->load_run()));
  // The run is null here just as it is without a save; only this result tells a caller that the
  // server could not be asked.
  EXPECT_EQ(provider->get_last_load_run_result(), LoadRunResult::LOAD_FAILED);
}

TEST_P(CloudSavesTest, LedgerSendsOnlyWhatTheServerHasNotAcknowledged) {
  // Entries 0 to 9 count as acknowledged, so the two made next are 10 and 11. The acknowledged
  // number is a count and therefore also the index of the next entry to send: 15 below means 0 to
  // 14 have arrived.
  for (int i = 0; i < 10; ++i) run->append_ledger_trail_entry();
  run->acknowledge_ledger_trail(10);
  run->append_ledger_trail_entry();
  run->append_ledger_trail_entry();
  // The first write (entries 10 and 11) is on the wire while three more are made.
  backend.primary().add_rule({"POST", LEDGER, Fault::DELAY_FIRST_BYTE, 1, 0, 700});
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(pump_until([&] { return writes(LEDGER) == 1; }));
  for (int i = 0; i < 3; ++i) run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  EXPECT_EQ(writes(LEDGER), 2);
  EXPECT_EQ(run->ledger_trail_acked(), 15);
  const Dict rows = ledger_rows();
  ASSERT_EQ(rows.size(), 1u);
  // The second write sends just what the first did not cover, and its trail takes the place of the
  // earlier one in the row.
  EXPECT_EQ(dict_array(rows[0], "trail").size(), 3u) << "entries 12 to 14 only";

  // Unchanged and without new entries: nothing goes out; one new entry does.
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  EXPECT_EQ(writes(LEDGER), 2);
  run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  EXPECT_EQ(writes(LEDGER), 3);

  // A copy of the live run is not the live run.
  RunRef copy = run->duplicate_deep();
  // The copy has the same run id and entries, yet it is refused.
  EXPECT_FALSE(provider->update_ledger(*copy));
}

TEST_P(CloudSavesTest, FiveRefusalsBackOffThirtySeconds) {
  LogCapture log;
  backend.primary().add_rule({"POST", LEDGER, Fault::FORCE_STATUS, -1, 422});
  for (int i = 1; i <= 5; ++i) {
    run->append_ledger_trail_entry();
    ASSERT_TRUE(provider->update_ledger(*run));
    ASSERT_TRUE(settle_ledger());
    // A refusal with 422 is not tried again by itself: each write here comes from its own
    // update_ledger call.
    EXPECT_EQ(writes(LEDGER), i);
  }
  // The fifth refusal in a row logs the back-off in place of the usual line, so that line appears
  // four times.
  EXPECT_EQ(log.count("Cloud: Ledger save failed with Code: 422"), 4u);
  EXPECT_EQ(log.count("Cloud: Ledger write failing repeatedly (last code 422) — backing off 30s"), 1u);
  EXPECT_TRUE(run->untrusted) << "every failed ledger write leaves the run unverified";
  EXPECT_NEAR(static_cast<double>(provider->ledger_backoff_end_ms() - provider->health().now_ms()), 30000.0, 1000.0);
  run->append_ledger_trail_entry();
  // The update is accepted during the back-off and waits; it is this payload that goes out once
  // the pause ends.
  ASSERT_TRUE(provider->update_ledger(*run));
  pump_until([] { return false; }, 1.0);
  EXPECT_EQ(writes(LEDGER), 5) << "no ledger write during the back-off";

  // The rest of the back-off on a simulated clock: the retry starts a write
  // just past its end, not before.
  const int64_t backoff_end = provider->ledger_backoff_end_ms();
  int64_t started_at = -1;
  // 400 frames of 0.1 seconds cover 40 simulated seconds, enough for what is left of the 30.
  for (int frame = 0; frame < 400 && started_at < 0; ++frame) {
    Scheduler::main().advance_frame(0.1);
    if (provider->ledger_busy()) started_at = provider->health().now_ms();
  }
  ASSERT_GE(started_at, 0) << "no retry after the back-off";
  EXPECT_GE(started_at, backoff_end);
  // The 300 ms allow three frames of delay, as the end of the pause can only be noticed on a
  // frame.
  EXPECT_LE(started_at, backoff_end + 300);
  ASSERT_TRUE(settle_ledger());
  EXPECT_EQ(writes(LEDGER), 6);
}

TEST_P(CloudSavesTest, TransientLedgerFailureKeepsThePayloadForTheRetry) {
  LogCapture log;
  backend.primary().add_rule({"POST", LEDGER, Fault::FORCE_STATUS, 1, 503});
  run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  // No second update_ledger call is made, so the entry can only arrive if the provider kept the
  // payload after the 503.
  ASSERT_TRUE(pump_until([&] { return run->ledger_trail_acked() == 1; }, 10.0)) << "the retry within 5 s lands";
  EXPECT_EQ(log.count("Cloud: Ledger transient failure (code 503) — retrying in "), 1u);
  EXPECT_EQ(ledger_rows().size(), 1u);
}

// A backend that fails every write is asked less and less often, never less
// often than the ceiling, and the first answer it gives lands the payload.
TEST_P(CloudSavesTest, AFailingLedgerIsAskedAgainLessOftenUpToTheCeiling) {
  LogCapture quiet;
  backend.primary().add_rule({"POST", LEDGER, Fault::FORCE_STATUS, -1, 503});
  run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  std::vector<double> sent;
  // The condition never holds, so this runs for the full 600 seconds and serves as a recorder: it
  // notes the time whenever the proxy has counted a new write.
  pump_until(
      [&] {
        if (writes(LEDGER) > static_cast<int>(sent.size())) sent.push_back(now());
        return false;
      },
      600.0);
  // The comparison of pauses below reads sent[5], so it needs six writes.
  ASSERT_GE(sent.size(), 6u);
  EXPECT_LE(sent.size(), 25u) << "a fixed 5 s pause would have sent " << 600 / 5;
  // The extra second covers the time a request takes and the frame on which it is noticed.
  for (size_t i = 1; i < sent.size(); ++i)
    EXPECT_LE(sent[i] - sent[i - 1], online::PocketbaseProvider::LEDGER_RETRY_CEILING_SEC + 1.0) << "write " << i;
  EXPECT_GT(sent[5] - sent[4], sent[1] - sent[0]) << "the pauses grow";
  backend.primary().clear_rules();
  // The last pause may have only just begun when the rule goes, so the wait allows one whole
  // ceiling and a little more.
  EXPECT_TRUE(pump_until([&] { return run->ledger_trail_acked() == 1; },
                         online::PocketbaseProvider::LEDGER_RETRY_CEILING_SEC + 5.0));
}

TEST_P(CloudSavesTest, ClearedLedgerTakesNoLateWriteAndKeepsItsHistory) {
  for (int i = 0; i < 3; ++i) run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  ASSERT_EQ(ledger_rows().size(), 1u);
  finish(provider->clear_ledger());
  EXPECT_TRUE(provider->ledger_row_id().empty());
  EXPECT_TRUE(ledger_rows().empty());

  // A late write for the ended run recreates no row.
  run->append_ledger_trail_entry();
  // The call is accepted, but the run's ledger has been cleared, so nothing may be stored for it.
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  EXPECT_TRUE(ledger_rows().empty());
  size_t entries = 0;
  for (const Dict& row : backend.rows("run_ledger_history"))
    if (dict_int(row, "index") >= 0) ++entries;
  // Three also shows that the fourth entry, made after the clear, did not get into the history.
  EXPECT_EQ(entries, 3u) << "the ended run's history stays";
}

TEST_P(CloudSavesTest, LedgerWriteWhoseAnswerWasLostIsStoredOnce) {
  // The server handles this write but the provider never hears of it, so entries 0 to 3 are sent a
  // second time and must not be stored twice.
  backend.primary().add_rule({"POST", LEDGER, Fault::LOSE_ANSWER, 1});
  for (int i = 0; i < 4; ++i) run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  // The lost answer reads as transient: the same entries go again after 5 s.
  ASSERT_TRUE(pump_until([&] { return run->ledger_trail_acked() == 4; }, 12.0));
  run->append_ledger_trail_entry();
  ASSERT_TRUE(provider->update_ledger(*run));
  ASSERT_TRUE(settle_ledger());
  const Dict history = backend.rows("run_ledger_history");
  std::set<int64_t> indices;
  for (const Dict& entry : history) indices.insert(dict_int(entry, "index"));
  // The size would reveal an entry stored twice and the set of indices a missing one; neither
  // check is enough without the other.
  EXPECT_EQ(history.size(), 5u);
  EXPECT_EQ(indices, (std::set<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ledger_rows()[0]["history_incomplete"], nullptr);
}

}  // namespace
}  // namespace kelvari::testkit
