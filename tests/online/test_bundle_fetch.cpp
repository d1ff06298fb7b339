// Downloading opponent bundles in byte ranges from our server's publisher,
// through the fault proxy, on both stores.

#include <random>

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "engine/core/net/gzip.h"
#include "engine/core/worker_pool.h"
#include "game/online/opponent_cache.h"
#include "online/online_fixture.h"
#include "server/bundle_publisher.h"
#include "server/http_server.h"
#include "support/temp_dir.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

using kelvari::online::OpponentCache;

using Verdicts = std::map<std::string, std::string>;

const std::string CASUAL = "casual_starter";
const std::string PATH = "/bundles/casual_starter.json";

// Each test inserts rows, rebuilds the publisher's bundle, fetches it through the fault proxy, and
// then compares verdicts, request counts, stored files and tags. OpponentCache is reached through
// static calls and so outlives the test object, which is why SetUp and TearDown reset it on both
// sides of each test.
class BundleFetch : public OnlineTest, public OnEveryStore {
 protected:
  BundleFetch() : OnlineTest(database_for_param()) {}

  void SetUp() override {
    // GTEST_SKIP returns from this function, so nothing below it runs for a store that is not
    // ready. GoogleTest still calls TearDown after a skip.
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    setenv("KELVARI_USER_DATA", _dir.path().c_str(), 1);
    OpponentCache::reset_for_tests();
    OpponentCache::configure(&http, &Scheduler::main());
    // TheWebFormTakesOneDecodedAnswer switches this off, so it is set again here to give the other
    // tests ranged downloads whatever ran before them.
    OpponentCache::set_chunked(true);
    // The server's own first rebuild, so that later ones are the test's.
    ASSERT_TRUE(pump_at_wall_pace([&] { return publisher().rebuilds() >= 1; }, 30));
  }
  void TearDown() override {
    // Draining comes first, while the cache still has its client and scheduler. The null configure
    // comes after, so the static cache keeps no pointer to the fixture's http once this object is
    // gone.
    OpponentCache::drain();
    OpponentCache::reset_for_tests();
    OpponentCache::configure(nullptr, nullptr);
    unsetenv("KELVARI_USER_DATA");
  }

  server::BundlePublisher& publisher() { return backend.server().bundles(); }

  // `count` casual rows whose boards carry `noise` random bytes each (as hex), so gzip keeps them large.
  void add_rows(int count, size_t noise, const std::string& tag = "p") {
    const server::CollectionSpec* spec = backend.server().schema().find("teams");
    ASSERT_NE(spec, nullptr);
    // The seed depends only on the arguments, so a test gets the same noise on every run and its
    // bundle size hardly varies.
    std::mt19937_64 rng(static_cast<uint64_t>(count) * 7919 + noise);
    for (int i = 0; i < count; ++i) {
      std::string hex;
      // One 64-bit number gives 16 hex digits, so `noise` sets the length of the string in
      // characters, rounded up to a multiple of 16. With 3072 the loop runs 192 times and the text
      // carries 1536 bytes of randomness.
      for (size_t k = 0; k < noise; k += 16) {
        char chunk[17];
        std::snprintf(chunk, sizeof chunk, "%016llx", static_cast<unsigned long long>(rng()));
        hex += chunk;
      }
      char id[16];
      // One letter and 14 digits make 15 characters, which with the ending null just fill id[16].
      // _rows keeps counting across calls, so a row added after 300 others with the tag "fresh"
      // gets f00000000000301 and cannot clash with an earlier id.
      std::snprintf(id, sizeof id, "%s%014d", tag.substr(0, 1).c_str(), ++_rows);
      const char* at = "2026-01-01 00:00:00.000Z";
      Dict row = {{"id", id},
                  {"created", at},
                  {"updated", at},
                  {"owner", ""},
                  {"user_id", tag + std::to_string(i)},
                  {"round", 1 + i % 10},
                  {"mmr", 1200},
                  {"ranked", false},
                  {"is_endless", false},
                  {"version", 28},
                  {"set_id", "starter"},
                  {"run_id", tag + std::to_string(i)},
                  {"team_data", {{"noise", hex}}}};
      // A failed ASSERT in a helper returns from the helper only. The calling test goes on, with
      // fewer rows and no rebuild.
      ASSERT_EQ(backend.server().store().insert(*spec, row), server::StoreStatus::OK);
    }
    std::string error;
    ASSERT_TRUE(publisher().rebuild(error)) << error;
  }

  // The result of find is dereferenced unchecked, so the named bundle must already be published.
  // The size is that of the gzip bytes, which is what the ranges divide up.
  size_t encoded_size(const std::string& name = CASUAL) { return publisher().find(name)->encoded.size(); }

