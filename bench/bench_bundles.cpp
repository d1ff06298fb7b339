// Opponent bundles: decoding and parsing a 20 MB bundle (our JSON reader
// against simdjson, both into Dict rows, and the store's row index), the whole download
// through ranges over loopback, a rebuild of the publisher over 100,000 pool
// rows, and ranged requests per second of server CPU time.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/dict.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/net/gzip.h"
#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "game/online/backend_endpoint.h"
#include "game/online/opponent_cache.h"
#include "server/bundle_publisher.h"
#include "server/http_server.h"

#if __has_include(<simdjson.h>)
#include <simdjson.h>
#define KELVARI_BENCH_SIMDJSON 1
#endif

namespace {

using namespace kelvari;
namespace fs = std::filesystem;

// Pool rows as the game uploads them: a board of six creatures, a bench, trinkets.
Dict pool_row(std::mt19937& rng, int i) {
  Dict board = Dict::array();
  // Ten entries with slots 0 to 9. A held item is drawn for about one entry in three, and the rest
  // carry an empty string.
  for (int slot = 0; slot < 10; ++slot)
    board.push_back({{"species_id", "species_" + std::to_string(rng() % 140)},
                     {"level", 1 + rng() % 4},
                     {"is_shiny", rng() % 16 == 0},
                     {"slot", slot},
                     {"hp", 40 + rng() % 200},
                     {"attack", 5 + rng() % 60},
                     {"blackboard", {{"stacks", rng() % 9}, {"kills", rng() % 5}}},
                     {"held_item", rng() % 3 == 0 ? "item_" + std::to_string(rng() % 40) : ""}});
  // The ids follow i, so they are unique within one bundle and keep seven digits: i = 42 gives
  // r1000042. Every twentieth row gets the bot_ prefix.
  return {{"id", "r" + std::to_string(1000000 + i)},
          {"user_id", (i % 20 == 0 ? "bot_" : "u_") + std::to_string(rng() % 100000)},
          {"round", 1 + i % 20},
          {"mmr", 800 + rng() % 4000},
          {"ranked", false},
          {"rank_tier", "gold"},
          {"won", rng() % 2 == 0},
          {"is_endless", false},
          {"version", 28},
          {"set_id", "starter"},
          {"run_id", "run_" + std::to_string(rng())},
          {"team_data",
           {{"board", board},
            {"trainer_id", "trainer_" + std::to_string(rng() % 12)},
            {"trinket_ids", Dict::array({"t1", "t7", "t19"})},
            {"lives", 1 + rng() % 5},
            {"wins", rng() % 10}}},
          {"power_level", 123.5 + static_cast<double>(rng() % 1000)},
          {"display_name", "Trainer " + std::to_string(rng() % 5000)}};
}

// Built on the first call and kept for the program, so all benchmarks read the same text. The
// fixed seed gives the same rows from run to run. Callers fetch it before their timed loop, which
// keeps its slow construction out of the results.
const std::string& bundle_text() {
  static const std::string text = [] {
    std::mt19937 rng(39);
    Dict rows = Dict::array();
    std::string out;
    // The size test reads out, which is refreshed only after every 1000th row, because serializing
    // after each row would take quadratic time. The loop therefore ends on a multiple of 1000
    // rows, at the first such count whose JSON reaches 20 MiB (20,971,520 bytes).
    for (int i = 0; out.size() < size_t{20} << 20; ++i) {
      rows.push_back(pool_row(rng, i));
      if (i % 1000 == 999) out = to_json(rows);
    }
    return to_json(rows);
  }();
  return text;
}

// Compressed once from bundle_text() and shared by the decode, download and range benchmarks, so
// compression is never part of a measured pass.
const std::string& bundle_gzip() {
  static const std::string encoded = gzip_encode(bundle_text());
  return encoded;
}

// Shared by both benchmarks of our reader, so the gap between their times comes from the gzip
// decode and not from different limits.
constexpr JsonLimits BUNDLE_LIMITS{size_t{64} << 20, 64, 65536, size_t{1} << 20, int64_t{1} << 26};

void BM_BundleDecodeParse_OurReader(benchmark::State& state) {
  const std::string& encoded = bundle_gzip();
  for (auto _ : state) {
    auto text = gzip_decode(encoded);
    // Declared inside the loop, so every pass starts from an empty Dict, and freeing the decoded
    // text and the row tree counts in the time.
    Dict rows;
    bool ok = read_json_bounded(*text, rows, BUNDLE_LIMITS);
    benchmark::DoNotOptimize(ok);
  }
  // Counts the bytes of the JSON and not of the gzip data, which makes the rate comparable with
  // the benchmarks that only parse.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle_text().size()));
}
BENCHMARK(BM_BundleDecodeParse_OurReader)->Unit(benchmark::kMillisecond);

void BM_BundleParseOnly_OurReader(benchmark::State& state) {
  const std::string& text = bundle_text();
  for (auto _ : state) {
    Dict rows;
    bool ok = read_json_bounded(text, rows, BUNDLE_LIMITS);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BundleParseOnly_OurReader)->Unit(benchmark::kMillisecond);

// The decode share on its own: set against the DecodeParse benchmarks, it tells how much of their
// time is gzip and how much is parsing.
void BM_BundleGzipDecodeOnly(benchmark::State& state) {
  const std::string& encoded = bundle_gzip();
  for (auto _ : state) benchmark::DoNotOptimize(gzip_decode(encoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle_text().size()));
}
BENCHMARK(BM_BundleGzipDecodeOnly)->Unit(benchmark::kMillisecond);

#ifdef KELVARI_BENCH_SIMDJSON
// Walks the parsed document recursively, one call per value and one stack level per level of
// nesting. Arrays and objects build their children first and then return the filled Dict.
Dict from_simdjson(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
      Dict out = Dict::array();
      for (auto item : simdjson::dom::array(e)) out.push_back(from_simdjson(item));
      return out;
    }
    case simdjson::dom::element_type::OBJECT: {
      Dict out = Dict::object();
      for (auto field : simdjson::dom::object(e)) out[std::string(field.key)] = from_simdjson(field.value);
      return out;
    }
    case simdjson::dom::element_type::INT64:
      return int64_t(e);
    // simdjson reports an integer as UINT64 only when it does not fit in a signed 64-bit value, so
    // ordinary counts take the INT64 case above.
    case simdjson::dom::element_type::UINT64:
      return uint64_t(e);
    case simdjson::dom::element_type::DOUBLE:
      return double(e);
    case simdjson::dom::element_type::STRING:
      // The string_view points into the parser's own buffer, which the next parse reuses. The copy
      // lets the Dict outlive it.
      return std::string(std::string_view(e));
    case simdjson::dom::element_type::BOOL:
      return bool(e);
    default:
      return nullptr;
  }
}

