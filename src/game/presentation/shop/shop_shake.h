#pragma once
// The shop's screen shake: a strength that decays each frame and a smooth 2D
// noise that turns it into an offset of the shop's layer. Headless: the view
// feeds it frame times and applies the offset it answers.

#include <array>
#include <cstdint>

#include "engine/core/math2d.h"

namespace kelvari {

// Smooth 2D simplex noise, two fractal octaves at frequency 0.1, in [-1, 1].
class SimplexNoise2D {
 public:
  static constexpr double FREQUENCY = 0.1;
  static constexpr int OCTAVES = 2;
  explicit SimplexNoise2D(uint32_t seed = 0);
  double sample(double x, double y) const;

 private:
  double single(double x, double y) const;
  std::array<uint8_t, 512> _perm{};
};

class ScreenShake {
 public:
  static constexpr double NOISE_SHAKE_SPEED = 50.0;
  static constexpr double SHAKE_DECAY_RATE = 5.0;
  // At or below this strength nothing moves.
  static constexpr double STILL = 0.1;

  explicit ScreenShake(uint32_t seed = 0) : _noise(seed) {}
  // A new impact replaces the strength; it does not add to it.
  void start(double intensity) { _strength = intensity; }
  // One frame: the layer's offset for a layer of `scale` over a viewport of
  // `viewport` (centred when scaled). Zero once the shake has died down.
  Vec2 step(double delta, Vec2 viewport, Vec2 scale);
  double strength() const { return _strength; }
  bool moving() const { return _strength > STILL; }

 private:
  SimplexNoise2D _noise;
  double _strength = 0.0;
  double _cursor = 0.0;
};

}  // namespace kelvari
