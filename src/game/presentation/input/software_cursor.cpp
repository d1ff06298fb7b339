/*
 * Draws the mouse pointer as a sprite on a window overlay layer, in handheld mode with a scene
 * tree. The constructor builds the nodes and connects the signals; from then on each tree frame
 * moves the sprite, drags swap its picture, and a change of input mode or the capture flag shows
 * or hides the layer. The tree owns the nodes, so each use checks that they still exist.
 */
#include "game/presentation/input/software_cursor.h"

#include "engine/core/services.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

SoftwareCursor* SoftwareCursor::find() { return services().find<SoftwareCursor>(); }

SoftwareCursor::SoftwareCursor(SoftwareCursorOptions options) : _options(std::move(options)) {
  if (!_options.input_manager) _options.input_manager = InputManager::find();
  if (!_options.signal_bus) _options.signal_bus = SignalBus::find();
  _active = _options.handheld && _options.tree;
  // When inactive, no nodes or connections are made, and the other methods find nothing to work
  // on.
  if (!_active) return;
  if (_options.input_manager) {
    // Without this flag the input manager would show the system pointer again on the next switch
    // back to pointer mode. The flag acts only when the manager next applies its cursor, hence the
    // direct hide below.
    _options.input_manager->keep_os_cursor_hidden = true;
    _connections += _options.input_manager->changed.connect([this](bool) { refresh_visibility(); });
  }
  if (_options.gui) _options.gui->set_cursor_visible(false);
  auto* layer = _options.tree->root().make_child<CanvasLayer>();
  layer->set_name("SoftwareCursor");
  layer->set_layer(LAYER);
  // Drawn at window resolution, so the picture keeps every one of its pixels at any stretch.
  layer->set_window_overlay(true);
  auto* sprite = layer->make_child<Sprite2D>();
  sprite->set_name("Pointer");
  // Makes the position mean the picture's top left corner, which the hotspot arithmetic in
  // update() relies on.
  sprite->set_centered(false);
  sprite->set_texture(POINT_IMAGE);
  _layer = layer;
  _sprite = sprite;
  if (_options.signal_bus) {
    _connections += _options.signal_bus->drag_started.connect([this](const Dict&) { set_grabbing(true); });
    _connections += _options.signal_bus->drag_ended.connect([this] { set_grabbing(false); });
  }
  // A signal of the tree rather than a node's frame work: it runs while the game is paused.
  _connections += _options.tree->process_frame.connect([this] {
    // A hidden pointer is not moved; it catches up on the first frame after it shows again.
    if (is_showing()) update();
  });
  refresh_visibility();
  update();
}

SoftwareCursor::~SoftwareCursor() {
  if (CanvasLayer* layer = _layer.get()) layer->queue_free();
}

bool SoftwareCursor::is_showing() const {
  if (!_active || _capture_hidden) return false;
  return !(_options.input_manager && _options.input_manager->is_using_controller());
}

void SoftwareCursor::set_capture_hidden(bool on) {
  if (!_active) return;
  _capture_hidden = on;
  refresh_visibility();
}

void SoftwareCursor::refresh_visibility() {
  if (CanvasLayer* layer = _layer.get()) layer->set_visible(is_showing());
}

void SoftwareCursor::set_grabbing(bool on) {
  _grabbing = on;
  if (Sprite2D* s = _sprite.get()) s->set_texture(on ? GRAB_IMAGE : POINT_IMAGE);
  // Places the new picture at once instead of waiting for the next frame.
  update();
}

Vec2 SoftwareCursor::draw_scale(Vec2 screen_scale) {
  // Guards the division below; a scale of zero or less draws at 1.
  if (screen_scale.x <= 0 || screen_scale.y <= 0) return {1, 1};
  return {1.0 / screen_scale.x, 1.0 / screen_scale.y};
}

void SoftwareCursor::update() {
  Sprite2D* s = _sprite.get();
  if (!s) return;
  const Vec2 scale = draw_scale(_options.screen_scale ? _options.screen_scale() : Vec2{1, 1});
  const Vec2 pointer = _options.gui ? _options.gui->mouse_position() : Vec2{};
  const Vec2 spot = hotspot();
  s->set_scale(scale);
  // The hotspot is in picture pixels, so it shrinks with the sprite: at a screen scale of 2 the
  // draw scale is 0.5, and a hotspot of (8, 4) with the pointer at (100, 100) puts the corner at
  // (96, 98).
  s->set_position({pointer.x - spot.x * scale.x, pointer.y - spot.y * scale.y});
}

}  // namespace kelvari
