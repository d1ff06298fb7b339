// Cost of the shared controls: refitting 50 shrinking labels after a language
// change, and one frame of a screen holding 50 idle shrinking labels, two
// health bars (one draining) and a speech box revealing its text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"

namespace kelvari {
namespace {

// Both benchmarks start from this list of fifty labels, each holding a translation key whose text
// exists in an English and a German table, the German one longer. The tables go into the shared
// Translation instance, while the labels belong to the tree passed in, so the returned pointers
// are good only as long as that tree keeps them. One frame runs before returning, which keeps the
// first layout out of the timed loops.
std::vector<AutoShrinkLabel*> add_labels(SceneTree& tree) {
  Dict en = Dict::object(), de = Dict::object();
  for (int i = 0; i < 50; ++i) {
    en["bench.label." + std::to_string(i)] = "Label number " + std::to_string(i);
    de["bench.label." + std::to_string(i)] = "Beschriftung mit der Nummer " + std::to_string(i);
  }
  Translation::instance().add_table("en", en);
  Translation::instance().add_table("de", de);
  std::vector<AutoShrinkLabel*> labels;
  for (int i = 0; i < 50; ++i) {
    auto* l = tree.root().make_child<AutoShrinkLabel>();
    l->set_text("bench.label." + std::to_string(i));
    l->set_rect({{0, 7.0 * i}, {90, 14}});
    labels.push_back(l);
  }
  tree.advance_frame(1.0 / 60);
  return labels;
}

void BM_CommonRefitAfterLanguageChange(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  auto labels = add_labels(tree);
  bool german = false;
  for (auto _ : state) {
    // Flipping first makes the opening iteration switch to German and the next back to English, so
    // no iteration sets the locale already in use.
    german = !german;
    Translation::instance().set_locale(german ? "de" : "en");
    tree.advance_frame(1.0 / 60);  // the labels refit in their frame
    benchmark::DoNotOptimize(labels.back()->fitted_size());
  }
  // The Translation instance outlives this benchmark, and an odd number of iterations would
  // otherwise leave German set for whatever runs next.
  Translation::instance().set_locale("en");
}
BENCHMARK(BM_CommonRefitAfterLanguageChange);

void BM_CommonScreenFrame(benchmark::State& state) {
  SceneTree tree;
  Gui gui(tree);
  add_labels(tree);
  HealthBar* bars[2];
  for (int i = 0; i < 2; ++i) {
    bars[i] = tree.root().make_child<HealthBar>();
    bars[i]->set_rect({{200, 20.0 + 20 * i}, {104, 12}});
    bars[i]->set_fill("", {2, 2}, {100, 8});
    bars[i]->set_values(100, 100);
  }
  auto* box = tree.root().make_child<DialogueBox>();
  // The speech is literal text, not a translation key.
  box->speech_label().set_auto_translate(false);
  const std::string speech(2000, 'a');
  box->display_text(speech);
  int frame = 0;
  for (auto _ : state) {
    // At 1/60 s a frame this comes round every two simulated seconds, first on frame 120. The bar
    // goes back to 100 before dropping to 40, because after the first round it already stands at
    // 40 and setting that alone would change nothing.
    if (++frame % 120 == 0) {
      bars[0]->set_values(100, 100);
      bars[0]->set_values(40, 100);
      box->display_text(speech);
    }
    tree.advance_frame(1.0 / 60);
    DrawList list;
    SceneRenderer::draw(tree.root(), list, 0.0);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_CommonScreenFrame);

}  // namespace
}  // namespace kelvari
