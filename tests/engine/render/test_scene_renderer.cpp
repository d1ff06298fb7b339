// Drawing a node tree headless: draw order by layer, z index and tree order, hidden
// subtrees, inherited tints and materials, sprite cells and the render nodes.

#include <gtest/gtest.h>

#include <optional>

#include "engine/core/scheduler.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/shaders.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {
namespace {

// Builds small node trees, by hand or from scene JSON, and draws them into a draw list to check
// the order, vertices, batches and clips that result. The renderer walks the tree from its root:
// layers and z index settle the order, while transforms, tints, materials and clips come down from
// the parents. Nodes that change over time, such as particles, need frames advanced on the tree
// before they have anything to show. The setup puts a white 64x32 sheet in the texture cache under
// the name that nodes and scenes refer to, and the teardown cancels scheduled work so it cannot
// run in a later test.
class SceneRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextureCache::instance().add("test/sheet.png", Texture::from_image(Image(64, 32, Rgba8{255, 255, 255, 255})));
  }
  void TearDown() override { Scheduler::main().cancel_all(); }
  SceneTree _tree;
};

// Turns the ordered items into their names, so that a whole order can be compared at once and a
// mismatch prints as readable text.
std::vector<std::string> names(const std::vector<CanvasItem*>& items) {
  std::vector<std::string> out;
  for (auto* i : items) out.push_back(i->name());
  return out;
}

TEST_F(SceneRendererTest, OrderFollowsLayersThenZThenTreeOrder) {
  Node& root = _tree.root();
  auto* a = root.add_child(std::make_unique<Node2D>("A"));
  a->add_child(std::make_unique<Node2D>("A1"));
  auto* b = root.add_child(std::make_unique<Node2D>("B"));
  // A negative z index puts B before its earlier sibling A, though both are on the root canvas.
  b->set_z_index(-1);
  auto* hud = root.add_child(std::make_unique<CanvasLayer>("Hud"));
  hud->set_layer(5);
  hud->add_child(std::make_unique<Node2D>("H"));
  auto* back = root.add_child(std::make_unique<CanvasLayer>("Back"));
  back->set_layer(-1);
  back->add_child(std::make_unique<Node2D>("Bg"));
  auto* hidden = root.add_child(std::make_unique<Node2D>("Hidden"));
  hidden->add_child(std::make_unique<Node2D>("UnderHidden"));
  // Hiding the parent must remove its child as well, although the child itself is never hidden.
  hidden->hide();
  auto* top = a->add_child(std::make_unique<Node2D>("A2"));
  top->set_z_index(3);  // relative: 3 above A
  // Layer -1 gives Bg. Layer 0 gives B at z -1, then A and A1 at z 0 in tree order, then A2 at z
  // 3. Layer 5 gives H. The layers themselves are not items in the list.
  EXPECT_EQ(names(SceneRenderer::draw_order(root)), (std::vector<std::string>{"Bg", "B", "A", "A1", "A2", "H"}));
  hud->set_visible(false);
  // An invisible layer takes its whole content out of the order, here just H.
  EXPECT_EQ(names(SceneRenderer::draw_order(root)), (std::vector<std::string>{"Bg", "B", "A", "A1", "A2"}));
}

TEST_F(SceneRendererTest, SpritesDrawTheirCellTintedAndWithTheParentsMaterial) {
  Node& root = _tree.root();
  auto* parent = root.add_child(std::make_unique<Node2D>("Parent"));
  auto mat = std::make_shared<Material>();
  mat->shader = "greyscale";
  parent->set_material(mat);
  parent->set_modulate(Color{0.5, 0.5, 0.5, 1});
  parent->set_position({100, 100});
  auto* sprite = parent->add_child(std::make_unique<Sprite2D>("S"));
  sprite->set_texture("test/sheet.png");
  sprite->set_hframes(4);
  sprite->set_vframes(2);
  sprite->set_frame(5);  // column 1, row 1
  // The sprite sets no material of its own, so the batch check at the end passes only if the
  // parent's material is really taken over.
  sprite->set_use_parent_material(true);
  sprite->set_self_modulate(Color{1, 0, 0, 1});
  DrawList list;
  SceneRenderer::draw(root, list);
  ASSERT_EQ(list.vertices.size(), 4u);  // the plain Node2D draws nothing
  const Vertex& tl = list.vertices[0];
  EXPECT_FLOAT_EQ(tl.x, 100 - 8);  // centred on a 16x16 cell
  EXPECT_FLOAT_EQ(tl.y, 100 - 8);
  // Four columns and two rows cut the 64x32 sheet into 16x16 cells. Frame 5 is column 5 % 4 = 1
  // and row 5 / 4 = 1, so its corner is at texel (16, 16), or u 0.25 and v 0.5.
  EXPECT_FLOAT_EQ(tl.u, 16.0f / 64.0f);
  EXPECT_FLOAT_EQ(tl.v, 0.5f);
  // The parent's tint multiplies the sprite's own: red is 0.5 * 1 = 0.5 and green is 0.5 * 0 = 0.
  EXPECT_FLOAT_EQ(tl.r, 0.5f);
  EXPECT_FLOAT_EQ(tl.g, 0.0f);
  ASSERT_EQ(list.batches.size(), 1u);
  EXPECT_EQ(list.batches[0].material, mat);
}

