/*
 * Formats factors as short text for descriptions.
 */
#include "game/scripts/species/set_harune/harune_tier5_kit.h"

#include <cmath>
#include <cstdio>

#include "engine/core/numbers.h"

namespace kelvari::harune {

std::string multiplier_text(double factor) {
  if (factor == 1.0) return "";
  char buffer[64];
  // Below 1e15 the cast to long long cannot overflow. 3.0 gives "3x ", while 1.96 takes the other
  // branch and rounds to "2.0x ".
  if (factor == std::floor(factor) && std::fabs(factor) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%lldx ", static_cast<long long>(factor));
  } else {
    std::snprintf(buffer, sizeof buffer, "%0.1fx ", factor);
  }
  return buffer;
}

std::string percent_text(double factor) { return std::to_string(round_to_int(factor * 100.0)) + "%"; }

}  // namespace kelvari::harune
