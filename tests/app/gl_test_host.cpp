// The host under a display: clicks land on the control drawn under them in
// every scale mode and window size, focus loss mutes and caps the frame rate,
// and quitting waits (a bounded time) for pending writes.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/host.h"
#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/os/os_services.h"
#include "engine/core/translation.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/scene_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/run/data_provider.h"
#include "game/run/run_manager.h"
#include "game/services/pending_writes.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// Starts a host without its entry scene, so each test puts its own controls into the tree. start()
// can be called again within a test once the previous host has been reset.
class HostTest : public ::testing::Test {
 protected:
  // This runs after the test body's locals are gone, so a test whose host still refers to one must
  // deal with that before it returns.
  void TearDown() override { host.reset(); }

  // The OS services are replaceable because one test needs the real desktop ones; the others use
  // the fake.
  void start(std::vector<std::string> args, std::unique_ptr<OsServices> os = std::make_unique<FakeOsServices>()) {
    services().provide<OsServices>(std::move(os));
    args.push_back("--hidden");
    std::string error;
    std::optional<HostOptions> o = HostOptions::parse(args, &error);
    ASSERT_TRUE(o) << error;
    o->no_audio_device = true;
    o->entry_scene = false;
    o->window.vsync = false;
    host = std::make_unique<Host>(std::move(*o));
    ASSERT_TRUE(host->start()) << "the host needs a display (run under xvfb-run)";
  }

  // A button at a canvas rectangle, drawn as a solid colour the tests can find.
  Button* add_button(const Rect2& r, int* presses) {
    auto* b = host->tree().root().make_child<Button>();
    b->set_position(r.position);
    b->set_size(r.size);
    auto* mark = b->make_child<ColorRect>();
    mark->set_color({1, 0, 1, 1});
    mark->set_size(r.size);
    // The mark covers the whole button, so it must let the mouse through for the button to get the
    // press.
    mark->set_mouse_filter(MouseFilter::IGNORE);
    // The counter is written through this pointer, so it must live as long as the button can be
    // pressed.
    b->pressed.connect([presses] { ++*presses; });
    return b;
  }

  // Where the window shows the magenta mark: drawn as the loop draws, read back
  // from the window's own framebuffer, in window coordinates.
  std::optional<Rect2> drawn_mark() {
    DrawList list;
    SceneRenderer::draw(host->tree().root(), list, 0);
    Window& w = host->window();
    w.draw(list);
    const Vec2 d = w.drawable_size(), ws = w.window_size();
    const Image image = w.renderer().capture(nullptr, {0, 0, int(d.x), int(d.y)});
    // The box starts inside out, with its minimum at the image size and its maximum at -1. The
    // first matching pixel sets all four sides, and a maximum still at -1 means no pixel matched.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const Rgba8 p = image.pixel(x, y);
        // Loose limits instead of exact values let slightly blended pixels count as part of the
        // mark.
        if (p.r > 200 && p.g < 50 && p.b > 200) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
      }
    if (x1 < 0) return std::nullopt;
    // Framebuffer pixels and window units can differ on a dense display: with 2560 pixels across a
    // window of 1280, the factor is 0.5 and pixel 800 becomes 400.
    const Vec2 to_window{ws.x / d.x, ws.y / d.y};
    // Both ends are inclusive, hence the extra 1: columns 800 to 919 are 120 pixels wide.
    return Rect2{Vec2(x0, y0) * to_window, Vec2(x1 - x0 + 1, y1 - y0 + 1) * to_window};
  }

  // Press and release go straight to the host, not through SDL's queue, and one frame follows. The
  // point is cut to whole window units.
  void click(Vec2 window_point) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event ev{};
      ev.type = type;
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.button.clicks = 1;
      ev.button.x = static_cast<Sint32>(window_point.x);
      ev.button.y = static_cast<Sint32>(window_point.y);
      host->handle_event(ev);
    }
    host->run_frame(FRAME);
  }

  void window_event(Uint8 what) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    host->handle_event(ev);
  }

  std::unique_ptr<Host> host;
};

