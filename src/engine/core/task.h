#pragma once
// Cooperative tasks on C++20 coroutines, all on the main thread.
//
// A `Task<T>` starts at once (eagerly) and runs until its first wait. It can be
// awaited by another task, or dropped: a dropped task keeps running and frees
// itself when done ("spawn and forget").
//
// A task may be bound to an owner (`co_await owned_by(weak)` as its first
// statement). After every wait the task checks that its owner still lives; when
// it does not, the wait throws `TaskCancelled` inside the coroutine, which
// unwinds it without running another line of its body. A task awaiting a
// cancelled task is cancelled too. Never capture `this` in a coroutine lambda:
// write member coroutines and bind them to the object's lifetime instead.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvari {

struct TaskCancelled {};

class PromiseBase {
 public:
  std::coroutine_handle<> continuation;
  std::weak_ptr<const void> owner;
  bool has_owner = false;
  bool cancel_requested = false;
  bool cancelled = false;
  bool done = false;
  bool detached = false;
  std::exception_ptr error;

  bool should_stop() const { return cancel_requested || (has_owner && owner.expired()); }
};

// One suspension of a task. Whoever resumes it first (the awaited event, a
// cancellation, the sweep of freed owners) claims it; the copies other holders
// keep (a signal's slot, a timer) then resume nothing, since the task has moved
// on or is gone.
struct WaitTicket {
  bool pending = true;
};

struct Waiter;
namespace detail {
// Suspensions of owned tasks, for `cancel_orphaned_tasks`.
void track_owned_wait(const Waiter& w);
}  // namespace detail

// A suspended coroutine as the scheduler and signals keep it: the handle and,
// when it is one of our tasks, its promise (for the owner check).
struct Waiter {
  std::coroutine_handle<> handle;
  PromiseBase* promise = nullptr;
  std::shared_ptr<WaitTicket> ticket;

  template <class P>
  static Waiter of(std::coroutine_handle<P> h) {
    if constexpr (std::is_base_of_v<PromiseBase, P>) {
      Waiter w{h, &h.promise(), std::make_shared<WaitTicket>()};
      if (h.promise().has_owner) detail::track_owned_wait(w);
      return w;
    } else {
      return {h, nullptr, nullptr};
    }
  }
  // Already resumed through another copy: the handle must not be touched.
  bool stale() const { return ticket && !ticket->pending; }
  // Resumes normally; the awaitable's resume step decides about cancellation.
  void resume() const {
    if (claim()) handle.resume();
  }
  // Resumes with the cancel flag set, so the task unwinds at once.
  void cancel() const {
    if (!claim()) return;
    if (promise) promise->cancel_requested = true;
    handle.resume();
  }
  bool claim() const {
    if (!ticket) return true;
    if (!ticket->pending) return false;
    ticket->pending = false;
    return true;
  }
  explicit operator bool() const { return static_cast<bool>(handle); }
};

// Wakes, cancelled, every owned task waiting for anything (a signal, a timer, a
// frame) whose owner is gone, so its frame is freed now rather than when the
// awaited event comes, if it ever does. The scheduler runs it at the start of
// each frame. Returns how many tasks it woke.
size_t cancel_orphaned_tasks();

// Base of every awaitable: remembers the waiting task and throws on resume when
// it must stop.
struct CheckedAwait {
  PromiseBase* waiting = nullptr;
  template <class P>
  void remember(std::coroutine_handle<P> h) {
    if constexpr (std::is_base_of_v<PromiseBase, P>) waiting = &h.promise();
  }
  void check_resume() const {
    if (waiting && waiting->should_stop()) throw TaskCancelled{};
  }
};

namespace detail {

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    PromiseBase& p = h.promise();
    p.done = true;
    std::coroutine_handle<> next = p.continuation ? p.continuation : std::noop_coroutine();
    if (p.detached) h.destroy();
    return next;
  }
  void await_resume() const noexcept {}
};

template <class T>
struct PromiseValue : PromiseBase {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct PromiseValue<void> : PromiseBase {
  void return_void() {}
};

void report_task_error(std::exception_ptr error);

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseValue<T> {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() {
      try {
        throw;
      } catch (const TaskCancelled&) {
        this->cancelled = true;
      } catch (...) {
        this->error = std::current_exception();
        if (this->detached && !this->continuation) detail::report_task_error(this->error);
      }
    }
  };

  Task() = default;
  Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  bool valid() const { return static_cast<bool>(_handle); }
  bool done() const { return !_handle || _handle.promise().done; }
  bool cancelled() const { return _handle && _handle.promise().cancelled; }
  // Asks the task to stop at its next wait.
  void cancel() {
    if (_handle) _handle.promise().cancel_requested = true;
  }
  // Lets the task run on by itself; it frees itself when done.
  void detach() { release(); }

  // The result of a finished, successful task (T must be copyable or it is moved out).
  template <class U = T>
  requires(!std::is_void_v<U>) U result() { return std::move(*_handle.promise().value); }
  template <class U = T>
  requires(!std::is_void_v<U>) bool has_result() const { return _handle && _handle.promise().value.has_value(); }

