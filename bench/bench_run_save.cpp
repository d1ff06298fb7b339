// Writing and reading a full run save (after every saved action and at every
// round start), and reading an opponent board (every drawn opponent and every
// board of the ranked slate). The documents are the golden files of the save
// tests, over a small content tree with their species, items and trinkets.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"

namespace {

using kelvari::Dict;
namespace fs = std::filesystem;

// The path starts from this source file's own location, so the working directory doesn't matter,
// but the source tree must still be where it was compiled. A file that can't be opened gives an
// empty string, not an error.
std::string fixture_text(const std::string& name) {
  const fs::path path = fs::path(__FILE__).parent_path() / ".." / "tests" / "game" / "run" / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The content the golden files name, written once into a temporary folder.
class SaveBenchWorld {
 public:
  // The process id in the folder name keeps two runs at the same time from writing into, or
  // deleting, each other's tree.
  SaveBenchWorld() : _root(fs::temp_directory_path() / ("kelvari_bench_run_save_" + std::to_string(::getpid()))) {
    put("game/packs/species_packs.json", {{"version", 1}, {"packs", Dict::array()}});
    put("game/sets/starter.json", {{"kind", "set"}, {"id", "starter"}, {"name_key", "set.starter.name"}});
    for (const char* type : {"fire", "water"})
      put(std::string("game/monsters/type_data/") + type + ".json", {{"kind", "type"}, {"id", type}});
    for (const char* id : {"sparkit", "brookfin", "emberoo", "tidalune"})
      put(std::string("game/monsters/species_data/") + id + ".json",
          {{"kind", "species"},
           {"id", id},
           {"tier", 1},
           {"sets", {"starter"}},
           {"types", {"fire"}},
           {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 2}}})}});
    for (const char* id : {"berry", "whetstone"})
      put(std::string("game/items/") + id + ".json", {{"kind", "item"}, {"id", id}, {"tier", 1}});
    for (const char* id : {"tempo_charm", "metal_bat", "membership_card", "crown", "lantern"})
      put(std::string("game/trinkets/") + id + ".json",
          {{"kind", "trinket"}, {"id", id}, {"tier", 3}, {"sets", {"starter"}}});
    // Registered last, once every file is in the folder, so that a read from this root finds the
    // whole tree.
    kelvari::services().create<kelvari::GameDatabase>(_root);
  }
  ~SaveBenchWorld() {
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(_root, ignored);
  }

 private:
  void put(const std::string& relative, const Dict& value) {
    fs::create_directories((_root / relative).parent_path());
    kelvari::write_file_atomic(_root / relative, kelvari::to_json(value, 2));
  }
  fs::path _root;
};

// Built on the first call and shared by every benchmark here, so the files are written once per
// process; the folder goes when statics are destroyed at exit.
SaveBenchWorld& world() {
  static SaveBenchWorld w;
  return w;
}

void BM_RunSaveWriteFull(benchmark::State& state) {
  // The database has to be registered before a save that names its content is turned into a run.
  world();
  Dict doc;
  // Parsing and building the run happen once, before the loop; only turning the run into a Dict
  // and then into JSON text is timed.
  kelvari::parse_json(fixture_text("full_run_save.json"), doc);
  const kelvari::RunRef run = kelvari::RunData::from_dictionary(doc);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = kelvari::to_json(run->to_dictionary());
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RunSaveWriteFull);

// Each iteration starts from a fresh Dict and includes the destruction of both the document and
// the run at the end of the loop body. The caller has already read the file, so no disk access is
// timed.
void read_text_benchmark(benchmark::State& state, const std::string& text) {
  world();
  for (auto _ : state) {
    Dict doc;
    kelvari::parse_json(text, doc);
    kelvari::RunRef run = kelvari::RunData::from_dictionary(doc);
    benchmark::DoNotOptimize(run.get());
  }
  // Every iteration parses the same text, so the total is a plain product and needs no running sum
  // as in the write benchmark.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RunSaveReadFull(benchmark::State& state) { read_text_benchmark(state, fixture_text("full_run_save.json")); }
BENCHMARK(BM_RunSaveReadFull);

void BM_OpponentBoardRead(benchmark::State& state) { read_text_benchmark(state, fixture_text("opponent_form.json")); }
BENCHMARK(BM_OpponentBoardRead);

}  // namespace
