/*
 * Turns sign-in attempts into changes of two windows, one for the address and one for the address
 * together with the identity, and refuses when either is spent. The usual path is reserve before
 * the password check, then one of confirm_failure, succeeded or released; allowed and failed serve
 * callers that hold no reservation. All of them go through the private update, which hands both
 * windows to a lambda as one step of the store. Where a window's age matters, open runs first,
 * because it restarts an expired one.
 */
#include "server/sign_in_limiter.h"

#include <algorithm>

#include "engine/core/log.h"

namespace kelvari::server {
namespace {

constexpr int64_t DAY = 86400;
// Lockouts double up to this many times (a 10-minute window: about 21 hours).
constexpr int MAX_DOUBLINGS = 7;
// Keeps the table bounded when many addresses fail once and never return.
constexpr size_t PRUNE_AT = 100000;

std::string address_key(std::string_view address) { return "a:" + std::string(address); }
std::string pair_key(std::string_view address, std::string_view identity) {
  std::string out = "p:";
  out.append(address).append("\n").append(identity);
  return out;
}

void give_back(SignInWindow& w) {
  // The window may have been restarted since the attempt was reserved, so the count can already be
  // zero here.
  if (!w.fresh && w.failures > 0) --w.failures;
}

}  // namespace

// A window that led to a lockout is kept for a day after the lock ends, because its lockouts
// decide how long the next one lasts.
bool is_quiet(const SignInWindow& w, int64_t now, int64_t window_seconds) {
  return now >= w.locked_until && now - w.started >= window_seconds && (w.lockouts == 0 || now - w.locked_until >= DAY);
}

bool MemorySignInWindows::update(const std::vector<std::string>& keys, int64_t now,
                                 const std::function<void(std::vector<SignInWindow>&)>& change) {
  std::lock_guard lock(_mutex);
  if (now > 0) prune(now);
  std::vector<SignInWindow> windows(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    auto it = _windows.find(keys[i]);
    if (it != _windows.end()) windows[i] = it->second;
  }
  // Runs with the mutex held, so change must not call back into this object. It works on copies; a
  // window it leaves fresh is not stored, so giving back an unknown key adds no entry.
  change(windows);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (windows[i].forget)
      _windows.erase(keys[i]);
    else if (!windows[i].fresh)
      _windows[keys[i]] = windows[i];
  }
  return true;
}

void MemorySignInWindows::prune(int64_t now) {
  if (_windows.size() < PRUNE_AT) return;
  for (auto it = _windows.begin(); it != _windows.end();)
    it = is_quiet(it->second, now, _window_seconds) ? _windows.erase(it) : std::next(it);
}

// _windows reads _own, so the header must keep declaring _own before it.
SignInLimiter::SignInLimiter(SignInLimits limits)
    : _limits(limits), _own(std::make_unique<MemorySignInWindows>(limits.window_seconds)), _windows(_own.get()) {}

SignInLimiter::SignInLimiter(SignInLimits limits, SignInWindows& windows) : _limits(limits), _windows(&windows) {}

void SignInLimiter::open(SignInWindow& w, int64_t now) const {
  if (w.fresh) {
    w.fresh = false;
    w.started = now;
  }
  // Both conditions are needed: a second lockout runs 1200 seconds in a 600-second window, so at
  // 700 seconds the failures must still stand.
  if (now >= w.locked_until && now - w.started >= _limits.window_seconds) {
    w.failures = 0;
    w.started = now;
    if (w.lockouts > 0 && now - w.locked_until >= DAY) w.lockouts = 0;
  }
}

bool SignInLimiter::spent(const SignInWindow& w, int max, int64_t now) const {
  return now < w.locked_until || w.failures >= max;
}

void SignInLimiter::lock_if_spent(SignInWindow& w, int max, int64_t now) const {
  if (w.failures < max || now < w.locked_until) return;
  // The first lockout lasts to the end of the window, as a plain count would.
  int64_t length =
      std::max(_limits.window_seconds, std::min(_limits.window_seconds << std::min(w.lockouts, MAX_DOUBLINGS), DAY));
  // Counted from started, not from now: with a 600-second window the third lockout (lockouts is 2)
  // ends 2400 seconds after the window began. The cap is a day, unless the window itself is
  // longer.
  w.locked_until = w.started + length;
  ++w.lockouts;
}

bool SignInLimiter::update(std::string_view address, std::string_view identity, int64_t now,
                           const std::function<void(SignInWindow&, SignInWindow&)>& change) {
  bool kept = _windows->update({address_key(address), pair_key(address, identity)}, now,
                               [&](std::vector<SignInWindow>& w) { change(w[0], w[1]); });
  if (!kept) log_error("Server", "the sign-in counts cannot be kept: the store failed");
  return kept;
}

SignInVerdict SignInLimiter::reserve(std::string_view address, std::string_view identity, int64_t now) {
  bool taken = false;
  bool kept = update(address, identity, now, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    taken = false;
    open(by_address, now);
    open(by_pair, now);
    // Both windows must have room before either is counted. With a limit of 5 the fifth attempt
    // raises failures from 4 to 5 and is allowed; a sixth is refused even while the fifth is
    // unconfirmed.
    if (spent(by_address, _limits.max_per_address, now) || spent(by_pair, _limits.max_per_identity, now)) return;
    ++by_address.failures;
    ++by_pair.failures;
    taken = true;
  });
  if (!kept) return SignInVerdict::UNAVAILABLE;
  return taken ? SignInVerdict::ALLOWED : SignInVerdict::LIMITED;
}

void SignInLimiter::confirm_failure(std::string_view address, std::string_view identity, int64_t now) {
  update(address, identity, 0, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    open(by_address, now);
    open(by_pair, now);
    lock_if_spent(by_address, _limits.max_per_address, now);
    lock_if_spent(by_pair, _limits.max_per_identity, now);
  });
}

void SignInLimiter::succeeded(std::string_view address, std::string_view identity) {
  update(address, identity, 0, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    give_back(by_address);
    by_pair.forget = true;
  });
}

void SignInLimiter::released(std::string_view address, std::string_view identity) {
  update(address, identity, 0, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    give_back(by_address);
    give_back(by_pair);
  });
}

bool SignInLimiter::allowed(std::string_view address, std::string_view identity, int64_t now) {
  bool ok = false;
  bool kept = update(address, identity, 0, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    open(by_address, now);
    open(by_pair, now);
    ok = !spent(by_address, _limits.max_per_address, now) && !spent(by_pair, _limits.max_per_identity, now);
  });
  return kept && ok;
}

void SignInLimiter::failed(std::string_view address, std::string_view identity, int64_t now) {
  update(address, identity, now, [&](SignInWindow& by_address, SignInWindow& by_pair) {
    open(by_address, now);
    open(by_pair, now);
    ++by_address.failures;
    ++by_pair.failures;
    lock_if_spent(by_address, _limits.max_per_address, now);
    lock_if_spent(by_pair, _limits.max_per_identity, now);
  });
}

}  // namespace kelvari::server
