#pragma once
// Files that hold secrets, such as the session file. Authenticated encryption
// (XChaCha20-Poly1305, libsodium): a wrong key, another device's file or one
// flipped byte makes the file fail to open, never decode into garbage.
//
// The key is either a pass phrase, stretched with Argon2id and a random salt
// kept in the file, or a raw 32-byte key, such as the per-device key file below.
// Never build a key into the program: take it from a setting or a key file.
//
// Container: "KMEF", version 1, key kind (0 raw key, 1 pass phrase); for a pass
// phrase the Argon2id operations (u32 LE), memory in KiB (u32 LE) and a 16-byte
// salt; then a 24-byte nonce and the ciphertext with its 16-byte tag. Everything
// before the ciphertext is authenticated too.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari {

using SecretKey = std::array<uint8_t, 32>;

std::optional<std::string> encrypt_with_passphrase(std::string_view plaintext, std::string_view passphrase);
std::optional<std::string> encrypt_with_key(std::string_view plaintext, const SecretKey& key);
// Both answer nothing, and say why in `error`, for a damaged, foreign or
// tampered container.
std::optional<std::string> decrypt_with_passphrase(std::string_view container, std::string_view passphrase,
                                                   std::string* error = nullptr);
std::optional<std::string> decrypt_with_key(std::string_view container, const SecretKey& key,
                                            std::string* error = nullptr);

// The same as whole files, written atomically (owner-only permissions).
bool write_encrypted_file(const std::filesystem::path& path, std::string_view plaintext, std::string_view passphrase);
bool write_encrypted_file(const std::filesystem::path& path, std::string_view plaintext, const SecretKey& key);
std::optional<std::string> read_encrypted_file(const std::filesystem::path& path, std::string_view passphrase,
                                               std::string* error = nullptr);
std::optional<std::string> read_encrypted_file(const std::filesystem::path& path, const SecretKey& key,
                                               std::string* error = nullptr);

// A key kept in a file (in the user data folder), made of random bytes the first
// time. A file of the wrong size is a fault, reported as nothing, and left in
// place: replacing it would lock out everything encrypted under the old key.
std::optional<SecretKey> load_or_create_key_file(const std::filesystem::path& path);

}  // namespace kelvari
