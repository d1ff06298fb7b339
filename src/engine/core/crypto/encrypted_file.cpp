/*
 * Seals text with XChaCha20-Poly1305, under a given key or one derived from a pass phrase with
 * Argon2id, and opens it again. A container holds magic, version and kind, then for pass phrases
 * the two costs and the salt, then the nonce and the ciphertext with its tag. Encryption builds
 * the header and passes it to seal(); decryption runs check_header() before open_sealed(). The
 * file functions put whole-file reads and atomic writes around these, and failure comes back as
 * nullopt or false.
 */
#include "engine/core/crypto/encrypted_file.h"

#include <sodium.h>

#include <cstring>

#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"

namespace kelvari {
namespace {

constexpr char MAGIC[4] = {'K', 'M', 'E', 'F'};
constexpr uint8_t VERSION = 1;
constexpr uint8_t KIND_KEY = 0;
constexpr uint8_t KIND_PASSPHRASE = 1;
constexpr size_t SALT_BYTES = crypto_pwhash_SALTBYTES;  // 16
constexpr size_t NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TAG_BYTES = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Argon2id cost: libsodium's "interactive" level, about a tenth of a second.
constexpr uint32_t OPS_LIMIT = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// libsodium gives the limit in bytes; the header stores KiB, and derive_key() multiplies back.
constexpr uint32_t MEM_KI_B = crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
// A crafted header must not make a failed open cost seconds or gigabytes: only
// the costs this game writes are accepted, with room for one step up in passes.
constexpr uint32_t MAX_OPS_LIMIT = 2 * OPS_LIMIT;
constexpr uint32_t MAX_MEM_KI_B = MEM_KI_B;

// Lowest byte first, whatever the machine: 65536 is written as 00 00 01 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// The caller must have checked that four bytes follow `at`. The cast through unsigned char keeps a
// byte such as 0xff from being sign-extended over the higher bits.
uint32_t get_u32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

// The salt must be SALT_BYTES long, as crypto_pwhash() takes only its pointer. The same pass
// phrase yields the same key only with the same salt and both costs, which is why all three are
// kept in the container.
bool derive_key(std::string_view passphrase, std::string_view salt, uint32_t ops, uint32_t mem_kib, SecretKey& key) {
  return crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), ops, static_cast<size_t>(mem_kib) * 1024,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Appends nonce and ciphertext to `header`, which is authenticated with them.
std::optional<std::string> seal(std::string header, std::string_view plaintext, const SecretKey& key) {
  // A fresh nonce for each call: a key file's key seals many texts, and repeating a nonce under
  // one key would break the cipher's secrecy.
  const std::string nonce = random_bytes(NONCE_BYTES);
  if (nonce.size() != NONCE_BYTES) return std::nullopt;
  // Measured before the nonce is appended, so the authenticated data is the header alone; the
  // nonce takes part in the tag by itself.
  const size_t aad_size = header.size();
  header += nonce;
  const size_t body_at = header.size();
  header.resize(body_at + plaintext.size() + TAG_BYTES);
  unsigned long long written = 0;
  // Fetched after the last growth of the string, since a resize may move its buffer. Header, nonce
  // and output are separate ranges of that one buffer.
  auto* bytes = reinterpret_cast<unsigned char*>(header.data());
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          bytes + body_at, &written, reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(), bytes,
          aad_size, nullptr, bytes + aad_size, key.data()) != 0)
    return std::nullopt;
  header.resize(body_at + written);
  return header;
}

std::string header_of(uint8_t kind) {
  // MAGIC has no terminating zero, so its length must be given.
  std::string h(MAGIC, sizeof(MAGIC));
  h.push_back(static_cast<char>(VERSION));
  h.push_back(static_cast<char>(kind));
  return h;
}

// `header_size` must equal the length of the header given to seal(), or the tag will not match.
std::optional<std::string> open_sealed(std::string_view container, size_t header_size, const SecretKey& key,
                                       std::string* error) {
  // Also keeps the subtraction for `plain` from wrapping. With a key the header is 6 bytes, so the
  // smallest container is 6 + 24 + 16 = 46 bytes and holds an empty text.
  if (container.size() < header_size + NONCE_BYTES + TAG_BYTES) {
    set_error(error, "truncated");
    return std::nullopt;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(container.data());
  const size_t body_at = header_size + NONCE_BYTES;
  std::string plain(container.size() - body_at - TAG_BYTES, '\0');
  unsigned long long plain_size = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_size, nullptr,
                                                 bytes + body_at, container.size() - body_at, bytes, header_size,
                                                 bytes + header_size, key.data()) != 0) {
    // One tag covers header, nonce and ciphertext, so a failed check cannot tell a wrong key from
    // a changed byte.
    set_error(error, "wrong key or damaged");
    return std::nullopt;
  }
  plain.resize(plain_size);
  return plain;
}

