/*
 * Short texts are drawn here as they rise and fade, each on a pooled canvas item. Starting one
 * takes an item, shapes the text once and adds an entry to the active list; process() then ages
 * the entries, redraws each from its elapsed time alone, and hands the item back before it signals
 * the end. Damage and status popups stay on the renderer's own items, while buff words move their
 * item onto another node. Much of the buff code therefore keeps items from being lost, or pooled
 * twice, when that node goes away.
 */
#include "game/presentation/effects/floating_text_renderers.h"

#include <cmath>

#include "engine/text/case_mapping.h"

namespace kelvari::effects {

// The order is the layering: shadow at the bottom, then outline, then fill. The shadow's own alpha
// is multiplied by the fade, so it stays fainter than the text, while the outline and fill take
// the fade as their alpha and the alpha of the passed colour has no effect.
void draw_popup_text(EffectItem& item, const TextLayout& layout, Vec2 at, const Color& color, double alpha) {
  const Color shadow = PopupTextStyle::SHADOW_COLOR;
  item.draw_text(layout, at + PopupTextStyle::SHADOW_OFFSET, shadow.with_alpha(shadow.a * alpha));
  item.draw_text(layout, at, PopupTextStyle::OUTLINE_COLOR.with_alpha(alpha), PopupTextStyle::OUTLINE_SIZE);
  item.draw_text(layout, at, color.with_alpha(alpha));
}

namespace {

double line_height(const Font* font) {
  return font ? font->line_height(PopupTextStyle::FONT_SIZE) : PopupTextStyle::FONT_SIZE;
}

}  // namespace

// ---- DamagePopupRenderer ----

const NodeClass& DamagePopupRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<DamagePopupRenderer>("DamagePopupRenderer", [](NodeClass& c) {
    c.signal<DamagePopupRenderer>("popup_finished", &DamagePopupRenderer::popup_finished);
  });
  return cls;
}

DamagePopupRenderer::DamagePopupRenderer() { set_process(true); }

// The flag is reset on leaving the tree, so entering it again fills a new pool.
void DamagePopupRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _font = popup_font();
  _canvas_pool.fill(*this, POOL_SIZE, Z_INDEX);
}

void DamagePopupRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  // Items in use are not in the pool, so they are released one by one before the pool releases its
  // idle ones. popup_finished is not emitted for popups cut off here.
  for (Popup& p : _active_popups) release_item(p.ci);
  _active_popups.clear();
  _canvas_pool.release();
}

void DamagePopupRenderer::play(Vec2 pos, std::string_view text, const Color& color, double target_scale) {
  start(pos, text, color, target_scale, PopupType::DAMAGE);
}

void DamagePopupRenderer::play_status(Vec2 pos, std::string_view text, const Color& color, double target_scale) {
  start(pos, text, color, target_scale, PopupType::STATUS);
}

void DamagePopupRenderer::start(Vec2 pos, std::string_view text, const Color& color, double target_scale,
                                PopupType type) {
  EffectItem* ci = _canvas_pool.take();
  if (!ci) return;  // not in a tree yet: nothing to draw on
  Popup& p = _active_popups.emplace_back();
  p.ci = ci;
  p.pos = pos;
  // Copied, because the view may not outlive the call.
  p.text.assign(text);
  p.color = color;
  p.base_scale = target_scale;
  p.type = type;
  // Without a font the popup still lives its full time and signals its end; it just draws nothing.
  if (_font) p.shaped = _shapes.get(text, *_font, PopupTextStyle::FONT_SIZE);
}

// Depends only on the type and the time, so a frame of any length lands on the right look without
// stored state. A status popup leaves the scale at its default.
DamagePopupRenderer::Look DamagePopupRenderer::look_at(PopupType type, double t) {
  Look look;
  if (type == PopupType::DAMAGE) {
    look.y = DMG_DRIFT_Y * ease_out_quad(t / DMG_DURATION);
    look.scale = DMG_SCALE_KEYS(t);
    look.alpha = t < DMG_FADE_START ? 1.0 : 1.0 - (t - DMG_FADE_START) / (DMG_DURATION - DMG_FADE_START);
  } else {
    // The fade-out starts slowly: halfway through it the eased value is 0.25, so alpha is still
    // 0.75.
    if (t < STS_FADE_IN_END)
      look.alpha = t / STS_FADE_IN_END;
    else if (t < STS_FADE_OUT_START)
      look.alpha = 1.0;
    else
      look.alpha = 1.0 - ease_in_quad((t - STS_FADE_OUT_START) / (STS_DURATION - STS_FADE_OUT_START));
    // The two parts meet at the peak: the rise ends on STS_PEAK_Y and the settling starts from it
    // with an offset of 0.
    if (t <= STS_PEAK_TIME)
      look.y = STS_RISE_START_Y + (STS_PEAK_Y - STS_RISE_START_Y) * ease_out_quad(t / STS_PEAK_TIME);
    else
      look.y = STS_PEAK_Y + STS_SETTLE_Y * ease_out_quad((t - STS_PEAK_TIME) / STS_SETTLE_TIME);
  }
  look.alpha = clamp01(look.alpha);
  return look;
}

