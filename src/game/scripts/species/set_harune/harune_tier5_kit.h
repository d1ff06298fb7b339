#pragma once
// Text pieces the tier-5 harune descriptions share: a factor shown as a
// multiplier and a factor shown as a whole percent.

#include <string>

namespace kelvari::harune {

// "" for a factor of exactly 1, "2x " for a whole factor, "1.6x " otherwise.
std::string multiplier_text(double factor);
// round(factor x 100) and a percent sign: "50%".
std::string percent_text(double factor);

}  // namespace kelvari::harune
