// The guard on the live run save: sessions, rewinds, finished runs, numbers a
// run cannot reach, and the salts the server makes for accepted saves.

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "game/database/balance_version.h"
#include "server/record_store.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* SAVES = "/api/collections/saves/records";
constexpr const char* LEDGER = "/api/collections/run_ledger/records";
constexpr const char* PROFILES = "/api/collections/player_profiles/records";

class SaveGuardTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _token = srv().make_player("p1");
    Reply made = srv().post(SAVES, body("s-a", run("r1", 3, 1, 2)), _token);
    ASSERT_EQ(made.status, 200) << made.text;
    _path = std::string(SAVES) + "/" + srv().record_id(made);
    _first = made.body;
  }

  static Dict run(const std::string& run_id, int round, int wins, int save_seq, int lives = 5) {
    return Dict{{"run_id", run_id}, {"round", round}, {"wins", wins}, {"lives", lives}, {"save_seq", save_seq}};
  }
  static Dict body(const std::string& session, const Dict& run_data, bool claim = false) {
    Dict out{{"user_id", "p1"}, {"run_data", run_data}, {"session_id", session}};
    if (claim) out["session_claim"] = true;
    return out;
  }
  Reply patch(const Dict& b) { return srv().patch(_path, b, _token); }
  static std::string word(const Reply& r) { return r.status == 400 ? dict_str(r.body, "message") : ""; }

  std::string _token;
  std::string _path;
  Dict _first;
};
KELVARI_ON_EVERY_STORE(SaveGuardTest);

TEST_P(SaveGuardTest, SecondDeviceWritesOnlyAfterItClaimsTheSession) {
  EXPECT_EQ(word(patch(body("s-b", run("r1", 3, 1, 3)))), "session_conflict");
  Reply claimed = patch(body("s-b", run("r1", 3, 1, 3), true));
  ASSERT_EQ(claimed.status, 200) << claimed.text;
  EXPECT_EQ(claimed.body["session_id"], "s-b");
  EXPECT_EQ(word(patch(body("s-a", run("r1", 4, 1, 4)))), "session_conflict") << "the first device lost the run";
  EXPECT_EQ(patch(body("s-b", run("r1", 4, 1, 4))).status, 200);
  // Emptying the save is guarded alike.
  EXPECT_EQ(word(patch(body("s-a", Dict::object()))), "session_conflict");
}

