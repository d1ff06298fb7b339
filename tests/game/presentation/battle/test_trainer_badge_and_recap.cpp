// Trainer faces and what shows them in a battle: the portrait crops and their
// one cache, the sliding trainer badges with their hover panel, and the
// battle recap's panel and cells.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "game/presentation/battle/battle_fixture.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"

namespace kelvari::battletest {
namespace {

using Kind = TrainerPortrait::Kind;

// ---- Portraits ----

class PortraitTest : public BattleWidgetTest {};

// Rows run in order and share the warning memory, so PLAIN's repeated LARGE row expects none. A
// crop is centred on the face and then pushed back inside the picture: FACED has its large centre
// at (100, 60), so a 120x80 crop starts at (100 - 60, 60 - 40) = (40, 20). The expected size stays
// the kind's full size even when the picture is narrower.
TEST_F(PortraitTest, CropsSitAroundTheirCentreInsideThePicture) {
  struct Case {
    const char* trainer;
    Kind kind;
    Rect2 expected;
    // Warnings logged by this row alone, not a running total.
    size_t warnings;
  };
  const std::vector<Case> cases = {
      // No centre: horizontally centred against the top edge, with one warning.
      {PLAIN, Kind::LARGE, {{40, 0}, {120, 80}}, 1},
      {PLAIN, Kind::SMALL, {{56, 0}, {88, 60}}, 1},
      {PLAIN, Kind::LARGE, {{40, 0}, {120, 80}}, 0},  // warned once per trainer and kind
      // 10 px from the right edge: the crop's right edge lies on the picture's.
      {EDGE, Kind::LARGE, {{80, 0}, {120, 80}}, 0},
      {EDGE, Kind::SMALL, {{112, 10}, {88, 60}}, 0},
      // Narrower than the crop: from x 0, keeping its width.
      {NARROW, Kind::LARGE, {{0, 0}, {120, 80}}, 0},
      {FACED, Kind::LARGE, {{40, 20}, {120, 80}}, 0},
      // Nothing to cut: the crop's size at the corner.
      {BLANK, Kind::SMALL, {{0, 0}, {88, 60}}, 0},
  };
  for (const Case& c : cases) {
    // A new capture per row keeps earlier warnings out of the count.
    LogCapture logs;
    EXPECT_EQ(TrainerPortrait::region_for(trainer(c.trainer), c.kind), c.expected) << c.trainer;
    const auto warnings = logs.texts(LogLevel::WARNING);
    // Asserted rather than expected, because the checks below read warnings[0].
    ASSERT_EQ(warnings.size(), c.warnings) << c.trainer;
    if (c.warnings) {
      EXPECT_NE(warnings[0].find(c.kind == Kind::LARGE ? "no mugshot centre" : "no badge centre"), std::string::npos);
      EXPECT_NE(warnings[0].find("check-content"), std::string::npos) << "names the check that lists them all";
    }
  }
  // A null trainer is accepted: the crop keeps its size at the corner, and the centre reads as
  // UNSET.
  EXPECT_EQ(TrainerPortrait::region_for(nullptr, Kind::LARGE), (Rect2{{0, 0}, {120, 80}}));
  EXPECT_EQ(TrainerPortrait::center_for(nullptr, Kind::SMALL), TrainerData::UNSET);
  // The two kinds have separate centres, 10 px apart in y for this trainer, so neither may stand
  // in for the other.
  EXPECT_EQ(TrainerPortrait::center_for(trainer(FACED).get(), Kind::SMALL), (Vec2{100, 50}));
  EXPECT_EQ(TrainerPortrait::center_for(trainer(FACED).get(), Kind::LARGE), (Vec2{100, 60}));
  // Clearing the cache lets the warning come again.
  TrainerPortrait::clear_cache();
  // Starts after the clear, so the one warning counted can come only from the call below.
  LogCapture logs;
  TrainerPortrait::region_for(trainer(PLAIN), Kind::LARGE);
  EXPECT_EQ(logs.texts(LogLevel::WARNING).size(), 1u);
}

// Crops are cached by trainer and kind, and whoever shows one gets the cached texture name and the
// cached material. Pointers are compared, since two equal but separate materials would not show
// sharing.
TEST_F(PortraitTest, EveryElementSharesTheOneCropAndItsClipMaterial) {
  ImageRect first, second;
  Sprite2D sprite;
  TrainerPortrait::apply(&first, trainer(FACED), Kind::LARGE);
  TrainerPortrait::apply(&second, trainer(FACED), Kind::LARGE);
  TrainerPortrait::apply(&sprite, trainer(FACED), Kind::LARGE);
  // Three elements of two types asked for the same face, and one entry was made.
  EXPECT_EQ(TrainerPortrait::cached_crops(), 1u);
  const TrainerPortrait::Entry* entry = TrainerPortrait::cached(FACED, Kind::LARGE);
  ASSERT_NE(entry, nullptr);
  // The key is the trainer's id, a colon and the kind's number, which keeps the large and small
  // crops of one trainer apart.
  EXPECT_EQ(TrainerPortrait::cache_key(FACED, Kind::LARGE), "bw_faced:0");
  EXPECT_EQ(TrainerPortrait::cache_key(FACED, Kind::SMALL), "bw_faced:1");
  for (const std::string* texture : {&first.texture(), &second.texture(), &sprite.texture()})
    EXPECT_EQ(*texture, entry->atlas);
  EXPECT_EQ(first.material().get(), second.material().get());
  EXPECT_EQ(first.material().get(), sprite.material().get());
  // An element holds the texture's name; looking that name up in TextureCache leads back to the
  // very object the entry holds.
  EXPECT_EQ(TextureCache::instance().get(first.texture()).get(), entry->texture.get());
  EXPECT_EQ(TrainerPortrait::crop_for(trainer(FACED), Kind::LARGE), entry->atlas);
  // The crop is a clipped view of the picture; its material clips the corners of that region.
  EXPECT_TRUE(entry->texture->is_region());
  EXPECT_TRUE(entry->texture->clip());
  EXPECT_EQ(entry->texture->rect_in_root(), (TextureRect{40, 20, 120, 80}));
  EXPECT_EQ(entry->material->shader, "corner_clip");
  // The clip region is in the whole picture's pixels, the same rectangle as rect_in_root, so the
  // rounded corners fall on the crop's corners and not on the picture's.
  EXPECT_EQ(entry->material->param("region"), Dict::array({40, 20, 120, 80}));
  // The texture carries its material as metadata, so code that has just the texture can still
  // reach the matching clip.
  const auto* attached = entry->texture->meta<std::shared_ptr<Material>>(TrainerPortrait::CLIP_MATERIAL_META);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->get(), entry->material.get());
  // The small crop is a separate entry; nothing without a picture.
  EXPECT_NE(TrainerPortrait::crop_for(trainer(FACED), Kind::SMALL), entry->atlas);
  EXPECT_EQ(TrainerPortrait::crop_for(trainer(BLANK), Kind::SMALL), "");
  EXPECT_EQ(TrainerPortrait::crop_for(nullptr, Kind::SMALL), "");
}

// apply_texture replaces the material when the texture is a trainer crop and otherwise leaves the
// element's own one alone. An element with its own shader therefore keeps it through ordinary
// icons and through being cleared.
TEST_F(PortraitTest, ShowingATextureBringsAClipMaterialOnlyFromACrop) {
  auto own = std::make_shared<Material>();
  own->shader = "sway";
  ImageRect picture;
  picture.set_material(own);
  // A trinket icon: the texture changes, the material stays.
  TrainerPortrait::apply_texture(&picture, "bwtest/bw_species_0.png");
  EXPECT_EQ(picture.texture(), "bwtest/bw_species_0.png");
  EXPECT_EQ(picture.material(), own);
  TrainerPortrait::apply_texture(&picture, "");
  EXPECT_EQ(picture.texture(), "");
  EXPECT_EQ(picture.material(), own);
  // A trainer crop (a start beat's source picture) brings its clip.
  const std::string crop = TrainerPortrait::crop_for(trainer(FACED), Kind::SMALL);
  TrainerPortrait::apply_texture(&picture, crop);
  EXPECT_EQ(picture.texture(), crop);
  // The name alone was passed in, yet the picture ends up with the cached entry's material.
  EXPECT_EQ(picture.material(), TrainerPortrait::cached(FACED, Kind::SMALL)->material);
  // A trainer without a picture clears the texture and keeps the material.
  picture.set_material(own);
  TrainerPortrait::apply(&picture, trainer(BLANK), Kind::LARGE);
  EXPECT_EQ(picture.texture(), "");
  EXPECT_EQ(picture.material(), own);
  // Null targets must simply return; there is nothing to expect beyond not crashing. The casts
  // give the bare null a pointer type, so that the call can be resolved.
  TrainerPortrait::apply(static_cast<ImageRect*>(nullptr), trainer(FACED), Kind::LARGE);
  TrainerPortrait::apply_texture(static_cast<Sprite2D*>(nullptr), crop);
}

// ---- Trainer badges ----

class TrainerBadgeTest : public BattleWidgetTest {
 protected:
  // The base set-up comes first because it provides _h. The cards span x 8 to 158 and x 482 to
  // 632, and the hover test measures panel positions against those outer edges.
  void SetUp() override {
    BattleWidgetTest::SetUp();
    _left_card = _h->root().make_child<Control>("LeftCard");
    _left_card->set_rect({{8, 60}, {150, 100}});
    _right_card = _h->root().make_child<Control>("RightCard");
    _right_card->set_rect({{482, 60}, {150, 100}});
  }

