// The shop's hot paths: a full shelf roll (every reroll, every round's first
// shop) and a buy-merge sequence (three copies bought one after another, the
// third merging the first two), over a written world of thirty species in five
// tiers and a dozen items, at a shop rank where every tier can come up.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace {

using kelvari::Dict;
namespace fs = std::filesystem;

// Builds a throwaway data tree on disk, starts one offline run over it, and times the shop against
// that run. The constructor writes JSON first and only then creates the services, so the database
// is handed a root that is already complete. Both benchmarks reach the same world, and so the same
// run data, through one accessor; what one changes in the run stays for the other, and each makes
// its own shop over it.
class ShopBenchWorld {
 public:
  // The process id in the directory name keeps two bench processes running at once from writing
  // into, or deleting, each other's tree.
  ShopBenchWorld() : _root(fs::temp_directory_path() / ("kelvari_bench_shop_" + std::to_string(::getpid()))) {
    put("game/packs/species_packs.json", {{"version", 1}, {"packs", Dict::array()}});
    put("game/sets/starter.json", {{"kind", "set"}, {"id", "starter"}, {"name_key", "set.starter.name"}});
    put("game/monsters/type_data/fire.json", {{"kind", "type"}, {"id", "fire"}});
    for (int tier = 1; tier <= 5; ++tier)
      for (int n = 0; n < 6; ++n) {
        const std::string id = "sp_t" + std::to_string(tier) + "_" + std::to_string(n);
        put("game/monsters/species_data/" + id + ".json",
            {{"kind", "species"},
             {"id", id},
             {"tier", tier},
             {"cost", 3 * tier},
             {"sets", {"starter"}},
             {"types", {"fire"}},
             {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 2}}})}});
      }
    for (int n = 0; n < 12; ++n) {
      const std::string id = "it_" + std::to_string(n);
      // Tiers wrap: n = 4 gives tier 5 and n = 5 gives tier 1 again, so twelve items put three in
      // tiers 1 and 2 and two in the others.
      put("game/items/" + id + ".json", {{"kind", "item"}, {"id", id}, {"tier", 1 + n % 5}, {"cost", 4}});
    }
    kelvari::services().create<kelvari::GameDatabase>(_root);
    kelvari::services().create<kelvari::SignalBus>();
    _manager = &kelvari::services().create<kelvari::RunManager>();
    _manager->set_session_online(false);
    _manager->start_new_run(false, "starter");
  }
  ~ShopBenchWorld() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which matters inside a
    // destructor.
    fs::remove_all(_root, ignored);
  }

  kelvari::RunManager& manager() { return *_manager; }

 private:
  void put(const std::string& relative, const Dict& value) {
    fs::create_directories((_root / relative).parent_path());
    kelvari::write_file_atomic(_root / relative, kelvari::to_json(value, 2));
  }
  fs::path _root;
  kelvari::RunManager* _manager = nullptr;
};

ShopBenchWorld& world() {
  // Built on the first call, outside the timed loops, and kept until the process exits.
  static ShopBenchWorld w;
  return w;
}

void BM_ShopFullRoll(benchmark::State& state) {
  kelvari::RunManager& manager = world().manager();
  kelvari::RunData& run = *manager.data();
  run.shop_rank = 10;
  kelvari::ShopManager shop(manager.data());
  shop.setup(run.seeds().current_seed);
  for (auto _ : state) {
    shop._reroll_internal(false);
    benchmark::DoNotOptimize(shop.current_shop_items.data());
  }
  // Drops work still queued on the shared scheduler so it cannot run during a later benchmark.
  kelvari::Scheduler::main().cancel_all();
}
BENCHMARK(BM_ShopFullRoll);

void BM_ShopBuyMergeSequence(benchmark::State& state) {
  kelvari::RunManager& manager = world().manager();
  kelvari::RunData& run = *manager.data();
  const kelvari::SpeciesRef species = kelvari::GameDatabase::get().get_species_by_id("sp_t1_0");
  kelvari::ShopManager shop(manager.data());
  shop.setup(run.seeds().current_seed);
  for (auto _ : state) {
    // Each pass starts from an empty board; otherwise the merged monster of the pass before would
    // still hold a place. Gold is refilled for the same reason, against three copies written at
    // cost 3 each.
    run.team.assign(kelvari::RunData::TEAM_SIZE, nullptr);
    run.bench.assign(kelvari::RunData::BENCH_SIZE, nullptr);
    run.overflow.clear();
    run.gold = 100;
    // Overwrites the first three slots with the same species, so the merge does not depend on the
    // roll.
    for (int slot = 0; slot < 3; ++slot)
      shop.current_shop_items[static_cast<size_t>(slot)] = kelvari::MonsterInstance::create(species);
    for (int slot = 0; slot < 3; ++slot) {
      benchmark::DoNotOptimize(shop.handle_slot_click(slot));
      // Past the purchase lockout on the simulated clock; deferred saves run here.
      kelvari::Scheduler::main().run_for(kelvari::ShopManager::PURCHASE_LOCKOUT_SEC + 0.05, 1);
    }
    kelvari::Scheduler::main().run_for(kelvari::RunManager::MERGE_CASCADE_WAIT + 0.1, 2);
  }
  int on_board = 0;
  for (const kelvari::MonsterRef& m : run.team) on_board += m ? 1 : 0;
  // Checks the last pass only, as each pass clears the team: exactly one monster, in slot 0, at
  // level 2.
  if (on_board != 1 || !run.team[0] || run.team[0]->level != 2) state.SkipWithError("the three copies did not merge");
  kelvari::Scheduler::main().cancel_all();
}
BENCHMARK(BM_ShopBuyMergeSequence);

}  // namespace
