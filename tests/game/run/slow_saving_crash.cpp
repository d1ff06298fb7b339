// A child process saves the live run over and over and is killed at a random
// moment; whatever moment that was, the local save and its backup on disk are
// whole and the save loads as the run. The kill times come from a fixed seed,
// and the checks hold for every moment, so the outcome does not depend on the
// timing. Slow because every save waits for the disk twice.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/run/run_manager.h"
#include "game/storage/local_save_store.h"

namespace kelvari {
namespace {

// The gold of a whole save file, -1 when the file is missing or damaged.
int gold_in(const fs::path& path) {
  Dict d;
  if (!read_json_file(path, d) || !d.is_object()) return -1;
  return static_cast<int>(dict_int(d, "gold", -1));
}

TEST(SavingCrash, AProcessKilledWhileSavingLeavesASaveThatLoads) {
  const fs::path folder = user_data_dir() / "accounts" / "player";
  auto& store = static_cast<FileLocalSaveStore&>(services().provide<LocalSaveStore>(
      std::make_unique<FileLocalSaveStore>([folder] { return folder; }, [] { return std::string("u1"); })));
  RunManager& rm = services().create<RunManager>();
  rm.set_data(RunData::create_new());
  RunData& run = *rm.data();
  run.gold = 0;
  ASSERT_TRUE(rm.save_game());

  // One save's time on this disk, so that the kills spread over whole saves.
  const auto before = std::chrono::steady_clock::now();
  rm.save_game();
  const auto one_save =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
  const uint32_t spread = static_cast<uint32_t>(std::max<int64_t>(200, 4 * one_save.count()));

  // A write cut short leaves its temporary file behind; clearing them before
  // each child shows whether its kill landed inside a write.
  const fs::path temporaries[] = {store.save_path().string() + ".tmp", store.backup_path().string() + ".tmp"};
  auto write_cut_short = [&] {
    bool left = false;
    for (const fs::path& tmp : temporaries) left |= fs::exists(tmp);
    return left;
  };

  Pcg32 rng(20261231);
  int last_gold = 0;
  int saved_between_kills = 0;
  int kills_inside_a_write = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    for (const fs::path& tmp : temporaries) fs::remove(tmp);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int gold = last_gold + 1; gold < last_gold + 100000; ++gold) {
        run.gold = gold;
        rm.save_game();
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng.next_u32() % spread));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const int save_gold = gold_in(store.save_path());
    ASSERT_GE(save_gold, last_gold) << "damaged or older save, attempt " << attempt;
    if (fs::exists(store.backup_path())) {
      const int backup_gold = gold_in(store.backup_path());
      ASSERT_GE(backup_gold, 0) << "damaged backup, attempt " << attempt;
      ASSERT_LE(backup_gold, save_gold);
    }
    RunRef loaded = RunData::from_dictionary(store.read());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->run_id, run.run_id);
    EXPECT_EQ(loaded->gold, save_gold);
    saved_between_kills += save_gold > last_gold;
    kills_inside_a_write += write_cut_short();
    last_gold = save_gold;
  }
  // The children did save before dying, and some died in the middle of a
  // file write, which is the moment this test is about.
  EXPECT_GT(saved_between_kills, 0);
  EXPECT_GT(kills_inside_a_write, 0);
}

}  // namespace
}  // namespace kelvari
