/*
 * Checks how texts are found and filled: lookup in the current locale with English as the
 * fallback, placeholders, tables read from a folder, and plural forms. Apart from the category
 * table, the tests work on the one Translation::instance(), whose tables and locale are shared
 * state. Each test therefore adds or loads the tables it needs before it looks up a key.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "support/temp_dir.h"

using namespace kelvari;

namespace {
class TranslationTest : public ::testing::Test {
 protected:
  // The key "only_en" is left out of the Portuguese table on purpose, so that looking it up there
  // has to fall back.
  void SetUp() override {
    auto& t = Translation::instance();
    t.add_table("en", Dict::parse(R"({"greet":"Hello {name}, {count} gold","only_en":"English"})"));
    t.add_table("pt_BR", Dict::parse(R"({"greet":"Olá {name}, {count} ouro"})"));
  }
};
}  // namespace

TEST_F(TranslationTest, PlaceholdersAndFallback) {
  EXPECT_EQ(tr("greet", Dict{{"name", "Ana"}, {"count", 5}}), "Hello Ana, 5 gold");
  // The hyphen is normalised to an underscore, which is how the table was registered.
  Translation::instance().set_locale("pt-BR");
  EXPECT_EQ(Translation::instance().locale(), "pt_BR");
  EXPECT_EQ(tr("greet", Dict{{"name", "Ana"}, {"count", 2.5}}), "Olá Ana, 2.5 ouro");
  EXPECT_EQ(tr("only_en"), "English");  // falls back to English
  LogCapture cap;
  // A key found in no table comes back as its own text, so a gap shows on screen instead of an
  // empty string.
  EXPECT_EQ(tr("nowhere"), "nowhere");
  EXPECT_EQ(tr("nowhere"), "nowhere");
  EXPECT_EQ(cap.count("Translation: missing key 'nowhere'"), 1u);  // warned once
  // A placeholder without a value keeps its braces and does not stop the ones after it from being
  // filled.
  EXPECT_EQ(fill_placeholders("{unknown} {name}", Dict{{"name", "x"}}), "{unknown} x");
}

TEST_F(TranslationTest, LocaleSwitchEmitsOnceAndTakesEffectAtOnce) {
  auto& t = Translation::instance();
  std::vector<std::string> seen;
  // The scoped connection ends with the test; otherwise the shared instance would keep a callback
  // that refers to the local list.
  ScopedConnection c = t.locale_changed.connect([&](const std::string& l) { seen.push_back(l); });
  t.set_locale("pt_BR");
  t.set_locale("pt-BR");  // the same locale: no signal
  t.set_locale("xx");     // unknown: English
  EXPECT_EQ(seen, (std::vector<std::string>{"pt_BR", "en"}));
  EXPECT_EQ(Translation::normalize_locale("es-419"), "es_419");
  EXPECT_EQ(Translation::normalize_locale("zh-CN"), "zh_CN");
}

TEST(TranslationFiles, LoadsEveryLocaleTableFromAFolder) {
  testkit::TempDir dir;
  write_file_atomic(dir / "en.json", R"({"k":"en text"})");
  write_file_atomic(dir / "ja.json", R"({"k":"日本語"})");
  // A file that does not parse is logged by name and does not stop the others from loading; asking
  // for its locale then gives the English text.
  write_file_atomic(dir / "de.json", "{broken");
  LogCapture cap;
  auto& t = Translation::instance();
  t.load(dir.path());
  t.set_locale("ja");
  EXPECT_EQ(t.tr("k"), "日本語");
  t.set_locale("de");
  EXPECT_EQ(t.tr("k"), "en text");
  EXPECT_TRUE(cap.contains("de.json"));
}

TEST(TranslationFiles, AddsPerAreaTablesAfterTheMainOneInPathOrder) {
  testkit::TempDir dir;
  write_file_atomic(dir / "en.json", R"({"a":"main","b":"main"})");
  fs::create_directories(dir / "en" / "species");
  write_file_atomic(dir / "en" / "species" / "tier1.json", R"({"b":"tier1","c":"tier1"})");
  write_file_atomic(dir / "en" / "zz.json", R"({"c":"zz"})");
  write_file_atomic(dir / "en" / "broken.json", "{");
  LogCapture cap;
  auto& t = Translation::instance();
  // Later tables overwrite earlier keys: "b" goes from main to tier1, and "c" from tier1 to zz,
  // while "a" is only in the main file.
  t.load(dir.path());
  t.set_locale("en");
  EXPECT_EQ(t.tr("a"), "main");
  EXPECT_EQ(t.tr("b"), "tier1");
  EXPECT_EQ(t.tr("c"), "zz");  // "species/tier1.json" sorts before "zz.json"
  EXPECT_TRUE(cap.contains("broken.json"));
}

// The CLDR cardinal categories of every shipped language (and the two Slavic
// rules the table also knows), one letter per count: o(ne), f(ew), m(any), x (other).
TEST(TranslationPlurals, EachLanguageHasItsCategories) {
  // The counts are picked to tell the rules apart: 0 is "one" in French but not in English, 21 is
  // "one" in Russian but "many" in Polish, 1000000 is "many" in Italian, and -1 is treated like 1.
  const int64_t counts[] = {0, 1, 2, 3, 5, 11, 21, 22, 101, 1000000, -1};
  struct Case {
    const char* locale;
    const char* categories;  // one letter per count above
    // These are compared as a string, so the order of the categories counts as well as which ones
    // are present.
    const char* all;         // plural_categories(locale)
  };
  const Case cases[] = {
      {"en", "xoxxxxxxxxo", "ox"},       {"de", "xoxxxxxxxxo", "ox"},      {"it", "xoxxxxxxxmo", "omx"},
      {"es_ES", "xoxxxxxxxmo", "omx"},   {"es_419", "xoxxxxxxxmo", "omx"}, {"pt_BR", "ooxxxxxxxmo", "omx"},
      {"fr", "ooxxxxxxxmo", "omx"},      {"ja", "xxxxxxxxxxx", "x"},       {"ko", "xxxxxxxxxxx", "x"},
      {"zh_CN", "xxxxxxxxxxx", "x"},     {"zh_TW", "xxxxxxxxxxx", "x"},    {"ru", "moffmmofomo", "ofm"},
      {"pl", "moffmmmfmmo", "ofm"},
  };
  // OTHER needs a letter of its own, because the first letter of its name would be the same as
  // that of "one".
  const auto letter = [](PluralCategory c) { return c == PluralCategory::OTHER ? 'x' : plural_category_name(c)[0]; };
  for (const Case& c : cases) {
    std::string got;
    for (int64_t n : counts) got += letter(plural_category(c.locale, n));
    EXPECT_EQ(got, c.categories) << c.locale;
    std::string all;
    for (PluralCategory category : plural_categories(c.locale)) all += letter(category);
    EXPECT_EQ(all, c.all) << c.locale;
  }
}

// "Ripen 1 Berries": a text that shows a count picks the form of its count.
TEST(TranslationPlurals, TextsWithACountPickTheirForm) {
  auto& t = Translation::instance();
  t.add_table("en", Dict::parse(R"({"ripen.one":"Ripen {count} Berry","ripen.other":"Ripen {count} Berries",
                                    "plain":"{count} to go"})"));
  t.add_table("ja", Dict::parse(R"({"ripen.other":"{count}個"})"));
  // German gets only its "one" form here, so a count of 2 has to look elsewhere.
  t.add_table("de", Dict::parse(R"({"ripen.one":"{count} Beere"})"));
  EXPECT_EQ(tr_count("ripen", 1), "Ripen 1 Berry");
  EXPECT_EQ(tr_count("ripen", 0), "Ripen 0 Berries");
  // The number 3 still chooses the form, while the text given for {count} is what gets shown.
  EXPECT_EQ(tr_count("ripen", 3, Dict{{"count", "three"}}), "Ripen three Berries") << "a given count text is kept";
  EXPECT_EQ(tr_count("plain", 4), "4 to go") << "a text without forms serves every count";
  t.set_locale("ja");
  // Japanese has the single category "other", so even a count of 1 uses that form.
  EXPECT_EQ(tr_count("ripen", 1), "1個");
  t.set_locale("de");
  EXPECT_EQ(tr_count("ripen", 1), "1 Beere");
  EXPECT_EQ(tr_count("ripen", 2), "Ripen 2 Berries") << "a form the locale lacks comes from English";
  // The locale outlives the test in the shared instance, so it is set back to English.
  t.set_locale("en");
}
