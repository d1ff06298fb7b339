// The painter's and the smuggler's species popup: header and empty texts,
// unknown ids left out, names in their rarity colour, hover and the card of a
// fresh preview with the run's paint, inspect by right click, shoulder or
// confirm, focus upkeep, and hiding with its inspect popup open.

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/presentation/input/menu_selector.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"

namespace kelvari::popuptest {
namespace {

class PaintedPopupTest : public PopupsTest {
 protected:
  // Built on first use and kept, so populate can be called again on the same popup within a test.
  PaintedSpeciesPopup& popup() {
    if (!_popup) {
      _popup = _h->root().make_child<PaintedSpeciesPopup>();
      _h->step();
    }
    return *_popup;
  }
  // Reads the ids from the cells in order, so a comparison checks both which species were kept and
  // their sequence.
  std::vector<std::string> cell_ids() {
    std::vector<std::string> out;
    for (PaintedSpeciesCell* c : popup().cells()) out.push_back(c->get_species()->id);
    return out;
  }
  PaintedSpeciesPopup* _popup = nullptr;
};

TEST_F(PaintedPopupTest, PopulateSkipsUnknownIdsAndShowsTheEmptyTextForNone) {
  popup().populate({SPROUT, "no_such_species", PLAIN, SWIFT});
  // The unknown id leaves no gap and no blank cell, and the others keep the order they were given
  // in.
  EXPECT_EQ(cell_ids(), (std::vector<std::string>{SPROUT, PLAIN, SWIFT}));
  EXPECT_TRUE(popup().grid().visible());
  EXPECT_FALSE(popup().empty_label().visible());
  EXPECT_EQ(popup().header().text(), "ui.painted_species.title");
  for (PaintedSpeciesCell* c : popup().cells()) EXPECT_NE(c->focus_mode(), FocusMode::NONE);

  use_controller(true);
  // The second call replaces the earlier cells, and its title and empty text replace the painter's
  // defaults used above.
  popup().populate({"no_such_species"}, "ui.smuggled_species.title", "ui.smuggled_species.empty");
  popup().play_show_animation();
  EXPECT_TRUE(popup().cells().empty());
  EXPECT_FALSE(popup().grid().visible());
  EXPECT_TRUE(popup().empty_label().visible());
  EXPECT_EQ(popup().empty_label().text(), "ui.smuggled_species.empty");
  _h->step();
  EXPECT_EQ(_h->gui().focus_owner(), &popup().close_button()) << "with no cell, the close button";
  EXPECT_TRUE(popup().ring().visible()) << "the ring follows the close button";
}

// The colour index is the tier minus one, held between 0 and 5: tier 3 gives 2, tier 9 gives 5,
// and both 0 and -4 give 0.
TEST_F(PaintedPopupTest, NamesTakeTheRarityColourOfTheirTierClamped) {
  struct Case {
    int tier;
    size_t colour;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{6, 5}, Case{9, 5}, Case{-4, 0}})
    EXPECT_EQ(PaintedSpeciesCell::rarity_colour(c.tier), Glossary::RARITY_COLORS[c.colour]) << c.tier;
  popup().populate({PLAIN, SWIFT});
  // The same rule on real cells: PLAIN is tier 6 and SWIFT tier 2, so they take colours 5 and 1.
  EXPECT_EQ(popup().cells()[0]->name_label().get_theme_color("font_color"),
            Color::from_hex(Glossary::RARITY_COLORS[5]));
  EXPECT_EQ(popup().cells()[1]->name_label().get_theme_color("font_color"),
            Color::from_hex(Glossary::RARITY_COLORS[1]));
}

TEST_F(PaintedPopupTest, HoverShowsAFreshPreviewWithTheRunsPaint) {
  // The paint is kept on the run's blackboard, not in the species, so only previews made for this
  // run show it.
  _run->blackboard[std::string(run_keys::PAINTED_SPECIES)] = Dict::array({SPROUT});
  popup().populate({SPROUT, SWIFT});
  popup().play_show_animation();
  _h->step();
  EXPECT_FALSE(popup().card().visible());
  PaintedSpeciesCell& painted = *popup().cells()[0];
  PaintedSpeciesCell& plain = *popup().cells()[1];
  // The cell gets a sound of its own here, so that the hover shows up as exactly one more queued
  // sound.
  painted.hovered_sfx = sound();
  const uint64_t sounds = sounds_queued();
  _h->send(InputEvent::mouse_motion(painted.global_rect().center(), {1, 1}));
  _h->step();
  EXPECT_EQ(sounds_queued(), sounds + 1);
  EXPECT_EQ(popup().selected_cell(), &painted);
  EXPECT_TRUE(painted.is_selected());
  EXPECT_TRUE(popup().card().visible());
  // Keeping this reference stops the first preview from being freed. A later preview therefore
  // cannot land at the same address, and the inequality at the end really proves a new object.
  const MonsterRef first = popup().card().current_data().monster();
  std::vector<std::string> types = popup().card().shown_type_ids();
  EXPECT_NE(std::find(types.begin(), types.end(), "all"), types.end()) << "the painted species shows all types";
  EXPECT_FALSE(first->is_shiny);

  _h->send(InputEvent::mouse_motion(plain.global_rect().center(), {1, 1}));
  _h->step();
  EXPECT_FALSE(painted.is_selected());
  EXPECT_TRUE(plain.is_selected());
  types = popup().card().shown_type_ids();
  EXPECT_EQ(std::find(types.begin(), types.end(), "all"), types.end()) << "an unpainted species does not";
  // Returning to the same cell is the point: the card must not reuse the preview it showed for
  // this species before.
  _h->send(InputEvent::mouse_motion(painted.global_rect().center(), {1, 1}));
  _h->step();
  EXPECT_NE(popup().card().current_data().monster(), first) << "a fresh preview for every card";
}

// Opens the inspect popup in three ways, each on a different cell, and checks who receives cancel
// and where focus goes after closing.
TEST_F(PaintedPopupTest, RightClickShoulderAndConfirmInspectAndFocusReturns) {
  popup().populate({SPROUT, SWIFT, PLAIN});
  popup().play_show_animation();
  _h->step();
  PaintedSpeciesCell& second = *popup().cells()[1];
  const Vec2 at = second.global_rect().center();
  // The right click also selects the cell, with no earlier hover needed.
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, true, at));
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, false, at));
  _h->step();
  ASSERT_TRUE(popup().inspect_popup().is_open());
  EXPECT_EQ(popup().selected_cell(), &second);
  EXPECT_EQ(popup().inspect_popup().source_monster()->data->id, SWIFT);
  // Counts close requests of the outer popup for the rest of the test; closing the inspect popup
  // twice below must leave it at 0.
  int closes = 0;
  ScopedConnection c = popup().close_requested.connect([&] { ++closes; });
  _h->press_key(SDLK_ESCAPE);
  EXPECT_FALSE(popup().inspect_popup().is_open()) << "cancel goes to the inspect popup first";
  EXPECT_EQ(closes, 0);
  // Gives the inspect popup time to finish hiding before the pad takes over.
  _h->step(20);

  use_controller(true);
  _h->step();
  // Focus is placed after the mode switch, whose pad press could have moved it. The shoulder then
  // inspects the focused cell.
  popup().cells()[2]->grab_focus();
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  ASSERT_TRUE(popup().inspect_popup().is_open());
  EXPECT_EQ(popup().inspect_popup().source_monster()->data->id, PLAIN);
  _h->press_pad(PadButton::B);
  _h->step(20);
  EXPECT_EQ(_h->gui().focus_owner(), popup().cells()[2]) << "focus back on the selected cell";
  popup().cells()[0]->grab_focus();
  _h->press_pad(PadButton::A);
  ASSERT_TRUE(popup().inspect_popup().is_open());
  EXPECT_EQ(popup().inspect_popup().source_monster()->data->id, SPROUT);
  EXPECT_FALSE(popup().ring().visible()) << "no ring while the inspect popup is open";

  // Hiding the popup closes its inspect popup too.
  popup().set_visible(false);
  EXPECT_FALSE(popup().inspect_popup().is_open());
  popup().set_visible(true);
  _h->step(20);
  // The inspect popup was closed by the hiding, so cancel now reaches the outer popup and the
  // count goes from 0 to 1.
  _h->press_pad(PadButton::B);
  EXPECT_EQ(closes, 1) << "cancel with the inspect popup closed asks to close";
}

// Uses seven ids with two repeated, and checks every cell that populate made as well as the close
// button.
TEST_F(PaintedPopupTest, PadAndKeyboardReachEveryCellAndClose) {
  popup().populate({SPROUT, GROWN, ELDER, PLAIN, SWIFT, SPROUT, GROWN});
  use_controller(true);
  popup().play_show_animation();
  _h->step(2);
  ASSERT_EQ(_h->gui().focus_owner(), popup().cells()[0]);
  const testkit::Reach reach = testkit::reach_all(_h->gui(), popup().cells()[0], popup());
  for (PaintedSpeciesCell* c : popup().cells()) EXPECT_TRUE(reach.reached.count(c));
  EXPECT_TRUE(reach.reached.count(&popup().close_button()));
  // Focus taken away from the popup comes back to the first cell.
  _h->gui().release_focus();
  // Focus is restored during the step, not at the moment it is released, so the check needs this
  // one.
  _h->step();
  EXPECT_EQ(_h->gui().focus_owner(), popup().cells()[0]);
}

}  // namespace
}  // namespace kelvari::popuptest