  auto operator co_await() && noexcept { return Awaiter{{}, _handle}; }
  auto operator co_await() & noexcept { return Awaiter{{}, _handle}; }

 private:
  struct Awaiter : CheckedAwait {
    std::coroutine_handle<promise_type> child;
    bool await_ready() const noexcept { return !child || child.promise().done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
      remember(h);
      child.promise().continuation = h;
    }
    T await_resume() {
      check_resume();
      if (!child) throw TaskCancelled{};
      auto& p = child.promise();
      if (p.cancelled) throw TaskCancelled{};
      if (p.error) std::rethrow_exception(p.error);
      if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }
  };

  explicit Task(std::coroutine_handle<promise_type> h) : _handle(h) {}
  void release() {
    if (!_handle) return;
    if (_handle.promise().done) {
      _handle.destroy();
    } else {
      _handle.promise().detached = true;
    }
    _handle = {};
  }
  std::coroutine_handle<promise_type> _handle;
};

// Binds the running task to an owner: `co_await owned_by(weak_ptr)`. Does not
// suspend. A task already bound keeps its first owner.
struct OwnedBy {
  std::weak_ptr<const void> owner;
  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    static_assert(std::is_base_of_v<PromiseBase, P>, "owned_by is only for Task coroutines");
    auto& p = h.promise();
    if (!p.has_owner) {
      p.owner = owner;
      p.has_owner = true;
    }
    return false;
  }
  void await_resume() const {}
};
template <class T>
OwnedBy owned_by(const std::weak_ptr<T>& owner) {
  return OwnedBy{std::weak_ptr<const void>(owner)};
}
template <class T>
OwnedBy owned_by(const std::shared_ptr<T>& owner) {
  return OwnedBy{std::weak_ptr<const void>(owner)};
}

// An object's lifetime as a weak handle: embed one in a class whose member
// coroutines must never resume into a destroyed object.
class Lifetime {
 public:
  Lifetime() : _token(std::make_shared<int>(0)) {}
  Lifetime(const Lifetime&) : Lifetime() {}  // a copy is a new life
  Lifetime& operator=(const Lifetime&) { return *this; }
  std::weak_ptr<const void> weak() const { return _token; }
  // Ends the current life early (pending tasks stop) and starts a new one.
  void renew() { _token = std::make_shared<int>(0); }

 private:
  std::shared_ptr<int> _token;
};
inline OwnedBy owned_by(const Lifetime& life) { return OwnedBy{life.weak()}; }

// Several callers awaiting one execution of the same operation, sharing its result.
template <class T>
class SharedTask {
 public:
  SharedTask() = default;
  explicit SharedTask(Task<T> task) : _state(std::make_shared<State>()) { drive(std::move(task), _state).detach(); }

  bool valid() const { return static_cast<bool>(_state); }
  bool running() const { return _state && !_state->done; }
  bool done() const { return _state && _state->done; }
  bool cancelled() const { return _state && _state->cancelled; }
  void reset() { _state.reset(); }
  const std::optional<T>& result() const { return _state->value; }

  auto operator co_await() const noexcept { return Awaiter{{}, _state}; }

 private:
  struct State {
    bool done = false;
    bool cancelled = false;
    std::exception_ptr error;
    std::optional<T> value;
    std::vector<Waiter> waiters;
  };
  struct Awaiter : CheckedAwait {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return !state || state->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      state->waiters.push_back(Waiter::of(h));
    }
    T await_resume() {
      check_resume();
      if (!state || state->cancelled) throw TaskCancelled{};
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
  };
  static Task<void> drive(Task<T> task, std::shared_ptr<State> state) {
    try {
      state->value.emplace(co_await std::move(task));
    } catch (const TaskCancelled&) {
      state->cancelled = true;
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
    auto waiters = std::move(state->waiters);
    for (const auto& w : waiters) w.resume();
  }
  std::shared_ptr<State> _state;
};

template <>
class SharedTask<void> {
 public:
  SharedTask() = default;
  explicit SharedTask(Task<void> task);
  bool valid() const { return static_cast<bool>(_state); }
  bool running() const { return _state && !_state->done; }
  bool done() const { return _state && _state->done; }
  bool cancelled() const { return _state && _state->cancelled; }
  void reset() { _state.reset(); }

  struct State {
    bool done = false;
    bool cancelled = false;
    std::exception_ptr error;
    std::vector<Waiter> waiters;
  };
  struct Awaiter : CheckedAwait {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return !state || state->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      state->waiters.push_back(Waiter::of(h));
    }
    void await_resume() {
      check_resume();
      if (!state || state->cancelled) throw TaskCancelled{};
      if (state->error) std::rethrow_exception(state->error);
    }
  };
  Awaiter operator co_await() const noexcept { return Awaiter{{}, _state}; }

 private:
  static Task<void> drive(Task<void> task, std::shared_ptr<State> state);
  std::shared_ptr<State> _state;
};

}  // namespace kelvari
