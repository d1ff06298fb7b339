// The record routes over HTTP: creating, listing with every filter operator
// and sort, paging, field lists, updates and deletes.

#include <set>

#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

// Four boards of one player, different enough for every operator.
class TeamsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _token = srv().make_player("p1");
    const Dict rows[] = {
        {{"user_id", "p1"},
         {"round", 1},
         {"mmr", 1000},
         {"set_id", "starter"},
         {"is_endless", false},
         {"display_name", "Ann"},
         {"team_data", {{"trainer_id", "ace"}, {"wins", 3}}}},
        {{"user_id", "p1"},
         {"round", 2},
         {"mmr", 1500},
         {"set_id", ""},
         {"is_endless", true},
         {"display_name", "Bo_b"},
         {"team_data", {{"trainer_id", "bob"}}}},
        {{"user_id", "p1"},
         {"round", 2},
         {"mmr", 2000},
         {"display_name", "100%"},
         {"team_data", {{"trainer_id", "cy"}, {"wins", 0}}}},
        {{"user_id", "p1"},
         {"round", 3},
         {"mmr", 2500.5},
         {"set_id", "harune"},
         {"is_endless", false},
         {"display_name", "Dee"},
         {"team_data", {{"trainer_id", "dan"}, {"wins", 5}}}},
    };
    for (const auto& row : rows) {
      Reply made = srv().post("/api/collections/teams/records", row, _token);
      ASSERT_EQ(made.status, 200) << made.text;
    }
  }

  // The display names of the listed rows, in order.
  std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& params) {
    Reply reply = srv().list("teams", params, _token);
    EXPECT_EQ(reply.status, 200) << reply.text;
    std::vector<std::string> out;
    for (const auto& item : dict_array(reply.body, "items")) out.push_back(dict_str(item, "display_name"));
    return out;
  }

  std::string _token;
};

TEST_P(TeamsTest, FiltersWithEveryOperator) {
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"round=2", {"Bo_b", "100%"}},
      {"round!=2", {"Ann", "Dee"}},
      {"mmr>1500", {"100%", "Dee"}},
      {"mmr>=1500", {"Bo_b", "100%", "Dee"}},
      {"mmr<1500", {"Ann"}},
      {"mmr<=1500", {"Ann", "Bo_b"}},
      {"mmr>2500 && mmr<2501", {"Dee"}},
      {"display_name~'b'", {"Bo_b"}},
      {"display_name~'_'", {"Bo_b"}},  // LIKE wildcards in the value match themselves
      {"display_name~'%'", {"100%"}},
      {"display_name=\"Dee\" || display_name='Ann'", {"Ann", "Dee"}},
      {"mmr~2500.5", {"Dee"}},  // a decimal is looked for as the row holds it
      {"display_name!~'n'", {"Bo_b", "100%", "Dee"}},
      {"is_endless!=true", {"Ann", "100%", "Dee"}},  // false and missing
      {"is_endless=true", {"Bo_b"}},
      {"is_endless=false", {"Ann", "100%", "Dee"}},
      {"set_id=''", {"Bo_b", "100%"}},  // empty and missing
      {"set_id!=''", {"Ann", "Dee"}},
      {"set_id=null", {"100%"}},
      {"set_id!=null", {"Ann", "Bo_b", "Dee"}},
      {"(set_id='starter' || (set_id='' && round<=2))", {"Ann", "Bo_b", "100%"}},
      {"team_data.trainer_id='bob'", {"Bo_b"}},
      {"team_data.wins>0", {"Ann", "Dee"}},
      {"team_data.wins=0", {"Bo_b", "100%"}},
      {"team_data.nothing=null", {"Ann", "Bo_b", "100%", "Dee"}},
      {"user_id~'bot_'", {}},
      {"user_id='p1' && (round=1 || round=3)", {"Ann", "Dee"}},
      {"updated!='' && id!=''", {"Ann", "Bo_b", "100%", "Dee"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names({{"filter", c.filter}}), c.expected) << c.filter;
}

