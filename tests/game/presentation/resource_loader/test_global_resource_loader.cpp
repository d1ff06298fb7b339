/*
 * Checks how GlobalResourceLoader reads theme files, scales sizes for mobile platforms, merges the
 * variant of the current language and sets the fallback chains of the Latin fonts. The fixture
 * writes small themes into a temporary folder, and start() creates a loader over it, which takes
 * the platform and arguments from the fake OS services and the language from Translation. Themes
 * and fonts live in process-wide libraries, so state carries over unless it is cleared. After a
 * language change a test calls apply_theme_merge() and reads the same libraries again. The last
 * test uses the shipped content instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/text/font_library.h"
#include "engine/ui/theme.h"
#include "game/presentation/resource_loader/global_resource_loader.h"
#include "support/temp_dir.h"

using namespace kelvari;

namespace {

using Loader = GlobalResourceLoader;

// The base themes, then the extra text themes.
std::vector<std::string_view> every_theme() {
  std::vector<std::string_view> names(Loader::BASE_THEMES.begin(), Loader::BASE_THEMES.end());
  names.insert(names.end(), Loader::EXTRA_TEXT_THEMES.begin(), Loader::EXTRA_TEXT_THEMES.end());
  return names;
}

Dict label(int size, const std::string& font = "Express.ttf") {
  return {{"fonts", {{"font", font}}}, {"font_sizes", {{"font_size", size}}}};
}

// A few themes on disk, one of them with a Japanese variant that changes the
// font, a size, and adds a size the base theme lacks.
class ResourceLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both libraries outlive a test. A theme left by an earlier one would still answer has(), and
    // size() would report it where -1 is expected.
    ThemeLibrary::instance().clear();
    FontLibrary::instance().clear();
    // The services take ownership; the typed pointer is kept so that tests can change the platform
    // and the arguments before start().
    _os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    write("button/button", {{"Button", label(12)}});
    write("text/description_text",
          {{"Label", label(10)},
           {"RichTextLabel", {{"font_sizes", {{"normal_font_size", 10}, {"bold_font_size", 11}}}}}});
    write("text/description_text_jp", {{"Label", label(11, "NotoSansJP-ExtraBold.ttf")},
                                       {"RichTextLabel", {{"font_sizes", {{"italics_font_size", 9}}}}}});
    write("text/description_text_cn", {{"Label", label(12, "NotoSansSC-ExtraBold.ttf")}});
    write("text/description_text_kr", {{"Label", label(13, "NotoSansKR-ExtraBold.ttf")}});
    write("text/small_header", {{"Label", label(10)}});
    write("text/subtext", {{"Label", label(10)}});
    write("text/small_number", {{"Label", label(10)}});
  }
  void TearDown() override {
    ThemeLibrary::instance().clear();
    FontLibrary::instance().clear();
  }

  // Wraps the types under "types" and writes them, so "text/subtext" becomes text/subtext.json in
  // the temporary folder. A failed ASSERT leaves this function alone; SetUp would go on with its
  // next write.
  void write(const std::string& name, const Dict& types) {
    const fs::path file = _dir / (name + ".json");
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(write_json_file_atomic(file, Dict{{"types", types}}));
  }
  // Themes and chains are set up while the service is created, so the platform, the arguments and
  // the starting language must be in place before this call.
  Loader& start(bool force_cjk = false) {
    return services().create<Loader>(GlobalResourceLoaderOptions{_dir.path(), force_cjk});
  }
  static std::shared_ptr<Theme> theme(const std::string& name) { return ThemeLibrary::instance().get(name); }
  // -1 when the theme was never loaded.
  static int size(const std::string& name, const char* type, const char* item = "font_size") {
    // A loaded theme that lacks the item also gives -1, through value_or, so -1 alone does not
    // tell the two cases apart.
    if (!ThemeLibrary::instance().has(name)) return -1;
    return theme(name)->font_size(type, item).value_or(-1);
  }
  // Every base and extra theme in its saved form.
  static Dict snapshot() {
    Dict all = Dict::object();
    for (std::string_view name : every_theme())
      if (ThemeLibrary::instance().has(std::string(name))) all[std::string(name)] = theme(std::string(name))->to_dict();
    return all;
  }

  testkit::TempDir _dir;
  FakeOsServices* _os = nullptr;
  LogCapture _log;
};

}  // namespace

TEST(ResourceLoaderRules, MobileSizesRoundHalfAwayFromZero) {
  // The pairs fit a factor of 1.25: 10 gives 12.5 and becomes 13, where rounding half to even
  // would give 12. 11 gives 13.75 and becomes 14, while 1 gives 1.25 and stays 1.
  const std::vector<std::pair<int, int>> cases = {{10, 13}, {12, 15}, {14, 18}, {11, 14}, {16, 20}, {1, 1}, {0, 0}};
  for (const auto& [authored, mobile] : cases)
    EXPECT_EQ(Loader::scaled_font_size(authored, Loader::MOBILE_TEXT_SCALE), mobile) << authored;
}

TEST(ResourceLoaderRules, LocaleSuffix) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"zh_CN", "_cn"}, {"zh_TW", "_cn"}, {"ja", "_jp"}, {"ko", "_kr"}, {"en", ""}, {"pt_BR", ""}, {"", ""}};
  for (const auto& [locale, suffix] : cases) EXPECT_EQ(Loader::locale_suffix(locale), suffix) << locale;
}

TEST_F(ResourceLoaderTest, MobileSizingPerTheme) {
  struct Case {
    PlatformKind platform;
    int button, description, rich_bold, small_header, subtext, small_number;
  };
  // The files author the button at 12 and the plain labels at 10. On mobile the button becomes 16,
  // not the 15 of the text scale, so it follows a rule of its own. Description and subtext go from
  // 10 to 13 and the bold size from 11 to 14, while the small header and small number keep their
  // 10.
  const std::vector<Case> cases = {
      {PlatformKind::ANDROID, 16, 13, 14, 10, 13, 10},
      {PlatformKind::IOS, 16, 13, 14, 10, 13, 10},
      // The extra themes are left for the screens to load as authored.
      {PlatformKind::DESKTOP, 12, 10, 11, 10, -1, -1},
      {PlatformKind::WEB, 12, 10, 11, 10, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform_kind_name(c.platform));
    // Without this the extra themes loaded for the mobile platforms would still be found on
    // DESKTOP and WEB, where -1 is expected.
    ThemeLibrary::instance().clear();
    _os->kind = c.platform;
    start();
    EXPECT_EQ(size("button/button", "Button"), c.button);
    EXPECT_EQ(size("text/description_text", "Label"), c.description);
    EXPECT_EQ(size("text/description_text", "RichTextLabel", "bold_font_size"), c.rich_bold);
    EXPECT_EQ(size("text/small_header", "Label"), c.small_header);
    EXPECT_EQ(size("text/subtext", "Label"), c.subtext);
    EXPECT_EQ(size("text/small_number", "Label"), c.small_number);
  }
}

TEST_F(ResourceLoaderTest, LocaleRoundTripRestoresEveryThemeExactly) {
  for (PlatformKind platform : {PlatformKind::ANDROID, PlatformKind::DESKTOP}) {
    SCOPED_TRACE(platform_kind_name(platform));
    ThemeLibrary::instance().clear();
    _os->kind = platform;
    Translation::instance().set_locale("en");
    Loader& loader = start();
    // Taken after start(), so on ANDROID it holds the sizes already scaled; those, not the
    // authored ones, have to come back.
    const Dict english = snapshot();
    // Holding the pointer keeps the object alive, so a replacement could not sit at the same
    // address and pass the comparison at the end.
    const std::shared_ptr<Theme> live = theme("text/description_text");

    Translation::instance().set_locale("ja");
    loader.apply_theme_merge();
    const bool mobile = platform == PlatformKind::ANDROID;
    EXPECT_EQ(theme("text/description_text")->font("Label", "font"), "NotoSansJP-ExtraBold.ttf");
    // The variant's own sizes are scaled as well: 11 becomes 14 on mobile, and the added italics
    // size goes from 9 to 11.
    EXPECT_EQ(size("text/description_text", "Label"), mobile ? 14 : 11);
    EXPECT_EQ(size("text/description_text", "RichTextLabel", "italics_font_size"), mobile ? 11 : 9);
    loader.apply_theme_merge();  // again: nothing compounds
    EXPECT_EQ(size("text/description_text", "Label"), mobile ? 14 : 11);

    // Going back must also drop the italics size, which the base theme lacks; the second merge
    // shows that the result is stable without a variant.
    Translation::instance().set_locale("en");
    loader.apply_theme_merge();
    loader.apply_theme_merge();
    EXPECT_EQ(snapshot(), english);
    // The screens' theme objects are changed in place, never replaced.
    EXPECT_EQ(theme("text/description_text"), live);
  }
}

TEST_F(ResourceLoaderTest, EachCjkLocaleMergesItsVariant) {
  const std::vector<std::pair<const char*, const char*>> cases = {{"zh_TW", "NotoSansSC-ExtraBold.ttf"},
                                                                  {"zh_CN", "NotoSansSC-ExtraBold.ttf"},
                                                                  {"ko", "NotoSansKR-ExtraBold.ttf"},
                                                                  {"ja", "NotoSansJP-ExtraBold.ttf"},
                                                                  {"fr", "Express.ttf"}};
  // One loader goes through the whole list, so each variant has to replace the one before it, and
  // French has to bring the base font back after Japanese.
  Loader& loader = start();
  for (const auto& [locale, font] : cases) {
    Translation::instance().set_locale(locale);
    loader.apply_theme_merge();
    EXPECT_EQ(theme("text/description_text")->font("Label", "font"), font) << locale;
  }
}

TEST_F(ResourceLoaderTest, OneChangeNoticePerThemeAndMerge) {
  Loader& loader = start();
  int notices = 0;
  // Connected after start(), so just the merge is counted. It changes a font and several sizes but
  // may emit a single notice.
  theme("text/description_text")->changed.connect([&] { ++notices; });
  Translation::instance().set_locale("ja");
  loader.apply_theme_merge();
  EXPECT_EQ(notices, 1);
}

TEST_F(ResourceLoaderTest, MissingThemesAreReportedAndSkipped) {
  fs::remove(_dir / "text/subtext.json");
  // The mobile platforms load the extra themes; on DESKTOP the removed subtext file would not be
  // asked for. The tutorial text was never written by the fixture.
  _os->kind = PlatformKind::ANDROID;
  Loader& loader = start();
  EXPECT_TRUE(_log.contains("GlobalResourceLoader: no theme " + (_dir / "text/subtext.json").generic_string()));
  EXPECT_TRUE(_log.contains("GlobalResourceLoader: no theme " + (_dir / "text/tutorial_text.json").generic_string()));
  EXPECT_FALSE(loader.startup_copy("text/tutorial_text"));
  ASSERT_TRUE(loader.startup_copy("text/small_header"));
  // A language without its own variant is not a fault.
  _log.clear();
  // The button and small header themes are loaded but have no Korean file, so this merge does meet
  // missing variants.
  Translation::instance().set_locale("ko");
  loader.apply_theme_merge();
  EXPECT_TRUE(_log.texts(LogLevel::WARNING).empty());
}

// ---- CJK font chains ----

class CjkChainTest : public ResourceLoaderTest {
 protected:
  void SetUp() override {
    ResourceLoaderTest::SetUp();
    FontLibrary& fonts = FontLibrary::instance();
    // These fonts come from the machine, not from the temporary folder. Requiring the first Latin
    // font also keeps latin_fonts_loaded() above zero, so the count comparisons below cannot pass
    // as 0 equals 0.
    if (!fonts.cjk(CjkScript::SIMPLIFIED_CHINESE) || !fonts.cjk(CjkScript::JAPANESE) || !fonts.cjk(CjkScript::KOREAN) ||
        !fonts.get(Loader::LATIN_FONTS[0]))
      GTEST_SKIP() << "the Noto CJK fonts or the display font stand-ins are not installed";
  }
  // The chain holds the library's own font objects, and chains are compared by pointer, so it has
  // to be built after any clear() of the library.
  static std::vector<std::shared_ptr<Font>> order(std::initializer_list<CjkScript> scripts) {
    std::vector<std::shared_ptr<Font>> out;
    for (CjkScript s : scripts) out.push_back(FontLibrary::instance().cjk(s));
    return out;
  }
  // Counts the installed Latin fonts whose fallbacks are exactly this chain, in this order; an
  // empty chain counts those without fallbacks. Equal to latin_fonts_loaded(), it means that no
  // installed font was missed.
  static size_t fonts_with_chain(const std::vector<std::shared_ptr<Font>>& chain) {
    size_t n = 0;
    for (std::string_view name : Loader::LATIN_FONTS)
      if (auto font = FontLibrary::instance().get(name)) n += font->fallbacks() == chain ? 1 : 0;
    return n;
  }
  static size_t latin_fonts_loaded() {
    size_t n = 0;
    for (std::string_view name : Loader::LATIN_FONTS) n += FontLibrary::instance().get(name) ? 1 : 0;
    return n;
  }
};

TEST_F(CjkChainTest, OrderFollowsTheLocale) {
  using S = CjkScript;
  // The language's own script leads and the other two keep the order Chinese, Japanese, Korean; a
  // language outside the three gets that plain order.
  const std::vector<std::pair<const char*, std::vector<std::shared_ptr<Font>>>> cases = {
      {"ja", order({S::JAPANESE, S::SIMPLIFIED_CHINESE, S::KOREAN})},
      {"ko", order({S::KOREAN, S::SIMPLIFIED_CHINESE, S::JAPANESE})},
      {"zh_TW", order({S::SIMPLIFIED_CHINESE, S::JAPANESE, S::KOREAN})},
      {"zh_CN", order({S::SIMPLIFIED_CHINESE, S::JAPANESE, S::KOREAN})},
      {"en", order({S::SIMPLIFIED_CHINESE, S::JAPANESE, S::KOREAN})},
  };
  for (PlatformKind platform : {PlatformKind::IOS, PlatformKind::WEB}) {
    _os->kind = platform;
    for (const auto& [locale, chain] : cases) {
      SCOPED_TRACE(std::string(platform_kind_name(platform)) + " " + locale);
      // A new loader per case, because this test covers the chain set at creation;
      // FollowsALanguageChange covers the one set by a merge.
      services().destroy<Loader>();
      Translation::instance().set_locale(locale);
      start();
      EXPECT_EQ(fonts_with_chain(chain), latin_fonts_loaded());
      EXPECT_EQ(FontLibrary::instance().default_font(locale)->fallbacks(), chain);
    }
  }
}

TEST_F(CjkChainTest, FollowsALanguageChange) {
  _os->kind = PlatformKind::IOS;
  Loader& loader = start();
  Translation::instance().set_locale("ko");
  loader.apply_theme_merge();
  EXPECT_EQ(fonts_with_chain(order({CjkScript::KOREAN, CjkScript::SIMPLIFIED_CHINESE, CjkScript::JAPANESE})),
            latin_fonts_loaded());
}

TEST_F(CjkChainTest, NoChainOnOtherPlatformsUnlessForced) {
  Translation::instance().set_locale("ja");
  // A function and not a stored chain: the library is cleared between uses, and a chain built
  // earlier would hold the old font objects.
  const auto japanese = [] { return order({CjkScript::JAPANESE, CjkScript::SIMPLIFIED_CHINESE, CjkScript::KOREAN}); };
  for (PlatformKind platform : {PlatformKind::DESKTOP, PlatformKind::ANDROID, PlatformKind::HANDHELD}) {
    SCOPED_TRACE(platform_kind_name(platform));
    FontLibrary::instance().clear();
    _os->kind = platform;
    start();
    EXPECT_EQ(fonts_with_chain({}), latin_fonts_loaded());

    start(true);
    EXPECT_EQ(fonts_with_chain(japanese()), latin_fonts_loaded());

    // Drops the chains of the forced start, so the next check can pass only through the program
    // argument.
    FontLibrary::instance().clear();
    _os->args = {std::string(Loader::FORCE_CJK_ARGUMENT)};
    start();
    EXPECT_EQ(fonts_with_chain(japanese()), latin_fonts_loaded());
    // Left in place, the argument would force the chains in the next platform's first start as
    // well.
    _os->args.clear();
  }
}

// ---- The shipped themes ----

TEST(ShippedThemes, AllLoadWithTheirVariantsAndFonts) {
  ThemeLibrary::instance().clear();
  auto& os = static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  // A mobile platform, so that the extra themes are loaded too and the loop over every_theme()
  // finds them.
  os.kind = PlatformKind::ANDROID;
  LogCapture log;
  Translation::instance().set_locale("ja");
  services().create<Loader>();
  // The streamed front() is evaluated only when the expectation fails, which is when the list has
  // an entry.
  EXPECT_TRUE(log.texts(LogLevel::WARNING).empty()) << log.texts(LogLevel::WARNING).front();
  for (std::string_view name : Loader::BASE_THEMES) {
    // The files are looked up directly, since the loader gives no warning for a language without a
    // variant.
    for (const char* suffix : {"_cn", "_jp", "_kr"})
      EXPECT_TRUE(fs::is_regular_file(content_path("themes/" + std::string(name) + suffix + ".json")))
          << name << suffix;
  }
  EXPECT_EQ(ThemeLibrary::instance().get("button/button")->font_size("Button", "font_size"), 16);
  // Every font a shipped theme names is one the game knows.
  for (std::string_view name : every_theme()) {
    const Dict types = dict_object(ThemeLibrary::instance().get(std::string(name))->to_dict(), "types");
    // An empty type table would let the loops below pass without checking a single font.
    ASSERT_FALSE(types.empty()) << name;
    for (const auto& [type, items] : types.items()) {
      const Dict fonts = dict_object(items, "fonts");
      for (const auto& [item, font] : fonts.items()) {
        const std::string f = font.get<std::string>();
        const bool latin =
            std::find(Loader::LATIN_FONTS.begin(), Loader::LATIN_FONTS.end(), f) != Loader::LATIN_FONTS.end();
        EXPECT_TRUE(latin || f.starts_with("NotoSans")) << name << " " << type << " " << f;
      }
    }
  }
  ThemeLibrary::instance().clear();
}
