#pragma once
// The pause before asking a failing backend again: it doubles from `first`
// with each failure in a row up to `ceiling`, and each pause is drawn between
// half of it and the whole, so clients that failed together do not come back
// together. A success starts over from `first`.

#include <algorithm>
#include <cstdint>
#include <functional>

namespace kelvari::online {

class RetryBackoff {
 public:
  // Any 32-bit draw; the secure source by default (the pauses need not replay).
  using Draw = std::function<uint32_t()>;

  RetryBackoff(double first_sec, double ceiling_sec, Draw draw = {});

  // The pause before the next attempt; counts one more failure.
  double next_seconds();
  void reset() { _failures = 0; }
  int failures() const { return _failures; }
  // The longest pause the next failure can bring.
  double bound_seconds() const;

 private:
  double _first;
  double _ceiling;
  Draw _draw;
  int _failures = 0;
};

}  // namespace kelvari::online