// Where the two stores could part ways: case, byte order of texts, numbers
// against texts (a numeric column takes a numeric text, a json value takes
// nothing and numbers order before texts) and stamps read in UTC.
TEST_P(TeamsTest, FiltersMeanTheSameOnEveryStore) {
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"display_name~'ANN'", {"Ann"}},
      {"display_name>'B'", {"Bo_b", "Dee"}},
      {"display_name<'a'", {"Ann", "Bo_b", "100%", "Dee"}},  // bytes, not a language's order
      {"round='2'", {"Bo_b", "100%"}},
      {"round='x'", {}},
      {"round<'x'", {"Ann", "Bo_b", "100%", "Dee"}},
      {"team_data.trainer_id>5", {"Ann", "Bo_b", "100%", "Dee"}},
      {"team_data.wins='3'", {}},
      {"team_data.wins<'a'", {"Ann", "Bo_b", "100%", "Dee"}},
      {"team_data.wins~3", {"Ann"}},
      {"created>'2000-01-01' && created<'2999'", {"Ann", "Bo_b", "100%", "Dee"}},
      {"created~'Z'", {"Ann", "Bo_b", "100%", "Dee"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names({{"filter", c.filter}}), c.expected) << c.filter;
}

TEST_P(TeamsTest, SortsByFieldsNestedFieldsAndAtRandom) {
  EXPECT_EQ(names({{"sort", "-mmr"}}), (std::vector<std::string>{"Dee", "100%", "Bo_b", "Ann"}));
  EXPECT_EQ(names({{"sort", "round,-mmr"}}), (std::vector<std::string>{"Ann", "100%", "Bo_b", "Dee"}));
  EXPECT_EQ(names({{"sort", "+round, -mmr"}}), (std::vector<std::string>{"Ann", "100%", "Bo_b", "Dee"}));
  EXPECT_EQ(names({{"sort", "-team_data.trainer_id"}}), (std::vector<std::string>{"Dee", "100%", "Bo_b", "Ann"}));
  // A random order still answers each matching row once.
  std::vector<std::string> shuffled = names({{"filter", "round>=2"}, {"sort", "@random"}, {"perPage", "5"}});
  EXPECT_EQ(std::set<std::string>(shuffled.begin(), shuffled.end()), (std::set<std::string>{"Bo_b", "100%", "Dee"}));
  EXPECT_EQ(shuffled.size(), 3u);
}

// Long filters and sorts meet each database's own limits at very different
// sizes; the bounds answer both stores alike, well below either.
TEST_P(TeamsTest, BoundsFilterAndSortSizesAlikeOnEveryStore) {
  // `n` comparisons joined by ||, the last one matching Ann; JSON paths among
  // them, as they build the deepest expressions.
  auto chain = [](int n) {
    std::string text;
    for (int i = 1; i < n; ++i) text += (i % 2 ? "team_data.wins=99" : "round=99") + std::string(" || ");
    return text + "display_name='Ann'";
  };
  auto keys = [](int n) {
    std::string text = "round";
    for (int i = 1; i < n; ++i) text += i % 2 ? ",-mmr" : ",team_data.wins";
    return text;
  };
  // As short as terms get, so that the request line stays within its bound.
  auto short_chain = [](int n) {
    std::string text = "round=9";
    for (int i = 1; i < n; ++i) text += "||round=9";
    return text;
  };
  auto short_keys = [](int n) {
    std::string text = "id";
    for (int i = 1; i < n; ++i) text += ",id";
    return text;
  };
  struct Case {
    std::string name, value;
    int status;
    const char* message;  // in the refusal
  };
  const Case cases[] = {
      {"filter", chain(256), 200, ""},
      {"filter", "(" + chain(200) + ") && (" + chain(56) + ")", 200, ""},
      {"filter", chain(257), 400, "more than 256 comparisons"},
      {"filter", short_chain(1001), 400, "more than 256 comparisons"},
      {"sort", keys(32), 200, ""},
      {"sort", keys(33), 400, "more than 32 sort fields"},
      {"sort", short_keys(2000), 400, "more than 32 sort fields"},
  };
  for (const auto& c : cases) {
    Reply reply = srv().list("teams", {{c.name, c.value}}, _token);
    EXPECT_EQ(reply.status, c.status) << c.name << " of " << c.value.size() << " bytes: " << reply.text.substr(0, 200);
    EXPECT_NE(dict_str(reply.body, "message").find(c.message), std::string::npos) << reply.text.substr(0, 200);
  }
  EXPECT_EQ(names({{"filter", chain(256)}}), std::vector<std::string>{"Ann"});
  EXPECT_EQ(names({{"sort", keys(32)}}), (std::vector<std::string>{"Ann", "100%", "Bo_b", "Dee"}));
}

