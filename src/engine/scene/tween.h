#pragma once
// Tweens: timed changes of node properties (or of any value through a
// callback), built from steps. Each `tween_*` call appends a step that runs
// after the previous one; `parallel()` joins the next one to the previous
// step, and `set_parallel()` makes every following call join. Time left over
// when a step ends flows into the next step in the same frame, so chained
// steps end exactly on time.
//
// The tree steps a tween from the first frame that begins after its
// creation, until it finishes or is killed. One bound to a node (`node.create_tween()`) is killed with the node
// and pauses while the node cannot process. A property step whose target is
// gone kills the tween. A property step reads its starting value when the
// step begins, not when it is added.
//
// `co_await tween->wait()` resumes when the tween finishes or is killed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/easing.h"
#include "engine/scene/node.h"
#include "engine/scene/value.h"

namespace kelvari {

class SceneTree;

// One step part of a tween. Durations in seconds of tween time.
class Tweener {
 public:
  virtual ~Tweener() = default;
  double delay = 0.0;
  // Total time this part occupies: its delay plus its own duration.
  virtual double length() const { return delay; }
  // Called when its step begins.
  virtual void start() {}
  // Moves to `elapsed` seconds since its step began (delay included).
  // False when the tween must stop (a target is gone).
  virtual bool update(double elapsed) = 0;
};

class PropertyTweener : public Tweener {
 public:
  PropertyTweener(Node* target, std::string property, Value final_value, double duration);
  // Starts from this value instead of the value at the step's start.
  PropertyTweener& from(Value initial);
  PropertyTweener& from_current();
  // The final value is added to the starting value.
  PropertyTweener& as_relative();
  PropertyTweener& set_trans(Trans t) {
    _trans = t;
    return *this;
  }
  PropertyTweener& set_ease(Ease e) {
    _ease = e;
    return *this;
  }
  PropertyTweener& set_delay(double d) {
    delay = d;
    return *this;
  }

  double length() const override { return delay + _duration; }
  void start() override;
  bool update(double elapsed) override;

 private:
  friend class Tween;
  NodeRef<Node> _target;
  const PropertyInfo* _info = nullptr;
  std::string _property;
  Value _initial, _final, _start, _end;
  double _duration;
  Trans _trans = Trans::LINEAR;
  Ease _ease = Ease::IN_OUT;
  bool _has_initial = false;
  bool _relative = false;
};

class IntervalTweener : public Tweener {
 public:
  explicit IntervalTweener(double seconds) { delay = seconds; }
  bool update(double) override { return true; }
};

class CallbackTweener : public Tweener {
 public:
  explicit CallbackTweener(std::function<void()> fn) : _fn(std::move(fn)) {}
  CallbackTweener& set_delay(double d) {
    delay = d;
    return *this;
  }
  void start() override { _fired = false; }
  bool update(double elapsed) override;

 private:
  std::function<void()> _fn;
  bool _fired = false;
};

// Calls `fn` with the interpolated value every frame of its run.
class MethodTweener : public Tweener {
 public:
  MethodTweener(std::function<void(const Value&)> fn, Value from, Value to, double duration);
  MethodTweener& set_trans(Trans t) {
    _trans = t;
    return *this;
  }
  MethodTweener& set_ease(Ease e) {
    _ease = e;
    return *this;
  }
  MethodTweener& set_delay(double d) {
    delay = d;
    return *this;
  }
  double length() const override { return delay + _duration; }
  bool update(double elapsed) override;

 private:
  std::function<void(const Value&)> _fn;
  Value _from, _to;
  double _duration;
  Trans _trans = Trans::LINEAR;
  Ease _ease = Ease::IN_OUT;
};

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  // Which pause state the tween runs in when it is bound to no node.
  enum class PauseMode { BOUND, STOP, PROCESS };

  Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;
  ~Tween();

  // ---- Building ----
  PropertyTweener& tween_property(Node* target, std::string property, Value final_value, double duration);
  IntervalTweener& tween_interval(double seconds);
  CallbackTweener& tween_callback(std::function<void()> fn);
  MethodTweener& tween_method(std::function<void(const Value&)> fn, Value from, Value to, double duration);
  Tween& set_parallel(bool parallel = true);
  Tween& parallel();  // the next tweener joins the previous step
  Tween& chain();     // the next tweener starts a new step (under set_parallel)
  // Default transition and easing of the property and method steps added after this.
  Tween& set_trans(Trans t);
  Tween& set_ease(Ease e);
  // 0 repeats for ever; 1 (the default) plays once.
  Tween& set_loops(int loops = 0);
  Tween& set_speed_scale(double speed);
  Tween& set_ignore_time_scale(bool ignore = true);
  Tween& set_pause_mode(PauseMode mode);
  Tween& bind_node(Node* node);

  // ---- Control ----
  void kill();
  void pause() { _paused = true; }
  void play() { _paused = false; }
  bool is_running() const { return _valid && !_paused && !_finished; }
  // False once finished or killed.
  bool is_valid() const { return _valid && !_finished; }
  double elapsed_time() const { return _total_elapsed; }
  int loops_done() const { return _loops_done; }

  // Advances by `delta` seconds of tween time (speed scale applied inside).
  // False once the tween has ended. The tree calls this each frame; tests
  // may call it directly on a tween they never hand to a tree.
  bool custom_step(double delta);

  Signal<> finished;
  Signal<int> loop_finished;
  Signal<int> step_finished;

  // ---- Awaiting ----
  struct WaitAwaiter : CheckedAwait {
    std::shared_ptr<Tween> tween;
    bool await_ready() const noexcept { return !tween || !tween->is_valid(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      tween->_waiters.push_back(Waiter::of(h));
    }
    void await_resume() const { check_resume(); }
  };
  // Resumes when the tween finishes or is killed.
  WaitAwaiter wait() { return WaitAwaiter{{}, shared_from_this()}; }

  // ---- Used by the tree ----
  // Steps the tween for one frame of the tree; false once it has ended.
  bool tree_step(SceneTree& tree, double game_delta, double real_delta);

 private:
  friend class SceneTree;
  template <class T>
  T& append(std::unique_ptr<T> tweener);
  bool step(double delta);
  void end();
  void wake();
  void start_step(size_t index);

  std::vector<std::vector<std::unique_ptr<Tweener>>> _steps;
  std::vector<Waiter> _waiters;
  NodeRef<Node> _bound;
  size_t _current = 0;
  double _step_elapsed = 0.0;
  double _step_length = 0.0;  // the longest part of the current step
  double _total_elapsed = 0.0;
  double _speed = 1.0;
  int _loops = 1;
  int _loops_done = 0;
  uint64_t _created_frame = 0;
  Trans _default_trans = Trans::LINEAR;
  Ease _default_ease = Ease::IN_OUT;
  PauseMode _pause_mode = PauseMode::BOUND;
  bool _has_bound = false;
  bool _parallel_all = false;
  bool _join_next = false;
  bool _force_new = false;
  bool _ignore_time_scale = false;
  bool _started = false;
  bool _paused = false;
  bool _finished = false;
  bool _valid = true;
};

}  // namespace kelvari
