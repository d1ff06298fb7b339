// Cost of the description card on the shipped content with the real font
// stack: a refresh of the creature with the longest ability text, alone and
// fitted into a tight budget (the dex preview), reporting the measuring
// passes of the fit and the time per pass; and a 640x360 frame of a board
// with the hover card up, drawn through the GL renderer (run under xvfb-run
// for Mesa's llvmpipe), reporting the median and 99th percentile frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"
#include "engine/ui/widgets.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/services/signal_bus.h"

#include "bench_window.h"

namespace kelvari {
namespace {

struct CardWorld {
  CardWorld() {
    services().reset();
    Translation::instance().load();
    Translation::instance().set_locale("en");
    db = &services().create<GameDatabase>();
    services().create<SignalBus>();
    relay = &services().create<TooltipManager>();
    set_text_measurer(std::make_unique<FontMeasurer>());
  }
  ~CardWorld() {
    set_text_measurer(nullptr);
    Scheduler::main().cancel_all();
    services().reset();
  }
  // The creature whose card says the most.
  MonsterRef wordiest() const {
    MonsterRef best;
    size_t longest = 0;
    for (const SpeciesRef& species : db->get_all_species()) {
      MonsterRef m = MonsterInstance::create(species);
      if (!m->ability_instance) continue;
      const size_t length = m->ability_instance->get_description(*m).size();
      if (length > longest) {
        longest = length;
        best = m;
      }
    }
    return best;
  }
  GameDatabase* db = nullptr;
  TooltipManager* relay = nullptr;
};

// A card in a tree, showing the wordiest creature.
struct CardOnScreen {
  explicit CardOnScreen(benchmark::State& state) : creature(world.wordiest()) {
    card = tree.root().make_child<DescriptionBox>("Card");
    if (!creature) {
      state.SkipWithError("no species with an ability in the content");
      return;
    }
    card->refresh(creature);
  }
  explicit operator bool() const { return creature != nullptr; }
  CardWorld world;
  SceneTree tree;
  Gui gui{tree};
  DescriptionBox* card = nullptr;
  MonsterRef creature;
};

// Arguments: fitted (0: no budget, 1: a budget far below the card's size).
void BM_CardRefreshLongDescription(benchmark::State& state) {
  CardOnScreen screen(state);
  if (!screen) return;
  DescriptionBox* card = screen.card;
  const MonsterRef& creature = screen.creature;
  const double natural = card->combined_minimum_size().y;
  if (state.range(0) != 0) card->max_size = {DescriptionBox::WIDTH, natural * 0.6};
  for (auto _ : state) {
    card->refresh(creature);
    benchmark::DoNotOptimize(card->combined_minimum_size());
  }
  const int passes = card->last_fit_passes();
  state.counters["fit_passes"] = passes;
  state.counters["natural_height"] = natural;
  state.counters["fitted_height"] = card->combined_minimum_size().y;
  state.counters["description_chars"] = static_cast<double>(card->description_label().get_parsed_text().size());
  state.SetLabel(creature->data->id);
}
BENCHMARK(BM_CardRefreshLongDescription)->ArgName("fitted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One fitting pass: the card measured again after its description stepped down a size.
void BM_CardMeasuringPass(benchmark::State& state) {
  CardOnScreen screen(state);
  if (!screen) return;
  DescriptionBox* card = screen.card;
  RichTextLabel& text = card->description_label();
  int size = 10;
  for (auto _ : state) {
    size = size == 10 ? 9 : 10;
    text.add_theme_font_size_override("normal_font_size", size);
    text.update_minimum_size();
    benchmark::DoNotOptimize(card->combined_minimum_size());
  }
}
BENCHMARK(BM_CardMeasuringPass)->Unit(benchmark::kMicrosecond);

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A 640x360 frame: a backdrop, six board cards and the hover card with a long text up.
void BM_FrameWithTooltip(benchmark::State& state) {
  CardWorld world;
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  SceneTree tree;
  Gui gui(tree);
  auto* backdrop = tree.root().make_child<ColorRect>("Backdrop");
  backdrop->set_color(Color{0.1, 0.12, 0.18, 1});
  backdrop->set_size({640, 360});
  const MonsterRef creature = world.wordiest();
  if (!creature) {
    state.SkipWithError("no species with an ability in the content");
    return;
  }
  for (int i = 0; i < state.range(0); ++i) {
    auto* slot = tree.root().make_child<DescriptionBox>("Slot" + std::to_string(i));
    slot->set_position({10.0 + 104 * i, 250});
    slot->set_scale({0.6, 0.6});
    slot->refresh(MonsterInstance::create(creature->data));
  }
  auto* tooltip = tree.root().make_child<GameTooltip>();
  tree.advance_frame(1.0 / 60.0);
  world.relay->show_tooltip(creature);
  DrawList list;
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    SceneRenderer::draw(tree.root(), list, 0.0);
    window.draw(list, Color{0, 0, 0, 1});
    glFinish();
    ms.push_back(since_ms(start));
  }
  bench::report_frame_percentiles(state, ms);
  state.counters["tooltip_shown"] = tooltip->visible() ? 1 : 0;
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
}
BENCHMARK(BM_FrameWithTooltip)->ArgName("other_cards")->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
