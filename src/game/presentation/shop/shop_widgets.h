#pragma once
// The small nodes around the shop's shelf and board: the buy and sell drop
// zones, the gold and health widgets with their tooltips, the lives tooltip
// text, the tiling background, and the click mark with the input handler that
// places it.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/audio/audio_manager.h"

namespace kelvari {

class RunData;

// A drop target for an item offer dragged off the shelf.
class BuyZone : public PanelContainer {
  KELVARI_NODE(BuyZone, PanelContainer)

 public:
  BuyZone();
  explicit BuyZone(std::string name) : BuyZone() { set_name(std::move(name)); }
  Label& label() const { return *_label; }
  static bool accepts(const Variant& data);
  bool can_drop_data(Vec2 at, const Variant& data) override;
  void drop_data(Vec2 at, const Variant& data) override;

 private:
  Label* _label = nullptr;
};

// A drop target that sells a board creature.
class SellZone : public PanelContainer {
  KELVARI_NODE(SellZone, PanelContainer)

 public:
  static constexpr double TOUCH_HIT_EXPAND_TOP = 2.0;
  static constexpr const char* SELL_SFX = "audio/sfx/sell.json";

  SellZone();
  explicit SellZone(std::string name) : SellZone() { set_name(std::move(name)); }
  Label& label() const { return *_label; }
  std::shared_ptr<SoundEffect> sell_sfx;
  // A board creature was dropped here to be sold (zone, index); the screen sells it.
  Signal<std::string, int> sell_requested;
  static bool accepts(const Variant& data);
  // In touch mode the zone reaches 2 px above its top and down to the screen's
  // bottom edge, measured from where the zone stands on screen.
  bool has_point(Vec2 local) const override;
  bool can_drop_data(Vec2 at, const Variant& data) override;
  void drop_data(Vec2 at, const Variant& data) override;

 private:
  Label* _label = nullptr;
};

// The gold label's holder: after the pointer rests 0.2 s on it, a tooltip
// tells the income of the next round.
class ShopGoldUI : public PanelContainer {
  KELVARI_NODE(ShopGoldUI, PanelContainer)

 public:
  static constexpr double HOVER_DELAY = 0.2;
  // The tooltip shows this far below the widget.
  static constexpr double TOOLTIP_GAP = 2;
  ShopGoldUI();
  explicit ShopGoldUI(std::string name) : ShopGoldUI() { set_name(std::move(name)); }
  Label& gold_label() const { return *_gold; }
  PanelContainer& tooltip() const { return *_tooltip; }
  RichTextLabel& tooltip_label() const { return *_tooltip_label; }
  int hover_token() const { return _token; }
  // The two lines of the income tooltip, as RunManager predicts the next round.
  static std::string income_text();

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override;

 private:
  Label* _gold = nullptr;
  PanelContainer* _tooltip = nullptr;
  RichTextLabel* _tooltip_label = nullptr;
  int _token = 0;
  bool _dragging = false;
  ConnectionSet _connections;
};

// The player's health, with a tooltip of how it is made up.
class ShopHPUI : public Control {
  KELVARI_NODE(ShopHPUI, Control)

 public:
  static constexpr int ROUND_ONE_HP = 300;
  static constexpr const char* ICON = "art/ui/hud/health.png";
  static constexpr double TOOLTIP_GAP = 2;
  ShopHPUI();
  explicit ShopHPUI(std::string name) : ShopHPUI() { set_name(std::move(name)); }
  void update(const std::shared_ptr<RunData>& run_data);
  Label& hp_label() const { return *_hp; }
  PanelContainer& tooltip() const { return *_tooltip; }
  RichTextLabel& tooltip_label() const { return *_tooltip_label; }
  static std::string tooltip_text(const RunData& run);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override { _tooltip->set_visible(false); }

 private:
  Label* _hp = nullptr;
  PanelContainer* _tooltip = nullptr;
  RichTextLabel* _tooltip_label = nullptr;
  std::weak_ptr<RunData> _last;
  bool _updated = false;
  ScopedConnection _locale_connection;
};

// The lives tooltip: what a defeat costs by round, written once on entry.
class LivesTooltipLabel : public RichTextLabel {
  KELVARI_NODE(LivesTooltipLabel, RichTextLabel)

 public:
  LivesTooltipLabel();
  static std::string rows_text();

 protected:
  void on_enter_tree() override;
};

// The shop's backdrop: an atlas of frames the "tiling" shader repeats.
class ShopBackground : public ImageRect {
  KELVARI_NODE(ShopBackground, ImageRect)

 public:
  static constexpr const char* TEXTURE = "art/ui/shop/shop_background.png";
  int h_frames = 4;
  int v_frames = 1;
  ShopBackground();
  void update_tiling();

 protected:
  void on_enter_tree() override;
  void on_resized() override { update_tiling(); }
};

// A small burst where a click landed; frees itself when it has played.
class ClickEffect : public Control {
  KELVARI_NODE(ClickEffect, Control)

 public:
  static constexpr double DURATION = 0.25;
  static constexpr double RADIUS = 8.0;
  ClickEffect();
  void process(double delta) override;
  void draw_control(Canvas& canvas) override;
  double left() const { return _left; }

 private:
  double _left = DURATION;
};

// Sees the shop's pointer events before its controls and marks each click
// whose release lies within 30 px of its press.
class ShopInputHandler : public Control {
  KELVARI_NODE(ShopInputHandler, Control)

 public:
  static constexpr double MAX_CLICK_DISTANCE = 30.0;
  ShopInputHandler();
  // Looks at one event (canvas coordinates); never consumes it.
  void observe(const InputEvent& event);
  int effects_made() const { return _made; }

 private:
  Vec2 _press;
  bool _tracking = false;
  int _made = 0;
};

}  // namespace kelvari
