/*
 * On the tree's drawing signal, rebuilds the canvas and overlay lists from scratch, hands both to
 * the window, serves the queued captures and then presents.
 */
#include "engine/render/scene_presenter.h"

#include "engine/core/scheduler.h"
#include "engine/render/scene_renderer.h"

namespace kelvari {

ScenePresenter::ScenePresenter(SceneTree& tree, Window& window) : _tree(tree), _window(window) {
  _connection = ScopedConnection(_tree.drawing.connect([this] { draw_frame(); }));
}

ScenePresenter::~ScenePresenter() = default;

void ScenePresenter::capture_next_frame(std::string png_path, std::function<void(bool)> done) {
  _captures.push_back(Request{std::move(png_path), std::move(done)});
}

void ScenePresenter::draw_frame() {
  _list.clear();
  // Shaders animate on real time, so pausing or fast-forwarding never freezes a shimmer.
  const double now = Scheduler::main().time(Clock::REAL);
  _window.renderer().set_time(now);
  _overlay.clear();
  const OverlayDraw overlay{&_overlay, _window.canvas_to_window()};
  SceneRenderer::draw(_tree.root(), _list, now, &overlay);
  _window.draw(_list, _clear, &_overlay);
  std::vector<Request> pending;
  // The queue is emptied before the callbacks run, so a `done` that asks for another capture
  // leaves it in `_captures` for the next frame and doesn't grow the vector being looped over.
  pending.swap(_captures);
  for (auto& r : pending) {
    const bool ok = _window.save_capture(r.path);
    if (r.done) r.done(ok);
  }
  if (_present) _window.present();
}

}  // namespace kelvari
