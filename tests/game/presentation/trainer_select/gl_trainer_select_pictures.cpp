// The trainer screen through the GL renderer with the real fonts and the
// art set: three cards over the backdrop on desktop and in touch mode, the controller's ring on
// a card and on a bar button, and the quit prompt over the cards. The
// pictures go into render_artifacts/trainer_select_sheet.png.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/trainer_select/trainer_select_state.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"

namespace kelvari {
namespace {

using Bar = TrainerSelectState::BarButton;
constexpr Rgba8 BLACK{0, 0, 0, 255};

bool encloses(const Rect2& outer, const Rect2& inner) {
  return inner.position.x >= outer.position.x - 0.5 && inner.position.y >= outer.position.y - 0.5 &&
         inner.end().x <= outer.end().x + 0.5 && inner.end().y <= outer.end().y + 0.5;
}

// A headless game and the screen on a new run, ready for its pictures.
struct TrainerScreenWorld {
  explicit TrainerScreenWorld(bool touch) {
    // The texts are known before the screen is built, as in the game.
    Translation::instance().load();
    Translation::instance().set_locale("en");
    game = std::make_unique<HeadlessGame>();
    h = std::make_unique<testkit::ScreenHarness>();
    if (touch) h->os().kind = PlatformKind::ANDROID;
    services().create<TooltipManager>();
    h->profile().summary->games_played = 3;
    game->manager().start_new_run(false, "starter");
    screen = h->root().add_child(std::make_unique<TrainerSelectState>());
    screen->enter(Dict::object());
    for (int i = 0; i < 240 && !screen->cards_ready(); ++i) h->step();
    h->step(60);
  }
  ~TrainerScreenWorld() {
    screen->queue_free();
    h->step();
  }
  LogCapture quiet;
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<testkit::ScreenHarness> h;
  TrainerSelectState* screen = nullptr;
};

class TrainerSelectPictures : public presentationtest::PictureSuite<TrainerSelectPictures> {
 public:
  static constexpr const char* SHEET = "trainer_select";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  static Image shot(TrainerScreenWorld& w, const std::string& name) {
    return presentationtest::capture_shot(*window, w.h->root(), BLACK, name, sheet);
  }
  // Three cards side by side inside the screen, none over another, each drawn.
  static void expect_cards_in_place(const Image& img, TrainerSelectState& s) {
    Rect2 previous;
    for (int i = 0; i < TrainerSelectState::CARDS; ++i) {
      const Rect2 r = s.card(i).global_rect();
      EXPECT_TRUE(encloses(Rect2(0, 0, 640, 360), r)) << "card " << i << " on the screen";
      if (i > 0) {
        EXPECT_GT(r.position.x, previous.end().x - 0.5) << "card " << i << " beside the one before";
        EXPECT_NEAR(r.position.y, previous.position.y, 0.5);
      }
      EXPECT_TRUE(testkit::differs_from_background(img, r, testkit::dominant_colour(img, {0, 330, 40, 30}), 24))
          << "card " << i << " is drawn";
      previous = r;
    }
  }
};

TEST_F(TrainerSelectPictures, ThreeCardsOnDesktopAndInTouchMode) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    TrainerScreenWorld w(touch);
    ASSERT_TRUE(w.screen->cards_ready());
    const Image img = shot(w, touch ? "three cards (touch)" : "three cards");
    expect_cards_in_place(img, *w.screen);
    // The dusk behind the cards shows through the shade at both sides.
    for (const Rect2& side : {Rect2(0, 150, 60, 120), Rect2(580, 150, 60, 120)})
      EXPECT_TRUE(testkit::differs_from_background(img, side, BLACK, 24)) << "the backdrop shows";
    EXPECT_FALSE(w.screen->ring().visible()) << "no ring without a controller";
    EXPECT_TRUE(w.screen->dialogue().is_visible_in_tree());
  }
}

TEST_F(TrainerSelectPictures, TheControllersRingOnACardAndOnABarButton) {
  TrainerScreenWorld w(false);
  w.h->press_pad(PadButton::DPAD_DOWN);
  w.h->step(30);
  ASSERT_TRUE(w.screen->navigation_on());
  w.h->press_pad(PadButton::DPAD_RIGHT);
  w.h->step(20);
  ASSERT_EQ(w.h->gui().focus_owner(), &w.screen->card(1).button());
  EXPECT_TRUE(w.screen->card(1).ring_shown());
  const Image card = shot(w, "ring on the middle card");
  expect_cards_in_place(card, *w.screen);

  w.h->press_pad(PadButton::DPAD_UP);
  w.h->press_pad(PadButton::DPAD_RIGHT);
  w.h->step(10);
  ASSERT_EQ(w.h->gui().focus_owner(), &w.screen->bar_button(Bar::SETTINGS));
  const Image bar = shot(w, "ring on the settings button");
  const Rect2 ring = w.screen->ring().global_rect();
  const Rect2 button = w.screen->bar_button(Bar::SETTINGS).global_rect();
  EXPECT_NEAR(ring.size.x, ring.size.y, 0.5) << "square";
  EXPECT_TRUE(encloses(ring, button)) << "around the button";
  EXPECT_GT(testkit::pixels_differing(card, bar, ring), 20) << "the ring is drawn";
}

TEST_F(TrainerSelectPictures, TheQuitPromptOverTheCards) {
  TrainerScreenWorld w(false);
  w.screen->bar_button(Bar::QUIT).pressed.emit();
  w.h->step(30);
  const Image img = shot(w, "quit prompt");
  const Rect2 panel = w.screen->quit_prompt().global_rect();
  EXPECT_TRUE(testkit::differs_from_background(img, panel, BLACK, 24));
  EXPECT_FALSE(w.screen->cards_live());
}

}  // namespace
}  // namespace kelvari
