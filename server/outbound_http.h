#pragma once
// Calls from the server to identity providers: blocking (they run on the
// worker pool), time-limited, size-capped, TLS-verified, never redirected.
// Nothing here logs a URL, a header or a body: they carry keys and secrets.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvari::server {

struct OutboundRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  int64_t timeout_seconds = 8;
  int64_t max_bytes = 1 << 20;
  bool allow_plain_http = false;  // only for the test providers on the loopback address
};

struct OutboundResponse {
  bool answered = false;  // an HTTP answer arrived within the limits
  int status = 0;
  std::string body;
  std::string error;  // why nothing usable arrived; holds no URL
};

OutboundResponse fetch_url(const OutboundRequest& request);

// "application/x-www-form-urlencoded" encoding of one text.
std::string form_encode(std::string_view text);

// Whether `url` may be called: HTTPS, or HTTP on 127.0.0.1 when test
// providers are allowed.
bool url_allowed(std::string_view url, bool allow_plain_http);

}  // namespace kelvari::server
