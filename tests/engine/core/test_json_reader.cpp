// The bounded JSON reader: the same document as the library's own parse for
// every ordinary text, and a refusal, with its reason, as soon as a limit is
// passed while reading.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

std::string object_of_keys(size_t n, const std::string& prefix = "k") {
  std::string text = "{";
  for (size_t i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

std::string repeated(const std::string& part, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

TEST(JsonReader, ReadsWhatTheLibraryReadsInTheSameOrder) {
  const std::string texts[] = {
      R"({"b":1,"a":[true,null,-3,18446744073709551615,2.5e300,"x\u00e9"],"c":{"z":{},"y":[]}})",
      R"([1,[2,[3,[4]]],{"k":"v"}])",
      R"("just a text")",
      "  42  ",
      object_of_keys(100),  // past the size where the key index takes over
      // Members after a large first one; containers side by side at one depth.
      R"({"big":{"rows":[{"a":1,"b":[2,3]},{"a":4,"b":{"c":[5]}}]},"x":1,"y":{"z":[{}]},"w":[[],{}]})",
      // An object of indexed size, then a smaller one at the same depth
      // repeating a key of the first.
      "[" + object_of_keys(40) + R"(,{"k1":1,"k1":{"again":[true]},"k2":2}])",
  };
  for (const std::string& text : texts) {
    Dict ours;
    std::string error;
    ASSERT_TRUE(read_json_bounded(text, ours, JsonLimits{}, &error)) << text << ": " << error;
    const Dict theirs = Dict::parse(text);
    EXPECT_EQ(ours, theirs) << text;
    EXPECT_EQ(ours.dump(), theirs.dump()) << "key order of " << text;
  }
}

TEST(JsonReader, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
  for (const size_t keys : {size_t{3}, size_t{200}}) {
    std::string text = object_of_keys(keys);
    text.back() = ',';
    text += R"("k1":"last","k0":{"deep":[1]}})";
    Dict out;
    ASSERT_TRUE(read_json_bounded(text, out, JsonLimits{}));
    EXPECT_EQ(out.size(), keys);
    EXPECT_EQ(out.begin().key(), "k0");
    EXPECT_EQ(out["k1"], "last");
    EXPECT_EQ(out["k0"], Dict::parse(R"({"deep":[1]})"));
    EXPECT_EQ(out, Dict::parse(text)) << keys << " keys";
  }
}

TEST(JsonReader, EveryLimitRefusesWhileReading) {
  struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
    const char* reason;
  };
  const auto with = [](auto change) {
    JsonLimits l;
    change(l);
    return l;
  };
  const Case cases[] = {
      {"size", std::string(100, ' ') + "1", with([](JsonLimits& l) { l.max_bytes = 64; }), "bytes"},
      {"depth", std::string(1000000, '['), with([](JsonLimits& l) { l.max_depth = 8; }), "nested deeper than 8"},
      {"keys", object_of_keys(101), with([](JsonLimits& l) { l.max_keys = 100; }), "more than 100 keys"},
      {"text", "[\"" + std::string(300, 'x') + "\"]", with([](JsonLimits& l) { l.max_text = 256; }), "text longer"},
      {"key", "{\"" + std::string(300, 'x') + "\":1}", with([](JsonLimits& l) { l.max_text = 256; }), "key longer"},
      {"values", "[0" + repeated(",0", 100) + "]", with([](JsonLimits& l) { l.max_values = 50; }),
       "more than 50 values"},
      {"syntax", "{\"a\":}", JsonLimits{}, "invalid JSON at byte 6: "},
      {"number", "{\"a\":1e400}", JsonLimits{}, "a number out of range at byte 10"},
      {"UTF-8", "{\"a\":\"b\xff\"}", JsonLimits{}, "invalid UTF-8 at byte 8"},
      {"empty", "", JsonLimits{}, ""},
  };
  for (const Case& c : cases) {
    Dict out = Dict::object();
    std::string error;
    EXPECT_FALSE(read_json_bounded(c.text, out, c.limits, &error)) << c.name;
    EXPECT_TRUE(out.is_null()) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // At each limit exactly, the text is read.
  Dict out;
  EXPECT_TRUE(read_json_bounded(object_of_keys(100), out, with([](JsonLimits& l) { l.max_keys = 100; })));
  EXPECT_TRUE(read_json_bounded("[[[[[[[[1]]]]]]]]", out, with([](JsonLimits& l) { l.max_depth = 8; })));
}

TEST(JsonReader, AHundredThousandKeysRead) {
  // Quadratic insertion took about twenty seconds for this object.
  const std::string text = object_of_keys(100000);
  Dict out;
  ASSERT_TRUE(read_json_bounded(text, out, JsonLimits{}));
  EXPECT_EQ(out.size(), 100000U);
  EXPECT_EQ(out["k99999"], 99999);
}

TEST(JsonReader, FilesPastTheirCapAreRefusedUnread) {
  testkit::TempDir dir;
  const fs::path path = dir.path() / "big.json";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[" << std::string(4096, ' ') << "1]";
  }
  EXPECT_TRUE(read_text_file(path, 8192));
  EXPECT_FALSE(read_text_file(path, 1024));
  Dict d;
  JsonLimits small;
  small.max_bytes = 1024;
  EXPECT_FALSE(read_json_file(path, d, "Test", small));
  EXPECT_TRUE(read_json_file(path, d, "Test"));
  EXPECT_EQ(d, Dict::array({1}));
}

}  // namespace
}  // namespace kelvari