// Checks magic, version and key kind; answers false with the reason.
bool check_header(std::string_view container, uint8_t kind, std::string* error) {
  if (!crypto_ready()) {
    set_error(error, "crypto unavailable");
    return false;
  }
  // The size test comes first, as it also covers the reads of bytes 4 and 5 below.
  if (container.size() < 6 || std::memcmp(container.data(), MAGIC, sizeof(MAGIC)) != 0) {
    set_error(error, "not an encrypted file");
    return false;
  }
  if (static_cast<uint8_t>(container[4]) != VERSION) {
    set_error(error, "unknown version");
    return false;
  }
  if (static_cast<uint8_t>(container[5]) != kind) {
    set_error(error, kind == KIND_KEY ? "made with a pass phrase" : "made with a key");
    return false;
  }
  return true;
}

std::optional<std::string> read_container(const std::filesystem::path& path, std::string* error) {
  auto data = read_text_file(path, file_caps::SAVE);
  if (!data) set_error(error, "missing");
  return data;
}

}  // namespace

std::optional<std::string> encrypt_with_key(std::string_view plaintext, const SecretKey& key) {
  if (!crypto_ready()) return std::nullopt;
  return seal(header_of(KIND_KEY), plaintext, key);
}

std::optional<std::string> encrypt_with_passphrase(std::string_view plaintext, std::string_view passphrase) {
  if (!crypto_ready()) return std::nullopt;
  const std::string salt = random_bytes(SALT_BYTES);
  SecretKey key{};
  if (salt.size() != SALT_BYTES || !derive_key(passphrase, salt, OPS_LIMIT, MEM_KI_B, key)) return std::nullopt;
  std::string header = header_of(KIND_PASSPHRASE);
  // Opening derives the key with the costs stored here, not with the current constants.
  put_u32(header, OPS_LIMIT);
  put_u32(header, MEM_KI_B);
  header += salt;
  auto out = seal(std::move(header), plaintext, key);
  // sodium_memzero() is not optimised away, as a plain memset before the end of the key's life
  // could be.
  sodium_memzero(key.data(), key.size());
  return out;
}

std::optional<std::string> decrypt_with_key(std::string_view container, const SecretKey& key, std::string* error) {
  if (!check_header(container, KIND_KEY, error)) return std::nullopt;
  return open_sealed(container, 6, key, error);
}

std::optional<std::string> decrypt_with_passphrase(std::string_view container, std::string_view passphrase,
                                                   std::string* error) {
  if (!check_header(container, KIND_PASSPHRASE, error)) return std::nullopt;
  // 6 + 4 + 4 + 16 = 30 bytes: the costs stand at 6 and 10, the salt at 14.
  constexpr size_t header_size = 6 + 4 + 4 + SALT_BYTES;
  if (container.size() < header_size) {
    set_error(error, "truncated");
    return std::nullopt;
  }
  const uint32_t ops = get_u32(container, 6);
  const uint32_t mem_kib = get_u32(container, 10);
  // The tag cannot vouch for these values yet, because checking it takes the key they help derive;
  // hence the range test before any costly work.
  if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > MAX_OPS_LIMIT || mem_kib < crypto_pwhash_MEMLIMIT_MIN / 1024 ||
      mem_kib > MAX_MEM_KI_B) {
    set_error(error, "bad key derivation settings");
    return std::nullopt;
  }
  SecretKey key{};
  if (!derive_key(passphrase, container.substr(14, SALT_BYTES), ops, mem_kib, key)) {
    set_error(error, "key derivation failed");
    return std::nullopt;
  }
  // The result is held back so that the key is wiped whether opening succeeded or not.
  auto out = open_sealed(container, header_size, key, error);
  sodium_memzero(key.data(), key.size());
  return out;
}

bool write_encrypted_file(const std::filesystem::path& path, std::string_view plaintext, std::string_view passphrase) {
  const auto sealed = encrypt_with_passphrase(plaintext, passphrase);
  // When sealing fails nothing is written, and an existing file stays as it was.
  return sealed && write_file_atomic(path, *sealed);
}

bool write_encrypted_file(const std::filesystem::path& path, std::string_view plaintext, const SecretKey& key) {
  const auto sealed = encrypt_with_key(plaintext, key);
  return sealed && write_file_atomic(path, *sealed);
}

std::optional<std::string> read_encrypted_file(const std::filesystem::path& path, std::string_view passphrase,
                                               std::string* error) {
  const auto data = read_container(path, error);
  return data ? decrypt_with_passphrase(*data, passphrase, error) : std::nullopt;
}

std::optional<std::string> read_encrypted_file(const std::filesystem::path& path, const SecretKey& key,
                                               std::string* error) {
  const auto data = read_container(path, error);
  return data ? decrypt_with_key(*data, key, error) : std::nullopt;
}

std::optional<SecretKey> load_or_create_key_file(const std::filesystem::path& path) {
  SecretKey key{};
  if (const auto data = read_text_file(path)) {
    // A file of the wrong size is refused rather than replaced, since a new key could not open
    // what was sealed under the old one.
    if (data->size() != key.size()) return std::nullopt;
    std::memcpy(key.data(), data->data(), key.size());
    return key;
  }
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return std::nullopt;  // there but unreadable
  const std::string fresh = random_bytes(key.size());
  // The key is handed out only once it is on disk; otherwise data sealed with it could not be
  // opened in a later run.
  if (fresh.size() != key.size() || !write_file_atomic(path, fresh)) return std::nullopt;
  std::memcpy(key.data(), fresh.data(), key.size());
  return key;
}

}  // namespace kelvari
