/*
 * Looks up request headers, checks the JSON a client sent and builds the error answers.
 * read_object_body parses the body and hands back a finished 400 when it is unusable; text_over
 * then finds an overlong text, and its path is what text_too_long puts into its answer. Each
 * refusal made here goes through error_response, so they share one body form. No state is kept
 * between calls.
 */
#include "server/api_message.h"

#include <algorithm>
#include <cctype>

namespace kelvari::server {

namespace {

// How long a client should wait before asking again while the database is
// out of reach: a restart of PostgreSQL takes a few seconds.
constexpr int UNAVAILABLE_RETRY_SECONDS = 5;

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 127 can be.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The first match wins. The view points into this request's headers, so it must not outlive the
// request.
std::string_view ApiRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return {};
}

ApiResponse error_response(int status, std::string_view message, Dict data) {
  ApiResponse out;
  out.status = status;
  out.body = {{"code", status}, {"message", message}, {"data", std::move(data)}};
  return out;
}

namespace {

// On true, `path` is left at the offending place; on false it is back to what the caller passed.
// With a limit of 64 and `path` "team", a 65-byte id in {"slots":[{"id":...}]} stops at
// "team.slots.0.id".
bool walk_texts(const Dict& value, size_t max_bytes, std::string& path, std::initializer_list<std::string_view> skip) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() > max_bytes;
  const size_t length = path.size();
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
      path += path.empty() ? key : "." + key;
      // The key is measured after it joins the path, so an overlong key is itself named in the
      // answer.
      if (key.size() > max_bytes || walk_texts(member, max_bytes, path, skip)) return true;
      path.resize(length);
    }
  } else if (value.is_array()) {
    size_t index = 0;
    for (const Dict& item : value) {
      path += "." + std::to_string(index++);
      if (walk_texts(item, max_bytes, path, skip)) return true;
      path.resize(length);
    }
  }
  return false;
}

}  // namespace

std::string text_over(const Dict& value, size_t max_bytes, const std::string& path,
                      std::initializer_list<std::string_view> skip) {
  std::string at = path;
  return walk_texts(value, max_bytes, at, skip) ? at : "";
}

ApiResponse text_too_long(const std::string& path, size_t max_bytes) {
  const std::string limit = "Must be at most " + std::to_string(max_bytes) + " bytes.";
  return error_response(
      400, "The field \"" + path + "\" is too long: " + limit,
      Dict{{path, Dict{{"code", "validation_max_size"}, {"message", limit}}}});
}

ApiResponse unavailable_response() {
  ApiResponse out = error_response(503, "The database cannot be reached right now; try again shortly.");
  out.retry_after_seconds = UNAVAILABLE_RETRY_SECONDS;
  return out;
}

std::optional<ApiResponse> read_object_body(const ApiRequest& request, Dict& out, const JsonLimits& limits) {
  std::string why;
  if (!read_json_bounded(request.body, out, limits, &why)) {
    // The reader marks a refusal with this prefix, which is cut off so that the message does not
    // say "refused" twice.
    constexpr std::string_view REFUSED = "refused: ";
    if (why.starts_with(REFUSED)) return error_response(400, "The request body is refused: " + why.substr(REFUSED.size()) + ".");
    return error_response(400, "The request body is not valid JSON: " + why + ".");
  }
  if (!out.is_object()) return error_response(400, "The request body must be a JSON object.");
  return std::nullopt;
}

}  // namespace kelvari::server
