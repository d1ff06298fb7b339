// The balance dashboard's routes: who may read them, the parameters they
// take, and the figures each answers over a small fixture of statistics rows
// and run logs, split by mode and MMR bracket, for one balance version.

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/files.h"
#include "server/auth_crypto.h"
#include "server/dashboard_routes.h"
#include "server/route_table.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

const std::string DASHBOARD = "/api/dashboard/";
const char* const ROUTES[] = {"monster_stats", "trainer_stats",     "trinket_stats", "event_stats",
                              "monster_run_stats", "power_stats", "combo_stats",   "outlier_stats"};

// Equal as JSON values, whatever the order of their keys.
::testing::AssertionResult same_json(const Dict& actual, const std::string& expected) {
  const nlohmann::json a = nlohmann::json::parse(to_json(actual));
  const nlohmann::json e = nlohmann::json::parse(expected);
  if (a == e) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "answered " << a.dump() << "\nexpected " << e.dump();
}

// The server's store, with its lists held at a gate the test opens, or
// answered as out of reach.
class HeldStore final : public server::RecordStore {
 public:
  explicit HeldStore(server::RecordStore& inner) : _inner(inner) {}
  // The first list waits until `open_gate`; `waiting` tells when it has come.
  void close_gate() { _closed = true; }
  void open_gate() {
    {
      std::lock_guard lock(_mutex);
      _closed = false;
    }
    _changed.notify_all();
  }
  bool waiting() const { return _waiting.load() > 0; }
  void set_unreachable(bool unreachable) { _unreachable = unreachable; }

  bool open(const server::Schema& schema, std::string& error) override { return _inner.open(schema, error); }
  void close() override { _inner.close(); }
  server::StoreStatus insert(const server::CollectionSpec& spec, const Dict& row) override {
    return _inner.insert(spec, row);
  }
  server::StoreStatus get(const server::CollectionSpec& spec, std::string_view id, std::string_view owner,
                          Dict& out) override {
    return _inner.get(spec, id, owner, out);
  }
  server::StoreStatus find_by(const server::CollectionSpec& spec, std::string_view field, std::string_view value,
                              Dict& out) override {
    return _inner.find_by(spec, field, value, out);
  }
  server::StoreStatus update(const server::CollectionSpec& spec, std::string_view id, std::string_view owner,
                             const Dict& changes, Dict& out) override {
    return _inner.update(spec, id, owner, changes, out);
  }
  server::StoreStatus remove(const server::CollectionSpec& spec, std::string_view id,
                             std::string_view owner) override {
    return _inner.remove(spec, id, owner);
  }
  server::StoreStatus list(const server::CollectionSpec& spec, const server::ListQuery& query,
                           server::ListResult& out) override {
    if (_unreachable) return server::StoreStatus::UNAVAILABLE;
    {
      // Only the first list waits: a request that should have been turned
      // away then reads on and shows up instead of hanging the test.
      std::unique_lock lock(_mutex);
      if (_waiting.load() == 0) {
        ++_waiting;
        _changed.wait(lock, [&] { return !_closed; });
        --_waiting;
      }
    }
    return _inner.list(spec, query, out);
  }
  server::StoreStatus transact(const std::function<server::StoreStatus(server::RecordStore&)>& work) override {
    return _inner.transact(work);
  }

 private:
  server::RecordStore& _inner;
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _closed = false;
  std::atomic<int> _waiting{0};
  std::atomic<bool> _unreachable{false};
};

class DashboardTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _admin = srv().make_admin_account("balance_admin");
    _version = srv().server().config().balance_version;
  }

  // Rows added through the record routes, as an administrator (whose run
  // logs are not held to a player's few a minute).
  void add(const std::string& collection, std::vector<Dict> rows, int64_t version = 0) {
    for (Dict& row : rows) {
      if (!row.contains("version")) row["version"] = version ? version : _version;
      const Reply made = srv().post("/api/collections/" + collection + "/records", row, _admin);
      ASSERT_EQ(made.status, 200) << made.text;
    }
  }
  Reply dashboard(const std::string& route, const std::string& query = "", const std::string& token = "") {
    return srv().get(DASHBOARD + route + "?version=" + std::to_string(_version) + query,
                     token.empty() ? _admin : token);
  }

  // Boards of rounds 1 and 7 at the bracket edges (999, 1000, 2999, 3000 and
  // no MMR), one not measured, and one of the version before.
  void add_boards() {
    auto board = [](std::vector<Dict> slots, const char* trainer, std::vector<std::string> trinkets) {
      Dict ids = Dict::array();
      for (const std::string& id : trinkets) ids.push_back(id);
      return Dict{{"board", Dict(std::move(slots))}, {"trainer_id", trainer}, {"trinket_ids", std::move(ids)}};
    };
    const Dict ember = {{"species_id", "ember"}, {"level", 1}, {"is_shiny", false}};
    const Dict ember2 = {{"species_id", "ember"}, {"level", 2}};
    const Dict tide = {{"species_id", "tide"}, {"level", 1}};
    const Dict shiny_tide = {{"species_id", "tide"}, {"level", 1}, {"is_shiny", true}};
    const Dict moss = {{"species_id", "moss"}, {"level", 1}};
    auto row = [](int round, std::optional<int> mmr, bool won, double power, double duration, Dict team) {
      Dict out{{"round", round},   {"won", won},         {"is_endless", false}, {"set_id", "starter"},
               {"mode", "ranked"}, {"team_data", team}, {"power_level", power}, {"battle_duration", duration}};
      if (mmr) out["mmr"] = *mmr;
      return out;
    };
    add("team_stats", {row(1, 999, true, 100, 5.0, board({ember, ember2, Dict::object()}, "ash", {"ring"})),
                       row(1, 1000, false, 200, 1.5, board({ember, shiny_tide}, "ash", {"ring", "cap"})),
                       row(7, 2999, true, 300, 2.5, board({tide, moss}, "brock", {})),
                       row(7, 3000, true, 0, 0, board({moss}, "brock", {})),
                       row(1, std::nullopt, true, 150, 0, board({tide}, "misty", {})),
                       row(1, 1000, true, 400, 4.0, board({ember}, "ash", {"ring"}))});
    add("team_stats", {row(1, 1500, true, 900, 1.0, board({ember}, "ash", {"ring"}))}, _version - 1);
  }

  // Three runs of this version (one casual) and one of the version before,
  // with a repeated trinket and a pick of no whole option among them.
  void add_run_logs() {
    auto picks = [](std::vector<std::pair<const char*, Dict>> list) {
      Dict out = Dict::array();
      for (auto& [event, choice] : list) out.push_back(Dict{{"event_id", event}, {"choice_index", choice}});
      return out;
    };
    add("run_results",
        {Dict{{"trainer_id", "ash"},
              {"wins", 10},
              {"trinket_ids", {"ring", "cap"}},
              {"event_picks", picks({{"e1", 0}, {"e2", 1}})},
              {"monster_species_ids", {"ember", "tide"}},
              {"mode", "ranked"},
              {"mmr", 1000}},
         Dict{{"trainer_id", "ash"},
              {"wins", 4},
              {"trinket_ids", {"ring"}},
              {"event_picks", picks({{"e1", 1}, {"e1", 0}})},
              {"monster_species_ids", {"ember"}},
              {"mode", "casual"},
              {"mmr", 999}},
         Dict{{"trainer_id", "brock"},
              {"wins", 10},
              {"trinket_ids", {"ring", "ring"}},
              {"event_picks", picks({{"e2", "x"}})},
              {"monster_species_ids", {"moss"}},
              {"mode", "ranked"},
              {"mmr", 1000}}});
    add("run_results",
        {Dict{{"trainer_id", "ash"}, {"wins", 10}, {"trinket_ids", {"ring"}}, {"mode", "ranked"}, {"mmr", 1000}}},
        _version - 1);
    Dict forty = Dict::array();
    for (int i = 0; i < 40; ++i) forty.push_back("t" + std::to_string(i));
    add("trainer_selections",
        {Dict{{"offered_trainers", {"ash", "brock", "misty"}}, {"picked_trainer", "ash"}, {"mode", "ranked"},
              {"mmr", 1000}},
         Dict{{"offered_trainers", forty}, {"picked_trainer", "brock"}, {"mode", "ranked"}, {"mmr", 1000}},
         Dict{{"offered_trainers", {"ash", 7}}, {"picked_trainer", "ash"}, {"mode", "casual"}, {"mmr", 999}}});
    add("trainer_selections",
        {Dict{{"offered_trainers", {"ash"}}, {"picked_trainer", "ash"}, {"mode", "ranked"}, {"mmr", 1000}}},
        _version - 1);
  }

  std::string _admin;
  int64_t _version = 0;
};

