#include "engine/core/net/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace kelvari {
namespace {
constexpr int GZIP_WINDOW = 15 + 16;  // 2^15 window, gzip wrapper
constexpr size_t STEP = 64 * 1024;
}  // namespace

std::optional<std::string> gzip_decode(std::string_view data, size_t max_bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  z_stream zs{};
  if (inflateInit2(&zs, GZIP_WINDOW) != Z_OK) return fail("zlib unavailable");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // One byte of room past the limit tells "exactly at the limit" from "over it".
    if (out.size() > max_bytes) {
      inflateEnd(&zs);
      return fail("decoded size over the limit");
    }
    const size_t at = out.size();
    const size_t room = std::min(STEP, max_bytes + 1 - at);
    out.resize(at + room);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(at + room - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended before the stream did
  }
  inflateEnd(&zs);
  if (out.size() > max_bytes) return fail("decoded size over the limit");
  if (rc != Z_STREAM_END) return fail(rc == Z_BUF_ERROR ? "truncated gzip data" : "not gzip data");
  if (zs.avail_in != 0) return fail("trailing bytes after the gzip data");
  return out;
}

std::string gzip_encode(std::string_view data, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace kelvari
