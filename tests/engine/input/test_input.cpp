/*
 * Checks the path from raw SDL events to held actions. SdlInputTranslator turns an SDL_Event into
 * an InputEvent in canvas coordinates, or into nothing when the event is to be dropped.
 * Input::feed then updates keys and actions, while Input::expand returns an event followed by the
 * touch or mouse events emulated from it. The "just pressed" state lasts until end_frame, so the
 * order of feed and end_frame matters in these tests.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"

namespace kelvari {
namespace {

TEST(Input, ActionsStayHeldWhileAnySourceHoldsThem) {
  Input in;
  std::vector<std::string> pressed, released;
  in.action_pressed.connect([&](const std::string& a) { pressed.push_back(a); });
  in.action_released.connect([&](const std::string& a) { released.push_back(a); });

  in.feed(InputEvent::key(SDLK_DOWN, true));
  EXPECT_TRUE(in.is_action_pressed("ui_down"));
  EXPECT_TRUE(in.is_action_just_pressed("ui_down"));
  in.end_frame();
  EXPECT_FALSE(in.is_action_just_pressed("ui_down"));

  // The stick joins before the key is let go, so the action passes from one source to the other
  // without a release in between.
  in.feed(InputEvent::pad_axis(0, PadAxis::LEFT_Y, 0.8));  // a second source
  in.feed(InputEvent::key(SDLK_DOWN, false));
  EXPECT_TRUE(in.is_action_pressed("ui_down")) << "the stick still holds it";
  // With the 0.5 dead zone a push of 0.8 gives (0.8 - 0.5) / 0.5 = 0.6. get_axis subtracts the
  // strength of ui_up, which is 0 here, and so gives the same.
  EXPECT_NEAR(in.action_strength("ui_down"), 0.6, 1e-9);
  EXPECT_NEAR(in.get_axis("ui_up", "ui_down"), 0.6, 1e-9);
  in.feed(InputEvent::pad_axis(0, PadAxis::LEFT_Y, 0.3));
  EXPECT_FALSE(in.is_action_pressed("ui_down"));
  EXPECT_TRUE(in.is_action_just_released("ui_down"));
  // Two sources took part, yet one press and one release are signalled: the first source going
  // down and the last one letting go.
  EXPECT_EQ(pressed, std::vector<std::string>{"ui_down"});
  EXPECT_EQ(released, std::vector<std::string>{"ui_down"});

  // Repeats neither press again nor count as new presses.
  in.actions().add_action("shop_reroll", {InputBinding::key(SDLK_r)});
  in.feed(InputEvent::key(SDLK_r, true));
  // Ends the frame of the real press; without this the action would still count as just pressed
  // when the repeat arrives.
  in.end_frame();
  in.feed(InputEvent::key(SDLK_r, true, 0, 0, true));
  EXPECT_FALSE(in.is_action_just_pressed("shop_reroll"));
  in.release_all();
  EXPECT_FALSE(in.is_action_pressed("shop_reroll"));
  EXPECT_FALSE(in.is_key_pressed(SDLK_r));
}

TEST(Input, TouchFlagMakesTheMouseATouchscreen) {
  const char* with[] = {"kelvari", "--fullscreen", "--touch"};
  // The flag has to match a whole argument, so a longer word that starts with it does not count.
  const char* without[] = {"kelvari", "--touchy"};
  EXPECT_TRUE(command_line_has_touch(3, with));
  EXPECT_FALSE(command_line_has_touch(2, without));

  Input in;
  in.set_emulate_touch_from_mouse(true);
  EXPECT_TRUE(in.has_touchscreen());
  const uint32_t left = mouse_button_bit(MouseButton::LEFT);
  // The last argument is the mask of buttons held. The original event stays at index 0 of the
  // result and the emulated touch follows it.
  auto press = in.expand(InputEvent::mouse_button(MouseButton::LEFT, true, {10, 20}, left));
  ASSERT_EQ(press.size(), 2u);
  EXPECT_EQ(press[1].type, InputEventType::SCREEN_TOUCH);
  EXPECT_TRUE(press[1].pressed);
  EXPECT_TRUE(press[1].emulated);
  EXPECT_EQ(press[1].position, Vec2(10, 20));

  auto drag = in.expand(InputEvent::mouse_motion({15, 20}, {5, 0}, left));
  ASSERT_EQ(drag.size(), 2u);
  EXPECT_EQ(drag[1].type, InputEventType::SCREEN_DRAG);
  EXPECT_EQ(drag[1].relative, Vec2(5, 0));
  EXPECT_EQ(in.expand(InputEvent::mouse_motion({15, 20}, {5, 0}, 0)).size(), 1u) << "hover is no drag";
  EXPECT_EQ(in.expand(InputEvent::mouse_button(MouseButton::RIGHT, true, {1, 1})).size(), 1u);
  // Emulated touches are not turned back into mouse events.
  EXPECT_EQ(in.expand(press[1]).size(), 1u);
}

TEST(Input, FingersDriveThePointer) {
  Input in;
  in.feed(InputEvent::mouse_motion({0, 0}, {0, 0}));
  auto down = in.expand(InputEvent::touch(0, true, {100, 50}));
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[1].type, InputEventType::MOUSE_MOTION);
  EXPECT_EQ(down[2].type, InputEventType::MOUSE_BUTTON);
  EXPECT_TRUE(down[2].pressed);
  EXPECT_EQ(down[2].position, Vec2(100, 50));
  // The finger that went down above still counts as the held left button, so its drag carries that
  // button in the mask although a touch event has none of its own.
  auto moved = in.expand(InputEvent::touch_drag(0, {110, 50}, {10, 0}));
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1].button_mask, mouse_button_bit(MouseButton::LEFT));
  EXPECT_EQ(in.expand(InputEvent::touch(1, true, {5, 5})).size(), 1u) << "a second finger is no pointer";
  InputEvent canceled = InputEvent::touch(0, false, {110, 50});
  // A cancelled touch must still end in a button release, or the emulated left button would stay
  // down.
  canceled.canceled = true;
  EXPECT_FALSE(in.expand(canceled).back().pressed);
}

TEST(Input, HandheldVibrationAndTextInputReachTheirHandlers) {
  Input in;
  // At this point handheld_vibrator is empty, so the call has to return without using it.
  in.vibrate_handheld(60);  // no handler on a desktop: nothing happens
  int vibrated = 0;
  in.handheld_vibrator = [&](int ms) { vibrated += ms; };
  in.vibrate_handheld(60);
  in.vibrate_handheld(0);
  EXPECT_EQ(vibrated, 60);

  int starts = 0, stops = 0;
  in.on_start_text_input = [&](const Rect2&) { ++starts; };
  in.on_stop_text_input = [&] { ++stops; };
  in.start_text_input({0, 0, 100, 20});
  EXPECT_TRUE(in.text_input_active());
  in.stop_text_input();
  // Text input is already off by now, so the second stop must not reach the handler again.
  in.stop_text_input();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
}

TEST(SdlInput, TranslatesIntoInterfaceCoordinates) {
  SdlInputTranslator t;
  t.mapping = place_canvas({1280, 800}, {1280, 800}, 640, 360, ScaleMode::KEEP).mapping;  // 16:10: bars above, below
  // The scale is the smaller of 1280 / 640 = 2 and 800 / 360 = 2.22. The canvas then takes 720 of
  // the 800 rows, and the 80 left over are split into 40 above and 40 below.
  EXPECT_EQ(t.mapping.scale, Vec2(2, 2));
  EXPECT_EQ(t.mapping.offset, Vec2(0, 40));

  SDL_Event ev{};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.button = SDL_BUTTON_RIGHT;
  ev.button.x = 640;
  ev.button.y = 400;
  auto e = t.translate(ev);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->is_mouse_button(MouseButton::RIGHT));
  // The offset comes off before the division: (640 - 0) / 2 = 320 and (400 - 40) / 2 = 180.
  EXPECT_EQ(e->position, Vec2(320, 180));

  ev.button.which = SDL_TOUCH_MOUSEID;  // SDL's own copy of a touch
  // The finger event itself is translated too, so letting this copy through would make one tap
  // count twice.
  EXPECT_FALSE(t.translate(ev));

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_a;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  key.key.keysym.mod = KMOD_LSHIFT;
  key.key.repeat = 1;
  e = t.translate(key);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->keycode, SDLK_a);
  // Left shift is reported as plain MOD_SHIFT, which is what bindings are written with.
  EXPECT_EQ(e->modifiers, MOD_SHIFT);
  EXPECT_TRUE(e->echo);

  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.which = 4;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  axis.caxis.value = 32767;
  e = t.translate(axis);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, 4);
  EXPECT_EQ(e->axis_value, 1.0);
  // The SDL range is lopsided: -32768 / 32767 would fall just below -1, so the result has to be
  // held at exactly -1.
  axis.caxis.value = -32768;
  EXPECT_EQ(t.translate(axis)->axis_value, -1.0);
}

TEST(SdlInput, ImeCompositionsKeepTheirTextAndCursor) {
  SdlInputTranslator t;
  SDL_Event ev{};
  ev.type = SDL_TEXTEDITING;
  SDL_strlcpy(ev.edit.text, "\xED\x95\x9C", sizeof ev.edit.text);  // Hangul "han"
  // Counts characters and not bytes: the text is one character of three UTF-8 bytes, and the
  // cursor stands after it.
  ev.edit.start = 1;
  ev.edit.length = 0;
  auto e = t.translate(ev);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, InputEventType::TEXT_EDITING);
  EXPECT_EQ(e->text, "\xED\x95\x9C");
  EXPECT_EQ(e->edit_start, 1);
  EXPECT_EQ(e->describe(), "composing \"\xED\x95\x9C\" at 1+0");

  SDL_Event committed{};
  committed.type = SDL_TEXTINPUT;
  SDL_strlcpy(committed.text.text, "\xED\x95\x9C", sizeof committed.text.text);
  e = t.translate(committed);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, InputEventType::TEXT);
}

TEST(SdlInput, FingersGetSmallStableIndices) {
  SdlInputTranslator t;
  t.mapping = place_canvas({640, 360}, {640, 360}, 640, 360, ScaleMode::KEEP).mapping;
  // SDL gives finger positions as fractions of the window, so with this 640x360 canvas at scale 1
  // the point (0.25, 0.5) becomes (160, 180).
  auto finger = [&](Uint32 type, SDL_FingerID id, float x) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.fingerId = id;
    ev.tfinger.x = x;
    ev.tfinger.y = 0.5f;
    return t.translate(ev);
  };
  EXPECT_EQ(finger(SDL_FINGERDOWN, 9001, 0.5f)->touch_index, 0);
  EXPECT_EQ(finger(SDL_FINGERDOWN, 42, 0.25f)->touch_index, 1);
  auto drag = finger(SDL_FINGERMOTION, 42, 0.25f);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->type, InputEventType::SCREEN_DRAG);
  EXPECT_EQ(drag->position, Vec2(160, 180));
  // The release still reports index 0 and frees it only afterwards. Finger 42 keeps index 1
  // throughout, so the next new finger gets 0.
  EXPECT_EQ(finger(SDL_FINGERUP, 9001, 0.5f)->touch_index, 0);
  EXPECT_EQ(finger(SDL_FINGERDOWN, 7, 0.1f)->touch_index, 0) << "a freed index is reused";
  EXPECT_FALSE(finger(SDL_FINGERMOTION, 12345, 0.1f)) << "a finger never seen going down";
}

}  // namespace
}  // namespace kelvari
