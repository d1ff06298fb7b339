#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"

using namespace kelvari;

namespace {

TEST(CryptoDigest, GoldenValues) {
  struct Case {
    std::string (*fn)(std::string_view);
    std::string input;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {md5_hex, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {md5_hex, "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {md5_hex, "Kelvari Ünïcödé 日本", "51a7d5a6249e634178c68dcf4735cfcf"},
      {sha256_hex, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {sha256_hex, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // A device with no unique id still yields a pass phrase: salt and colon alone.
      {sha256_hex, "zupelix.harbour.q8:", "367ab2f79a10970f388126f0ea79e4933d05c44dc323e716cd6a3faa592faf98"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.input), c.hex) << c.input;
  EXPECT_EQ(md5("abc").size(), 16u);
  EXPECT_EQ(to_hex(sha256("abc")), sha256_hex("abc"));
}

TEST(CryptoDigest, HmacSha256GoldenValues) {
  struct Case {
    std::string key, data, hex;
  };
  const std::vector<Case> cases = {
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
      {std::string(100, 'k'), "long key", "5903eedefe0bba3f15b658715e41d71f1848739bddf19e497e968df5723dcd56"},
  };
  for (const auto& c : cases) EXPECT_EQ(hmac_sha256_hex(c.key, c.data), c.hex) << c.key.substr(0, 8);
  EXPECT_EQ(hmac_sha256("Jefe", "x").size(), 32u);
}

TEST(CryptoDigest, HexAndConstantTimeCompare) {
  EXPECT_EQ(to_hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
  EXPECT_TRUE(constant_time_equal("token", "token"));
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_FALSE(constant_time_equal("token", "tokem"));
  EXPECT_FALSE(constant_time_equal("token", "token2"));
}

TEST(CryptoRandom, BytesAreFreshAndSized) {
  ASSERT_TRUE(crypto_ready());
  EXPECT_EQ(random_bytes(16).size(), 16u);
  EXPECT_EQ(random_bytes(0), "");
  const std::string hex = random_hex(32);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(random_hex(16));
  EXPECT_EQ(seen.size(), 50u);
}

class CryptoEncryptedFile : public ::testing::Test {
 protected:
  const fs::path _path = user_data_dir() / "session.save";
  const std::string _secret = "{\"provider\":1,\"user_id\":\"76561198000000000\",\"token\":\"tok\"}";
};

TEST_F(CryptoEncryptedFile, OpensWithItsPassphraseOnly) {
  ASSERT_TRUE(write_encrypted_file(_path, _secret, "pass-one"));
  const auto raw = read_text_file(_path);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->find("76561198000000000"), std::string::npos);  // never in clear
  EXPECT_EQ(read_encrypted_file(_path, "pass-one"), _secret);

  std::string error;
  EXPECT_EQ(read_encrypted_file(_path, "pass-two", &error), std::nullopt);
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
  for (size_t i = 0; i < sealed->size(); ++i) {
    std::string damaged = *sealed;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_EQ(decrypt_with_key(damaged, key), std::nullopt) << "byte " << i;
  }
  for (size_t cut : {size_t{0}, size_t{5}, size_t{30}, sealed->size() - 1})
    EXPECT_EQ(decrypt_with_key(sealed->substr(0, cut), key), std::nullopt) << "cut " << cut;
  SecretKey other = key;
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
  EXPECT_NE(with_cost(3, 64 * 1024), "bad key derivation settings") << "a step up in passes is still read";

  SecretKey key{};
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
  EXPECT_EQ(fs::status(key_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(load_or_create_key_file(key_path), first);
  ASSERT_TRUE(write_encrypted_file(_path, _secret, *first));
  EXPECT_EQ(read_encrypted_file(_path, *first), _secret);

  // A damaged key file is reported and left alone, never silently replaced.
  ASSERT_TRUE(write_file_atomic(key_path, "short"));
  EXPECT_EQ(load_or_create_key_file(key_path), std::nullopt);
  EXPECT_EQ(read_text_file(key_path), "short");
}

}  // namespace