TEST_P(TeamsTest, PagesAndTotals) {
  Reply second = srv().list("teams", {{"perPage", "3"}, {"page", "2"}}, _token);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(dict_int(second.body, "page"), 2);
  EXPECT_EQ(dict_int(second.body, "perPage"), 3);
  EXPECT_EQ(dict_int(second.body, "totalItems"), 4);
  EXPECT_EQ(dict_int(second.body, "totalPages"), 2);
  ASSERT_EQ(dict_array(second.body, "items").size(), 1u);
  EXPECT_EQ(dict_str(second.body["items"][0], "display_name"), "Dee");

  Reply skipped = srv().list("teams", {{"perPage", "2"}, {"skipTotal", "1"}}, _token);
  EXPECT_EQ(dict_int(skipped.body, "totalItems"), -1);
  EXPECT_EQ(dict_array(skipped.body, "items").size(), 2u);

  Reply filtered = srv().list("teams", {{"filter", "round=2"}, {"perPage", "1"}}, _token);
  EXPECT_EQ(dict_int(filtered.body, "totalItems"), 2);

  // Past the end, oversized and nonsense paging.
  EXPECT_TRUE(dict_array(srv().list("teams", {{"page", "9"}}, _token).body, "items").empty());
  EXPECT_EQ(dict_int(srv().list("teams", {{"perPage", "100000"}}, _token).body, "perPage"), 500);
  Reply nonsense = srv().list("teams", {{"perPage", "-3"}, {"page", "x"}}, _token);
  EXPECT_EQ(dict_int(nonsense.body, "perPage"), 30);
  EXPECT_EQ(dict_int(nonsense.body, "page"), 1);
}

TEST_P(TeamsTest, FieldListsPickNestedValues) {
  Reply reply = srv().list("teams", {{"fields", "display_name,team_data.trainer_id"}, {"sort", "mmr"}}, _token);
  ASSERT_EQ(reply.status, 200) << reply.text;
  Dict first = reply.body["items"][0];
  EXPECT_EQ(first, Dict::parse(R"({"display_name":"Ann","team_data":{"trainer_id":"ace"}})"));
  EXPECT_EQ(srv().list("teams", {{"fields", "display_name,secret"}}, _token).status, 400);
}

TEST_P(TeamsTest, RowsCarryIdsAndUpdateStamps) {
  Reply reply = srv().list("teams", {{"perPage", "1"}}, _token);
  Dict row = reply.body["items"][0];
  std::string id = dict_str(row, "id");
  EXPECT_EQ(id.size(), 15u);
  std::string updated = dict_str(row, "updated");
  // "2024-05-01 12:00:00.123Z"
  ASSERT_EQ(updated.size(), 24u) << updated;
  EXPECT_EQ(updated[10], ' ');
  EXPECT_EQ(updated[19], '.');
  EXPECT_EQ(updated.back(), 'Z');
  EXPECT_EQ(row["mmr"], 1000);  // whole numbers stay whole
  EXPECT_EQ(row["ranked"], nullptr);
  // Every row names its collection, by a name and by an id that is the same
  // for all its rows and differs from other collections'.
  EXPECT_EQ(dict_str(row, "collectionName"), "teams");
  const std::string collection = dict_str(row, "collectionId");
  EXPECT_EQ(collection.rfind("pbc_", 0), 0u) << collection;
  Reply two = srv().list("teams", {{"perPage", "2"}}, _token);
  EXPECT_EQ(dict_str(two.body["items"][1], "collectionId"), collection);
  Reply ranked = srv().post("/api/collections/teams_ranked/records", Dict{{"user_id", "p1"}, {"round", 1}}, _token);
  ASSERT_EQ(ranked.status, 200) << ranked.text;
  EXPECT_NE(dict_str(ranked.body, "collectionId"), collection);
  EXPECT_NE(dict_str(ranked.body, "collectionId"), "");

  EXPECT_EQ(srv().get("/api/collections/teams/records/" + id, _token).body, row);
  EXPECT_EQ(srv().del("/api/collections/teams/records/" + id, _token).status, 204);
  EXPECT_EQ(srv().get("/api/collections/teams/records/" + id, _token).status, 404);
  EXPECT_EQ(srv().del("/api/collections/teams/records/" + id, _token).status, 404);
}

