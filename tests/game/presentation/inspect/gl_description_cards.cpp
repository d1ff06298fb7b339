// The description card drawn through the GL renderer with the real fonts at
// 640x360: a creature, a battle unit, an item, a used trinket and an
// undiscovered creature; long German and Japanese texts fitted into a dex
// preview budget; the reference fan before and after a flip. Probes check the
// sell colour, the rarity tint of the frame and that a fitted card draws
// nothing outside its budget. The pictures go on cards_sheet.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "card_fixture.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/ui/theme.h"
#include "engine/ui/ui_draw.h"
#include "game/model/battle_unit.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/resource_loader/global_resource_loader.h"

namespace kelvari::cardtest {
namespace {

// Draws description cards in a real GL window with the loaded fonts and compares the captured
// pixels with the rectangles the layout reports. One window and one contact sheet are shared by
// the suite, while the card, locale and text measurer are set per test. A test makes a fresh card,
// refreshes it, steps some frames and captures; without those frames the picture could show a
// layout that has not settled. Probes tell drawn from empty by comparing with BACKGROUND.
constexpr Rgba8 BACKGROUND{24, 30, 44, 255};

// Counts the pixels whose red, green and blue all lie within the tolerance of the target; alpha is
// ignored. The target's channels run from 0 to 1 and are scaled to 255 first: 0.5 becomes 127.5,
// rounds to 128, and a tolerance of 24 then accepts 104 to 152.
int pixels_near(const Image& image, const Rect2& area, Color target, int tolerance) {
  const auto near = [&](int v, double t) { return std::abs(v - static_cast<int>(std::lround(t * 255))) <= tolerance; };
  int n = 0;
  // The area is cut to the image, so a label partly or wholly outside it never reads a pixel out
  // of range.
  for (int y = std::max(0, int(area.position.y)); y < std::min(image.height(), int(area.end().y)); ++y)
    for (int x = std::max(0, int(area.position.x)); x < std::min(image.width(), int(area.end().x)); ++x) {
      const Rgba8 p = image.pixel(x, y);
      if (near(p.r, target.r) && near(p.g, target.g) && near(p.b, target.b)) ++n;
    }
  return n;
}

class CardPictures : public CardTest {
 protected:
  static void SetUpTestSuite() {
    // Both caches are shared by the whole process, so they are emptied before the window opens and
    // the suite starts without entries from earlier tests.
    TextureCache::instance().clear();
    GlyphAtlas::instance().clear();
    window = presentationtest::open_picture_window();
  }
  static void TearDownTestSuite() {
    // If no window could be opened there is no renderer to save with. Otherwise the sheet has to
    // be saved before the window is reset, because saving goes through that renderer.
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "cards", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    CardTest::SetUp();
    // When this fails, gtest skips the test body but still runs TearDown. _loader is then still
    // null, which is why TearDown checks it.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    _loader = &services().create<GlobalResourceLoader>();
    _loader->apply_theme_merge();
  }
  void TearDown() override {
    // The locale changes back first, so that the theme merge after it runs under English and the
    // next test starts from there.
    Translation::instance().set_locale("en");
    if (_loader) _loader->apply_theme_merge();
    set_text_measurer(nullptr);
    CardTest::TearDown();
  }
  void set_locale(const char* locale) {
    Translation::instance().set_locale(locale);
    _loader->apply_theme_merge();
  }
  // Each picture also lands on its own, at full size, under render_artifacts/cards/.
  Image shot(const std::string& name, int frames = 2) {
    _h->step(frames);
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  DescriptionBox& fresh_card(Vec2 at) {
    // The old card is only queued for deletion, so a frame runs before another child with the same
    // name is added. A reference returned by an earlier call must not be used after this point.
    if (_card) _card->queue_free();
    _h->step();
    _card = _h->root().make_child<DescriptionBox>("Card");
    _card->set_position(at);
    _h->step();
    return *_card;
  }

  // Borrowed from the services, which create it; the fixture does not delete it.
  GlobalResourceLoader* _loader = nullptr;
  static inline std::unique_ptr<Window> window;
  static inline presentationtest::PictureSheet sheet;
};

TEST_F(CardPictures, EachKindOfContent) {
  MonsterRef bench = creature(PLAIN, 2);
  set_stats(bench, {{Stat::SHIELD, 3}, {Stat::BURN, 2}, {Stat::CAST_CT, 2}, {Stat::COOLDOWN_SPEED, 0.25}});
  // The creature stands on the bench of the run that is handed to refresh, which is what gives it
  // a sell value to show.
  _run->bench[0] = bench;
  BattleUnitRef unit = BattleUnit::create(creature(WORDY), 0, 0);
  unit->add_modifier(Stat::DAMAGE, 12, nullptr);
  unit->add_modifier(Stat::POISON, 5, nullptr);

  struct Shot {
    const char* name;
    CardData data;
    bool used;
    bool obscured;
  };
  const Shot shots[] = {{"creature on the bench", bench, false, false},
                        {"battle unit", unit, false, false},
                        {"item", item(BERRY), false, false},
                        {"used trinket", trinket(CHARM), true, false},
                        {"undiscovered creature", creature(WORDY), false, true}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    DescriptionBox& box = fresh_card({240, 60});
    box.refresh(s.data, "", s.obscured, s.used, _run.get());
    const Image image = shot(s.name);
    const Rect2 drawn = testkit::drawn_bounds(image, BACKGROUND);
    const Rect2 rect = box.global_rect();
    // The bounds of what was drawn may pass the card's rectangle by one pixel, which leaves room
    // for rounding at the edges.
    EXPECT_GE(drawn.position.x, rect.position.x - 1);
    EXPECT_LE(drawn.end().x, rect.end().x + 1) << "nothing drawn beside the card";
    EXPECT_LE(drawn.end().y, rect.end().y + 1);
    EXPECT_TRUE(testkit::differs_from_background(image, box.name_label().global_rect(), BACKGROUND));
    // The price and rim probes need a creature that is shown openly: items and trinkets carry no
    // sell value, and an undiscovered creature hides its own.
    if (s.data.kind() == CardData::Kind::MONSTER && !s.obscured) {
      // The price in the sell colour, and the frame's rim in the tier's colour.
      EXPECT_GT(pixels_near(image, box.sell_value_label().global_rect(), CardTexts::SELL_VALUE_COLOR, 24), 3);
      const Rect2 frame = box.frame_panel().global_rect();
      // A strip 8 wide and 2 high in the middle of the frame's top edge, one pixel down. For a
      // frame 160 wide it covers x 76 to 84, well away from the corners.
      const Rect2 rim{frame.position + Vec2{frame.size.x / 2 - 4, 1}, {8, 2}};
      const Rgba8 p = testkit::dominant_colour(image, rim);
      // Green has to lead both red and blue by more than 30 of 255, so a grey or white rim fails.
      EXPECT_GT(p.g, p.r + 30) << "an uncommon card's frame is green: " << int(p.r) << "," << int(p.g) << ","
                               << int(p.b);
      EXPECT_GT(p.g, p.b + 30);
    }
  }
}

TEST_F(CardPictures, LongTextsFitTheDexPreviewBudget) {
  add_long_texts();
  const Vec2 budget{DescriptionBox::WIDTH, 150};
  for (const char* locale : {"en", "de", "ja"}) {
    SCOPED_TRACE(locale);
    set_locale(locale);
    DescriptionBox& box = fresh_card({240, 40});
    // The list price is switched on as in the dex, so the budget is tested with that row filled
    // too.
    box.show_base_cost = true;
    box.max_size = budget;
    MonsterRef m = creature(WORDY);
    set_stats(m, {{Stat::SHIELD, 4}, {Stat::HEAL, 6}, {Stat::POISON, 2}});
    box.refresh(m);
    const Image image = shot(std::string("dex budget ") + locale);
    const Rect2 rect = box.global_rect();
    EXPECT_LE(rect.size.x, budget.x);
    EXPECT_LE(rect.size.y, budget.y);
    const Rect2 drawn = testkit::drawn_bounds(image, BACKGROUND);
    EXPECT_LE(drawn.end().y, rect.position.y + budget.y + 1) << "no text below the card's bottom edge";
    EXPECT_LE(drawn.end().x, rect.position.x + budget.x + 1);
    // The 40 pixels under the card must be plain background, which catches text that spills out
    // although the card's own size is within the budget.
    const Rect2 below{{rect.position.x, rect.end().y + 1}, {rect.size.x, 40}};
    EXPECT_FALSE(testkit::differs_from_background(image, below, BACKGROUND));
    // Without this check a card that drew no description at all would pass the probes above.
    EXPECT_TRUE(testkit::differs_from_background(image, box.description_label().global_rect(), BACKGROUND));
  }
}

TEST_F(CardPictures, TheFanBeforeAndAfterAFlip) {
  use_controller(true);
  DescriptionBox& box = fresh_card({250, 60});
  box.always_show_extras = true;
  MonsterRef seed = creature(SEED);
  set_stats(seed, {{Stat::BURN, 3}});
  box.refresh(seed);
  const Image before = shot("fan before a flip");
  ASSERT_EQ(box.reference_stage_count(), 2);
  ASSERT_TRUE(box.flip_badge());
  EXPECT_TRUE(box.flip_badge()->is_visible_in_tree());
  EXPECT_TRUE(testkit::differs_from_background(before, box.flip_badge()->global_rect(), BACKGROUND));
  box.swap_stage_to_front();
  // Six frames are about 0.1 s, inside the 0.16 s turn. The 20 frames stepped by the next shot
  // carry it well past the end, so that picture shows the cards at rest.
  _h->step(6);
  EXPECT_TRUE(box.is_fan_animating()) << "mid-turn";
  const Image after = shot("fan after a flip", 20);
  EXPECT_FALSE(box.is_fan_animating());
  // The list of stages runs from front to back, so the species at its head is the one now on top.
  EXPECT_EQ(box.reference_stages().front(), TREE);
  const Rect2 fan = box.reference_column().global_rect();
  EXPECT_GT(testkit::pixels_differing(before, after, fan), 200) << "the other card is in front now";
}

// The cards in the longest languages, each with its own fonts: a creature,
// an item and a used trinket keep every text inside the card.
TEST_F(CardPictures, EachKindFitsItsTextsInTheLongestLanguages) {
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    presentationtest::use_locale(locale);
    _loader->apply_theme_merge();
    // A separate sheet for this language, saved at the end of the loop body under the locale's
    // name; the suite's shared sheet is not touched.
    presentationtest::PictureSheet pages;
    MonsterRef bench = creature(PLAIN, 2);
    set_stats(bench, {{Stat::SHIELD, 3}, {Stat::BURN, 2}});
    const std::pair<const char*, CardData> cards[] = {
        {"creature", bench}, {"item", item(BERRY)}, {"used trinket", trinket(CHARM)}};
    for (const auto& [name, data] : cards) {
      DescriptionBox& box = fresh_card({240, 60});
      // The used flag is taken from the row's label, so renaming that row would quietly turn the
      // flag off.
      box.refresh(data, "", false, std::string(name) == "used trinket", _run.get());
      _h->step(2);
      presentationtest::probe_shot(*window, _h->tree().root(), box, BACKGROUND, name, pages);
    }
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("cards_") + locale, pages));
  }
}

}  // namespace
}  // namespace kelvari::cardtest
