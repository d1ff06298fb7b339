// The title's panels and popups through the GL renderer with the real fonts
// and pictures: the sign-in panel on desktop and in touch mode, the saved-run
// card, the overwrite warning (the card 8 px above the question), the side
// menu, the credits and the log-out question over the menu. The pictures go
// into render_artifacts/title_sheet.png.

#include <gtest/gtest.h>

#include "game/presentation/board/run_cards.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/entry/title_pictures.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/settings/language_picker_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

using testkit::MenuWorld;
using testkit::TitleWorld;
using MB = TitleState::MenuButton;

// Drives the title into one state after another, mostly by emitting the signals its controls emit,
// lets some frames pass, and takes a picture. A test's later steps run on the same world, so a
// popup has to be closed before the next state is opened. The checks join what the controls report
// (visibility, rectangles, focus) with what the picture holds. A loop over cases builds a new
// world on every pass, so nothing carries over from the case before.
class TitlePictures : public testkit::TitleShotSuite<TitlePictures> {
 public:
  // Public, so that the suite template, which gets this class as its argument, can read it.
  static constexpr const char* SHEET = "title";

 protected:
  // The control's own main colour serves as the background, so no expected colour has to be
  // written down. A rectangle of one flat colour counts as not drawn.
  static bool drawn(const Image& img, Control& c) {
    const Rect2 r = c.global_rect();
    return testkit::differs_from_background(img, r, testkit::dominant_colour(img, r), 24);
  }
};

// Sets the trainer, round, wins and ranked mark itself, so these parts of the card do not depend
// on the kit's defaults.
RunRef saved_run() {
  RunRef run = TitleWorld::saved_run();
  run->trainer_id = "chef";
  run->current_round = 6;
  run->current_wins = 3;
  run->is_ranked = true;
  return run;
}

TEST_F(TitlePictures, TheSignInPanelOnDesktopAndInTouchMode) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    // The false gives a title with nobody signed in, which is what brings up the panel. The
    // platform is set in the setup callback.
    TitleWorld w(false, [touch](TitleWorld& tw) {
      if (touch) tw.h.os().kind = PlatformKind::ANDROID;
    });
    // Waits on the panel itself and stops the test if it never comes, since the shots below would
    // show another screen.
    ASSERT_TRUE(w.run_until([&] { return w.title().sign_in_panel().visible(); }));
    w.h.step(5);
    const Image img = shot(w, touch ? "sign-in (touch)" : "sign-in");
    // Steam is expected on desktop and hidden in touch mode, so the pixel check after this covers
    // Google and Apple, which both modes show.
    EXPECT_EQ(w.title().provider_button(SignInProvider::STEAM).visible(), !touch);
    for (const SignInProvider p : {SignInProvider::GOOGLE, SignInProvider::APPLE})
      EXPECT_TRUE(drawn(img, w.title().provider_button(p)));
    // A failed press shows its line under the buttons.
    w.session->sign_in.immediate = false;
    // The double now answers the sign-in with a failure at once, so a few frames are enough for
    // the line to appear.
    w.title().provider_button(SignInProvider::GOOGLE).pressed.emit();
    w.h.step(3);
    const Image failed = shot(w, touch ? "sign-in failed (touch)" : "sign-in failed");
    EXPECT_TRUE(drawn(failed, w.title().login_status()));
  }
}

TEST_F(TitlePictures, TheSavedRunCardAndTheOverwriteWarning) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_run(); });
  TitleState& t = w.title();
  t.menu_button(MB::CONTINUE).pressed.emit();
  w.h.step(30);
  ASSERT_TRUE(t.save_info().visible());
  const Image card = shot(w, "saved-run card");
  EXPECT_TRUE(drawn(card, t.save_info().confirm_button()));
  // The card has to be closed first: the new-run road shows the same card again, this time above
  // its question.
  t.save_info().cancel_button().pressed.emit();
  w.h.step(30);
  t.menu_button(MB::NEW_RUN).pressed.emit();
  w.h.step(40);
  ASSERT_TRUE(t.overwrite_popup().visible());
  const Image warning = shot(w, "overwrite warning");
  const Rect2 above = t.save_info().global_rect(), below = t.overwrite_popup().global_rect();
  // With the gap of 8, a card ending at y 180 needs its question to start between 187.5 and 188.5.
  EXPECT_NEAR(below.position.y - above.end().y, TitleState::OVERWRITE_POPUP_GAP, 0.5);
  // The right gap alone would not show that the pair fits, so the card's top and the question's
  // bottom are held to the 360 px height too.
  EXPECT_GE(above.position.y, 0);
  EXPECT_LE(below.end().y, 360);
  // The gap itself shows the backdrop: the rows between the two panels differ from both.
  const Rect2 gap{{below.position.x + 20, above.end().y + 2}, {below.size.x - 40, TitleState::OVERWRITE_POPUP_GAP - 4}};
  // With a gap of 8 the strip is 4 px high and starts 2 px under the card, which keeps the panels'
  // edges out of it. It is compared with the question panel's main colour.
  EXPECT_TRUE(testkit::differs_from_background(warning, gap, testkit::dominant_colour(warning, below), 16));
  EXPECT_TRUE(drawn(warning, t.overwrite_popup().confirm_button()));
}

