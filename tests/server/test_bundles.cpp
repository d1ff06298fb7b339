// Published opponent bundles: which pool rows go where, and the GET route's
// encodings, ranges and conditions.

#include <httplib.h>

#include <map>

#include "engine/core/net/gzip.h"
#include "server/bundle_publisher.h"
#include "server/bundle_routes.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

using server::StoreStatus;

struct Got {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class Bundles : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    start([](server::ServerConfig& c) { c.bundles.rows_per_round = 3; });
  }

  // A pool row stored as the upload route would, with its creation time given.
  void add(const char* collection, Dict fields, int created_second = 0) {
    const server::CollectionSpec* spec = srv().server().schema().find(collection);
    ASSERT_NE(spec, nullptr);
    char created[40];
    std::snprintf(created, sizeof created, "2026-01-01 00:%02d:%02d.000Z", created_second / 60, created_second % 60);
    char id[16];
    std::snprintf(id, sizeof id, "row%012d", ++_next_id);
    Dict row = {{"id", id}, {"created", created}, {"updated", created}, {"owner", ""}};
    Dict defaults = {{"round", 1},
                     {"mmr", 1200},
                     {"ranked", false},
                     {"rank_tier", "silver"},
                     {"won", true},
                     {"is_endless", false},
                     {"version", 28},
                     {"set_id", "starter"},
                     {"team_data", {{"board", Dict::array()}}}};
    for (auto& [key, value] : defaults.items()) row[key] = value;
    for (auto& [key, value] : fields.items()) row[key] = value;
    if (!row.contains("run_id")) row["run_id"] = row["user_id"];
    ASSERT_EQ(srv().server().store().insert(*spec, row), StoreStatus::OK);
  }

  void rebuild() {
    std::string error;
    ASSERT_TRUE(srv().server().bundles().rebuild(error)) << error;
  }

  Got get(const std::string& path, httplib::Headers headers = {{"Accept-Encoding", "gzip"}}) {
    httplib::Client client("127.0.0.1", srv().port());
    client.set_decompress(false);
    auto res = client.Get(path, headers);
    Got out;
    if (!res) return out;
    out.status = res->status;
    out.body = res->body;
    out.headers = res->headers;
    return out;
  }

  // The run ids of a bundle's rows, in order.
  std::vector<std::string> run_ids(const std::string& name) {
    Got got = get("/bundles/" + name + ".json", {{"Accept-Encoding", "identity"}});
    EXPECT_EQ(got.status, 200) << name;
    EXPECT_EQ(got.header("Content-Encoding"), "") << name;
    Dict rows = Dict::parse(got.body);
    std::vector<std::string> out;
    for (const Dict& row : rows) {
      EXPECT_FALSE(row.contains("quarantined")) << name;
      EXPECT_FALSE(row.contains("owner")) << name;
      out.push_back(dict_str(row, "run_id"));
    }
    return out;
  }

  int _next_id = 0;
};

using Ids = std::vector<std::string>;

TEST_P(Bundles, RowsGoToTheirBundlesByRule) {
  add("teams", {{"user_id", "c_new"}}, 5);
  add("teams", {{"user_id", "c_prev_version"}, {"version", 27}}, 4);
  add("teams", {{"user_id", "c_too_old"}, {"version", 26}});
  add("teams", {{"user_id", "c_quarantined"}, {"quarantined", true}});
  add("teams", {{"user_id", "c_endless"}, {"is_endless", true}, {"round", 25}});
  add("teams", {{"user_id", "c_other_set"}, {"set_id", "harune"}});
  add("teams", {{"user_id", "c_round2"}, {"round", 2}}, 1);
  add("teams", {{"user_id", "bot_casual"}}, 3);
  add("teams_ranked", {{"user_id", "r_999"}, {"mmr", 999}, {"ranked", true}});
  add("teams_ranked", {{"user_id", "r_1000"}, {"mmr", 1000}, {"ranked", true}});
  add("teams_ranked", {{"user_id", "r_5000"}, {"mmr", 5000}, {"ranked", true}});
  add("teams_ranked", {{"user_id", "r_quarantined"}, {"mmr", 1000}, {"quarantined", true}});
  add("teams_ranked", {{"user_id", "bot_ranked"}, {"mmr", 0}}, 2);
  add("teams_ranked", {{"user_id", "r_endless"}, {"mmr", 3000}, {"is_endless", true}});
  rebuild();

  const std::map<std::string, Ids> expected = {
      // Rounds ascending, the newest first within a round.
      {"casual_starter", {"c_new", "c_prev_version", "bot_casual", "c_round2"}},
      {"casual_starter_endless", {"c_endless"}},
      {"ranked_starter_endless", {"r_endless"}},
      {"ranked_starter_0", {"bot_ranked", "r_999"}},
      {"ranked_starter_1", {"bot_ranked", "r_1000"}},
      {"ranked_starter_4", {"bot_ranked"}},
      {"ranked_starter_8", {"bot_ranked", "r_5000"}},
      {"casual_harune", {"c_other_set"}},
      {"ranked_harune_3", {}},
  };
  for (const auto& [name, ids] : expected) EXPECT_EQ(run_ids(name), ids) << name;

  Got one = get("/bundles/casual_starter.json", {{"Accept-Encoding", "identity"}});
  Dict row = Dict::parse(one.body).at(0);
  for (const char* field : {"id", "user_id", "round", "mmr", "ranked", "rank_tier", "won", "is_endless", "version",
                            "set_id", "run_id", "team_data"})
    EXPECT_TRUE(row.contains(field)) << field;
}

