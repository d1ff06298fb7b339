// The three overlays of a creature's picture: the shimmer's shader parameters
// for paint, chef fire and a granted type; the protect and silence badge with
// its cycle on the tree's monotonic clock; and the counter badge with the
// armed buy charges it falls back to.

#include <gtest/gtest.h>

#include "engine/scene/value.h"
#include "game/presentation/board/monster_overlays.h"
#include "game/presentation/board/visual_fixture.h"

namespace kelvari::visualtest {

namespace {

// Material parameters hold colours in this dictionary form, so expected colours are converted to
// it before comparing.
Dict colour(const Color& c) { return value_to_dict(Value(c)); }

class OverlayTest : public VisualTest {};

}  // namespace

TEST_F(OverlayTest, TheShimmerPaintsBurnsAndBordersByTheCreature) {
  // Border colours are read from the type database and not written out, so a change to a type's
  // colour does not break the cases.
  const Color fire = _db->get_type_by_id("fire")->text_color;
  const Color water = _db->get_type_by_id("water")->text_color;
  // The expected shader values next to the creature traits that cause them. Paint rules out both
  // the fire and the pulse, fire rules out the pulse, and the border follows the granted type in
  // every combination.
  struct Case {
    const char* name;
    bool painted, chef;
    const char* granted;
    double paint, shimmer, pulse;
    Color border;
    bool noise;
  } cases[] = {
      {"painted and chef-tagged: paint only", true, true, "", 1, 0, 0, {0, 0, 0, 0}, false},
      {"chef-tagged with a granted type: fire, a still border", false, true, "water", 0, 1, 0, water, true},
      {"plain with a granted type: a pulsing border", false, false, "fire", 0, 0, 1, fire, false},
      {"painted with a granted type: the border stays, still", true, false, "water", 1, 0, 0, water, false},
      {"a granted type the database does not know: no border", false, false, "lava", 0, 0, 0, {0, 0, 0, 0}, false},
      {"plain", false, false, "", 0, 0, 0, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonsterRef m = creature(SECOND);
    // The extra type "all" is what turns the paint on; the granted type is stored separately and
    // drives the border.
    if (c.painted) m->add_extra_type("all");
    if (c.chef) m->blackboard[std::string(MonsterInstance::CHEF_TYPE_TAG_KEY)] = true;
    // An empty string means no granted type, and its first character is the terminator, so the
    // call is skipped.
    if (*c.granted) m->add_granted_type(c.granted);
    Material material{MonsterShimmer::SHADER};
    MonsterShimmer::apply(&material, m.get());
    EXPECT_EQ(to_real(material.param("rainbow_paint")), c.paint);
    EXPECT_EQ(to_real(material.param("fire_shimmer")), c.shimmer);
    EXPECT_EQ(to_real(material.param("type_pulse")), c.pulse);
    EXPECT_EQ(material.param("type_border_color"), colour(c.border));
    // The noise textures are set just for the fire effect; in the other cases the parameters must
    // still be null.
    EXPECT_EQ(!material.param("fire_noise_a").is_null(), c.noise);
    EXPECT_EQ(!material.param("fire_noise_b").is_null(), c.noise);
    if (c.noise) {
      EXPECT_EQ(to_str(material.param("fire_noise_b")), MonsterShimmer::FIRE_NOISE_B);
    }
  }
}

TEST_F(OverlayTest, NoCreatureSwitchesEveryEffectOffAndAPlainMaterialIsLeftAlone) {
  MonsterRef m = creature(SECOND);
  m->add_extra_type("all");
  m->add_granted_type("fire");
  Material material{MonsterShimmer::SHADER};
  // Paint and border are switched on first, so the zeros checked after the null call prove that it
  // clears old values and that they are not just defaults.
  MonsterShimmer::apply(&material, m.get());
  MonsterShimmer::apply(&material, nullptr);
  EXPECT_EQ(to_real(material.param("rainbow_paint")), 0.0);
  EXPECT_EQ(to_real(material.param("fire_shimmer")), 0.0);
  EXPECT_EQ(to_real(material.param("type_pulse")), 0.0);
  EXPECT_EQ(material.param("type_border_color"), colour({0, 0, 0, 0}));

  Material plain;
  MonsterShimmer::apply(&plain, m.get());
  EXPECT_TRUE(plain.params.empty()) << "a material without a shader has no such parameters";
  // There is nothing to compare afterwards: the call simply has to return when there is no
  // material.
  MonsterShimmer::apply(nullptr, m.get());
}

// ---- Status badge ----

class StatusBadgeTest : public VisualTest {
 protected:
  void SetUp() override {
    VisualTest::SetUp();
    // The clock is replaced before the badge exists, so the first time it reads is already the
    // test's. The base SetUp() has to run first because it provides `_h`.
    _h->tree().set_ticks_source([this] { return _clock_us; });
    badge = _h->root().make_child<MonsterStatusIcons>();
    _h->step();
  }
  // One frame after the monotonic clock moved by `ms` (negative: it went back).
  void frame_after(int64_t ms) {
    // The sum is done in signed numbers so that a negative `ms` really moves back: -60'000 takes
    // 60,000,000 microseconds off the clock.
    _clock_us = static_cast<uint64_t>(static_cast<int64_t>(_clock_us) + ms * 1000);
    _h->step();
  }
  std::string shown_texture() const { return badge->icon().texture(); }

  // Starts at 1000 seconds, which leaves room to step back a minute without the unsigned value
  // wrapping round.
  uint64_t _clock_us = 1'000'000'000;
  MonsterStatusIcons* badge = nullptr;
};

TEST_F(StatusBadgeTest, TwoProtectAndASilenceAlternateEveryHalfSecondStartingWithProtect) {
  EXPECT_FALSE(badge->visible()) << "hidden until a status counts";
  // The counts are protect first, then silence.
  badge->refresh({2, 1});
  ASSERT_TRUE(badge->visible());
  // The battle's time scale does not move the cycle: only the clock does.
  _h->tree().set_time_scale(4.0);
  // The running totals are 0, 250, 499, 500, 800, 1000 and 1500 ms. The picture must still be
  // protect at 499 and change at exactly 500, then again at 1000 and 1500.
  struct Frame {
    int64_t ms;
    const char* texture;
    bool count;
  } frames[] = {
      {0, MonsterStatusIcons::TEXTURES[0], true},   {250, MonsterStatusIcons::TEXTURES[0], true},
      {249, MonsterStatusIcons::TEXTURES[0], true}, {1, MonsterStatusIcons::TEXTURES[1], false},
      {300, MonsterStatusIcons::TEXTURES[1], false}, {200, MonsterStatusIcons::TEXTURES[0], true},
      {500, MonsterStatusIcons::TEXTURES[1], false},
  };
  int64_t total = 0;
  for (const Frame& f : frames) {
    frame_after(f.ms);
    total += f.ms;
    SCOPED_TRACE(total);
    EXPECT_EQ(shown_texture(), f.texture);
    // The number belongs to protect, so it has to disappear while silence is shown and come back
    // with the next protect half.
    EXPECT_EQ(badge->stack_label().visible(), f.count);
    if (f.count) {
      EXPECT_EQ(badge->stack_label().text(), "2");
    }
  }
}

TEST_F(StatusBadgeTest, ProtectRunningOutKeepsOrStartsTheSilenceAsItWasShown) {
  // Dropped while silence shows: silence stays, its time on display runs on.
  badge->refresh({2, 1});
  // Half a second brings up silence with its timer at 0, and the next 200 ms take it to 0.2. The
  // refresh that removes protect must leave that timer alone.
  frame_after(500);
  ASSERT_EQ(badge->shown(), MonsterStatusIcons::SILENCE);
  frame_after(200);
  badge->refresh({0, 1});
  EXPECT_EQ(badge->shown(), MonsterStatusIcons::SILENCE);
  EXPECT_NEAR(badge->timer(), 0.2, 1e-9);

  // Dropped while protect shows: silence at once, from 0.
  badge->refresh({0, 0});
  EXPECT_FALSE(badge->visible());
  badge->refresh({3, 1});
  frame_after(300);
  ASSERT_EQ(badge->shown(), MonsterStatusIcons::PROTECT);
  badge->refresh({0, 1});
  EXPECT_EQ(badge->shown(), MonsterStatusIcons::SILENCE);
  // Compared exactly, because the timer is reset here and not added up. The 0.3 seconds that
  // protect had been on display must not be passed on to silence.
  EXPECT_EQ(badge->timer(), 0.0);
  EXPECT_EQ(shown_texture(), MonsterStatusIcons::TEXTURES[1]);
  EXPECT_FALSE(badge->stack_label().visible());
}

TEST_F(StatusBadgeTest, ARefreshWithTheSameCountsRepaintsNothing) {
  badge->refresh({1, 0});
  const int painted = badge->paint_count();
  // Five frames of 400 ms cover two seconds, several cycle lengths. With a single status there is
  // nothing to alternate with, so even then the badge must not repaint.
  for (int i = 0; i < 5; ++i) {
    badge->refresh({1, 0});
    frame_after(400);
  }
  EXPECT_EQ(badge->paint_count(), painted);
  EXPECT_TRUE(badge->visible());
  EXPECT_FALSE(badge->stack_label().visible()) << "one charge shows no count";
}

TEST_F(StatusBadgeTest, AClockThatStepsBackOrJumpsNeitherFreezesNorRacesTheCycle) {
  badge->refresh({2, 1});
  frame_after(400);
  frame_after(-60'000);  // the clock read a minute earlier: no time passed
  EXPECT_NEAR(badge->timer(), 0.4, 1e-9);
  // The 0.4 seconds from before the step back plus this 0.1 reach the half second, so silence
  // appears now.
  frame_after(100);
  EXPECT_EQ(badge->shown(), MonsterStatusIcons::SILENCE) << "the cycle goes on from where it was";

  // A stall of ten seconds is one step, and the next frames do not rush through the backlog.
  frame_after(10'000);
  // Ten seconds hold twenty half-second turns, and an even number would end on silence again.
  // Protect shows that the badge turned once.
  EXPECT_EQ(badge->shown(), MonsterStatusIcons::PROTECT);
  EXPECT_LT(badge->timer(), MonsterStatusIcons::CYCLE_SECONDS);
  // A backlog left in the timer would flip the badge on each following frame, and every flip
  // repaints, so an unchanged paint count over two short frames rules that out.
  const int painted = badge->paint_count();
  frame_after(16);
  frame_after(16);
  EXPECT_EQ(badge->paint_count(), painted);
}

// ---- Counter badge ----

TEST_F(OverlayTest, TheCounterShowsAnIconAndAValueAboveZeroAndIgnoresARepeat) {
  auto* counter = _h->root().make_child<MonsterAbilityCounter>();
  _h->step();
  EXPECT_FALSE(counter->visible());
  counter->refresh(COUNT_ICON, 4);
  EXPECT_TRUE(counter->visible());
  EXPECT_EQ(counter->icon().texture(), COUNT_ICON);
  EXPECT_EQ(counter->value_label().text(), "4");
  const int painted = counter->paint_count();
  counter->refresh(COUNT_ICON, 4);
  EXPECT_EQ(counter->paint_count(), painted);
  // Same icon as before, so the repeat check has to compare the value as well or the old 4 would
  // stay up.
  counter->refresh(COUNT_ICON, 0);
  EXPECT_FALSE(counter->visible()) << "a value of 0 hides the badge, icon or not";
  counter->refresh("", 5);
  EXPECT_FALSE(counter->visible());
  counter->refresh(COUNT_ICON, -2);
  EXPECT_FALSE(counter->visible());
}

// Checks the choice of icon and value through a static function on the creature, with no badge in
// the tree.
TEST_F(OverlayTest, ArmedChargesSumOverGatesRoundHalvesAwayAndPutTheCastCountFirst) {
  struct Charge {
    const char* gate;
    const char* stat;
    double amount;
  };
  // Charges for one stat are summed first and rounded afterwards: 1.5 + 1.0 gives 2.5 and shows 3,
  // where rounding half to even would give 2. The cast count wins when it rounds above 0, so 0.4
  // casts give way to 2 poison, while 2 casts hide 16 poison.
  struct Case {
    const char* name;
    std::vector<Charge> charges;
    bool wing;
    bool bubble;
    int value;
  } cases[] = {
      {"none", {}, false, false, 0},
      {"0.4 casts over two gates", {{"flying", "cast_ct", 0.2}, {"", "cast_ct", 0.2}}, false, false, 0},
      {"2.5 casts round to 3", {{"flying", "cast_ct", 1.5}, {"bug", "cast_ct", 1.0}}, true, false, 3},
      {"both stats: the cast count only", {{"flying", "cast_ct", 2}, {"", "poison", 16}}, true, false, 2},
      {"poison alone", {{"", "poison", 7.5}}, false, true, 8},
      {"casts that round to 0 leave the poison", {{"flying", "cast_ct", 0.4}, {"", "poison", 2}}, false, true, 2},
      {"other stats only", {{"", "damage", 9}}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonsterRef m = creature(SECOND);
    for (const Charge& charge : c.charges) m->arm_pending_buy_buff(charge.gate, charge.stat, charge.amount);
    const auto [icon, value] = MonsterAbilityCounter::armed_charge_badge(*m);
    EXPECT_EQ(icon == "art/ui/counters/wing_counter_icon.png", c.wing);
    EXPECT_EQ(icon == "art/ui/counters/poison_bubble_counter_icon.png", c.bubble);
    EXPECT_EQ(value, c.value);
    // With no cast or poison to show, the icon must be empty too, which keeps the badge hidden.
    if (!c.wing && !c.bubble) {
      EXPECT_TRUE(icon.empty());
    }
  }
}

}  // namespace kelvari::visualtest