  // Starts the download and pumps until it is done or 60 seconds have passed. each_frame runs
  // before the check for completion, so a test can change the server while ranges are still under
  // way.
  Verdicts fetch(std::vector<std::string> names, const std::function<void()>& each_frame = {}) {
    auto task = OpponentCache::fetch(std::move(names), host);
    EXPECT_TRUE(pump_until(
        [&] {
          if (each_frame) each_frame();
          return task.done();
        },
        60.0));
    // After a timeout the map is empty, so a lookup such as got[CASUAL] gives "" and the caller's
    // comparison fails too.
    return task.done() ? task.result() : Verdicts{};
  }

  int requests() { return backend.primary().requests("GET", PATH); }
  // A missing file reads as "", which lets tests compare the state before and after a fetch even
  // when nothing was stored.
  std::string stored(const std::string& name = CASUAL) {
    return read_text_file(OpponentCache::cache_dir() / (name + ".json")).value_or("");
  }
  Dict meta() {
    Dict m;
    parse_json(read_text_file(OpponentCache::cache_dir() / "meta.json").value_or("{}"), m);
    return m;
  }

  TempDir _dir;
  std::shared_ptr<int> host = std::make_shared<int>(0);
  int _rows = 0;
};

TEST_P(BundleFetch, RangedDownloadIsByteIdenticalAndRevalidates) {
  add_rows(700, 3072);
  const size_t total = encoded_size();
  // 700 rows with 1536 random bytes each hold 1,075,200 bytes that gzip cannot remove, just above
  // the 1,048,576 asked for here.
  ASSERT_GT(total, size_t{1} << 20);

  EXPECT_EQ(fetch({CASUAL}), (Verdicts{{CASUAL, "updated"}}));
  // Division rounded up: a total of exactly CHUNK_BYTES needs one range, and one byte more needs
  // two.
  const int ranges = static_cast<int>((total + OpponentCache::CHUNK_BYTES - 1) / OpponentCache::CHUNK_BYTES);
  EXPECT_EQ(requests(), ranges);

  // The same route asked for all its bytes at once, undecoded.
  HttpRequest whole;
  whole.url = backend.primary().url() + PATH;
  whole.decode_content = false;
  whole.headers = {"Accept-Encoding: gzip", "Range: bytes=0-"};
  HttpResponse direct = finish(http.fetch(whole));
  ASSERT_EQ(direct.status, 206);
  EXPECT_EQ(direct.body.size(), total);
  auto decoded = gzip_decode(direct.body);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(stored() == *decoded) << "the stored file is the decoded bundle, byte for byte";
  EXPECT_EQ(OpponentCache::read_bundle(CASUAL)->size(), 700u);
  // The tag is the SHA-256 of the gzip bytes as sent, not of the decoded JSON, so it has to be
  // computed from the undecoded body.
  const std::string tag = sha256_hex(direct.body);
  EXPECT_EQ(OpponentCache::etag_of(CASUAL), tag);

  // Unchanged: one conditional request, stamped without a tag (the old one stays).
  const int before = requests();
  EXPECT_EQ(fetch({CASUAL}), (Verdicts{{CASUAL, "not_modified"}}));
  EXPECT_EQ(requests(), before + 1);
  EXPECT_EQ(OpponentCache::etag_of(CASUAL), tag);
  EXPECT_EQ(OpponentCache::last_verdict(CASUAL), "not_modified");
}

