// Cost of the dex over the shipped content: listing the largest set tab with
// its focus wiring (one relisting and the frame that lays it out), and a hover
// that moves the selection, rebuilding and fitting the preview card.

#include <benchmark/benchmark.h>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_ui.h"

namespace kelvari {
namespace {

struct DexBench {
  SceneTree tree;
  Gui gui{tree};
  DexUI* dex = nullptr;
  DexBench() {
    services().reset();
    services().create<GameDatabase>(content_dir());
    dex = tree.root().make_child<DexUI>();
    tree.advance_frame(1.0 / 60);
    dex->populate();
    dex->play_show_animation();
    tree.advance_frame(1.0 / 60);
  }
  ~DexBench() {
    tree.root().remove_child(dex);
    services().reset();
  }
  // Presses the set tab with the most creatures; answers another tab to switch away to.
  Button* largest_tab(Button** other) {
    Button* best = nullptr;
    size_t most = 0;
    for (Button* tab : dex->set_tabs()) {
      tab->activate();
      tree.advance_frame(1.0 / 60);
      if (dex->entries().size() > most) {
        most = dex->entries().size();
        best = tab;
      }
    }
    *other = dex->set_tabs().front() == best ? dex->set_tabs().back() : dex->set_tabs().front();
    return best;
  }
};

void BM_DexListLargestSetTab(benchmark::State& state) {
  DexBench b;
  Button* other = nullptr;
  Button* largest = b.largest_tab(&other);
  for (auto _ : state) {
    state.PauseTiming();
    other->activate();
    b.tree.advance_frame(1.0 / 60);
    state.ResumeTiming();
    largest->activate();
    b.tree.advance_frame(1.0 / 60);  // lays the grid out and wires its focus
    benchmark::DoNotOptimize(b.dex->entries().size());
  }
  state.counters["entries"] = static_cast<double>(b.dex->entries().size());
}
BENCHMARK(BM_DexListLargestSetTab)->Unit(benchmark::kMillisecond);

void BM_DexHoverPreview(benchmark::State& state) {
  DexBench b;
  const std::vector<DexEntryBase*> entries = b.dex->entries();
  size_t i = 0;
  for (auto _ : state) {
    i = (i + 1) % entries.size();
    entries[i]->entry_hovered.emit(entries[i]);
    b.tree.advance_frame(1.0 / 60);
    benchmark::DoNotOptimize(b.dex->selected_entry());
  }
}
BENCHMARK(BM_DexHoverPreview)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
