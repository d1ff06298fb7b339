/*
 * Draws random values from libsodium, each behind a one-time start of the library; when that start
 * fails, random_bytes returns an empty string and random_u32 returns 0.
 */
#include "engine/core/crypto/secure_random.h"

#include <sodium.h>

#include "engine/core/crypto/digest.h"

namespace kelvari {

bool crypto_ready() {
  // sodium_init is thread-safe and answers 1 once it has run.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string random_bytes(size_t count) {
  std::string out(count, '\0');
  if (count == 0) return out;
  if (!crypto_ready()) return {};
  randombytes_buf(out.data(), count);
  return out;
}

std::string random_hex(size_t count) { return to_hex(random_bytes(count)); }

uint32_t random_u32() { return crypto_ready() ? randombytes_random() : 0; }

}  // namespace kelvari
