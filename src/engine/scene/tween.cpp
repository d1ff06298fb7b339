/*
 * Plays a tween as a list of steps, each a group of parts that run together. Builder calls only
 * append parts; a step is started when playback reaches it. The tree's per-frame call and
 * custom_step both lead to one stepping routine, which moves the current group to a common elapsed
 * time and passes leftover time on to the next step. Finishing and killing both make the tween
 * invalid and wake its waiters, but only finishing emits the finished signal.
 */
#include "engine/scene/tween.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

namespace {
constexpr double EPSILON = 1e-9;

// Share of the duration done once the delay is taken off: elapsed 0.75 with delay 0.5 and duration
// 1.0 gives 0.25. A duration of zero or less counts as complete, which also avoids dividing by
// zero.
double progress(double elapsed, double delay, double duration) {
  if (duration <= 0.0) return 1.0;
  return std::clamp((elapsed - delay) / duration, 0.0, 1.0);
}
}  // namespace

// ---- Tweeners ----

PropertyTweener::PropertyTweener(Node* target, std::string property, Value final_value, double duration)
    : _target(target), _property(std::move(property)), _final(std::move(final_value)), _duration(duration) {}

PropertyTweener& PropertyTweener::from(Value initial) {
  _initial = std::move(initial);
  _has_initial = true;
  return *this;
}

// Reads the property at the time of this call, while a plain step reads it when the step starts.
// If the target is gone, nothing is set.
PropertyTweener& PropertyTweener::from_current() {
  if (Node* n = _target.get()) from(n->get_property(_property));
  return *this;
}

PropertyTweener& PropertyTweener::as_relative() {
  _relative = true;
  return *this;
}

void PropertyTweener::start() {
  Node* n = _target.get();
  if (!n) return;
  _info = n->node_class().find_property(_property);
  if (!_info) {
    log_error("Tween", "'" + n->name() + "' (" + n->node_class().name() + ") has no property '" + _property + "'");
    return;
  }
  // Runs again on every loop. With no initial value, a lone relative step of 10 on a property at 0
  // ends at 10, then 20, then 30.
  _start = _has_initial ? _initial : _info->get(*n);
  _end = _relative ? add_values(_start, _final) : _final;
}

bool PropertyTweener::update(double elapsed) {
  Node* n = _target.get();
  if (!n) return false;
  // An unknown property leaves the tween running at its full length with nothing written. Nothing
  // is written during the delay either, though the starting value was already captured when the
  // step began.
  if (!_info || elapsed + EPSILON < delay) return true;
  const double eased = ease_value(_trans, _ease, progress(elapsed, delay, _duration));
  _info->set(*n, interpolate_values(_start, _end, eased));
  return true;
}

bool CallbackTweener::update(double elapsed) {
  if (!_fired && elapsed + EPSILON >= delay) {
    _fired = true;
    if (_fn) _fn();
  }
  return true;
}

MethodTweener::MethodTweener(std::function<void(const Value&)> fn, Value from, Value to, double duration)
    : _fn(std::move(fn)), _from(std::move(from)), _to(std::move(to)), _duration(duration) {}

bool MethodTweener::update(double elapsed) {
  if (elapsed + EPSILON < delay) return true;
  const double eased = ease_value(_trans, _ease, progress(elapsed, delay, _duration));
  if (_fn) _fn(interpolate_values(_from, _to, eased));
  return true;
}

// ---- Tween ----

Tween::~Tween() {
  auto waiters = std::move(_waiters);
  for (const Waiter& w : waiters) w.cancel();
}

// A pending chain() wins over both ways of joining. The one-shot flags are cleared here, so they
// affect a single tweener: set_parallel, A, B, chain, C, D gives the steps {A, B} and {C, D}.
template <class T>
T& Tween::append(std::unique_ptr<T> tweener) {
  const bool new_step = _steps.empty() || _force_new || !(_join_next || _parallel_all);
  if (new_step) _steps.emplace_back();
  _join_next = false;
  _force_new = false;
  T& ref = *tweener;
  _steps.back().push_back(std::move(tweener));
  return ref;
}

PropertyTweener& Tween::tween_property(Node* target, std::string property, Value final_value, double duration) {
  auto& t = append(std::make_unique<PropertyTweener>(target, std::move(property), std::move(final_value), duration));
  t.set_trans(_default_trans).set_ease(_default_ease);
  return t;
}

IntervalTweener& Tween::tween_interval(double seconds) { return append(std::make_unique<IntervalTweener>(seconds)); }

CallbackTweener& Tween::tween_callback(std::function<void()> fn) {
  return append(std::make_unique<CallbackTweener>(std::move(fn)));
}