TEST_P(DashboardTest, EveryRouteIsForAdministratorsAlone) {
  std::string error;
  ASSERT_TRUE(srv().server().api().create_admin("ops@example.org", "admin password", error)) << error;
  const Reply signed_in =
      srv().post("/api/admins/auth-with-password", {{"identity", "ops@example.org"}, {"password", "admin password"}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  const std::string operator_token = dict_str(signed_in.body, "token");
  const std::string player = srv().make_player("p1");

  const Reply me = srv().list("users", {{"filter", "username='balance_admin'"}}, _admin);
  ASSERT_EQ(me.status, 200) << me.text;
  const std::optional<std::string> secret = read_text_file(_dir.path() / "token_secret");
  ASSERT_TRUE(secret.has_value());
  const int64_t now = server::ServerClock::system().unix_seconds();
  const std::string expired = server::TokenSigner(secret->substr(0, secret->find('\n')))
                                  .issue({dict_str(me.body["items"][0], "id"), "users", now - 1});

  for (const char* route : ROUTES) {
    SCOPED_TRACE(route);
    EXPECT_EQ(dashboard(route, "", _admin).status, 200);
    EXPECT_EQ(dashboard(route, "", operator_token).status, 200);
    EXPECT_EQ(dashboard(route, "", player).status, 403);
    EXPECT_EQ(dashboard(route, "", expired).status, 401);
    EXPECT_EQ(srv().get(DASHBOARD + route + "?version=1").status, 401);
    EXPECT_EQ(srv().request("POST", DASHBOARD + route + "?version=1", _admin, "{}").status, 405);
  }
}

TEST_P(DashboardTest, ParametersOutsideTheirRangesAreRefusedByName) {
  struct Case {
    const char* route;
    const char* query;  // the whole query
    const char* refused;  // the parameter named, or nullptr when the request is answered
  } cases[] = {
      {"monster_stats", "", "version"},
      {"monster_stats", "version=abc", "version"},
      {"monster_stats", "version=27.5", "version"},
      {"monster_stats", "version=28x", "version"},
      {"monster_stats", "version=", "version"},
      {"trainer_stats", "version=3", nullptr},  // older data is what the dashboard compares
      {"combo_stats", "version=28&kind=species&min_count=1", nullptr},
      {"combo_stats", "version=28&kind=trainer&min_count=1000", nullptr},
      {"combo_stats", "version=28&kind=species&min_count=0", "min_count"},
      {"combo_stats", "version=28&kind=species&min_count=1001", "min_count"},
      {"combo_stats", "version=28&kind=pairs&min_count=5", "kind"},
      {"outlier_stats", "version=28&selection=ratio&k_pct=100&max_ms=100&min_cohort=2&limit=10", nullptr},
      {"outlier_stats", "version=28&selection=fast_win&k_pct=1000&max_ms=60000&min_cohort=1000&limit=1000", nullptr},
      {"outlier_stats", "version=28&selection=median", "selection"},
      {"outlier_stats", "version=28&k_pct=99", "k_pct"},
      {"outlier_stats", "version=28&k_pct=1001", "k_pct"},
      {"outlier_stats", "version=28&max_ms=99", "max_ms"},
      {"outlier_stats", "version=28&max_ms=60001", "max_ms"},
      {"outlier_stats", "version=28&min_cohort=1", "min_cohort"},
      {"outlier_stats", "version=28&min_cohort=1001", "min_cohort"},
      {"outlier_stats", "version=28&limit=9", "limit"},
      {"outlier_stats", "version=28&limit=1001", "limit"},
      {"outlier_stats", "version=28&limit=1e3", "limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + "?" + c.query);
    const Reply reply = srv().get(DASHBOARD + c.route + "?" + c.query, _admin);
    if (!c.refused) {
      EXPECT_EQ(reply.status, 200) << reply.text;
      continue;
    }
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(dict_str(reply.body["data"], "parameter"), c.refused);
    EXPECT_NE(dict_str(reply.body, "message").find(c.refused), std::string::npos) << reply.text;
  }
}

TEST_P(DashboardTest, BoardFiguresSplitByModeAndBracket) {
  add_boards();
  struct Case {
    const char* route;
    const char* query;
    const char* expected;
  } cases[] = {
      {"monster_stats", "", R"({"monsters": [
         {"mode":"ranked","mmr_bucket":-1,"round":1,"species_id":"tide","level":1,"is_shiny":false,"plays":1,"wins":1},
         {"mode":"ranked","mmr_bucket":0,"round":1,"species_id":"ember","level":1,"is_shiny":false,"plays":1,"wins":1},
         {"mode":"ranked","mmr_bucket":0,"round":1,"species_id":"ember","level":2,"is_shiny":false,"plays":1,"wins":1},
         {"mode":"ranked","mmr_bucket":1,"round":1,"species_id":"ember","level":1,"is_shiny":false,"plays":2,"wins":1},
         {"mode":"ranked","mmr_bucket":1,"round":1,"species_id":"tide","level":1,"is_shiny":true,"plays":1,"wins":0},
         {"mode":"ranked","mmr_bucket":5,"round":7,"species_id":"moss","level":1,"is_shiny":false,"plays":1,"wins":1},
         {"mode":"ranked","mmr_bucket":5,"round":7,"species_id":"tide","level":1,"is_shiny":false,"plays":1,"wins":1},
         {"mode":"ranked","mmr_bucket":6,"round":7,"species_id":"moss","level":1,"is_shiny":false,"plays":1,"wins":1}],
       "totals": [
         {"mode":"ranked","mmr_bucket":-1,"round":1,"teams":1},
         {"mode":"ranked","mmr_bucket":0,"round":1,"teams":1},
         {"mode":"ranked","mmr_bucket":1,"round":1,"teams":2},
         {"mode":"ranked","mmr_bucket":5,"round":7,"teams":1},
         {"mode":"ranked","mmr_bucket":6,"round":7,"teams":1}],
       "truncated": false, "skipped": 0})"},
      // The board at 3000 was not measured; the two at 1000 make an even cohort.
      {"power_stats", "", R"({"cohorts": [
         {"mode":"ranked","mmr_bucket":-1,"round":1,"teams":1,"median_power":150.0,"avg_power":150.0},
         {"mode":"ranked","mmr_bucket":0,"round":1,"teams":1,"median_power":100.0,"avg_power":100.0},
         {"mode":"ranked","mmr_bucket":1,"round":1,"teams":2,"median_power":300.0,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":5,"round":7,"teams":1,"median_power":300.0,"avg_power":300.0}],
       "species": [
         {"mode":"ranked","mmr_bucket":-1,"round":1,"species_id":"tide","boards":1,"wins":1,"median_power":150.0,"avg_power":150.0},
         {"mode":"ranked","mmr_bucket":0,"round":1,"species_id":"ember","boards":1,"wins":1,"median_power":100.0,"avg_power":100.0},
         {"mode":"ranked","mmr_bucket":1,"round":1,"species_id":"ember","boards":2,"wins":1,"median_power":300.0,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":1,"round":1,"species_id":"tide","boards":1,"wins":0,"median_power":200.0,"avg_power":200.0},
         {"mode":"ranked","mmr_bucket":5,"round":7,"species_id":"moss","boards":1,"wins":1,"median_power":300.0,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":5,"round":7,"species_id":"tide","boards":1,"wins":1,"median_power":300.0,"avg_power":300.0}],
       "truncated": false, "skipped": 0})"},
      {"combo_stats", "&kind=species&min_count=1", R"({"kind":"species","min_count":1,"totals": [
         {"mode":"ranked","mmr_bucket":-1,"band":0,"teams":1,"avg_power":150.0},
         {"mode":"ranked","mmr_bucket":0,"band":0,"teams":1,"avg_power":100.0},
         {"mode":"ranked","mmr_bucket":1,"band":0,"teams":2,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":5,"band":1,"teams":1,"avg_power":300.0}],
       "pairs": [
         {"mode":"ranked","mmr_bucket":1,"band":0,"id_a":"ember","id_b":"tide","boards":1,"wins":0,"avg_power":200.0},
         {"mode":"ranked","mmr_bucket":5,"band":1,"id_a":"moss","id_b":"tide","boards":1,"wins":1,"avg_power":300.0}],
       "truncated": false, "skipped": 0})"},
      // Only the species and trainer seen together on two boards pass the minimum.
      {"combo_stats", "&kind=trainer&min_count=2", R"({"kind":"trainer","min_count":2,"totals": [
         {"mode":"ranked","mmr_bucket":-1,"band":0,"teams":1,"avg_power":150.0},
         {"mode":"ranked","mmr_bucket":0,"band":0,"teams":1,"avg_power":100.0},
         {"mode":"ranked","mmr_bucket":1,"band":0,"teams":2,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":5,"band":1,"teams":1,"avg_power":300.0}],
       "pairs": [
         {"mode":"ranked","mmr_bucket":1,"band":0,"id_a":"ember","id_b":"ash","boards":2,"wins":1,"avg_power":300.0}],
       "truncated": false, "skipped": 0})"},
      {"combo_stats", "&kind=trinket&min_count=2", R"({"kind":"trinket","min_count":2,"totals": [
         {"mode":"ranked","mmr_bucket":-1,"band":0,"teams":1,"avg_power":150.0},
         {"mode":"ranked","mmr_bucket":0,"band":0,"teams":1,"avg_power":100.0},
         {"mode":"ranked","mmr_bucket":1,"band":0,"teams":2,"avg_power":300.0},
         {"mode":"ranked","mmr_bucket":5,"band":1,"teams":1,"avg_power":300.0}],
       "pairs": [
         {"mode":"ranked","mmr_bucket":1,"band":0,"id_a":"ember","id_b":"ring","boards":2,"wins":1,"avg_power":300.0}],
       "truncated": false, "skipped": 0})"},
      // Only the cohort of two boards reaches the minimum; 400 is 1.33 times its median.
      {"outlier_stats", "&selection=ratio&k_pct=130&max_ms=3000&min_cohort=2&limit=10", R"({
       "selection":"ratio","k_pct":130,"max_ms":3000,"min_cohort":2,"limit":10,
       "gate_min_samples":100,"gate_fast_win_max_round":9,"measured":5,"unparsed":0,
       "boards": [{"mode":"ranked","mmr_bucket":1,"set_id":"starter","round":1,"won":true,"duration":4.0,
         "power":400.0,"ratio":1.3333333333333333,"median":300.0,
         "team_data":{"board":[{"species_id":"ember"}],"trainer_id":"ash","trinket_ids":["ring"]}}],
       "cohorts": [{"mode":"ranked","mmr_bucket":1,"set_id":"starter","round":1,"n":2,"over_boards":1,
         "median_power":300.0,"max_power":400.0,"fastest_sec":4.0,"gate_ready":false}],
       "truncated": false, "skipped": 0})"},
      // Wins with a recorded time; the loss at 1.5 s and the untimed win are no fast wins.
      {"outlier_stats", "&selection=fast_win&k_pct=130&max_ms=3000&min_cohort=2&limit=10", R"({
       "selection":"fast_win","k_pct":130,"max_ms":3000,"min_cohort":2,"limit":10,
       "gate_min_samples":100,"gate_fast_win_max_round":9,"measured":5,"unparsed":0,
       "boards": [{"mode":"ranked","mmr_bucket":5,"set_id":"starter","round":7,"won":true,"duration":2.5,
         "power":300.0,"ratio":1.0,"median":300.0,
         "team_data":{"board":[{"species_id":"tide"},{"species_id":"moss"}],"trainer_id":"brock","trinket_ids":[]}}],
       "cohorts": [
         {"mode":"ranked","mmr_bucket":0,"set_id":"starter","round":1,"n":1,"over_boards":0,
          "median_power":100.0,"max_power":100.0,"fastest_sec":5.0,"gate_ready":true},
         {"mode":"ranked","mmr_bucket":1,"set_id":"starter","round":1,"n":1,"over_boards":0,
          "median_power":300.0,"max_power":400.0,"fastest_sec":4.0,"gate_ready":true},
         {"mode":"ranked","mmr_bucket":5,"set_id":"starter","round":7,"n":1,"over_boards":1,
          "median_power":300.0,"max_power":300.0,"fastest_sec":2.5,"gate_ready":true}],
       "truncated": false, "skipped": 0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + c.query);
    Reply reply = dashboard(c.route, c.query);
    ASSERT_EQ(reply.status, 200) << reply.text;
    if (reply.body.contains("timing")) {
      EXPECT_TRUE(reply.body["timing"]["total_ms"].is_number());
      reply.body.erase("timing");
    }
    EXPECT_TRUE(same_json(reply.body, c.expected));
  }
}

TEST_P(DashboardTest, RunLogFiguresSkipWhatNoGameSends) {
  add_run_logs();
  struct Case {
    const char* route;
    const char* expected;
    const char* skipped;
  } cases[] = {
      // The 40 offered trainers and the offered number are skipped; a trainer
      // only offered still has its row.
      {"trainer_stats", R"([
         {"mode":"casual","mmr_bucket":0,"trainer_id":"ash","runs":1,"total_wins":4,"wins10":0,"offered":1,"picked":1},
         {"mode":"ranked","mmr_bucket":1,"trainer_id":"ash","runs":1,"total_wins":10,"wins10":1,"offered":1,"picked":1},
         {"mode":"ranked","mmr_bucket":1,"trainer_id":"brock","runs":1,"total_wins":10,"wins10":1,"offered":1,"picked":1},
         {"mode":"ranked","mmr_bucket":1,"trainer_id":"misty","runs":0,"total_wins":0,"wins10":0,"offered":1,"picked":0}])",
       "2"},
      // The repeated ring counts once, and once as skipped.
      {"trinket_stats", R"({"totals": [
         {"mode":"casual","mmr_bucket":0,"total":1},{"mode":"ranked","mmr_bucket":1,"total":2}],
       "trinkets": [
         {"mode":"casual","mmr_bucket":0,"trinket_id":"ring","appearances":1,"total_wins":4},
         {"mode":"ranked","mmr_bucket":1,"trinket_id":"cap","appearances":1,"total_wins":10},
         {"mode":"ranked","mmr_bucket":1,"trinket_id":"ring","appearances":2,"total_wins":20}],
       "truncated": false, "skipped": 1})",
       "1"},
      // An event met twice in one run counts twice; the pick of option "x" is skipped.
      {"event_stats", R"({"events": [
         {"mode":"casual","mmr_bucket":0,"event_id":"e1","appearances":2,"total_wins":8,"wins10":0},
         {"mode":"ranked","mmr_bucket":1,"event_id":"e1","appearances":1,"total_wins":10,"wins10":1},
         {"mode":"ranked","mmr_bucket":1,"event_id":"e2","appearances":1,"total_wins":10,"wins10":1}],
       "options": [
         {"mode":"casual","mmr_bucket":0,"event_id":"e1","choice_index":0,"picks":1,"total_wins":4,"wins10":0},
         {"mode":"casual","mmr_bucket":0,"event_id":"e1","choice_index":1,"picks":1,"total_wins":4,"wins10":0},
         {"mode":"ranked","mmr_bucket":1,"event_id":"e1","choice_index":0,"picks":1,"total_wins":10,"wins10":1},
         {"mode":"ranked","mmr_bucket":1,"event_id":"e2","choice_index":1,"picks":1,"total_wins":10,"wins10":1}],
       "truncated": false, "skipped": 1})",
       "1"},
      {"monster_run_stats", R"({"totals": [
         {"mode":"casual","mmr_bucket":0,"total":1},{"mode":"ranked","mmr_bucket":1,"total":2}],
       "monsters": [
         {"mode":"casual","mmr_bucket":0,"species_id":"ember","appearances":1,"total_wins":4,"wins10":0},
         {"mode":"ranked","mmr_bucket":1,"species_id":"ember","appearances":1,"total_wins":10,"wins10":1},
         {"mode":"ranked","mmr_bucket":1,"species_id":"moss","appearances":1,"total_wins":10,"wins10":1},
         {"mode":"ranked","mmr_bucket":1,"species_id":"tide","appearances":1,"total_wins":10,"wins10":1}],
       "truncated": false, "skipped": 0})",
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    const Reply reply = dashboard(c.route);
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_TRUE(same_json(reply.body, c.expected));
    // A bare list has no room for the counts: every answer carries them as headers too.
    httplib::Client client("127.0.0.1", srv().port());
    const httplib::Result headed = client.Get(DASHBOARD + c.route + "?version=" + std::to_string(_version),
                                              {{"Authorization", "Bearer " + _admin}});
    ASSERT_TRUE(headed);
    EXPECT_EQ(headed->get_header_value("X-Kelvari-Skipped"), c.skipped);
    EXPECT_EQ(headed->get_header_value("X-Kelvari-Truncated"), "false");
  }
  // The statistics rows are ranked only: casual boards are never made up.
  const Reply boards = dashboard("monster_stats");
  EXPECT_TRUE(same_json(boards.body, R"({"monsters":[],"totals":[],"truncated":false,"skipped":0})"));
}

