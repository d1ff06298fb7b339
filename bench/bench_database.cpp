// Start-up cost of the game database: loading the shipped content folder, and
// a generated folder the size of the finished game (about 300 species, 120
// trinkets, 80 items, 40 trainers, 60 events), so the figure stays meaningful
// while the shipped content is still small.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/model/species_packs.h"

namespace {

using kelvari::Dict;
namespace fs = kelvari::fs;

// prefix + number, built so that GCC 12's -Wrestrict false alarm on
// "literal" + std::string at -O3 stays quiet.
std::string numbered(std::string prefix, int n) {
  prefix += std::to_string(n);
  return prefix;
}

// The record's path may name folders that don't exist yet, so they are made first; rel is always
// taken relative to root.
void put(const fs::path& root, const std::string& rel, const Dict& record) {
  fs::create_directories((root / rel).parent_path());
  kelvari::write_file_atomic(root / rel, kelvari::to_json(record, 2));
}

// A content folder of full-game size, written once per process.
const fs::path& full_size_content() {
  // The static is filled on the first call and reused after that, so later runs of the benchmark
  // read the same folder instead of writing several hundred files again.
  static const fs::path root = [] {
    // The process id in the name keeps two benchmark processes running at once out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("kelvari_bench_content_" + std::to_string(::getpid()));
    // Ids are reused by the system, so files left under the same name are cleared first; otherwise
    // old records would mix with the new ones.
    fs::remove_all(dir);
    for (const char* set : {"starter", "harune"})
      put(dir, std::string("game/sets/") + set + ".json", Dict{{"kind", "set"}, {"id", set}, {"name_key", "set.x"}});
    for (const char* type : {"water", "bug", "fire", "electric", "toxic", "grass", "all", "null"})
      put(dir, std::string("game/monsters/type_data/") + type + ".json",
          Dict{{"kind", "type"}, {"id", type}, {"name_key", "type.x"}, {"text_color", "#336699"}});
    // Tier and set both follow from i, so odd numbers land in harune with even tiers and even
    // numbers in starter with odd tiers, 50 species per tier. For example, i = 7 gives tier 2 in
    // harune, at set_harune/t2_species_7/species_7.json, with damage 3 and shield 1.
    for (int i = 0; i < 300; ++i) {
      const std::string id = "species_" + std::to_string(i);
      const int tier = 1 + i % 6;
      const Dict block = {{"cooldown", 4.5}, {"cast_ct", 1}, {"damage", 3 + i % 7}, {"shield", i % 3}};
      put(dir,
          "game/monsters/species_data/set_" + std::string(i % 2 ? "harune" : "starter") + "/t" + std::to_string(tier) +
              "_" + id + "/" + id + ".json",
          Dict{{"kind", "species"},
               {"id", id},
               {"name_key", "monster.name.x"},
               {"tier", tier},
               {"cost", 3},
               {"sets", {i % 2 ? "harune" : "starter"}},
               {"types", {"fire", "water"}},
               {"stats", Dict::array({block, block, block, block})},
               {"shiny_data", Dict{{"texture", "art/x.png"}, {"stats", Dict::array({block})}}}});
    }
    for (int i = 0; i < 120; ++i)
      put(dir, "game/trinkets/t" + std::to_string(1 + i % 6) + "_trinket_" + std::to_string(i) + ".json",
          Dict{{"kind", "trinket"},
               {"id", "trinket_" + std::to_string(i)},
               {"tier", 1 + i % 6},
               {"sets", {"starter"}},
               {"name_key", "trinket.x"},
               {"passive_script", "x"}});
    // 80 does not divide by 6, so tiers 1 and 2 get 14 items and the other four 13.
    for (int i = 0; i < 80; ++i)
      put(dir, "game/items/t" + std::to_string(1 + i % 6) + "_item_" + std::to_string(i) + ".json",
          Dict{{"kind", "item"}, {"id", "item_" + std::to_string(i)}, {"tier", 1 + i % 6}, {"cost", 3}});
    for (int i = 0; i < 40; ++i)
      put(dir, "game/trainers/trainer_" + std::to_string(i) + ".json",
          Dict{{"kind", "trainer"},
               {"id", "trainer_" + std::to_string(i)},
               {"sets", {"starter", "harune"}},
               {"mugshot_center", {60, 40}}});
    for (int i = 0; i < 60; ++i)
      put(dir, "game/events/data/event_" + std::to_string(i) + ".json",
          Dict{{"kind", "event"},
               {"id", "event_" + std::to_string(i)},
               {"tier", 1 + i % 4},
               {"sets", {"starter"}},
               {"options", Dict::array({Dict{{"option_script", "x"}, {"settings", {{"gold", 3}}}}})}});
    // These two kinds get a folder but no records.
    for (const char* folder : {"game/monsters/keywords", "game/badge_cases/data"}) fs::create_directories(dir / folder);
    Dict packs = Dict::array();
    // The steps of 0, 2 and 4 keep every species number even, so each pack holds only starter
    // species, like its own set. Pack 1 holds species 6, 8 and 10, of tiers 1, 3 and 5; the last
    // pack ends at species 178, well inside the 300 written above.
    for (int i = 0; i < 30; ++i)
      packs.push_back({{"id", "pack_" + std::to_string(i)},
                       {"set", "starter"},
                       {"species",
                        {"species_" + std::to_string(i * 6), "species_" + std::to_string(i * 6 + 2),
                         "species_" + std::to_string(i * 6 + 4)}}});
    put(dir, "game/packs/species_packs.json", Dict{{"version", 1}, {"packs", packs}});
    return dir;
  }();
  return root;
}

void load(benchmark::State& state, const fs::path& root) {
  kelvari::LogCapture quiet;
  size_t records = 0;
  for (auto _ : state) {
    // Drops what the previous load logged, so the capture does not grow with the number of
    // iterations.
    quiet.clear();
    // The database is built and destroyed inside the loop body, so the figure covers both.
    const kelvari::GameDatabase db(root);
    // Packs are left out of this sum. The generated folder holds 610 records of the counted kinds,
    // so a lower counter there means some were not taken in.
    records = db.species_db.size() + db.items_db.size() + db.trinkets_db.size() + db.trainers_db.size() +
              db.events_db.size() + db.sets_db.size() + db.type_db.size() + db.keywords_db.size() +
              db.badge_cases_db.size();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
}

}  // namespace

static void BM_LoadShippedContent(benchmark::State& state) { load(state, kelvari::content_dir()); }
BENCHMARK(BM_LoadShippedContent)->Unit(benchmark::kMillisecond);

// The folder is an argument, so it is written before load starts its timed loop.
static void BM_LoadFullSizeContent(benchmark::State& state) { load(state, full_size_content()); }
BENCHMARK(BM_LoadFullSizeContent)->Unit(benchmark::kMillisecond);

static void BM_PickThreeSmuggledPacks(benchmark::State& state) {
  std::vector<kelvari::SpeciesPackPtr> candidates;
  for (int i = 0; i < 40; ++i) {
    auto pack = std::make_shared<kelvari::SpeciesPack>();
    pack->id = numbered("p", i);
    for (int k = 0; k < 3; ++k) pack->species_ids.push_back(numbered("s", i * 3 + k));
    // The two tiers are always different, being 2 apart modulo 5, and the counts add up to the
    // pack's three species. For i = 4 that is two of tier 5 and one of tier 2.
    pack->tier_counts = {{1 + i % 5, 2}, {1 + (i + 2) % 5, 1}};
    candidates.push_back(pack);
  }
  // The counts add up to 9, as many species as three packs hold.
  const std::map<int, int> target = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};
  uint64_t seed = 0;
  for (auto _ : state) {
    // A new seed per iteration spreads the figure over many random sequences, and starting from 0
    // makes every run go through the same ones.
    kelvari::Pcg32 rng(seed++);
    benchmark::DoNotOptimize(kelvari::SpeciesPacks::pick_packs(candidates, 3, &rng, {}, target));
  }
}
BENCHMARK(BM_PickThreeSmuggledPacks)->Unit(benchmark::kMicrosecond);