TEST_P(SaveGuardTest, RefusesRewindsFinishedRunsAndImpossibleNumbers) {
  struct Case {
    const char* what;
    Dict run_data;
    bool claim;
    const char* word;
  };
  const Case cases[] = {
      {"another run over the live one", run("r2", 1, 0, 1), false, "stale_run"},
      {"an older save_seq", run("r1", 3, 1, 1), true, "progress_rollback"},
      {"an earlier round", run("r1", 2, 1, 3), true, "progress_rollback"},
      {"fewer wins", run("r1", 3, 0, 3), true, "progress_rollback"},
      {"wins above the round", run("r1", 4, 5, 3), false, "impossible_wins"},
      {"too many lives", run("r1", 4, 1, 3, 12), false, "impossible_wins"},
      {"negative lives", run("r1", 4, 1, 3, -1), false, "impossible_wins"},
      {"a round past the last", run("r1", 41, 1, 3), false, "impossible_wins"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(word(patch(body("s-a", c.run_data, c.claim))), c.word) << c.what;
  }
  EXPECT_EQ(srv().get(_path, _token).body["run_data"], _first["run_data"]) << "nothing refused was stored";

  // A finished run stays finished, claim or not; a new run may start.
  ASSERT_EQ(patch(body("s-a", Dict{{"__concluded_run_id", "r1"}})).status, 200);
  EXPECT_EQ(word(patch(body("s-a", run("r1", 4, 1, 9), true))), "stale_run");
  EXPECT_EQ(patch(body("s-a", run("r2", 1, 0, 1))).status, 200);
}

// A save may overtake the ledger writes of the rounds it holds (they travel in
// another queue): a win a round past the ledger's snapshot is possible, more never.
TEST_P(SaveGuardTest, RefusesMoreWinsPastTheLedgerThanItsRoundsAllow) {
  ASSERT_EQ(srv()
                .post("/api/collections/run_ledger/records",
                      {{"user_id", "p1"}, {"run_id", "r1"}, {"round", 4}, {"wins", 1}}, _token)
                .status,
            200);
  EXPECT_EQ(word(patch(body("s-a", run("r1", 4, 3, 3)))), "impossible_wins");
  EXPECT_EQ(patch(body("s-a", run("r1", 4, 2, 3))).status, 200);
  EXPECT_EQ(word(patch(body("s-a", run("r1", 6, 5, 3)))), "impossible_wins");
  EXPECT_EQ(patch(body("s-a", run("r1", 6, 4, 3))).status, 200) << "two rounds ahead of its ledger";
}

TEST_P(SaveGuardTest, ARunTheProfileSettledIsStaleEvenWithAClaim) {
  // The settled list is the server's own: an operator writes it here.
  const std::string admin = srv().make_admin_account("overseer");
  ASSERT_EQ(
      srv()
          .post(PROFILES, {{"user_id", "p1"}, {"user_data", {{"settled_run_ids", Dict::array({"r0", "r1"})}}}}, admin)
          .status,
      200);
  EXPECT_EQ(word(patch(body("s-a", run("r1", 4, 1, 3)))), "stale_run");
  EXPECT_EQ(word(patch(body("s-b", run("r1", 4, 1, 3), true))), "stale_run");
  EXPECT_EQ(patch(body("s-a", run("r2", 1, 0, 1), true)).status, 200) << "a run not settled may start";
}

// The checks read the player the save row holds, whether the write names
// that player or names none.
TEST_P(SaveGuardTest, AWriteNamingNoPlayerIsCheckedAgainstTheRowsPlayer) {
  ASSERT_EQ(srv().post(LEDGER, {{"user_id", "p1"}, {"run_id", "r1"}, {"round", 4}, {"wins", 1}}, _token).status, 200);
  const std::string admin = srv().make_admin_account("overseer");
  ASSERT_EQ(srv()
                .post(PROFILES, {{"user_id", "p1"}, {"user_data", {{"settled_run_ids", Dict::array({"r9"})}}}}, admin)
                .status,
            200);
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "the write names its player" : "the write names no player");
    auto write = [&](const Dict& run_data, bool claim = false) {
      Dict b = body("s-a", run_data, claim);
      if (!named) b.erase("user_id");
      return patch(b);
    };
    EXPECT_EQ(word(write(run("r1", 4, 3, 3))), "impossible_wins");
    EXPECT_EQ(word(write(run("r9", 1, 0, 1), true)), "stale_run");
    EXPECT_EQ(write(run("r1", 4, 2, named ? 3 : 4)).status, 200);
  }
}

