// How the description card fits a size budget (measured with the fixed-width
// stand-in: a character is half the font size wide, a line the font size
// tall), and how it fans out the species a creature's ability refers to: the
// chain and its end, the level of the previews, the order, turn and offset of
// the cards, the flip by tap and its animation, and the controller badge.

#include <cmath>
#include <numbers>

#include "card_fixture.h"
#include "engine/ui/theme.h"

namespace kelvari::cardtest {
namespace {

// Checks how a description card shrinks to a size budget and how it lays out, flips and drops the
// fan of species its creature refers to. Sizes come from a fixed-width measurer, so the expected
// fonts and limits can be worked out by hand. A budget or the extras flag is set on the card first
// and takes effect at the next refresh, so the tests set and then refresh. Minimum sizes and fan
// order can be read at once; positions and the turn need frames to run.
class CardFitTest : public CardTest {
 protected:
  // A creature whose stat labels are as long as stats get.
  MonsterRef wide_stats() {
    MonsterRef m = creature(PLAIN);
    // Nine nines is where a shown stat stops: a shield of 1e30 prints as the same 999999999, so
    // these labels cannot get more digits.
    set_stats(m, {{Stat::DAMAGE, 999999999}, {Stat::SHIELD, 999999999}, {Stat::HEAL, 999999999}});
    return m;
  }
  // Reads the first label and lets it stand for the rest, since the labels step down together. The
  // creature shown must have at least one stat.
  int stat_font() { return card().stat_labels().front()->get_theme_font_size("font_size"); }
  int description_font() { return card().description_label().get_theme_font_size("normal_font_size"); }
  // One label that does not clip is enough for false; a card without stat labels would give true.
  bool stats_clipped() {
    for (Label* label : card().stat_labels())
      if (!label->clip_text()) return false;
    return true;
  }
  static constexpr int DESIGNED = 10;  // the description theme's size
};

// With max_size left at its default the fitting is skipped altogether, hence zero passes and not
// one pass that changes nothing.
TEST_F(CardFitTest, NoBudgetFitsNothing) {
  card().refresh(creature(WORDY));
  EXPECT_FALSE(card().is_fitted());
  EXPECT_EQ(card().last_fit_passes(), 0);
  EXPECT_EQ(description_font(), DESIGNED);
  EXPECT_TRUE(card().description_label().fit_content());
  EXPECT_EQ(card().description_container().custom_minimum_size().y, DescriptionBox::DESCRIPTION_FLOOR);
}

TEST_F(CardFitTest, AWidthAloneStepsTheStatLabelsTogetherThenClipsThem) {
  card().refresh(wide_stats());
  const double natural = card().combined_minimum_size().x;
  // The gap keeps the cases below apart: natural - 4 must still be wider than WIDTH, or the middle
  // case would already need clipping.
  ASSERT_GT(natural, DescriptionBox::WIDTH + 20) << "the fixture's labels make the card wider than designed";
  struct Case {
    const char* name;
    double width;
    int font;
    bool clipped;
  };
  // A character is half the font size wide, so "Damage 999999999" with its 16 characters takes 80
  // at size 10 and 72 at size 9. That gain of 8 covers the 4 missing in the middle case, while the
  // last case stays too wide at 9 and has to clip.
  const Case cases[] = {{"room to spare", natural + 10, DESIGNED, false},
                        {"one size down is enough", natural - 4, 9, false},
                        {"too narrow even at the floor", DescriptionBox::WIDTH, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero in either direction means no limit there, so this budget leaves the height free.
    card().max_size = {c.width, 0};
    card().refresh(wide_stats());
    EXPECT_EQ(stat_font(), c.font);
    EXPECT_EQ(stats_clipped(), c.clipped);
    EXPECT_EQ(card().stats_container().h_size_flags(), c.clipped ? SIZE_EXPAND_FILL : SIZE_FILL);
    EXPECT_LE(card().combined_minimum_size().x, c.width);
    // The card counts as fitted once a font has moved from its designed size; a budget with room
    // to spare does not make it so.
    EXPECT_EQ(card().is_fitted(), c.font != DESIGNED);
    EXPECT_EQ(description_font(), DESIGNED) << "no height limit, the description is left alone";
  }
}

TEST_F(CardFitTest, ALongDescriptionStepsDownThenGivesUpHeightThenClips) {
  card().refresh(creature(WORDY));
  const double natural = card().combined_minimum_size().y;
  // Two pixels short of the natural height. A line is as tall as its font, so going from 10 to 9
  // wins one pixel for each line of text.
  card().max_size = {0, natural - 2};
  card().refresh(creature(WORDY));
  EXPECT_EQ(description_font(), 9) << "one size down is enough";
  EXPECT_TRUE(card().description_label().fit_content());
  EXPECT_LE(card().combined_minimum_size().y, natural - 2);

  // Too low for font steps alone, so the later measures are needed: the label stops growing with
  // its text and its container goes below the designed floor.
  const double tight = 120;
  card().max_size = {0, tight};
  card().refresh(creature(WORDY));
  EXPECT_TRUE(card().is_fitted());
  EXPECT_EQ(description_font(), DescriptionBox::FIT_MIN_FONT_SIZE);
  EXPECT_FALSE(card().description_label().fit_content()) << "it stops growing with its text and clips";
  EXPECT_LT(card().description_container().custom_minimum_size().y, DescriptionBox::DESCRIPTION_FLOOR)
      << "below its designed height";
  EXPECT_LE(card().combined_minimum_size().y, tight);
  EXPECT_GT(card().last_fit_passes(), 1);
  // Up to here the minimum sizes were checked; after a frame the same limit has to hold for the
  // size the card was really given.
  _h->step();
  EXPECT_LE(card().size().y, tight);
  EXPECT_LE(card().description_label().global_rect().end().y, card().global_rect().end().y);
}

TEST_F(CardFitTest, TakingTheBudgetAwayRestoresTheDesignedSizes) {
  // Tight in both directions, so the stat labels and the description both have something to
  // restore once the budget is gone.
  card().max_size = {DescriptionBox::WIDTH, 110};
  card().refresh(wide_stats());
  ASSERT_TRUE(card().is_fitted());
  card().max_size = {};
  card().refresh(wide_stats());
  EXPECT_FALSE(card().is_fitted());
  EXPECT_EQ(stat_font(), DESIGNED);
  EXPECT_FALSE(stats_clipped());
  EXPECT_EQ(description_font(), DESIGNED);
  EXPECT_TRUE(card().description_label().fit_content());
  EXPECT_EQ(card().description_container().custom_minimum_size().y, DescriptionBox::DESCRIPTION_FLOOR);
  EXPECT_EQ(card().stats_container().h_size_flags(), SIZE_FILL);
}

TEST_F(CardFitTest, TheCardsContainerIsLaidOutInTheSameFrame) {
  auto* column = _h->root().make_child<VBoxContainer>("Column");
  column->set_position({20, 20});
  auto* box = column->make_child<DescriptionBox>("Fitted");
  // This frame lays the column out with the empty card. Everything after the refresh must then
  // come from the refresh itself, not from a later layout pass.
  _h->step();
  box->max_size = {0, 120};
  box->refresh(creature(WORDY));
  // No frame has run since the refresh.
  EXPECT_LE(box->size().y, 120);
  EXPECT_LE(column->combined_minimum_size().y, 120);
  EXPECT_LE(box->description_container().global_rect().end().y, box->global_rect().end().y);
}

class CardFanTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // A card without its extras builds no fan, so the tests here would find no stage cards.
    card().always_show_extras = true;
  }
  // Node rotations are in radians while FAN_ROTATION_STEP is in degrees, so the checks convert
  // before comparing.
  static double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
};

TEST_F(CardFanTest, TheChainStopsAtTwoAtALoopAndAtTheEnd) {
  struct Case {
    const char* species;
    std::vector<std::string> stages;
  };
  // SEED leads to SPROUT and on to TREE, which refers to nothing. LOOP_A shows LOOP_B and stops
  // there instead of listing itself again.
  const Case cases[] = {{SEED, {SPROUT, TREE}}, {SPROUT, {TREE}}, {TREE, {}},
                        {LOOP_A, {LOOP_B}},     {PLAIN, {}},      {SILENT, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.species);
    card().refresh(creature(c.species));
    EXPECT_EQ(card().reference_stages(), c.stages);
    EXPECT_EQ(card().reference_stage_count(), static_cast<int>(c.stages.size()));
  }
  // Without its extras a card builds no fan at all.
  card().always_show_extras = false;
  card().refresh(creature(SEED));
  EXPECT_EQ(card().reference_stage_count(), 0);
}

TEST_F(CardFanTest, PreviewsTakeTheLevelTheirSpeciesAllows) {
  // Pairs of the creature's level and the level its previews show. Levels 1 and 3 carry over,
  // while 6 is brought down to 4, the highest these species allow.
  for (const auto& [level, shown] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{6, 4}}) {
    SCOPED_TRACE(level);
    card().refresh(creature(SEED, level));
    for (DescriptionBox* stage : card().stage_cards()) {
      ASSERT_TRUE(stage->current_data().monster());
      EXPECT_EQ(stage->current_data().monster()->level, shown);
      EXPECT_FALSE(stage->always_show_extras) << "a fan card is a plain card";
      EXPECT_EQ(stage->reference_stage_count(), 0);
    }
  }
}

