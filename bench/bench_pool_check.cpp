// The opponent pool's check on SQLite, the look for other servers' writes
// that the pool index's timer makes every second, over pools of 10,000 and
// 500,000 boards:
//   PoolCheckAlone/N          no other process writes the file (a server alone
//                             on its database, the usual case)
//   PoolCheckAfterElsewhere/N another store on the same file wrote one board
//                             before each check (outside the timed region)
// Compare the two pool sizes of each: a check whose cost grows with the pool
// takes a server's cores as its pool grows.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "server/auth_crypto.h"
#include "server/pool_index.h"
#include "server/record_api.h"
#include "server/schema.h"
#include "server/sqlite_store.h"

namespace {

using namespace kelvari;
namespace fs = std::filesystem;

Dict board(const std::string& now, int64_t i) {
  return Dict{{"id", server::random_id()},
              {"created", now},
              {"updated", now},
              {"user_id", "p_" + std::to_string(i % 997)},
              {"round", 1 + i % 20},
              {"mmr", 700 + (i * 53) % 900}};
}

// A database file of `rows` boards, removed with the object.
struct PoolFile {
  explicit PoolFile(int64_t rows) {
    set_console_log_level(LogLevel::ERROR);
    dir = fs::temp_directory_path() / ("kelvari_bench_pool_" + std::to_string(::getpid()) + "_" + std::to_string(rows));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "kelvari.db").string();
    std::string error;
    ok = schema.load(server::builtin_schema_text(), error);
    teams = schema.find("teams");
    server::SqliteStore store(path);
    ok = ok && teams && store.open(schema, error);
    constexpr int64_t UNIT = 5000;
    // Boards of years ago (the stamp begins with the year): only the boards
    // written during the benchmark are recent enough for a check to read again.
    std::string long_ago = server::RecordApi::timestamp_now();
    long_ago.replace(0, 4, "2020");
    for (int64_t done = 0; ok && done < rows; done += UNIT)
      ok = store.transact([&](server::RecordStore& unit) {
        for (int64_t i = done; i < std::min(rows, done + UNIT); ++i)
          if (auto s = unit.insert(*teams, board(long_ago, i)); s != server::StoreStatus::OK) return s;
        return server::StoreStatus::OK;
      }) == server::StoreStatus::OK;
    store.close();
  }
  ~PoolFile() { fs::remove_all(dir); }

  fs::path dir;
  std::string path;
  server::Schema schema;
  const server::CollectionSpec* teams = nullptr;
  bool ok = false;
};

server::PoolIndexSettings by_hand() {
  server::PoolIndexSettings settings;
  settings.collections = {"teams"};
  settings.refresh_ms = 0;  // checked by the benchmark
  settings.rebuild_seconds = 0;
  settings.row_cache_bytes = 0;
  return settings;
}

void run_checks(benchmark::State& state, bool elsewhere_writes) {
  const int64_t rows = state.range(0);
  PoolFile file(rows);
  std::string error;
  server::IndexedStore index(std::make_unique<server::SqliteStore>(file.path), by_hand());
  if (!file.ok || !index.open(file.schema, error)) {
    state.SkipWithError("the pool could not be built");
    return;
  }
  server::SqliteStore elsewhere(file.path);
  if (!elsewhere.open(file.schema, error)) {
    state.SkipWithError("the second store could not open the file");
    return;
  }
  int64_t written = rows;
  // The first check after a write elsewhere reads every board of the margin
  // before the newest stamp the index holds; the ones after it are timed.
  elsewhere.insert(*file.teams, board(server::RecordApi::timestamp_now(), written++));
  index.refresh(false);
  for (auto _ : state) {
    if (elsewhere_writes) {
      state.PauseTiming();
      elsewhere.insert(*file.teams, board(server::RecordApi::timestamp_now(), written++));
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(index.refresh(false));
  }
  state.counters["rows"] = static_cast<double>(index.indexed_rows("teams"));
  state.counters["whole_reads"] = static_cast<double>(index.whole_reads());
  elsewhere.close();
  index.close();
}

void BM_PoolCheckAlone(benchmark::State& state) { run_checks(state, false); }
void BM_PoolCheckAfterElsewhere(benchmark::State& state) { run_checks(state, true); }

BENCHMARK(BM_PoolCheckAlone)->Arg(10000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolCheckAfterElsewhere)->Arg(10000)->Arg(500000)->Unit(benchmark::kMicrosecond);

}  // namespace
