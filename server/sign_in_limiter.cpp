#include "server/sign_in_limiter.h"

namespace kelvari::server {
namespace {

std::string address_key(std::string_view address) { return "a:" + std::string(address); }
std::string identity_key(std::string_view identity) { return "i:" + std::string(identity); }

}  // namespace

int SignInLimiter::failures_in(const std::string& key, int64_t now) {
  auto it = windows_.find(key);
  if (it == windows_.end()) return 0;
  if (now - it->second.started >= limits_.window_seconds) {
    windows_.erase(it);
    return 0;
  }
  return it->second.failures;
}

void SignInLimiter::add(const std::string& key, int64_t now) {
  if (failures_in(key, now) == 0) windows_[key] = Window{0, now};
  ++windows_[key].failures;
}

void SignInLimiter::prune(int64_t now) {
  // Keeps the table bounded when many addresses fail once and never return.
  if (windows_.size() < 100000) return;
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (now - it->second.started >= limits_.window_seconds)
      it = windows_.erase(it);
    else
      ++it;
  }
}

bool SignInLimiter::allowed(std::string_view address, std::string_view identity, int64_t now) {
  std::lock_guard lock(mutex_);
  return failures_in(address_key(address), now) < limits_.max_per_address &&
         failures_in(identity_key(identity), now) < limits_.max_per_identity;
}

void SignInLimiter::failed(std::string_view address, std::string_view identity, int64_t now, bool count_address) {
  std::lock_guard lock(mutex_);
  prune(now);
  if (count_address) add(address_key(address), now);
  add(identity_key(identity), now);
}

void SignInLimiter::succeeded(std::string_view identity) {
  std::lock_guard lock(mutex_);
  windows_.erase(identity_key(identity));
}

}  // namespace kelvari::server