TEST_F(HostTest, AClickReachesTheControlDrawnUnderItInEveryScaleMode) {
  struct Size {
    int w, h;
  } sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1600}, {1000, 700}};
  for (const Size& size : sizes) {
    // The window size is a start option, so each size needs a new host, and the services are
    // cleared before the next one.
    start({"--size", std::to_string(size.w) + "x" + std::to_string(size.h)});
    int presses = 0;
    add_button({{400, 250}, {60, 30}}, &presses);
    for (ScaleMode mode : {ScaleMode::INTEGER, ScaleMode::KEEP, ScaleMode::STRETCH}) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " mode " +
                   std::to_string(static_cast<int>(mode)));
      host->set_scale_mode(mode);
      host->run_frame(FRAME);
      // The mark is measured again in each mode, so the clicks follow what is really on screen and
      // the test needs no copy of the scaling formula.
      const std::optional<Rect2> mark = drawn_mark();
      ASSERT_TRUE(mark);
      // The counter runs on through all modes, so each check compares with its value at the start
      // of the mode.
      const int before = presses;
      // Just inside each corner, then just outside the left and bottom edges.
      const Vec2 inset{2, 2};
      click(mark->position + inset);
      click(mark->end() - inset);
      EXPECT_EQ(presses, before + 2);
      click(mark->position + Vec2(-3, 3));
      click(Vec2(mark->position.x + 3, mark->end().y + 3));
      EXPECT_EQ(presses, before + 2);
    }
    host.reset();
    services().reset();
  }
}

TEST_F(HostTest, FocusLossMutesAndCapsAtThirtyUntilFocusReturns) {
  std::filesystem::create_directories(user_data_dir());
  // The settings file is written before the host starts, so that the start finds both options in
  // it.
  ASSERT_TRUE(
      write_file_atomic(user_data_dir() / "settings.cfg", "[game]\nbackground_audio=false\nbackground_fps_cap=true\n"));
  start({"--size", "1280x720"});
  host->run_frame(FRAME);
  Mixer& m = host->mixer();
  const int music = m.bus_index("Music"), sfx = m.bus_index("SFX");
  // These guard the mute checks: a negative index would mean that the bus was not found.
  ASSERT_GE(music, 0);
  ASSERT_GE(sfx, 0);
  // A limit of 0 is the state without a cap, and the test expects it again once focus is back.
  EXPECT_EQ(host->window().max_fps(), 0);
  window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(m.is_bus_mute(music));
  EXPECT_TRUE(m.is_bus_mute(sfx));
  EXPECT_EQ(host->window().max_fps(), 30);
  window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(m.is_bus_mute(music));
  EXPECT_FALSE(m.is_bus_mute(sfx));
  EXPECT_EQ(host->window().max_fps(), 0);
}

TEST_F(HostTest, ClosingWaitsForAHeldWriteAndStopsInput) {
  start({"--size", "1280x720"});
  int presses = 0;
  // The canvas is 640 by 360 in this window, so the button fills it. The later click at window
  // point 640, 360 falls on canvas point 320, 180, in the middle of the button, and would count if
  // input were still handled.
  add_button({{0, 0}, {640, 360}}, &presses);
  bool released = false, flushed = false;
  // The flush looks at the flag once per frame, so it can end only while frames are being run.
  host->add_quit_flush("run", [&]() -> Task<void> {
    while (!released) co_await next_frame();
    flushed = true;
  });
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  host->handle_event(quit);
  EXPECT_TRUE(host->quitting());
  // This passes 1.5 seconds, which must stay below the quit timeout or the host would finish
  // without the write.
  for (int i = 0; i < 30; ++i) host->run_frame(0.05);
  EXPECT_FALSE(host->finished());
  click({640, 360});  // input has stopped
  EXPECT_EQ(presses, 0);
  released = true;
  // Two frames are allowed: one for the flush to see the flag, and one more for the host to notice
  // that it has ended.
  host->run_frame(FRAME);
  host->run_frame(FRAME);
  EXPECT_TRUE(flushed);
  EXPECT_TRUE(host->finished());
}

