#pragma once
// Ranked seasons as the operator runs them: `season-start` closes the active
// season and opens the next in one unit of work, so that the game never sees
// two active seasons or none in between.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/record_store.h"
#include "server/schema.h"

namespace kelvari::server {

// A UTC time ("2026-03-01 00:00:00Z", "2026-03-01T00:00:00.5Z", with or
// without the Z) in the API's form, "2026-03-01 00:00:00.000Z"; nothing when
// it is no such time.
std::optional<std::string> api_time(std::string_view text);

// Closes every active season and opens season `number` ending at `ends_at`
// (the API's form). False with `error` when the number is not above every
// season's so far or the database fails.
bool start_season(RecordStore& store, const Schema& schema, int64_t number, const std::string& ends_at,
                  std::string& error);

}  // namespace kelvari::server
