#include "engine/scene/tween.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

namespace {
constexpr double kEpsilon = 1e-9;

double progress(double elapsed, double delay, double duration) {
  if (duration <= 0.0) return 1.0;
  return std::clamp((elapsed - delay) / duration, 0.0, 1.0);
}
}  // namespace

// ---- Tweeners ----

PropertyTweener::PropertyTweener(Node* target, std::string property, Value final_value, double duration)
    : target_(target), property_(std::move(property)), final_(std::move(final_value)), duration_(duration) {}

PropertyTweener& PropertyTweener::from(Value initial) {
  initial_ = std::move(initial);
  has_initial_ = true;
  return *this;
}

PropertyTweener& PropertyTweener::from_current() {
  if (Node* n = target_.get()) from(n->get_property(property_));
  return *this;
}

PropertyTweener& PropertyTweener::as_relative() {
  relative_ = true;
  return *this;
}

void PropertyTweener::start() {
  Node* n = target_.get();
  if (!n) return;
  info_ = n->node_class().find_property(property_);
  if (!info_) {
    log_error("Tween", "'" + n->name() + "' (" + n->node_class().name() + ") has no property '" + property_ + "'");
    return;
  }
  start_ = has_initial_ ? initial_ : info_->get(*n);
  end_ = relative_ ? add_values(start_, final_) : final_;
}

bool PropertyTweener::update(double elapsed) {
  Node* n = target_.get();
  if (!n) return false;
  if (!info_ || elapsed + kEpsilon < delay) return true;
  const double eased = ease_value(trans_, ease_, progress(elapsed, delay, duration_));
  info_->set(*n, interpolate_values(start_, end_, eased));
  return true;
}

bool CallbackTweener::update(double elapsed) {
  if (!fired_ && elapsed + kEpsilon >= delay) {
    fired_ = true;
    if (fn_) fn_();
  }
  return true;
}

MethodTweener::MethodTweener(std::function<void(const Value&)> fn, Value from, Value to, double duration)
    : fn_(std::move(fn)), from_(std::move(from)), to_(std::move(to)), duration_(duration) {}

bool MethodTweener::update(double elapsed) {
  if (elapsed + kEpsilon < delay) return true;
  const double eased = ease_value(trans_, ease_, progress(elapsed, delay, duration_));
  if (fn_) fn_(interpolate_values(from_, to_, eased));
  return true;
}

// ---- Tween ----

Tween::~Tween() {
  auto waiters = std::move(waiters_);
  for (const Waiter& w : waiters) w.cancel();
}

template <class T>
T& Tween::append(std::unique_ptr<T> tweener) {
  const bool new_step = steps_.empty() || force_new_ || !(join_next_ || parallel_all_);
  if (new_step) steps_.emplace_back();
  join_next_ = false;
  force_new_ = false;
  T& ref = *tweener;
  steps_.back().push_back(std::move(tweener));
  return ref;
}

PropertyTweener& Tween::tween_property(Node* target, std::string property, Value final_value, double duration) {
  auto& t = append(std::make_unique<PropertyTweener>(target, std::move(property), std::move(final_value), duration));
  t.set_trans(default_trans_).set_ease(default_ease_);
  return t;
}

IntervalTweener& Tween::tween_interval(double seconds) { return append(std::make_unique<IntervalTweener>(seconds)); }

CallbackTweener& Tween::tween_callback(std::function<void()> fn) {
  return append(std::make_unique<CallbackTweener>(std::move(fn)));
}

MethodTweener& Tween::tween_method(std::function<void(const Value&)> fn, Value from, Value to, double duration) {
  auto& t = append(std::make_unique<MethodTweener>(std::move(fn), std::move(from), std::move(to), duration));
  t.set_trans(default_trans_).set_ease(default_ease_);
  return t;
}

Tween& Tween::set_parallel(bool parallel) {
  parallel_all_ = parallel;
  return *this;
}

Tween& Tween::parallel() {
  join_next_ = true;
  return *this;
}

Tween& Tween::chain() {
  force_new_ = true;
  return *this;
}

Tween& Tween::set_trans(Trans t) {
  default_trans_ = t;
  return *this;
}

Tween& Tween::set_ease(Ease e) {
  default_ease_ = e;
  return *this;
}

Tween& Tween::set_loops(int loops) {
  loops_ = loops < 0 ? 0 : loops;
  return *this;
}

Tween& Tween::set_speed_scale(double speed) {
  speed_ = speed < 0 ? 0 : speed;
  return *this;
}

Tween& Tween::set_ignore_time_scale(bool ignore) {
  ignore_time_scale_ = ignore;
  return *this;
}

Tween& Tween::set_pause_mode(PauseMode mode) {
  pause_mode_ = mode;
  return *this;
}

Tween& Tween::bind_node(Node* node) {
  bound_ = NodeRef<Node>(node);
  has_bound_ = node != nullptr;
  return *this;
}

void Tween::kill() {
  if (!valid_) return;
  valid_ = false;
  wake();
}

void Tween::end() {
  finished_ = true;
  finished.emit();
  wake();
}

void Tween::wake() {
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (const Waiter& w : waiters) w.resume();
}

void Tween::start_step(size_t index) {
  step_elapsed_ = 0.0;
  step_length_ = 0.0;
  for (auto& t : steps_[index]) {
    t->start();
    step_length_ = std::max(step_length_, t->length());
  }
}

bool Tween::custom_step(double delta) {
  if (!is_valid()) return false;
  auto keep = shared_from_this();  // callbacks may drop the last outside reference
  return step(delta);
}

bool Tween::step(double delta) {
  if (!started_) {
    started_ = true;
    if (steps_.empty()) {
      end();
      return false;
    }
    current_ = 0;
    start_step(0);
  }
  double remaining = std::max(0.0, delta) * speed_;
  total_elapsed_ += remaining;
  // Zero-length steps run back to back; the cap stops an endless loop of them.
  for (int guard = 0; guard < 100000; ++guard) {
    auto& group = steps_[current_];
    const double length = step_length_;
    const double target = step_elapsed_ + remaining;
    const bool step_done = target + kEpsilon >= length;
    const double at = step_done ? length : target;
    for (size_t i = 0; i < group.size(); ++i) {
      // Each part clamps its own progress to its length.
      if (!group[i]->update(at)) {
        kill();
        return false;
      }
      if (!valid_) return false;  // a callback killed the tween
    }
    if (!step_done) {
      step_elapsed_ = target;
      return true;
    }
    remaining = std::max(0.0, target - length);
    step_finished.emit(static_cast<int>(current_));
    if (!valid_) return false;
    if (++current_ >= steps_.size()) {
      ++loops_done_;
      if (loops_ > 0 && loops_done_ >= loops_) {
        end();
        return false;
      }
      loop_finished.emit(loops_done_);
      if (!valid_) return false;
      current_ = 0;
      // A loop with no length would spin for ever within one frame.
      if (remaining <= 0.0) {
        start_step(0);
        return true;
      }
    }
    start_step(current_);
  }
  return true;
}

bool Tween::tree_step(SceneTree& tree, double game_delta, double real_delta) {
  if (!is_valid()) return false;
  if (has_bound_) {
    Node* n = bound_.get();
    if (!n) {
      kill();
      return false;
    }
    if (!n->can_process()) return true;
  } else if (pause_mode_ != PauseMode::Process && tree.paused()) {
    return true;
  }
  if (paused_) return true;
  // The tree's list holds a reference for the whole step.
  return step(ignore_time_scale_ ? real_delta : game_delta);
}

}  // namespace kelvari
