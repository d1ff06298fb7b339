#pragma once
// The server's own copy of a player's rating, rank and counters. Players
// write their whole profile, so these fields would be theirs to forge: every
// write keeps the values the server holds (a new row starts from the
// defaults), and only a settlement or a season change moves them. When a
// newer season is live, the server resets its copy on the next read, write
// or settlement, as the game does on its own copy.

#include <array>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "server/record_store.h"
#include "server/schema.h"
#include "server/server_clock.h"

namespace kelvari::server {

inline constexpr std::array<std::string_view, 10> SERVER_OWNED_PROFILE_KEYS = {
    "mmr",          "ranked_mmr", "rank_tier",       "rank_sub",      "rank_stars",
    "games_played", "runs_won",   "settled_run_ids", "match_history", "season_number"};

// The live season: the highest number among seasons whose status is
// "active"; 0 when none is.
StoreStatus live_season(RecordStore& store, const Schema& schema, int& number);
// The same read as part of a caller's batch (false without a seasons
// collection, which means season 0), and the number it found.
bool add_live_season_read(const Schema& schema, std::vector<BatchRead>& reads);
int live_season_of(const BatchRead& read);

// Puts the server-owned keys of `stored` (the row's user data; nullptr for a
// new row, which gets the defaults) into `incoming`.
void keep_server_owned(Dict& incoming, const Dict* stored);

// Brings `user_data` to season `live` (reset, tier history, recap); true when
// anything changed.
bool catch_up_user_data(Dict& user_data, int live);

// The profile rows in `rows` that lag behind the live season are caught up
// and written, each in its own unit of work; `rows` then holds them as stored.
StoreStatus catch_up_profile_rows(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                  std::vector<Dict>& rows);

// A profile write: the row's rank fields follow its user data (so ladders read
// what the profile says), and the display name is trimmed, freed of control
// characters and cut to DISPLAY_NAME_MAX_CHARS characters. Never refuses.
void shape_profile_write(Dict& changes);

// For a profile write by a player: server-owned keys kept, season caught up.
StoreStatus guard_profile_write(RecordStore& store, const Schema& schema, const Dict* current, Dict& changes);

}  // namespace kelvari::server