// Stamps read back as they were written whatever their milliseconds (a store
// may keep them as times and write them out again), through a view, a
// sorted list and the pool index's random list.
TEST_P(TeamsTest, StampsReadBackAsWrittenWhateverTheirMilliseconds) {
  const server::CollectionSpec* spec = srv().server().schema().find("teams");
  ASSERT_NE(spec, nullptr);
  const char* stamps[] = {"2024-05-01 12:00:00.000Z", "2024-05-01 12:00:00.100Z", "2024-05-01 12:00:00.120Z",
                          "2024-05-01 12:00:00.123Z", "1999-12-31 23:59:59.999Z", "2024-02-29 00:00:00.001Z"};
  int round = 40;
  for (const char* stamp : stamps) {
    const std::string id = server::random_id();
    ASSERT_EQ(srv().server().store().insert(
                  *spec, {{"id", id}, {"created", stamp}, {"updated", stamp}, {"user_id", "p1"}, {"round", round}}),
              server::StoreStatus::OK);
    Reply viewed = srv().get("/api/collections/teams/records/" + id, _token);
    EXPECT_EQ(dict_str(viewed.body, "created"), stamp) << viewed.text;
    EXPECT_EQ(dict_str(viewed.body, "updated"), stamp) << viewed.text;
    const std::string filter = "round=" + std::to_string(round++);
    for (const char* sort : {"@random", "-updated"}) {
      Reply listed = srv().list("teams", {{"filter", filter}, {"sort", sort}}, _token);
      ASSERT_EQ(dict_array(listed.body, "items").size(), 1u) << listed.text;
      EXPECT_EQ(dict_str(listed.body["items"][0], "created"), stamp) << sort;
    }
    Reply by_stamp = srv().list("teams", {{"filter", std::string("created='") + stamp + "'"}}, _token);
    EXPECT_EQ(dict_array(by_stamp.body, "items").size(), 1u) << stamp;
  }
}

// A stamp compared with a literal compares as the stamp's text, whichever
// way a store reads it: every operator at the millisecond boundaries, a
// literal of part of a stamp, and one in the stamp's form of a day that does
// not exist (compared as text, never refused).
TEST_P(TeamsTest, StampComparisonsHoldAtTheMillisecond) {
  const server::CollectionSpec* spec = srv().server().schema().find("teams");
  ASSERT_NE(spec, nullptr);
  const std::map<std::string, std::string> rows = {{"a", "2024-05-01 12:00:00.100Z"},
                                                   {"b", "2024-05-01 12:00:00.101Z"},
                                                   {"c", "2024-05-01 12:00:00.102Z"}};
  for (const auto& [name, stamp] : rows)
    ASSERT_EQ(srv().server().store().insert(*spec, {{"id", server::random_id()},
                                                    {"created", stamp},
                                                    {"updated", stamp},
                                                    {"user_id", "p1"},
                                                    {"display_name", name},
                                                    {"round", 71}}),
              server::StoreStatus::OK);
  const std::string b = rows.at("b");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"updated>'" + b + "'", "c"},
      {"updated>='" + b + "'", "bc"},
      {"updated<'" + b + "'", "a"},
      {"updated<='" + b + "'", "ab"},
      {"updated='" + b + "'", "b"},
      {"updated!='" + b + "'", "ac"},
      {"created>='2024-05-01 12:00:00.1'", "abc"},
      {"created<'2024-05-01 12:00:00.101'", "a"},
      {"updated<'2024-02-30 00:00:00.000Z'", ""},
      {"updated>'2024-02-30 00:00:00.000Z'", "abc"},
  };
  for (const auto& [filter, expected] : cases) {
    Reply listed = srv().list("teams", {{"filter", "round=71 && " + filter}, {"sort", "display_name"}}, _token);
    ASSERT_EQ(listed.status, 200) << filter << ": " << listed.text;
    std::string names;
    for (const Dict& item : dict_array(listed.body, "items")) names += dict_str(item, "display_name");
    EXPECT_EQ(names, expected) << filter;
  }
}

