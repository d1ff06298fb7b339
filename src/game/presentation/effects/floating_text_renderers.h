#pragma once
// Floating texts of a battle: the numbers of damage, heals and shields that
// pop at a struck creature, the status numbers at the health bars, and the
// rising buff, debuff and level-up words over a creature.
//
// `DamagePopupRenderer` draws in world coordinates under its own item.
// `BuffPopupRenderer` draws on a parent the caller names: a canvas layer (the
// anchor read in the layer's coordinates), a canvas item (the anchor taken into
// its local space, so the word moves and hides with it) or any other node (the
// world canvas). A word follows its parent's position, visibility and the size
// of its scale, never a mirroring: the opponent's side is laid out mirrored,
// and its words must still read left to right. A parent freed while its word
// rises ends the word at once; the item comes back to the pool.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "game/presentation/effects/effect_item.h"
#include "game/presentation/effects/keyframes.h"
#include "game/presentation/effects/pooled_renderer.h"

namespace kelvari::effects {

class DamagePopupRenderer : public Node2D {
  KELVARI_NODE(DamagePopupRenderer, Node2D)

 public:
  enum class PopupType { DAMAGE = 0, STATUS = 1 };

  static constexpr int POOL_SIZE = 100;
  static constexpr int Z_INDEX = 21;
  static constexpr double DMG_DURATION = 0.8;
  static constexpr double DMG_DRIFT_Y = -15.0;
  static constexpr double DMG_FADE_START = 0.7;
  // The punch: wide and flat at once, then settling to the target size.
  static constexpr LinearTable<Vec2, 4> DMG_SCALE_KEYS{
      {{0.0, {1.0, 1.0}}, {0.05, {3.5, 2.5}}, {0.2, {2.28, 2.28}}, {0.3, {1.0, 1.0}}}, {1.0, 1.0}};
  static constexpr double STS_DURATION = 0.5;
  static constexpr double STS_FADE_IN_END = 0.05;
  static constexpr double STS_FADE_OUT_START = 0.4;
  static constexpr double STS_RISE_START_Y = -15.0;  // starts above the bar
  static constexpr double STS_PEAK_Y = -30.0;
  static constexpr double STS_PEAK_TIME = 0.3;
  static constexpr double STS_SETTLE_Y = 10.0;  // back down by this much
  static constexpr double STS_SETTLE_TIME = 0.2;

  struct Popup {
    EffectItem* ci = nullptr;
    Vec2 pos;
    std::string text;
    Color color;
    double base_scale = 1.0;
    double elapsed = 0.0;
    PopupType type = PopupType::DAMAGE;
    std::shared_ptr<const TextLayout> shaped;
  };

  DamagePopupRenderer();

  void play(Vec2 pos, std::string_view text, const Color& color = Color{1, 1, 1, 1}, double target_scale = 1.0);
  void play_status(Vec2 pos, std::string_view text, const Color& color = Color{1, 1, 1, 1}, double target_scale = 1.0);

  Signal<> popup_finished;

  const std::vector<Popup>& active() const { return _active_popups; }
  size_t pooled() const { return _canvas_pool.idle(); }

  // Sampled look of a popup of `type` at `t` s: offset above the anchor, scale (before
  // the target scale) and alpha. The drawing and the tests read the same numbers.
  struct Look {
    double y = 0;
    Vec2 scale{1, 1};
    double alpha = 1;
  };
  static Look look_at(PopupType type, double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void start(Vec2 pos, std::string_view text, const Color& color, double target_scale, PopupType type);

  ItemPool _canvas_pool;
  std::vector<Popup> _active_popups;
  std::shared_ptr<Font> _font;
  ShapedTextCache _shapes;
  bool _started = false;
};

class BuffPopupRenderer : public Node {
  KELVARI_NODE(BuffPopupRenderer, Node)

 public:
  static constexpr int POOL_SIZE = 30;
  static constexpr int Z_INDEX = 22;  // relative to the parent it draws on
  static constexpr double DURATION = 0.8;
  static constexpr double DRIFT_START_Y = 0.0;
  static constexpr double DRIFT_END_Y = -18.0;
  static constexpr double FADE_HOLD = 0.6;
  static constexpr double FADE_END = 0.8;
  static constexpr double TEXT_DROP = 0.25;  // of the line height, below the anchor

  struct Popup {
    EffectItem* ci = nullptr;
    Vec2 pos;          // in the coordinates of the item's parent
    std::string text;  // upper-cased
    Color color;
    double elapsed = 0.0;
    NodeRef<CanvasItem> parent_item;  // set when drawn under a canvas item
    NodeRef<EffectItem> item;         // the item dies with a parent freed outside any tree
    std::shared_ptr<const TextLayout> shaped;
  };

  BuffPopupRenderer();

  // `parent`: a canvas layer, a canvas item or another node (null and plain nodes: the world).
  void play(Vec2 pos, std::string_view text, const Color& color = Color{1, 1, 1, 1}, Node* parent = nullptr);

  Signal<> popup_finished;

  const std::vector<Popup>& active() const { return _active_popups; }
  size_t pooled() const { return _pool.size(); }
  // Rise and alpha at `t` s.
  static double rise_at(double t);
  static double alpha_at(double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  EffectItem* take();
  void give_back(EffectItem* item);
  void attach(EffectItem* item, Node* parent);
  // An item whose parent left the tree comes home (or goes, when this renderer is leaving too).
  void on_item_left(EffectItem* item);
  EffectItem* make_item();

  std::vector<NodeRef<EffectItem>> _pool;
  std::vector<Popup> _active_popups;
  // Every item this renderer made, wherever it hangs now.
  std::vector<NodeRef<EffectItem>> _items;
  std::vector<ScopedConnection> _item_watch;
  std::shared_ptr<Font> _font;
  ShapedTextCache _shapes;
  std::string _upper;
  EffectItem* _moving = nullptr;  // an item being reattached on purpose
  bool _started = false;
};

// Draws the three layers of a floating text (shadow, outline, fill) with the left end
// of its baseline at `at`: the fill's own alpha is replaced by `alpha`.
void draw_popup_text(EffectItem& item, const TextLayout& layout, Vec2 at, const Color& color, double alpha);

}  // namespace kelvari::effects