TEST_P(BundleFetch, AnswersOfTheServerAndTheWire) {
  add_rows(5, 64);
  const size_t small = encoded_size();
  ASSERT_LT(small, static_cast<size_t>(OpponentCache::CHUNK_BYTES));
  // The published tag has one character before its 64 hex digits. substr(1, 64) cuts out the
  // digits, the bare form in which the cache stores a tag.
  const std::string real_tag = publisher().find(CASUAL)->etag;

  struct Case {
    const char* what;
    FaultRule rule;
    std::string verdict;
    int requests;
    std::string etag;  // stored afterwards; "-" for no check
  };
  // Both ends of a Content-Range count. If small were 500, the short case would announce "bytes
  // 0-500/501", which is 501 bytes, over a body of 500. The case past the cap keeps a correct
  // "0-499", so only its total is wrong. The 412 rule has the count -1 and meets all three
  // requests, where a count of 1 is used up by one.
  const std::vector<Case> cases = {
      {"a 206 within the first range ends in one request",
       {"GET", PATH, Fault::DELAY_FIRST_BYTE, 0},
       "updated",
       1,
       real_tag.substr(1, 64)},
      {"a weak tag is stored bare",
       {"GET", PATH, Fault::REWRITE_HEADER, 1, 0, 0, 0, "ETag", "W/" + real_tag},
       "not_modified",
       1,
       real_tag.substr(1, 64)},
      {"a first 200 is the whole bundle",
       {"GET", PATH, Fault::FORCE_STATUS, 1, 200, 0, 0, "", "", R"([{"user_id":"forced"}])"},
       "updated",
       1,
       "-"},
      {"a 206 one byte short fails without a retry",
       {"GET", PATH, Fault::REWRITE_HEADER, 1, 0, 0, 0, "Content-Range",
        "bytes 0-" + std::to_string(small) + "/" + std::to_string(small + 1)},
       "failed",
       1,
       "-"},
      {"an announced total past the cap fails at once",
       {"GET", PATH, Fault::REWRITE_HEADER, 1, 0, 0, 0, "Content-Range",
        "bytes 0-" + std::to_string(small - 1) + "/" + std::to_string(OpponentCache::MAX_ENCODED_BYTES + 1)},
       "failed",
       1,
       "-"},
      {"three 412s fail", {"GET", PATH, Fault::FORCE_STATUS, -1, 412}, "failed", 3, "-"},
      {"an unexpected status fails", {"GET", PATH, Fault::FORCE_STATUS, 1, 503}, "failed", 1, "-"},
  };
  for (const Case& c : cases) {
    // Both memory and files are cleared, so no tag from the case before can turn an expected
    // "updated" into "not_modified".
    OpponentCache::reset_for_tests();
    fs::remove_all(OpponentCache::cache_dir());
    // The label picks the path here: a case with "weak" in its text gets an extra fetch first,
    // which uses up the rewrite rule. The counted fetch below then reaches the server unaltered,
    // and gets "not_modified" only if the stored tag was sent back correctly.
    if (std::string(c.what).find("weak") != std::string::npos) {
      // Fetched once with the rewritten tag; the tag sent back must be the server's own.
      backend.primary().add_rule(c.rule);
      EXPECT_EQ(fetch({CASUAL})[CASUAL], "updated") << c.what;
      EXPECT_EQ(OpponentCache::etag_of(CASUAL), real_tag.substr(1, 64)) << c.what;
    } else {
      backend.primary().add_rule(c.rule);
    }
    const int before = requests();
    const std::string old_file = stored();
    EXPECT_EQ(fetch({CASUAL})[CASUAL], c.verdict) << c.what;
    EXPECT_EQ(requests() - before, c.requests) << c.what;
    if (c.etag != "-") {
      EXPECT_EQ(OpponentCache::etag_of(CASUAL), c.etag) << c.what;
    }
    if (c.verdict == "failed") {
      EXPECT_EQ(stored(), old_file) << c.what << ": a failed download leaves the file alone";
      EXPECT_TRUE(OpponentCache::last_fetch_failed({CASUAL})) << c.what;
    }
    // Needed for the 412 rule above all, which would otherwise go on answering in the cases that
    // follow.
    backend.primary().clear_rules();
  }
  OpponentCache::reset_for_tests();
  fs::remove_all(OpponentCache::cache_dir());
  backend.primary().add_rule({"GET", PATH, Fault::FORCE_STATUS, 1, 200, 0, 0, "", "", R"([{"user_id":"forced"}])"});
  fetch({CASUAL});
  EXPECT_EQ(dict_str(OpponentCache::read_bundle(CASUAL)->at(0), "user_id"), "forced");
}

TEST_P(BundleFetch, ARebuildBetweenRangesRestartsWithTheNewBundle) {
  add_rows(300, 1536);
  ASSERT_GT(encoded_size(), 2u * OpponentCache::CHUNK_BYTES);
  // The first range is taken from the old bundle and answered late; the bundle changes meanwhile.
  backend.primary().add_rule({"GET", PATH, Fault::DELAY_FIRST_BYTE, 1, 0, 800});
  bool rebuilt = false;
  Verdicts got = fetch({CASUAL}, [&] {
    // Once the proxy holds the old range's answer back, the server has given it.
    if (rebuilt || requests() < 1 || backend.working()) return;
    // Set before the rows go in, so the bundle changes once only and the restarted download meets
    // a stable one. The 300 old rows and the fresh one make the 301 expected below.
    rebuilt = true;
    add_rows(1, 64, "fresh");
  });
  EXPECT_EQ(got[CASUAL], "updated");
  EXPECT_EQ(OpponentCache::read_bundle(CASUAL)->size(), 301u);
  EXPECT_EQ(OpponentCache::etag_of(CASUAL), publisher().find(CASUAL)->etag.substr(1, 64));
}

