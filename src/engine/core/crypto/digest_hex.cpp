// The hexadecimal forms of the digests, the same over every build's digests.

#include "engine/core/crypto/digest.h"

namespace kelvari {

std::string md5_hex(std::string_view data) { return to_hex(md5(data)); }
std::string sha256_hex(std::string_view data) { return to_hex(sha256(data)); }
std::string hmac_sha256_hex(std::string_view key, std::string_view data) { return to_hex(hmac_sha256(key, data)); }

std::string to_hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(DIGITS[b >> 4]);
    out.push_back(DIGITS[b & 0x0f]);
  }
  return out;
}

}  // namespace kelvari
