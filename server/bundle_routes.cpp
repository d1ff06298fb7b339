/*
 * Answers GET requests for bundles from the publisher's memory. add_routes() copies the headers
 * that matter into a BundleRequest; serve() checks the path, picks the gzip or the decoded form by
 * Accept-Encoding, and then works through If-Match, If-None-Match and Range in that order. The
 * parsing helpers keep no state, and serve() holds one shared bundle pointer until it returns, so
 * a rebuild can swap versions while an answer is being built.
 */
#include "server/bundle_routes.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kelvari::server {

namespace {

constexpr std::string_view PREFIX = "/bundles/";
constexpr std::string_view SUFFIX = ".json";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Takes digits only, to the end of the text: "12x", "-5" and a number too large for size_t all
// give nothing instead of a partial or wrapped value.
std::optional<size_t> parse_size(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "gzip" listed without q=0.
bool accepts_gzip(std::string_view header) {
  std::string text = lower(header);
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = std::min(text.find(',', start), text.size());
    std::string_view item = trim(std::string_view(text).substr(start, comma - start));
    // Moved on before the `continue` below, so a skipped coding cannot stall the loop. After the
    // last item `start` is one past the size, which ends it.
    start = comma + 1;
    size_t semi = item.find(';');
    std::string_view coding = trim(item.substr(0, semi));
    if (coding != "gzip" && coding != "x-gzip") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view param = trim(item.substr(semi + 1));
    if (!param.starts_with("q=")) return true;
    std::string_view q = param.substr(2);
    // A weight made only of zeros and dots, such as "0.000", refuses gzip; "0.5" holds another
    // digit and accepts it.
    return !(q == "0" || q == "0." || q.find_first_not_of("0.") == std::string_view::npos);
  }
  return false;
}

ApiResponse plain(int status, std::string_view message) {
  ApiResponse out;
  out.status = status;
  out.content_type = "application/json";
  out.raw_body = std::string(R"({"code":)") + std::to_string(status) + R"(,"message":")" + std::string(message) +
                 R"(","data":{}})";
  return out;
}

}  // namespace

// Positions are inclusive at both ends. Over 200 bytes, "bytes=0-99" gives 0 to 99, "bytes=150-"
// gives 150 to 199 and "bytes=-50" also gives 150 to 199.
ByteRange parse_byte_range(std::string_view header, size_t total) {
  ByteRange out;
  header = trim(header);
  if (!header.starts_with("bytes=")) return out;
  std::string_view spec = trim(header.substr(6));
  if (spec.find(',') != std::string_view::npos) return out;  // several ranges: the whole body instead
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return out;
  std::string_view from = trim(spec.substr(0, dash));
  std::string_view to = trim(spec.substr(dash + 1));
  if (from.empty()) {  // the last N bytes
    auto n = parse_size(to);
    if (!n) return out;
    out.ok = true;
    if (*n == 0 || total == 0) return out;
    out.satisfiable = true;
    // A suffix longer than the body means the whole body: 500 over 200 bytes starts at 0. Without
    // the minimum the unsigned subtraction would wrap.
    out.first = total - std::min(*n, total);
    out.last = total - 1;
    return out;
  }
  auto first = parse_size(from);
  if (!first) return out;
  std::optional<size_t> last;
  if (!to.empty()) {
    last = parse_size(to);
    // A reversed range such as 9-3 counts as unreadable, so the whole body is sent instead of a
    // 416.
    if (!last || *last < *first) return out;
  }
  // Set before the start is compared with the size, so that a well-formed range past the end is
  // told apart from a header to ignore.
  out.ok = true;
  if (*first >= total) return out;
  out.satisfiable = true;
  out.first = *first;
  out.last = last ? std::min(*last, total - 1) : total - 1;
  return out;
}

