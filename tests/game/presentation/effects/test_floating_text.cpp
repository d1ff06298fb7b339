// The floating numbers and words: the damage popup's rise, fade and scale
// punch, the status popup's fade-in and settle, the buff word's rise, fade and
// upper case, the three text layers with the colour's alpha replaced, the
// pool growing past its start size, and buff words on the parents a caller
// names: a layer, an item, a mirrored item (drawn unmirrored) and an item
// freed while the word rises.

#include <gtest/gtest.h>

#include "engine/render/canvas.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/floating_text_renderers.h"

namespace kelvari::effects::test {
namespace {

using PopupType = DamagePopupRenderer::PopupType;

// Plays numbers and words at fixed anchors, steps to a chosen moment and reads back both the
// item's transform and its recorded text commands. Damage and status popups carry their rise and
// scale in the transform, while buff words keep the transform still and move the text inside it.
// An item leaves the pool at play and comes back when its popup ends, so pooled() together with
// active() tells where the items are. Items of buff words may sit under a node the caller owns,
// and the later tests follow them through hiding, freeing and removal of that node.
class FloatingTextTest : public EffectsTest {};

TEST_F(FloatingTextTest, DamageAndStatusPopupsRiseScaleAndFadeOnTheirCurves) {
  struct Case {
    PopupType type;
    double target;
    double t;
    double above;  // pixels above the anchor
    Vec2 scale;
    double alpha;
  };
  // Damage rises 15 px, easing out over 0.8 s: at 0.4 s half the time is left, so 15 * (1 - 0.5 *
  // 0.5) = 11.25. Status goes from 15 to 30 px in the first 0.3 s, then sinks by up to 10 px over
  // the next 0.2 s: at 0.4 s that is 30 - 10 * 0.75 = 22.5. The {7, 5} row catches the damage
  // punch before it settles at its target of 2; status popups sit at their target scale in each
  // row.
  const Case cases[] = {
      {PopupType::DAMAGE, 1.0, 0.4, 11.25, {1, 1}, 1.0},
      {PopupType::DAMAGE, 1.0, 0.75, 15 * (1 - 0.0625 * 0.0625), {1, 1}, 0.5},
      {PopupType::DAMAGE, 2.0, 0.05, 15 * (1 - 0.9375 * 0.9375), {7, 5}, 1.0},
      {PopupType::DAMAGE, 2.0, 0.3, 15 * (1 - 0.625 * 0.625), {2, 2}, 1.0},
      {PopupType::STATUS, 1.0, 0.025, 15 + 15 * (1 - (1 - 0.025 / 0.3) * (1 - 0.025 / 0.3)), {1, 1}, 0.5},
      {PopupType::STATUS, 1.5, 0.3, 30, {1.5, 1.5}, 1.0},
      {PopupType::STATUS, 1.0, 0.4, 22.5, {1, 1}, 1.0},
      {PopupType::STATUS, 1.0, 0.45, 30 - 10 * 0.9375, {1, 1}, 0.75},
  };
  auto& r = add<DamagePopupRenderer>();
  const Vec2 anchor{100, 80};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.type == PopupType::DAMAGE ? "damage" : "status") << " at " << c.t);
    if (c.type == PopupType::DAMAGE)
      r.play(anchor, "12", Color{1, 0.2, 0.2, 1}, c.target);
    else
      r.play_status(anchor, "12", Color{1, 0.2, 0.2, 1}, c.target);
    step(c.t);
    ASSERT_EQ(r.active().size(), 1u);
    const EffectItem& ci = *r.active().front().ci;
    const Transform2D& tf = ci.transform();
    EXPECT_NEAR(tf.origin.x, anchor.x, 1e-9);
    // Y grows downwards, so the height above the anchor is the anchor minus the origin.
    EXPECT_NEAR(anchor.y - tf.origin.y, c.above, 1e-9);
    EXPECT_NEAR(tf.x_axis.x, c.scale.x, 1e-9);
    EXPECT_NEAR(tf.y_axis.y, c.scale.y, 1e-9);
    const auto texts = commands_of(ci, DrawKind::TEXT);
    ASSERT_EQ(texts.size(), 3u) << "shadow, outline, fill";
    // The shadow has half the strength of the other two layers and fades along with them.
    EXPECT_NEAR(texts[0].color.a, 0.5 * c.alpha, 1e-9);
    EXPECT_NEAR(texts[1].color.a, c.alpha, 1e-9);
    EXPECT_NEAR(texts[2].color.a, c.alpha, 1e-9);
    // Longer than either kind of popup lives. The renderer is shared by the cases, so it must be
    // empty before the next one for front() to be the popup under test.
    step(1.0);  // ends it
    ASSERT_TRUE(r.active().empty());
  }
}

