// Cost of the ranked and badge-case screens: filling the collection with 150
// skins, one frame of scrolling it (layout and drawing), and showing a full
// master leaderboard view.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/ranked/master_leaderboard.h"

namespace kelvari {
namespace {

// A content folder of 150 badge-case skins over the shipped pictures.
struct ManySkins {
  fs::path root;
  ManySkins() {
    // The process id in the name keeps two benchmark processes running at once from writing into,
    // or deleting, each other's folder.
    root = fs::temp_directory_path() / ("kelvari_bench_cases_" + std::to_string(::getpid()));
    fs::create_directories(root / "game/badge_cases/data");
    for (int i = 0; i < 150; ++i) {
      const std::string id = "bench_case_" + std::to_string(i);
      // All the skins share the same two pictures and differ in id, text keys and order; only skin
      // 0 is the default.
      const Dict skin{{"kind", "badge_case"},
                      {"id", id},
                      {"name_key", id},
                      {"description_key", id + ".hint"},
                      {"base_texture", "art/badge_cases/classic_base.png"},
                      {"lid_texture", "art/badge_cases/classic_lid.png"},
                      {"display_order", i},
                      {"is_default", i == 0}};
      write_file_atomic(root / "game/badge_cases/data" / (id + ".json"), to_json(skin));
    }
    // Services left by an earlier benchmark go first, then the database is created on the folder,
    // which must already hold all 150 files.
    services().reset();
    services().create<GameDatabase>(root);
  }
  ~ManySkins() {
    // The database goes before the folder it was created on. The error code overload reports a
    // failed removal there instead of throwing out of the destructor.
    services().reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Fills the same CollectionUI again in each iteration, so from the second one on the time includes
// replacing the 150 cards already there.
void BM_CollectionPopulate150(benchmark::State& state) {
  ManySkins skins;
  SceneTree tree;
  Gui gui(tree);
  auto* ui = tree.root().make_child<CollectionUI>();
  ui->set_visible(true);
  for (auto _ : state) {
    ui->populate();
    tree.advance_frame(1.0 / 60);  // the grid lays the new cards out
    benchmark::DoNotOptimize(ui->cards().size());
  }
}
BENCHMARK(BM_CollectionPopulate150)->Unit(benchmark::kMillisecond);

void BM_CollectionScrollFrame150(benchmark::State& state) {
  ManySkins skins;
  SceneTree tree;
  Gui gui(tree);
  auto* ui = tree.root().make_child<CollectionUI>();
  ui->populate();
  ui->play_show_animation();
  // Runs the first layout of the new cards outside the timed loop, which then measures scrolling
  // alone.
  tree.advance_frame(1.0 / 60);
  double offset = 0;
  for (auto _ : state) {
    // The test looks at the previous offset, so the position can pass 3000 by up to one step
    // before the next frame jumps back to 0.
    offset = offset > 3000 ? 0 : offset + CollectionUI::SCROLL_STEP;
    ui->scroll().set_scroll_vertical(offset);
    tree.advance_frame(1.0 / 60);
    DrawList list;
    SceneRenderer::draw(tree.root(), list, 0.0);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_CollectionScrollFrame150)->Unit(benchmark::kMicrosecond);

// Builds one fixed view before the loop and shows it again in each iteration, so the cost of
// making the Dicts is not timed. It uses no ManySkins, as the rows come entirely from the view.
void BM_LeaderboardShowFullView(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto* board = tree.root().make_child<MasterLeaderboardUI>();
  board->set_visible(true);
  Dict around = Dict::array(), top = Dict::array();
  for (int i = 0; i < 10; ++i) {
    // Ranks run from 40 to 49 with falling ratings. Row 4 is the player's own: rank 44 and rating
    // 2400 - 4 = 2396, the same values as the "me" record in the view below, so the two must be
    // changed together.
    around.push_back(Dict{{"rank", 40 + i},
                          {"name", "Player with a long name " + std::to_string(i)},
                          {"ranked_mmr", 2400 - i},
                          {"runs_won", 30},
                          {"games_played", 61},
                          {"me", i == 4}});
    // Ranks 1 to 10, none of them the player, who stands at 44.
    top.push_back(Dict{{"rank", 1 + i},
                       {"name", "Champion " + std::to_string(i)},
                       {"ranked_mmr", 3100 - i},
                       {"runs_won", 90},
                       {"games_played", 120},
                       {"me", false}});
  }
  const Dict view{{"me", Dict{{"rank", 44}, {"ranked_mmr", 2396}}}, {"around", around}, {"top", top}};
  for (auto _ : state) {
    board->show_view(view);
    tree.advance_frame(1.0 / 60);
    benchmark::DoNotOptimize(board->get_row_snapshot());
  }
}
BENCHMARK(BM_LeaderboardShowFullView)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
