// The small shop nodes: what the drop zones take and where a finger hits the
// sell zone, the drag picture's lift, the gold and health tooltips, the lives
// rows, the background's tiling and the click mark.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/shop/shop_fixture.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/records/glossary.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari::shoptest {
namespace {

using ShopWidgetTest = ShopTest;

// The table runs both zones' static accepts on the same payloads, so a drag that one zone takes is
// also shown to be refused by the other. The second half then calls drop_data on real zones and
// checks which signal each one sends.
TEST_F(ShopWidgetTest, TheZonesTakeOnlyTheirOwnDrags) {
  struct Case {
    const char* what;
    Dict data;
    bool buy;
    bool sell;
  };
  // The second row leaves out is_monster and is still taken by the buy zone, so a missing flag
  // counts as false. The creature offer carries the flag as true and is refused by both zones.
  const Case cases[] = {
      {"item offer", shop_purchase_drag_payload(4, false, 4), true, false},
      {"item offer without is_monster", Dict{{"type", "shop_purchase"}, {"index", 4}}, true, false},
      {"creature offer", shop_purchase_drag_payload(1, true, 3), false, false},
      {"board creature", monster_drag_payload("bench", 2, 5), false, true},
      {"not a dictionary", Dict("monster"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BuyZone::accepts(c.data), c.buy);
    EXPECT_EQ(SellZone::accepts(c.data), c.sell);
  }
  // Both signals write into one list, so a single comparison at the end checks the order, the
  // arguments and that nothing extra was sent.
  std::vector<std::string> heard;
  ConnectionSet cs;
  cs += _bus->shop_purchase_requested.connect([&](int i) { heard.push_back("buy " + std::to_string(i)); });
  BuyZone buy;
  SellZone sell;
  cs += sell.sell_requested.connect(
      [&](const std::string& z, int i) { heard.push_back("sell " + z + " " + std::to_string(i)); });
  buy.drop_data({}, shop_purchase_drag_payload(4, false, 4));
  sell.drop_data({}, monster_drag_payload("bench", 2, 5));
  _run->is_curated_run = true;  // before its merge pair: selling is held back
  EXPECT_FALSE(SellZone::accepts(monster_drag_payload("team", 0, 5)));
  // The drop is made although accepts has just refused the same payload. The list below has no
  // "sell team 0", so drop_data has to apply the refusal itself and not rely on the caller having
  // asked first.
  sell.drop_data({}, monster_drag_payload("team", 0, 5));
  EXPECT_EQ(heard, (std::vector<std::string>{"buy 4", "sell bench 2"}));
}

// In touch mode the hit area grows beyond the zone's 50 px height: 2 px upwards and down to the
// bottom of the screen.
TEST_F(ShopWidgetTest, AFingerHitsTheSellZoneFromJustAboveItToTheScreensEdge) {
  set_touch(true);
  // The zone sits inside a moved container, so its own position is not where it stands on screen.
  auto* parent = _h->root().make_child<Control>();
  parent->set_position({40, 200});
  auto* zone = parent->make_child<SellZone>();
  zone->set_rect({{10, 40}, {200, 50}});
  _h->step();
  ASSERT_DOUBLE_EQ(zone->global_position().y, 240);
  struct Case {
    double y;  // in the zone's own coordinates
    bool hit;
  };
  // The zone's top stands at screen y 200 + 40 = 240, so local 119 is screen y 359 and still hits,
  // while local 120 is 360 and misses. Using the zone's own position of 40 instead would put that
  // limit 200 px too low.
  const Case cases[] = {{-1, true}, {-2, true}, {-3, false}, {0, true}, {49, true}, {80, true}, {119, true}, {120, false}};
  for (const Case& c : cases) EXPECT_EQ(zone->has_point({100, c.y}), c.hit) << c.y;
  // The zone is 200 px wide and x counts from 0, so 200 is the first column outside it.
  EXPECT_FALSE(zone->has_point({200, 10})) << "the width stays the zone's own";
  // No step runs between the switch and the checks, so has_point has to read the touch mode on
  // each call. Both points lie inside the touch area tested above but outside the rectangle's 0 to
  // 50.
  set_touch(false);
  EXPECT_FALSE(zone->has_point({100, -1})) << "the mouse hits the zone's rectangle only";
  EXPECT_FALSE(zone->has_point({100, 60}));
}

TEST_F(ShopWidgetTest, ALiftedPictureComesDownOverTheLastLiftAboveTheFadeLine) {
  struct Case {
    double y;
    double lift;
  };
  // With a lift of 56 and a height of 360, the expected values follow 288 - y, held between 0 and
  // 56: y 232 gives the full 56, 260 gives 28, and from 288 downwards nothing is left.
  const Case cases[] = {{100, 56}, {232, 56}, {260, 28}, {288, 0}, {340, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DragPreview::lift_at(56, c.y, 360), c.lift) << c.y;
  EXPECT_DOUBLE_EQ(DragPreview::lift_at(0, 100, 360), 0);
  DragPreview preview;
  // The preview is a plain local outside the scene tree and no frame is stepped, so refresh itself
  // has to start the pop.
  preview.refresh("shoptest/item.png", 56, nullptr);
  EXPECT_EQ(preview.grab_play_count(), 1) << "the pick-up pop plays";
}

TEST_F(ShopWidgetTest, TheGoldTooltipWaitsAndGivesUpWhenOutdated) {
  auto* gold = _h->root().make_child<ShopGoldUI>();
  gold->set_rect({{300, 10}, {60, 20}});
  _h->step();
  const Vec2 on = gold->global_rect().center();
  const Vec2 off{10, 300};
  struct Case {
    const char* what;
    std::function<void()> during;
    bool shown;
  };
  // Each case acts 3 frames after the pointer arrives and looks 15 frames later. The delay
  // therefore has to be longer than 3 frames and over by frame 18. In the drag case the pointer
  // stays on the gold, so a drag must cancel the wait and not merely pause it.
  const Case cases[] = {
      {"rested", [] {}, true},
      {"left within the delay", [&] { _h->send(InputEvent::mouse_motion(off, {1, 0})); }, false},
      {"a drag started and ended within the delay",
       [&] {
         _bus->drag_started.emit(monster_drag_payload("team", 0, 1));
         _bus->drag_ended.emit();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moving off first makes the next motion a fresh arrival, and the step lets a tooltip left by
    // the case before go away.
    _h->send(InputEvent::mouse_motion(off, {1, 0}));
    _h->step();
    _h->send(InputEvent::mouse_motion(on, {1, 0}));
    _h->step(3);
    c.during();
    _h->step(15);
    EXPECT_EQ(gold->tooltip().visible(), c.shown);
  }
  // This part comes last because the rested case needs the run. The 20 frames exceed the 18 after
  // which that case shows its tooltip, so a hidden tooltip here is not just one still waiting.
  _rm->set_data(nullptr);
  _h->send(InputEvent::mouse_motion(off, {1, 0}));
  _h->send(InputEvent::mouse_motion(on, {1, 0}));
  _h->step(20);
  EXPECT_FALSE(gold->tooltip().visible()) << "no run, no income to tell";
}

TEST_F(ShopWidgetTest, TheIncomeTooltipTellsTheNextRoundsBase) {
  // The template is set here so that the text holds bare numbers and the check does not hang on
  // shipped wording.
  Translation::instance().add_table("en", Dict{{"ui.tooltip.gold_income", "{base} + {bonus} = {total}"}});
  struct Case {
    int round;
    int base;
  };
  for (const Case& c : {Case{15, 105}, Case{2, 40}}) {
    // The manager's prediction and the tooltip text both follow from current_round, so each case
    // checks that they agree on the same base.
    _run->current_round = c.round;
    EXPECT_EQ(_rm->predicted_base_income(), c.base);
    EXPECT_NE(ShopGoldUI::income_text().find(Glossary::gold_text(c.base)), std::string::npos) << c.round;
  }
}

TEST_F(ShopWidgetTest, TheHealthTooltipIsRebuiltInTheNewLanguage) {
  Translation& t = Translation::instance();
  // Each language puts its own code in front of the same placeholders, which makes the language of
  // the built text visible.
  t.add_table("en", Dict{{"ui.tooltip.hp_gain", "EN {amount}"}, {"ui.tooltip.hp_calculation", "EN {total_hp}"}});
  t.add_table("de", Dict{{"ui.tooltip.hp_gain", "DE {amount}"}, {"ui.tooltip.hp_calculation", "DE {total_hp}"}});
  t.set_locale("en");
  auto* hp = _h->root().make_child<ShopHPUI>();
  _h->step();
  hp->update(_run);
  EXPECT_EQ(hp->hp_label().text(), std::to_string(_run->player_hp()));
  const std::string green = "[color=" + std::string(Glossary::COLOR_HP) + "]";
  EXPECT_EQ(hp->tooltip_label().text(), "EN " + green + "300[/color]\nEN " + green +
                                            std::to_string(_run->player_hp()) + "[/color]");
  // There is no second update and no step after the switch, so the label has to rebuild itself
  // when the locale changes, using the run it was given earlier.
  t.set_locale("de");
  EXPECT_EQ(hp->tooltip_label().text().substr(0, 3), "DE ");
  // Translation is one shared instance, so the locale is put back for whatever runs next.
  t.set_locale("en");
}

TEST_F(ShopWidgetTest, TheLivesRowsTellTheCostOfADefeatByDay) {
  Translation::instance().add_table("en", Dict{{"ui.tooltip.life_loss_calc", "{day_count}: {life_loss}"}});
  const std::string rows = LivesTooltipLabel::rows_text();
  // The space in "5+ " belongs to the text and gives it the same three characters as the other two
  // day ranges.
  for (const char* days : {"1-2", "3-4", "5+ "}) EXPECT_NE(rows.find(days), std::string::npos) << days;
  EXPECT_NE(rows.find(Glossary::get_lives_count_text(3)), std::string::npos);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
}

TEST_F(ShopWidgetTest, TheBackgroundTellsTheShaderItsAtlasAndTiling) {
  auto* bg = _h->root().make_child<ShopBackground>();
  bg->set_rect({{}, {640, 360}});
  _h->step();
  bg->update_tiling();
  const Variant& tiling = bg->material()->param("tiling");
  // An ASSERT, because the lines below index into the value.
  ASSERT_TRUE(tiling.is_array());
  // The atlas is 256 px wide and has 4 frames across, so a frame is 64 px. The 640 by 360 area
  // then holds 640 / 64 = 10 tiles across and 360 / 64 = 5.625 down.
  EXPECT_DOUBLE_EQ(tiling[0].get<double>(), 10.0);  // 64 px frames of the 256 px atlas
  EXPECT_DOUBLE_EQ(tiling[1].get<double>(), 5.625);
  EXPECT_EQ(bg->material()->param("h_frames").get<int64_t>(), 4);
  EXPECT_EQ(bg->material()->param("v_frames").get<int64_t>(), 1);
}

TEST_F(ShopWidgetTest, AClickLeavesAMarkOnlyWithinThirtyPixelsOfItsPress) {
  auto* handler = _h->root().make_child<ShopInputHandler>();
  _h->step();
  struct Case {
    double travel;
    int marks;
  };
  // A running total, because effects_made counts over the handler's whole life. The limit is
  // inclusive: 30 px still leaves a mark and 31 does not.
  int made = 0;
  for (const Case& c : {Case{0, 1}, Case{30, 1}, Case{31, 0}}) {
    handler->observe(InputEvent::mouse_button(MouseButton::LEFT, true, {100, 100}));
    handler->observe(InputEvent::mouse_button(MouseButton::LEFT, false, {100 + c.travel, 100}));
    made += c.marks;
    EXPECT_EQ(handler->effects_made(), made) << c.travel;
  }
  // The press of the 31 px case was used up by its own release, although that made no mark. If it
  // were kept, this release at the same spot would wrongly count as a click.
  handler->observe(InputEvent::mouse_button(MouseButton::LEFT, false, {100, 100}));
  EXPECT_EQ(handler->effects_made(), made) << "a release without its press";
  // No frame has been stepped since the clicks, so the marks of the 0 px and 30 px cases are both
  // still children of the handler.
  EXPECT_EQ(handler->child_count(), 2u);
  _h->step(30);
  EXPECT_EQ(handler->child_count(), 0u) << "each mark frees itself after playing";
}

}  // namespace
}  // namespace kelvari::shoptest