// The same rows through simdjson's parser, then into the game's row type.
void BM_BundleDecodeParse_Simdjson(benchmark::State& state) {
  const std::string& encoded = bundle_gzip();
  // Kept outside the loop so that its buffers are reused between passes. An element is valid only
  // until the next parse on the same parser, so root has to be converted within its own pass.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto text = gzip_decode(encoded);
    simdjson::dom::element root;
    if (parser.parse(*text).get(root)) state.SkipWithError("simdjson refused the bundle");
    Dict rows = from_simdjson(root);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle_text().size()));
}
BENCHMARK(BM_BundleDecodeParse_Simdjson)->Unit(benchmark::kMillisecond);

// Stops at simdjson's own document and builds no Dict, so it leaves out the conversion cost that
// BM_BundleParseOnly_OurReader includes in its time.
void BM_BundleParseOnly_SimdjsonDom(benchmark::State& state) {
  const std::string& text = bundle_text();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root)) state.SkipWithError("simdjson refused the bundle");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BundleParseOnly_SimdjsonDom)->Unit(benchmark::kMillisecond);
#endif

// What the store keeps of a bundle: the checked text and an index of its rows.
void BM_BundleDecodeParse_StoreRows(benchmark::State& state) {
  const std::string& encoded = bundle_gzip();
  for (auto _ : state) {
    auto text = gzip_decode(encoded);
    // The text is moved in because nothing here reads it afterwards; passing it as an lvalue could
    // add a 20 MB copy to the measurement.
    auto rows = online::BundleRows::parse(std::move(*text), online::OpponentCache::MAX_ROWS, 64);
    if (!rows) state.SkipWithError("the store refused the bundle");
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle_text().size()));
}
BENCHMARK(BM_BundleDecodeParse_StoreRows)->Unit(benchmark::kMillisecond);

