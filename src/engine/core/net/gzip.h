#pragma once
// Gzip of byte buffers (libdeflate for whole members, zlib for the rest).
// Downloads that keep the encoded bytes (ranged bundle requests address the
// compressed body) decode them here afterwards.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari {

// Bodies from the network are untrusted: decoding stops at `max_bytes` of output.
inline constexpr size_t GZIP_DEFAULT_LIMIT = size_t{64} << 20;

// The decoded bytes, or nothing (with the reason in `error`) for data that is not
// whole gzip, or that would decode past `max_bytes`. `padding` bytes of spare
// capacity are left past the end, for a parser that reads ahead of it.
std::optional<std::string> gzip_decode(std::string_view data, size_t max_bytes = GZIP_DEFAULT_LIMIT,
                                       std::string* error = nullptr, size_t padding = 0);
std::string gzip_encode(std::string_view data, int level = 6);

}  // namespace kelvari