  // Builds a hidden badge that has never slid in. The position is set before any slide, since its
  // x is what rest_left later reports. The anchor is the card on the badge's own side, and the
  // final step lets the tree take in the new node.
  BattleTrainerBadge* badge(bool mirrored, double rest_x) {
    auto* b = _h->root().add_child(BattleTrainerBadge::create());
    b->set_position({rest_x, 8});
    b->refresh(trainer(FACED), mirrored);
    b->set_panel_anchor(mirrored ? _right_card : _left_card);
    b->set_badge_visible(false);
    _h->step();
    return b;
  }

  void point_at(Vec2 p) { _h->send(InputEvent::mouse_motion(p, {0, 0})); }

  Control* _left_card = nullptr;
  Control* _right_card = nullptr;
};

// The start lies beyond the badge's own edge and ignores the inset: on the left it is minus the
// width minus 24, so 100 wide gives -124 and 96 wide gives -120. The inset moves the target
// towards the middle, to 14 + 30 = 44 on the left and 530 - 30 = 500 on the right.
TEST_F(TrainerBadgeTest, SlidesInFromBeyondItsEdgeToItsRestingPlace) {
  struct Case {
    bool mirrored;
    double width, rest, inset, offscreen, target;
  };
  const std::vector<Case> cases = {
      {true, 96, 530, 0, 664, 530},
      {false, 100, 14, 0, -124, 14},
      {false, 96, 14, 30, -120, 44},
      {true, 96, 530, 30, 664, 500},
  };
  for (const Case& c : cases) {
    BattleTrainerBadge* b = badge(c.mirrored, c.rest);
    // Set before the slide, because the left-hand start is worked out from the width.
    b->set_size({c.width, b->size().y});
    b->slide_in(c.inset);
    EXPECT_TRUE(b->visible());
    EXPECT_DOUBLE_EQ(b->position().x, c.offscreen) << c.mirrored << " " << c.width;
    // Longer than the 0.45 s slide, so the badge has come to rest.
    run_for(0.5);
    EXPECT_NEAR(b->position().x, c.target, 1e-6) << c.mirrored << " " << c.inset;
    // The inset shifts where the badge stops, not the resting x that later moves are measured
    // from.
    EXPECT_DOUBLE_EQ(b->rest_left(), c.rest);
    // The free is queued, so the step is needed to remove this badge before the next row adds its
    // own.
    b->queue_free();
    _h->step();
  }
  // The player's face reads as it is; the opponent's looks back across the screen.
  BattleTrainerBadge* mine = badge(false, 14);
  BattleTrainerBadge* theirs = badge(true, 530);
  EXPECT_FALSE(mine->mugshot().flip_h());
  EXPECT_TRUE(theirs->mugshot().flip_h());
  EXPECT_EQ(theirs->mugshot().texture(), TrainerPortrait::crop_for(trainer(FACED), Kind::SMALL));
}

// move_in picks its duration by whether the badge has been shown: 0.45 s from off screen the first
// time, 0.3 s from its present place afterwards.
TEST_F(TrainerBadgeTest, MoveInOnANeverShownBadgeSlidesInTheLongerWay) {
  for (const bool mirrored : {false, true}) {
    BattleTrainerBadge* b = badge(mirrored, mirrored ? 530 : 14);
    b->move_in(20);
    const double target = mirrored ? 510 : 34;
    EXPECT_DOUBLE_EQ(b->position().x, mirrored ? 664 : -120) << "from off screen";
    // Just past the shorter duration, so a badge that wrongly used 0.3 s would already have
    // arrived.
    run_for(0.32);
    EXPECT_GT(std::abs(b->position().x - target), 0.5) << "not done after 0.3 s";
    // Brings the total to 0.47 s, just past the longer duration.
    run_for(0.15);
    EXPECT_NEAR(b->position().x, target, 1e-6) << "done after 0.45 s";
    // A shown badge moves from where it is, in 0.3 s.
    b->move_in(40);
    run_for(0.32);
    // Insets count from the resting x and do not add up: after 20 and then 40 the mirrored badge
    // stands at 530 - 40 = 490, not at 470.
    EXPECT_NEAR(b->position().x, mirrored ? 490 : 54, 1e-6);
    EXPECT_DOUBLE_EQ(b->rest_left(), mirrored ? 530 : 14) << "the resting x is captured once";
  }
}

// The slide-in follows the tree's time scale and the slide-out does not. At scale 0.2 the entry
// takes 0.45 / 0.2 = 2.25 s, while leaving still finishes within 0.35 s.
TEST_F(TrainerBadgeTest, SlowMotionSlowsOnlyTheSlideIn) {
  BattleTrainerBadge* b = badge(false, 14);
  _h->tree().set_time_scale(0.2);
  b->slide_in();
  run_for(0.3);
  EXPECT_LT(b->position().x, 0.0) << "0.45 s of game time take 2.25 s";
  run_for(0.7);
  EXPECT_GT(std::abs(b->position().x - 14), 0.5) << "still on its way after 1 s";
  // The waits now add up to 0.3 + 0.7 + 1.4 = 2.4 s, past the 2.25 s needed.
  run_for(1.4);
  EXPECT_NEAR(b->position().x, 14, 1e-6);
  b->slide_out();
  run_for(0.35);
  EXPECT_FALSE(b->visible()) << "the slide-out runs on real time";
  EXPECT_DOUBLE_EQ(b->position().x, -120);
  b->slide_out();  // hidden: nothing
  _h->tree().set_time_scale(1.0);
}

// The panel lines up with the outer edge of its card: left edge on left edge at x 8 for the
// player, right edge on right edge for the mirrored badge, where 632 - 136 = 496 is the panel's
// left.
TEST_F(TrainerBadgeTest, HoverOpensTheTrainerPanelAgainstItsCard) {
  BattleTrainerBadge* mine = badge(false, 14);
  BattleTrainerBadge* theirs = badge(true, 530);
  mine->hovered_sfx = sound();
  // A null sound is allowed and makes the hover silent.
  theirs->hovered_sfx = nullptr;
  for (BattleTrainerBadge* b : {mine, theirs}) b->slide_in();
  // Both badges must be at rest first, because the pointer is aimed at their current rectangles.
  run_for(0.5);
  struct Case {
    BattleTrainerBadge* badge;
    double left;
  };
  for (const Case c : {Case{mine, 8}, Case{theirs, 632 - 136}}) {
    // Read before the pointer moves, so the difference covers this one hover.
    const uint64_t sounds = sounds_queued();
    point_at(c.badge->global_rect().center());
    TrainerUI& panel = c.badge->trainer_panel();
    ASSERT_TRUE(panel.visible());
    EXPECT_TRUE(c.badge->hover_indicator().visible());
    const Rect2 r = panel.global_rect();
    EXPECT_DOUBLE_EQ(r.position.x, c.left);
    EXPECT_DOUBLE_EQ(r.position.y, 60) << "its top on the card's top";
    EXPECT_EQ(r.size, (Vec2{136, 199}));
    EXPECT_EQ(sounds_queued(), sounds + (c.badge == mine ? 1 : 0)) << "the sound only when one is set";
    // A point away from both badges, which must close the panel and its indicator before the next
    // badge is tried.
    point_at({320, 300});
    EXPECT_FALSE(panel.visible());
    EXPECT_FALSE(c.badge->hover_indicator().visible());
  }
  // A freed card leaves the panel where it last opened.
  _right_card->queue_free();
  // Carries out the queued free, so the hover below opens with its anchor gone.
  _h->step();
  point_at(theirs->global_rect().center());
  EXPECT_DOUBLE_EQ(theirs->trainer_panel().global_rect().position.x, 632 - 136);
}

// Turning hovering off must close an open panel at once, without waiting for the pointer to move,
// and later movement must not reopen it. A refresh undoes both this and a changed drawing order.
TEST_F(TrainerBadgeTest, NotHoverableEndsTheHoverAndLetsThePointerThrough) {
  BattleTrainerBadge* b = badge(false, 14);
  b->slide_in();
  run_for(0.5);
  point_at(b->global_rect().center());
  ASSERT_TRUE(b->trainer_panel().visible());
  b->set_hoverable(false);
  EXPECT_FALSE(b->trainer_panel().visible());
  EXPECT_FALSE(b->hover_indicator().visible());
  // Moves within the badge, then leaves and comes back: neither motion inside it nor a new entry
  // may open the panel.
  point_at(b->global_rect().center() + Vec2{3, 2});
  point_at({320, 300});
  point_at(b->global_rect().center());
  EXPECT_FALSE(b->trainer_panel().visible());
  EXPECT_EQ(b->mouse_filter(), MouseFilter::IGNORE);
  // The end screen's order: below the case, then the battle's own order back on refresh.
  const int battle_z = b->battle_z();
  b->set_z_below(7);
  // One below the given order: 7 - 1 = 6.
  EXPECT_EQ(b->z_index(), 6);
  b->refresh(trainer(FACED), false);
  EXPECT_EQ(b->z_index(), battle_z);
  EXPECT_TRUE(b->is_hoverable());
  // Without a trainer the badge stays hidden whatever it is asked.
  b->refresh(nullptr, false);
  EXPECT_FALSE(b->visible());
  // Both ways of entering normally make a badge visible, so both have to check for a missing
  // trainer.
  b->slide_in();
  b->move_in(10);
  EXPECT_FALSE(b->visible());
}

// ---- Recap ----

class RecapTest : public BattleWidgetTest {};

// Totals lose their fraction before the test against zero: 12.9 shows as 12, and 0.4 becomes 0 and
// is left out. If no line remains, damage is shown as 0 so that the cell is not blank. NaN counts
// as nothing, and 1e300 is held at the largest int64_t.
TEST_F(RecapTest, CellsShowWholeTotalsAboveZeroInTheirColours) {
  using L = BattleStatsEntry::Line;
  struct Case {
    const char* what;
    std::function<void(BattleUnit&)> totals;
    // The visible lines in the order of the enum, which is the order the loop below collects them
    // in.
    std::vector<std::pair<L, std::string>> shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"12.9 damage", [](BattleUnit& u) { u.damage_dealt = 12.9; }, {{L::DAMAGE, tr("recap.damage", Dict{{"value", 12}})}}},
      {"nothing at all", [](BattleUnit&) {}, {{L::DAMAGE, tr("recap.damage", Dict{{"value", 0}})}}},
      {"0.4 healing", [](BattleUnit& u) { u.healing_done = 0.4; }, {{L::DAMAGE, tr("recap.damage", Dict{{"value", 0}})}}},
      {"a broken total", [nan](BattleUnit& u) { u.damage_dealt = nan, u.shield_granted = 1e300; },
       {{L::SHIELD, tr("recap.shield", Dict{{"value", std::numeric_limits<int64_t>::max()}})}}},
      {"every line",
       [](BattleUnit& u) {
         // Fractions are cut and not rounded: 30.5 gives 30 and 4.99 gives 4.
         u.damage_dealt = 30.5, u.healing_done = 8, u.shield_granted = 4.99;
         u.burn_inflicted = 3, u.poison_inflicted = 2, u.shock_inflicted = 1, u.trigger_count = 9;
       },
       {{L::DAMAGE, tr("recap.damage", Dict{{"value", 30}})},
        {L::HEAL, tr("recap.heal", Dict{{"value", 8}})},
        {L::SHIELD, tr("recap.shield", Dict{{"value", 4}})},
        {L::BURN, tr("recap.inflict_debuff", Dict{{"amount", 3}, {"status", tr("monster.stat.burn")}})},
        {L::POISON, tr("recap.inflict_debuff", Dict{{"amount", 2}, {"status", tr("monster.stat.poison")}})},
        {L::SHOCK, tr("recap.inflict_debuff", Dict{{"amount", 1}, {"status", tr("monster.stat.shock")}})},
        {L::TRIGGERS, tr("recap.triggers", Dict{{"value", 9}})}}},
  };
  // Indexed by Line value, so a new or reordered line needs its colour at the same place here.
  const char* colours[] = {"#ef426b", "#578ac9", "#a47c41", "#ed6b3a", "#7b57a1", "#e7c61c", "#79aed0"};
  // One cell serves all rows, so populate must also hide lines and replace texts left by the unit
  // before.
  auto* cell = _h->root().add_child(BattleStatsEntry::create());
  for (const Case& c : cases) {
    BattleUnitRef u = unit(0, 0);
    c.totals(*u);
    cell->populate(u.get());
    std::vector<std::pair<L, std::string>> shown;
    for (int i = 0; i < L::LINE_COUNT; ++i) {
      Label& label = cell->line(static_cast<L>(i));
      if (!label.visible()) continue;
      shown.emplace_back(static_cast<L>(i), label.text());
      EXPECT_EQ(label.get_theme_color("font_color"), Color::from_hex(colours[i])) << c.what << " " << i;
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_TRUE(cell->picture().visible());
    EXPECT_EQ(cell->picture().texture(), "bwtest/bw_species_0.png");
  }
  // The rows build their expected texts with tr as well, so an unfilled placeholder would match on
  // both sides. This literal catches that.
  EXPECT_EQ(tr("recap.damage", Dict{{"value", 12}}), "Damage: 12") << "the named placeholder is filled";
  // Comes right after the row that showed all the lines, so a null unit has to clear a full cell.
  cell->populate(nullptr);
  EXPECT_FALSE(cell->picture().visible());
  for (int i = 0; i < L::LINE_COUNT; ++i) EXPECT_FALSE(cell->line(static_cast<L>(i)).visible()) << i;
}

// Translated text is never treated as a printf format: {value} is filled with 7, and %s, %n and %d
// come out as plain characters.
TEST_F(RecapTest, ATranslationWithPrintfDirectivesShowsThemAsTheyStand) {
  Translation::instance().add_table("de", Dict{{"recap.damage", "Schaden %s%n%d {value}"}});
  Translation::instance().set_locale("de");
  BattleUnitRef u = unit(0, 0);
  u->damage_dealt = 7;
  const auto lines = BattleStatsEntry::recap_lines(*u);
  // The translation instance is shared, so English is restored before the check. That is early
  // enough, because recap_lines has already stored the finished text.
  Translation::instance().set_locale("en");
  EXPECT_EQ(lines[BattleStatsEntry::DAMAGE].text, "Schaden %s%n%d 7");
}

// Cells run backwards through the slots: with six cells, slot s lands in cell 5 - s, so slot 0 is
// last and slot 4 is cell 1. The enemy grid follows the same rule, putting slot 2 in cell 3.
TEST_F(RecapTest, GridsShowTheBoardReversedAndTeamsApart) {
  auto* panel = _h->root().add_child(BattleStatsPanel::create());
  // The second number is the slot, and a third of 1 puts the unit in the enemy grid. Two enemies
  // share slot 2, and slot 9 lies beyond the six cells.
  const BattleUnitRef p0 = unit(0, 0), p4 = unit(0, 4), e2 = unit(1, 2, 1), e2_later = unit(2, 2, 1), stray = unit(0, 9);
  // Null and out-of-range units are skipped without moving the others, and of two units in one
  // slot the later in the list is kept.
  panel->populate({p0, p4, e2, nullptr, e2_later, stray});
  const auto mine = panel->cells(panel->player_grid());
  const auto theirs = panel->cells(panel->enemy_grid());
  // Asserted, because the loop below indexes both grids up to 5.
  ASSERT_EQ(mine.size(), 6u);
  ASSERT_EQ(theirs.size(), 6u);
  const std::vector<const BattleUnit*> expected_mine = {nullptr, p4.get(), nullptr, nullptr, nullptr, p0.get()};
  const std::vector<const BattleUnit*> expected_theirs = {nullptr, nullptr, nullptr, e2_later.get(), nullptr, nullptr};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(mine[i]->unit(), expected_mine[i]) << i;
    EXPECT_EQ(theirs[i]->unit(), expected_theirs[i]) << i;
    EXPECT_EQ(mine[i]->picture().visible(), expected_mine[i] != nullptr) << i;
  }
  // More cells than slots: the scene's choice; slot order still reads backwards.
  panel->set_cells_per_team(8);
  panel->populate({p0});
  // With eight cells slot 0 is still in the last one, so the reversal follows the cell count and
  // is not fixed at 5.
  EXPECT_EQ(panel->cells(panel->player_grid()).back()->unit(), p0.get());
}

