// Screenshots of a test screen through the host: in controller mode the focus
// ring frames the focused button in every scale mode, in pointer mode it is
// gone. The pictures go into render_artifacts/host_sheet.png.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/host.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/render/scene_renderer.h"
#include "engine/ui/button.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

TEST(HostScreens, TheRingFollowsTheFocusedButtonInEveryScaleMode) {
  std::vector<std::pair<std::string, Image>> sheet;
  const struct {
    ScaleMode mode;
    const char* name;
  } modes[] = {{ScaleMode::INTEGER, "integer"}, {ScaleMode::KEEP, "keep"}, {ScaleMode::STRETCH, "stretch"}};
  services().provide<OsServices>(std::make_unique<FakeOsServices>());
  std::string error;
  auto options = HostOptions::parse({"--hidden", "--size", "1000x700"}, &error);
  ASSERT_TRUE(options) << error;
  options->no_audio_device = true;
  options->entry_scene = false;
  options->window.vsync = false;
  Host host(std::move(*options));
  ASSERT_TRUE(host.start()) << "needs a display (run under xvfb-run)";

  std::vector<Button*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = host.tree().root().make_child<Button>("ui.test.button");
    b->set_position({120.0 + 150 * i, 160});
    b->set_size({100, 36});
    b->set_focus_mode(FocusMode::ALL);
    buttons.push_back(b);
  }
  // The screen's convention: the ring follows focus in controller mode only.
  auto* ring = host.tree().root().make_child<MenuSelector>();
  InputManager* input = InputManager::find();
  ASSERT_TRUE(input);
  ScopedConnection follow(host.tree().process_frame.connect([&] {
    if (input->is_using_controller())
      ring->follow(host.gui().focus_owner());
    else
      ring->hide_selector();
  }));
  host.gui().set_focus(buttons[1]);

  auto window_shot = [&] {
    host.run_frame(1.0 / 60.0);
    DrawList list;
    SceneRenderer::draw(host.tree().root(), list, 0);
    host.window().draw(list);
    const Vec2 d = host.window().drawable_size();
    return host.window().renderer().capture(nullptr, {0, 0, int(d.x), int(d.y)});
  };
  auto pad = [&](PadButton b) {
    SDL_Event ev{};
    ev.type = SDL_CONTROLLERBUTTONDOWN;
    ev.cbutton.which = 0;
    ev.cbutton.button = static_cast<Uint8>(b);
    ev.cbutton.state = SDL_PRESSED;
    host.handle_event(ev);
    ev.type = SDL_CONTROLLERBUTTONUP;
    ev.cbutton.state = SDL_RELEASED;
    host.handle_event(ev);
  };

  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    host.set_scale_mode(m.mode);
    // Pointer look: a click elsewhere, and the ring is hidden.
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 5;
    click.button.y = 5;
    host.handle_event(click);
    click.type = SDL_MOUSEBUTTONUP;
    host.handle_event(click);
    host.gui().set_focus(nullptr);
    const Image unfocused = window_shot();
    host.gui().set_focus(buttons[1]);
    const Image pointer = window_shot();
    EXPECT_FALSE(ring->visible());
    // In pointer mode the focused button draws no focus frame, whatever the mode before.
    EXPECT_EQ(testkit::pixels_differing(unfocused, pointer, host.mapping().to_window(buttons[1]->global_rect())), 0);
    sheet.emplace_back(std::string(m.name) + " pointer", host.window().capture());

    // Controller look: a pad press, focus moves right, and the ring frames that button.
    pad(PadButton::DPAD_RIGHT);
    const Image controller = window_shot();
    ASSERT_TRUE(input->is_using_controller());
    ASSERT_EQ(host.gui().focus_owner(), buttons[2]);
    EXPECT_TRUE(ring->visible());
    sheet.emplace_back(std::string(m.name) + " controller", host.window().capture());

    // In window pixels: the ring changes the focused button's frame and nothing far from it.
    const ScreenMapping& map = host.mapping();
    const Rect2 focused = map.to_window(buttons[2]->global_rect());
    const Rect2 inner{focused.position + Vec2(8, 8) * map.scale.x, focused.size - Vec2(16, 16) * map.scale.x};
    const Rect2 top_edge{focused.position, {focused.size.x, 3 * map.scale.y}};
    EXPECT_GT(testkit::pixels_differing(pointer, controller, top_edge), 0);
    const Rect2 other = map.to_window(buttons[0]->global_rect());
    EXPECT_EQ(testkit::pixels_differing(pointer, controller, other), 0);
    // The ring is hollow: the button's middle is not covered.
    EXPECT_LT(testkit::pixels_differing(pointer, controller, inner), 8);
    // Back for the next mode.
    pad(PadButton::DPAD_LEFT);
    host.run_frame(1.0 / 60.0);
  }
  EXPECT_TRUE(testkit::save_contact_sheet(host.window().renderer(), "host", sheet));
}

}  // namespace
}  // namespace kelvari
