/*
 * Turns a decaying strength into a smooth, repeatable offset. A seeded permutation table drives
 * simplex noise; each step of the shake lowers the strength, moves a cursor along the noise and
 * reads two distant rows of it, one per axis. The result also carries the shift that keeps a
 * scaled layer centred.
 */
#include "game/presentation/shop/shop_shake.h"

#include <cmath>
#include <numeric>

namespace kelvari {

namespace {

constexpr std::array<std::array<double, 2>, 8> GRADIENTS = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7071, 0.7071}, {-0.7071, 0.7071}, {0.7071, -0.7071}, {-0.7071, -0.7071}}};

}  // namespace

SimplexNoise2D::SimplexNoise2D(uint32_t seed) {
  std::array<uint8_t, 256> p{};
  std::iota(p.begin(), p.end(), uint8_t{0});
  // A small xorshift shuffle: the same seed gives the same noise.
  uint32_t s = seed * 2654435761u + 1u;
  for (int i = 255; i > 0; --i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    std::swap(p[static_cast<size_t>(i)], p[s % static_cast<uint32_t>(i + 1)]);
  }
  // The table is stored twice over so nested lookups need no wrapping: the largest index is 255 +
  // 1 + 255 = 511.
  for (size_t i = 0; i < 512; ++i) _perm[i] = p[i & 255];
}

double SimplexNoise2D::single(double x, double y) const {
  const double F2 = 0.5 * (std::sqrt(3.0) - 1.0);
  const double G2 = (3.0 - std::sqrt(3.0)) / 6.0;
  const double s = (x + y) * F2;
  const double i = std::floor(x + s);
  const double j = std::floor(y + s);
  const double t = (i + j) * G2;
  const double x0 = x - (i - t);
  const double y0 = y - (j - t);
  // Chooses the cell's triangle, and with it the middle corner: x0 = 0.3, y0 = 0.1 gives (1, 0).
  const int i1 = x0 > y0 ? 1 : 0;
  const int j1 = x0 > y0 ? 0 : 1;
  const double corners[3][2] = {{x0, y0}, {x0 - i1 + G2, y0 - j1 + G2}, {x0 - 1 + 2 * G2, y0 - 1 + 2 * G2}};
  const int ii = static_cast<int>(i) & 255;
  const int jj = static_cast<int>(j) & 255;
  const int hashes[3] = {_perm[static_cast<size_t>(ii + _perm[static_cast<size_t>(jj)])],
                         _perm[static_cast<size_t>(ii + i1 + _perm[static_cast<size_t>(jj + j1)])],
                         _perm[static_cast<size_t>(ii + 1 + _perm[static_cast<size_t>(jj + 1)])]};
  double total = 0;
  for (int c = 0; c < 3; ++c) {
    const double dx = corners[c][0];
    const double dy = corners[c][1];
    double falloff = 0.5 - dx * dx - dy * dy;
    if (falloff <= 0) continue;
    falloff *= falloff;
    const auto& g = GRADIENTS[static_cast<size_t>(hashes[c] & 7)];
    total += falloff * falloff * (g[0] * dx + g[1] * dy);
  }
  // Scaled so the field spans about [-1, 1].
  return 70.0 * total;
}

double SimplexNoise2D::sample(double x, double y) const {
  double sum = 0;
  double amplitude = 1;
  double frequency = FREQUENCY;
  double norm = 0;
  for (int o = 0; o < OCTAVES; ++o) {
    sum += amplitude * single(x * frequency, y * frequency);
    norm += amplitude;
    amplitude *= 0.5;
    frequency *= 2.0;
  }
  // The amplitudes 1 and 0.5 add up to 1.5; dividing by that sum returns the total to the range of
  // a single octave.
  const double v = sum / norm;
  return v < -1 ? -1 : (v > 1 ? 1 : v);
}

Vec2 ScreenShake::step(double delta, Vec2 viewport, Vec2 scale) {
  if (_strength <= STILL) return {};
  // The loss scales with frame time: a delta of 0.016 leaves 1 - 5 * 0.016 = 92% of the strength.
  _strength *= 1.0 - SHAKE_DECAY_RATE * delta;
  _cursor += delta * NOISE_SHAKE_SPEED;
  const Vec2 noise{_noise.sample(_cursor, 0) * _strength, _noise.sample(_cursor, 100) * _strength};
  const Vec2 half = viewport * 0.5;
  const Vec2 centre{half.x - half.x * scale.x, half.y - half.y * scale.y};
  return centre + noise;
}

}  // namespace kelvari