// List answers are written as text of their own: a row listed, from the
// pool index or from the store, reads back as the view route shows it, with
// quotes, backslashes, control characters, letters past ASCII and reals.
TEST_P(TeamsTest, ListedRowsReadBackAsViewed) {
  const Dict row{{"user_id", "p1"},
                 {"round", 9},
                 {"mmr", 1234.25},
                 {"display_name", "q\"uo\\te\n\ttab \u00e9 \u2603 \x01"},
                 {"set_id", "</script>"},
                 {"team_data", {{"name", "x\"y"}, {"deep", {{"list", Dict::array({1, 2.5, "z\n", nullptr})}}}}}};
  Reply made = srv().post("/api/collections/teams/records", row, _token);
  ASSERT_EQ(made.status, 200) << made.text;
  Reply viewed = srv().get("/api/collections/teams/records/" + srv().record_id(made), _token);
  ASSERT_EQ(viewed.status, 200) << viewed.text;
  for (const char* sort : {"@random", "id"}) {
    Reply listed = srv().list("teams", {{"filter", "round=9"}, {"sort", sort}}, _token);
    ASSERT_EQ(listed.status, 200) << listed.text;
    ASSERT_EQ(dict_array(listed.body, "items").size(), 1u) << sort;
    EXPECT_EQ(listed.body["items"][0], viewed.body) << sort;
    EXPECT_EQ(listed.body["page"], 1);
    EXPECT_EQ(listed.body["totalItems"], 1) << sort;
  }
}

TEST_P(ServerTest, PatchChangesOnlyTheGivenFieldsAndTheStamp) {
  auto clock = std::make_shared<server::ManualClock>();
  start([clock](server::ServerConfig& c) { c.clock = clock; });
  std::string token = srv().make_player("p1");
  Reply made = srv().post("/api/collections/saves/records",
                          {{"user_id", "p1"}, {"run_data", {{"round", 1}}}, {"session_id", "s1"}}, token);
  ASSERT_EQ(made.status, 200) << made.text;
  std::string path = "/api/collections/saves/records/" + srv().record_id(made);
  clock->advance(std::chrono::milliseconds(5));
  Reply patched = srv().patch(path, {{"run_data", {{"round", 2}}}}, token);
  ASSERT_EQ(patched.status, 200) << patched.text;
  EXPECT_EQ(patched.body["run_data"], Dict::parse(R"({"round":2})"));
  EXPECT_EQ(patched.body["session_id"], "s1");
  EXPECT_GT(dict_str(patched.body, "updated"), dict_str(made.body, "updated"));
  EXPECT_EQ(dict_str(patched.body, "created"), dict_str(made.body, "created"));
  EXPECT_EQ(srv().get(path, token).body, patched.body);
  // Clearing a value stores null; a required field cannot be cleared.
  EXPECT_EQ(srv().patch(path, {{"session_id", nullptr}}, token).body["session_id"], nullptr);
  EXPECT_EQ(srv().patch(path, {{"user_id", ""}}, token).status, 400);
  EXPECT_EQ(srv().patch(path, {{"run_data", {{"round", 3}}}, {"session_id", 7}}, token).status, 400);
  EXPECT_EQ(srv().get(path, token).body["run_data"], Dict::parse(R"({"round":2})"));
}

