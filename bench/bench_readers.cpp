// The cost of one key in objects of 10,000 to 1,000,000 keys, for every reader
// that builds ordered objects from outside text: the library's parse, the
// bounded reader, the settings file format, a translation table and the
// bounded copy. Items are keys, so items per second stay level across the
// range when an insert costs the same in a small object as in a large one.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/config_file.h"
#include "engine/core/dict.h"
#include "engine/core/dict_limits.h"
#include "engine/core/json_reader.h"
#include "engine/core/translation.h"

namespace {

using kelvari::Dict;

std::string json_object_of(int64_t keys) {
  std::string text = "{";
  for (int64_t i = 0; i < keys; ++i) text += (i ? ",\"key_" : "\"key_") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

std::string settings_text_of(int64_t keys) {
  std::string text = "[game]\n\n";
  for (int64_t i = 0; i < keys; ++i) text += "key_" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  return text;
}

Dict table_of(int64_t keys) {
  Dict table = Dict::object();
  for (int64_t i = 0; i < keys; ++i) table["key_" + std::to_string(i)] = "text " + std::to_string(i);
  return table;
}

void per_key(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * state.range(0)); }

void BM_KeysLibraryParse(benchmark::State& state) {
  const std::string text = json_object_of(state.range(0));
  for (auto _ : state) {
    Dict doc = Dict::parse(text, nullptr, false);
    benchmark::DoNotOptimize(doc);
  }
  per_key(state);
}

void BM_KeysBoundedReader(benchmark::State& state) {
  const std::string text = json_object_of(state.range(0));
  kelvari::JsonLimits limits;
  limits.max_keys = size_t{1} << 21;
  for (auto _ : state) {
    Dict doc;
    if (!kelvari::read_json_bounded(text, doc, limits)) state.SkipWithError("the object did not parse");
    benchmark::DoNotOptimize(doc);
  }
  per_key(state);
}

void BM_KeysConfigFile(benchmark::State& state) {
  const std::string text = settings_text_of(state.range(0));
  for (auto _ : state) {
    kelvari::ConfigFile file;
    if (!file.parse(text)) state.SkipWithError("the file did not parse");
    benchmark::DoNotOptimize(file);
  }
  per_key(state);
}

void BM_KeysTranslationTable(benchmark::State& state) {
  const Dict table = table_of(state.range(0));
  for (auto _ : state) {
    kelvari::Translation translation;
    translation.add_table("en", table);
    benchmark::DoNotOptimize(translation);
  }
  per_key(state);
}

void BM_KeysBoundedCopy(benchmark::State& state) {
  const Dict table = table_of(state.range(0));
  kelvari::DictLimits limits;
  limits.max_nodes = int64_t{1} << 22;
  for (auto _ : state) {
    Dict copy = kelvari::bounded_copy(table, limits);
    benchmark::DoNotOptimize(copy);
  }
  per_key(state);
}

#define KELVARI_KEY_RANGE RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_KeysLibraryParse)->KELVARI_KEY_RANGE;
BENCHMARK(BM_KeysBoundedReader)->KELVARI_KEY_RANGE;
BENCHMARK(BM_KeysConfigFile)->KELVARI_KEY_RANGE;
BENCHMARK(BM_KeysTranslationTable)->KELVARI_KEY_RANGE;
BENCHMARK(BM_KeysBoundedCopy)->KELVARI_KEY_RANGE;

}  // namespace