TEST_F(CardFanTest, TheFrontCardIsDrawnLastAndTheOthersTurnAndShiftBehindIt) {
  card().refresh(creature(SEED));
  _h->step();
  const std::vector<DescriptionBox*> stages = card().stage_cards();
  ASSERT_EQ(stages.size(), 2u);
  for (size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(i);
    DescriptionBox* s = stages[i];
    // The front card has index 0, so it stands straight and unshifted; the second is turned by one
    // step and moved sideways by one offset.
    EXPECT_NEAR(degrees(s->rotation()), DescriptionBox::FAN_ROTATION_STEP * static_cast<double>(i), 1e-9);
    EXPECT_EQ(s->position(), (Vec2{DescriptionBox::FAN_OFFSET_STEP * static_cast<double>(i), 0}));
    // The pivot lies under the middle of the card's bottom edge, so the cards spread like a hand
    // held from below.
    EXPECT_EQ(s->pivot_offset(), (Vec2{s->size().x / 2, s->size().y + DescriptionBox::FAN_PIVOT_DROP}));
    ASSERT_TRUE(s->tap_catcher());
    EXPECT_EQ(s->tap_catcher()->name(), "FanTapCatcher");
  }
  EXPECT_GT(stages[0]->index(), stages[1]->index()) << "the front card draws over the one behind";
  const Vec2 room = card().reference_container().custom_minimum_size();
  EXPECT_GE(room.x, stages[0]->size().x + DescriptionBox::FAN_OFFSET_STEP) << "the column holds the whole hand";
  // The fan stands to the left of the card and must not reach over its edge.
  EXPECT_LE(card().reference_column().global_rect().end().x, card().global_rect().position.x);
}

