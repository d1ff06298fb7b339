#pragma once
// The JSON reader of every text that comes from outside: saves, boards other
// players uploaded, content, server bodies. Its limits hold while it reads, so
// a hostile text costs at most its bound in time and memory before it is
// refused: the size of the whole text, the nesting, the keys of one object,
// the length of a text or key and the number of values. Keys go in through an
// index beside the ordered storage, so an object of many keys reads in linear
// time. A repeated key keeps its first place and its last value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace kelvari {

struct JsonLimits {
  size_t max_bytes = size_t{64} << 20;  // the whole text
  int max_depth = 256;                  // containers inside containers
  size_t max_keys = 1 << 20;            // keys of one object
  size_t max_text = size_t{16} << 20;   // bytes of one text or key
  int64_t max_values = int64_t{1} << 24;

  // Per kind of text. A run save holds a board, a shelf, a blackboard and a
  // ranked slate of boards; an opponent board is one board; content records
  // and settings are small files of our own; a server body is capped by the
  // server's own size limit, and its texts by the fields they fill (a text
  // refused here would be answered as no JSON at all, not as too long).
  static constexpr JsonLimits run_save() { return {size_t{8} << 20, 64, 65536, 65536, int64_t{1} << 21}; }
  static constexpr JsonLimits board() { return {size_t{2} << 20, 64, 16384, 65536, int64_t{1} << 19}; }
  static constexpr JsonLimits content() { return {size_t{16} << 20, 128, 65536, size_t{1} << 20, int64_t{1} << 22}; }
  static constexpr JsonLimits server_body() { return {size_t{4} << 20, 64, 65536, size_t{4} << 20, int64_t{1} << 21}; }
};

// Parses `text` within `limits`. On any fault (bad JSON, a limit passed) `out`
// is null, the answer false and `error`, when given, says what, in words for
// a person: "invalid UTF-8 at byte 7", "a number out of range at byte 12",
// "invalid JSON at byte 3: ...", "refused: an object of more than 65536 keys".
bool read_json_bounded(std::string_view text, Dict& out, const JsonLimits& limits, std::string* error = nullptr);

}  // namespace kelvari
