#pragma once
// The ticks the battle screen makes of one frame: the scaled frame time cut
// into ticks of 1/30 s of game time, at most MAX_TICKS_PER_FRAME a frame, the
// rest carried to the next frames, however much gathers: the watched battle
// never skips time, so it keeps in step with the clock of the committed one.

namespace kelvari {

class TickClock {
 public:
  static constexpr int MAX_TICKS_PER_FRAME = 5;
  int ticks_for(double real_seconds, double time_scale);
  void reset() { _carry = 0.0; }
  // Game seconds gathered and not yet ticked.
  double backlog() const { return _carry; }

 private:
  double _carry = 0.0;
};

}  // namespace kelvari
