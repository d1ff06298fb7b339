#pragma once
// Signal<Args...>: listeners run synchronously in connection order. A listener
// may connect or disconnect others (or itself) during an emit: those connected
// during the emit first hear the next one, those disconnected are skipped.
// A task can `co_await signal.next()` to resume at the next emission.

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/task.h"

namespace kelvari {

namespace detail {
struct SlotBase {
  bool connected = true;
  virtual ~SlotBase() = default;
};
}  // namespace detail

// A handle on one connection. Copyable; disconnecting twice is harmless.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::SlotBase> slot) : _slot(std::move(slot)) {}
  void disconnect() {
    if (auto s = _slot.lock()) s->connected = false;
    _slot.reset();
  }
  bool connected() const {
    auto s = _slot.lock();
    return s && s->connected;
  }

 private:
  std::weak_ptr<detail::SlotBase> _slot;
};

// Disconnects when it goes out of scope: keep one in the object that listens.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : _c(std::move(c)) {}  // NOLINT: implicit on purpose
  ScopedConnection(ScopedConnection&& o) noexcept : _c(std::exchange(o._c, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      _c.disconnect();
      _c = std::exchange(o._c, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { _c.disconnect(); }
  void disconnect() { _c.disconnect(); }
  bool connected() const { return _c.connected(); }

 private:
  Connection _c;
};

// Several scoped connections owned together.
class ConnectionSet {
 public:
  void add(Connection c) { _connections.emplace_back(std::move(c)); }
  ConnectionSet& operator+=(Connection c) {
    add(std::move(c));
    return *this;
  }
  void clear() { _connections.clear(); }
  size_t size() const { return _connections.size(); }

 private:
  std::vector<ScopedConnection> _connections;
};

template <class... Args>
class Signal {
 public:
  using Callback = std::function<void(const Args&...)>;
  using Values = std::tuple<std::decay_t<Args>...>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() {
    _life->alive = false;
    // Tasks waiting for an emission that can never come are unwound.
    auto slots = std::move(_slots);
    for (auto& s : slots)
      if (s->connected && s->waiter) {
        s->connected = false;
        s->waiter.cancel();
      }
    // A listener destroyed the signal during an emit: the emit finishes on
    // these slots, so the rest of its listeners still run.
    if (_emitting > 0) _life->orphaned = std::move(slots);
  }

  Connection connect(Callback fn) { return add(std::move(fn), false); }
  Connection connect_once(Callback fn) { return add(std::move(fn), true); }
  void disconnect_all() {
    for (auto& s : _slots) s->connected = false;
  }
  size_t listener_count() const {
    size_t n = 0;
    for (const auto& s : _slots) n += s->connected ? 1 : 0;
    return n;
  }

  // No copy of the listener list: slots are only appended during an emit
  // (those past `count` are new and wait for the next one) and only dropped
  // once the outermost emit ends, so indices stay valid; the slots themselves
  // live on the heap, so a listener that connects others does not move them.
  void emit(const Args&... args) {
    if (_slots.empty()) return;  // most signals of a battle have nobody listening
    const auto life = _life;     // outlives the signal if a listener destroys it
    const size_t count = _slots.size();
    ++_emitting;
    for (size_t i = 0; i < count; ++i) {
      Slot& s = *(life->alive ? _slots : life->orphaned)[i];
      if (!s.connected) continue;
      if (s.once) s.connected = false;
      if (s.waiter) {
        *s.received = Values(args...);
        s.waiter.resume();
      } else {
        s.fn(args...);
      }
    }
    if (!life->alive) return;  // a listener destroyed the signal's owner
    if (--_emitting == 0) std::erase_if(_slots, [](const std::shared_ptr<Slot>& s) { return !s->connected; });
  }
  void operator()(const Args&... args) { emit(args...); }

  // co_await sig.next(): the emitted values (nothing for no arguments, the value
  // for one, a tuple for several).
  auto next() { return NextEmission{{}, this, std::make_shared<std::optional<Values>>()}; }

 private:
  struct Slot : detail::SlotBase {
    Callback fn;
    bool once = false;
    Waiter waiter;
    std::shared_ptr<std::optional<Values>> received;
  };

  struct NextEmission : CheckedAwait {
    Signal* signal;
    std::shared_ptr<std::optional<Values>> received;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      auto slot = std::make_shared<Slot>();
      slot->once = true;
      slot->waiter = Waiter::of(h);
      slot->received = received;
      signal->_slots.push_back(std::move(slot));
    }
    auto await_resume() {
      check_resume();
      if (!received->has_value()) throw TaskCancelled{};
      if constexpr (sizeof...(Args) == 0)
        return;
      else if constexpr (sizeof...(Args) == 1)
        return std::get<0>(std::move(**received));
      else
        return std::move(**received);
    }
  };

  Connection add(Callback fn, bool once) {
    auto slot = std::make_shared<Slot>();
    slot->fn = std::move(fn);
    slot->once = once;
    _slots.push_back(slot);
    return Connection(std::weak_ptr<detail::SlotBase>(slot));
  }

  struct Life {
    bool alive = true;
    std::vector<std::shared_ptr<Slot>> orphaned;  // the slots of a signal destroyed during an emit
  };

  std::vector<std::shared_ptr<Slot>> _slots;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
  int _emitting = 0;
};

}  // namespace kelvari
