#pragma once
// The pointer drawn by the game itself on the handheld (Steam Deck), where the
// system pointer scales with the interface and is far too large or small:
// the drawn one keeps its own pixel size on screen however the 640 x 360
// canvas is stretched. It switches to a grab hand while something is dragged,
// hides in controller mode and while a screenshot is taken, and keeps
// running while the game is paused. Elsewhere it does nothing at all.

#include <functional>
#include <memory>

#include "engine/core/math2d.h"
#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace kelvari {

class CanvasLayer;
class Gui;
class InputManager;
class SceneTree;
class Sprite2D;
class SignalBus;

struct SoftwareCursorOptions {
  SceneTree* tree = nullptr;
  Gui* gui = nullptr;                     // the pointer position and the system pointer
  InputManager* input_manager = nullptr;  // controller mode; null: the registry's
  SignalBus* signal_bus = nullptr;        // the drag signals; null: the registry's
  // Drawable pixels per interface pixel, from the host's one canvas mapping.
  std::function<Vec2()> screen_scale{};
  // Decided by the caller (the handheld platform); false leaves everything to the input service.
  bool handheld = false;
};

class SoftwareCursor {
 public:
  static constexpr int LAYER = 128;
  static constexpr const char* POINT_IMAGE = "art/ui/cursors/cursor_point.png";
  static constexpr const char* GRAB_IMAGE = "art/ui/cursors/cursor_grab.png";
  static constexpr Vec2 POINT_HOTSPOT{4, 3};
  static constexpr Vec2 GRAB_HOTSPOT{24, 24};

  explicit SoftwareCursor(SoftwareCursorOptions options);
  ~SoftwareCursor();
  SoftwareCursor(const SoftwareCursor&) = delete;
  SoftwareCursor& operator=(const SoftwareCursor&) = delete;

  static SoftwareCursor* find();

  bool is_active() const { return _active; }
  // Hides the drawn pointer around a screen capture; nothing when not active.
  void set_capture_hidden(bool on);
  bool capture_hidden() const { return _capture_hidden; }
  // Whether the drawn pointer shows now.
  bool is_showing() const;
  bool is_grabbing() const { return _grabbing; }
  Vec2 hotspot() const { return _grabbing ? GRAB_HOTSPOT : POINT_HOTSPOT; }
  // The picture node (null when not active), for tests and the renderer.
  Sprite2D* sprite() const { return _sprite.get(); }
  CanvasLayer* layer() const { return _layer.get(); }
  // Places the picture under the pointer; run every frame while it shows.
  void update();
  // 1 / the interface-to-screen scale per axis; 1 where that scale is 0 or less.
  static Vec2 draw_scale(Vec2 screen_scale);

 private:
  void set_grabbing(bool on);
  void refresh_visibility();

  SoftwareCursorOptions _options;
  bool _active = false;
  bool _capture_hidden = false;
  bool _grabbing = false;
  NodeRef<CanvasLayer> _layer;
  NodeRef<Sprite2D> _sprite;
  ConnectionSet _connections;
};

}  // namespace kelvari
