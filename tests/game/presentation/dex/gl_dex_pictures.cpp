// The dex through the GL renderer with the game's content, fonts and art:
// every tab on desktop and on touch, the filter popup open, an unmet mythical
// as a silhouette, a tally's description, and the pad's ring on a set tab
// with the glyphs inside the filter buttons. The pictures go into
// render_artifacts/dex_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_filter_popup.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/services/fake_services.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{30, 34, 44, 255};

class DexShots : public presentationtest::PictureSuite<DexShots> {
 public:
  static constexpr const char* SHEET = "dex";
  static constexpr int WIDTH = 1280;
  static constexpr int HEIGHT = 720;
  static constexpr ScaleMode SCALE = ScaleMode::INTEGER;

 protected:
  void SetUp() override {
    PictureSuite::SetUp();
    services().reset();
    Translation::instance().load();
    Translation::instance().set_locale("en");
  }
  void TearDown() override {
    _dex = nullptr;
    _h.reset();
    services().reset();
    PictureSuite::TearDown();
  }
  DexUI& open(bool touch) {
    _h = std::make_unique<testkit::ScreenHarness>();
    if (touch) {
      SettingsOptions options;
      options.tree = &_h->tree();
      options.display = &_h->display();
      options.mixer = &_h->mixer();
      options.arguments = {"--touch"};
      services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
    }
    services().create<GameDatabase>(content_dir());
    services().create<TooltipManager>();
    // A player with a few marks on the first creatures of the starter set.
    _h->profile().marks["bumblebolt"] = DexMarks{true, true, false};
    _dex = _h->root().make_child<DexUI>();
    _h->step();
    _dex->populate();
    _dex->play_show_animation();
    _h->step(30);
    return *_dex;
  }
  Image shot(const std::string& name) {
    _h->step(3);
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  // Captured pixels per logical pixel: read from the picture, since a capture
  // may come back at the canvas size rather than the window's.
  static bool encloses(const Rect2& outer, const Rect2& inner) {
    constexpr double SLACK = 0.5;
    return inner.position.x >= outer.position.x - SLACK && inner.position.y >= outer.position.y - SLACK &&
           inner.end().x <= outer.end().x + SLACK && inner.end().y <= outer.end().y + SLACK;
  }
  Rgba8 pixel_at(const Image& img, Vec2 logical) {
    const double factor = img.width() / 640.0;
    return img.pixel(static_cast<int>(logical.x * factor), static_cast<int>(logical.y * factor));
  }

  std::unique_ptr<testkit::ScreenHarness> _h;
  DexUI* _dex = nullptr;
};

constexpr std::array<const char*, 4> TAB_NAMES = {"creatures", "trinkets", "items", "trainers"};

TEST_F(DexShots, EveryTabOnDesktopAndTouch) {
  for (bool touch : {false, true}) {
    DexUI& dex = open(touch);
    for (int i = 0; i < 4; ++i) {
      dex.switch_category(static_cast<DexUI::Category>(i));
      _h->step(3);
      ASSERT_FALSE(dex.entries().empty()) << TAB_NAMES[static_cast<size_t>(i)];
      shot(std::string(TAB_NAMES[static_cast<size_t>(i)]) + (touch ? " touch" : ""));
    }
    _dex = nullptr;
    _h.reset();
    services().reset();
  }
}

TEST_F(DexShots, FilterPopupOpen) {
  DexUI& dex = open(false);
  dex.open_filter();
  _h->step(6);
  ASSERT_TRUE(dex.filter_popup().is_finished());
  EXPECT_FALSE(dex.filter_popup().options().empty());
  // The shipped content offers more types than one line holds: they wrap
  // inside the panel, and the panel stays on the screen.
  const Rect2 panel = dex.filter_popup().panel().global_rect();
  EXPECT_TRUE(encloses(Rect2(0, 0, 640, 360), panel)) << "the panel is on the screen";
  for (DexFilterOptionButton* o : dex.filter_popup().options())
    EXPECT_TRUE(encloses(panel, o->global_rect())) << o->label().text() << " lies inside the panel";
  shot("filter popup");
}

TEST_F(DexShots, UnmetMythicalIsASilhouette) {
  DexUI& dex = open(false);
  for (Button* tab : dex.set_tabs())
    if (to_str(tab->get_meta("set_id")) == GameDatabase::DEX_UNKNOWN_SET_ID) tab->activate();
  _h->step(3);
  DexEntry* myth = nullptr;
  for (DexEntryBase* e : dex.entries())
    if (auto* c = node_cast<DexEntry>(e); c && c->is_obscured() && myth == nullptr) myth = c;
  ASSERT_NE(myth, nullptr) << "the extra tab lists an unmet mythical";
  myth->entry_hovered.emit(myth);
  dex.scroll().ensure_control_visible(myth);
  _h->step(2);
  const Image img = shot("unmet mythical");
  // Every drawn pixel of the sprite is the silhouette's colour.
  const Rect2 r = myth->sprite().global_rect();
  int dark = 0;
  for (int y = static_cast<int>(r.position.y); y < static_cast<int>(r.end().y); ++y)
    for (int x = static_cast<int>(r.position.x); x < static_cast<int>(r.end().x); ++x) {
      const Rgba8 p = pixel_at(img, {x + 0.5, y + 0.5});
      if (p.r == 14 && p.g == 14 && p.b == 14) ++dark;
    }
  EXPECT_GT(dark, 40) << "the silhouette is #0e0e0e";
  EXPECT_EQ(myth->name_label().text(), "???");
}

TEST_F(DexShots, TallyDescription) {
  DexUI& dex = open(false);
  dex.toggle_description(0);
  _h->step(3);
  EXPECT_TRUE(dex.description(0).visible());
  shot("trophy description");
}

TEST_F(DexShots, RingOnASetTabAndGlyphsInTheFilterButtons) {
  DexUI& dex = open(false);
  _h->press_pad(PadButton::DPAD_DOWN);
  dex.set_tabs().front()->grab_focus();
  _h->step(3);
  EXPECT_TRUE(dex.ring().visible());
  EXPECT_TRUE(dex.level_glyph().visible());
  EXPECT_TRUE(dex.shiny_glyph().visible());
  const Rect2 button = dex.filter_set_button().global_rect();
  const Rect2 glyph = dex.level_glyph().global_rect();
  EXPECT_TRUE(button.has_point(glyph.position) && button.has_point(glyph.end() - Vec2{0.5, 0.5}))
      << "the X glyph sits inside the filter button";
  shot("ring and glyphs");
}

}  // namespace
}  // namespace kelvari
