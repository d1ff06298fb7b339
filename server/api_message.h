#pragma once
// A request as the routes see it and the answer they give, free of any HTTP
// library. Every route family speaks these, so they sit below all of them.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/json_reader.h"

namespace kelvari::server {

struct ApiRequest {
  std::string remote_addr;
  std::string authorization;  // the Authorization header, "" when absent
  std::string body;
  std::map<std::string, std::string> query;  // the first value of each parameter
  std::string raw_query;                     // the query text as sent, without the "?"
  std::string method;                        // as sent: "GET", "POST", ...
  std::string path;                          // decoded, without the query
  std::vector<std::string> params;           // the route's {name} segments of the path, in order
  // The headers a route reads besides Authorization (see ROUTED_HEADERS);
  // those the request did not send are left out.
  std::vector<std::pair<std::string, std::string>> headers;

  // The header's value, "" when it was not sent (names are matched in any case).
  std::string_view header(std::string_view name) const;
};

// The request headers copied into ApiRequest::headers: a route that needs
// another one names it here.
inline constexpr std::string_view ROUTED_HEADERS[] = {"Range", "If-None-Match", "If-Match", "Accept-Encoding"};

struct ApiResponse {
  int status = 200;
  Dict body = Dict::object();
  int retry_after_seconds = 0;  // sent as Retry-After when above 0
  // A page instead of JSON: sent as it stands when `content_type` is set.
  std::string content_type;
  std::string raw_body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// An error answer in the API's form: {"code": status, "message", "data"}.
ApiResponse error_response(int status, std::string_view message, Dict data = Dict::object());
// The bound on every text the game's own routes take (ids, set and trainer
// names, outcomes), keys of their objects included: the run-log collections
// hold `run_id` to the same size.
inline constexpr size_t MAX_ROUTE_TEXT_BYTES = 64;
// The dotted path (below `path`) of the first text or key in `value` longer
// than `max_bytes`, "" when there is none. Members named in `skip` (at any
// depth) are not looked into: their own checks bound them.
std::string text_over(const Dict& value, size_t max_bytes, const std::string& path,
                      std::initializer_list<std::string_view> skip = {});
// 400 naming the field, in the record routes' form (`validation_max_size`).
ApiResponse text_too_long(const std::string& path, size_t max_bytes);

// The answer while the database is out of reach: 503, with the wait before
// asking again.
ApiResponse unavailable_response();
// Reads the request's body as a JSON object within `limits`. Nothing when it
// is one; else the 400 to answer, naming the fault as it is: "The request
// body is not valid JSON: invalid UTF-8 at byte 7.", "...: a number out of
// range at byte 12.", "The request body is refused: an object of more than
// 65536 keys.", or "The request body must be a JSON object." for JSON of
// another kind.
std::optional<ApiResponse> read_object_body(const ApiRequest& request, Dict& out, const JsonLimits& limits);

}  // namespace kelvari::server