TEST_F(SceneRendererTest, CameraMovesTheWorldButNotTheHud) {
  Node& root = _tree.root();
  auto* cam = root.add_child(std::make_unique<Camera2D>("Cam"));
  cam->set_position({320, 180});
  cam->set_zoom({2, 2});
  auto* world = root.add_child(std::make_unique<Drawing2D>("World"));
  world->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 10, 10}, {}); });
  auto* hud = root.add_child(std::make_unique<CanvasLayer>("Hud"));
  auto* label = hud->add_child(std::make_unique<Drawing2D>("Label"));
  label->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 10, 10}, {}); });
  DrawList list;
  SceneRenderer::draw(root, list);
  // Two rectangles of four vertices: World fills 0 to 3 and the label on the Hud layer fills 4 to
  // 7. The checks below rely on that order.
  ASSERT_EQ(list.vertices.size(), 8u);
  // World point (320,180) sits at the screen centre; zoom 2 doubles sizes.
  EXPECT_NEAR(list.vertices[0].x, (0 - 320) * 2 + 320, 1e-4);
  // The 10 pixel rectangle becomes 20 wide at zoom 2, with its left edge at (0 - 320) * 2 + 320 =
  // -320.
  EXPECT_NEAR(list.vertices[2].x - list.vertices[0].x, 20, 1e-4);
  // The same rectangle on the layer keeps x 0 to 10, so neither the camera's offset nor its zoom
  // reached it.
  EXPECT_FLOAT_EQ(list.vertices[4].x, 0);
  EXPECT_FLOAT_EQ(list.vertices[6].x, 10);
}

// A panel that clips its children, as a scroll container does.
class ClipPanel : public Node2D, public CanvasDrawable {
 public:
  using Node2D::Node2D;
  // Draws nothing, so the panel adds no batch and the test can count those of Deep and Outside
  // alone.
  void draw(Canvas&) override {}
  // The rectangle is in the panel's own coordinates. With the panel at (10, 10), the recorded clip
  // becomes (10, 10, 50, 20).
  std::optional<Rect2> clip_children() const override { return Rect2{0, 0, 50, 20}; }
};

TEST_F(SceneRendererTest, ClippingItemsClipEveryDescendantButNotThemselves) {
  Node& root = _tree.root();
  auto* panel = root.add_child(std::make_unique<ClipPanel>("Panel"));
  panel->set_position({10, 10});
  auto* inner = panel->add_child(std::make_unique<Node2D>("Inner"));
  auto* deep = inner->add_child(std::make_unique<Drawing2D>("Deep"));
  deep->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 100, 100}, {}); });
  deep->set_z_index(5);  // drawn later, still clipped
  auto* outside = root.add_child(std::make_unique<Drawing2D>("Outside"));
  outside->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 100, 100}, {}); });
  DrawList list;
  SceneRenderer::draw(root, list);
  ASSERT_EQ(list.batches.size(), 2u);
  // Also shows that the clip does not leak to items outside the panel.
  EXPECT_FALSE(list.batches[0].clip.has_value());  // "Outside" (z 0) comes first
  ASSERT_TRUE(list.batches[1].clip.has_value());
  // Deep reaches the clip through Inner, which has none of its own, so it must pass down through
  // every level and survive the z reordering.
  EXPECT_EQ(*list.batches[1].clip, (ClipRect{10, 10, 50, 20}));
}