void DamagePopupRenderer::process(double delta) {
  // The visitor's return value decides the entry's fate: true drops it from the list, false keeps
  // it.
  visit_last_to_first(_active_popups, [&](Popup& p) {
    p.elapsed += delta;
    const double length = p.type == PopupType::DAMAGE ? DMG_DURATION : STS_DURATION;
    if (p.elapsed >= length) {
      _canvas_pool.give_back(p.ci);
      p.shaped.reset();
      // Emitted last, with the item already back in the pool, so a listener that plays another
      // popup can reuse it. That also appends to the active list and may move its entries, so p is
      // not touched afterwards.
      popup_finished.emit();
      return true;
    }
    const Look look = look_at(p.type, p.elapsed);
    EffectItem& ci = *p.ci;
    ci.clear();
    // The drift is part of the position and is not multiplied by the scale, so large and small
    // numbers travel equally far.
    ci.set_transform(Transform2D::make(p.pos + Vec2{0, look.y}, 0.0, look.scale * p.base_scale));
    if (p.shaped) {
      // Centred across, with the baseline on the anchor: the scale grows the
      // text, its outline and its shadow offset together about that point.
      const double w = p.shaped->width;
      // With a width of 40 and a height of 20 the text starts at x = -20, and y comes to -10 + 10
      // = 0.
      const double h = line_height(_font.get());
      draw_popup_text(ci, *p.shaped, {-w / 2, -h / 2 + h * 0.5}, p.color, look.alpha);
    }
    return false;
  });
}

// ---- BuffPopupRenderer ----

const NodeClass& BuffPopupRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<BuffPopupRenderer>("BuffPopupRenderer", [](NodeClass& c) {
    c.signal<BuffPopupRenderer>("popup_finished", &BuffPopupRenderer::popup_finished);
  });
  return cls;
}

BuffPopupRenderer::BuffPopupRenderer() { set_process(true); }

EffectItem* BuffPopupRenderer::make_item() {
  auto* item = make_child<EffectItem>();
  item->hide();
  item->set_z_index(Z_INDEX);
  // Holds the items wherever they are parented at the moment, so on_exit_tree() can also release
  // those sitting on other nodes.
  _items.emplace_back(item);
  // The item's own notice, not the parent's: it comes whatever took the parent
  // away (freed with its screen, or moved out of the tree), and costs one
  // connection per item for good instead of one per word.
  _item_watch.emplace_back(item->tree_exited.connect([this, item] { on_item_left(item); }));
  return item;
}

void BuffPopupRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _font = popup_font();
  for (int i = 0; i < POOL_SIZE; ++i) _pool.emplace_back(make_item());
}

void BuffPopupRenderer::on_exit_tree() {
  if (!_started) return;
  // Set before the items are released: on_item_left() returns at once while this is false, so
  // nothing is put back into a pool that is being emptied.
  _started = false;
  _item_watch.clear();
  _active_popups.clear();
  for (const NodeRef<EffectItem>& ref : _items) release_item(ref.get());
  _items.clear();
  _pool.clear();
}

// References to items freed meanwhile are skipped. When none is left a new item is made, so
// POOL_SIZE is a starting size and not a limit.
EffectItem* BuffPopupRenderer::take() {
  while (!_pool.empty()) {
    EffectItem* item = _pool.back().get();
    _pool.pop_back();
    if (item) return item;
  }
  return is_inside_tree() ? make_item() : nullptr;
}

// The item stays hidden on its last parent; attach() moves it only when the next word needs a
// different one.
void BuffPopupRenderer::give_back(EffectItem* item) {
  item->hide();
  item->clear();
  _pool.emplace_back(item);
}

void BuffPopupRenderer::attach(EffectItem* item, Node* parent) {
  if (item->parent() == parent) return;
  // Reparenting takes the item out of the tree for a moment, which fires tree_exited. Without this
  // mark on_item_left() would treat the move as a lost parent and pull the item back.
  _moving = item;
  item->reparent(parent);
  _moving = nullptr;
}

