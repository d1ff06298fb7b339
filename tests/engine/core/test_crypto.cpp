/*
 * Checks the encrypted containers through both ways of opening them, a pass phrase and a raw key,
 * and the key file that supplies such a key. The usual pattern is to seal a known text, open it
 * again, then change one thing and expect an empty result with a fitting error text. Tests that
 * edit container bytes work on copies, so the sealed original stays usable for a last check. The
 * byte offsets they use are tied to the container's header layout, so a change of format means
 * changing them too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"

using namespace kelvari;

namespace {

class CryptoEncryptedFile : public ::testing::Test {
 protected:
  // The tests that use this file write it before they read it, so none relies on contents left by
  // another.
  const fs::path _path = user_data_dir() / "session.save";
  const std::string _secret = "{\"provider\":1,\"user_id\":\"76561198000000000\",\"token\":\"tok\"}";
};

TEST_F(CryptoEncryptedFile, OpensWithItsPassphraseOnly) {
  ASSERT_TRUE(write_encrypted_file(_path, _secret, "pass-one"));
  // Kept for the end of the test, where the bytes of a second write are compared with it.
  const auto raw = read_text_file(_path);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->find("76561198000000000"), std::string::npos);  // never in clear
  EXPECT_EQ(read_encrypted_file(_path, "pass-one"), _secret);

  std::string error;
  EXPECT_EQ(read_encrypted_file(_path, "pass-two", &error), std::nullopt);
  // A wrong phrase and a damaged file share one message, while a file that doesn't exist is told
  // apart as missing.
  EXPECT_EQ(error, "wrong key or damaged");
  EXPECT_EQ(read_encrypted_file(_path, "", &error), std::nullopt);
  EXPECT_EQ(read_encrypted_file(user_data_dir() / "missing.save", "pass-one", &error), std::nullopt);
  EXPECT_EQ(error, "missing");

  // Two writes of the same text differ (fresh salt and nonce) and both open.
  ASSERT_TRUE(write_encrypted_file(_path, _secret, "pass-one"));
  EXPECT_NE(read_text_file(_path), raw);
  EXPECT_EQ(read_encrypted_file(_path, "pass-one"), _secret);
}

TEST_F(CryptoEncryptedFile, AnyFlippedByteFailsCleanly) {
  SecretKey key{};
  key[0] = 7;
  const auto sealed = encrypt_with_key(_secret, key);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(decrypt_with_key(*sealed, key), _secret);
  // Walks the whole container, header included, so a byte left outside authentication would show
  // up by its index.
  for (size_t i = 0; i < sealed->size(); ++i) {
    std::string damaged = *sealed;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_EQ(decrypt_with_key(damaged, key), std::nullopt) << "byte " << i;
  }
  // Covers empty input, two short prefixes and a container that lacks just its last byte.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{30}, sealed->size() - 1})
    EXPECT_EQ(decrypt_with_key(sealed->substr(0, cut), key), std::nullopt) << "cut " << cut;
  SecretKey other = key;
  // Differs from the right key only in the last of its 32 bytes, so a key cut short on the way
  // would be noticed.
  other[31] = 1;
  EXPECT_EQ(decrypt_with_key(*sealed, other), std::nullopt);
}

TEST_F(CryptoEncryptedFile, PassphraseContainerRejectsTamperingAndForeignKinds) {
  const auto sealed = encrypt_with_passphrase(_secret, "phrase");
  ASSERT_TRUE(sealed);
  std::string error;
  // The cost settings and salt are authenticated too.
  for (size_t i : {size_t{6}, size_t{12}, size_t{20}, sealed->size() / 2, sealed->size() - 1}) {
    std::string damaged = *sealed;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_EQ(decrypt_with_passphrase(damaged, "phrase"), std::nullopt) << "byte " << i;
  }
  // A crafted cost beyond the cap is refused before any work is done.
  std::string greedy = *sealed;
  // Byte 13 is the top byte of the little-endian memory cost in bytes 10 to 13. Setting it to 0x7f
  // asks for about 2 TiB, as the field counts KiB.
  greedy[13] = static_cast<char>(0x7f);
  EXPECT_EQ(decrypt_with_passphrase(greedy, "phrase", &error), std::nullopt);
  EXPECT_EQ(error, "bad key derivation settings");

  // Only the costs the game writes are worth deriving: 16 passes or 512 MiB
  // would cost seconds and half a gigabyte per failed open.
  const auto with_cost = [&](uint32_t ops, uint32_t mem_kib) {
    std::string crafted = *sealed;
    for (int i = 0; i < 4; ++i) {
      crafted[6 + i] = static_cast<char>((ops >> (8 * i)) & 0xff);
      crafted[10 + i] = static_cast<char>((mem_kib >> (8 * i)) & 0xff);
    }
    error.clear();
    EXPECT_EQ(decrypt_with_passphrase(crafted, "phrase", &error), std::nullopt) << ops << " " << mem_kib;
    return error;
  };
  EXPECT_EQ(with_cost(16, 64 * 1024), "bad key derivation settings");
  EXPECT_EQ(with_cost(2, 512 * 1024), "bad key derivation settings");
  EXPECT_EQ(with_cost(5, 64 * 1024), "bad key derivation settings");
  // Three passes are accepted as a cost, so the failure comes later, from the altered header. With
  // the refusal of 5 above, this brackets the limit on passes.
  EXPECT_NE(with_cost(3, 64 * 1024), "bad key derivation settings") << "a step up in passes is still read";

  SecretKey key{};
  // The container records which kind of secret made it, so using the wrong opener gets its own
  // message instead of a report of damage.
  EXPECT_EQ(decrypt_with_key(*sealed, key, &error), std::nullopt);
  EXPECT_EQ(error, "made with a pass phrase");
  EXPECT_EQ(decrypt_with_passphrase("{\"plain\":true}", "phrase", &error), std::nullopt);
  EXPECT_EQ(error, "not an encrypted file");
  EXPECT_EQ(decrypt_with_passphrase(*sealed, "phrase"), _secret);
}

TEST_F(CryptoEncryptedFile, KeyFileIsMadeOnceAndKept) {
  const fs::path key_path = user_data_dir() / "device.key";
  const auto first = load_or_create_key_file(key_path);
  ASSERT_TRUE(first);
  // The mask limits the comparison to the read, write and execute bits; only the owner may read or
  // write the key.
  EXPECT_EQ(fs::status(key_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The second call must return the stored key. A newly made one would leave files sealed with the
  // first unreadable.
  EXPECT_EQ(load_or_create_key_file(key_path), first);
  ASSERT_TRUE(write_encrypted_file(_path, _secret, *first));
  EXPECT_EQ(read_encrypted_file(_path, *first), _secret);

  // A damaged key file is reported and left alone, never silently replaced.
  ASSERT_TRUE(write_file_atomic(key_path, "short"));
  EXPECT_EQ(load_or_create_key_file(key_path), std::nullopt);
  EXPECT_EQ(read_text_file(key_path), "short");
}

}  // namespace