// A round reads a few boards of a pool: the rows built on demand.
void BM_BundleRowOnDemand(benchmark::State& state) {
  // The first index is built before the loop, so the reported time is that of one row and not of a
  // parse.
  auto rows = online::BundleRows::parse(bundle_text(), online::OpponentCache::MAX_ROWS, 64);
  size_t next = 0;
  for (auto _ : state) {
    // A fresh index each time, so each lookup builds its row.
    if (next == rows->size()) {
      // Indexing 20 MB of text would swamp the cost of a single lookup, so the clock stands still
      // while the used-up index is replaced and next returns to the first row.
      state.PauseTiming();
      rows = online::BundleRows::parse(bundle_text(), online::OpponentCache::MAX_ROWS, 64);
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(&rows->at(next++));
  }
}
BENCHMARK(BM_BundleRowOnDemand);

// Adds user and system time over all threads of the process, the in-process server's included. For
// example, 1.25 s of user time and 0.5 s of system time give 1.75. The total counts from process
// start, so callers subtract two readings.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A server in this process on a free port with its data in a scratch folder.
struct BenchServer {
  // The process id keeps two runs at the same time apart. Benchmarks within one process share the
  // name, so each BenchServer must be gone before the next one starts.
  fs::path dir = fs::temp_directory_path() / ("kelvari_bench_bundles_" + std::to_string(::getpid()));
  std::unique_ptr<server::KelvariServer> srv;
  std::thread thread;
  explicit BenchServer(int64_t rows_per_round = 200) {
    // Starts from an empty folder, so records left by an earlier run under the same process id
    // cannot mix with the new ones.
    fs::remove_all(dir);
    server::ServerConfig config;
    config.port = 0;
    config.data_dir = dir;
    config.access_log = false;
    config.bundles.rebuild_seconds = 0;
    config.bundles.rows_per_round = rows_per_round;
    srv = std::make_unique<server::KelvariServer>(config);
    std::string error;
    if (!srv->open(error)) log_error("Bench", error);
    // run() occupies its thread until stop() is called, which leaves the benchmark's thread free
    // to act as the client.
    thread = std::thread([this] { srv->run(); });
  }
  ~BenchServer() {
    // The order matters: stop() lets run() return, join() waits for that, and only then is the
    // server destroyed and its folder deleted. Destroying a thread that is still joinable would
    // terminate the program.
    srv->stop();
    thread.join();
    srv.reset();
    fs::remove_all(dir);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(srv->port()); }
};

// Download in ranges, gzip decode, parse and store: the whole path of a 20 MB bundle.
void BM_BundleDownload20MB(benchmark::State& state) {
  BenchServer backend;
  // Places the prepared gzip bytes under the bundle's name directly, so no pool rows or rebuild
  // are needed before the download.
  backend.srv->bundles().put_encoded("casual_starter", bundle_gzip());
  online::BackendEndpoint::reset_for_tests({backend.url(), backend.url(), backend.url()});
  fs::path user = backend.dir / "user";
  // Puts the user data inside the server's scratch folder, so it is deleted together with that
  // folder when backend is destroyed.
  setenv("KELVARI_USER_DATA", user.c_str(), 1);
  HttpClient http;
  Scheduler scheduler;
  online::OpponentCache::configure(&http, &scheduler);
  auto host = std::make_shared<int>(0);
  double cpu = 0;
  for (auto _ : state) {
    // Every pass downloads the whole bundle: a stored copy and its tag would make it a 304.
    state.PauseTiming();
    online::OpponentCache::reset_for_tests();
    fs::remove_all(online::OpponentCache::cache_dir());
    state.ResumeTiming();
    const double cpu_before = process_cpu_seconds();
    auto task = online::OpponentCache::fetch({"casual_starter"}, host);
    // Frames come as fast as the sockets and the worker allow, but the main
    // thread sleeps between them as a game's does: a spinning loop would take
    // a core from the parse.
    while (!task.done()) {
      // The fetch shares this thread with the loop: the sockets are polled first, then the
      // scheduler's frame runs, until the task reports that it is done.
      http.wait(0.001);
      http.poll();
      scheduler.advance_frame(0.001);
    }
    // Covers the same span as the running clock and leaves out the cache clearing above. Ten
    // passes of 20 MiB that use 4 CPU seconds in total would report 50 MiB per CPU second.
    cpu += process_cpu_seconds() - cpu_before;
    if (task.result()["casual_starter"] != "updated") state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle_text().size()));
  // Every thread of the process (the server's too) over the JSON: the rate on one core.
  state.counters["MiB_per_cpu_s"] =
      static_cast<double>(state.iterations()) * static_cast<double>(bundle_text().size()) / (1 << 20) / cpu;
  // The cache was given the addresses of http and scheduler, which are locals here. They are taken
  // back before both go out of scope, and the environment variable is cleared for the benchmarks
  // that follow.
  online::OpponentCache::reset_for_tests();
  online::OpponentCache::configure(nullptr, nullptr);
  unsetenv("KELVARI_USER_DATA");
}
BENCHMARK(BM_BundleDownload20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BundleRebuild100kRows(benchmark::State& state) {
  BenchServer backend;
  const server::CollectionSpec* spec = backend.srv->schema().find("teams");
  std::mt19937 rng(7);
  // Filling happens once, before the timed loop, and in a single transaction, which spares a
  // commit for each of the 100,000 rows.
  backend.srv->store().transact([&](server::RecordStore& tx) {
    for (int i = 0; i < 100000; ++i) {
      Dict row = pool_row(rng, i);
      row["created"] = row["updated"] = "2026-01-01 00:00:00.000Z";
      row["owner"] = "";
      // Replaces the 1 to 20 of pool_row with 1 to 40, so each round holds 100,000 / 40 = 2500
      // rows, far more than the default rows_per_round of 200. The bot_ rows fall in rounds 1 and
      // 21.
      row["round"] = 1 + i % 40;
      if (tx.insert(*spec, row) != server::StoreStatus::OK) return server::StoreStatus::FAILED;
    }
    return server::StoreStatus::OK;
  });
  for (auto _ : state) {
    std::string error;
    if (!backend.srv->bundles().rebuild(error)) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BundleRebuild100kRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 128 KiB ranges of one bundle from 8 keep-alive clients. The clients run in
// this process too, so requests per CPU second undercounts the server's own.
void BM_BundleRangedRequests(benchmark::State& state) {
  BenchServer backend;
  backend.srv->bundles().put_encoded("casual_starter", bundle_gzip());
  const size_t total = bundle_gzip().size();
  for (auto _ : state) {
    std::atomic<int64_t> done{0};
    const double cpu_before = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", backend.srv->port());
        client.set_keep_alive(true);
        // Leaves the body as gzip bytes. A range from the middle of a gzip stream cannot be
        // decoded alone, and decoding would also add client work to the CPU time.
        client.set_decompress(false);
        // Spreads the clients over the bundle: client 3 starts at byte 393,216. The modulo keeps
        // the start inside a bundle shorter than that.
        size_t from = static_cast<size_t>(c) * 131072 % total;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
          // The end of an HTTP byte range is inclusive, hence the minus one: the first range is 0
          // to 131071. The last range is cut at total - 1, after which from wraps to 0.
          size_t to = std::min(total, from + 131072) - 1;
          auto res = client.Get(
              "/bundles/casual_starter.json",
              {{"Accept-Encoding", "gzip"}, {"Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to)}});
          // Counts only partial-content answers; a failed connection or any other status adds
          // nothing to the rate.
          if (res && res->status == 206) ++done;
          from = (to + 1) % total;
        }
      });
    // All clients must finish before the clocks and the counter are read. Requests begun just
    // before the two seconds ran out are then in the count, in the wall time and in the CPU time.
    for (auto& t : clients) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = process_cpu_seconds() - cpu_before;
    state.counters["req_per_s"] = static_cast<double>(done.load()) / wall;
    state.counters["req_per_cpu_s"] = static_cast<double>(done.load()) / cpu;
  }
}
BENCHMARK(BM_BundleRangedRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