TEST_F(SceneRendererTest, RenderNodesDrawAndAreNamedByScenes) {
  // Scenes find node classes by type name, so registration has to come before the lookups here.
  register_render_node_classes();
  for (const char* name : {"NinePatchSprite", "Particles2D", "RichText2D", "Drawing2D"})
    EXPECT_NE(node_classes().find(name), nullptr) << name;

  Node& root = _tree.root();
  auto* panel = root.add_child(std::make_unique<NinePatchSprite>("Panel"));
  panel->set_texture("test/sheet.png");
  panel->set_size({100, 60});
  panel->set_margins({4, 4, 4, 4});
  auto* text = root.add_child(std::make_unique<RichText2D>("Text"));
  text->set_text("[b]Hi[/b] there");
  text->set_visible_characters(2);
  auto* fx = root.add_child(std::make_unique<Particles2D>("Burst"));
  fx->settings().amount = 5;
  fx->settings().one_shot = true;
  fx->settings().explosiveness = 1;
  fx->settings().lifetime = 0.5;
  int finished = 0;
  fx->finished.connect([&] { ++finished; });
  fx->restart();
  // The burst needs one update before there are particles to draw; with explosiveness 1, that
  // first frame brings out all five.
  _tree.advance_frame(1.0 / 60.0);

  DrawList list;
  SceneRenderer::draw(root, list);
  // 9 patches + 2 revealed glyphs + 5 particles.
  EXPECT_EQ(list.vertices.size() / 4, 9u + 2u + 5u);
  // The total counts the characters of "Hi there" without the markup, and is not reduced by the
  // limit of 2 visible ones.
  EXPECT_EQ(text->total_characters(), 8);
  for (int i = 0; i < 40; ++i) _tree.advance_frame(1.0 / 60.0);
  // 41 frames make about 0.68 s, well past the 0.5 s lifetime. The signal must fire exactly once,
  // even though frames go on after the burst has ended.
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(fx->system().alive_count(), 0);
}

TEST_F(SceneRendererTest, ParticleNodesReplayTheirSeedAndGlowAdditively) {
  register_render_node_classes();
  // Runs a fresh emitter for ten frames and returns its particle positions. A missing seed leaves
  // the node's default in place. Ten frames are about 0.167 s, less than the 0.2 s lifetime, so
  // the particles compared have not yet reached the end of their first life.
  auto positions_after = [&](std::optional<int> seed) {
    auto fx = std::make_unique<Particles2D>("Burst");
    fx->settings().amount = 6;
    fx->settings().lifetime = 0.2;
    fx->settings().spread_degrees = 180;
    fx->settings().velocity_min = 10;
    fx->settings().velocity_max = 90;
    // The seed goes in before the node joins the tree and takes its first step, so it governs
    // every random choice of the run.
    if (seed) fx->set_seed(*seed);
    auto* node = _tree.root().add_child(std::move(fx));
    for (int i = 0; i < 10; ++i) _tree.advance_frame(1.0 / 60.0);
    std::vector<Vec2> out;
    for (const Particle& p : node->system().particles()) out.push_back(p.position);
    // Freeing is only queued, so the positions are copied out first, and one more frame follows to
    // let the node go before the next run.
    node->queue_free();
    _tree.advance_frame(1.0 / 60.0);
    return out;
  };
  // Two runs of the same screen draw the same sparks; another seed draws others.
  const auto first = positions_after(std::nullopt);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(positions_after(std::nullopt), first);
  EXPECT_EQ(positions_after(7), positions_after(7));
  // Without this check, an emitter that ignored its seed would pass the two comparisons above.
  EXPECT_NE(positions_after(7), first);

  Dict doc;
  ASSERT_TRUE(parse_json(R"({"version": 1, "root": {"type": "Particles2D", "name": "Sparks",
                                                    "properties": {"seed": 7, "material": {"blend_mode": "add"}}}})",
                         doc));
  std::string error;
  auto packed = PackedScene::from_dict(doc, "test_sparks.json", nullptr, &error);
  ASSERT_NE(packed, nullptr) << error;
  auto node = packed->instantiate();
  auto* sparks = dynamic_cast<Particles2D*>(node.get());
  // The node is held by the local owner, not by a tree, so this borrowed pointer is valid only
  // while that owner lives.
  EXPECT_EQ(sparks->seed(), 7);
  ASSERT_NE(sparks->material(), nullptr);
  EXPECT_EQ(sparks->material()->blend_mode, BlendMode::ADD);
  EXPECT_EQ(sparks->material()->shader, "");
}

