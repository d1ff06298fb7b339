// The pooled effects in a busy fight: 400 effects in flight (numbers, buff
// words on moving and mirrored parents, heals, strikes, shields, swings and
// trinket floaters), new ones starting as others end. One frame is the update
// of every renderer (which records each shown item's commands) plus the build
// of the frame's draw list from them; warm frames should allocate nothing.

#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "engine/render/canvas.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/effects/effects_gallery.h"
#include "game/presentation/effects/effects_manager.h"

namespace {

using namespace kelvari;
using namespace kelvari::effects;

// Every shown effect item under `node`, replayed into the canvas (walked by index).
void draw_items(Node& node, Canvas& canvas) {
  for (size_t i = 0; i < node.child_count(); ++i) {
    Node* child = node.child(int(i));
    if (auto* item = node_cast<EffectItem>(child); item && item->visible()) {
      canvas.set_transform(item->global_transform());
      item->draw(canvas);
    }
    draw_items(*child, canvas);
  }
}

struct Fight {
  SceneTree tree;
  EffectsGallery* gallery;
  EffectsLoad load;
  DrawList list;

  explicit Fight(int total)
      : gallery(make_gallery(tree)),
        load({&gallery->damage(), &gallery->buff(), &gallery->heal(), &gallery->hit(), &gallery->shield(),
              &gallery->swing(), &gallery->trinkets()},
             *gallery, total) {
    for (int i = 0; i < 240; ++i) frame();
  }
  static EffectsGallery* make_gallery(SceneTree& tree) {
    auto* g = tree.root().make_child<EffectsGallery>();
    g->set_process(false);
    return g;
  }
  void frame() {
    load.top_up();
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    Canvas canvas(list);
    draw_items(*gallery, canvas);
  }
};

void BM_EffectsFrame(benchmark::State& state) {
  Fight fight(static_cast<int>(state.range(0)));
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    fight.frame();
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(fight.list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["in_flight"] = static_cast<double>(fight.load.in_flight());
  state.counters["triangles"] = static_cast<double>(fight.list.triangle_count());
}
BENCHMARK(BM_EffectsFrame)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

// The same frame drawn through the scene renderer, as the game's window draws
// the whole tree: its walk and sort are the engine's, for comparison.
void BM_EffectsFrameThroughSceneRenderer(benchmark::State& state) {
  Fight fight(400);
  DrawList list;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    fight.load.top_up();
    fight.tree.advance_frame(1.0 / 60.0);
    list.clear();
    SceneRenderer::draw(fight.tree.root(), list);
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EffectsFrameThroughSceneRenderer)->Unit(benchmark::kMicrosecond);

// The same fight through the effects service, all eight renderers at work:
// four fire flights and two start trails among the projectiles in the air.
struct ServiceFight {
  SceneTree tree;
  EffectsManager* manager;
  EffectsLoad load;
  DrawList list;

  ServiceFight()
      : manager(&install_effects_manager(tree)),
        load({&manager->damage_renderer(), &manager->buff_popup_renderer(), &manager->heal_renderer(),
              &manager->hit_renderer(), &manager->shield_renderer(), &manager->swing_renderer(),
              &manager->trinket_grant_renderer(), &manager->projectile_renderer()},
             *tree.root().make_child<Node2D>(), 400) {
    for (int i = 0; i < 240; ++i) frame();
  }
  void frame() {
    load.top_up();
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    Canvas canvas(list);
    draw_items(tree.root(), canvas);
  }
};

void BM_EffectsServiceFrame(benchmark::State& state) {
  ServiceFight fight;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = bench::thread_allocations();
    fight.frame();
    allocations += bench::thread_allocations() - before;
    benchmark::DoNotOptimize(fight.list.vertices.data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["in_flight"] = static_cast<double>(fight.load.in_flight());
  state.counters["flights"] = static_cast<double>(fight.manager->projectile_renderer().active().size());
  state.counters["triangles"] = static_cast<double>(fight.list.triangle_count());
}
BENCHMARK(BM_EffectsServiceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
