// The input kind and the face-button layout with real SDL game controllers
// (SDL's virtual joysticks), wired as the host wires them: connections refresh
// the layout, and pad presses take over from the pointer.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/input/action_map.h"
#include "engine/input/sdl_input.h"
#include "game/presentation/input/input_manager.h"

namespace kelvari {
namespace {

using Layout = InputManager::Layout;

// Owns the whole input chain of one test. attach, detach and set_button each change a virtual
// device and then call pump, so the layout, the input kind and the recorded lists are up to date
// when the helper returns. The lambdas in SetUp capture this.
class VirtualPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    ASSERT_TRUE(pads.start());
    actions.load_defaults();
    InputManagerOptions o;
    o.actions = &actions;
    // Time is the now field, which stays at its starting value unless a test changes it.
    o.clock_ms = [this] { return now; };
    // The list is built afresh from the open controllers on each call, so a layout refresh after a
    // connection or a removal sees the pads as they are then, not as they were at set-up.
    o.pad_names = [this] {
      std::vector<std::string> names;
      for (const PadInfo& p : pads.pads()) names.push_back(p.name);
      return names;
    };
    im = std::make_unique<InputManager>(std::move(o));
    pads.connected.connect([this](const PadInfo& p) { im->on_pad_connected(p); });
    pads.disconnected.connect([this](const PadInfo&) { im->on_pad_disconnected(); });
    im->button_layout_changed.connect([this](Layout l) { layouts.push_back(l); });
  }
  void TearDown() override {
    // The handle can be null when SDL_JoystickOpen failed, but the device was still attached and
    // has to go, or the next test would find it.
    for (auto& [index, joy] : attached) {
      if (joy) SDL_JoystickClose(joy);
      SDL_JoystickDetachVirtual(index);
    }
    pads.close_all();
  }
  int attach(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // A negative index means that SDL refused the device, so nothing is recorded and the caller
    // asserts on the returned value. The handle opened here is the one set_button needs to change
    // the virtual state.
    if (index >= 0) attached.emplace_back(index, SDL_JoystickOpen(index));
    pump();
    return index;
  }
  void detach(int index) {
    for (auto it = attached.begin(); it != attached.end(); ++it)
      if (it->first == index) {
        SDL_JoystickClose(it->second);
        SDL_JoystickDetachVirtual(index);
        // Erasing invalidates the iterator, so the loop has to stop right here.
        attached.erase(it);
        break;
      }
    pump();
  }
  // Every SDL event through the controllers, then the translator to the service.
  void pump() {
    SDL_Event ev;
    // Virtual button states only turn into events at a joystick update, so a set_button without
    // this call would leave the queue empty.
    SDL_JoystickUpdate();
    SDL_PumpEvents();
    while (SDL_PollEvent(&ev)) {
      // An event the controllers claim goes no further; what is left is translated, handed to the
      // input manager and kept in events for the test to look at.
      if (pads.handle_event(ev)) continue;
      if (auto e = translator.translate(ev)) {
        im->handle_event(*e);
        events.push_back(*e);
      }
    }
  }
  void set_button(int index, SDL_GameControllerButton b, bool down) {
    for (auto& [i, joy] : attached)
      if (i == index) SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0);
    pump();
  }

  Controllers pads;
  SdlInputTranslator translator;
  ActionMap actions;
  std::unique_ptr<InputManager> im;
  std::vector<std::pair<int, SDL_Joystick*>> attached;
  std::vector<Layout> layouts;
  std::vector<InputEvent> events;
  uint64_t now = 100000;
};

TEST_F(VirtualPadsTest, ConnectionsDecideTheLayoutAndItsConfirmButton) {
  const int xbox = attach("Xbox Series X Controller");
  ASSERT_GE(xbox, 0) << SDL_GetError();
  EXPECT_EQ(im->get_button_layout(), Layout::XBOX);
  const int switch_pad = attach("Nintendo Switch Pro Controller");
  ASSERT_GE(switch_pad, 0) << SDL_GetError();
  EXPECT_EQ(im->get_button_layout(), Layout::NINTENDO);  // one Nintendo pad among others is enough
  // Device 7 is not one of the attached pads: the accept binding goes by the button alone. It is B
  // under the Nintendo layout and A again once that pad is gone.
  EXPECT_TRUE(actions.is_action(InputEvent::pad_button(7, PadButton::B, true), "ui_accept"));
  detach(switch_pad);
  EXPECT_EQ(im->get_button_layout(), Layout::XBOX);
  // The first pad adds no entry, because the layout was XBOX already and the signal reports only
  // changes.
  EXPECT_EQ(layouts, (std::vector<Layout>{Layout::NINTENDO, Layout::XBOX}));
  EXPECT_TRUE(actions.is_action(InputEvent::pad_button(7, PadButton::A, true), "ui_accept"));
}

TEST_F(VirtualPadsTest, APadPressTakesOverAndFaceButtonsFollowTheLayout) {
  const int pad = attach("Joy-Con (L/R)");
  ASSERT_GE(pad, 0) << SDL_GetError();
  ASSERT_FALSE(im->is_using_controller());
  set_button(pad, SDL_CONTROLLER_BUTTON_A, true);  // the south button
  EXPECT_TRUE(im->is_using_controller());
  ASSERT_FALSE(events.empty());
  const InputEvent south = events.back();
  EXPECT_EQ(south.type, InputEventType::PAD_BUTTON);
  // This pad's name selects the Nintendo layout, so the south button, which SDL calls A, has to
  // match the face button labelled B and not A.
  EXPECT_FALSE(im->is_face_button_pressed(south, InputManager::FaceButton::A));
  EXPECT_TRUE(im->is_face_button_pressed(south, InputManager::FaceButton::B));
  set_button(pad, SDL_CONTROLLER_BUTTON_A, false);
  // The last event is now the release of the same button, and a release does not count as pressed.
  EXPECT_FALSE(im->is_face_button_pressed(events.back(), InputManager::FaceButton::B));
}

}  // namespace
}  // namespace kelvari