TEST_P(Bundles, RoundsKeepTheNewestRowsAndEqualRowsGiveEqualBytes) {
  for (int i = 0; i < 5; ++i) add("teams", {{"user_id", "p" + std::to_string(i)}}, i);
  rebuild();
  EXPECT_EQ(run_ids("casual_starter"), (Ids{"p4", "p3", "p2"}));

  Got first = get("/bundles/casual_starter.json");
  rebuild();
  Got again = get("/bundles/casual_starter.json");
  EXPECT_EQ(first.body, again.body);
  EXPECT_EQ(first.header("ETag"), again.header("ETag"));
  EXPECT_EQ(first.header("ETag").size(), 66u) << "a strong, quoted SHA-256";
  EXPECT_NE(first.header("ETag").substr(0, 2), "W/");

  // What is served is what lies in the data folder.
  auto stored = read_text_file(srv().server().bundles().folder() / "casual_starter.json.gz");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, first.body);

  add("teams", {{"user_id", "p5"}}, 9);
  rebuild();
  EXPECT_NE(get("/bundles/casual_starter.json").header("ETag"), first.header("ETag"));

  // A restarted server serves what it published before its first rebuild.
  std::string tag = get("/bundles/casual_starter.json").header("ETag");
  start([](server::ServerConfig& c) { c.bundles.rebuild_seconds = 0; });
  EXPECT_EQ(get("/bundles/casual_starter.json").header("ETag"), tag);
}

