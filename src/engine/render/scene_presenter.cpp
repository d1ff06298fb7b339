#include "engine/render/scene_presenter.h"

#include "engine/core/scheduler.h"
#include "engine/render/scene_renderer.h"

namespace kelvari {

ScenePresenter::ScenePresenter(SceneTree& tree, Window& window) : tree_(tree), window_(window) {
  connection_ = ScopedConnection(tree_.drawing.connect([this] { draw_frame(); }));
}

ScenePresenter::~ScenePresenter() = default;

void ScenePresenter::capture_next_frame(std::string png_path, std::function<void(bool)> done) {
  captures_.push_back(Request{std::move(png_path), std::move(done)});
}

void ScenePresenter::draw_frame() {
  list_.clear();
  // Shaders animate on real time, so pausing or fast-forwarding never freezes a shimmer.
  const double now = Scheduler::main().time(Clock::Real);
  window_.renderer().set_time(now);
  SceneRenderer::draw(tree_.root(), list_, now);
  window_.draw(list_, clear_);
  std::vector<Request> pending;
  pending.swap(captures_);
  for (auto& r : pending) {
    const bool ok = window_.save_capture(r.path);
    if (r.done) r.done(ok);
  }
  if (present_) window_.present();
}

}  // namespace kelvari
