/*
 * Keeps a ranking of the master profiles in memory and decides at each read whether it can still
 * be used. Readers share snapshots through shared_ptr: a new one is built aside and swapped in, so
 * one already handed out does not change. current() first tries the held snapshot without the
 * rebuild lock; under that lock it then renews it after a look at the store's stamp, patches a few
 * rows, or reads everything again.
 */
#include "server/master_ladder.h"

#include <algorithm>
#include <cmath>

#include "server/filter.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr const char* MASTERS = "rank_tier='master' && shadowed!=true";
// High enough to act as no limit, since the ranks are worked out from the rows read and need them
// all.
constexpr int64_t MAX_ROWS = int64_t{1} << 40;

MasterPlace place_of(const Dict& row, bool& exact) {
  MasterPlace place;
  place.id = dict_str(row, "id");
  place.owner = dict_str(row, OWNER_COLUMN);
  const Dict user_data = dict_object(row, "user_data");
  place.name = clean_display_name(dict_str(user_data, "display_name"));
  place.runs_won = dict_int(user_data, "runs_won");
  place.games_played = dict_int(user_data, "games_played");
  const Dict* rating = dict_get(row, "ranked_mmr");
  if (rating && rating->is_number()) {
    if (rating->is_number_float()) {
      const double value = rating->get<double>();
      // A rating of 1500.0 is whole and passes; 1500.5 does not. Up to 9.0e15 a double still holds
      // every whole number exactly. The flag is only cleared here, so one such row marks the whole
      // ladder.
      if (!std::isfinite(value) || std::floor(value) != value || std::fabs(value) > 9.0e15) exact = false;
    }
    place.rating = to_int(*rating);
  } else {
    exact = false;
  }
  return place;
}

// Orders the places and works out their ranks and owners.
void finish(MasterSnapshot& ladder) {
  // Ties keep one order from read to read; their order means nothing else.
  std::sort(ladder.places.begin(), ladder.places.end(), [](const MasterPlace& a, const MasterPlace& b) {
    return a.rating != b.rating ? a.rating > b.rating : a.id < b.id;
  });
  ladder.ranks.resize(ladder.places.size());
  ladder.by_owner.clear();
  for (size_t i = 0; i < ladder.places.size(); ++i) {
    const bool tied = i > 0 && ladder.places[i].rating == ladder.places[i - 1].rating;
    // Ratings 1800, 1700, 1700, 1600 get ranks 1, 2, 2, 4.
    ladder.ranks[i] = tied ? ladder.ranks[i - 1] : static_cast<int64_t>(i) + 1;
    // An account owns one profile.
    ladder.by_owner.emplace(ladder.places[i].owner, i);
  }
}

}  // namespace

const MasterPlace* MasterSnapshot::find(const std::string& owner, size_t& at) const {
  auto it = by_owner.find(owner);
  if (it == by_owner.end()) return nullptr;
  at = it->second;
  return &places[at];
}

MasterLadder::MasterLadder(const CollectionSpec& profiles, RecordStore& store, const ServerClock& clock)
    : _profiles(profiles), _store(store), _clock(clock) {}

std::shared_ptr<const MasterSnapshot> MasterLadder::held() const {
  std::lock_guard lock(_held_mutex);
  return _held;
}