TEST_P(BundleFetch, AStalledRangeLowersTheRangeSizeAndRemembersIt) {
  add_rows(200, 1536);
  ASSERT_GT(encoded_size(), static_cast<size_t>(OpponentCache::CHUNK_BYTES));
  backend.primary().add_rule({"GET", PATH, Fault::STALL_BODY, 1, 0, 0, 20000});
  EXPECT_EQ(fetch({CASUAL})[CASUAL], "updated");
  EXPECT_EQ(OpponentCache::range_size(), 14336);
  EXPECT_EQ(dict_int(dict_object(meta(), "__chunk"), "bytes"), 14336);
  EXPECT_EQ(OpponentCache::read_bundle(CASUAL)->size(), 200u);

  // A new process trusts the learned size.
  OpponentCache::reset_for_tests();
  // The reset clears what is in memory but the files stay, so this value has to come from the
  // "__chunk" entry in meta.json.
  EXPECT_EQ(OpponentCache::range_size(), 14336);
}

TEST_P(BundleFetch, OverlappingFetchesShareOneDownload) {
  add_rows(200, 1536);
  const int ranges = static_cast<int>((encoded_size() + OpponentCache::CHUNK_BYTES - 1) / OpponentCache::CHUNK_BYTES);
  EXPECT_FALSE(OpponentCache::last_fetch_failed({CASUAL})) << "never fetched: not failed";
  auto first = OpponentCache::fetch({CASUAL}, host);
  // Asked for before anything is pumped, so the first download is still open and the second call
  // has to join it for their shared name.
  auto second = OpponentCache::fetch({CASUAL, "casual_harune"}, host);
  bool seen_alive = false;
  ASSERT_TRUE(pump_until([&] {
    // Collected on every frame, because download_alive is false again by the time both tasks are
    // done.
    seen_alive = seen_alive || OpponentCache::download_alive({CASUAL});
    // Warm-ups and reads racing the download never see a half-written file.
    OpponentCache::warm({CASUAL, "casual_harune"});
    OpponentCache::collect_warm();
    return first.done() && second.done();
  }));
  EXPECT_TRUE(seen_alive);
  EXPECT_EQ(first.result()[CASUAL], "updated");
  EXPECT_EQ(second.result()[CASUAL], "updated");
  EXPECT_EQ(requests(), ranges) << "one download for both calls";
  EXPECT_FALSE(OpponentCache::download_alive({CASUAL}));
  EXPECT_FALSE(OpponentCache::in_flight(CASUAL));
}

TEST_P(BundleFetch, FailuresOfTheHostTheBodyAndTheName) {
  add_rows(5, 64);
  // The host leaves mid-download.
  backend.primary().add_rule({"GET", PATH, Fault::SILENT, 1});
  auto task = OpponentCache::fetch({CASUAL}, host);
  ASSERT_TRUE(pump_until([&] { return requests() >= 1; }));
  // Waiting for a request first makes sure that the host goes while the download is open. The
  // proxy stays silent, so no answer can finish the task before that.
  host.reset();
  ASSERT_TRUE(pump_until([&] { return task.done(); }));
  EXPECT_EQ(task.result()[CASUAL], "failed");
  EXPECT_FALSE(OpponentCache::in_flight(CASUAL));
  EXPECT_TRUE(OpponentCache::last_fetch_failed({CASUAL}));
  host = std::make_shared<int>(0);
  backend.primary().clear_rules();

  // A gzip bomb: a few kilobytes that decode past the cap.
  std::string bomb = gzip_encode("[" + std::string(OpponentCache::MAX_DECODED_BYTES + 16, ' ') + "]", 9);
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  publisher().put_encoded(CASUAL, bomb);
  EXPECT_EQ(fetch({CASUAL})[CASUAL], "failed");
  EXPECT_FALSE(OpponentCache::has_bundle(CASUAL));

  // A set id from an edited save never reaches the network or the disk.
  const int before = backend.primary().requests("GET", "/");
  Verdicts bad = fetch({"casual_../x", "casual_a/b"});
  EXPECT_EQ(bad["casual_../x"], "failed");
  EXPECT_EQ(bad["casual_a/b"], "failed");
  EXPECT_EQ(backend.primary().requests("GET", "/"), before);
  EXPECT_FALSE(fs::exists(OpponentCache::cache_dir().parent_path() / "x.json"));
  EXPECT_TRUE(OpponentCache::refresh_stale({"casual_../x"}, host).empty());
}

TEST_P(BundleFetch, TheWebFormTakesOneDecodedAnswer) {
  add_rows(200, 1536);
  OpponentCache::set_chunked(false);
  EXPECT_EQ(fetch({CASUAL})[CASUAL], "updated");
  // AStalledRangeLowersTheRangeSizeAndRemembersIt asserts that a bundle from the same rows is
  // larger than one chunk, so a ranged download would need at least two requests here.
  EXPECT_EQ(requests(), 1);
  EXPECT_EQ(OpponentCache::read_bundle(CASUAL)->size(), 200u);
}

// GoogleTest runs a TEST_P only once its suite is instantiated, so without this line none of the
// tests above would run.
KELVARI_ONLINE_ON_EVERY_STORE(BundleFetch);

}  // namespace
