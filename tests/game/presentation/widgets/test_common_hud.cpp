// The health bar's strip, stat chips and rows, the shop rank's odds and the
// life icons.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/run/run_data.h"
#include "game/run/run_vitals.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Checks the HUD widgets through the rectangles, label texts and child nodes they produce once
// values are set. full_bar gives the health bar tests a full bar whose 100 px fill starts at ox,
// so one percent of health is one pixel, and damage shows as a strip between the new fill edge and
// the old one. Formatting, row and icon rules are static functions checked with tables, while the
// widgets live in a harness, since draining, tooltips and the freeing of nodes need frames to
// pass. Translation is a shared instance, so tests that read translated text set its tables and
// locale first.
HealthBar* full_bar(testkit::ScreenHarness& h, double ox = 0) {
  auto* bar = h.root().make_child<HealthBar>();
  bar->set_size({ox + 100, 10});
  bar->set_fill("", {ox, 2}, {100, 6});
  bar->set_values(100, 100);
  return bar;
}

// The strip starts 1 px before the fill edge and reaches the old edge: a hit from 100 to 50 gives
// x 49 and width 51. The ratio is held between 0 and 1, so 250 of 100 gives x 99 and -40 gives 0.
// On an empty bar the start is held at the fill's own left edge: with an offset of 10 it is 10,
// not 9.
TEST(HealthBarStrip, HitsHealsAndOddMaximums) {
  const struct {
    const char* name;
    double ox;
    std::vector<std::pair<double, double>> before;  // set_values calls, strip drained after each
    double v, m;
    double strip_x, strip_w;
  } cases[] = {
      {"hit from full", 0, {}, 50, 100, 49, 51},
      {"heal on a bar without strip", 0, {{50, 100}}, 90, 100, 89, 0},
      {"no maximum: ratio 0", 0, {}, 5, 0, 0, 100},
      {"fill offset keeps the start", 10, {}, 0, 100, 10, 100},
      {"a value above the maximum stays inside the picture", 0, {{50, 100}}, 250, 100, 99, 0},
      {"a negative value is an empty bar", 0, {}, -40, 100, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScreenHarness h;
    HealthBar* bar = full_bar(h, c.ox);
    for (auto [v, m] : c.before) {
      bar->set_values(v, m);
      // 600 frames are 10 s, enough at 25 px a second to drain a full 100 px strip, so the next
      // call starts without one.
      h.step(600);
    }
    bar->set_values(c.v, c.m);
    EXPECT_NEAR(bar->damage_rect().position.x, c.strip_x, 1e-9);
    EXPECT_NEAR(bar->damage_rect().size.x, c.strip_w, 1e-9);
    // Neither strip nor fill may pass the picture's right end, whatever the values; the tolerance
    // only covers floating-point rounding.
    EXPECT_LE(bar->damage_rect().position.x + bar->damage_rect().size.x, c.ox + 100 + 1e-9);
    EXPECT_LE(bar->fill_edge(), c.ox + 100 + 1e-9);
    EXPECT_DOUBLE_EQ(bar->damage_rect().position.y, 2);
    EXPECT_DOUBLE_EQ(bar->damage_rect().size.y, 6);
  }
}

TEST(HealthBarStrip, DrainsAt25PixelsASecondAndASecondHitExtendsIt) {
  testkit::ScreenHarness h2;
  HealthBar* bar = full_bar(h2);
  bar->set_values(50, 100);
  // The strip starts 51 px wide and 2 s take off 50. By 2.05 s the drain would be 51.25 px, so the
  // width has to stop at 0 instead of going negative, and the strip node hides.
  h2.step(120, 1.0 / 60);  // 2.0 s: 1 px left
  EXPECT_NEAR(bar->damage_rect().size.x, 1, 1e-6);
  EXPECT_TRUE(bar->strip().visible());
  h2.step(3, 1.0 / 60);  // 2.05 s
  EXPECT_DOUBLE_EQ(bar->damage_rect().size.x, 0);
  EXPECT_FALSE(bar->strip().visible());

  // A second hit while a strip shows reaches back to the older strip's end.
  bar->set_values(100, 100);
  bar->set_values(80, 100);
  h2.step(24, 1.0 / 60);  // 10 px drained: the strip ends at 90
  bar->set_values(40, 100);
  // The hit to 80 left a strip from 79 to 100, since drained from the right to 90. The new one
  // starts at 40 - 1 = 39 and keeps that end; measured from the previous health alone it would
  // stop at 80.
  EXPECT_NEAR(bar->damage_rect().position.x, 39, 1e-9);
  EXPECT_NEAR(bar->damage_rect().position.x + bar->damage_rect().size.x, 90, 1e-6);
}

TEST(StatChips, FormatAmountTable) {
  // Amounts below 10000 are written in full, and so are negative ones of any size here. The unit
  // is chosen after rounding: 999499 is 999K, but 999500 would round to 1000K and becomes 1.0M.
  // Millions keep one decimal until they round to 10, so 9950000 is 10M and not 10.0M.
  const std::pair<long long, const char*> cases[] = {
      {9999, "9999"},   {10000, "10K"},      {12345, "12K"}, {999499, "999K"}, {999500, "1.0M"}, {1234567, "1.2M"},
      {9950000, "10M"}, {123456789, "123M"}, {-5, "-5"},     {0, "0"},         {25000, "25K"},   {-250000, "-250000"},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(StatLabel::format_amount(amount), text) << amount;
}

TEST(StatChips, CastCountAndFramesAndTruncation) {
  testkit::ScreenHarness h;
  auto* chip = h.root().make_child<StatLabel>();
  chip->update_label(Stat::CAST_CT, 3);
  EXPECT_EQ(chip->text_label().text(), "x3");
  EXPECT_EQ(chip->frame().texture(), "art/ui/stats/cast_ct.png");
  chip->update_label(Stat::DAMAGE, 25000.9);
  EXPECT_EQ(chip->text_label().text(), "25K");
  EXPECT_EQ(chip->frame().texture(), "art/ui/stats/damage.png");
  // The fraction is cut towards zero; rounding or flooring -5.7 would give -6.
  chip->update_label(Stat::HEAL, -5.7);
  EXPECT_EQ(chip->text_label().text(), "-5");
  // A stat without a frame keeps the last one.
  chip->update_label(Stat::COOLDOWN, 2);
  EXPECT_EQ(chip->frame().texture(), "art/ui/stats/heal.png");
}

TEST(StatRows, RemainderOnTopAndFullRowsBelow) {
  const std::pair<int, std::vector<int>> cases[] = {{0, {}},     {1, {1}},    {4, {4}},      {5, {1, 4}},
                                                    {7, {3, 4}}, {8, {4, 4}}, {9, {1, 4, 4}}};
  // A full row holds 4 and the remainder comes first: 9 gives 1, 4, 4. A multiple of 4 has no
  // short row, and 0 gives no rows at all.
  for (const auto& [n, rows] : cases) EXPECT_EQ(StatsDisplay::row_sizes(n), rows) << n;
}

TEST(StatRows, FiltersSortsAndPutsTheCastCountLast) {
  StatMap stats;
  stats.set(Stat::CAST_CT, 3);
  stats.set(Stat::SHOCK, 2);
  stats.set(Stat::DAMAGE, 10);
  stats.set(Stat::COOLDOWN, 4);
  stats.set(Stat::DAMAGE_MULTIPLIER, 2);
  stats.set(Stat::HEAL, 0);
  stats.set(std::string(Stat::BONUS_SELL_VALUE), 5);
  stats.set(Stat::SHIELD, -5);
  // The zero heal, the cooldown, the multiplier and the string-keyed stat drop out. The negative
  // shield stays, so the filter must test for zero and not for a positive value. The cast count
  // ends up last though it was set first.
  const auto shown = StatsDisplay::shown_stats(stats);
  const std::vector<std::pair<int, double>> expected = {
      {Stat::DAMAGE, 10}, {Stat::SHIELD, -5}, {Stat::SHOCK, 2}, {Stat::CAST_CT, 3}};
  EXPECT_EQ(shown, expected);
  StatMap single;
  single.set(Stat::CAST_CT, 1);
  EXPECT_TRUE(StatsDisplay::shown_stats(single).empty()) << "a cast count of 1 shows no chip";

  testkit::ScreenHarness h;
  auto* display = h.root().make_child<StatsDisplay>();
  StatMap five;
  for (int s : {Stat::DAMAGE, Stat::HEAL, Stat::SHIELD, Stat::BURN, Stat::POISON}) five.set(s, 1);
  display->update(five);
  auto rows = display->rows();
  // This has to end the test on failure, because the next lines index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->child_count(), 1u);
  EXPECT_EQ(rows[1]->child_count(), 4u);
  display->clear();
  EXPECT_TRUE(display->rows().empty()) << "hidden at once";
  EXPECT_EQ(display->child_count(), 2u) << "freed only at the end of the frame";
  h.step();
  EXPECT_EQ(display->child_count(), 0u);
}

TEST(ShopRank, RestingOnAShareNamesItsRarity) {
  testkit::ScreenHarness h;
  Translation::instance().add_table("en", Dict{{"rarity.rare", "Rare"}});
  Translation::instance().set_locale("en");
  auto* ui = h.root().make_child<ShopRankUI>();
  ui->set_position({100, 100});
  ui->update(3, {{1, 70}, {2, 25}, {3, 5}});
  h.step(2);
  const Rect2 share = ui->tier_label(3).global_rect();
  h.send(InputEvent::mouse_motion(share.position + share.size * 0.5, {1, 1}));
  // The delay is in seconds, hence the 60 frames for each; the cast drops any fraction, which the
  // 2 extra frames make up for.
  h.step(static_cast<int>(h.gui().tooltip_delay * 60) + 2);
  const Control* tip = h.gui().tooltip();
  ASSERT_NE(tip, nullptr) << "the bare percentage says nothing of its tier without it";
  // The tooltip's text sits in a child Label. The loop keeps the last one found, and with none the
  // string stays empty and the check fails.
  std::string shown;
  for (const Node* n : tip->children())
    if (const auto* l = dynamic_cast<const Label*>(n)) shown = l->text();
  EXPECT_EQ(shown, "Rare");
}

TEST(ShopRank, PercentagesRanksAndLanguage) {
  testkit::ScreenHarness h;
  Translation::instance().add_table("en", Dict{{"ui.shop_rank.label", "Rank {rank}"}, {"ui.shop_rank.max", "Max"}});
  Translation::instance().add_table("fr", Dict{{"ui.shop_rank.label", "Rang {rank}"}});
  Translation::instance().set_locale("en");
  auto* ui = h.root().make_child<ShopRankUI>();
  // A share is the tier's weight over the sum of weights, rounded: 1 of 3 gives 33% and 2 of 3
  // gives 67%. Tier 3 has no entry and reads 0%.
  ui->update(13, {{1, 1}, {2, 2}});
  EXPECT_EQ(ui->rank_label().displayed_text(), "Rank 13");
  EXPECT_EQ(ui->tier_label(1).text(), "33%");
  EXPECT_EQ(ui->tier_label(2).text(), "67%");
  EXPECT_EQ(ui->tier_label(3).text(), "0%");

  // The weights sum to 0, and the labels must still read 0% and not the result of a division by
  // zero. Rank 14 also swaps the number for the maximum text, which rank 13 does not.
  ui->update(14, {{1, 0}, {2, 0}});
  EXPECT_EQ(ui->rank_label().displayed_text(), "Max");
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(ui->tier_label(t).text(), "0%");

  // A sixth tier lowers the five shares without a label of its own; 1/8 = 12.5 rounds up.
  ui->update(3, {{1, 1}, {2, 1}, {6, 6}});
  EXPECT_EQ(ui->tier_label(1).text(), "13%");
  EXPECT_EQ(ui->tier_label(2).text(), "13%");

  // No update call follows the switch: the label has to keep its rank and translate itself again.
  Translation::instance().set_locale("fr");
  EXPECT_EQ(ui->rank_label().displayed_text(), "Rang 3");
  Translation::instance().set_locale("en");
  EXPECT_EQ(ui->rank_label().displayed_text(), "Rank 3");
}

TEST(LifeIcons, RunAndSummaryDisagreeOnlyWhenTheLastLifeWentAfterTheSecondChance) {
  const struct {
    bool used;
    int lives;
    const char* run;
    const char* summary;
  } cases[] = {
      {false, 3, LivesIcons::LIFE_ICON, LivesIcons::LIFE_ICON},
      {true, 2, LivesIcons::SECOND_CHANCE_ICON, LivesIcons::SECOND_CHANCE_ICON},
      {true, 0, LivesIcons::SECOND_CHANCE_ICON, LivesIcons::LIFE_ICON},
  };
  // In these cases the run icon follows the used flag alone, while the summary also wants a life
  // left. With the chance used and 0 lives the two therefore differ.
  for (const auto& c : cases) {
    auto run = std::make_shared<RunData>();
    run->vitals().has_used_second_chance = c.used;
    run->vitals().lives = c.lives;
    EXPECT_EQ(LivesIcons::for_run(run.get()), c.run);
    EXPECT_EQ(LivesIcons::for_run_summary(run.get()), c.summary);
  }
  // Without a run there is no flag to read, and the ordinary life icon is the fallback.
  EXPECT_EQ(LivesIcons::for_run(nullptr), LivesIcons::LIFE_ICON);
}

TEST(QuitPromptFlow, ConfirmEmitsThenHidesAndCancelOnlyHides) {
  testkit::ScreenHarness h;
  auto* prompt = h.root().make_child<QuitPrompt>();
  EXPECT_EQ(prompt->message_label().text(), "ui.quit_confirmation");
  int quits = 0;
  bool visible_when_emitted = false;
  // Visibility is recorded during the emission, because a check afterwards could not tell whether
  // the prompt hid before or after its listeners ran.
  prompt->confirmed_quit.connect([&] {
    ++quits;
    visible_when_emitted = prompt->visible();
  });
  prompt->play_show_animation();
  prompt->confirm_button->activate();
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(visible_when_emitted);
  EXPECT_FALSE(prompt->visible());
  // Confirming hid the prompt, so it is shown again; the count staying at 1 proves that cancelling
  // emits nothing.
  prompt->play_show_animation();
  prompt->cancel_button->activate();
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(prompt->visible());
  prompt->set_message_key("ui.endless.confirm");
  EXPECT_EQ(prompt->message_label().text(), "ui.endless.confirm");
}

}  // namespace
}  // namespace kelvari
