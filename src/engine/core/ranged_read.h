#pragma once
// The ranged reader: the one way to read a number that must lie in a range,
// from a content record, a save, a blackboard or a network answer.
//
// Contract, for a value read with a fallback and a range [lo, hi]:
//   - absent (nullptr) or null: the fallback, nothing reported;
//   - not a number (a text, a boolean, a list, an object): the fallback, reported;
//   - NaN or an infinity: the fallback, reported (no magnitude to clamp);
//   - a real read as a whole number: cut toward zero, reported when it had a fraction;
//   - beyond a bound: clamped to that bound, reported.
// The fallback itself is returned as given, in range or not, so a caller may
// use one that means "none". Reports go to `report` when one is given; a
// caller that reads silently passes none and still gets the clamped value.
// Reports are sentences without the key ("is 9, outside 1 to 6, so 6 is used");
// the caller adds where the value came from.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace kelvari {

using RangeReport = std::function<void(const std::string& message)>;

// "a text", "a list", ...: how a report names a value of the wrong kind.
const char* value_kind_name(const Dict& value);

int64_t ranged_whole(const Dict* value, int64_t fallback, int64_t lo = std::numeric_limits<int64_t>::min(),
                     int64_t hi = std::numeric_limits<int64_t>::max(), const RangeReport& report = nullptr);
double ranged_real(const Dict* value, double fallback, double lo, double hi, const RangeReport& report = nullptr);

// The same reads of a key of `d` (a non-object reads as absent).
int64_t dict_ranged_whole(const Dict& d, std::string_view key, int64_t fallback, int64_t lo, int64_t hi,
                          const RangeReport& report = nullptr);
double dict_ranged_real(const Dict& d, std::string_view key, double fallback, double lo, double hi,
                        const RangeReport& report = nullptr);

}  // namespace kelvari
