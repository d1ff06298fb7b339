/*
 * Makes one blocking HTTP exchange per call through a fresh libcurl handle. fetch_url puts the
 * address through url_allowed, then lets on_data collect the answer into the response body by way
 * of a Sink on the stack. A failed transfer leaves answered false and the body empty, while an
 * HTTP error status such as 404 still counts as answered. Calls share no state but the once flag
 * around libcurl's global set-up.
 */
#include "server/outbound_http.h"

#include <curl/curl.h>

#include <mutex>

namespace kelvari::server {
namespace {

struct Sink {
  std::string* body;
  size_t max_bytes;
  bool overflow = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  // A chunk that would pass the cap is refused whole: with a cap of 10 and 8 bytes held, a chunk
  // of 3 adds nothing.
  if (sink->body->size() + bytes > sink->max_bytes) {
    sink->overflow = true;
    return 0;  // stops the transfer
  }
  sink->body->append(data, bytes);
  return bytes;
}

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool url_allowed(std::string_view url, bool allow_plain_http) {
  if (url.starts_with("https://")) return url.size() > 8;
  if (!allow_plain_http) return false;
  return url.starts_with("http://127.0.0.1:") || url.starts_with("http://127.0.0.1/") || url == "http://127.0.0.1";
}

std::string form_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes above 127 index HEX correctly: "é" in UTF-8 becomes %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

OutboundResponse fetch_url(const OutboundRequest& request) {
  OutboundResponse out;
  if (!url_allowed(request.url, request.allow_plain_http)) {
    out.error = "the provider address is not an allowed HTTPS address";
    return out;
  }
  init_once();
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "cannot start a request";
    return out;
  }
  Sink sink{&out.body, static_cast<size_t>(std::max<int64_t>(0, request.max_bytes))};
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.allow_plain_http ? "http,https" : "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max<int64_t>(1, request.timeout_seconds)));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max<int64_t>(1, request.timeout_seconds)));
  // Stops an answer whose announced size is too large; on_data catches those that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.max_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "kelvari_server");
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so the body must outlive the transfer; the explicit size
    // lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    out.status = static_cast<int>(status);
    out.answered = true;
  } else {
    out.body.clear();
    // libcurl reports a refused chunk as a plain write error, so the flag supplies the real
    // reason.
    out.error = sink.overflow ? "the answer was larger than allowed" : curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return out;
}

}  // namespace kelvari::server