TEST_F(SceneRendererTest, SceneFilesNameRenderNodesAndTheirMaterials) {
  register_render_node_classes();
  Dict doc;
  ASSERT_TRUE(parse_json(R"({"version": 1, "root": {
    "type": "Node2D", "name": "Card",
    "children": [
      {"type": "NinePatchSprite", "name": "Frame",
       "properties": {"texture": "test/sheet.png", "size": [80, 40], "margins": [4, 4, 4, 4]}},
      {"type": "Sprite2D", "name": "Banner",
       "properties": {"texture": "test/sheet.png", "position": [40, 20],
                      "material": {"shader": "grayscale", "params": {"is_grayscale": true}}}},
      {"type": "Particles2D", "name": "Sparkles",
       "properties": {"amount": 8, "lifetime": 0.5, "spread": 30, "gravity": [0, -20],
                      "velocity_min": 10, "velocity_max": 20, "color": "#ffcc00",
                      "color_ramp": [{"offset": 1, "color": [1, 1, 1, 0]}, {"offset": 0, "color": "#ffffff"},
                                     {"offset": 0.5}],
                      "scale_curve": [[0, 0.5], [1, 2]]}}
    ]}})",
                         doc));
  std::string error;
  auto packed = PackedScene::from_dict(doc, "test_card.json", nullptr, &error);
  ASSERT_NE(packed, nullptr) << error;
  // Ownership moves to the tree, which hands back a plain pointer; the lookups below go by the
  // node names given in the JSON.
  Node* card = _tree.root().add_child(packed->instantiate());
  auto* banner = dynamic_cast<Sprite2D*>(card->get_node("Banner"));
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(banner->material(), nullptr);
  EXPECT_EQ(banner->material()->shader, "grayscale");
  // The material check above only shows that the name was copied from the scene; this one shows
  // that a built-in shader answers to it.
  EXPECT_NE(find_builtin_shader("grayscale"), nullptr);
  auto* sparkles = dynamic_cast<Particles2D*>(card->get_node("Sparkles"));
  ASSERT_NE(sparkles, nullptr);
  EXPECT_EQ(sparkles->amount(), 8);
  const ParticleSettings& ps = sparkles->settings();
  EXPECT_DOUBLE_EQ(ps.spread_degrees, 30);
  EXPECT_EQ(ps.gravity, (Vec2{0, -20}));
  EXPECT_DOUBLE_EQ(ps.velocity_max, 20);
  EXPECT_EQ(ps.color, Color::from_hex("ffcc00"));
  ASSERT_EQ(ps.color_ramp.size(), 2u);  // sorted by offset; the stop without a colour is left out
  // The JSON lists offset 1 first, so finding 0 in front shows that the stops were put in order
  // while loading.
  EXPECT_DOUBLE_EQ(ps.color_ramp[0].offset, 0);
  EXPECT_DOUBLE_EQ(ps.color_ramp[1].color.a, 0);
  ASSERT_EQ(ps.scale_curve.size(), 2u);
  // Halfway between (0, 0.5) and (1, 2) the curve gives 0.5 + 0.5 * 1.5 = 1.25.
  EXPECT_DOUBLE_EQ(sample_curve(ps.scale_curve, 0.5), 1.25);
  // The node also gives its curve back in the form the scene file used, as pairs of offset and
  // value.
  EXPECT_EQ(sparkles->scale_curve(), Dict::parse("[[0, 0.5], [1, 2]]"));
  DrawList list;
  SceneRenderer::draw(_tree.root(), list);
  ASSERT_GE(list.batches.size(), 2u);
  // Frame and Banner share a texture, so it is Banner's material that splits them, making Banner
  // the second batch.
  EXPECT_EQ(list.batches[1].material, banner->material());
}

// Only cached layers that open the frame make its cached prefix, and the prefix ends on a
// batch of its own even where the next item could have joined it.
TEST_F(SceneRendererTest, CachedLayersThatOpenTheFrameMakeItsPrefix) {
  // Every item draws the same plain rectangle, with no texture, material or clip to tell them
  // apart, so any split between batches must come from the cached prefix.
  auto plain_rect = [](Canvas& c) { c.draw_rect({0, 0, 10, 10}, Color{1, 1, 1, 1}); };
  struct Case {
    const char* name;
    int cached_layer;
    bool field;  // an item on the root canvas (layer 0)
    size_t prefix;
    size_t batches;
  };
  // Under the field, A and B form the prefix and Field starts a second batch. Over the field,
  // Field is drawn first, so there is no prefix and all three rectangles share one batch. Alone,
  // the one batch is the whole prefix.
  const Case cases[] = {
      {"under the field", -1, true, 1, 2},
      {"over the field", 1, true, 0, 1},
      {"alone", -1, false, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets its own tree, since a cached layer left from the case before would change
    // both the prefix and the batch count.
    SceneTree tree;
    auto* layer = tree.root().add_child(std::make_unique<CanvasLayer>("Back"));
    layer->set_layer(k.cached_layer);
    layer->set_cache_when_unchanged(true);
    for (const char* n : {"A", "B"}) layer->add_child(std::make_unique<Drawing2D>(n))->set_draw_callback(plain_rect);
    if (k.field) tree.root().add_child(std::make_unique<Drawing2D>("Field"))->set_draw_callback(plain_rect);
    DrawList list;
    SceneRenderer::draw(tree.root(), list);
    EXPECT_EQ(list.cached_prefix, k.prefix);
    ASSERT_EQ(list.batches.size(), k.batches);
    if (k.prefix > 0) {
      // Two rectangles at six indices each. If Field had joined the batch, it would hold 18, and
      // the cached part would include an item from outside the layer.
      EXPECT_EQ(list.batches[0].index_count, 12u);  // both rects of the layer
    }
  }
}

}  // namespace
}  // namespace kelvari
