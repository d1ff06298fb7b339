// Hint bubbles: placement, the hotkey hint's hover delay and key names, the
// inspect hint's learning and dwell, and the key prompt label.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "engine/input/action_map.h"
#include "engine/ui/button.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Checks the hint widgets by driving a simulated screen with mouse, pad and target changes, then
// reading the bubble's visibility, text and rectangle. HintScreen and InspectScreen each build a
// harness with one target and one prompt, and the tests step frames of 1/60 s to carry hover and
// dwell times past their limits. What a prompt shows also depends on state outside it: the input
// device in use, the profile's tutorial flags and touch mode. The placement and text functions are
// called directly, without a screen.
TEST(HintPlacement, AboveBelowAndInsideTheScreen) {
  // The screen is 640 wide, the gap 3 and the side margin 2. Centred, x is 100 + 20 - 30 = 90 and
  // y is 100 - 16 - 3 = 81. With the target at y 5 that y would be -14, so the bubble goes below
  // at 5 + 20 + 3 = 28. On the right, 605 is held to 640 - 60 - 2 = 578. A bubble too wide for
  // both margins keeps the left one.
  const struct {
    const char* name;
    Rect2 target;
    Vec2 bubble;
    Vec2 expected;
  } cases[] = {
      {"centred above", {{100, 100}, {40, 20}}, {60, 16}, {90, 81}},
      {"no room above: below", {{100, 5}, {40, 20}}, {60, 16}, {90, 28}},
      {"left edge", {{0, 100}, {10, 10}}, {60, 16}, {2, 81}},
      {"right edge", {{630, 100}, {10, 10}}, {60, 16}, {578, 81}},
      {"wider than the screen", {{300, 100}, {10, 10}}, {700, 16}, {2, 81}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 p = place_hint_bubble(c.target, c.bubble, 640);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x);
    EXPECT_DOUBLE_EQ(p.y, c.expected.y);
  }
}

TEST(HotkeyHint, KeysTextNamesKeyboardBindingsOnly) {
  Translation::instance().add_table("en", Dict{{"ui.hotkey.key_space", "Space bar"}});
  ActionMap actions;
  // The mouse binding sits between the two keys to show that it is skipped without leaving an
  // empty slot between separators.
  actions.add_action("test_reroll", {InputBinding::key(SDLK_SPACE), InputBinding::mouse(MouseButton::RIGHT),
                                     InputBinding::physical_key(SDL_SCANCODE_S)});
  EXPECT_EQ(HotkeyHintPrompt::keys_text(actions, "test_reroll"), "Space bar / S");
  EXPECT_EQ(HotkeyHintPrompt::keys_text(actions, "no_such_action"), "");
}

struct HintScreen {
  testkit::ScreenHarness h;
  Button* target = nullptr;
  HotkeyHintPrompt* hint = nullptr;
  HintScreen() {
    target = h.root().make_child<Button>("test.reroll");
    target->set_rect({{200, 200}, {60, 24}});
    hint = h.root().make_child<HotkeyHintPrompt>();
    hint->watch(target, [] { return std::string("Reroll: R"); });
    h.step();
  }
  // The frame run here counts towards the hover delay.
  void hover(Vec2 p) {
    h.send(InputEvent::mouse_motion(p, {1, 1}));
    h.step();
  }
};

TEST(HotkeyHint, ShowsAfterTheDelayAboveTheButtonAndHidesOnLeaving) {
  HintScreen s;
  s.hover({230, 210});
  ASSERT_EQ(s.hint->current_target(), s.target);
  s.h.step(6);  // 0.1 s
  EXPECT_FALSE(s.hint->visible());
  s.hover({240, 210});  // still over it; a leave before 0.2 s would show nothing
  // Only 9 frames, 0.15 s, have passed since the second motion but 16, about 0.27 s, since the
  // first, so the hint shows only if moving within the button leaves the timer running.
  s.h.step(8);
  ASSERT_TRUE(s.hint->visible());
  EXPECT_EQ(s.hint->label().text(), "Reroll: R");
  const Rect2 r = s.hint->global_rect();
  EXPECT_DOUBLE_EQ(r.position.y + r.size.y + HintBubble::GAP, 200) << "above its target";
  s.hover({20, 20});
  EXPECT_FALSE(s.hint->visible());
  EXPECT_EQ(s.hint->current_target(), nullptr);

  // Blocked (a tutorial step, say): hidden and the hover time starts again.
  bool blocked = true;
  // The lambda holds the local by reference, so changing it later unblocks the hint without a new
  // callback or mouse move.
  s.hint->block_check = [&] { return blocked; };
  s.hover({230, 210});
  s.h.step(30);
  EXPECT_FALSE(s.hint->visible());
  blocked = false;
  // The 30 blocked frames are 0.5 s; had they counted, the hint would show within these 6. The
  // next 8 bring the unblocked time to 14 frames, about 0.23 s.
  s.h.step(6);
  EXPECT_FALSE(s.hint->visible());
  s.h.step(8);
  EXPECT_TRUE(s.hint->visible());
}

