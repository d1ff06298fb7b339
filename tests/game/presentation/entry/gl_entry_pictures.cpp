// The entry scene and the title's start-up through the GL renderer with the
// real fonts and pictures: the cover, the title's press-any-key and menu on
// desktop and in touch mode, the stand-in sign-in, each blocking popup of the
// start-up (a centred panel with one or two buttons) and a connection popup
// over a stand-in screen. The pictures go into
// render_artifacts/entry_title_sheet.png.

#include <gtest/gtest.h>

#include "engine/render/glyph_atlas.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/text/font.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "support/screens/screen_kit.h"
#include "title_pictures.h"

namespace kelvari {
namespace {

using testkit::EntryWorld;
using testkit::TitleWorld;
using MB = TitleState::MenuButton;

// Renders the entry scene in several states and checks the pictures by their pixels, alongside the
// layout of the nodes. Each test sets the fake services to the answers that lead to a state, steps
// the harness until the scene is there, takes a shot and compares regions of it with a background
// colour. The answers have to be in place before the scene asks for them, so the setup comes
// first. Rectangles come from the live nodes, which must not move between the shot and the check.
class EntryPictures : public testkit::TitleShotSuite<EntryPictures> {
 public:
  static constexpr const char* SHEET = "entry_title";

 protected:
  // The popup's panel sits in the middle of the screen, and as many buttons show as asked.
  static void expect_centred_panel(const Image& img, BlockingPopup& popup, int buttons) {
    const Rect2 panel = popup.panel().global_rect();
    const Vec2 centre = panel.position + panel.size / 2;
    // Half of the 640 by 360 screen; 1.5 px allows for a panel whose size does not divide evenly.
    EXPECT_NEAR(centre.x, 320, 1.5);
    EXPECT_NEAR(centre.y, 180, 1.5);
    EXPECT_TRUE(testkit::differs_from_background(img, panel, COVER, 16)) << "the panel is drawn";
    int shown = 0;
    for (Button* b : {&popup.dismiss_button(), &popup.quit_button()})
      if (b->is_visible_in_tree()) {
        ++shown;
        const Rect2 r = b->global_rect();
        // The end corner is one past the last pixel, so it is pulled back by one before asking
        // whether the panel holds it.
        EXPECT_TRUE(panel.has_point(r.position) && panel.has_point(r.end() - Vec2(1, 1)))
            << b->name() << " inside the panel";
      }
    EXPECT_EQ(shown, buttons);
  }
};

TEST_F(EntryPictures, TheCoverIsOpaqueWhileTheSessionIsRestored) {
  EntryWorld w;
  // Clears the immediate answer, so the restore call waits on a signal this test never emits. It
  // has to happen before `start`, while nothing has asked yet.
  w.session->restore.reset();  // the restore waits
  w.start();
  w.h.step(3);
  const Image img = shot(w, "cover while the session is restored");
  EXPECT_EQ(testkit::dominant_colour(img, {0, 0, 640, 360}), COVER);
  // The dominant colour alone would still match with a small patch showing through; this looks for
  // anything off the cover colour over the whole screen.
  EXPECT_FALSE(testkit::differs_from_background(img, {0, 0, 640, 360}, COVER, 2)) << "nothing shows through";
}

TEST_F(EntryPictures, TitlePressAnyKeyAndMenuOnDesktopAndTouch) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    TitleWorld w(true, [&](TitleWorld& tw) {
      if (touch) tw.h.os().kind = PlatformKind::ANDROID;
      tw.profile->flags = {TitleState::PLAYED_RANKED_FLAG};
      tw.profile->summary->rank_tier = "master";
      tw.profile->summary->games_played = 4;
      tw.profile->unseen_badge_cases = true;
      // By default the peek answers with an empty run; a saved one is given here because CONTINUE
      // is among the buttons checked below.
      tw.runs->peek.immediate = TitleWorld::saved_run();
    });
    w.settle();
    w.h.step(30);
    const std::string mode = touch ? " (touch)" : "";
    const Image waiting = shot(w, "title: press any key" + mode);
    // Compares the label's area with its own most common colour, so the test needs no fixed
    // backdrop: the lettering must stand out from whatever lies behind it.
    EXPECT_TRUE(testkit::differs_from_background(
        waiting, w.title().press_any_key_label().global_rect(),
        testkit::dominant_colour(waiting, w.title().press_any_key_label().global_rect()), 24));
    // Key 32 is the space bar, standing for any key.
    w.h.send(InputEvent::key(32, true));
    w.h.step(40);
    ASSERT_TRUE(w.title().menu_shown());
    const Image menu = shot(w, "title menu" + mode);
    for (MB b : {MB::CONTINUE, MB::NEW_RUN, MB::DEX, MB::SETTINGS, MB::QUIT}) {
      const Rect2 r = w.title().menu_button(b).global_rect();
      // The colour comes from the earlier picture, taken before the menu opened, so each button
      // must differ from what filled its place then.
      EXPECT_TRUE(testkit::differs_from_background(menu, r, testkit::dominant_colour(waiting, r), 24)) << int(b);
    }
    EXPECT_TRUE(w.title().leaderboard_button().is_visible_in_tree());
    EXPECT_TRUE(w.title().notification_dot().is_visible_in_tree());
    // The side bars came in with the menu.
    EXPECT_GT(testkit::pixels_differing(waiting, menu, {0, 0, 72, 360}), 2000);
  }
}

