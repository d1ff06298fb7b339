#pragma once
// The ticks the battle screen makes of one frame: the scaled frame time cut
// into ticks of 1/30 s of game time, at most MAX_TICKS_PER_FRAME a frame, the
// rest carried to the next frame. A slow machine at a high speed falls behind
// rather than spiralling.

namespace kelvari {

class TickClock {
 public:
  static constexpr int MAX_TICKS_PER_FRAME = 5;
  int ticks_for(double real_seconds, double time_scale);
  void reset() { _carry = 0.0; }

 private:
  double _carry = 0.0;
};

}  // namespace kelvari