TEST_P(Bundles, RangesConditionsAndEncodings) {
  for (int i = 0; i < 3; ++i) {
    Dict board = Dict::array();
    for (int k = 0; k < 200; ++k) board.push_back({{"species_id", "s" + std::to_string(k * 7919 % 1000 + i)}});
    add("teams", {{"user_id", "p" + std::to_string(i)}, {"round", i + 1}, {"team_data", {{"board", board}}}}, i);
  }
  rebuild();
  const std::string path = "/bundles/casual_starter.json";
  Got whole = get(path);
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("Content-Encoding"), "gzip");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  const std::string tag = whole.header("ETag");
  const size_t total = whole.body.size();
  ASSERT_GT(total, 100u);
  auto decoded = gzip_decode(whole.body);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(get(path, {{"Accept-Encoding", "identity"}}).body, *decoded);
  EXPECT_EQ(get(path, {{"Accept-Encoding", "gzip;q=0"}}).header("Content-Encoding"), "");

  // Ranges address the encoded bytes and put them back together exactly.
  std::string joined;
  for (size_t from = 0; from < total; from += 40) {
    size_t to = std::min(total, from + 40) - 1;
    Got part = get(path, {{"Accept-Encoding", "gzip"},
                          {"Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to)},
                          {"If-Match", tag}});
    ASSERT_EQ(part.status, 206);
    EXPECT_EQ(part.header("Content-Range"),
              "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(total));
    joined += part.body;
  }
  EXPECT_EQ(joined, whole.body);

  const std::string size = std::to_string(total);
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
    std::string content_range;
    size_t body;
  };
  const std::vector<Case> cases = {
      {"open range",
       {{"Accept-Encoding", "gzip"}, {"Range", "bytes=10-"}},
       206,
       "bytes 10-" + std::to_string(total - 1) + "/" + size,
       total - 10},
      {"suffix range",
       {{"Accept-Encoding", "gzip"}, {"Range", "bytes=-5"}},
       206,
       "bytes " + std::to_string(total - 5) + "-" + std::to_string(total - 1) + "/" + size,
       5},
      {"range past the end",
       {{"Accept-Encoding", "gzip"}, {"Range", "bytes=" + size + "-"}},
       416,
       "bytes */" + size,
       0},
      {"several ranges: whole", {{"Accept-Encoding", "gzip"}, {"Range", "bytes=0-1,5-6"}}, 200, "", total},
      {"not bytes: whole", {{"Accept-Encoding", "gzip"}, {"Range", "lines=0-1"}}, 200, "", total},
      {"matching If-None-Match", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}}, 304, "", 0},
      {"weak If-None-Match", {{"Accept-Encoding", "gzip"}, {"If-None-Match", "\"x\", W/" + tag}}, 304, "", 0},
      {"other If-None-Match", {{"Accept-Encoding", "gzip"}, {"If-None-Match", "\"abc\""}}, 200, "", total},
      {"failing If-Match", {{"Accept-Encoding", "gzip"}, {"If-Match", "\"abc\""}, {"Range", "bytes=0-9"}}, 412, "", 0},
      {"weak If-Match fails",
       {{"Accept-Encoding", "gzip"}, {"If-Match", "W/" + tag}, {"Range", "bytes=0-9"}},
       412,
       "",
       0},
      {"gzip tag on the decoded form", {{"Accept-Encoding", "identity"}, {"If-Match", tag}}, 412, "", 0},
  };
  for (const Case& c : cases) {
    Got got = get(path, c.headers);
    EXPECT_EQ(got.status, c.status) << c.what;
    EXPECT_EQ(got.header("Content-Range"), c.content_range) << c.what;
    EXPECT_EQ(got.body.size(), c.body) << c.what;
    if (c.status == 304 || c.status == 412) {
      // The decoded form carries its own tag, built on the same digest.
      EXPECT_EQ(got.header("ETag").substr(0, 65), tag.substr(0, 65)) << c.what;
    }
  }
}

TEST_P(Bundles, UnknownAndUnsafeNamesAreRefused) {
  rebuild();
  for (const char* path : {"/bundles/casual_nothing.json", "/bundles/../kelvari.db", "/bundles/..%2Fkelvari.db",
                           "/bundles/a/casual_starter.json", "/bundles/Casual_starter.json",
                           "/bundles/casual_starter.json.gz", "/bundles/.json", "/bundles/casual_starter"}) {
    Got got = get(path);
    EXPECT_EQ(got.status, 404) << path;
  }
  httplib::Client client("127.0.0.1", srv().port());
  auto res = client.Post("/bundles/casual_starter.json", "[]", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 405);
}

KELVARI_ON_EVERY_STORE(Bundles);

TEST(BundleRange, HeaderForms) {
  struct Case {
    const char* header;
    bool ok, satisfiable;
    size_t first, last;
  };
  for (const Case& c : std::vector<Case>{{"bytes=0-9", true, true, 0, 9},
                                         {"bytes=5-500", true, true, 5, 99},
                                         {"bytes= 3 - 4", true, true, 3, 4},
                                         {"bytes=99-", true, true, 99, 99},
                                         {"bytes=100-", true, false, 0, 0},
                                         {"bytes=-0", true, false, 0, 0},
                                         {"bytes=-500", true, true, 0, 99},
                                         {"bytes=9-3", false, false, 0, 0},
                                         {"bytes=a-b", false, false, 0, 0},
                                         {"bytes=1-2,4-5", false, false, 0, 0},
                                         {"bytes=-", false, false, 0, 0},
                                         {"bytes=18446744073709551616-", false, false, 0, 0},
                                         {"items=1-2", false, false, 0, 0}}) {
    server::ByteRange r = server::parse_byte_range(c.header, 100);
    EXPECT_EQ(r.ok, c.ok) << c.header;
    EXPECT_EQ(r.satisfiable, c.satisfiable) << c.header;
    if (r.satisfiable) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace kelvari::testkit
