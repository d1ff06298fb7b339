// Secure random values for the web build, where there is no libsodium:
// getentropy, which the toolchain serves from the browser's (or node's)
// crypto.getRandomValues. It hands out at most 256 bytes a call.

#include <unistd.h>

#include <algorithm>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"

namespace kelvari {

bool crypto_ready() {
  static const bool ready = [] {
    unsigned char probe[1];
    return getentropy(probe, sizeof probe) == 0;
  }();
  return ready;
}

std::string random_bytes(size_t count) {
  std::string out(count, '\0');
  if (count == 0) return out;
  if (!crypto_ready()) return {};
  for (size_t done = 0; done < count;) {
    const size_t step = std::min<size_t>(256, count - done);
    if (getentropy(out.data() + done, step) != 0) return {};
    done += step;
  }
  return out;
}

std::string random_hex(size_t count) { return to_hex(random_bytes(count)); }

uint32_t random_u32() {
  uint32_t value = 0;
  if (!crypto_ready() || getentropy(&value, sizeof value) != 0) return 0;
  return value;
}

}  // namespace kelvari