TEST_P(SaveGuardTest, BattlesEnteredAreKeptOncePerRoundAndRedrawsListed) {
  const std::string admin = srv().make_admin_account("overseer");
  auto entered = [&](int round, int seq, const char* opponent) {
    Dict data = run("r1", round, 1, seq);
    data["seed"] = 7000 + round;
    // Round 4 is saved as a game from before the balance travelled with the run.
    if (round != 4) data["balance_version"] = BALANCE_VERSION;
    data["team"] = Dict::array({Dict{{"species_id", "mine"}}});
    data["pending_battle_opponent"] = Dict{{"display_name", opponent}, {"team", Dict::array()}};
    return patch(body("s-a", data)).status;
  };
  ASSERT_EQ(entered(3, 3, "Ash"), 200);
  ASSERT_EQ(entered(3, 4, "Ash"), 200) << "the same battle saved again";
  ASSERT_EQ(entered(4, 5, "Brock"), 200);
  ASSERT_EQ(patch(body("s-a", run("r1", 5, 1, 6))).status, 200) << "a save outside a battle keeps nothing";
  Reply kept = srv().list("battle_inputs", {{"sort", "round"}}, admin);
  ASSERT_EQ(kept.status, 200) << kept.text;
  ASSERT_EQ(kept.body["items"].size(), 2u);
  const Dict& first = kept.body["items"][0];
  EXPECT_EQ(first["round"], 3);
  EXPECT_EQ(first["seed"], 7003);
  EXPECT_EQ(first["opponent"]["display_name"], "Ash");
  EXPECT_EQ(first["run"]["team"][0]["species_id"], "mine");
  EXPECT_FALSE(first["run"].contains("pending_battle_opponent"));
  EXPECT_EQ(first["version"], BALANCE_VERSION) << "the battle keeps the balance its run is played under";
  EXPECT_EQ(dict_int(kept.body["items"][1], "version", 0), 0) << "a save naming no balance leaves it unknown";
  EXPECT_EQ(srv().get("/api/kelvari/admin/disputes", admin).body["suspicious_rounds"], Dict::array());

  // Round 5's battle meets one board, then another one later.
  Dict redraw = run("r1", 5, 1, 7);
  redraw["pending_battle_opponent"] = Dict{{"display_name", "Misty"}, {"team", Dict::array()}};
  ASSERT_EQ(patch(body("s-a", redraw)).status, 200);
  redraw["save_seq"] = 8;
  redraw["pending_battle_opponent"]["display_name"] = "Gary";
  ASSERT_EQ(patch(body("s-a", redraw)).status, 200);
  Reply listed = srv().get("/api/kelvari/admin/disputes", admin);
  ASSERT_EQ(listed.status, 200) << listed.text;
  ASSERT_EQ(listed.body["suspicious_rounds"].size(), 1u);
  const Dict& suspicious = listed.body["suspicious_rounds"][0];
  EXPECT_EQ(suspicious["round"], 5);
  EXPECT_EQ(suspicious["opponent"]["display_name"], "Misty");
  EXPECT_EQ(suspicious["other_opponents"][0]["display_name"], "Gary");

  EXPECT_EQ(srv().get("/api/kelvari/admin/disputes", _token).status, 403);
  EXPECT_EQ(srv().list("battle_inputs", {}, _token).status, 403);
}

TEST_P(SaveGuardTest, SaltsAreTheServersStablePerKeyAndNewPerRound) {
  EXPECT_EQ(_first["seed_salt_for"], "r1:4");
  const std::string salt = dict_str(_first, "seed_salt");
  EXPECT_EQ(salt.size(), 32u);

  Dict again = body("s-a", run("r1", 3, 1, 3));
  again["seed_salt"] = "chosen-by-the-client";
  again["seed_salt_for"] = "r1:4";
  Reply same = patch(again);
  ASSERT_EQ(same.status, 200) << same.text;
  EXPECT_EQ(same.body["seed_salt"], salt) << "same key, same salt; the client's is ignored";
  Reply next = patch(body("s-a", run("r1", 4, 1, 4)));
  EXPECT_EQ(next.body["seed_salt_for"], "r1:5");
  EXPECT_NE(next.body["seed_salt"], salt);

  // The match salt comes only for the current round's key, once per key.
  Dict asked = run("r1", 4, 1, 5);
  asked["match_request_for"] = "r1:4";
  Reply matched = patch(body("s-a", asked));
  EXPECT_EQ(matched.body["match_salt_for"], "r1:4");
  const std::string match = dict_str(matched.body, "match_salt");
  EXPECT_EQ(match.size(), 32u);
  asked["save_seq"] = 6;
  EXPECT_EQ(patch(body("s-a", asked)).body["match_salt"], match);
  asked["match_request_for"] = "r1:9";
  EXPECT_EQ(patch(body("s-a", asked)).body["match_salt_for"], "r1:4") << "a foreign key gets nothing new";

  std::set<std::string> salts{salt, dict_str(next.body, "seed_salt")};
  for (int i = 0; i < 1000; ++i) {
    Reply fresh = patch(body("s-a", run("run-" + std::to_string(i), 1, 0, 1), true));
    ASSERT_EQ(fresh.status, 200) << fresh.text;
    salts.insert(dict_str(fresh.body, "seed_salt"));
  }
  EXPECT_EQ(salts.size(), 1002u);
}

class LedgerHistoryTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _token = srv().make_player("p1");
    _admin = srv().make_admin_account("overseer");
  }
  static Dict entries(int first, int count) {
    Dict out = Dict::array();
    for (int i = first; i < first + count; ++i) out.push_back(Dict{{"a", "buy"}, {"n", i}});
    return out;
  }
  static Dict write(int first, int count, int wins = 0) {
    return Dict{
        {"user_id", "p1"},           {"run_id", "r1"}, {"round", 2}, {"wins", wins}, {"trail", entries(first, count)},
        {"trail_end", first + count}};
  }
  // Index -> the entry's own number, over the whole history of r1.
  std::map<int64_t, int64_t> history() {
    Reply all = srv().list("run_ledger_history", {{"perPage", "500"}}, _admin);
    std::map<int64_t, int64_t> out;
    for (const Dict& row : dict_array(all.body, "items")) {
      if (dict_int(row, "index") < 0) continue;  // the closing mark
      EXPECT_EQ(out.count(dict_int(row, "index")), 0u) << "an index stored twice";
      out[dict_int(row, "index")] = dict_int(dict_object(row, "entry"), "n");
    }
    return out;
  }

  std::string _token;
  std::string _admin;
};
KELVARI_ON_EVERY_STORE(LedgerHistoryTest);

TEST_P(LedgerHistoryTest, AppendsByIndexOnceAndMarksGaps) {
  Reply made = srv().post(LEDGER, write(0, 3), _token);
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string path = std::string(LEDGER) + "/" + srv().record_id(made);
  // The same write again (its answer was lost), then one overlapping the stored end.
  EXPECT_EQ(srv().patch(path, write(0, 3), _token).status, 200);
  Reply overlapping = srv().patch(path, write(2, 3, 1), _token);
  ASSERT_EQ(overlapping.status, 200);
  EXPECT_EQ(overlapping.body["wins"], 1) << "the row keeps the newest snapshot";
  EXPECT_EQ(overlapping.body["history_end"], 5);
  EXPECT_EQ(overlapping.body["history_incomplete"], nullptr);
  EXPECT_EQ(history(), (std::map<int64_t, int64_t>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));

  Reply gap = srv().patch(path, write(7, 2), _token);
  EXPECT_EQ(gap.body["history_incomplete"], true);
  EXPECT_EQ(gap.body["history_end"], 9);
  EXPECT_EQ(history().size(), 7u);

  // Players never see the history.
  EXPECT_EQ(srv().list("run_ledger_history", {}, _token).status, 403);

  // Their delete ends the run's ledger: the history stays, and no late write
  // (a PATCH of the old row, a POST of a new one) opens the run again.
  EXPECT_EQ(srv().del(path, _token).status, 204);
  EXPECT_EQ(srv().patch(path, write(9, 1), _token).status, 404);
  Reply late = srv().post(LEDGER, write(9, 1), _token);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(dict_str(late.body, "message"), "ledger_closed");
  EXPECT_EQ(dict_int(srv().list("run_ledger", {}, _token).body, "totalItems"), 0);
  EXPECT_EQ(history().size(), 7u);
}

TEST_P(LedgerHistoryTest, ProfileRankFollowsUserDataAndNamesAreCleaned) {
  struct Case {
    std::string sent;
    std::string kept;
  };
  const Case cases[] = {
      {"  Wren  ", "Wren"},
      {"Wr\x01"
       "en\x7f\n",
       "Wren"},
      {std::string(30, 'k'), std::string(24, 'k')},
      {"\xc3\xa9" + std::string(30, 'e'), "\xc3\xa9" + std::string(23, 'e')},
  };
  std::string path;
  for (const Case& c : cases) {
    Dict profile{{"user_id", "p1"},
                 {"user_data", {{"display_name", c.sent}, {"rank_tier", "gold"}, {"ranked_mmr", 1650}}}};
    Reply reply = path.empty() ? srv().post(PROFILES, profile, _token) : srv().patch(path, profile, _token);
    ASSERT_EQ(reply.status, 200) << reply.text;
    if (path.empty()) path = std::string(PROFILES) + "/" + srv().record_id(reply);
    EXPECT_EQ(reply.body["user_data"]["display_name"], c.kept);
    // The ladder columns follow the server's copy, never the rank the body claims.
    EXPECT_EQ(reply.body["rank_tier"], "bronze");
    EXPECT_EQ(reply.body["ranked_mmr"], 1000);
  }
  Reply shadow = srv().patch(path, {{"shadowed", true}}, _token);
  EXPECT_EQ(srv().get(path, _admin).body["shadowed"], nullptr) << "only administrators shadow a profile";
}

