// The input kind (pointer or controller), the face-button layouts and their
// rebinding of confirm and cancel, the fallback pad mapping, the event
// classification and the focus ring's placement.

#include <gtest/gtest.h>

#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/input/action_map.h"
#include "engine/input/sdl_input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/widgets.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {
namespace {

using Layout = InputManager::Layout;
using Face = InputManager::FaceButton;

// Runs the manager on a hand-moved clock and a made-up pad list. The managers hold callbacks into
// this fixture, so they must not outlive it; the tests keep them as locals.
class InputManagerTest : public ::testing::Test {
 protected:
  // The fake goes in before any manager is built, and the Android test relies on it when it casts
  // the service back to change the platform.
  void SetUp() override {
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    actions.load_defaults();
  }
  // The clock and the pad list are read through the fixture, so a test can change them after the
  // manager is built. The screen scale is copied in and stays as given.
  std::unique_ptr<InputManager> make(double screen_scale = 1) {
    InputManagerOptions o;
    o.actions = &actions;
    o.clock_ms = [this] { return now; };
    o.screen_scale = [screen_scale] { return Vec2{screen_scale, screen_scale}; };
    o.pad_names = [this] { return pads; };
    auto im = std::make_unique<InputManager>(std::move(o));
    im->changed.connect([this](bool c) { switches.push_back(c); });
    return im;
  }
  // Puts in a new settings service with this preference. Call it before make(): the layout is
  // expected to be right on the manager as soon as it is built.
  void use_settings(const std::string& layout) {
    auto& s = static_cast<SettingsManager&>(services().provide<SettingsServices>(std::make_unique<SettingsManager>()));
    s.settings["game"]["button_layout"] = layout;
  }

