// The bounded JSON reader against the plain library parse it replaced (a
// nesting scan, then the library's own document builder), on the documents
// the game reads from outside: a run save of 1 MB (a ranked slate of boards
// in it), a pool of boards of 1 MB, and objects of many keys, where the
// library's insert grew quadratic until the ordered object kept an index
// (bench_readers.cpp follows the cost of a key up to a million of them).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/json_reader.h"

namespace {

using kelvari::Dict;
namespace fs = std::filesystem;

constexpr size_t MEGABYTE = size_t{1} << 20;

std::string fixture_text(const std::string& name) {
  const fs::path path = fs::path(__FILE__).parent_path() / ".." / "tests" / "game" / "run" / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parse every reader used before: refuse deep nesting, then the library's
// own document builder.
bool library_parse(const std::string& text, Dict& out) {
  if (!kelvari::json_nesting_within(text, kelvari::MAX_JSON_DEPTH)) return false;
  out = Dict::parse(text.begin(), text.end(), nullptr, false);
  return !out.is_discarded();
}

// A run save grown to 1 MB by its ranked slate: round number -> opponent board.
const std::string& megabyte_run_save() {
  static const std::string text = [] {
    Dict save = Dict::parse(fixture_text("full_run_save.json"));
    const Dict board = Dict::parse(fixture_text("opponent_form.json"));
    Dict slate = Dict::object();
    for (int round = 1; kelvari::to_json(save).size() + kelvari::to_json(slate).size() < MEGABYTE; ++round)
      slate[std::to_string(round)] = board;
    save["prefetched_slate"] = std::move(slate);
    return kelvari::to_json(save);
  }();
  return text;
}

// A pool of boards as the opponent cache keeps them: a list of 1 MB.
const std::string& megabyte_board_pool() {
  static const std::string text = [] {
    const Dict board = Dict::parse(fixture_text("opponent_form.json"));
    const size_t one = kelvari::to_json(board).size() + 1;
    Dict pool = Dict::array();
    for (size_t bytes = 0; bytes < MEGABYTE; bytes += one) pool.push_back(board);
    return kelvari::to_json(pool);
  }();
  return text;
}

std::string object_of_keys(int64_t n) {
  std::string text = "{";
  for (int64_t i = 0; i < n; ++i) text += (i ? ",\"key_" : "\"key_") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

template <bool Bounded>
void parse_benchmark(benchmark::State& state, const std::string& text, const kelvari::JsonLimits& limits) {
  for (auto _ : state) {
    Dict doc;
    const bool ok = Bounded ? kelvari::read_json_bounded(text, doc, limits) : library_parse(text, doc);
    if (!ok) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonRunSave1MbLibrary(benchmark::State& state) { parse_benchmark<false>(state, megabyte_run_save(), {}); }
void BM_JsonRunSave1MbBounded(benchmark::State& state) {
  parse_benchmark<true>(state, megabyte_run_save(), kelvari::JsonLimits::run_save());
}
void BM_JsonBoardPool1MbLibrary(benchmark::State& state) { parse_benchmark<false>(state, megabyte_board_pool(), {}); }
void BM_JsonBoardPool1MbBounded(benchmark::State& state) {
  parse_benchmark<true>(state, megabyte_board_pool(), kelvari::JsonLimits::server_body());
}
void BM_JsonManyKeysLibrary(benchmark::State& state) {
  parse_benchmark<false>(state, object_of_keys(state.range(0)), {});
}
void BM_JsonManyKeysBounded(benchmark::State& state) {
  parse_benchmark<true>(state, object_of_keys(state.range(0)), {});
}

BENCHMARK(BM_JsonRunSave1MbLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRunSave1MbBounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonBoardPool1MbLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonBoardPool1MbBounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonManyKeysLibrary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonManyKeysBounded)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