TEST_F(CardFanTest, ATapOnTheFrontCardSendsItBackInAShortTurn) {
  card().refresh(creature(SEED));
  _h->step();
  // The flip reorders the same cards and does not rebuild them, so both pointers stay good for the
  // checks after the click.
  DescriptionBox* front = card().stage_cards()[0];
  DescriptionBox* back = card().stage_cards()[1];
  _h->click(front->global_rect().position + Vec2{20, 20});
  // The order changes at the moment of the tap; only the movement takes time. Code that asks for
  // the front species need not wait for the turn to end.
  EXPECT_EQ(card().reference_stages(), (std::vector<std::string>{TREE, SPROUT}));
  EXPECT_GT(back->index(), front->index()) << "drawn in front at once";
  EXPECT_TRUE(card().is_fan_animating());
  _h->step(5);  // 0.08 s in: halfway through, well past half the turn (it eases out)
  EXPECT_GT(degrees(front->rotation()), 0.5 * DescriptionBox::FAN_ROTATION_STEP);
  EXPECT_LT(degrees(front->rotation()), DescriptionBox::FAN_ROTATION_STEP);
  // With the five frames before, that makes eleven, about 0.18 s, just beyond the end of the turn.
  _h->step(6);  // past 0.16 s
  EXPECT_FALSE(card().is_fan_animating());
  EXPECT_NEAR(degrees(front->rotation()), DescriptionBox::FAN_ROTATION_STEP, 1e-9);
  EXPECT_NEAR(back->rotation(), 0, 1e-9);
  EXPECT_EQ(back->position(), (Vec2{0, 0}));

  // One card has nothing to flip with.
  card().refresh(creature(SPROUT));
  card().swap_stage_to_front();
  EXPECT_FALSE(card().is_fan_animating());
}

