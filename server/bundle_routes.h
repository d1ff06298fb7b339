#pragma once
// GET "/bundles/<name>.json": a published opponent bundle. A client that
// takes gzip gets the stored bytes with Content-Encoding gzip, others the
// decoded text; either with a strong ETag, byte ranges (206, 416),
// If-None-Match (304) and If-Match (412). Free of any HTTP library.

#include <memory>
#include <string>
#include <string_view>

#include "server/api_message.h"
#include "server/bundle_publisher.h"
#include "server/route_table.h"

namespace kelvari::server {

struct BundleRequest {
  std::string method;
  std::string path;  // decoded, without the query
  std::string range;
  std::string if_none_match;
  std::string if_match;
  std::string accept_encoding;
};

class BundleRoutes {
 public:
  explicit BundleRoutes(const BundlePublisher& publisher) : _publisher(publisher) {}
  void add_routes(RouteTable& table) const;
  ApiResponse serve(const BundleRequest& request) const;

 private:
  const BundlePublisher& _publisher;
};

// The byte range of a "Range" header over `total` bytes: `ok` false when the
// header is not one range of bytes (the whole body is then sent),
// `satisfiable` false when it is one that lies past the end.
struct ByteRange {
  bool ok = false;
  bool satisfiable = false;
  size_t first = 0;
  size_t last = 0;  // inclusive
};
ByteRange parse_byte_range(std::string_view header, size_t total);

// Whether an If-None-Match or If-Match list names `etag` ("*" names any).
bool etag_list_matches(std::string_view list, std::string_view etag, bool weak);

}  // namespace kelvari::server
