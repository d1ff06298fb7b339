#pragma once
// Sign-in counts kept in the record store, so that every server on one
// database counts the same guesses: a limit holds whichever instance behind
// the proxy a guess reaches. Each change is a unit of work that locks the
// rows it reads.

#include <atomic>
#include <cstdint>

#include "server/record_store.h"
#include "server/schema.h"
#include "server/sign_in_limiter.h"

namespace kelvari::server {

class StoreSignInWindows final : public SignInWindows {
 public:
  // `spec` is the schema's SIGN_IN_WINDOWS_COLLECTION of the open `store`;
  // both outlive this.
  StoreSignInWindows(RecordStore& store, const CollectionSpec& spec, int64_t window_seconds);
  bool update(const std::vector<std::string>& keys, int64_t now,
              const std::function<void(std::vector<SignInWindow>&)>& change) override;

 private:
  void prune(int64_t now);

  RecordStore& _store;
  const CollectionSpec& _spec;
  int64_t _window_seconds;
  std::atomic<int64_t> _last_prune{0};
};

}  // namespace kelvari::server
