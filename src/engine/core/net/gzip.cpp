#include "engine/core/net/gzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/core/memory_hints.h"

namespace kelvari {
namespace {
constexpr int GZIP_WINDOW = 15 + 16;  // 2^15 window, gzip wrapper
constexpr size_t STEP = 256 * 1024;
constexpr size_t GZIP_MIN_BYTES = 18;  // header, an empty block and the trailer

// The size the trailer announces (modulo 2^32): a hint only, never trusted past the limit.
size_t announced_size(std::string_view data) {
  if (data.size() < GZIP_MIN_BYTES) return 0;
  const auto* tail = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
  return static_cast<size_t>(tail[0]) | static_cast<size_t>(tail[1]) << 8 | static_cast<size_t>(tail[2]) << 16 |
         static_cast<size_t>(tail[3]) << 24;
}

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Whole-buffer decoding into exactly the announced size: one allocation and no
// copies. Nothing when the data is not one gzip member of that size; the
// streaming decoder then says why.
std::optional<std::string> decode_whole(std::string_view data, size_t size, size_t padding) {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::string out;
  out.reserve(size + padding);
  advise_huge_pages(out.data(), size + padding);
  out.resize(size);
  size_t used_in = 0, made = 0;
  const libdeflate_result rc =
      libdeflate_gzip_decompress_ex(decompressor.get(), data.data(), data.size(), out.data(), size, &used_in, &made);
  if (rc != LIBDEFLATE_SUCCESS || used_in != data.size() || made != size) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> gzip_decode(std::string_view data, size_t max_bytes, std::string* error, size_t padding) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  const size_t announced = announced_size(data);
  if (announced > 0 && announced <= max_bytes)
    if (auto whole = decode_whole(data, announced, padding)) return whole;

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
  if (padding > 0) out.reserve(out.size() + padding);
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