StoreStatus MasterLadder::current(std::shared_ptr<const MasterSnapshot>& out) {
  // Taken before any wait for the rebuild lock, so a ladder that another reader fetched meanwhile
  // counts as fresh here.
  const int64_t now = _clock.steady_ms();
  {
    std::shared_ptr<const MasterSnapshot> ladder = held();
    if (ladder && ladder->local_changes == _store.local_changes(_profiles.name) && now < _fresh_until.load()) {
      out = std::move(ladder);
      return StoreStatus::OK;
    }
  }
  std::lock_guard lock(_rebuild_mutex);
  std::shared_ptr<const MasterSnapshot> ladder = held();
  if (ladder && ladder->local_changes == _store.local_changes(_profiles.name)) {
    if (now < _fresh_until.load()) {  // another reader has just read the store
      out = std::move(ladder);
      return StoreStatus::OK;
    }
    int64_t stamp = 0;
    const StoreStatus status = _store.change_stamp(_profiles, stamp);
    if (status != StoreStatus::OK) return status;
    // An unmoved stamp buys another 250 ms without reading the rows, unless a second look is due
    // or the ladder has reached 5 seconds.
    if (stamp == _stamp && !_look_again && now - _built < MAX_AGE.count()) {
      _fresh_until = now + STAMP_CHECK.count();
      out = std::move(ladder);
      return StoreStatus::OK;
    }
  } else if (ladder && ladder->exact && now < _fresh_until.load()) {
    // This server wrote a few profiles: only their rows are read again.
    std::vector<std::string> ids;
    uint64_t count = 0;
    if (_store.changed_rows(_profiles.name, ladder->local_changes, count, ids) && ids.size() <= MAX_PATCHED_ROWS)
      return patch(*ladder, ids, count, out);
  }
  return rebuild(now, out);
}

StoreStatus MasterLadder::patch(const MasterSnapshot& old, std::vector<std::string> ids, uint64_t count,
                                std::shared_ptr<const MasterSnapshot>& out) {
  std::sort(ids.begin(), ids.end());
  // Sorted and without repeats: the filter names each id once, and the binary search below relies
  // on the order.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string filter = MASTERS;
  filter += " && (";
  for (size_t i = 0; i < ids.size(); ++i) filter += (i ? " || id=" : "id=") + filter_literal(ids[i]);
  filter += ")";
  ListResult rows;
  const StoreStatus status = list_where(_store, _profiles, filter, MAX_ROWS, rows);
  if (status != StoreStatus::OK) return status;

  auto ladder = std::make_shared<MasterSnapshot>();
  ladder->local_changes = count;
  ladder->places.reserve(old.places.size() + rows.items.size());
  // Changed profiles are left out here and come back only if the filter still finds them, so one
  // that is no longer a master disappears.
  for (const MasterPlace& place : old.places)
    if (!std::binary_search(ids.begin(), ids.end(), place.id)) ladder->places.push_back(place);
  for (const Dict& row : rows.items) ladder->places.push_back(place_of(row, ladder->exact));
  finish(*ladder);
  {
    std::lock_guard lock(_held_mutex);
    _held = ladder;
  }
  // The stamp, build time and fresh time stay as they were: a patch covers this server's writes
  // only and must not put off the next look at the stamp.
  out = std::move(ladder);
  return StoreStatus::OK;
}

StoreStatus MasterLadder::rebuild(int64_t now, std::shared_ptr<const MasterSnapshot>& out) {
  auto ladder = std::make_shared<MasterSnapshot>();
  // Both counts are taken before the rows: a write that lands while they are
  // read moves them again, and the next read reads the rows again.
  ladder->local_changes = _store.local_changes(_profiles.name);
  int64_t stamp = 0;
  StoreStatus status = _store.change_stamp(_profiles, stamp);
  if (status != StoreStatus::OK) return status;

  ListResult rows;
  status = list_where(_store, _profiles, MASTERS, MAX_ROWS, rows);
  if (status != StoreStatus::OK) return status;

  ladder->places.reserve(rows.items.size());
  for (const Dict& row : rows.items) ladder->places.push_back(place_of(row, ladder->exact));
  finish(*ladder);

  // Compared before _stamp is overwritten. _held is read without its own mutex because it is
  // written only under the rebuild lock, which the caller holds.
  _look_again = stamp != _stamp || !_held;
  _stamp = stamp;
  _built = now;
  _fresh_until = now + STAMP_CHECK.count();
  {
    std::lock_guard lock(_held_mutex);
    _held = ladder;
  }
  out = std::move(ladder);
  return StoreStatus::OK;
}

}  // namespace kelvari::server