// `etag` is expected with its quotes, as the list writes it. `weak` lets a W/ tag match by its
// quoted part; an empty list matches nothing.
bool etag_list_matches(std::string_view list, std::string_view etag, bool weak) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = std::min(list.find(',', start), list.size());
    std::string_view item = trim(list.substr(start, comma - start));
    start = comma + 1;
    if (item == "*") return true;
    if (item.starts_with("W/")) {
      if (!weak) continue;  // a weak tag never matches strongly
      item.remove_prefix(2);
    }
    if (item == etag) return true;
  }
  return false;
}

void BundleRoutes::add_routes(RouteTable& table) const {
  // Bundles are answered from memory.
  table.add("GET", "/bundles/{name}.json", RouteThread::IO, "a published opponent bundle (gzip, ranges, ETag)",
            [this](const ApiRequest& r) {
              return serve({r.method, r.path, std::string(r.header("Range")), std::string(r.header("If-None-Match")),
                            std::string(r.header("If-Match")), std::string(r.header("Accept-Encoding"))});
            });
}

ApiResponse BundleRoutes::serve(const BundleRequest& request) const {
  std::string_view path = request.path;
  if (!path.starts_with(PREFIX) || !path.ends_with(SUFFIX)) return plain(404, "No such bundle.");
  // The prefix ends in "/" and the suffix begins with ".", so the two cannot overlap and this
  // length cannot wrap below zero.
  std::string_view name = path.substr(PREFIX.size(), path.size() - PREFIX.size() - SUFFIX.size());
  // Names are checked before anything is looked up: no "/", "..", or other bytes.
  if (!BundlePublisher::is_safe_name(name)) return plain(404, "No such bundle.");
  if (request.method != "GET") {
    ApiResponse out = plain(405, "Bundles are read with GET.");
    out.headers.emplace_back("Allow", "GET");
    return out;
  }
  // One version for the whole answer, whatever a rebuild swaps in meanwhile.
  std::shared_ptr<const PublishedBundle> bundle = _publisher.find(name);
  if (!bundle) return plain(404, "No such bundle.");

  // One choice settles the body, its tag and the size that ranges are counted over. The decoded
  // form's tag is the stored one with its closing quote moved: "ab" becomes "ab-identity".
  const bool gzip = accepts_gzip(request.accept_encoding);
  const std::string& body = gzip ? bundle->encoded : bundle->decoded;
  // The decoded text is another representation of the same bundle, so it has a tag of its own.
  const std::string etag = gzip ? bundle->etag : bundle->etag.substr(0, bundle->etag.size() - 1) + "-identity\"";

  ApiResponse out;
  out.content_type = "application/json";
  out.headers.emplace_back("ETag", etag);
  out.headers.emplace_back("Accept-Ranges", "bytes");
  out.headers.emplace_back("Vary", "Accept-Encoding");
  out.headers.emplace_back("Cache-Control", "no-cache");
  // A failed If-Match is answered before If-None-Match is looked at, and both before any range.
  // The tag and cache headers are already set, so the 412 and 304 answers carry them too.
  if (!request.if_match.empty() && !etag_list_matches(request.if_match, etag, false)) {
    out.status = 412;
    return out;
  }
  if (!request.if_none_match.empty() && etag_list_matches(request.if_none_match, etag, true)) {
    out.status = 304;
    return out;
  }
  if (gzip) out.headers.emplace_back("Content-Encoding", "gzip");
  if (!request.range.empty()) {
    ByteRange range = parse_byte_range(request.range, body.size());
    if (range.ok && !range.satisfiable) {
      out.status = 416;
      out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
      return out;
    }
    if (range.ok) {
      out.status = 206;
      out.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" + std::to_string(body.size()));
      // `last` is inclusive, hence the added one: 0 to 99 is 100 bytes.
      out.raw_body = body.substr(range.first, range.last - range.first + 1);
      return out;
    }
  }
  out.status = 200;
  out.raw_body = body;
  return out;
}

}  // namespace kelvari::server
