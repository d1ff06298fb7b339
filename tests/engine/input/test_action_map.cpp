/*
 * Checks how ActionMap turns input events into named actions, and how the bindings behind those
 * actions are changed, saved and restored. Tests that use a map load the defaults first, then add
 * actions or edit bindings and ask about hand-made InputEvent values, so no device is involved.
 * Saves go through ConfigFile as one list of bindings per changed action under [input]. Loading
 * lays such lists over what the map already has, so an action must be registered before its saved
 * bindings are read.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/config_file.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/action_map.h"

namespace kelvari {
namespace {

// One row of the matching table. matches and pressed are checked apart because an event can belong
// to an action without pressing it: a key release, or a stick back inside the dead zone, has to
// match so that the action can be let go.
struct MatchCase {
  const char* what;
  InputEvent event;
  const char* action;
  bool exact;
  bool matches;
  bool pressed;
};

TEST(ActionMap, MatchesEventsAgainstDefaultBindings) {
  ActionMap map;
  map.load_defaults();
  // The stick rows pin the edge of the 0.5 dead zone: 0.5 itself is no press, 0.51 is. The tab
  // rows show that a press tolerates extra modifiers unless exact is set but not missing ones, and
  // that a release matches even when shift was let go first; otherwise ui_focus_prev could stay
  // held.
  const MatchCase cases[] = {
      {"enter press", InputEvent::key(SDLK_RETURN, true), "ui_accept", false, true, true},
      {"enter release", InputEvent::key(SDLK_RETURN, false), "ui_accept", false, true, false},
      {"escape is no accept", InputEvent::key(SDLK_ESCAPE, true), "ui_accept", false, false, false},
      {"pad A of any pad", InputEvent::pad_button(3, PadButton::A, true), "ui_accept", false, true, true},
      {"pad B cancels", InputEvent::pad_button(0, PadButton::B, true), "ui_cancel", false, true, true},
      {"stick at exactly the dead zone", InputEvent::pad_axis(0, PadAxis::LEFT_Y, 0.5), "ui_down", false, true, false},
      {"stick past the dead zone", InputEvent::pad_axis(0, PadAxis::LEFT_Y, 0.51), "ui_down", false, true, true},
      {"stick the other way", InputEvent::pad_axis(0, PadAxis::LEFT_Y, -0.9), "ui_down", false, true, false},
      {"stick up", InputEvent::pad_axis(0, PadAxis::LEFT_Y, -0.9), "ui_up", false, true, true},
      {"shift+tab is focus prev", InputEvent::key(SDLK_TAB, true, 0, MOD_SHIFT), "ui_focus_prev", false, true, true},
      {"plain tab is no focus prev", InputEvent::key(SDLK_TAB, true), "ui_focus_prev", false, false, false},
      {"shift+tab loosely is focus next", InputEvent::key(SDLK_TAB, true, 0, MOD_SHIFT), "ui_focus_next", false, true,
       true},
      {"shift+tab exactly is no focus next", InputEvent::key(SDLK_TAB, true, 0, MOD_SHIFT), "ui_focus_next", true,
       false, false},
      {"tab released with shift still ends focus prev", InputEvent::key(SDLK_TAB, false), "ui_focus_prev", false, true,
       false},
      {"unknown action", InputEvent::key(SDLK_RETURN, true), "no_such_action", false, false, false},
  };
  for (const auto& c : cases) {
    const ActionMatch m = map.match(c.event, c.action, c.exact);
    // EXPECT lets the remaining rows run after a failure, and the text names the row that failed.
    EXPECT_EQ(m.matches, c.matches) << c.what;
    EXPECT_EQ(m.pressed, c.pressed) << c.what;
  }
}

TEST(ActionMap, TheEngineKnowsOnlyInterfaceActionsAndGamesAddTheirOwn) {
  ActionMap map;
  map.load_defaults();
  for (const std::string& name : map.actions()) EXPECT_TRUE(name.starts_with("ui_")) << name;
  EXPECT_FALSE(map.has_action("shop_reroll"));

  map.add_action("reroll", {InputBinding::key(SDLK_r)});
  // F replaces R here. Adding the action again swaps the stored defaults to R and G but leaves the
  // current F alone, until reset_to_defaults brings in the newer list.
  map.rebind("reroll", InputBinding::key(SDLK_r), InputBinding::key(SDLK_f));
  map.add_action("reroll", {InputBinding::key(SDLK_r), InputBinding::key(SDLK_g)});  // new defaults, same bindings
  EXPECT_EQ(map.bindings("reroll"), std::vector<InputBinding>{InputBinding::key(SDLK_f)});
  map.reset_to_defaults("reroll");
  EXPECT_TRUE(map.is_action_pressed(InputEvent::key(SDLK_g, true), "reroll"));
  EXPECT_FALSE(map.is_action_pressed(InputEvent::key(SDLK_f, true), "reroll"));
}

TEST(ActionMap, EchoCountsOnlyWhenAllowedAndAxesScalePastTheirThreshold) {
  ActionMap map;
  map.load_defaults();
  // The last argument marks a key repeat, which counts as a press only when the caller passes true
  // to is_action_pressed.
  const InputEvent repeat = InputEvent::key(SDLK_DOWN, true, 0, 0, true);
  EXPECT_FALSE(map.is_action_pressed(repeat, "ui_down"));
  EXPECT_TRUE(map.is_action_pressed(repeat, "ui_down", true));

  // Strength is measured from the dead zone, not from zero: (0.75 - 0.5) / (1 - 0.5) = 0.5, and a
  // full push gives 1.
  EXPECT_NEAR(map.match(InputEvent::pad_axis(0, PadAxis::LEFT_X, 0.75), "ui_right").strength, 0.5, 1e-9);
  EXPECT_NEAR(map.match(InputEvent::pad_axis(0, PadAxis::LEFT_X, 1.0), "ui_right").strength, 1.0, 1e-9);
  // A push of 0.3 lies inside the earlier dead zone of 0.5, so the press below shows that 0.2 took
  // effect.
  map.set_deadzone("ui_right", 0.2);
  EXPECT_TRUE(map.is_action_pressed(InputEvent::pad_axis(0, PadAxis::LEFT_X, 0.3), "ui_right"));

  // Triggers follow the map's trigger threshold, not the action's dead zone.
  map.add_action("fire", 0.9);
  map.add_binding("fire", InputBinding::pad_axis(PadAxis::TRIGGER_RIGHT, 1));
  map.set_trigger_threshold(0.25);
  EXPECT_TRUE(map.is_action_pressed(InputEvent::pad_axis(0, PadAxis::TRIGGER_RIGHT, 0.3), "fire"));
  EXPECT_FALSE(map.is_action_pressed(InputEvent::pad_axis(0, PadAxis::TRIGGER_RIGHT, 0.2), "fire"));

  // A binding to one pad ignores the others.
  map.add_action("p2_accept");
  map.add_binding("p2_accept", InputBinding::pad_button(PadButton::A, 2));
  EXPECT_TRUE(map.is_action_pressed(InputEvent::pad_button(2, PadButton::A, true), "p2_accept"));
  EXPECT_FALSE(map.is_action_pressed(InputEvent::pad_button(1, PadButton::A, true), "p2_accept"));
}

TEST(ActionMap, FaceButtonsAreRebindableForEveryPad) {
  ActionMap map;
  map.load_defaults();
  map.set_pad_button("ui_accept", PadButton::B);  // a Nintendo pad confirms with the east button
  EXPECT_TRUE(map.is_action_pressed(InputEvent::pad_button(3, PadButton::B, true), "ui_accept"));
  EXPECT_FALSE(map.is_action_pressed(InputEvent::pad_button(3, PadButton::A, true), "ui_accept"));
  EXPECT_TRUE(map.is_action_pressed(InputEvent::key(SDLK_RETURN, true), "ui_accept")) << "keys stay";
  // Setting the same button again must leave one pad binding, not two. The loop below adds 1 for
  // each PAD_BUTTON entry and 0 for the keys.
  map.set_pad_button("ui_accept", PadButton::B);
  size_t pads = 0;
  for (const auto& b : map.bindings("ui_accept")) pads += b.kind == InputBinding::Kind::PAD_BUTTON;
  EXPECT_EQ(pads, 1u);
}

TEST(ActionMap, RebindingIsSavedAndReadBack) {
  const fs::path file = user_data_dir() / "input.cfg";
  {
    // Another section of the same file must survive the save.
    ConfigFile other;
    other.set_value("video", "fullscreen", true);
    ASSERT_TRUE(other.save(file));
  }
  ActionMap map;
  map.load_defaults();
  map.add_action("shop_reroll", {InputBinding::key(SDLK_r)});
  int changes = 0;
  // Connected after add_action, so only the edits below count: the rebind gives 1, the first pad
  // button 1 and the repeated one nothing, which makes 2.
  map.bindings_changed.connect([&](const std::string& a) { changes += a == "shop_reroll"; });
  map.rebind("shop_reroll", InputBinding::key(SDLK_r), InputBinding::key(SDLK_f));
  map.add_binding("shop_reroll", InputBinding::pad_button(PadButton::X));
  map.add_binding("shop_reroll", InputBinding::pad_button(PadButton::X));  // no duplicate
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(map.save(file));

  ConfigFile saved;
  ASSERT_TRUE(saved.load(file));
  EXPECT_EQ(saved.get_value("video", "fullscreen"), true);
  EXPECT_TRUE(saved.has_key("input", "shop_reroll"));
  EXPECT_FALSE(saved.has_key("input", "ui_accept")) << "unchanged actions keep following the defaults";

  ActionMap read;
  read.load_defaults();
  // Registered with the same default as in the first map and before load, which does not create
  // actions the map lacks.
  read.add_action("shop_reroll", {InputBinding::key(SDLK_r)});
  ASSERT_TRUE(read.load(file));
  EXPECT_EQ(read.bindings("shop_reroll"), map.bindings("shop_reroll"));
  EXPECT_TRUE(read.is_action_pressed(InputEvent::key(SDLK_f, true), "shop_reroll"));
  EXPECT_FALSE(read.is_action_pressed(InputEvent::key(SDLK_r, true), "shop_reroll"));
  // The pad button is bound as well, but key_names lists keys alone.
  EXPECT_EQ(read.key_names("shop_reroll"), std::vector<std::string>{"F"});

  // Back to the defaults: the saved entry goes away again.
  read.reset_to_defaults("shop_reroll");
  // The file still holds the F and X bindings from the first save, so save has to erase an entry
  // that equals the defaults, not just leave it unwritten.
  ASSERT_TRUE(read.save(file));
  ASSERT_TRUE(saved.load(file));
  EXPECT_FALSE(saved.has_key("input", "shop_reroll"));
}

TEST(ActionMap, DamagedSavesKeepWhatCanBeRead) {
  ConfigFile file;
  file.parse(
      "[input]\n"
      "ui_cancel=[{\"kind\":\"key\",\"key\":\"Backspace\"},{\"kind\":\"warp\"},{\"kind\":\"pad_button\",\"button\":99},"
      "{\"kind\":\"pad_axis\",\"axis\":4,\"sign\":1.0}]\n"
      "ui_accept=7\n"
      "retired_action=[]\n");
  ActionMap map;
  map.load_defaults();
  LogCapture logs;
  map.load_from(file);
  // Of the four entries the Backspace key and axis 4 survive, in their file order. The unknown
  // kind and button 99 are dropped one by one, which gives the two warnings counted below.
  ASSERT_EQ(map.bindings("ui_cancel").size(), 2u);
  EXPECT_EQ(map.bindings("ui_cancel")[0], InputBinding::key(SDLK_BACKSPACE));
  EXPECT_EQ(map.bindings("ui_cancel")[1], InputBinding::pad_axis(PadAxis::TRIGGER_LEFT, 1));
  EXPECT_EQ(logs.count("ActionMap: skipping an unreadable binding of 'ui_cancel'"), 2u);
  EXPECT_TRUE(logs.contains("ActionMap: bindings of 'ui_accept' are not a list; keeping the defaults"));
  EXPECT_EQ(map.bindings("ui_accept"), map.default_bindings("ui_accept"));
  EXPECT_FALSE(map.has_action("retired_action"));
}

TEST(ActionMap, BindingsRoundTripThroughTheirSavedForm) {
  // One binding of each kind, most with a modifier, a device or a negative sign, so that a field
  // lost in to_dict or from_dict makes the comparison fail.
  const InputBinding all[] = {InputBinding::key(SDLK_TAB, MOD_SHIFT), InputBinding::physical_key(SDL_SCANCODE_Z),
                              InputBinding::mouse(MouseButton::RIGHT), InputBinding::pad_button(PadButton::START, 1),
                              InputBinding::pad_axis(PadAxis::RIGHT_Y, -1)};
  for (const auto& b : all) {
    auto back = InputBinding::from_dict(b.to_dict());
    ASSERT_TRUE(back) << to_json(b.to_dict());
    EXPECT_EQ(*back, b) << to_json(b.to_dict());
  }
  EXPECT_EQ(InputBinding::key(SDLK_TAB, MOD_SHIFT).display_text(), "Shift+Tab");
  EXPECT_EQ(InputBinding::pad_button(PadButton::A).display_text(), "Pad A");
}

}  // namespace
}  // namespace kelvari
