// The trinket bag: held ids counted and merged, each mask on its own with its
// trainer's text, used entries dimmed after the held ones, unknown ids left as
// empty icons in their place, the layout's minimum icon count, the bag's
// images, title and hover marker, tooltips, and the controller operations.

#include <gtest/gtest.h>

#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari::popuptest {
namespace {

using Ids = std::vector<std::string>;

class TrinketBagTest : public PopupsTest {
 protected:
  // `icons` matters on the first call in a test only; later calls return the bag already built,
  // whatever they pass. A test that wants another size must ask for it first.
  TrinketBagUI& bag(int icons = 8) {
    if (!_bag) {
      _bag = _h->root().add_child(std::make_unique<TrinketBagUI>(icons));
      _bag->set_position({10, 10});
      _h->step();
    }
    return *_bag;
  }
  // "id xN used" per icon, "-" for an empty one.
  std::vector<std::string> describe() {
    // The count is written only when its label is visible, so "a x2" and "a" also tell whether the
    // label is shown. An icon without a trinket becomes "-", which lets the tests check where the
    // entries end.
    std::vector<std::string> out;
    for (TrinketIcon* icon : bag().icons()) {
      if (!icon->current_trinket()) {
        out.push_back("-");
        continue;
      }
      std::string s = icon->current_trinket()->id;
      if (icon->count_label().visible()) s += " x" + icon->count_label().text();
      if (icon->is_used()) s += " used";
      out.push_back(s);
    }
    return out;
  }
  TrinketBagUI* _bag = nullptr;
};

TEST_F(TrinketBagTest, EntriesCountHeldAndUsedApartWithMasksOnTheirOwn) {
  struct Case {
    const char* name;
    Ids held, used, masks;
    std::vector<std::string> icons;  // the first icons
    std::string count;               // "" when the bag's count is hidden
  };
  // In the first row the held a, b, a merge to "a x2" and "b" in the order first met, and the used
  // c, c follow as one entry. The bag's count is 3 because it adds up held trinkets and leaves the
  // used ones out. An unknown id still counts as held, so the last row gives 3 as well.
  const Case cases[] = {
      {"held a b a, used c c",
       {"popuptest_a", "popuptest_b", "popuptest_a"},
       {"popuptest_c", "popuptest_c"},
       {},
       {"popuptest_a x2", "popuptest_b", "popuptest_c x2 used", "-"},
       "3"},
      {"held a, used a", {"popuptest_a"}, {"popuptest_a"}, {}, {"popuptest_a", "popuptest_a used", "-"}, "1"},
      {"nothing held, one used", {}, {"popuptest_b"}, {}, {"popuptest_b used", "-"}, ""},
      {"two masks never merge",
       {"mysterious_mask", "popuptest_a", "mysterious_mask"},
       {},
       {"painter"},
       {"mysterious_mask", "popuptest_a", "mysterious_mask", "-"},
       "3"},
      {"an unknown id keeps its place",
       {"popuptest_a", "no_such_trinket", "popuptest_b"},
       {},
       {},
       {"popuptest_a", "-", "popuptest_b", "-"},
       "3"},
  };
  // One bag serves all the rows, so each refresh must also clear what the last one left: the third
  // row has to hide the count "1" set by the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag().refresh(c.held, c.used, c.masks);
    const std::vector<std::string> icons = describe();
    // Stops the test here if there are too few icons, since the range built on the next line would
    // otherwise run past the end. Only the first icons are compared, as the bag fills up with
    // empty ones.
    ASSERT_GE(icons.size(), c.icons.size());
    EXPECT_EQ(std::vector<std::string>(icons.begin(), icons.begin() + static_cast<long>(c.icons.size())), c.icons);
    EXPECT_EQ(bag().count_label().visible(), !c.count.empty());
    if (!c.count.empty()) {
      EXPECT_EQ(bag().count_label().text(), c.count);
    }
  }
}

TEST_F(TrinketBagTest, EachMaskTakesTheTextOfItsOwnTrainerChoice) {
  // Masks and trainer choices are paired by position: mask 0 takes "painter", mask 1 an id without
  // a record, and mask 2 finds the list already at its end. The last two get an empty text and not
  // an error.
  const std::vector<TrinketBagUI::Entry> entries = TrinketBagUI::build_entries(
      {"mysterious_mask", "mysterious_mask", "mysterious_mask"}, {}, {"painter", "no_such_trainer"});
  ASSERT_EQ(entries.size(), 3u);
  const std::string painter = "(" + _db->get_trainer_by_id("painter")->name() + ") Does a small thing.";
  EXPECT_EQ(entries[0].override_text, painter);
  EXPECT_EQ(entries[1].override_text, "") << "a trainer id without a record";
  EXPECT_EQ(entries[2].override_text, "") << "no choice for the third mask";
  EXPECT_EQ(TrinketBagUI::mask_text(""), "");

  // The tooltip of the first mask carries its trainer's text, the second its own.
  bag().refresh({"mysterious_mask", "mysterious_mask"}, {}, {"painter"});
  std::vector<std::string> overrides;
  ScopedConnection c = _tips->requested_show.connect(
      [&](CardData, std::string override_text, bool) { overrides.push_back(override_text); });
  // Only hovering asks for a tooltip, so on, off and on again must give exactly two requests.
  bag().icons()[0]->set_focus_hover(true);
  bag().icons()[0]->set_focus_hover(false);
  bag().icons()[1]->set_focus_hover(true);
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides[0], painter);
  EXPECT_EQ(overrides[1], "");
}