TEST_P(DashboardTest, ARequestReadsAtMostItsRowsAndAnswerBytes) {
  start([](server::ServerConfig& config) {
    config.dashboard_max_rows = 50;
    config.dashboard_max_answer_bytes = 2048;
  });
  _admin = srv().make_admin_account("balance_admin2");
  std::vector<Dict> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back(Dict{{"round", 1},
                        {"mmr", 1500},
                        {"won", i < 50},  // the 50 read first won, the 10 after lost
                        {"mode", "ranked"},
                        {"power_level", 100 + i},
                        {"team_data", {{"board", {{{"species_id", "s" + std::to_string(i % 30)}}}}}}});
  add("team_stats", rows);
  const Reply read = dashboard("power_stats");
  ASSERT_EQ(read.status, 200) << read.text;
  EXPECT_EQ(read.body["truncated"], true);
  ASSERT_EQ(read.body["cohorts"].size(), 1u);
  EXPECT_EQ(read.body["cohorts"][0]["teams"], 50);
  EXPECT_EQ(read.body["cohorts"][0]["median_power"], 124.5);
  int64_t boards = 0, wins = 0;
  for (const Dict& row : read.body["species"]) {
    boards += dict_int(row, "boards");
    wins += dict_int(row, "wins");
  }
  EXPECT_EQ(wins, boards) << "only the first 50 rows are read";
  EXPECT_LE(read.text.size(), 2048u);
  EXPECT_LT(read.body["species"].size(), 30u) << "the answer is cut to its bound";
}

