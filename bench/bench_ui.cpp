// Cost of the interface toolkit: laying out a collection grid of 230 cards in
// a scroll container, routing pointer motion over a screen of 300 controls
// (hit test and hover), and fitting a label by shrinking its font with the
// real fonts, once per hover of the collection.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/input/input_event.h"
#include "engine/render/scene_renderer.h"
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
  const uint64_t sorts_before = Container::sort_count();
  for (auto _ : state) {
    wide = !wide;
    scroll->set_size({wide ? 420.0 : 400.0, 300});
    benchmark::DoNotOptimize(flow->line_count());
  }
  state.counters["layouts"] = benchmark::Counter(static_cast<double>(Container::sort_count() - sorts_before),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UiCollectionGridLayout);

// A list screen of 150 rows (name, figure and a button each) built from nothing,
// then scrolled a step a frame: the two costs a player feels on a long list.
// `read_back`: the builder reads each row's size as soon as it is added, which
// lays the list out again for every row (the cost of building without a queue).
void build_rows(VBoxContainer& list, int rows, bool read_back = false) {
  for (int i = 0; i < rows; ++i) {
    auto* row = list.make_child<HBoxContainer>();
    auto* name = row->make_child<Label>();
    name->set_auto_translate(false);
    name->set_text("Row " + std::to_string(i));
    name->set_h_size_flags(SIZE_EXPAND_FILL);
    auto* figure = row->make_child<Label>();
    figure->set_auto_translate(false);
    figure->set_text(std::to_string(i * 37));
    auto* open = row->make_child<Button>();
    open->set_auto_translate(false);
    open->set_text("Open");
    if (read_back) benchmark::DoNotOptimize(row->size());
  }
}

void build_list_bench(benchmark::State& state, int rows, bool read_back = false) {
  SceneTree tree;
  Gui gui(tree);
  auto* scroll = tree.root().make_child<ScrollContainer>("List");
  scroll->set_rect({0, 0, 640, 360});
  const uint64_t sorts_before = Container::sort_count();
  for (auto _ : state) {
    auto* list = scroll->make_child<VBoxContainer>("Rows");
    list->set_h_size_flags(SIZE_EXPAND_FILL);
    build_rows(*list, rows, read_back);
    tree.advance_frame(1.0 / 60.0);
    benchmark::DoNotOptimize(list->size().y);
    state.PauseTiming();
    scroll->remove_child(list);
    state.ResumeTiming();
  }
  // Container layouts run per build: the whole list should settle in a handful.
  state.counters["layouts"] = benchmark::Counter(static_cast<double>(Container::sort_count() - sorts_before),
                                                 benchmark::Counter::kAvgIterations);
}

void BM_UiListOf150RowsBuild(benchmark::State& state) { build_list_bench(state, 150); }
BENCHMARK(BM_UiListOf150RowsBuild)->Unit(benchmark::kMillisecond);

void BM_UiListOf600RowsBuild(benchmark::State& state) { build_list_bench(state, 600); }
BENCHMARK(BM_UiListOf600RowsBuild)->Unit(benchmark::kMillisecond);

// Twice the rows should cost about twice the time: the goal is at most 12 ms
// for 600 rows and 25 ms for 1,200 on the dev build's machine.
void BM_UiListOf1200RowsBuild(benchmark::State& state) { build_list_bench(state, 1200); }
BENCHMARK(BM_UiListOf1200RowsBuild)->Unit(benchmark::kMillisecond);

void BM_UiListOf150RowsBuildReadingEachRow(benchmark::State& state) { build_list_bench(state, 150, true); }
BENCHMARK(BM_UiListOf150RowsBuildReadingEachRow)->Unit(benchmark::kMillisecond);

void BM_UiListOf150RowsScrollFrame(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto* scroll = tree.root().make_child<ScrollContainer>("List");
  scroll->set_rect({0, 0, 640, 360});
  auto* list = scroll->make_child<VBoxContainer>("Rows");
  list->set_h_size_flags(SIZE_EXPAND_FILL);
  build_rows(*list, 150);
  tree.advance_frame(1.0 / 60.0);
  double y = 0;
  for (auto _ : state) {
    y = y > 2000 ? 0 : y + 24;
    scroll->set_scroll_vertical(y);
    tree.advance_frame(1.0 / 60.0);
    benchmark::DoNotOptimize(scroll->scroll_vertical());
  }
}
BENCHMARK(BM_UiListOf150RowsScrollFrame)->Unit(benchmark::kMicrosecond);

// What drawing the scrolled list costs before the GPU: the draw list of a frame.
void BM_UiListOf150RowsDrawList(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto* scroll = tree.root().make_child<ScrollContainer>("List");
  scroll->set_rect({0, 0, 640, 360});
  auto* list = scroll->make_child<VBoxContainer>("Rows");
  list->set_h_size_flags(SIZE_EXPAND_FILL);
  build_rows(*list, 150);
  scroll->set_scroll_vertical(1200);
  tree.advance_frame(1.0 / 60.0);
  DrawList draw_list;
  for (auto _ : state) {
    draw_list.clear();
    SceneRenderer::draw(tree.root(), draw_list, 0);
    benchmark::DoNotOptimize(draw_list);
  }
}
BENCHMARK(BM_UiListOf150RowsDrawList)->Unit(benchmark::kMicrosecond);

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
