#include "game/online/server_body.h"

#include "engine/core/json_reader.h"

namespace kelvari::online {

namespace {

// The server-body limits, but for the size: an answer may carry a whole run
// save, which the server took as a request body of up to its own limit, with
// the row's fields and the list around it.
constexpr JsonLimits answer_limits() {
  JsonLimits limits = JsonLimits::server_body();
  limits.max_bytes = JsonLimits::run_save().max_bytes;
  return limits;
}

}  // namespace

bool read_server_body(std::string_view text, Dict& out, std::string* error) {
  return read_json_bounded(text, out, answer_limits(), error);
}

Dict server_body_or_null(std::string_view text) {
  Dict out;
  if (!read_server_body(text, out)) return Dict();
  return out;
}

}  // namespace kelvari::online
