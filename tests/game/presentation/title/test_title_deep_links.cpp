// App links on the title: a held link opens the dex on its trainer at the
// press-any-key reveal or when it arrives over the menu, waits while an
// overlay covers the menu, and is dropped when the dex is not open to the
// player yet.

#include <gtest/gtest.h>

#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/presentation/deep_link/deep_link_router.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/entry/title_world.h"

namespace kelvari {
namespace {

using testkit::TitleWorld;
using MB = TitleState::MenuButton;

struct LinkWorld : TitleWorld {
  explicit LinkWorld(int games_played = 3)
      : TitleWorld(true, [games_played](TitleWorld& w) { w.profile->summary->games_played = games_played; }) {
    settle();
  }
  DeepLinkRouter& router() { return *DeepLinkRouter::instance(); }
  void reveal() {
    h.press_pad(PadButton::A);
    h.step(20);
  }
  // The trainer the dex shows, "" when it is closed or on another tab.
  std::string dex_trainer() {
    DexUI& dex = title().dex();
    if (!dex.visible() || dex.current_category() != DexUI::Category::TRAINER) return "";
    const auto* entry = node_cast<TrainerDexEntry>(dex.selected_entry());
    return entry && entry->get_trainer() ? entry->get_trainer()->id : "";
  }
};

class TitleDeepLinks : public ::testing::Test {
 protected:
  void SetUp() override { services().create<GameDatabase>(); }
};

TEST_F(TitleDeepLinks, AHeldLinkOpensTheDexOnItsTrainerAtTheReveal) {
  LinkWorld w;
  ASSERT_TRUE(DeepLinkRouter::instance()) << "the title makes the router";
  EXPECT_TRUE(w.router().receive_url("kelvari://dex/trainer/chef"));
  w.h.step();
  EXPECT_FALSE(w.title().dex().visible()) << "the menu is not out yet";
  w.reveal();
  EXPECT_EQ(w.dex_trainer(), "chef");
  EXPECT_FALSE(w.router().has_pending());
}

TEST_F(TitleDeepLinks, ALinkWaitsUnderAnOverlayAndOneArrivingOverTheMenuOpensAtOnce) {
  LinkWorld w;
  w.reveal();
  TitleState& t = w.title();
  t.menu_button(MB::SETTINGS).pressed.emit();
  w.h.step(2);
  ASSERT_TRUE(t.any_overlay_shown());
  EXPECT_TRUE(w.router().receive_url("kelvari://dex/trainer/chef"));
  w.h.step();
  EXPECT_FALSE(t.dex().visible());
  EXPECT_TRUE(w.router().has_pending()) << "held while the overlay shows";
  w.h.press_pad(PadButton::B);
  w.h.step(20);
  ASSERT_FALSE(t.any_overlay_shown());
  EXPECT_TRUE(w.router().has_pending()) << "closing the overlay is no reveal";
  EXPECT_TRUE(w.router().receive_url("kelvari://dex/trainer/black_belt"));
  w.h.step();
  EXPECT_EQ(w.dex_trainer(), "black_belt") << "the newer link replaced the held one";
  EXPECT_FALSE(w.router().has_pending());
}

TEST_F(TitleDeepLinks, ALinkOnAProfileThatHasPlayedNoGameIsDropped) {
  LinkWorld w(0);
  w.reveal();
  ASSERT_FALSE(w.title().menu_button(MB::DEX).visible());
  EXPECT_TRUE(w.router().receive_url("kelvari://dex/trainer/chef"));
  w.h.step();
  EXPECT_FALSE(w.title().dex().visible());
  EXPECT_FALSE(w.router().has_pending());
}

}  // namespace
}  // namespace kelvari
