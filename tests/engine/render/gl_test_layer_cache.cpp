// A background layer kept in a render target must show exactly what drawing it shows,
// frame after frame, and must be drawn again the frame anything in it changes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;

constexpr Color CLEAR{0.2, 0.1, 0.3, 1};

// Neighbouring texels differ, so a copy shifted by one texel cannot pass for the original. The
// casts wrap at 256: at x = 63 with seed 0, red is 441 - 256 = 185. The seed moves red alone, so
// seeds 0 and 90 give pictures that differ at every texel.
Image detailed_picture(int w, int h, int seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set_pixel(
          x, y,
          Rgba8{static_cast<uint8_t>(x * 7 + seed), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y), 255});
  return img;
}

::testing::AssertionResult same_pixels(const Image& a, const Image& b) {
  // The sizes go first because the loops below run over a's bounds and read b at the same
  // positions.
  if (a.width() != b.width() || a.height() != b.height()) return ::testing::AssertionFailure() << "sizes differ";
  int differing = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.pixel(x, y) == b.pixel(x, y)) && differing++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first;
}

// A painted background with a see-through shade and a clipped strip in a cached layer
// under the play field, and a card above that moves on its own.
class LayerCache : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    _picture = Texture::from_image(detailed_picture(64, 36, 0));
    // Registered under the path the sprite asks for, while _picture keeps a handle through which a
    // test can alter the texture in place.
    TextureCache::instance().add("test/cached_background.png", _picture);
    Node& root = _tree.root();
    _back = root.add_child(std::make_unique<CanvasLayer>("Back"));
    // Below the root's own items, so this layer opens the draw list; cached_prefix covers only
    // what the list starts with.
    _back->set_layer(-1);
    _back->set_cache_when_unchanged(true);
    _background = _back->add_child(std::make_unique<Sprite2D>("Background"));
    _background->set_texture("test/cached_background.png");
    _background->set_centered(false);
    // 64x36 texels times 10 fill the 640x360 canvas from its top-left corner.
    _background->set_scale({10, 10});
    _shade = _back->add_child(std::make_unique<Drawing2D>("Shade"));
    _shade->set_draw_callback([](Canvas& c) {
      c.draw_rect({40, 30, 300, 120}, Color{0, 0, 0, 0.45});
      // The clip keeps x 400 to 490 and y 200 to 250 of a rectangle that spans 380 to 580 and 180
      // to 280, so the cached layer has to reproduce clipping as well as blending.
      c.push_clip({400, 200, 90, 50});
      c.draw_rect({380, 180, 200, 100}, Color{0.9, 0.8, 0.2, 0.7});
      c.pop_clip();
    });
    _card = root.add_child(std::make_unique<Drawing2D>("Card"));
    _card->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 48, 64}, Color{0.8, 0.3, 0.3, 0.8}); });
    _card->set_position({100.5, 80.25});
  }
  void TearDown() override {
    window().set_direct_draw(true);
    Scheduler::main().cancel_all();
  }

  // The frame through the cache, and the same list drawn whole as the reference.
  void check_frame(const std::string& step, bool expect_rebuilt) {
    SCOPED_TRACE(step);
    DrawList list;
    SceneRenderer::draw(_tree.root(), list);
    // With an empty prefix both renders would take the uncached path and the comparison would
    // prove nothing.
    ASSERT_GT(list.cached_prefix, 0u);
    DrawList whole = list;
    whole.cached_prefix = 0;
    const Image reference = render(whole, CLEAR);
    EXPECT_FALSE(window().renderer().stats().layer_cache_hit);
    const Image cached = render(list, CLEAR);
    const RenderStats& stats = window().frame_stats();
    EXPECT_EQ(stats.layer_cache_rebuilt, expect_rebuilt);
    EXPECT_EQ(stats.layer_cache_hit, !expect_rebuilt);
    EXPECT_TRUE(same_pixels(reference, cached));
  }

  SceneTree _tree;
  std::shared_ptr<Texture> _picture;
  CanvasLayer* _back = nullptr;
  Sprite2D* _background = nullptr;
  Drawing2D* _shade = nullptr;
  Drawing2D* _card = nullptr;
};