TEST_F(FloatingTextTest, TextLayersShadowOutlineAndFillWithTheColoursAlphaReplaced) {
  auto& r = add<DamagePopupRenderer>();
  // The colour comes in with alpha 0.3, while at 0.1 s a damage popup is fully opaque. The fill
  // must therefore show 1.0; multiplying would leave 0.3.
  r.play({50, 50}, "+7", Color{0.2, 0.9, 0.3, 0.3});
  step(0.1);
  const EffectItem& ci = *r.active().front().ci;
  EXPECT_EQ(ci.z_index(), DamagePopupRenderer::Z_INDEX);
  const auto texts = commands_of(ci, DrawKind::TEXT);
  ASSERT_EQ(texts.size(), 3u);
  // Commands are recorded in drawing order, shadow then outline then fill, so index 2 is the layer
  // on top.
  const TextLayout& layout = *texts[2].layout;
  EXPECT_EQ(r.active().front().text, "+7") << "numbers are shown as given";
  // Centred across, baseline on the anchor, in the popup's scaled space.
  EXPECT_NEAR(texts[2].position.x, -layout.width / 2, 1e-9);
  EXPECT_NEAR(texts[2].position.y, 0.0, 1e-9);
  // The shadow is the same text shifted by a fixed offset and drawn without an outline.
  EXPECT_EQ(texts[0].position, texts[2].position + PopupTextStyle::SHADOW_OFFSET);
  EXPECT_EQ(texts[0].outline, 0);
  EXPECT_EQ(texts[1].outline, PopupTextStyle::OUTLINE_SIZE);
  EXPECT_EQ(texts[1].color, PopupTextStyle::OUTLINE_COLOR);
  EXPECT_EQ(texts[2].color, (Color{0.2, 0.9, 0.3, 1.0})) << "the alpha is replaced, not multiplied";
}

TEST_F(FloatingTextTest, APopupEndsInTheUpdateThatReachesItsLengthWithoutDrawing) {
  auto& r = add<DamagePopupRenderer>();
  int finished = 0;
  r.popup_finished.connect([&] { ++finished; });
  r.play({10, 10}, "3");
  r.play_status({10, 10}, "1");
  // The status popup was played second, so it is at the back. The pointer stays usable after the
  // popup ends because the item goes back to the pool instead of being deleted.
  EffectItem* status_item = r.active().back().ci;
  // Steps exactly to the status length: reaching the length already ends a popup, it need not be
  // passed. The damage popup lives longer and stays active.
  step(DamagePopupRenderer::STS_DURATION);
  EXPECT_EQ(r.active().size(), 1u);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(status_item->visible());
  EXPECT_TRUE(status_item->commands().empty()) << "returned cleared, not drawn";
  // The two steps add up to the damage length, which ends the second popup in the same way.
  step(DamagePopupRenderer::DMG_DURATION - DamagePopupRenderer::STS_DURATION);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(r.pooled(), size_t(DamagePopupRenderer::POOL_SIZE));
}

TEST_F(FloatingTextTest, TheHundredAndFirstPopupStillDrawsAndStaysInThePool) {
  auto& r = add<DamagePopupRenderer>();
  // One play more than the pool holds. The last finds the pool empty and must get a newly made
  // item instead of being dropped or taking one that is in use.
  for (int i = 0; i < DamagePopupRenderer::POOL_SIZE + 1; ++i) r.play({double(i), 0}, std::to_string(i));
  EXPECT_EQ(r.pooled(), 0u);
  step(0.1);
  EXPECT_FALSE(r.active().back().ci->commands().empty());
  EXPECT_TRUE(r.active().back().ci->visible());
  step(1.0);
  // The extra item is kept when its popup ends, so the pool is now one larger than at the start.
  EXPECT_EQ(r.pooled(), size_t(DamagePopupRenderer::POOL_SIZE + 1));
}

