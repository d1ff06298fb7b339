#include "server/sign_in_limiter.h"

#include <algorithm>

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

}  // namespace

SignInLimiter::Window& SignInLimiter::window(const std::string& key, int64_t now) {
  auto [it, made] = _windows.try_emplace(key);
  Window& w = it->second;
  if (made) w.started = now;
  if (now >= w.locked_until && now - w.started >= _limits.window_seconds) {
    w.failures = 0;
    w.started = now;
    if (w.lockouts > 0 && now - w.locked_until >= DAY) w.lockouts = 0;
  }
  return w;
}

bool SignInLimiter::spent(Window& w, int max, int64_t now) const { return now < w.locked_until || w.failures >= max; }

void SignInLimiter::lock_if_spent(Window& w, int max, int64_t now) {
  if (w.failures < max || now < w.locked_until) return;
  // The first lockout lasts to the end of the window, as a plain count would.
  int64_t length =
      std::max(_limits.window_seconds, std::min(_limits.window_seconds << std::min(w.lockouts, MAX_DOUBLINGS), DAY));
  w.locked_until = w.started + length;
  ++w.lockouts;
}

void SignInLimiter::give_back(std::unordered_map<std::string, Window>& windows, const std::string& key) {
  auto it = windows.find(key);
  if (it != windows.end() && it->second.failures > 0) --it->second.failures;
}

void SignInLimiter::prune(int64_t now) {
  if (_windows.size() < PRUNE_AT) return;
  for (auto it = _windows.begin(); it != _windows.end();) {
    const Window& w = it->second;
    bool quiet = now >= w.locked_until && now - w.started >= _limits.window_seconds &&
                 (w.lockouts == 0 || now - w.locked_until >= DAY);
    it = quiet ? _windows.erase(it) : std::next(it);
  }
}

bool SignInLimiter::reserve(std::string_view address, std::string_view identity, int64_t now) {
  std::lock_guard lock(_mutex);
  prune(now);
  Window& by_address = window(address_key(address), now);
  Window& by_pair = window(pair_key(address, identity), now);
  if (spent(by_address, _limits.max_per_address, now) || spent(by_pair, _limits.max_per_identity, now)) return false;
  ++by_address.failures;
  ++by_pair.failures;
  return true;
}

void SignInLimiter::confirm_failure(std::string_view address, std::string_view identity, int64_t now) {
  std::lock_guard lock(_mutex);
  lock_if_spent(window(address_key(address), now), _limits.max_per_address, now);
  lock_if_spent(window(pair_key(address, identity), now), _limits.max_per_identity, now);
}

void SignInLimiter::succeeded(std::string_view address, std::string_view identity) {
  std::lock_guard lock(_mutex);
  _windows.erase(pair_key(address, identity));
  give_back(_windows, address_key(address));
}

void SignInLimiter::released(std::string_view address, std::string_view identity) {
  std::lock_guard lock(_mutex);
  give_back(_windows, pair_key(address, identity));
  give_back(_windows, address_key(address));
}

bool SignInLimiter::allowed(std::string_view address, std::string_view identity, int64_t now) {
  std::lock_guard lock(_mutex);
  return !spent(window(address_key(address), now), _limits.max_per_address, now) &&
         !spent(window(pair_key(address, identity), now), _limits.max_per_identity, now);
}

void SignInLimiter::failed(std::string_view address, std::string_view identity, int64_t now) {
  {
    std::lock_guard lock(_mutex);
    prune(now);
    ++window(address_key(address), now).failures;
    ++window(pair_key(address, identity), now).failures;
  }
  confirm_failure(address, identity, now);
}

}  // namespace kelvari::server