TEST_F(EntryPictures, TheSignInPanel) {
  TitleWorld w(false);
  ASSERT_TRUE(w.run_until([&] { return w.title().sign_in_panel().visible(); }));
  w.h.step(5);
  const Image img = shot(w, "sign-in panel");
  for (const SignInProvider p : {SignInProvider::STEAM, SignInProvider::GOOGLE, SignInProvider::APPLE}) {
    const Rect2 b = w.title().provider_button(p).global_rect();
    // A button drawn as one flat colour would fail here, as it must show something besides its own
    // main colour.
    EXPECT_TRUE(testkit::differs_from_background(img, b, testkit::dominant_colour(img, b), 24));
  }
}

TEST_F(EntryPictures, EachBlockOfTheStartUp) {
  struct Case {
    const char* name;
    std::function<void(TitleWorld&)> setup;
    int buttons;
  };
  // In the maintenance and update cases the probe itself succeeds, with `ok` true, and a further
  // flag blocks the start. The two sign-in cases leave the probe alone and change the session
  // instead. The update popup is the one with a single button.
  const std::vector<Case> cases = {
      {"block: cannot connect",
       [](TitleWorld& w) {
         w.runs->provider.probe.immediate = Dict{{"ok", false}};
       },
       2},
      {"block: maintenance, the server's words",
       [](TitleWorld& w) {
         w.runs->provider.probe.immediate =
             Dict{{"ok", true}, {"maintenance", true}, {"message", "The shops restock at [b]five[/b]. See you soon!"}};
       },
       2},
      {"block: maintenance",
       [](TitleWorld& w) {
         w.runs->provider.probe.immediate = Dict{{"ok", true}, {"maintenance", true}};
       },
       2},
      {"block: update required",
       [](TitleWorld& w) {
         w.runs->provider.probe.immediate = Dict{{"ok", true}, {"update_required", true}};
       },
       1},
      {"block: Google sign-in lost",
       [](TitleWorld& w) {
         w.session->recovery_needed = true;
         w.session->oauth = true;
       },
       2},
      {"block: Steam offline",
       [](TitleWorld& w) {
         w.session->recovery_needed = true;
         w.session->steam_offline = true;
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so one case's answers cannot leak into the next.
    TitleWorld w(true, c.setup);
    w.settle();
    // Stops here if no popup came up, before the panel is measured.
    ASSERT_TRUE(w.popup_up());
    w.h.step(20);
    const Image img = shot(w, c.name);
    expect_centred_panel(img, w.popup(), c.buttons);
  }
}

TEST_F(EntryPictures, AConnectionPopupOverAStandInScreen) {
  EntryWorld w;
  w.start();
  w.h.step(2);
  // Leaves the title first, so the conflict arrives while another screen is showing and the popup
  // has to come from the connection layer.
  w.screen()->request_transition("shop");
  w.h.step(3);
  w.bus().session_conflict.emit();
  w.h.step(20);
  const Image img = shot(w, "session conflict over a stand-in");
  expect_centred_panel(img, w.scene->connection_layer().popup(), 1);
  // The screen behind stays in view around the panel.
  EXPECT_TRUE(testkit::differs_from_background(img, {0, 0, 120, 360}, COVER, 4));
}

}  // namespace
}  // namespace kelvari
