#include <gtest/gtest.h>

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

TEST(HttpUrl, PercentEncoding) {
  struct Case {
    std::string plain, encoded;
  };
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
  EXPECT_EQ(url_decode("a+b%zz", true), "a b%zz");
  EXPECT_EQ(url_decode("%41%4a%4A"), "AJJ");
}

}  // namespace