// A ledger row made again (an administrator removed it, or its answer went
// missing) may be sent entries the history holds already: each stays once,
// and the write is answered as any other.
TEST_P(LedgerHistoryTest, ARowMadeAgainStoresEachEntryOnce) {
  Reply made = srv().post(LEDGER, write(0, 3), _token);
  ASSERT_EQ(made.status, 200) << made.text;
  ASSERT_EQ(srv().del(std::string(LEDGER) + "/" + srv().record_id(made), _admin).status, 204);
  Reply again = srv().post(LEDGER, write(0, 5), _token);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["history_end"], 5);
  EXPECT_EQ(history(), (std::map<int64_t, int64_t>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
}

// A closed run keeps its trail until it is settled or thirty days pass; its
// closing mark stays either way, so it never takes a new row.
TEST_P(LedgerHistoryTest, SettledAndExpiredRunsLoseTheirTrailButStayClosed) {
  auto play_and_close = [&](const std::string& run_id) {
    Dict w = write(0, 4);
    w["run_id"] = run_id;
    Reply made = srv().post(LEDGER, w, _token);
    ASSERT_EQ(made.status, 200) << made.text;
    ASSERT_EQ(srv().del(std::string(LEDGER) + "/" + srv().record_id(made), _token).status, 204);
  };
  auto entries_of = [&](const std::string& run_id) {
    Reply rows = srv().list("run_ledger_history",
                            {{"filter", "run_id='" + run_id + "' && index>=0"}, {"perPage", "500"}}, _admin);
    return dict_array(rows.body, "items").size();
  };
  play_and_close("kept");
  EXPECT_EQ(entries_of("kept"), 4u);
  // "old" was closed 31 days ago: its entries, and its closing mark as the
  // close wrote it then.
  Dict w = write(0, 4);
  w["run_id"] = "old";
  Reply made = srv().post(LEDGER, w, _token);
  ASSERT_EQ(made.status, 200) << made.text;
  ASSERT_EQ(srv().del(std::string(LEDGER) + "/" + srv().record_id(made), _admin).status, 204);
  const server::CollectionSpec* spec = srv().server().schema().find("run_ledger_history");
  ASSERT_NE(spec, nullptr);
  const char* long_ago = "2000-01-01 00:00:00.000Z";
  ASSERT_EQ(srv().server().store().insert(*spec, {{"id", "oldclosingmark1"},
                                                  {"created", long_ago},
                                                  {"updated", long_ago},
                                                  {"user_id", "p1"},
                                                  {"run_id", "old"},
                                                  {"index", -1},
                                                  {"entry", {{"closed", true}}}}),
            server::StoreStatus::OK);
  EXPECT_EQ(entries_of("old"), 4u);

  // The next close sweeps it; "settled" is settled by the profile when it closes.
  ASSERT_EQ(
      srv()
          .post(PROFILES, {{"user_id", "p1"}, {"user_data", {{"settled_run_ids", Dict::array({"settled"})}}}}, _admin)
          .status,
      200);
  play_and_close("settled");
  EXPECT_EQ(entries_of("old"), 0u);
  EXPECT_EQ(entries_of("settled"), 0u);
  EXPECT_EQ(entries_of("kept"), 4u) << "a run closed lately and not settled keeps its trail";
  for (const char* run_id : {"old", "settled"}) {
    Dict late = write(4, 1);
    late["run_id"] = run_id;
    EXPECT_EQ(dict_str(srv().post(LEDGER, late, _token).body, "message"), "ledger_closed") << run_id;
  }
}

// The server killed outright while players write their ledgers: after a
// restart every acknowledged entry is in the history once, and the writes
// whose answers never came, sent again, add each of their entries once.
TEST_P(LedgerHistoryTest, AKilledServerKeepsEveryAcknowledgedEntryOnce) {
  int port = 0;
  const pid_t child = fork_server(port);
  ASSERT_GT(child, 0);

  // Each writer plays its own run: a write carries the entries since the last
  // acknowledged one, as the game sends them.
  constexpr int WRITERS = 6;
  struct Run {
    std::string id;
    std::string path;      // the row, once made
    int64_t acked = 0;     // entries the server answered for
    int64_t sent_end = 0;  // the end of the last write sent
  };
  std::vector<Run> runs(WRITERS);
  std::atomic<int> answers{0};
  auto body_for = [&](const Run& r, int64_t end) {
    Dict b = write(static_cast<int>(r.acked), static_cast<int>(end - r.acked));
    b["run_id"] = r.id;
    return to_json(b);
  };
  std::vector<std::thread> writers;
  for (int w = 0; w < WRITERS; ++w) {
    runs[static_cast<size_t>(w)].id = "k" + std::to_string(w);
    writers.emplace_back([&, w] {
      Run& r = runs[static_cast<size_t>(w)];
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      const httplib::Headers auth{{"Authorization", "Bearer " + _token}};
      for (;;) {
        const int64_t end = r.acked + 1 + (r.acked % 3);
        r.sent_end = end;
        const std::string b = body_for(r, end);
        httplib::Result res = r.path.empty() ? client.Post(LEDGER, auth, b, "application/json")
                                             : client.Patch(r.path, auth, b, "application/json");
        if (!res) return;  // the server is gone
        if (res->status != 200) continue;
        Dict answer;
        if (r.path.empty() && parse_json(res->body, answer))
          r.path = std::string(LEDGER) + "/" + dict_str(answer, "id");
        r.acked = end;
        ++answers;
      }
    });
  }
  // Killed in the middle of the load, once enough of it was answered.
  EXPECT_TRUE(wait_until([&] { return answers.load() > 40; }));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  for (auto& t : writers) t.join();

  restart();
  auto stored = [&](const std::string& run_id) {
    std::multiset<int64_t> out;
    for (int page = 1;; ++page) {
      Reply rows = srv().list(
          "run_ledger_history",
          {{"filter", "run_id='" + run_id + "' && index>=0"}, {"perPage", "500"}, {"page", std::to_string(page)}},
          _admin);
      const Dict items = dict_array(rows.body, "items");
      for (const Dict& row : items) {
        EXPECT_EQ(dict_int(dict_object(row, "entry"), "n"), dict_int(row, "index"));
        out.insert(dict_int(row, "index"));
      }
      if (items.size() < 500) return out;
    }
  };
  int64_t acknowledged = 0;
  for (Run& r : runs) {
    SCOPED_TRACE(r.id);
    acknowledged += r.acked;
    std::multiset<int64_t> before = stored(r.id);
    for (int64_t i = 0; i < r.acked; ++i) EXPECT_EQ(before.count(i), 1u) << "entry " << i;
    // The unanswered write, sent again (it may have landed before the kill).
    const Dict resend = [&] {
      Dict b;
      parse_json(body_for(r, r.sent_end), b);
      return b;
    }();
    if (r.path.empty()) {
      Reply found = srv().list("run_ledger", {{"filter", "run_id='" + r.id + "'"}}, _token);
      const Dict items = dict_array(found.body, "items");
      r.path = items.empty() ? "" : std::string(LEDGER) + "/" + dict_str(items[0], "id");
    }
    Reply sent = r.path.empty() ? srv().post(LEDGER, resend, _token) : srv().patch(r.path, resend, _token);
    ASSERT_EQ(sent.status, 200) << sent.text;
    std::multiset<int64_t> after = stored(r.id);
    EXPECT_EQ(after.size(), static_cast<size_t>(r.sent_end));
    for (int64_t i = 0; i < r.sent_end; ++i) EXPECT_EQ(after.count(i), 1u) << "entry " << i;
  }
  EXPECT_GT(acknowledged, 50) << "the load reached the server";
}

}  // namespace
}  // namespace kelvari::testkit
