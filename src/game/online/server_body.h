#pragma once
// The one reader of what a server answers the client: our backend's bodies,
// the sign-in stand-ins' and the browser build's database's. Each goes
// through the bounded reader within the server-body limits, so an answer of
// many keys, deep nesting or a huge size costs its bound and then reads as no
// answer. Nothing else in the cloud code parses answer text (a test reads the
// sources for it).

#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace kelvari::online {

// False, with `out` null and `error` saying why, for text that is not JSON
// within the server-body limits.
bool read_server_body(std::string_view text, Dict& out, std::string* error = nullptr);
// The answer's document, or null.
Dict server_body_or_null(std::string_view text);

}  // namespace kelvari::online
