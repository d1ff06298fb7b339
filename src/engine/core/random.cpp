/*
 * Hashes text to 32 bits and turns a 64-bit state into a repeatable stream of 32-bit draws. The
 * real and integer helpers each consume exactly one draw, so a replay must make the same calls in
 * the same order. The shared generator at the end starts from device entropy mixed with the clock
 * instead.
 */
#include "engine/core/random.h"

#include <chrono>
#include <random>

namespace kelvari {

uint32_t fnv1a32(std::string_view text) {
  uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

void Pcg32::seed(uint64_t seed_value, uint64_t stream) {
  _seed = seed_value;
  _state = 0;
  // An odd increment is what lets the state visit all 2^64 values before repeating.
  _inc = (stream << 1u) | 1u;
  next_u32();
  _state += seed_value;
  next_u32();
}

uint32_t Pcg32::next_u32() {
  const uint64_t old = _state;
  _state = old * 6364136223846793005ULL + _inc;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  // When rot is 0 the mask turns the left shift into 0; a shift by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

double Pcg32::randf() { return static_cast<double>(next_u32()) / 4294967296.0; }

double Pcg32::randf_range(double from, double to) { return from + (to - from) * randf(); }

int64_t Pcg32::randi_range(int64_t from, int64_t to) {
  if (from > to) std::swap(from, to);
  const uint64_t span = static_cast<uint64_t>(to - from) + 1u;
  if (span == 0 || span > 0xFFFFFFFFull) return from + static_cast<int64_t>(next_u32());
  return from + static_cast<int64_t>(next_u32() % span);
}

Pcg32& unseeded_rng() {
  static Pcg32 rng([] {
    std::random_device rd;
    const uint64_t hi = rd();
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (hi << 32u) ^ rd() ^ now;
  }());
  return rng;
}

}  // namespace kelvari
