#pragma once
// Dictionaries: the form in which records travel (saves, network, blackboards).
// Insertion order is kept, because sums, saves and traces iterate in it; an
// index beside the order (engine/core/ordered_map.h) keeps inserting and
// looking up a key constant time however many keys an object holds.
// The tolerant readers below are the one way to read a value: a missing key or a
// value of the wrong kind gives the default, whole numbers may arrive as reals,
// and a text never counts as a number. Whole-number reads are ranged reads
// (engine/core/ranged_read.h) over the range of their type: reals are cut
// toward zero and anything beyond the type's range is clamped to it.

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/ordered_map.h"

namespace kelvari {

using Dict = nlohmann::basic_json<OrderedMap>;
using Variant = Dict;

// Real to integer: clamps to [lo, hi] first, then cuts toward zero. NaN gives
// `fallback`. Never hands an out-of-range real to a C++ cast.
int64_t real_to_int(double value, int64_t fallback = 0, int64_t lo = std::numeric_limits<int64_t>::min(),
                    int64_t hi = std::numeric_limits<int64_t>::max());

// Value readers (for array elements and loose values).
int64_t to_int(const Dict& value, int64_t fallback = 0);
double to_real(const Dict& value, double fallback = 0.0);
bool to_bool(const Dict& value, bool fallback = false);
std::string to_str(const Dict& value, std::string_view fallback = {});
bool is_number(const Dict& value);  // integer or real, never a text or a boolean

// Key readers. `d` may be of any kind; a non-object gives the default.
const Dict* dict_get(const Dict& d, std::string_view key);  // nullptr when absent
bool dict_has(const Dict& d, std::string_view key);
int64_t dict_int(const Dict& d, std::string_view key, int64_t fallback = 0);
int dict_int32(const Dict& d, std::string_view key, int fallback = 0);
double dict_real(const Dict& d, std::string_view key, double fallback = 0.0);
bool dict_bool(const Dict& d, std::string_view key, bool fallback = false);
std::string dict_str(const Dict& d, std::string_view key, std::string_view fallback = {});
// Arrays and objects come back as copies; the fallback is an empty one.
Dict dict_array(const Dict& d, std::string_view key, const Dict& fallback = Dict::array());
Dict dict_object(const Dict& d, std::string_view key, const Dict& fallback = Dict::object());

// Equality in the game's sense: 2 == 2.0, but "2" != 2 and true != 1.
bool variant_equals(const Dict& a, const Dict& b);

// JSON text helpers that never throw. Freeing nested values recurses, so a
// document of a million brackets (a hostile upload, an edited save) would end
// the process: texts nested deeper than MAX_JSON_DEPTH are refused while they
// are read. parse_json reads within the default limits of read_json_bounded
// (json_reader.h); readers of one kind of outside input pass their own.
inline constexpr int MAX_JSON_DEPTH = 256;
bool json_nesting_within(std::string_view text, int limit);
bool parse_json(std::string_view text, Dict& out, std::string* error = nullptr);
std::string to_json(const Dict& value, int indent = -1);

}  // namespace kelvari
