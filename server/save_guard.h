#pragma once
// The game's rules for writes to a player's live run save: one session writes
// at a time, a run never goes back, a finished run stays finished, and the
// numbers stay within what a run can reach. An accepted save also gets the
// round salt (and the match salt it asked for) made here, never by the
// client, so a player cannot know the next round's seed ahead.
//
// Every check runs inside the write's unit of work, on the row as it is now.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "game/profile/display_name.h"
#include "server/record_store.h"
#include "server/schema.h"
#include "server/server_clock.h"

namespace kelvari::server {

inline constexpr const char* SESSION_CONFLICT = "session_conflict";
inline constexpr const char* STALE_RUN = "stale_run";
inline constexpr const char* PROGRESS_ROLLBACK = "progress_rollback";
inline constexpr const char* IMPOSSIBLE_WINS = "impossible_wins";

inline constexpr int MAX_ROUND = 40;
inline constexpr int MAX_LIVES = 11;
// Ids of the player's finished runs the save row remembers.
inline constexpr size_t CONCLUDED_RUNS_KEPT = 32;

bool guards_writes(const CollectionSpec& spec);

// What the save guard reads beside the save row (the player's profile and the
// run's ledger row), sent ahead in the row's own batch for the player and run
// a write names; the guard takes them only when the row it then checks holds
// that player, and reads for itself otherwise. Kept where it is made: the
// reads point into it.
struct SaveGuardReads {
  std::string user_id;
  std::string run_id;
  FilterParse ledger_filter;
  size_t profile_at = SIZE_MAX;
  size_t ledger_at = SIZE_MAX;
  const std::vector<BatchRead>* reads = nullptr;  // set once they are read
};
// Adds the reads for `user_id` and the run in `body` to `reads`; false (and
// nothing added) when the write names no run to check.
bool add_save_guard_reads(const Schema& schema, const std::string& user_id, const Dict& body,
                          std::vector<BatchRead>& reads, SaveGuardReads& ahead);

// Checks a save write of `body` over `current` (nullptr for a new row) and
// completes `changes` with what the server keeps (session id, salts, finished
// runs). Answers "" when the write may go on, else the refusal's one word.
// `store` is the unit of work's; a failure reading it is answered in `status`.
// `ahead`: its reads, when they were sent with the row's.
std::string guard_save_write(RecordStore& store, const Schema& schema, const ServerClock& clock, const Dict* current,
                             const Dict& body, Dict& changes, StoreStatus& status,
                             const SaveGuardReads* ahead = nullptr);

// A save holding the battle it entered (`pending_battle_opponent`) leaves the
// run, the opponent, the seed and the round in `battle_inputs` (never served
// to players), once per run and round, for the battle to be replayed. Another
// opponent for a round already kept marks that round suspicious.
StoreStatus record_battle_input(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                const std::string& user_id, const std::string& run_id, int64_t round,
                                const Dict& run_data);

inline constexpr const char* LEDGER_CLOSED = "ledger_closed";

// A ledger write: the row keeps the newest snapshot, and the trail entries go
// to the history collection (never served to players) at their absolute
// indices, counted back from "trail_end". Entries stored already are skipped,
// so a write sent again after a lost answer adds nothing; entries missing
// before the first one sent mark the history incomplete. A run whose row was
// deleted (the run ended) takes no new row: answers "" or LEDGER_CLOSED.
std::string guard_ledger_write(RecordStore& store, const Schema& schema, const Dict* current, const Dict& body,
                               Dict& changes, StoreStatus& status);

// A player's delete of their ledger row: the row goes, its history stays with
// a closing mark at index -1, so that no late write opens the run again. The
// entries are kept until the run is settled (the player's profile lists it) or
// HISTORY_KEPT_DAYS after the close; each close sweeps a few expired runs.
StoreStatus close_ledger_history(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                 const Dict& ledger_row);

inline constexpr int HISTORY_KEPT_DAYS = 30;
inline constexpr size_t HISTORY_EXPIRE_RUNS_PER_CLOSE = 8;
inline constexpr int64_t HISTORY_DELETE_BATCH = 500;

// Drops the run's trail entries (its closing mark stays); for a settled run.
StoreStatus forget_ledger_entries(RecordStore& store, const Schema& schema, const std::string& user_id,
                                  const std::string& run_id);
// Drops the entries of up to `max_runs` runs closed more than HISTORY_KEPT_DAYS ago.
StoreStatus expire_ledger_histories(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                    size_t max_runs);

// The rules of the collection `spec`, for the routes: "" to go on, else the
// refusal's word.
std::string guard_game_write(RecordStore& store, const Schema& schema, const ServerClock& clock,
                             const CollectionSpec& spec, const Dict* current, const Dict& body, Dict& changes,
                             StoreStatus& status, const SaveGuardReads* ahead = nullptr);

}  // namespace kelvari::server
