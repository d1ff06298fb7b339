#pragma once
// The record collections' REST routes and the account routes, added to the
// server's route table.

#include "server/record_api.h"
#include "server/route_table.h"

namespace kelvari::server {

void add_record_routes(RouteTable& table, RecordApi& api);

}  // namespace kelvari::server
