#include "server/sign_in_limiter.h"

namespace kelvari::server {
namespace {

std::string address_key(std::string_view address) { return "a:" + std::string(address); }
std::string identity_key(std::string_view identity) { return "i:" + std::string(identity); }

}  // namespace

int SignInLimiter::failures_in(const std::string& key, int64_t now) {
  auto it = _windows.find(key);
  if (it == _windows.end()) return 0;
  if (now - it->second.started >= _limits.window_seconds) {
    _windows.erase(it);
    return 0;
  }
  return it->second.failures;
}

void SignInLimiter::add(const std::string& key, int64_t now) {
  if (failures_in(key, now) == 0) _windows[key] = Window{0, now};
  ++_windows[key].failures;
}

void SignInLimiter::prune(int64_t now) {
  // Keeps the table bounded when many addresses fail once and never return.
  if (_windows.size() < 100000) return;
  for (auto it = _windows.begin(); it != _windows.end();) {
    if (now - it->second.started >= _limits.window_seconds)
      it = _windows.erase(it);
    else
      ++it;
  }
}

bool SignInLimiter::allowed(std::string_view address, std::string_view identity, int64_t now) {
  std::lock_guard lock(_mutex);
  return failures_in(address_key(address), now) < _limits.max_per_address &&
         failures_in(identity_key(identity), now) < _limits.max_per_identity;
}

void SignInLimiter::failed(std::string_view address, std::string_view identity, int64_t now, bool count_address) {
  std::lock_guard lock(_mutex);
  prune(now);
  if (count_address) add(address_key(address), now);
  add(identity_key(identity), now);
}

void SignInLimiter::succeeded(std::string_view identity) {
  std::lock_guard lock(_mutex);
  _windows.erase(identity_key(identity));
}

}  // namespace kelvari::server