TEST_F(CardFanTest, TheShoulderBadgeShowsForTwoCardsWhileAPadIsInUse) {
  card().refresh(creature(SEED));
  // The badge may be missing or merely hidden at this point, and either is fine.
  EXPECT_FALSE(card().flip_badge() && card().flip_badge()->visible()) << "not with the mouse";
  // Changing the input device shows or hides the badge without another refresh.
  use_controller(true);
  ASSERT_TRUE(card().flip_badge());
  EXPECT_TRUE(card().flip_badge()->visible());
  EXPECT_EQ(card().flip_badge()->name(), "FlipBadge");
  EXPECT_EQ(card().flip_badge()->position(), (Vec2{0, -24}));
  // The last child is drawn on top, so the badge has to stay behind the stage cards in the child
  // order. A flip moves those cards, which is why this is checked again after one.
  EXPECT_EQ(card().flip_badge()->index(), static_cast<int>(card().reference_container().child_count()) - 1);
  EXPECT_EQ(card().flip_badge()->mouse_filter(), MouseFilter::IGNORE);
  card().swap_stage_to_front();
  EXPECT_EQ(card().flip_badge()->index(), static_cast<int>(card().reference_container().child_count()) - 1)
      << "still over the cards after a flip";
  use_controller(false);
  EXPECT_FALSE(card().flip_badge()->visible()) << "the mouse took over";

  use_controller(true);
  card().refresh(creature(SPROUT));
  EXPECT_FALSE(card().flip_badge() && card().flip_badge()->visible()) << "one card, nothing to flip";
}

TEST_F(CardFanTest, ARefreshDropsTheOldFanCardsAndTheirConnections) {
  card().refresh(creature(SEED));
  // A handle that can tell whether its node still lives; a plain pointer could not be asked once
  // the card is gone.
  NodeRef<DescriptionBox> old(card().stage_cards()[0]);
  card().refresh(creature(SPROUT));
  EXPECT_FALSE(old.alive()) << "gone at once, not kept for the end of the frame";
  ASSERT_EQ(card().stage_cards().size(), 1u);
  // A new fan card's resize re-applies the fan; the old ones are no longer heard.
  DescriptionBox* stage = card().stage_cards()[0];
  // Growing the card by 30 must move its pivot down by 30 at once, with no refresh and no frame in
  // between.
  stage->set_size(stage->size() + Vec2{0, 30});
  EXPECT_EQ(stage->pivot_offset().y, stage->size().y + DescriptionBox::FAN_PIVOT_DROP);
  card().refresh(creature(PLAIN));
  // Not even the badge or a tap catcher may stay behind in the container. The frames after this
  // give anything still queued for the old cards a chance to run.
  EXPECT_EQ(card().reference_container().child_count(), 0u);
  _h->step(3);
}

}  // namespace
}  // namespace kelvari::cardtest