TEST_F(FloatingTextTest, BuffWordsRiseFadeAndReadInUpperCase) {
  auto& r = add<BuffPopupRenderer>();
  struct Case {
    const char* text;
    const char* shown;
    double t;
    double rise;
    double alpha;
  };
  // The rise is 18 px, easing out over 0.8 s: at 0.4 s it is 18 * (1 - 0.5 * 0.5) = 13.5, negative
  // because up is negative. The Cyrillic and German words need Unicode case mapping; the sharp s
  // even turns into two letters, so the shown text can have more characters than the one passed
  // in.
  const Case cases[] = {{"+2 attack", "+2 ATTACK", 0.4, -13.5, 1.0},
                        {"-1 сила", "-1 СИЛА", 0.7, -18 * (1 - 0.125 * 0.125), 0.75},
                        {"größe", "GRÖSSE", 0.2, -18 * (1 - 0.75 * 0.75), 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    r.play({40, 60}, c.text, Color{1, 0.8, 0.2, 0.4});
    step(c.t);
    ASSERT_EQ(r.active().size(), 1u);
    const auto& p = r.active().front();
    EXPECT_EQ(p.text, c.shown);
    const EffectItem& ci = *p.ci;
    EXPECT_EQ(ci.parent(), &r) << "without a parent: the world canvas";
    EXPECT_EQ(ci.transform(), Transform2D::translation({40, 60})) << "the rise is in the drawing, not the transform";
    const auto texts = commands_of(ci, DrawKind::TEXT);
    ASSERT_EQ(texts.size(), 3u);
    const double line = popup_font()->line_height(PopupTextStyle::FONT_SIZE);
    // The baseline sits below the anchor by a fraction of the line height, and the rise is added
    // to that. The font is asked for its height so the test does not depend on its metrics.
    EXPECT_NEAR(texts[2].position.y, c.rise + line * BuffPopupRenderer::TEXT_DROP, 1e-9);
    // The colour was passed with alpha 0.4, yet the first and last rows expect 1.0: as with the
    // numbers, the alpha is replaced by the fade.
    EXPECT_NEAR(texts[2].color.a, c.alpha, 1e-9);
    EXPECT_NEAR(texts[0].color.a, 0.5 * c.alpha, 1e-9);
    step(1.0);
  }
}

TEST_F(FloatingTextTest, BuffWordsAttachToALayerAnItemOrTheWorld) {
  auto& r = add<BuffPopupRenderer>();
  auto* layer = h.root().make_child<CanvasLayer>();
  auto* item = h.root().make_child<Node2D>();
  item->set_position({100, 50});
  item->set_scale({2, 2});
  // A bare Node is neither a layer nor a canvas item, so it cannot carry the word. The renderer
  // falls back to itself as parent.
  auto* plain = h.root().make_child<Node>();

  r.play({30, 40}, "a", Color{}, layer);
  r.play({110, 60}, "b", Color{}, item);
  r.play({7, 8}, "c", Color{}, plain);
  step(0.1);
  ASSERT_EQ(r.active().size(), 3u);
  const auto& on_layer = r.active()[0];
  EXPECT_EQ(on_layer.ci->parent(), layer);
  // On a layer the position is used as it was given, with no conversion.
  EXPECT_EQ(on_layer.ci->transform(), Transform2D::translation({30, 40}));
  const auto& on_item = r.active()[1];
  EXPECT_EQ(on_item.ci->parent(), item);
  // The anchor is (10, 10) away from the item's position, and halving that for the scale of 2
  // gives (5, 5). Mapped back through the parent it lands on (110, 60) again, as checked next.
  EXPECT_EQ(on_item.pos, (Vec2{5, 5})) << "the anchor in the item's own space";
  EXPECT_EQ(on_item.ci->global_transform().origin, (Vec2{110, 60}));
  EXPECT_EQ(on_item.ci->global_transform().get_scale(), (Vec2{2, 2})) << "grows with the parent";
  EXPECT_EQ(on_item.ci->effective_z_index(), BuffPopupRenderer::Z_INDEX) << "relative to the parent's";
  EXPECT_EQ(r.active()[2].ci->parent(), &r);

  item->hide();
  EXPECT_FALSE(on_item.ci->is_visible_in_tree()) << "hides with the parent";
}

TEST_F(FloatingTextTest, AWordOnAMirroredParentDrawsTheSameGlyphsAsOnAnUnmirroredOne) {
  auto& r = add<BuffPopupRenderer>();
  auto* ours = h.root().make_child<Node2D>();
  auto* theirs = h.root().make_child<Node2D>();
  ours->set_position({200, 100});
  theirs->set_position({200, 100});
  // The same position and size as the other parent, only flipped in x. A word that simply
  // inherited this transform would read backwards.
  theirs->set_scale({-1.5, 1.5});  // the opponent's side, laid out mirrored
  ours->set_scale({1.5, 1.5});
  r.play({210, 90}, "+3 speed", Color{1, 1, 0, 1}, ours);
  r.play({210, 90}, "+3 speed", Color{1, 1, 0, 1}, theirs);
  step(0.3);
  ASSERT_EQ(r.active().size(), 2u);
  EXPECT_EQ(r.active()[1].ci->parent(), theirs);
  const DrawList a = drawn(*r.active()[0].ci);
  const DrawList b = drawn(*r.active()[1].ci);
  // Guards the loop below, which would pass without comparing anything if both lists were empty.
  ASSERT_GT(a.vertices.size(), 0u);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t i = 0; i < a.vertices.size(); ++i) {
    EXPECT_NEAR(a.vertices[i].x, b.vertices[i].x, 1e-6) << i;
    EXPECT_NEAR(a.vertices[i].y, b.vertices[i].y, 1e-6) << i;
    // Equal positions alone would not rule out mirrored letters. Equal u at the same vertex shows
    // that each glyph samples its texture in the same direction.
    EXPECT_EQ(a.vertices[i].u, b.vertices[i].u) << i;
  }
  // Both at the anchor where the parent's transform puts it.
  EXPECT_NEAR(r.active()[0].ci->global_transform().origin.x, 210, 1e-9);
  EXPECT_NEAR(r.active()[1].ci->global_transform().origin.x, 210, 1e-9);
}

