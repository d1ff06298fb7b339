#pragma once
// Cryptographically secure random values (libsodium natively, getentropy on
// the web), for keys, nonces, claim keys and PKCE verifiers. Never use these
// where a draw must replay: that is Pcg32's job.

#include <cstdint>
#include <string>

namespace kelvari {

// Initialises libsodium once; false when the library cannot start (then every
// other function here and in encrypted_file.h fails cleanly).
bool crypto_ready();

std::string random_bytes(size_t count);  // raw bytes
std::string random_hex(size_t count);    // `count` random bytes as 2 x count hex characters
uint32_t random_u32();

}  // namespace kelvari
