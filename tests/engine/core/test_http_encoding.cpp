/*
 * Checks gzip packing and unpacking and the percent encoding of URLs, all in memory. gzip_decode
 * returns either the whole text or nothing with a reason in its error string, so the tables pair
 * inputs with the exact message expected. Much of it is about the size limit, which must hold
 * whatever the data claims about itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/net/gzip.h"
#include "engine/core/net/url.h"

using namespace kelvari;

namespace {

TEST(HttpGzip, RoundTripsAndRefusesBadInput) {
  const std::string text = std::string(100000, 'a') + "[{\"user_id\":\"u1\"}]";
  const std::string packed = gzip_encode(text);
  ASSERT_FALSE(packed.empty());
  EXPECT_LT(packed.size(), text.size() / 10);
  EXPECT_EQ(gzip_decode(packed), text);
  EXPECT_EQ(gzip_decode(gzip_encode("")), "");

  struct Case {
    std::string data;
    std::string error;
  };
  // Empty input and a half stream both count as truncated, while a wrong start is not gzip at all.
  // A complete stream followed by extra bytes is refused too, not cut at its end.
  const std::vector<Case> bad = {
      {"", "truncated gzip data"},
      {"plain text, not gzip", "not gzip data"},
      {packed.substr(0, packed.size() / 2), "truncated gzip data"},
      {packed + "junk", "trailing bytes after the gzip data"},
  };
  for (const auto& c : bad) {
    std::string error;
    EXPECT_EQ(gzip_decode(c.data, GZIP_DEFAULT_LIMIT, &error), std::nullopt) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(HttpGzip, OutputIsCappedAtTheLimit) {
  const std::string text(200000, 'z');  // a small bomb: compresses to a few hundred bytes
  const std::string packed = gzip_encode(text);
  std::string error;
  EXPECT_EQ(gzip_decode(packed, text.size() - 1, &error), std::nullopt);
  EXPECT_EQ(error, "decoded size over the limit");
  EXPECT_EQ(gzip_decode(packed, text.size()), text);  // exactly at the limit is fine
}

// The size in the gzip trailer only sizes the output: a wrong one still
// decodes right or fails, and never lets more than the limit through.
TEST(HttpGzip, TheTrailersSizeIsOnlyAHint) {
  const std::string text = "[" + std::string(300000, 'k') + "]";
  const std::string packed = gzip_encode(text);
  auto with_size = [&](uint32_t size) {
    std::string out = packed;
    // The last four bytes of a gzip stream hold the unpacked size, lowest byte first: 1000 (0x3E8)
    // is written as E8 03 00 00.
    for (int i = 0; i < 4; ++i) out[out.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out;
  };
  struct Case {
    std::string name;
    std::string data;
    size_t limit;
    std::optional<std::string> want;
    std::string error;
  };
  const auto real = static_cast<uint32_t>(text.size());
  // The text has 300002 bytes. A false size in either direction fails as bad data, but with a
  // limit of 200000 and a claim of 1000 the limit is what must stop it: the check goes by the
  // bytes really produced.
  const std::vector<Case> cases = {
      {"honest", packed, GZIP_DEFAULT_LIMIT, text, ""},
      {"honest at the limit", packed, text.size(), text, ""},
      {"honest over the limit", packed, text.size() - 1, std::nullopt, "decoded size over the limit"},
      {"announces less", with_size(real / 2), GZIP_DEFAULT_LIMIT, std::nullopt, "not gzip data"},
      {"announces more", with_size(real + 1), GZIP_DEFAULT_LIMIT, std::nullopt, "not gzip data"},
      {"announces less than the limit of a bomb", with_size(1000), 200000, std::nullopt, "decoded size over the limit"},
      {"two members", packed + packed, GZIP_DEFAULT_LIMIT, std::nullopt, "trailing bytes after the gzip data"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(gzip_decode(c.data, c.limit, &error), c.want) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // Room for a parser that reads past the end comes with the text.
  const std::optional<std::string> padded = gzip_decode(packed, GZIP_DEFAULT_LIMIT, nullptr, 64);
  ASSERT_TRUE(padded);
  EXPECT_EQ(*padded, text);
  // The extra 64 bytes are spare capacity only; the string's size stays that of the text.
  EXPECT_GE(padded->capacity(), text.size() + 64);
}

TEST(HttpUrl, PercentEncoding) {
  struct Case {
    std::string plain, encoded;
  };
  // Encoding goes by UTF-8 bytes, so é becomes %C3%A9. A space becomes %20 and a plus sign %2B,
  // which lets the decoder leave a bare plus alone.
  const std::vector<Case> cases = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"(user_id='a\\'b')", "%28user_id%3D%27a%5C%27b%27%29"},
      {"http://127.0.0.1:5000/?k=1&x=a b", "http%3A%2F%2F127.0.0.1%3A5000%2F%3Fk%3D1%26x%3Da%20b"},
      {"é+", "%C3%A9%2B"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_encode(c.plain), c.encoded);
    EXPECT_EQ(url_decode(c.encoded), c.plain);
  }
  EXPECT_EQ(url_decode("a+b%2"), "a+b%2");  // a cut escape stays as it is
  // With the flag set a plus decodes to a space, as in form data; an escape without hex digits is
  // still kept as it is.
  EXPECT_EQ(url_decode("a+b%zz", true), "a b%zz");
  EXPECT_EQ(url_decode("%41%4a%4A"), "AJJ");
}

}  // namespace