TEST_F(FloatingTextTest, AParentFreedMidRiseEndsTheWordAndItsItemComesBack) {
  auto& r = add<BuffPopupRenderer>();
  // The word hangs on a child of the node that will be freed. Its own parent is never queued
  // itself, so the renderer has to cope with the deletion of an ancestor.
  auto* screen = h.root().make_child<Node2D>();
  auto* visual = screen->make_child<Node2D>();
  r.play({10, 10}, "+1", Color{}, visual);
  r.play({10, 10}, "+2", Color{}, visual);
  int finished = 0;
  r.popup_finished.connect([&] { ++finished; });
  step(0.2);
  ASSERT_EQ(r.active().size(), 2u);
  // A reference that turns empty if the node is deleted, so the check after the step can tell a
  // rescued item from one lost with the screen.
  NodeRef<EffectItem> item(r.active()[0].ci);
  screen->queue_free();  // the creature leaves with its screen
  step(0.05);
  EXPECT_TRUE(r.active().empty());
  EXPECT_EQ(finished, 0) << "it did not reach its end";
  ASSERT_TRUE(item) << "the item was taken out before the parent went";
  EXPECT_EQ(item->parent(), &r);
  EXPECT_FALSE(item->visible());
  // Both words were on the freed branch, and both items must be back for the pool to be full.
  EXPECT_EQ(r.pooled(), size_t(BuffPopupRenderer::POOL_SIZE));
  // The pool serves the next word as before.
  r.play({0, 0}, "+3");
  step(0.1);
  EXPECT_EQ(r.active().size(), 1u);
}

TEST_F(FloatingTextTest, AnIdleItemLeftUnderAFreedParentIsKept) {
  auto& r = add<BuffPopupRenderer>();
  auto* visual = h.root().make_child<Node2D>();
  r.play({0, 0}, "+1", Color{}, visual);
  step(1.0);  // ended; its item stays where it was until its next use
  // An ended word returns to the pool without being moved, so an idle item can still be a child of
  // the caller's node and would be deleted along with it unless it is taken out first.
  EXPECT_EQ(visual->child_count(), 1u);
  visual->queue_free();
  step(0.02);
  EXPECT_EQ(r.pooled(), size_t(BuffPopupRenderer::POOL_SIZE));
  // Takes as many words as the pool holds, so the item rescued from the freed parent is used
  // again. None left over means the pool's count matched items that could really be handed out.
  for (int i = 0; i < BuffPopupRenderer::POOL_SIZE; ++i) r.play({0, 0}, "x");
  EXPECT_EQ(r.pooled(), 0u);
}

TEST_F(FloatingTextTest, LeavingTheTreeFreesEveryItemWithoutSignals) {
  auto& r = add<DamagePopupRenderer>();
  auto& b = add<BuffPopupRenderer>();
  auto* visual = h.root().make_child<Node2D>();
  int finished = 0;
  r.popup_finished.connect([&] { ++finished; });
  r.play({0, 0}, "1");
  b.play({0, 0}, "+1", Color{}, visual);
  step(0.1);
  // remove_child hands ownership to the test. Holding the pointer keeps the renderer alive, so r
  // can still be read below although it has left the tree.
  std::unique_ptr<Node> gone = h.root().remove_child(&r);
  std::unique_ptr<Node> gone_b = h.root().remove_child(&b);
  EXPECT_EQ(gone->child_count(), 0u);
  EXPECT_EQ(visual->child_count(), 0u) << "the word's item went with its renderer";
  // Leaving the tree cuts the popup off, so it must not be reported as finished.
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(r.active().empty());
}

}  // namespace
}  // namespace kelvari::effects::test
