#pragma once
// Digests (OpenSSL natively, written out for the web build in digest_web.cpp,
// byte for byte the same): MD5 and SHA-256 of texts (as their UTF-8 bytes) and
// HMAC-SHA-256. Byte results are std::string holding raw bytes; the *_hex forms
// answer lower-case hexadecimal.

#include <string>
#include <string_view>

namespace kelvari {

std::string md5(std::string_view data);                                // 16 bytes
std::string sha256(std::string_view data);                             // 32 bytes
std::string hmac_sha256(std::string_view key, std::string_view data);  // 32 bytes

std::string md5_hex(std::string_view data);     // 32 characters
std::string sha256_hex(std::string_view data);  // 64 characters
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

// Lower-case hexadecimal of raw bytes.
std::string to_hex(std::string_view bytes);

// Compares two secrets (tokens, MACs) in time that does not depend on where
// they first differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace kelvari