TEST_P(ServerTest, RefusesValuesOfTheWrongKindAndMissingRequiredFields) {
  std::string token = srv().make_player("p1");
  struct Case {
    Dict body;
    const char* field;
  };
  const Case cases[] = {
      {{{"user_id", "p1"}, {"round", "three"}}, "round"},
      {{{"user_id", "p1"}, {"ranked", 1}}, "ranked"},
      {{{"user_id", "p1"}, {"set_id", 5}}, "set_id"},
      {{{"round", 1}}, "user_id"},  // an anonymous account has no bound id to fill in
      {{{"user_id", ""}}, "user_id"},
  };
  for (const auto& c : cases) {
    Reply reply = srv().post("/api/collections/teams/records", c.body, token);
    EXPECT_EQ(reply.status, 400) << to_json(c.body);
    EXPECT_TRUE(reply.body["data"].contains(c.field)) << reply.text;
  }
  EXPECT_EQ(srv().request("POST", "/api/collections/teams/records", token, "[1,2]").status, 400);
  EXPECT_EQ(srv().request("POST", "/api/collections/teams/records", token, "{oops").status, 400);
  // Deep nesting is refused before the parser could run out of stack.
  std::string deep = R"({"user_id":"p1","team_data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(srv().request("POST", "/api/collections/teams/records", token, deep).status, 400);
  std::string fine =
      R"({"user_id":"p1","team_data":{"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\""}})";
  EXPECT_EQ(srv().request("POST", "/api/collections/teams/records", token, fine).status, 200);
  std::string id = dict_str(srv().list("teams", {}, token).body["items"][0], "id");
  EXPECT_EQ(srv().del("/api/collections/teams/records/" + id, token).status, 204);
  EXPECT_EQ(dict_int(srv().list("teams", {}, token).body, "totalItems"), 0);
}

TEST_P(ServerTest, UniqueFieldsRefuseASecondRow) {
  std::string token = srv().make_player("p1");
  Dict save = {{"user_id", "p1"}, {"run_data", {{"round", 3}}}, {"session_id", "s1"}};
  EXPECT_EQ(srv().post("/api/collections/saves/records", save, token).status, 200);
  Reply again = srv().post("/api/collections/saves/records", save, token);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(dict_str(again.body["data"]["user_id"], "code"), "validation_not_unique");

  Dict ledger = {{"user_id", "p1"}, {"run_id", "r1"}, {"round", 1}};
  EXPECT_EQ(srv().post("/api/collections/run_ledger/records", ledger, token).status, 200);
  ledger["run_id"] = "r2";
  EXPECT_EQ(srv().post("/api/collections/run_ledger/records", ledger, token).status, 200);
  ledger["run_id"] = "r1";
  EXPECT_EQ(srv().post("/api/collections/run_ledger/records", ledger, token).status, 400);
}

class ServerLimits : public ServerTest {};
KELVARI_ON_EVERY_STORE(ServerLimits);

TEST_P(ServerLimits, RefusesOversizedBodies) {
  TestServer& srv = start([](server::ServerConfig& c) { c.max_body_bytes = 2048; });
  std::string token = srv.make_player("p1");
  Dict body = {{"user_id", "p1"}, {"run_data", std::string(4096, 'x')}};
  Reply reply = srv.post("/api/collections/saves/records", body, token);
  EXPECT_EQ(reply.status, 413);
  body["run_data"] = std::string(100, 'x');
  EXPECT_EQ(srv.post("/api/collections/saves/records", body, token).status, 200);
}