// A provider whose profile write is still on its way.
class HeldProfileProvider : public DataProvider {
 public:
  // The run manager makes the provider through a factory, so the test holds no pointer to it and
  // steers it through this static flag. The flag outlives a test and has to be cleared before use.
  static inline bool released = false;
  Task<void> wait_for_profile_flush() override {
    while (!released) co_await next_frame();
  }
};

TEST_F(HostTest, QuittingWaitsForTheProfileWriteOfTheRunManager) {
  start({"--size", "1280x720"});
  HeldProfileProvider::released = false;
  RunManagerOptions options;
  options.make_provider = [](BuildKind) { return std::make_unique<HeldProfileProvider>(); };
  RunManager runs(options);
  host->wait_for_run_writes(runs);
  // This closes the window instead of sending SDL_QUIT, so the other way of leaving is covered as
  // well.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  host->handle_event(close);
  EXPECT_FALSE(runs.quit_flush_started());  // one quit path: the host's
  for (int i = 0; i < 20; ++i) host->run_frame(0.05);
  EXPECT_FALSE(host->finished());
  HeldProfileProvider::released = true;
  host->run_frame(FRAME);
  host->run_frame(FRAME);
  EXPECT_TRUE(host->finished());
  // The host was told to wait for this local run manager and is itself a fixture member, so it is
  // reset while the manager still exists.
  host.reset();
}

TEST_F(HostTest, AWriteThatNeverEndsHoldsQuittingAFewSecondsAtMost) {
  start({"--size", "1280x720"});
  host->add_quit_flush("profile", []() -> Task<void> {
    for (;;) co_await next_frame();
  });
  host->request_quit();
  double waited = 0;
  // The 10 seconds only stop a hanging test; the real limit is checked below.
  while (!host->finished() && waited < 10) {
    host->run_frame(0.25);
    waited += 0.25;
  }
  EXPECT_TRUE(host->finished());
  EXPECT_GE(waited, Host::QUIT_FLUSH_TIMEOUT_SEC);
  // The extra 0.5 allows two steps of 0.25 past the timeout.
  EXPECT_LE(waited, Host::QUIT_FLUSH_TIMEOUT_SEC + 0.5);
}

