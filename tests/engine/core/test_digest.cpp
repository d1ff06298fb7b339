// The digests and secure random values every build must answer alike: the
// run's seeds come from SHA-256, and the web build has implementations of its
// own beside OpenSSL's and libsodium's.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"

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
  // More than one draw of the system's source at a time.
  const std::string many = random_bytes(1000);
  ASSERT_EQ(many.size(), 1000u);
  EXPECT_NE(many.substr(0, 500), many.substr(500));
  EXPECT_EQ(random_bytes(0), "");
  const std::string hex = random_hex(32);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(random_hex(16));
  EXPECT_EQ(seen.size(), 50u);
}

// Messages around the 64-byte block edges, where the padding takes one block
// or two; values from another implementation (Python's hashlib).
TEST(CryptoDigest, BlockEdges) {
  struct Case {
    size_t size;
    std::string md5, sha256, hmac;
  };
  const std::vector<Case> cases = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b", "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b",
       "274ea9386a0cc51ea5d4c2bb00c64b65f4791ee7f60c560041ef3e69fe4b1a01"},
      {56, "46c9907fc908ee68b1e7b8e71286a518", "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27",
       "b429e1f76de970401b280f632ceb1df77a43a8d686a3f5a85cce2dd7dd7900b2"},
      {64, "7160b8fb5e9e4023d549c3971fbaeead", "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241",
       "05ddda412d58d27904355fea5a5872168f4d04282bf5e42240f6cd098bd78887"},
      {65, "70bd662e7aefbda85a0f7244167b7897", "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e",
       "dc74895b6780c83e1a8f7d5130e34d5e7aeed0529e35ae0e6061b8d335635f5d"},
      {119, "e84905d4214f4d1ca56c2cdcc152b143", "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e",
       "5d8f8ae4daab932430168672e6b59ea8ace767d449f9502dc276a9fd71ac7216"},
      {1000, "10046f077f2082ac19676b8079f1cb1a", "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371",
       "9e0e955cc811057f3b4a3ac22f241b759329f4f9765799f369d336a069b5ea2a"},
  };
  // A key of exactly one block is used as it stands, never hashed first.
  std::string key(64, '\0');
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i);
  for (const auto& c : cases) {
    std::string data(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<char>((i * 7 + 3) % 256);
    EXPECT_EQ(md5_hex(data), c.md5) << c.size;
    EXPECT_EQ(sha256_hex(data), c.sha256) << c.size;
    EXPECT_EQ(hmac_sha256_hex(key, data), c.hmac) << c.size;
  }
}

}  // namespace