// Rescues an item whose parent leaves the tree, whether it shows a word or lies idle there. An
// active word is dropped without popup_finished.
void BuffPopupRenderer::on_item_left(EffectItem* item) {
  if (item == _moving || !_started) return;
  for (size_t i = 0; i < _active_popups.size(); ++i) {
    if (_active_popups[i].ci != item) continue;
    _active_popups.erase(_active_popups.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  Node* holder = item->parent();
  // Still at home, so it is leaving together with the renderer, and on_exit_tree() does the
  // releasing.
  if (holder == this) return;
  // Taken out of the leaving parent, so that it does not die with it.
  std::unique_ptr<Node> owned = holder ? holder->remove_child(item) : nullptr;
  if (!owned) return;
  item->hide();
  item->clear();
  if (!is_inside_tree()) return;  // the renderer goes too: let the item go
  add_child(std::move(owned));
  // An idle item is already in the pool, since give_back() leaves it on its old parent. A second
  // entry would let two words draw on the same item.
  bool idle = false;
  for (const NodeRef<EffectItem>& ref : _pool) idle = idle || ref.get() == item;
  if (!idle) _pool.emplace_back(item);
}

void BuffPopupRenderer::play(Vec2 pos, std::string_view text, const Color& color, Node* parent) {
  EffectItem* ci = take();
  if (!ci) return;
  Popup p;
  p.ci = ci;
  p.item = NodeRef<EffectItem>(ci);
  p.color = color;
  if (auto* layer = dynamic_cast<CanvasLayer*>(parent)) {
    attach(ci, layer);
    p.pos = pos;
  } else if (auto* item = dynamic_cast<CanvasItem*>(parent)) {
    attach(ci, item);
    // The anchor is kept in the parent's space, so the word follows when the parent moves. For a
    // parent at (100, 0) with scale 2, the world point (120, 0) becomes (10, 0).
    p.pos = item->global_transform().affine_inverse().xform(pos);
    p.parent_item = NodeRef<CanvasItem>(item);
  } else {
    attach(ci, this);  // the world canvas
    p.pos = pos;
  }
  ci->set_z_index(Z_INDEX);
  ci->show();
  // Done before shaping, because the width used for centring has to be that of the capitals.
  utf8_to_upper(text, _upper);
  p.text = _upper;
  if (_font) p.shaped = _shapes.get(p.text, *_font, PopupTextStyle::FONT_SIZE);
  _active_popups.push_back(std::move(p));
}

double BuffPopupRenderer::rise_at(double t) {
  return DRIFT_START_Y + (DRIFT_END_Y - DRIFT_START_Y) * ease_out_quad(t / DURATION);
}

double BuffPopupRenderer::alpha_at(double t) {
  return t < FADE_HOLD ? 1.0 : clamp01(1.0 - ease_in_quad((t - FADE_HOLD) / (FADE_END - FADE_HOLD)));
}

void BuffPopupRenderer::process(double delta) {
  visit_last_to_first(_active_popups, [&](Popup& p) {
    // The item was freed elsewhere, so p.ci no longer points to anything usable; the entry goes
    // without touching it.
    if (!p.item) return true;
    p.elapsed += delta;
    if (p.elapsed >= DURATION) {
      give_back(p.ci);
      p.shaped.reset();
      popup_finished.emit();
      return true;
    }
    EffectItem& ci = *p.ci;
    ci.clear();
    Transform2D at = Transform2D::translation(p.pos);
    if (CanvasItem* parent = p.parent_item.get()) {
      // Where the parent's transform puts the anchor, at the size of its scale
      // but never mirrored or turned: the word reads the same on both sides.
      const Transform2D g = parent->global_transform();
      // Take a parent at x = 300 with scale (-2, 2) and an anchor of (10, 0). The anchor lands at
      // x = 280, and the upright transform has scale (2, 2) there. Multiplying by the parent's
      // inverse leaves the item a local scale of (-1, 1) at (10, 0), which cancels the mirroring
      // once the parent's transform is applied.
      const Transform2D upright({g.x_axis.length(), 0}, {0, g.y_axis.length()}, g.xform(p.pos));
      at = g.affine_inverse() * upright;
    }
    ci.set_transform(at);
    if (p.shaped) {
      const double w = p.shaped->width;
      const double h = line_height(_font.get());
      // The rise is part of the drawing offset, not of the transform, so it grows and shrinks with
      // the parent's scale as the letters do.
      draw_popup_text(ci, *p.shaped, {-w / 2, rise_at(p.elapsed) + h * TEXT_DROP}, p.color, alpha_at(p.elapsed));
    }
    return false;
  });
}

}  // namespace kelvari::effects