TEST_F(HostTest, AFlushWithoutQuittingWaitsForHeldWritesBoundedlyAndTheGameGoesOn) {
  start({"--size", "1280x720"});
  PendingWrites* writes = services().find<PendingWrites>();
  ASSERT_TRUE(writes) << "the host offers its flush to the screens";
  // Kept for the whole test: the first case's write stays registered for the second.
  bool released[2] = {false, false}, flushed[2] = {false, false};
  for (const int c : {0, 1}) {
    const bool lands = c == 0;
    SCOPED_TRACE(lands ? "the write lands" : "the write never lands");
    bool returned = false;
    // The index is copied because the loop variable ends with its pass, while the registered write
    // can go on. The arrays are taken by reference, as they last for the whole test.
    host->add_quit_flush("held", [&released, &flushed, c]() -> Task<void> {
      while (!released[c]) co_await next_frame();
      flushed[c] = true;
    });
    // The flush and the flag are parameters, not captures. Captures would live in this temporary
    // lambda, which is gone after the statement, while a coroutine keeps its parameters in its own
    // frame.
    [](PendingWrites& w, bool& done) -> Task<void> {
      co_await w.flush();
      done = true;
    }(*writes, returned)
                                 .detach();
    for (int i = 0; i < 20; ++i) host->run_frame(0.05);
    EXPECT_FALSE(returned) << "a second in, the write is still on its way";
    released[c] = lands;
    // The 20 frames of 0.05 above make up the first second.
    double waited = 1.0;
    while (!returned && waited < 10) {
      host->run_frame(0.05);
      waited += 0.05;
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(flushed[c], lands);
    if (!lands) {
      EXPECT_NEAR(waited, Host::QUIT_FLUSH_TIMEOUT_SEC, 0.2);
    }
    EXPECT_FALSE(host->quitting());
    EXPECT_FALSE(host->finished());
  }
  // The second write is still waiting. It is released and given a frame here, while the arrays it
  // refers to exist, because the fixture drops the host only after the test body has ended.
  released[1] = true;
  host->run_frame(FRAME);
}

TEST_F(HostTest, FramesOptionCapturesTheLastFrameAndQuits) {
  const std::filesystem::path png = std::filesystem::current_path() / "render_artifacts" / "host_frames.png";
  std::filesystem::create_directories(png.parent_path());
  // An old picture is removed first, so finding the file later proves that this run wrote it.
  std::filesystem::remove(png);
  start({"--size", "1280x720", "--frames", "5", "--capture", png.string()});
  int presses = 0;
  add_button({{100, 100}, {80, 40}}, &presses);
  // run() is the host's own loop, so this test does not step frames itself; the frame option has
  // to end it.
  EXPECT_EQ(host->run(), 0);
  EXPECT_EQ(host->frames_drawn(), 5u);
  ASSERT_TRUE(std::filesystem::exists(png));
  const Image shot = Image::load(png.string());
  // The picture has the size of the canvas, not of the 1280 wide window, so the pixel below is in
  // canvas units. Point 120, 120 lies inside the button, which spans 100 to 180 across and 100 to
  // 140 down.
  ASSERT_EQ(shot.width(), 640);
  const Rgba8 p = shot.pixel(120, 120);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
}

TEST_F(HostTest, StallsAreClampedAndTouchIsForced) {
  start({"--size", "1280x720", "--touch"});
  // Five seconds in one frame stand for a stall; the tree must see no more than the longest step
  // allowed.
  host->run_frame(5.0);  // a breakpoint, a dragged window
  EXPECT_DOUBLE_EQ(host->tree().process_delta(Clock::REAL), Host::MAX_FRAME_DELTA);
  EXPECT_TRUE(host->input().emulate_touch_from_mouse());
  ASSERT_TRUE(SettingsManager::find());
  EXPECT_TRUE(SettingsManager::find()->is_touch_mode());
}

TEST_F(HostTest, AMinimisedWindowDrawsNothing) {
  start({"--size", "1280x720"});
  host->run_frame(FRAME);
  // The count so far is the base: two minimised frames must add nothing, and the frame after
  // restoring must add exactly one.
  const uint64_t drawn = host->frames_drawn();
  window_event(SDL_WINDOWEVENT_MINIMIZED);
  host->run_frame(FRAME);
  host->run_frame(FRAME);
  EXPECT_EQ(host->frames_drawn(), drawn);
  EXPECT_TRUE(services().get<OsServices>().in_background());
  window_event(SDL_WINDOWEVENT_RESTORED);
  host->run_frame(FRAME);
  EXPECT_EQ(host->frames_drawn(), drawn + 1);
}

TEST_F(HostTest, AFramesMotionsReachTheScreenAsOneAndKeepTheirPlaceBesidePresses) {
  start({"--size", "1280x720"});
  host->run_frame(FRAME);
  auto* screen = host->tree().root().make_child<Control>();
  // The control fills the canvas, so the events below fall on it.
  screen->set_size({640, 360});
  std::vector<InputEvent> seen;
  auto hook = screen->add_input_hook([&](const InputEvent& e) {
    seen.push_back(e);
    return true;
  });
  auto motion = [](int x, int y, int xrel, Uint32 state) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    ev.motion.xrel = xrel;
    ev.motion.state = state;
    // These events go through SDL's queue instead of handle_event, so that a single frame finds
    // them together and can merge them.
    SDL_PushEvent(&ev);
  };
  // Motions that were queued while the window opened would be merged with the test's own and spoil
  // the sums.
  SDL_FlushEvent(SDL_MOUSEMOTION);
  // The motions end at x = 112, 4 window pixels each. Merged and halved, they give position 56,
  // 100 and a movement of 12 / 2 = 6.
  for (int i = 1; i <= 3; ++i) motion(100 + 4 * i, 200, 4, 0);
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.state = SDL_PRESSED;
  down.button.x = 112;
  down.button.y = 200;
  SDL_PushEvent(&down);
  // The press in between keeps these apart from the first three. They end at x = 130 after 8 + 10
  // = 18 pixels, which become 65 and 9 on the canvas.
  motion(120, 200, 8, SDL_BUTTON_LMASK);
  motion(130, 200, 10, SDL_BUTTON_LMASK);
  host->run_frame(FRAME);
  // The window is twice the canvas: window pixels halve.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, InputEventType::MOUSE_MOTION);
  EXPECT_EQ(seen[0].position, Vec2(56, 100));
  EXPECT_EQ(seen[0].relative, Vec2(6, 0)) << "three motions of 4 window pixels";
  EXPECT_EQ(seen[1].type, InputEventType::MOUSE_BUTTON);
  EXPECT_EQ(seen[2].type, InputEventType::MOUSE_MOTION);
  EXPECT_EQ(seen[2].position, Vec2(65, 100));
  EXPECT_EQ(seen[2].relative, Vec2(9, 0));
}