MethodTweener& Tween::tween_method(std::function<void(const Value&)> fn, Value from, Value to, double duration) {
  auto& t = append(std::make_unique<MethodTweener>(std::move(fn), std::move(from), std::move(to), duration));
  t.set_trans(_default_trans).set_ease(_default_ease);
  return t;
}

Tween& Tween::set_parallel(bool parallel) {
  _parallel_all = parallel;
  return *this;
}

Tween& Tween::parallel() {
  _join_next = true;
  return *this;
}

Tween& Tween::chain() {
  _force_new = true;
  return *this;
}

Tween& Tween::set_trans(Trans t) {
  _default_trans = t;
  return *this;
}

Tween& Tween::set_ease(Ease e) {
  _default_ease = e;
  return *this;
}

Tween& Tween::set_loops(int loops) {
  _loops = loops < 0 ? 0 : loops;
  return *this;
}

Tween& Tween::set_speed_scale(double speed) {
  _speed = speed < 0 ? 0 : speed;
  return *this;
}

Tween& Tween::set_ignore_time_scale(bool ignore) {
  _ignore_time_scale = ignore;
  return *this;
}

Tween& Tween::set_pause_mode(PauseMode mode) {
  _pause_mode = mode;
  return *this;
}

Tween& Tween::bind_node(Node* node) {
  _bound = NodeRef<Node>(node);
  _has_bound = node != nullptr;
  return *this;
}

void Tween::kill() {
  if (!_valid) return;
  _valid = false;
  wake();
}

void Tween::end() {
  // Set before the signal so that handlers already see an invalid tween; end() wakes the waiters
  // after the handlers have run.
  _finished = true;
  finished.emit();
  wake();
}

void Tween::wake() {
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (const Waiter& w : waiters) w.resume();
}

void Tween::start_step(size_t index) {
  _step_elapsed = 0.0;
  _step_length = 0.0;
  for (auto& t : _steps[index]) {
    t->start();
    _step_length = std::max(_step_length, t->length());
  }
}

bool Tween::custom_step(double delta) {
  if (!is_valid()) return false;
  auto keep = shared_from_this();  // callbacks may drop the last outside reference
  return step(delta);
}

bool Tween::step(double delta) {
  if (!_started) {
    _started = true;
    if (_steps.empty()) {
      end();
      return false;
    }
    _current = 0;
    start_step(0);
  }
  double remaining = std::max(0.0, delta) * _speed;
  _total_elapsed += remaining;
  // Zero-length steps run back to back; the cap stops an endless loop of them.
  for (int guard = 0; guard < 100000; ++guard) {
    auto& group = _steps[_current];
    const double length = _step_length;
    // With 0.20 of a 0.25 second step played and 0.10 arriving, target is 0.30: the parts update
    // at exactly 0.25, so they reach their final values, and 0.05 flows into the next step.
    const double target = _step_elapsed + remaining;
    const bool step_done = target + EPSILON >= length;
    const double at = step_done ? length : target;
    for (size_t i = 0; i < group.size(); ++i) {
      // Each part clamps its own progress to its length.
      if (!group[i]->update(at)) {
        kill();
        return false;
      }
      if (!_valid) return false;  // a callback killed the tween
    }
    if (!step_done) {
      _step_elapsed = target;
      return true;
    }
    remaining = std::max(0.0, target - length);
    step_finished.emit(static_cast<int>(_current));
    if (!_valid) return false;
    if (++_current >= _steps.size()) {
      ++_loops_done;
      // A loop count of 0 never ends here. The last loop emits finished but not loop_finished.
      if (_loops > 0 && _loops_done >= _loops) {
        end();
        return false;
      }
      loop_finished.emit(_loops_done);
      if (!_valid) return false;
      _current = 0;
      // A loop with no length would spin for ever within one frame.
      if (remaining <= 0.0) {
        start_step(0);
        return true;
      }
    }
    start_step(_current);
  }
  return true;
}

bool Tween::tree_step(SceneTree& tree, double game_delta, double real_delta) {
  if (!is_valid()) return false;
  // For a bound tween the node's can_process replaces the pause mode check. Returning true while
  // held back keeps the tween alive without advancing it.
  if (_has_bound) {
    Node* n = _bound.get();
    if (!n) {
      kill();
      return false;
    }
    if (!n->can_process()) return true;
  } else if (_pause_mode != PauseMode::PROCESS && tree.paused()) {
    return true;
  }
  if (_paused) return true;
  // The tree's list holds a reference for the whole step.
  return step(_ignore_time_scale ? real_delta : game_delta);
}

}  // namespace kelvari