TEST_F(TrinketBagTest, TheGridNeverHoldsFewerIconsThanItsLayout) {
  // The ids differ from one another so that none of them merge: 12 ids make 12 entries. Being
  // unknown, they also show that entries without a trinket take up icons.
  auto ids = [](int n) {
    Ids out;
    for (int i = 0; i < n; ++i) out.push_back("unknown_" + std::to_string(i));
    return out;
  };
  bag(8);
  EXPECT_EQ(bag().minimum_icon_count(), 8);
  EXPECT_EQ(bag().icons().size(), 8u) << "as the layout holds them before any refresh";
  // The icon count is the larger of the entry count and 8. Going from 12 back to 3 checks that the
  // extra icons are removed, and that the removal stops at 8.
  for (auto [entries, icons] : std::vector<std::pair<int, size_t>>{{3, 8}, {12, 12}, {3, 8}, {0, 8}}) {
    bag().refresh(ids(entries));
    EXPECT_EQ(bag().icons().size(), icons) << entries << " entries";
  }
}

TEST_F(TrinketBagTest, UsedIconsAreDimmedAndTheirTooltipSaysSo) {
  bag().refresh({"popuptest_a"}, {"popuptest_b"});
  TrinketIcon& held = *bag().icons()[0];
  TrinketIcon& used = *bag().icons()[1];
  EXPECT_EQ(held.image().modulate(), (Color{1, 1, 1, 1}));
  // The used icon is darkened, not made transparent: alpha stays at 1.
  EXPECT_EQ(used.image().modulate(), (Color{0.35, 0.35, 0.35, 1}));
  bool used_flag = false;
  ScopedConnection c = _tips->requested_show.connect([&](CardData, std::string, bool u) { used_flag = u; });
  used.set_focus_hover(true);
  EXPECT_TRUE(used_flag);
  bag().refresh({"popuptest_b"});
  EXPECT_EQ(bag().icons()[0]->image().modulate(), (Color{1, 1, 1, 1})) << "the tint clears on refresh";
}

TEST_F(TrinketBagTest, OpenButtonSwapsImagesAndTitleShowsOnHover) {
  bag().refresh({"popuptest_a"});
  std::vector<TrinketBagUI*> opened;
  ScopedConnection c = bag().bag_opened.connect([&](TrinketBagUI* b) { opened.push_back(b); });
  EXPECT_FALSE(bag().is_open());
  EXPECT_EQ(bag().open_button().texture_normal(), bag().bag_closed_texture);
  bag().toggle();
  EXPECT_TRUE(bag().is_open());
  EXPECT_EQ(bag().open_button().texture_normal(), bag().bag_open_texture);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], &bag());
  bag().close();
  EXPECT_FALSE(bag().is_open());
  EXPECT_EQ(bag().open_button().texture_normal(), bag().bag_closed_texture);
  // Closing a closed bag changes nothing, and neither close may be reported as an opening, so the
  // list still holds one entry.
  bag().close();
  EXPECT_EQ(opened.size(), 1u);
  // A bag without pictures keeps the button's image.
  bag().bag_open_texture.clear();
  const std::string before = bag().open_button().texture_normal();
  bag().toggle();
  EXPECT_EQ(bag().open_button().texture_normal(), before);
  // The second toggle closes the bag again, so the title below is tested on a closed bag.
  bag().toggle();

  const Vec2 centre = bag().open_button().global_rect().center();
  _h->send(InputEvent::mouse_motion(centre, {1, 1}));
  _h->step();
  EXPECT_TRUE(bag().title_label().visible());
  _h->send(InputEvent::mouse_motion({600, 340}, {1, 1}));
  _h->step();
  EXPECT_FALSE(bag().title_label().visible());
}