// Straight into the window at 1:1, or through the canvas target.
class LayerCachePaths : public LayerCache, public ::testing::WithParamInterface<bool> {};

TEST_P(LayerCachePaths, CopiesTheSamePixelsAndRedrawsTheFrameTheLayerChanges) {
  struct Step {
    std::string name;
    std::function<void()> change;
    // Whether the frame after the change must redraw the layer; false means it must be copied from
    // the cache.
    bool rebuilt;
  };
  // The steps build on each other: each change applies to the scene as the earlier ones left it,
  // so their order matters.
  const std::vector<Step> steps = {
      {"first frame", [] {}, true},
      {"nothing changed", [] {}, false},
      {"only the card above moved",
       [&] {
         // The card comes after the cached prefix, so its move must not cost a redraw.
         _card->set_position({300.75, 140.5});
       },
       false},
      {"background moved",
       [&] {
         _background->set_position({-3, -2});
       },
       true},
      {"still", [] {}, false},
      {"picture repainted",
       [&] {
         *_picture->mutable_image() = detailed_picture(64, 36, 90);
         // The pixels were replaced inside the same Texture object, so the sprite still refers to
         // the same texture and this call announces the new content.
         _picture->mark_changed();
       },
       true},
      {"picture filtered smoothly", [&] { _picture->set_filter(TextureFilter::LINEAR); }, true},
      {"an item joined the layer",
       [&] {
         auto* extra = _back->add_child(std::make_unique<Drawing2D>("Extra"));
         extra->set_draw_callback([](Canvas& c) { c.draw_rect({500, 20, 60, 60}, Color{0.1, 0.9, 0.4, 1}); });
       },
       true},
      {"the shade hidden", [&] { _shade->hide(); }, true},
      {"the layer tinted",
       [&] {
         _background->set_modulate(Color{1, 0.5, 0.5, 1});
       },
       true},
  };
  const bool direct = GetParam();
  window().set_direct_draw(direct);
  window().renderer().set_layer_cache(false);  // a fresh cache, whatever ran before
  window().renderer().set_layer_cache(true);
  for (const Step& step : steps) {
    step.change();
    check_frame(step.name, step.rebuilt);
  }
  // Confirms that the last frame really took the path this parameter stands for.
  EXPECT_EQ(window().drew_direct(), direct);
  keep(window().capture(), direct ? "layer_cache_direct" : "layer_cache_blit");
}

INSTANTIATE_TEST_SUITE_P(Paths, LayerCachePaths, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return std::string(param.param ? "Direct" : "CanvasTarget");
});

TEST_F(LayerCache, AnotherClearOrLayerUnderneathDrawsTheLayerAgain) {
  check_frame("first", true);
  DrawList list;
  SceneRenderer::draw(_tree.root(), list);
  DrawList whole = list;
  whole.cached_prefix = 0;
  const Color other{0.7, 0.7, 0.1, 1};
  const Image reference = render(whole, other);
  // The layer's items are the same as in the first frame, so the new clear colour alone must force
  // the redraw.
  EXPECT_TRUE(same_pixels(reference, render(list, other)));
  EXPECT_TRUE(window().frame_stats().layer_cache_rebuilt);

  // A layer under the cached one: the cached layer no longer opens the frame.
  auto* below = _tree.root().add_child(std::make_unique<CanvasLayer>("Below"));
  // -2 sorts before the cached layer's -1, so the floor is drawn first.
  below->set_layer(-2);
  below->add_child(std::make_unique<Drawing2D>("Floor"))->set_draw_callback([](Canvas& c) {
    c.draw_rect({0, 0, 640, 360}, Color{0, 0, 1, 1});
  });
  list.clear();
  SceneRenderer::draw(_tree.root(), list);
  EXPECT_EQ(list.cached_prefix, 0u);
  render(list, CLEAR);
  // Neither a hit nor a rebuild: with no prefix the cache takes no part in the frame.
  EXPECT_FALSE(window().frame_stats().layer_cache_hit);
  EXPECT_FALSE(window().frame_stats().layer_cache_rebuilt);
}

}  // namespace
}  // namespace kelvari