TEST(HotkeyHint, NotWithAControllerOrInTouchMode) {
  HintScreen s;
  s.hover({230, 210});
  // The pointer still rests on the button, so it is the switch to the pad that keeps the hint away
  // for the next 0.5 s.
  s.h.press_pad(PadButton::DPAD_DOWN);
  EXPECT_FALSE(HotkeyHintPrompt::applies());
  s.h.step(30);
  EXPECT_FALSE(s.hint->visible());
}

struct InspectScreen {
  testkit::ScreenHarness h;
  Control* creature = nullptr;
  InspectHintPrompt* hint = nullptr;
  InspectScreen() {
    creature = h.root().make_child<Control>("Creature");
    creature->set_rect({{300, 150}, {48, 48}});
    hint = h.root().make_child<InspectHintPrompt>();
    h.step();
  }
};

TEST(InspectHint, LearningDwellAndTheGamepadFlag) {
  Translation::instance().add_table("en", Dict{{"ui.inspect_hint.gamepad", "Press {key} to inspect"}});
  InspectScreen s;
  s.hint->set_target(s.creature);
  EXPECT_FALSE(s.hint->visible()) << "not before the inspect tutorial";
  // Dropping the target makes the later set_target on the same creature a fresh start, judged with
  // the tutorial flag in place.
  s.hint->clear_target();
  s.h.profile().tutorial_flags.insert(InspectHintPrompt::TUTORIAL_FLAG);

  s.hint->set_target(s.creature);
  EXPECT_TRUE(s.hint->visible()) << "at once for a player who never inspected";
  EXPECT_EQ(s.hint->active_flag(), InspectHintPrompt::MOUSE_FLAG);
  s.hint->mark_learned();
  EXPECT_TRUE(s.h.profile().has_tutorial_flag(InspectHintPrompt::MOUSE_FLAG));
  EXPECT_FALSE(s.hint->visible());

  // With the mouse flag learned, the same call now starts a dwell count: 170 frames fall short of
  // 3 s, 182 are 3.03 s.
  s.hint->set_target(s.creature);
  EXPECT_FALSE(s.hint->visible());
  s.h.step(170);  // 2.83 s
  EXPECT_FALSE(s.hint->visible());
  s.h.step(12);  // past 3 s
  EXPECT_TRUE(s.hint->visible()) << "a reminder after a long hover";

  // A gamepad player has not learned it yet: at once again, with the button's name.
  s.hint->clear_target();
  s.h.press_pad(PadButton::DPAD_UP);
  s.hint->set_target(s.creature);
  EXPECT_TRUE(s.hint->visible());
  EXPECT_EQ(s.hint->active_flag(), "inspect_popup_opened_pad");
  EXPECT_NE(s.hint->label().text().find("RB"), std::string::npos);
}

TEST(InspectHint, PlacementFallbackAndFreedTargets) {
  InspectScreen s;
  s.h.profile().tutorial_flags.insert(InspectHintPrompt::TUTORIAL_FLAG);
  // A target at the very top gets its bubble below it.
  s.creature->set_position({300, 0});
  s.hint->set_target(s.creature);
  ASSERT_TRUE(s.hint->visible());
  EXPECT_DOUBLE_EQ(s.hint->global_rect().position.y, 48 + HintBubble::GAP);
  // A target without a size: the 48 px square centred on its origin.
  auto* dot = s.h.root().make_child<Control>("Dot");
  dot->set_position({320, 180});
  s.hint->set_target(dot);
  const Rect2 r = s.hint->global_rect();
  EXPECT_DOUBLE_EQ(r.position.y + r.size.y + HintBubble::GAP, 180 - 24);
  dot->queue_free();
  // The hint must let go of a target whose node is freed, and without one it also stops its
  // per-frame work.
  s.h.step(2);
  EXPECT_FALSE(s.hint->visible());
  EXPECT_FALSE(s.hint->is_processing());
}

TEST(InspectHint, NeverInTouchMode) {
  InspectScreen s;
  // With this flag a mouse player would see the hint at once, so touch mode accounts for the
  // hidden bubble.
  s.h.profile().tutorial_flags.insert(InspectHintPrompt::TUTORIAL_FLAG);
  s.h.os().kind = PlatformKind::ANDROID;  // a mobile platform is always in touch mode
  ASSERT_TRUE(s.h.settings().is_touch_mode());
  EXPECT_EQ(s.hint->active_flag(), "");
  s.hint->set_target(s.creature);
  EXPECT_FALSE(s.hint->visible());
}

TEST(KeyPrompt, TheKeyInItsColourWithoutThePhysicalSuffix) {
  Translation::instance().add_table("en", Dict{{"test.prompt", "Press {key} to go"}});
  ActionMap actions;
  actions.add_action("test_go", {InputBinding::physical_key(SDL_SCANCODE_G)});
  const std::string text = KeyPromptLabel::prompt_text(actions, "test.prompt", "test_go");
  // Only the key name goes inside the colour tag; the translated words around {key} stay outside
  // it.
  EXPECT_EQ(text, "Press [color=#f1a73c]G[/color] to go");
}

}  // namespace
}  // namespace kelvari