  // Shared by the managers of one test, which rebind confirm and cancel in it. A later manager
  // therefore has to undo what an earlier one bound.
  ActionMap actions;
  // Milliseconds. Moves on just where a test adds to it, so grace periods and pauses do not depend
  // on how fast the test runs.
  uint64_t now = 10000;
  std::vector<std::string> pads;
  // One entry per changed signal: true for a switch to the controller, false for one back to the
  // pointer.
  std::vector<bool> switches;
};

// The position stays the same for all motions, so what tells them apart is the relative movement,
// in canvas pixels.
InputEvent motion(double dx) { return InputEvent::mouse_motion({100, 100}, {dx, 0}); }

TEST_F(InputManagerTest, TakeoverSequences) {
  enum Kind { PAD_PRESS, PAD_RELEASE, STICK, KEY, CLICK, MOVE, WAIT };
  // A step left at its defaults, such as {KEY}, happens once; {MOVE, 1, 100} is a hundred separate
  // motions of 1 px.
  struct Step {
    Kind kind;
    double value = 0;  // the motion's length, the stick's value or the wait in ms
    int repeat = 1;
  };
  // Travel adds up over motions, but small ones do not count, measured in window points. At scale
  // 3 a motion of 0.75 px is 2.25 points and eight of them, 18 points, take over; at scale 1
  // thirty of them make 22.5 points and still do not, each being under the floor.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool controller_after;
    double screen_scale = 1;  // window points per canvas pixel
  } cases[] = {
      {"a key leaves controller mode on", {{PAD_PRESS}, {KEY}}, true},
      {"a click switches back at once, even in the grace period", {{PAD_PRESS}, {CLICK}}, false},
      {"a stick at exactly half way does nothing", {{STICK, 0.5}}, false},
      {"a stick past half way switches", {{STICK, -0.51}}, true},
      {"a pad release switches too", {{PAD_RELEASE}}, true},
      {"a hundred 1 px motions never take over", {{PAD_PRESS}, {WAIT, 600}, {MOVE, 1, 100}}, true},
      {"two 9 px motions after the grace period take over", {{PAD_PRESS}, {WAIT, 600}, {MOVE, 9}, {MOVE, 9}}, false},
      {"a pause over 400 ms restarts the travel", {{PAD_PRESS}, {WAIT, 600}, {MOVE, 9}, {WAIT, 450}, {MOVE, 9}}, true},
      {"motion within the grace period is not counted",
       {{PAD_PRESS}, {WAIT, 440}, {MOVE, 12}, {WAIT, 60}, {MOVE, 9}},
       true},
      {"in pointer mode any motion keeps pointer mode", {{MOVE, 30}}, false},
      {"at window scale 3, slow motions under a canvas pixel take over",
       {{PAD_PRESS}, {WAIT, 600}, {MOVE, 0.75, 8}},
       false,
       3},
      {"at window scale 3, a hundred 1-point motions never take over",
       {{PAD_PRESS}, {WAIT, 600}, {MOVE, 1 / 3.0, 100}},
       true,
       3},
      {"at window scale 1, those motions stay under the floor", {{PAD_PRESS}, {WAIT, 600}, {MOVE, 0.75, 30}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager per case, while the clock runs on from the case before; the times in the steps
    // are differences, so that does not matter.
    auto im = make(c.screen_scale);
    for (const Step& s : c.steps)
      for (int r = 0; r < s.repeat; ++r) switch (s.kind) {
          case PAD_PRESS:
            im->handle_event(InputEvent::pad_button(0, PadButton::A, true));
            break;
          case PAD_RELEASE:
            im->handle_event(InputEvent::pad_button(0, PadButton::A, false));
            break;
          case STICK:
            im->handle_event(InputEvent::pad_axis(0, PadAxis::LEFT_X, s.value));
            break;
          case KEY:
            im->handle_event(InputEvent::key(13, true));
            break;
          case CLICK:
            im->handle_event(InputEvent::mouse_button(MouseButton::LEFT, true, {5, 5}));
            break;
          case MOVE:
            im->handle_event(motion(s.value));
            // Each motion takes 10 ms, far below the 400 ms pause. In the grace period case the 12
            // px come at 440 ms and the 9 px at 510 ms: counted together, their 21 px would pass
            // the 18 px that are enough elsewhere, so staying on the controller shows the first
            // was left out.
            now += 10;
            break;
          case WAIT:
            now += static_cast<uint64_t>(s.value);
            break;
        }
    EXPECT_EQ(im->is_using_controller(), c.controller_after);
    EXPECT_EQ(im->is_using_gamepad(), c.controller_after);
  }
}

// Builds its manager by hand because make() passes no gui, and it is the gui's focus frame that is
// checked.
TEST_F(InputManagerTest, BackOnThePointerNoButtonKeepsItsFocusFrame) {
  SceneTree tree;
  Gui gui(tree);
  auto* button = tree.root().make_child<Button>();
  button->set_focus_mode(FocusMode::ALL);
  InputManagerOptions o;
  o.actions = &actions;
  o.gui = &gui;
  o.clock_ms = [this] { return now; };
  InputManager im(std::move(o));
  im.handle_event(InputEvent::pad_button(0, PadButton::A, true));
  button->grab_focus();
  gui.set_focus_visible(true);  // as a controller's move draws it
  now += 600;
  // The 600 ms are past the grace period, and three motions of 9 px make 27 px, more than the 18
  // px that already take over in the table above.
  for (int i = 0; i < 3; ++i) {
    im.handle_event(motion(9));
    now += 10;
  }
  // Without the switch the two checks below would say nothing, so the test stops here if it
  // failed.
  ASSERT_FALSE(im.is_using_controller());
  EXPECT_TRUE(button->has_focus()) << "the focus itself stays where it was";
  EXPECT_FALSE(gui.focus_visible()) << "but its frame is gone";
}

TEST_F(InputManagerTest, ChangedIsEmittedOncePerSwitch) {
  auto im = make();
  im->handle_event(InputEvent::pad_button(0, PadButton::A, true));
  // A second pad press while on the controller, and the button's release once back on the pointer,
  // must add no entry.
  im->handle_event(InputEvent::pad_button(0, PadButton::B, true));
  im->handle_event(InputEvent::mouse_button(MouseButton::LEFT, true, {1, 1}));
  im->handle_event(InputEvent::mouse_button(MouseButton::LEFT, false, {1, 1}));
  EXPECT_EQ(switches, (std::vector<bool>{true, false}));
}

// The preference wins over the pads, even with none connected. On auto a single Nintendo pad among
// others is enough.
TEST_F(InputManagerTest, LayoutsFollowThePadsAndThePreference) {
  struct Case {
    const char* pref;
    std::vector<std::string> pads;
    Layout expected;
  } cases[] = {
      {"auto", {"Nintendo Switch Pro Controller"}, Layout::NINTENDO},
      {"xbox", {"Nintendo Switch Pro Controller"}, Layout::XBOX},
      {"auto", {"Xbox Series X Controller", "Joy-Con (L/R)"}, Layout::NINTENDO},
      {"auto", {"Xbox Series X Controller"}, Layout::XBOX},
      {"nintendo", {}, Layout::NINTENDO},
      {"playstation", {"8BitDo Pro 2 (switch mode)"}, Layout::NINTENDO},  // an unknown preference counts as auto
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pref);
    // Both the preference and the pad list are set before make(), which works out the layout and
    // binds the buttons.
    use_settings(c.pref);
    pads = c.pads;
    auto im = make();
    EXPECT_EQ(im->get_button_layout(), c.expected);
    // Confirm answers to the layout's A, on any pad; keys stay bound.
    const InputEvent south = InputEvent::pad_button(0, PadButton::A, true);
    // Sent from pad 3 although no case lists that many, as the binding must not depend on which
    // pad sends it.
    const InputEvent east = InputEvent::pad_button(3, PadButton::B, true);
    const bool nintendo = c.expected == Layout::NINTENDO;
    // On a Nintendo layout A sits on the right, where PadButton::B is, so B confirms and
    // PadButton::A cancels. On Xbox PadButton::A confirms.
    EXPECT_EQ(actions.is_action(east, "ui_accept"), nintendo);
    EXPECT_EQ(actions.is_action(south, "ui_accept"), !nintendo);
    EXPECT_EQ(actions.is_action(south, "ui_cancel"), nintendo);
    EXPECT_TRUE(actions.is_action(InputEvent::key(13, true), "ui_accept"));
  }
}

TEST_F(InputManagerTest, DisconnectingTheOnlyNintendoPadGoesBackToXbox) {
  pads = {"Nintendo Switch Pro Controller"};
  auto im = make();
  std::vector<Layout> emitted;
  // Connected after the manager is built, so the list holds just the changes from the starting
  // Nintendo layout.
  im->button_layout_changed.connect([&](Layout l) { emitted.push_back(l); });
  // The list is emptied before the manager is told, because it asks for the pad names again on a
  // disconnect.
  pads.clear();
  im->on_pad_disconnected();
  EXPECT_EQ(im->get_button_layout(), Layout::XBOX);
  EXPECT_EQ(emitted, (std::vector<Layout>{Layout::XBOX}));
  im->refresh_button_layout();  // unchanged: no second signal
  EXPECT_EQ(emitted.size(), 1u);
}

// Face buttons go by their label: on Nintendo A and B trade places with each other, and so do X
// and Y. The second half checks the same through a manager that took its layout from a Joy-Con.
TEST_F(InputManagerTest, FaceButtonsFollowTheLayout) {
  struct Case {
    Layout layout;
    Face face;
    PadButton physical;
  } cases[] = {
      {Layout::XBOX, Face::A, PadButton::A},     {Layout::XBOX, Face::B, PadButton::B},
      {Layout::XBOX, Face::X, PadButton::X},     {Layout::XBOX, Face::Y, PadButton::Y},
      {Layout::NINTENDO, Face::A, PadButton::B}, {Layout::NINTENDO, Face::B, PadButton::A},
      {Layout::NINTENDO, Face::X, PadButton::Y}, {Layout::NINTENDO, Face::Y, PadButton::X},
  };
  for (const auto& c : cases) EXPECT_EQ(InputManager::physical_face_button(c.layout, c.face), c.physical);
  pads = {"Joy-Con (R)"};
  auto im = make();
  EXPECT_FALSE(im->is_face_button_pressed(InputEvent::pad_button(0, PadButton::A, true), Face::A));
  EXPECT_TRUE(im->is_face_button_pressed(InputEvent::pad_button(0, PadButton::B, true), Face::A));
  // A release of the right button is not a press, and a key is no face button at all.
  EXPECT_FALSE(im->is_face_button_pressed(InputEvent::pad_button(0, PadButton::B, false), Face::A));
  EXPECT_FALSE(im->is_face_button_pressed(InputEvent::key(13, true), Face::A));
}

TEST(InputManagerMapping, FallbackMappingText) {
  EXPECT_EQ(InputManager::build_r2_fallback_mapping("", "Pad"), "");
  // Commas separate the fields of a mapping, so a name with one would shift those after it; no
  // mapping is built, just as with an empty guid.
  EXPECT_EQ(InputManager::build_r2_fallback_mapping("0300abcd", "Pad, with comma"), "");
  const std::string m = InputManager::build_r2_fallback_mapping("0300abcd", "Cheap Pad");
  // rfind with position 0 looks at the start alone, so this reads as "begins with".
  EXPECT_EQ(m.rfind("0300abcd,Cheap Pad,leftx:a0,lefty:a1,", 0), 0u);
  EXPECT_NE(m.find("dpright:b14,paddle1:b16,platform:Android"), std::string::npos);
  // The text ends with the platform field, on the d of Android, with no comma after it.
  EXPECT_EQ(m.back(), 'd');
}

TEST_F(InputManagerTest, FallbackMappingOnlyOnAndroidOncePerUnknownPad) {
  auto& os = static_cast<FakeOsServices&>(services().get<OsServices>());
  std::vector<std::string> registered;
  // Makes a manager for the platform set at that moment, which is why the Android one is built
  // after the kind changes. Mappings are collected in the list instead of going to SDL.
  auto build = [&] {
    InputManagerOptions o;
    o.actions = &actions;
    o.has_mapping = [](const std::string& guid) { return guid == "known"; };
    o.add_mapping = [&](const std::string& m) {
      registered.push_back(m);
      return true;
    };
    return std::make_unique<InputManager>(std::move(o));
  };
  auto desktop = build();
  desktop->on_pad_connected(PadInfo{1, "Pad", "unknown", false});
  EXPECT_TRUE(registered.empty());
  os.kind = PlatformKind::ANDROID;
  auto android = build();
  android->on_pad_connected(PadInfo{1, "Pad", "unknown", false});
  android->on_pad_connected(PadInfo{2, "Pad", "unknown", false});
  android->on_pad_connected(PadInfo{3, "Known Pad", "known", false});
  android->on_pad_connected(PadInfo{4, "Bad, Pad", "other", false});
  // Of four pads one is registered: the second repeats the first one's guid, the third has a
  // mapping already, and the comma in the fourth's name yields no mapping text.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].rfind("unknown,Pad,", 0), 0u);
}

TEST(UiNavTest, ClassifiesEvents) {
  EXPECT_TRUE(UiNav::is_controller_event(InputEvent::pad_button(0, PadButton::X, false)));
  EXPECT_FALSE(UiNav::is_controller_event(InputEvent::pad_axis(0, PadAxis::LEFT_Y, 0.5)));
  EXPECT_TRUE(UiNav::is_controller_event(InputEvent::pad_axis(0, PadAxis::TRIGGER_RIGHT, 0.51)));
  EXPECT_FALSE(UiNav::is_controller_event(InputEvent::key(13, true)));
  EXPECT_TRUE(UiNav::is_pointer_event(InputEvent::touch(0, true, {1, 1})));
  EXPECT_TRUE(UiNav::is_pointer_event(InputEvent::touch_drag(0, {1, 1}, {1, 0})));
  EXPECT_FALSE(UiNav::is_pointer_event(InputEvent::mouse_wheel({1, 1}, {0, 1})));
}

TEST(MenuSelectorTest, FollowsTargets) {
  MenuSelector ring;
  ColorRect target;
  target.set_position({100, 50});
  target.set_size({40, 20});
  ring.follow(&target);
  EXPECT_TRUE(ring.visible());
  EXPECT_EQ(ring.global_rect(), Rect2(100, 50, 40, 20));
  // The square is centred on the target: its centre is (120, 60), and half of 24 taken off each
  // way gives (108, 48).
  ring.follow_square(&target, 24);
  EXPECT_EQ(ring.global_rect(), Rect2(108, 48, 24, 24));
  ring.follow(nullptr);
  EXPECT_FALSE(ring.visible());
  // Follows the target again first, so that the ring has something to hide when the square form is
  // given null.
  ring.follow_square(&target, 24);
  ring.follow_square(nullptr, 24);
  EXPECT_FALSE(ring.visible());
}

}  // namespace
}  // namespace kelvari
