// Once warm, a frame of a busy fight (hundreds of effects, new ones starting
// as others end, buff words on moving and mirrored parents) makes no heap
// allocation: every item, entry, shaped text and command slot is reused.
// Counted with a hook of this program's own around operator new, armed only
// for the frames measured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/render/canvas.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/effects/effects_gallery.h"
#include "game/presentation/effects/effects_manager.h"

namespace {
thread_local bool t_counting = false;
thread_local uint64_t t_counted = 0;
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (t_counting) ++t_counted;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kelvari::effects::test {
namespace {

// A bare tree: the screen harness's interface walks the whole tree every frame
// on its own account, which is not the effects' doing.
// The frame's drawing of every shown item, replayed into one list as the
// renderer would (walked by index: a copy of a child list would allocate).
void draw_effects(Node& node, Canvas& canvas) {
  for (size_t i = 0; i < node.child_count(); ++i) {
    Node* child = node.child(int(i));
    if (auto* item = node_cast<EffectItem>(child); item && item->visible()) {
      canvas.set_transform(item->global_transform());
      item->draw(canvas);
    }
    draw_effects(*child, canvas);
  }
}

class EffectAllocations : public ::testing::Test {
 protected:
  SceneTree tree;
};

TEST_F(EffectAllocations, AWarmFrameOfFourHundredEffectsAllocatesNothing) {
  auto* gallery = tree.root().make_child<EffectsGallery>();
  gallery->set_process(false);  // no loop of its own: the load drives the renderers
  EffectsLoad load({&gallery->damage(), &gallery->buff(), &gallery->heal(), &gallery->hit(), &gallery->shield(),
                    &gallery->swing(), &gallery->trinkets()},
                   *gallery, 400);
  DrawList list;
  Canvas canvas(list);
  size_t started = 0;
  auto frame = [&] {
    load.top_up();
    started = load.in_flight();
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    draw_effects(*gallery, canvas);
  };
  for (int i = 0; i < 240; ++i) frame();  // four seconds: every pool and list at its largest
  EXPECT_GE(started, 400u);
  EXPECT_GT(list.triangle_count(), 400u);
  t_counted = 0;
  t_counting = true;
  for (int i = 0; i < 120; ++i) frame();
  t_counting = false;
  EXPECT_EQ(t_counted, 0u) << "allocations in 120 warm frames";
}

TEST_F(EffectAllocations, AWarmFrameThroughTheServiceWithFlightsAllocatesNothing) {
  EffectsManager& m = install_effects_manager(tree);
  auto* movers = tree.root().make_child<Node2D>();
  EffectsLoad load({&m.damage_renderer(), &m.buff_popup_renderer(), &m.heal_renderer(), &m.hit_renderer(),
                    &m.shield_renderer(), &m.swing_renderer(), &m.trinket_grant_renderer(), &m.projectile_renderer()},
                   *movers, 400);
  DrawList list;
  Canvas canvas(list);
  auto frame = [&] {
    load.top_up();
    tree.advance_frame(1.0 / 60.0);
    list.clear();
    draw_effects(tree.root(), canvas);
  };
  for (int i = 0; i < 240; ++i) frame();
  EXPECT_GE(m.projectile_renderer().active().size(), size_t(EffectsLoad::FLIGHTS));
  t_counted = 0;
  t_counting = true;
  for (int i = 0; i < 120; ++i) frame();
  t_counting = false;
  EXPECT_EQ(t_counted, 0u) << "allocations in 120 warm frames";
}

}  // namespace
}  // namespace kelvari::effects::test