TEST_F(TitlePictures, TheSideMenuTheCreditsAndTheLogOutQuestionOverTheMenu) {
  MenuWorld w;
  TitleState& t = w.title();
  t.hamburger_button().pressed.emit();
  w.h.step(20);
  const Image menu = shot(w, "side menu");
  EXPECT_TRUE(drawn(menu, t.hamburger_menu().panel()));
  t.hamburger_menu().credits_pressed.emit();
  w.h.step(20);
  ASSERT_TRUE(t.credits().visible());
  const Image credits = shot(w, "credits");
  EXPECT_TRUE(drawn(credits, t.credits().back_button()));
  t.credits().back_button().pressed.emit();
  w.h.step(30);
  // Credits still up here would also be in the log-out picture below.
  EXPECT_FALSE(t.credits().visible());
  t.hamburger_menu().log_out_pressed.emit();
  w.h.step(20);
  ASSERT_TRUE(t.log_out_popup().visible());
  const Image log_out = shot(w, "log-out question");
  EXPECT_TRUE(drawn(log_out, t.log_out_popup().confirm_button()));
}

TEST_F(TitlePictures, EachOverlayOverTheMenu) {
  struct Case {
    const char* name;
    std::function<void(TitleState&)> open;
    // A function and not a reference, because the title does not exist until the loop builds its
    // world. The lambdas spell out Control& because a deduced return type would be a value.
    std::function<Control&(TitleState&)> overlay;
  };
  const std::vector<Case> cases = {
      {"settings", [](TitleState& t) { t.menu_button(MB::SETTINGS).pressed.emit(); },
       [](TitleState& t) -> Control& { return t.settings_menu(); }},
      {"patch notes", [](TitleState& t) { t.patch_notes_button().pressed.emit(); },
       [](TitleState& t) -> Control& { return t.patch_notes(); }},
      {"language picker", [](TitleState& t) { t.language_button().pressed.emit(); },
       [](TitleState& t) -> Control& { return t.language_picker(); }},
      {"collection", [](TitleState& t) { t.hamburger_menu().collection_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.collection(); }},
      {"match history", [](TitleState& t) { t.hamburger_menu().match_history_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.match_history(); }},
      {"dex", [](TitleState& t) { t.menu_button(MB::DEX).pressed.emit(); },
       [](TitleState& t) -> Control& { return t.dex(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dex button is hidden on a profile with no games, so the dex case needs a count above
    // zero.
    MenuWorld w([](TitleWorld& tw) { tw.profile->summary->games_played = 2; });
    c.open(w.title());
    w.h.step(30);
    // The visibility check is what can fail here; the shot that follows is for the sheet and its
    // image is not examined.
    ASSERT_TRUE(c.overlay(w.title()).visible());
    shot(w, std::string("over the menu: ") + c.name);
  }
  // The menu itself with its side bars' buttons, for the pad with its ring.
  MenuWorld w;
  // One step to the left must leave the menu's column and land on the patch notes button, with the
  // ring showing where the focus is.
  w.h.press_pad(PadButton::DPAD_LEFT);
  w.h.step(10);
  const Image menu = shot(w, "menu, the pad on the left bar");
  EXPECT_EQ(w.h.gui().focus_owner(), &w.title().patch_notes_button());
  EXPECT_TRUE(w.title().focus_ring().visible());
}

}  // namespace
}  // namespace kelvari