TEST_F(TrinketBagTest, HoveringAnIconMovesTheMarkerAndReportsTheTrinket) {
  bag().refresh({"popuptest_a", "popuptest_b"});
  bag().toggle();
  // The layout needs a frame after the bag opens before the icon rectangles compared below can be
  // relied on.
  _h->step();
  std::vector<std::string> hovered;
  int unhovered = 0;
  ScopedConnection a =
      bag().trinket_hovered.connect([&](TrinketRef t, std::string) { hovered.push_back(t ? t->id : "none"); });
  ScopedConnection b = bag().trinket_unhovered.connect([&] { ++unhovered; });
  TrinketIcon& second = *bag().icons()[1];
  second.hovered_sfx = sound();
  // Read after the sound is assigned and just before the hover, so that the difference of exactly
  // 1 belongs to this hover.
  const uint64_t sounds = sounds_queued();
  second.set_focus_hover(true);
  EXPECT_EQ(hovered, std::vector<std::string>{"popuptest_b"});
  EXPECT_TRUE(bag().hover_marker().visible());
  // Compared in global coordinates, so the check does not depend on the marker and the image
  // having the same parent.
  EXPECT_EQ(bag().hover_marker().global_rect().position, second.image().global_rect().position);
  EXPECT_EQ(bag().hover_marker().size(), second.image().size());
  EXPECT_EQ(sounds_queued(), sounds + 1);
  second.set_focus_hover(false);
  EXPECT_FALSE(bag().hover_marker().visible());
  EXPECT_EQ(unhovered, 1);
  // An empty icon reports nothing on hover, but its unhover still goes out.
  TrinketIcon& empty = *bag().icons()[5];
  empty.set_focus_hover(true);
  EXPECT_EQ(hovered.size(), 1u);
  empty.set_focus_hover(false);
  EXPECT_EQ(unhovered, 2);
}

TEST_F(TrinketBagTest, ControllerOperationsReachEveryTrinketAndNoEmptyIcon) {
  // Four ids make three entries: "a x2", "b" and the used c. The used one can be focused too,
  // which is why three icons are expected below.
  bag().refresh({"popuptest_a", "popuptest_b", "popuptest_a"}, {"popuptest_c"});
  bag().toggle();
  bag().make_trinkets_focusable();
  EXPECT_TRUE(bag().get_focusable_trinkets().empty()) << "nothing unless a controller is in use";
  use_controller(true);
  bag().make_trinkets_focusable();
  bag().make_trinkets_focusable();  // wiring happens once
  const std::vector<TrinketIcon*> focusable = bag().get_focusable_trinkets();
  ASSERT_EQ(focusable.size(), 3u);
  int hovers = 0;
  ScopedConnection c = bag().trinket_hovered.connect([&](TrinketRef, std::string) { ++hovers; });
  // The focus arrives after two calls to make the icons focusable. Had the second call connected
  // the signals again, this one focus would report two hovers.
  bag().focus_first_trinket();
  EXPECT_EQ(_h->gui().focus_owner(), focusable[0]);
  EXPECT_EQ(hovers, 1) << "one hover per focus, however often it was made focusable";
  const testkit::Reach reach = testkit::reach_all(_h->gui(), focusable[0], bag().panel());
  for (TrinketIcon* icon : focusable) EXPECT_TRUE(reach.reached.count(icon));
  for (TrinketIcon* icon : bag().icons())
    if (!icon->current_trinket()) {
      EXPECT_FALSE(reach.reached.count(icon));
    }
  EXPECT_TRUE(bag().is_trinket_node(focusable[2]));
  EXPECT_FALSE(bag().is_trinket_node(&bag().open_button()));
  EXPECT_FALSE(bag().is_trinket_node(nullptr));
  // Undoes the wiring even though the controller is still in use, so the empty list here comes
  // from the release and not from the input mode.
  bag().release_trinket_focus();
  EXPECT_TRUE(bag().get_focusable_trinkets().empty());
  // The title follows the bag button's focus with a controller.
  bag().open_button().grab_focus();
  EXPECT_TRUE(bag().title_label().visible());
  bag().open_button().release_focus();
  EXPECT_FALSE(bag().title_label().visible());
}

}  // namespace
}  // namespace kelvari::popuptest

namespace kelvari::popuptest {
namespace {

TEST_F(TrinketBagTest, AnIconWithAMarkerOfItsOwnLightsItOnlyWithATrinket) {
  // The constructor's flag decides whether the icon has a marker of its own; the plain icon
  // returns null for it, so a caller has to check before using it.
  auto* own = _h->root().add_child(std::make_unique<TrinketIcon>(true));
  auto* plain = _h->root().add_child(std::make_unique<TrinketIcon>(false));
  _h->step();
  ASSERT_TRUE(own->own_hover_marker());
  EXPECT_EQ(plain->own_hover_marker(), nullptr) << "a layout without a marker shows none";
  own->refresh(nullptr);
  own->set_focus_hover(true);
  EXPECT_FALSE(own->own_hover_marker()->visible()) << "an empty icon lights nothing";
  // The icon is still hovered from the empty case, and the hover is sent again now that it holds a
  // trinket. With a count of 1 the label must stay hidden.
  own->refresh(_db->get_trinket_by_id("popuptest_a"), 1);
  own->set_focus_hover(true);
  EXPECT_TRUE(own->own_hover_marker()->visible());
  EXPECT_FALSE(own->count_label().visible()) << "a count shows only above 1";
  own->set_focus_hover(false);
  EXPECT_FALSE(own->own_hover_marker()->visible());
  // The same count label appears at 2, on an icon without a marker, so the two features do not
  // depend on each other.
  plain->refresh(_db->get_trinket_by_id("popuptest_b"), 2);
  plain->set_focus_hover(true);
  EXPECT_TRUE(plain->count_label().visible());
  EXPECT_EQ(plain->count_label().text(), "2");
}

}  // namespace
}  // namespace kelvari::popuptest
