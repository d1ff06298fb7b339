// Cost of the interface toolkit: laying out a collection grid of 230 cards in
// a scroll container, routing pointer motion over a screen of 300 controls
// (hit test and hover), and fitting a label by shrinking its font with the
// real fonts, once per hover of the collection.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {
namespace {

void BM_UiCollectionGridLayout(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto* scroll = tree.root().make_child<ScrollContainer>("Dex");
  scroll->set_rect({0, 0, 400, 300});
  auto* flow = scroll->make_child<HFlowContainer>("Grid");
  flow->set_h_size_flags(SIZE_EXPAND_FILL);
  for (int i = 0; i < 230; ++i) {
    auto* card = flow->make_child<PanelContainer>();
    auto* label = std::make_unique<Label>("Kelvari " + std::to_string(i)).release();
    label->set_auto_translate(false);
    card->add_child(std::unique_ptr<Label>(label));
    card->set_custom_minimum_size({40, 48});
  }
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    scroll->set_size({wide ? 420.0 : 400.0, 300});
    benchmark::DoNotOptimize(flow->line_count());
  }
}
BENCHMARK(BM_UiCollectionGridLayout);

void BM_UiPointerMotion(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto* screen = tree.root().make_child<Control>("Screen");
  screen->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  for (int i = 0; i < 300; ++i) {
    auto* b = screen->make_child<Button>();
    b->set_rect({static_cast<double>((i % 20) * 32), static_cast<double>((i / 20) * 24), 30, 22});
  }
  double x = 0;
  for (auto _ : state) {
    x = x >= 639 ? 0 : x + 7;
    benchmark::DoNotOptimize(gui.push_input(InputEvent::mouse_motion({x, 180}, {7, 0})));
  }
}
BENCHMARK(BM_UiPointerMotion);

void BM_UiLabelShrinkToFit(benchmark::State& state) {
  set_text_measurer(std::make_unique<FontMeasurer>());
  SceneTree tree;
  auto* label = tree.root().make_child<Label>();
  label->set_auto_translate(false);
  label->set_autowrap(true);
  label->set_auto_shrink(true);
  label->set_min_font_size(9);
  label->set_text("Deals 12 damage to the creature in front, then gains 4 shield for each ally of the same type.");
  label->set_rect({0, 0, 160, 40});
  for (auto _ : state) benchmark::DoNotOptimize(label->effective_font_size());
  set_text_measurer(nullptr);
}
BENCHMARK(BM_UiLabelShrinkToFit);

}  // namespace
}  // namespace kelvari