// The panel merely asks: close_requested is emitted and the panel stays open until hide_panel is
// called, which is why several asks in a row can be counted here. Asks are dropped while it is
// hidden or playing its closing animation.
TEST_F(RecapTest, BackdropAsksToCloseOnlyWhileOpenAndNotClosing) {
  auto* panel = _h->root().add_child(BattleStatsPanel::create());
  _h->step();
  EXPECT_FALSE(panel->visible()) << "hidden when it enters";
  int asks = 0;
  // The handler holds a reference to asks, and the connection is scoped to this test, as the
  // counter is.
  ScopedConnection watch = panel->close_requested.connect([&] { ++asks; });
  // Near the left edge and low down, outside the panel's content.
  const Vec2 backdrop{4, 354};
  _h->click(backdrop);
  EXPECT_EQ(asks, 0) << "a hidden panel's backdrop";
  panel->show_panel();
  run_for(0.3);
  // The close button ends the header row, beside the title, in reach of a thumb.
  const Rect2 close = panel->close_button().global_rect();
  EXPECT_LT(close.size.x, 120.0);
  EXPECT_GT(close.position.x, 500.0);
  EXPECT_LT(close.position.y, 30.0);
  _h->click(backdrop);
  EXPECT_EQ(asks, 1);
  // Press and release together must count as one ask, not two.
  _h->send(InputEvent::touch(0, true, backdrop));
  _h->send(InputEvent::touch(0, false, backdrop));
  EXPECT_EQ(asks, 2) << "a touch asks too";
  panel->close_button().pressed.emit();
  EXPECT_EQ(asks, 3);
  bool hidden = false;
  // The panel and the flag are passed as parameters because a coroutine keeps its parameters in
  // its own frame. Captures would live in this temporary lambda, which is gone before hide_panel
  // finishes.
  [](BattleStatsPanel* p, bool& out) -> Task<> {
    co_await p->hide_panel();
    out = true;
  }(panel, hidden)
                                .detach();
  // Already true without a frame having run, so input is refused from the moment hiding starts.
  EXPECT_TRUE(panel->is_closing());
  _h->click(backdrop);
  // The button's signal is emitted directly, so the panel itself has to refuse it, whatever the
  // pointer can reach.
  panel->close_button().pressed.emit();
  EXPECT_EQ(asks, 3) << "nothing while \"hide\" plays";
  bool second = false;
  [](BattleStatsPanel* p, bool& out) -> Task<> {
    co_await p->hide_panel();
    out = true;
  }(panel, second)
                                .detach();
  // No time has passed since the call, so the second caller did not wait for the animation that is
  // still playing.
  EXPECT_TRUE(second) << "a second hide returns at once";
  // Lets the first hide finish; its waiting coroutine then resumes and sets the flag.
  run_for(0.3);
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(panel->visible());
  EXPECT_FALSE(panel->is_closing());
  _h->click(backdrop);
  EXPECT_EQ(asks, 3);
}

// Positive steps scroll down and negative ones up, 80 px at a time, stopping at 0.
TEST_F(RecapTest, ScrollMovesInStepsOfEightyPixels) {
  auto* panel = _h->root().add_child(BattleStatsPanel::create());
  // Twelve cells per team make the content taller than the view; otherwise there would be nothing
  // to scroll.
  panel->set_cells_per_team(12);
  panel->show_panel();
  run_for(0.3);
  panel->scroll_step(1);
  _h->step();
  EXPECT_EQ(panel->scroll().scroll_vertical(), 80);
  // Two opposite steps within one frame cancel out, so the position stays at 80.
  panel->scroll_step(1);
  panel->scroll_step(-1);
  _h->step();
  EXPECT_EQ(panel->scroll().scroll_vertical(), 80);
  // From 80, two steps up would reach -80; the position is held at 0.
  panel->scroll_step(-1);
  panel->scroll_step(-1);
  _h->step();
  EXPECT_EQ(panel->scroll().scroll_vertical(), 0) << "never above the top";
}

}  // namespace
}  // namespace kelvari::battletest
