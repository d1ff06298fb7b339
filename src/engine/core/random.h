#pragma once
// Determinism kit: one text hash and one seeded generator, the same on every
// platform, so saves and replays agree between devices. Never use std::hash or
// the std:: distributions for anything that must replay.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvari {

// 32-bit FNV-1a over the UTF-8 bytes of a text.
uint32_t fnv1a32(std::string_view text);
// The same hash, as the non-negative integer that seeds use.
inline int64_t text_hash(std::string_view text) { return static_cast<int64_t>(fnv1a32(text)); }

// PCG32 (XSH RR): 64-bit state, 32-bit output.
class Pcg32 {
 public:
  static constexpr uint64_t DEFAULT_STREAM = 1442695040888963407ULL;

  Pcg32() { seed(0); }
  explicit Pcg32(uint64_t seed_value, uint64_t stream = DEFAULT_STREAM) { seed(seed_value, stream); }

  void seed(uint64_t seed_value, uint64_t stream = DEFAULT_STREAM);
  uint64_t seed_value() const { return _seed; }
  uint64_t state() const { return _state; }
  void set_state(uint64_t state) { _state = state; }

  // Raw 32-bit draw.
  uint32_t next_u32();
  uint32_t randi() { return next_u32(); }
  // Real in [0, 1): next_u32() / 2^32.
  double randf();
  // Real in [from, to).
  double randf_range(double from, double to);
  // Integer in [from, to] (either order), by a raw draw modulo the span.
  int64_t randi_range(int64_t from, int64_t to);

  // Fisher-Yates from the last index down: j = draw % (i + 1).
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) {
      const size_t j = next_u32() % static_cast<uint32_t>(i);
      std::swap(items[i - 1], items[j]);
    }
  }

 private:
  uint64_t _state = 0;
  uint64_t _inc = 0;
  uint64_t _seed = 0;
};

// The process-wide unseeded generator, for the few draws that need not replay.
Pcg32& unseeded_rng();

}  // namespace kelvari
