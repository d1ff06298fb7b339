#include "server/store_sign_in_windows.h"

#include <algorithm>
#include <numeric>

#include "engine/core/log.h"
#include "server/auth_crypto.h"
#include "server/filter.h"
#include "server/record_api.h"

namespace kelvari::server {
namespace {

constexpr std::string_view KEY_FIELD = SIGN_IN_KEY_FIELD;
// Two servers counting a new key at once: one insert loses to the other's
// and the step is run again on the row that won.
constexpr int CONFLICT_ATTEMPTS = 4;
// Quiet windows are dropped this many at a time, a few batches per window.
constexpr int64_t PRUNE_BATCH = 500;
constexpr int PRUNE_BATCHES = 20;
constexpr int64_t DAY = 86400;

SignInWindow window_of(const Dict& row) {
  SignInWindow w;
  w.fresh = false;
  w.failures = static_cast<int>(dict_int(row, "failures"));
  w.started = dict_int(row, "started");
  w.locked_until = dict_int(row, "locked_until");
  w.lockouts = static_cast<int>(dict_int(row, "lockouts"));
  return w;
}

bool same(const SignInWindow& a, const SignInWindow& b) {
  return a.failures == b.failures && a.started == b.started && a.locked_until == b.locked_until &&
         a.lockouts == b.lockouts && a.fresh == b.fresh && a.forget == b.forget;
}

Dict values_of(const SignInWindow& w) {
  return {{"failures", w.failures}, {"started", w.started}, {"locked_until", w.locked_until}, {"lockouts", w.lockouts}};
}

}  // namespace

StoreSignInWindows::StoreSignInWindows(RecordStore& store, const CollectionSpec& spec, int64_t window_seconds)
    : _store(store), _spec(spec), _window_seconds(window_seconds) {}

bool StoreSignInWindows::update(const std::vector<std::string>& keys, int64_t now,
                                const std::function<void(std::vector<SignInWindow>&)>& change) {
  // Rows are locked in one order on every server, so that two steps on the
  // same keys cannot wait for each other.
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  StoreStatus status = StoreStatus::FAILED;
  for (int attempt = 0; attempt < CONFLICT_ATTEMPTS; ++attempt) {
    status = _store.transact([&](RecordStore& unit) {
      std::vector<SignInWindow> windows(keys.size());
      std::vector<std::string> ids(keys.size());
      for (size_t i : order) {
        Dict row;
        StoreStatus found = unit.find_by(_spec, KEY_FIELD, keys[i], row);
        if (found == StoreStatus::OK) {
          windows[i] = window_of(row);
          ids[i] = dict_str(row, "id");
        } else if (found != StoreStatus::NOT_FOUND) {
          return found;
        }
      }
      std::vector<SignInWindow> before = windows;
      change(windows);
      std::string stamp = RecordApi::timestamp_now();
      for (size_t i : order) {
        const SignInWindow& w = windows[i];
        if (same(w, before[i])) continue;
        StoreStatus written = StoreStatus::OK;
        if (w.forget) {
          if (!ids[i].empty()) written = unit.remove(_spec, ids[i], "");
        } else if (!ids[i].empty()) {
          Dict changes = values_of(w);
          changes["updated"] = stamp;
          Dict row;
          written = unit.update(_spec, ids[i], "", changes, row);
        } else if (!w.fresh) {
          Dict row = values_of(w);
          row["id"] = random_id();
          row["created"] = stamp;
          row["updated"] = stamp;
          row[std::string(KEY_FIELD)] = keys[i];
          written = unit.insert(_spec, row);
        }
        if (written != StoreStatus::OK && written != StoreStatus::NOT_FOUND) return written;
      }
      return StoreStatus::OK;
    });
    if (status != StoreStatus::CONFLICT) break;
  }
  if (status == StoreStatus::OK && now > 0) prune(now);
  return status == StoreStatus::OK;
}

void StoreSignInWindows::prune(int64_t now) {
  // One server at a time in this process, once a window.
  int64_t last = _last_prune.load();
  if (now - last < _window_seconds || !_last_prune.compare_exchange_strong(last, now)) return;
  FilterParse quiet =
      parse_filter("locked_until<=" + std::to_string(now) + " && started<=" + std::to_string(now - _window_seconds) +
                   " && (lockouts=0 || locked_until<=" + std::to_string(now - DAY) + ")");
  if (!quiet.ok) return;
  ListQuery query;
  query.filter = &quiet.root;
  query.per_page = PRUNE_BATCH;
  query.skip_total = true;
  for (int batch = 0; batch < PRUNE_BATCHES; ++batch) {
    ListResult found;
    if (_store.list(_spec, query, found) != StoreStatus::OK) return;
    // Checked again under the row's lock: another server may have just
    // counted a guess on it.
    for (const auto& row : found.items) {
      std::string id = dict_str(row, "id");
      _store.transact([&](RecordStore& unit) {
        Dict locked;
        StoreStatus got = unit.get(_spec, id, "", locked);
        if (got != StoreStatus::OK) return got;
        return is_quiet(window_of(locked), now, _window_seconds) ? unit.remove(_spec, id, "") : StoreStatus::OK;
      });
    }
    if (static_cast<int64_t>(found.items.size()) < PRUNE_BATCH) return;
  }
}

}  // namespace kelvari::server
