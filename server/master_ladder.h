#pragma once
// The master ladder held in memory: every unshadowed master profile, best
// rating first, so that a place or a board is answered without a query.
//
// It follows the profiles it was read from:
// - a write of a profile through this server's store is seen by the next read
//   (the store's local change count moved): the rows this server wrote are
//   read again, or the whole ladder when they are many;
// - writes by other servers (or tools) on the same PostgreSQL database move
//   the collection's change stamp there, which is looked at every
//   STAMP_CHECK; the ladder is read again when it moved, and once more at the
//   next look, since a stamp moves a moment before its write is committed;
// - whatever the stamps say, a ladder is never older than MAX_AGE.
// So another server's write shows here within STAMP_CHECK of its commit when
// the commit follows its statement within STAMP_CHECK, and within MAX_AGE in
// any case.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/dict.h"
#include "server/record_store.h"
#include "server/schema.h"
#include "server/server_clock.h"

namespace kelvari::server {

struct MasterPlace {
  std::string id;
  std::string owner;
  std::string name;  // display name, cleaned
  int64_t rating = 0;
  int64_t runs_won = 0;
  int64_t games_played = 0;
};

struct MasterSnapshot {
  std::vector<MasterPlace> places;  // best first
  std::vector<int64_t> ranks;       // 1 + the masters rated above places[i]
  std::unordered_map<std::string, size_t> by_owner;
  // False when a row's rating cannot be compared the way the store compares
  // it (no number in its column, or a fraction): the routes ask the store.
  bool exact = true;
  uint64_t local_changes = 0;

  // The place of `owner`'s profile, or nullptr when it is not an unshadowed master.
  const MasterPlace* find(const std::string& owner, size_t& at) const;
  // The first place of the masters tied with places[at].
  size_t first_of_tie(size_t at) const { return static_cast<size_t>(ranks[at] - 1); }
};

class MasterLadder {
 public:
  static constexpr std::chrono::milliseconds STAMP_CHECK{250};
  static constexpr std::chrono::milliseconds MAX_AGE{5000};
  // Up to this many profiles written here since the last read are read again
  // on their own; more, and the whole ladder is.
  static constexpr size_t MAX_PATCHED_ROWS = 32;

  MasterLadder(const CollectionSpec& profiles, RecordStore& store, const ServerClock& clock);

  // The ladder as of now (see above); a failed read of the store answers its status.
  StoreStatus current(std::shared_ptr<const MasterSnapshot>& out);

 private:
  // `now`: the clock's steady milliseconds.
  StoreStatus rebuild(int64_t now, std::shared_ptr<const MasterSnapshot>& out);
  StoreStatus patch(const MasterSnapshot& old, std::vector<std::string> ids, uint64_t count,
                    std::shared_ptr<const MasterSnapshot>& out);
  std::shared_ptr<const MasterSnapshot> held() const;

  const CollectionSpec& _profiles;
  RecordStore& _store;
  const ServerClock& _clock;

  mutable std::mutex _held_mutex;
  std::shared_ptr<const MasterSnapshot> _held;
  // Steady clock, milliseconds: until then the held ladder needs no look at the stamp.
  std::atomic<int64_t> _fresh_until{0};

  std::mutex _rebuild_mutex;  // one reader reads the store at a time; the others wait for it
  int64_t _stamp = 0;
  bool _look_again = true;
  int64_t _built = 0;  // the clock's steady milliseconds
};

}  // namespace kelvari::server
