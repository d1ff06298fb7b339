#pragma once
// A record's JSON text as the record routes answer it to a caller who may see
// all of it. Kept apart from the routes so that a store keeping answered rows
// writes them exactly as a route would.

#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "server/schema.h"

namespace kelvari::server {

// A collection's id as clients of this dialect expect on every row: stable
// for a name, so it never changes between restarts or servers.
std::string collection_id(std::string_view name);

void append_json(std::string& out, const Dict& value);

// `row` as stored, its keys in the order the routes answer them.
void append_whole_record(std::string& out, const CollectionSpec& spec, const Dict& row);

}  // namespace kelvari::server
