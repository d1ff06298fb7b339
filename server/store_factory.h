#pragma once
// The record store the configuration asks for.

#include <memory>
#include <string>

#include "server/record_store.h"
#include "server/server_config.h"

namespace kelvari::server {

// Not yet open; nullptr with `error` set when the settings cannot make one
// (an unreadable password file, an unknown kind). Messages name the host and
// database only, never the password.
std::unique_ptr<RecordStore> make_store(const ServerConfig& config, std::string& error);

}  // namespace kelvari::server