TEST_P(ServerLimits, RefusesFieldValuesOverTheirSize) {
  // A text field with a size of its own; JSON fields take the default.
  std::string schema(server::builtin_schema_text());
  const std::string plain = R"({"name": "session_id", "type": "text"})";
  size_t at = schema.find(plain);
  ASSERT_NE(at, std::string::npos);
  schema.replace(at, plain.size(), R"({"name": "session_id", "type": "text", "max_bytes": 40})");
  ASSERT_TRUE(write_file_atomic(_dir / "schema.json", schema));
  TestServer& srv = start([&](server::ServerConfig& c) {
    c.schema_path = _dir / "schema.json";
    c.max_json_field_bytes = 1000;
  });
  std::string token = srv.make_player("p1");
  const std::string saves = "/api/collections/saves/records";
  // Just under and just over, as the value is written out.
  Dict fits = {{"user_id", "p1"}, {"run_data", {{"a", std::string(990, 'x')}}}, {"session_id", std::string(40, 's')}};
  Reply made = srv.post(saves, fits, token);
  ASSERT_EQ(made.status, 200) << made.text;
  std::string id = srv.record_id(made);
  struct Case {
    const char* field;
    Dict value;
  };
  // A text past a mebibyte is no malformed body: its field is named too.
  const Case cases[] = {{"run_data", {{"a", std::string(1000, 'x')}}},
                        {"session_id", std::string(41, 's')},
                        {"run_data", {{"a", std::string(1536 * 1024, 'x')}}},
                        {"session_id", std::string(1536 * 1024, 's')}};
  for (const auto& c : cases) {
    Dict over = fits;
    over[c.field] = c.value;
    Reply refused = srv.post(saves, over, token);
    EXPECT_EQ(refused.status, 400) << c.field;
    EXPECT_EQ(refused.body["data"][c.field]["code"], "validation_max_size") << refused.text;
    Reply patched = srv.patch(saves + "/" + id, {{c.field, c.value}}, token);
    EXPECT_EQ(patched.status, 400) << c.field;
  }
  EXPECT_EQ(dict_int(srv.list("saves", {}, token).body, "totalItems"), 1);
  Reply kept = srv.get(saves + "/" + id, token);
  EXPECT_EQ(kept.body["run_data"], fits["run_data"]);
  EXPECT_EQ(kept.body["session_id"], fits["session_id"]);
}

TEST_P(ServerLimits, ListAnswersStopTakingRowsPastTheirBound) {
  TestServer& srv = start([](server::ServerConfig& c) { c.max_list_bytes = 10000; });
  std::string token = srv.make_player("p1");
  for (int round = 0; round < 6; ++round) {
    Dict row = {{"user_id", "p1"}, {"round", round}, {"team_data", {{"a", std::string(3000, 'x')}}}};
    ASSERT_EQ(srv.post("/api/collections/teams/records", row, token).status, 200);
  }
  // About 3,100 bytes a row: three fit, in the asked order; the total
  // still counts every row.
  Reply page = srv.list("teams", {{"perPage", "6"}, {"sort", "-round"}}, token);
  ASSERT_EQ(page.status, 200) << page.text;
  ASSERT_EQ(page.body["items"].size(), 3u);
  EXPECT_EQ(page.body["items"][0]["round"], 5);
  EXPECT_EQ(page.body["items"][2]["round"], 3);
  EXPECT_EQ(dict_int(page.body, "totalItems"), 6);
  // A row larger than the bound alone is still answered.
  Dict big = {{"user_id", "p1"}, {"round", 9}, {"team_data", {{"a", std::string(20000, 'y')}}}};
  ASSERT_EQ(srv.post("/api/collections/teams/records", big, token).status, 200);
  Reply first = srv.list("teams", {{"perPage", "5"}, {"sort", "-round"}}, token);
  ASSERT_EQ(first.body["items"].size(), 1u) << first.text;
  EXPECT_EQ(first.body["items"][0]["round"], 9);
  // Small rows are not cut.
  EXPECT_EQ(
      srv.list("teams", {{"perPage", "5"}, {"fields", "round"}, {"filter", "round<3"}}, token).body["items"].size(),
      3u);
}

}  // namespace
KELVARI_ON_EVERY_STORE(TeamsTest);

}  // namespace kelvari::testkit