// More boards stand out than the list may hold: it keeps those that stand
// out most, whatever order they were written in, and says it was cut.
TEST_P(DashboardTest, OutlierListsKeepTheBoardsThatStandOutMost) {
  std::vector<Dict> rows;
  for (int j = 0; j < 15; ++j) {
    // The strongest and the fastest are written first.
    const Dict team = {{"board", {{{"species_id", "ember"}}}}, {"trainer_id", "ash"}};
    rows.push_back(Dict{{"round", 2}, {"mmr", 1500}, {"won", true}, {"set_id", "starter"}, {"mode", "ranked"},
                        {"power_level", 214 - j}, {"battle_duration", 1.0 + 0.1 * j}, {"team_data", team}});
    rows.push_back(Dict{{"round", 2}, {"mmr", 1500}, {"won", false}, {"set_id", "starter"}, {"mode", "ranked"},
                        {"power_level", 100}, {"battle_duration", 1.0}, {"team_data", team}});
  }
  add("team_stats", rows);
  struct Case {
    const char* query;
    const char* key;      // what the list is ordered by
    double first, step;   // its first value and the step to the next
  } cases[] = {
      // A median of 150 (the mean of 100 and 200); 195 and more stand out.
      {"&selection=ratio&k_pct=130&min_cohort=20&limit=10", "power", 214, -1},
      {"&selection=fast_win&max_ms=3000&limit=10", "duration", 1.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Reply reply = dashboard("outlier_stats", c.query);
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(reply.body["truncated"], true);
    ASSERT_EQ(reply.body["cohorts"].size(), 1u);
    EXPECT_EQ(reply.body["cohorts"][0]["over_boards"], 15);
    ASSERT_EQ(reply.body["boards"].size(), 10u);
    for (size_t i = 0; i < 10; ++i)
      EXPECT_NEAR(dict_real(reply.body["boards"][i], c.key), c.first + c.step * static_cast<double>(i), 1e-9) << i;
  }
}

// Runs played through the round driver against the server leave run logs
// (and boards) that every route sums to what the records API counts.
TEST_P(DashboardTest, RunsPlayedAgainstTheServerAddUp) {
  const fs::path tool = fs::current_path() / "tools" / "kelvari_tools";
  if (!fs::exists(tool)) GTEST_SKIP() << "kelvari_tools is not built beside the tests";
  const std::string command = tool.string() + " play --runs 2 --seed 5 --server http://127.0.0.1:" +
                              std::to_string(srv().port()) + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  auto records = [&](const std::string& collection) {
    const Reply listed =
        srv().list(collection, {{"perPage", "500"}, {"filter", "version=" + std::to_string(_version)}}, _admin);
    EXPECT_EQ(listed.status, 200) << listed.text;
    return listed.body["items"];
  };
  auto sum = [](const Dict& rows, const char* key) {
    int64_t total = 0;
    for (const Dict& row : rows) total += dict_int(row, key);
    return total;
  };
  const Dict runs = records("run_results");
  const Dict choices = records("trainer_selections");
  const Dict boards = records("team_stats");
  ASSERT_GT(runs.size(), 0u) << "the played runs logged their ends";
  int64_t with_trainer = 0, trinkets = 0, species = 0, picks = 0, offered = 0, picked = 0;
  for (const Dict& run : runs) {
    with_trainer += dict_str(run, "trainer_id").empty() ? 0 : 1;
    trinkets += static_cast<int64_t>(dict_array(run, "trinket_ids").size());
    species += static_cast<int64_t>(dict_array(run, "monster_species_ids").size());
    for (const Dict& pick : dict_array(run, "event_picks")) picks += dict_int(pick, "choice_index", -1) >= 0 ? 1 : 0;
  }
  for (const Dict& choice : choices) {
    offered += static_cast<int64_t>(dict_array(choice, "offered_trainers").size());
    picked += dict_str(choice, "picked_trainer").empty() ? 0 : 1;
  }

  std::map<std::string, Reply> answers;
  for (const char* route : ROUTES) {
    answers[route] = dashboard(route);
    EXPECT_EQ(answers[route].status, 200) << route << ": " << answers[route].text;
    if (answers[route].body.is_object()) {
      EXPECT_EQ(dict_int(answers[route].body, "skipped"), 0) << route;
    }
  }
  const Dict& trainers = answers["trainer_stats"].body;
  EXPECT_EQ(sum(trainers, "runs"), with_trainer);
  EXPECT_EQ(sum(trainers, "offered"), offered);
  EXPECT_EQ(sum(trainers, "picked"), picked);
  EXPECT_EQ(sum(answers["trinket_stats"].body["totals"], "total"), static_cast<int64_t>(runs.size()));
  EXPECT_EQ(sum(answers["trinket_stats"].body["trinkets"], "appearances"), trinkets);
  EXPECT_EQ(sum(answers["monster_run_stats"].body["totals"], "total"), static_cast<int64_t>(runs.size()));
  EXPECT_EQ(sum(answers["monster_run_stats"].body["monsters"], "appearances"), species);
  EXPECT_EQ(sum(answers["event_stats"].body["events"], "appearances"), picks);
  EXPECT_EQ(sum(answers["event_stats"].body["options"], "picks"), picks);
  EXPECT_EQ(sum(answers["monster_stats"].body["totals"], "teams"), static_cast<int64_t>(boards.size()));
}

// A dashboard request may read for a long while; a second one meanwhile is
// turned away at once rather than take a second worker from the game, and a
// store out of reach answers as on every other route.
TEST_P(DashboardTest, ASecondRequestWhileOneReadsIsTurnedAwayAndAnUnreachableStoreIsSaid) {
  add_boards();
  server::KelvariServer& running = srv().server();
  HeldStore held(running.store());
  server::DashboardRoutes routes(running.config(), running.schema(), held, running.api());
  server::RouteTable table;
  routes.add_routes(table);
  auto ask = [&](const std::string& route) {
    server::ApiRequest request;
    request.method = "GET";
    request.path = DASHBOARD + route;
    request.query = {{"version", std::to_string(_version)}};
    request.raw_query = "version=" + std::to_string(_version);
    request.authorization = "Bearer " + _admin;
    const server::RouteMatch match = table.match(request.method, request.path);
    EXPECT_NE(match.route, nullptr) << route;
    return match.route ? server::RouteTable::call(*match.route, request) : server::ApiResponse{};
  };

  held.close_gate();
  server::ApiResponse first;
  std::thread reader([&] { first = ask("monster_stats"); });
  while (!held.waiting()) std::this_thread::yield();
  for (const char* route : ROUTES) {
    const server::ApiResponse second = ask(route);
    EXPECT_EQ(second.status, 503) << route;
    EXPECT_GT(second.retry_after_seconds, 0) << route;
  }
  held.open_gate();
  reader.join();
  EXPECT_EQ(first.status, 200) << to_json(first.body);
  EXPECT_EQ(ask("trainer_stats").status, 200) << "the gate opens again once the first has answered";

  held.set_unreachable(true);
  for (const char* route : ROUTES) {
    const server::ApiResponse refused = ask(route);
    EXPECT_EQ(refused.status, 503) << route;
    EXPECT_GT(refused.retry_after_seconds, 0) << route;
  }
}

KELVARI_ON_EVERY_STORE(DashboardTest);

}  // namespace
}  // namespace kelvari::testkit
