/*
 * Drives Controllers with virtual SDL joysticks and checks which pads it opens, reports or lets
 * go. The fixture starts Controllers, records its connected and disconnected signals as "+name"
 * and "-name", and pumps SDL's event queue into handle_event. Attaching or detaching a joystick
 * shows up in Controllers only after a pump, so each such step is followed by one.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/input/sdl_input.h"

namespace kelvari {
namespace {

// Real SDL game controllers without hardware: SDL's virtual joysticks.
class ControllersTest : public ::testing::Test {
 protected:
  // The signals are connected after start() has returned, so the log holds just what the events of
  // the test bring about. A failed start stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(pads.start());
    pads.connected.connect([this](const PadInfo& p) { log.push_back("+" + p.name); });
    pads.disconnected.connect([this](const PadInfo& p) { log.push_back("-" + p.name); });
  }
  // Virtual joysticks belong to SDL and not to the fixture, so they are detached here; left
  // attached, they would show up in the next test.
  void TearDown() override {
    for (int index : attached) SDL_JoystickDetachVirtual(index);
    pads.close_all();
  }
  // Adds a virtual pad with SDL's full set of axes and buttons. Returns its device index, or a
  // negative value on failure, in which case nothing is recorded for TearDown to detach.
  int attach(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) attached.push_back(index);
    return index;
  }
  void pump() {
    SDL_Event ev;
    SDL_PumpEvents();
    while (SDL_PollEvent(&ev)) pads.handle_event(ev);
  }
  Controllers pads;
  std::vector<std::string> log;
  std::vector<int> attached;
};

TEST_F(ControllersTest, FaceButtonsAreNumberedByPosition) {
  // With SDL's default (by label) a Nintendo-style pad would swap A and B before the
  // action map's own per-family swap, and confirm would land on cancel.
  const char* hint = SDL_GetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS);
  ASSERT_NE(hint, nullptr);
  EXPECT_STREQ(hint, "0");
}

TEST_F(ControllersTest, ConnectAndDisconnectAreFollowed) {
  LogCapture logs;
  const int index = attach("Test Pro Controller");
  ASSERT_GE(index, 0) << SDL_GetError();
  pump();
  ASSERT_EQ(pads.pads().size(), 1u);
  // A copy, so that its name and device id stay usable whatever later happens to the list of pads.
  const PadInfo pad = pads.pads()[0];
  EXPECT_EQ(pad.name, "Test Pro Controller");
  EXPECT_FALSE(pad.guid.empty());
  EXPECT_EQ(pads.pad(pad.device)->name, pad.name);
  pump();
  EXPECT_EQ(pads.pads().size(), 1u) << "a second notice of the same pad opens nothing";

  EXPECT_FALSE(pads.rumble(pad.device, 1.0, 1.0, 60)) << "virtual pads have no motors";
  // An id that belongs to no open pad has to give false as well.
  EXPECT_FALSE(pads.rumble(pad.device + 100, 1.0, 1.0, 60));

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  // TearDown would otherwise detach the same index a second time.
  attached.clear();
  pump();
  EXPECT_TRUE(pads.pads().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"+Test Pro Controller", "-Test Pro Controller"}));
  EXPECT_TRUE(logs.contains("Controllers: connected 'Test Pro Controller'"));
  EXPECT_TRUE(logs.contains("Controllers: disconnected 'Test Pro Controller'"));
}

TEST_F(ControllersTest, UnknownJoysticksAreReportedNotOpened) {
  std::vector<PadInfo> unknown;
  pads.unrecognized.connect([&](const PadInfo& p) { unknown.push_back(p); });
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = 2;
  desc.nbuttons = 2;
  desc.name = "Odd Stick";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  attached.push_back(index);
  pump();
  // Whether SDL treats this joystick as a pad depends on its build; if it does, nothing is
  // reported as unknown and the checks below cannot hold.
  if (SDL_IsGameController(index)) GTEST_SKIP() << "this SDL maps every virtual joystick";
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].name, "Odd Stick");
  EXPECT_TRUE(pads.pads().empty());
  EXPECT_FALSE(unknown[0].guid.empty());
  // (SDL keeps virtual joysticks out of its mapping database, so turning this
  // one into a pad with a mapping needs real hardware.)
  pads.refresh();
  EXPECT_TRUE(pads.pads().empty());
}

TEST_F(ControllersTest, MappingsAreRegisteredAndBadOnesRejected) {
  const std::string guid = "0300000071fe00005ab1000001000000";
  // Asked first, so that the later true can only come from the mapping added in between.
  EXPECT_FALSE(Controllers::has_mapping(guid));
  EXPECT_TRUE(
      Controllers::add_mapping(guid + ",Kelvari Test Pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux"));
  EXPECT_TRUE(Controllers::has_mapping(guid));
  LogCapture logs;
  EXPECT_FALSE(Controllers::add_mapping("not a mapping"));
  EXPECT_TRUE(logs.contains("Controllers: mapping rejected"));
}

}  // namespace
}  // namespace kelvari