// A first start takes its language from the system: with no settings file yet,
// LANG picks the table the settings menu speaks (Mexican Spanish reads the
// Latin American one), drawn with the fonts that language needs. The pictures
// go into render_artifacts/first_start_<locale>.png.
TEST_F(HostTest, AFirstStartShowsTheSettingsInTheSystemLanguage) {
  struct Case {
    const char* lang;
    const char* locale;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "de"}, {"ja_JP.UTF-8", "ja"}, {"zh_TW.UTF-8", "zh_TW"}, {"es_MX.UTF-8", "es_419"}};
  // The value is copied because later calls to setenv may overwrite the text that getenv points
  // to. LC_ALL and LC_MESSAGES normally take precedence over LANG, so they are cleared to let each
  // case's LANG decide.
  const std::string saved_lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  const std::filesystem::path dir = std::filesystem::current_path() / "render_artifacts";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // Each case must be a first start, so a settings file left by an earlier pass or test is
    // removed.
    std::filesystem::remove(user_data_dir() / "settings.cfg");
    ::setenv("LANG", c.lang, 1);
    // The real desktop services are used here so that the language comes from the environment.
    start({"--size", "1280x720"}, std::make_unique<DesktopOsServices>());
    EXPECT_EQ(Translation::instance().locale(), c.locale);
    auto* menu = host->tree().root().make_child<SettingsMenu>();
    menu->play_show_animation();
    // Half a second of frames lets the show animation move on before texts are measured and drawn.
    for (int i = 0; i < 30; ++i) host->run_frame(FRAME);
    const Label& language = menu->row(SettingsMenu::Row::LANGUAGE).label();
    EXPECT_EQ(language.displayed_text(), dict_get(Translation::instance().table(c.locale), "ui.settings.language")
                                             ->get<std::string>());
    // The check above would also pass if the locale's table held the English text, so the label
    // must differ from English too.
    EXPECT_NE(language.displayed_text(), Translation::instance().table("en")["ui.settings.language"].get<std::string>());
    // Each overflow is reported as a failure of its own without ending the test, so the picture is
    // still saved for inspection.
    for (const std::string& overflow : testkit::text_overflows(host->tree().root())) ADD_FAILURE() << overflow;
    DrawList list;
    SceneRenderer::draw(host->tree().root(), list, 0);
    Window& w = host->window();
    w.draw(list);
    const Vec2 d = w.drawable_size();
    const Image shot = w.renderer().capture(nullptr, {0, 0, int(d.x), int(d.y)});
    EXPECT_TRUE(shot.save_png((dir / ("first_start_" + std::string(c.locale) + ".png")).string()));
    host.reset();
    services().reset();
  }
  // An empty value stands for a variable that was not set, so it is removed instead of being set
  // to nothing.
  if (saved_lang.empty())
    ::unsetenv("LANG");
  else
    ::setenv("LANG", saved_lang.c_str(), 1);
  // The translation object is shared by the whole process, so English is put back for the tests
  // that follow.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari
