// The title panels through the GL renderer with the real fonts: set selection
// with one locked set (colour against greyscale), patch notes (the heading
// colour and the arrow), name entry desktop and touch, the side menu and the
// server notice over a screen. The pictures go into
// render_artifacts/title_panels_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/text/font.h"
#include "engine/text/font_library.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/theme.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "game/presentation/widgets/title/server_notice.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/run/data_provider.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Each test builds a TitleScreen, hangs real widgets under its root, steps frames until they have
// settled, then renders the tree through a window and checks pixels of the captured image at the
// widgets' own rectangles. The window and the sheet of pictures are shared by the whole suite, so
// a test must not leave either in a state that the next one can't use. Translation, TextureCache
// and FontLibrary are process-wide too, which is why locale changes are undone at the end and why
// one test checks that a cached font was not altered.
constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

// The suite base takes this class as its template argument, so the picture size, scale mode and
// sheet name are static constants here rather than constructor arguments.
class TitleShots : public presentationtest::PictureSuite<TitleShots> {
 public:
  static constexpr const char* SHEET = "title_panels";
  static constexpr int WIDTH = 1920;
  static constexpr int HEIGHT = 1080;
  static constexpr ScaleMode SCALE = ScaleMode::INTEGER;

 protected:
  // Steps one more frame before the capture, so that whatever a test changed after its last step
  // is laid out before it is drawn.
  static Image shot(testkit::ScreenHarness& h, const std::string& name) {
    h.step();
    return presentationtest::capture_shot(*window, h.tree().root(), BACKGROUND, name, sheet);
  }
  // Uses the global rectangle directly as image pixels, with no scaling, and truncates: a
  // rectangle at (100, 50) of size 112 by 64 gives pixel (156, 82).
  static Rgba8 centre_pixel(const Image& img, const Rect2& r) {
    return img.pixel(static_cast<int>(r.position.x + r.size.x / 2), static_cast<int>(r.position.y + r.size.y / 2));
  }
};

TEST_F(TitleShots, SetSelectionColoursOnlyTheSelectedCard) {
  // Flat red banners go into the cache under the art paths before the popup exists. A single known
  // colour makes the centre pixel predictable, whatever the real art looks like.
  for (const char* id : {"starter", "harune", "tide"})
    TextureCache::instance().add(std::string("art/ui/title/banner_") + id + ".png",
                                 Texture::from_image(Image(112, 64, Rgba8{220, 40, 40, 255}), id));
  testkit::TitleScreen s;
  s.profile().runs_won = 1;  // harune (3 wins) stays locked
  auto* popup = s.h->root().make_child<SetSelectPopup>();
  popup->open();
  // Twenty frames let the popup finish opening, so the pixels are not sampled in the middle of a
  // transition.
  s.h->step(20);
  const Image img = shot(*s.h, "set selection");
  const Rgba8 chosen = centre_pixel(img, popup->card_for("starter")->banner_area().global_rect());
  const Rgba8 locked = centre_pixel(img, popup->card_for("harune")->banner_area().global_rect());
  // Untouched red differs by 220 - 40 = 180 between the channels, so a margin of 100 leaves room
  // for some shading but not for a grey banner.
  EXPECT_GT(chosen.r, chosen.g + 100) << "the selected banner keeps its colour";
  // Grey means nearly equal channels. The subtraction is done in int, so a negative difference is
  // kept and abs() works on it.
  EXPECT_LT(std::abs(locked.r - locked.g), 12) << "the locked banner is grey";
  EXPECT_LT(std::abs(locked.g - locked.b), 12);
  EXPECT_TRUE(popup->card_for("harune")->lock_mark().visible());
}

TEST_F(TitleShots, PatchNotesHeadingColourAndTheArrow) {
  testkit::TitleScreen s;
  const fs::path dir = s.dir.path() / "notes";
  fs::create_directories(dir);
  // The body covers three kinds of line: a heading, a note with the arrow, and plain text whose
  // brackets must not be taken for a style tag.
  write_file_atomic(dir / "a.json", to_json(Dict{{"kind", "patch_notes"},
                                                 {"version", "1.2.0"},
                                                 {"body_en", "## BALANCE CHANGES\n* Shop → faster\nPlain [line]"}},
                                            2));
  auto* ui = s.h->root().make_child<PatchNotesUI>();
  // The folder has to be set before populate(), which builds the panel from the notes found there.
  ui->notes_dir = dir;
  ui->populate();
  ui->play_show_animation();
  s.h->step(3);
  const Image img = shot(*s.h, "patch notes");
  const Rect2 body = ui->body_label().global_rect();
  int heading_pixels = 0;
  // Only the top 20 pixel rows are scanned, because the heading is the first line of the body;
  // coloured pixels further down would prove nothing about it.
  for (int y = static_cast<int>(body.position.y); y < static_cast<int>(body.position.y + 20); ++y)
    for (int x = static_cast<int>(body.position.x); x < static_cast<int>(body.end().x); ++x) {
      const Rgba8 p = img.pixel(x, y);
      // Each channel may be off by at most 23, so red passes from 197 to 243. Edge pixels blended
      // far into the background fall outside and are not counted.
      if (std::abs(p.r - 0xdc) < 24 && std::abs(p.g - 0x28) < 24 && std::abs(p.b - 0x44) < 24) ++heading_pixels;
    }
  EXPECT_GT(heading_pixels, 10) << "the heading draws in #dc2844";
  // The most common colour in the rectangle stands for the background, so the check works without
  // knowing what the panel paints behind the text.
  EXPECT_TRUE(testkit::differs_from_background(img, body, testkit::dominant_colour(img, body), 16));
}

TEST_F(TitleShots, TheArrowIsLentToABodyFontWithoutIt) {
  const std::string latin_only = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf";
  std::shared_ptr<Font> plain = FontLibrary::instance().get(latin_only);
  // The null check comes first, since has_char() is called through the pointer. Without a font
  // that lacks the arrow, or without a Japanese font to borrow it from, the test could not show
  // anything and is skipped.
  if (!plain || plain->has_char(PatchNotesUI::ARROW_CHAR) || !FontLibrary::instance().cjk(CjkScript::JAPANESE))
    GTEST_SKIP() << "needs a Latin font without the arrow and the Japanese font";
  testkit::TitleScreen s;
  const fs::path dir = s.dir.path() / "notes";
  fs::create_directories(dir);
  // The arrow is the whole body, so anything drawn in the body's box must be the arrow.
  write_file_atomic(dir / "a.json",
                    to_json(Dict{{"kind", "patch_notes"}, {"version", "1.0.0"}, {"body_en", "\u2192"}}, 2));
  auto theme = std::make_shared<Theme>();
  theme->set_font("RichTextLabel", "normal_font", latin_only);
  theme->set_font_size("RichTextLabel", "normal_font_size", 16);
  auto* ui = s.h->root().make_child<PatchNotesUI>();
  // The theme goes on before populate(), so the body already resolves to the Latin font when the
  // panel decides whether the arrow is missing.
  ui->set_theme(theme);
  ui->notes_dir = dir;
  ui->populate();
  ui->play_show_animation();
  s.h->step(3);
  // The theme font is a name that FontLibrary can look up. A name other than the Latin path shows
  // that the body uses a separate font object.
  const std::string lent = ui->body_label().get_theme_font("normal_font");
  ASSERT_NE(lent, latin_only) << "the body got a font of its own";
  std::shared_ptr<Font> font = FontLibrary::instance().get(lent);
  ASSERT_TRUE(font);
  bool drawn = false;
  for (const auto& f : font->fallbacks()) drawn = drawn || f->has_char(PatchNotesUI::ARROW_CHAR);
  EXPECT_TRUE(drawn) << "a fallback draws the arrow";
  // The lent font has exactly one fallback more than the shared one, for example 1 against 0. Had
  // the fallback been added to the shared font itself, `plain` would have grown too and the counts
  // would not differ by one. With no fallbacks at all the unsigned subtraction wraps to a huge
  // number, which still fails the comparison.
  EXPECT_EQ(plain->fallbacks().size(), font->fallbacks().size() - 1) << "the shared font is left alone";
  const Image img = shot(*s.h, "patch notes arrow");
  const Rect2 body = ui->body_label().global_rect();
  // The box is narrowed to the 24 pixels at the left edge, where a single glyph of size 16 lands.
  const Rect2 glyph_box{body.position, {24, body.size.y}};
  EXPECT_TRUE(testkit::differs_from_background(img, glyph_box, testkit::dominant_colour(img, glyph_box), 16))
      << "the arrow draws";
}

TEST_F(TitleShots, NameEntryDesktopAndTouch) {
  for (bool touch : {false, true}) {
    testkit::TitleScreen s(touch);
    auto* prompt = s.h->root().make_child<NameEntryPrompt>();
    // No name is ever confirmed here, so the task stays unfinished and the prompt is still open
    // when the picture is taken.
    Task<std::string> asked = prompt->prompt();
    s.h->step(12);
    const Image img = shot(*s.h, touch ? "name entry touch" : "name entry");
    const Rect2 panel = prompt->panel().global_rect();
    if (touch) {
      EXPECT_DOUBLE_EQ(panel.position.y, NameEntryPrompt::TOUCH_PANEL_TOP);
    }
    EXPECT_TRUE(testkit::differs_from_background(img, prompt->hint_label().global_rect(),
                                                 testkit::dominant_colour(img, prompt->hint_label().global_rect()),
                                                 16));
  }
}

TEST_F(TitleShots, SideMenuOpen) {
  testkit::TitleScreen s;
  auto* menu = s.h->root().make_child<HamburgerMenu>();
  // The dot is switched on before opening, so that it is part of the picture.
  menu->set_collection_notification(true);
  menu->open();
  s.h->step(15);
  const Image img = shot(*s.h, "side menu");
  const Rect2 row = menu->row(HamburgerMenu::CREDITS).global_rect();
  EXPECT_TRUE(testkit::differs_from_background(img, row, testkit::dominant_colour(img, row), 16));
}

// Answers at once with an active notice. The title is a JSON object packed in a string, one text
// per language, while the body is plain text, so both forms go through the real widget.
class NoticeProbe : public DataProvider {
 public:
  Task<Dict> check_connectivity() override {
    co_return Dict{{"ok", true},
                   {"notice", Dict{{"active", true},
                                   {"id", "m1"},
                                   {"title", R"({"en":"Maintenance tonight","de":"Wartung heute"})"},
                                   {"body", "The servers rest from 02:00 to 03:00 UTC."}}}};
  }
};

TEST_F(TitleShots, NoticeOverAScreen) {
  testkit::TitleScreen s;
  NoticeProbe probe;
  // A panel is opened first and the notice is added after it, so the picture has content
  // underneath.
  auto* screen = s.h->root().make_child<SetSelectPopup>();
  screen->open();
  auto* notice = s.h->root().make_child<ServerNotice>();
  notice->provider_source = [&probe]() -> DataProvider* { return &probe; };
  // 16 * 60 frames of 1/60 second make 16 seconds, just past the notice's first probe at 15
  // seconds.
  s.h->step(16 * 60, 1.0 / 60.0);
  ASSERT_TRUE(notice->visible());
  const Image img = shot(*s.h, "server notice");
  const Rect2 title = notice->popup().title_label().global_rect();
  EXPECT_TRUE(testkit::differs_from_background(img, title, testkit::dominant_colour(img, title), 16));
  EXPECT_EQ(notice->popup().title_label().text(), "Maintenance tonight");
}

// The title panels in German, French, Japanese, Korean and Chinese: the set
// choice, the name entry and the side menu keep every text inside its box.
// The pictures go into render_artifacts/title_panels_<locale>_sheet.png.
TEST_F(TitleShots, ThePanelsFitTheirTextsInTheLongestLanguages) {
  for (const char* id : {"starter", "harune", "tide"})
    TextureCache::instance().add(std::string("art/ui/title/banner_") + id + ".png",
                                 Texture::from_image(Image(112, 64, Rgba8{220, 40, 40, 255}), id));
  for (const char* locale : {"de", "fr", "ja", "ko", "zh_CN"}) {
    SCOPED_TRACE(locale);
    std::vector<std::pair<std::string, Image>> pages;
    // Draws and captures by itself instead of calling shot(), because these pictures belong on a
    // sheet per locale. Each text that overflows becomes a failure of its own without ending the
    // test, so one run lists them all for every panel and language.
    const auto probe = [&](testkit::TitleScreen& s, const std::string& name) {
      s.h->step();
      DrawList list;
      SceneRenderer::draw(s.h->tree().root(), list, 0.0);
      window->draw(list, Color{BACKGROUND.r / 255.0, BACKGROUND.g / 255.0, BACKGROUND.b / 255.0, 1});
      pages.emplace_back(name, window->capture());
      for (const std::string& overflow : testkit::text_overflows(s.h->tree().root()))
        ADD_FAILURE() << name << ": " << overflow;
    };
    {
      testkit::TitleScreen s;
      // The locale is set after the screen is built and before the popup is created, so the
      // popup's texts are already in that language when it is first laid out.
      Translation::instance().set_locale(locale);
      s.profile().runs_won = 1;
      auto* popup = s.h->root().make_child<SetSelectPopup>();
      popup->open();
      s.h->step(20);
      probe(s, "set selection");
    }
    for (bool touch : {false, true}) {
      testkit::TitleScreen s(touch);
      Translation::instance().set_locale(locale);
      auto* prompt = s.h->root().make_child<NameEntryPrompt>();
      Task<std::string> asked = prompt->prompt();
      s.h->step(12);
      probe(s, touch ? "name entry touch" : "name entry");
    }
    {
      testkit::TitleScreen s;
      Translation::instance().set_locale(locale);
      auto* menu = s.h->root().make_child<HamburgerMenu>();
      menu->open();
      s.h->step(15);
      probe(s, "side menu");
    }
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("title_panels_") + locale, pages));
    // The first page is the set selection, since that block runs first; reordering the blocks
    // would put another panel under this caption.
    sheet.emplace_back(std::string(locale) + " set selection", pages.front().second);
  }
  // The locale outlives the test, so it goes back to English for the tests after it. Nothing above
  // ends the test early on a failed check, so this line is reached.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari
