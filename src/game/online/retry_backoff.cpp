#include "game/online/retry_backoff.h"

#include <cmath>
#include <utility>

#include "engine/core/crypto/secure_random.h"

namespace kelvari::online {

RetryBackoff::RetryBackoff(double first_sec, double ceiling_sec, Draw draw)
    : _first(first_sec), _ceiling(std::max(first_sec, ceiling_sec)), _draw(std::move(draw)) {
  if (!_draw) _draw = [] { return random_u32(); };
}

double RetryBackoff::bound_seconds() const {
  // Past 2^30 the doubling has long met the ceiling; the cap keeps ldexp in range.
  return std::min(_ceiling, std::ldexp(_first, std::min(_failures, 30)));
}

double RetryBackoff::next_seconds() {
  const double bound = bound_seconds();
  ++_failures;
  const double share = static_cast<double>(_draw()) / static_cast<double>(UINT32_MAX);
  return bound * (0.5 + 0.5 * share);
}

}  // namespace kelvari::online
