#include "app/host.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/play_driver.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/input/sdl_os_services.h"
#include "engine/render/frame_capture.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/sdl_display.h"
#include "engine/ui/scroll.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "game/database/game_database.h"
#include "game/online/auth_manager.h"
#include "game/online/backend_endpoint.h"
#include "game/online/browser_sign_in.h"
#include "game/online/opponent_cache.h"
#include "game/online/provider_factory.h"
#include "game/online/steam_manager.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/deep_link/desktop_deep_links.h"
#include "game/presentation/entry/dev_screens.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/live_entry_services.h"
#include "game/presentation/input/game_input_map.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/software_cursor.h"
#include "game/presentation/input/touch_scroll_assist.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/resource_loader/global_resource_loader.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/profile/user_manager.h"
#include "game/run/new_run_seed.h"
#include "game/run/run_manager.h"
#include "game/services/pending_writes.h"
#include "game/services/signal_bus.h"
#include "game/storage/local_save_store.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "Host";

template <class T>
bool read_int(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<HostOptions> HostOptions::parse(const std::vector<std::string>& args, std::string* error, bool dev) {
  HostOptions o;
  o.arguments = args;
  auto fail = [&](const std::string& why) -> std::optional<HostOptions> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--frames") {
      if (!has_value || !read_int(args[i + 1], o.frames) || o.frames < 1)
        return fail("--frames needs a number of frames of at least 1");
      ++i;
    } else if (a == "--capture") {
      if (!has_value || args[i + 1].empty()) return fail("--capture needs the path of a PNG file");
      o.capture_path = args[++i];
    } else if (a == "--touch") {
      o.touch = true;
    } else if (a == "--hidden") {
      o.hidden = true;
    } else if (a == "--scale") {
      if (!has_value) return fail("--scale needs integer, keep or stretch");
      const std::string& m = args[++i];
      if (m == "integer")
        o.window.scale = ScaleMode::INTEGER;
      else if (m == "keep")
        o.window.scale = ScaleMode::KEEP;
      else if (m == "stretch")
        o.window.scale = ScaleMode::STRETCH;
      else
        return fail("--scale needs integer, keep or stretch, not \"" + m + "\"");
    } else if (a == "--size") {
      const std::string v = has_value ? args[i + 1] : "";
      const size_t x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !read_int(v.substr(0, x), w) || !read_int(v.substr(x + 1), h) || w < 1 || h < 1)
        return fail("--size needs a window size such as 1280x720");
      o.window.width = w;
      o.window.height = h;
      o.size_given = true;
      ++i;
    } else if (a == "--no-tutorials" || a == "--clear-tutorials") {
      if (!dev) return fail(a + " is a development switch; this build has none");
      (a == "--no-tutorials" ? o.no_tutorials : o.clear_tutorials) = true;
    } else if (a == "--screen" || a == "--seed" || a == "--set" || a == "--backend" || a == "--play" ||
               a == "--play-pictures" || a == "--play-input" || a == "--play-control") {
      if (!dev) return fail(a + " is a development switch; this build has none");
      if (!has_value || args[i + 1].empty()) return fail(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--screen") {
        o.screen = v;
      } else if (a == "--seed") {
        if (!read_int(v, o.seed)) return fail("--seed needs a whole number, not \"" + v + "\"");
        o.seed_given = true;
      } else if (a == "--set") {
        o.set_id = v;
      } else if (a == "--backend") {
        o.backend_url = v;
      } else if (a == "--play") {
        o.play_script = v;
      } else if (a == "--play-input") {
        if (!play_input_named(v)) return fail("--play-input needs mouse, controller or touch, not \"" + v + "\"");
        o.play_input = v;
      } else if (a == "--play-control") {
        o.play_control = v;
      } else {
        o.play_pictures = v;
      }
    }
    // Anything else belongs to a service that reads the command line itself.
  }
  // The settings and the platform read the switch from the command line: a
  // touch play-through hands it on, or the game would lay itself out for a
  // mouse while fingers play it.
  if (o.play_input == "touch") {
    o.touch = true;
    if (std::find(o.arguments.begin(), o.arguments.end(), "--touch") == o.arguments.end())
      o.arguments.emplace_back("--touch");
  }
  if (!o.screen.empty() && !o.seed_given) return fail("--screen needs --seed N: the seed of the run it starts");
  if (!o.capture_path.empty() && o.frames == 0) return fail("--capture needs --frames N: the frame to capture");
  o.window.hidden = o.hidden;
  return o;
}

Host::Host(HostOptions options) : _options(std::move(options)) {}

Host::~Host() {
  _play.reset();
  _connections.clear();
  // Services may hold textures and fonts: they go while the GL context still exists.
  services().reset();
  _gui.reset();
  _tree.reset();
  if (_measurer_installed) set_text_measurer(nullptr);
  _display.reset();
  if (_audio_device) _audio_device->close();
  _audio_device.reset();
  _mixer.reset();
  _controllers.close_all();
  _window.close();
  if (_sdl_started) SDL_Quit();
}

namespace {
using StartClock = std::chrono::steady_clock;

// The host's flush for those who may not reach the host (the screens).
class HostPendingWrites : public PendingWrites {
 public:
  explicit HostPendingWrites(Host& host) : _host(host) {}
  Task<void> flush() override { return _host.flush_pending_writes(); }

 private:
  Host& _host;
};

double ms_since(StartClock::time_point& mark) {
  const auto now = StartClock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
  mark = now;
  return ms;
}
}  // namespace

bool Host::start() {
  auto mark = StartClock::now();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log_error(COMPONENT, std::string("cannot start SDL: ") + SDL_GetError());
    return false;
  }
  _sdl_started = true;
  if (!_window.open(_options.window)) return false;
  _startup.window_ms = ms_since(mark);
  // Layout measures with the fonts the window draws with; without this every
  // label would size and fit itself to a guessed width per character.
  set_text_measurer(std::make_unique<FontMeasurer>());
  _measurer_installed = true;
  _tree = std::make_unique<SceneTree>();
  _tree->set_viewport_size({static_cast<double>(_window.canvas_width()), static_cast<double>(_window.canvas_height())});
  add_game_actions(_input.actions());
  _gui = std::make_unique<Gui>(*_tree, &_input);
  if (_options.touch) _input.set_emulate_touch_from_mouse(true);
  refresh_mapping();
  connect_sdl_text_input(_input, _translator.mapping);
  if (!_controllers.start()) log_warning(COMPONENT, "game controllers are not available");
  _display = std::make_unique<SdlDisplayServices>(_window);
  _mixer = std::make_unique<Mixer>();
  Dict layout;
  if (!read_json_file(content_path("audio/bus_layout.json"), layout, COMPONENT) || !_mixer->apply_layout(layout))
    log_warning(COMPONENT, "the audio bus layout did not load; the buses start plain");
  if (!_options.no_audio_device) {
    _audio_device = std::make_unique<AudioDevice>();
    if (!_audio_device->open(*_mixer)) log_warning(COMPONENT, "no audio output; the game runs silent");
  }
  _startup.devices_ms = ms_since(mark);
  start_services();
  mark = StartClock::now();
  const bool started = !_options.entry_scene || start_entry_scene();
  _startup.entry_ms = ms_since(mark);
  return started;
}

bool Host::start_entry_scene() {
  provide_live_entry_services();
  TutorialManager::set_lessons_off(_options.no_tutorials);
  TutorialManager::clear_flags_before_next_lesson(_options.clear_tutorials);
  std::unique_ptr<EntryScene> scene = EntryScene::load();
  if (_options.screen.empty() && _options.seed_given) fix_new_run_seed(_options.seed);
  if (!_options.screen.empty()) {
    Dict data;
    std::string error;
    if (!prepare_dev_screen({_options.screen, _options.seed, _options.set_id}, data, &error)) {
      log_error(COMPONENT, "--screen " + _options.screen + ": " + error);
      return false;
    }
    scene->start_at(dev_screen_transition(_options.screen), std::move(data));
  }
  _tree->root().add_child(std::move(scene));
  if (!_options.play_script.empty()) {
    std::string error;
    std::optional<PlayScript> script = PlayScript::load(_options.play_script, &error);
    if (!script) {
      log_error(COMPONENT, "--play: " + error);
      return false;
    }
    PlayOptions play;
    play.input = play_input_named(_options.play_input).value_or(PlayInput::MOUSE);
    play.pictures = _options.play_pictures;
    play.control = _options.play_control;
    set_play(std::make_unique<PlayDriver>(*this, std::move(*script), std::move(play)));
  }
  return true;
}

void Host::set_play(std::unique_ptr<PlayDriver> driver) {
  _play = std::move(driver);
  _play_quit_asked = false;
}

EntryScene* Host::entry_scene() const {
  return _tree ? dynamic_cast<EntryScene*>(_tree->root().find_child("Main")) : nullptr;
}

void Host::start_services() {
  // Tests install their own OS services before starting the host.
  if (!services().has<OsServices>())
    services().provide<OsServices>(std::make_unique<SdlOsServices>(DesktopOsOptions{_options.arguments}));
  OsServices& os = services().get<OsServices>();
  _connections.emplace_back(os.close_requested.connect([this] { request_quit(); }));

  auto mark = StartClock::now();
  Translation::instance().load();
  _startup.translations_ms = ms_since(mark);
  services().create<SignalBus>();
  // Screens that save a picture of the frame ask here; draw_frame answers.
  if (!services().has<FrameCapture>()) services().create<FrameCapture>();
  // The one relay between what a player hovers and the screen's hover card.
  if (!services().has<TooltipManager>()) services().create<TooltipManager>();
  const GameDatabase& db = services().create<GameDatabase>();
  _startup.database_ms = ms_since(mark);
  services().create<GlobalResourceLoader>();
  // The Steam client (through its plug-in, when the build ships one) and the
  // session come before the profile, which follows the session's identity.
  online::SteamManagerSettings steam;
  steam.is_using_controller = [] {
    const InputManager* im = InputManager::find();
    return im && im->is_using_controller();
  };
  online::SteamManager& steam_manager = services().create<online::SteamManager>(std::move(steam));
  online::AuthSettings auth;
  auth.steam = &steam_manager;
  // The browser sign-ins; Apple stays unavailable until a build ships its native plug-in.
  auth.make_flow = [](online::AuthProvider provider) { return online::make_browser_flow(provider, {}); };
  services().provide<AuthServices>(std::make_unique<online::AuthManager>(std::move(auth)));
  services().provide<UserServices>(std::make_unique<UserManager>());
  SettingsOptions settings;
  settings.tree = _tree.get();
  settings.display = _display.get();
  settings.mixer = _mixer.get();
  settings.arguments = _options.arguments;
  settings.place_window = !_options.size_given;
  services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(settings)));

  InputManagerOptions input;
  input.actions = &_input.actions();
  input.gui = _gui.get();
  input.tree = _tree.get();
  input.pad_names = [this] {
    std::vector<std::string> names;
    for (const PadInfo& p : _controllers.pads()) names.push_back(p.name);
    return names;
  };
  input.has_mapping = [](const std::string& guid) { return Controllers::has_mapping(guid); };
  input.add_mapping = [](const std::string& mapping) { return Controllers::add_mapping(mapping); };
  input.screen_scale = [this] { return mapping().scale; };
  InputManager& input_manager = services().create<InputManager>(std::move(input));
  input_manager.scroll_assist_hook = [](ScrollContainer& scroll) { TouchScrollAssist::attach(scroll); };
  SoftwareCursorOptions cursor;
  cursor.tree = _tree.get();
  cursor.gui = _gui.get();
  cursor.input_manager = &input_manager;
  cursor.screen_scale = [this] { return mapping().pixel_scale; };
  cursor.handheld = os.platform() == PlatformKind::HANDHELD;
  services().create<SoftwareCursor>(std::move(cursor));
  for (const PadInfo& pad : _controllers.pads()) input_manager.on_pad_connected(pad);
  _connections.emplace_back(_controllers.connected.connect([this](const PadInfo& pad) {
    if (InputManager* im = InputManager::find()) im->on_pad_connected(pad);
  }));
  _connections.emplace_back(_controllers.disconnected.connect([](const PadInfo&) {
    if (InputManager* im = InputManager::find()) im->on_pad_disconnected();
  }));
  // A pad the mapping database does not know may get a fallback mapping, and then opens.
  _connections.emplace_back(_controllers.unrecognized.connect([this](const PadInfo& pad) {
    if (InputManager* im = InputManager::find()) im->on_pad_connected(pad);
    _controllers.refresh();
  }));
  _connections.emplace_back(
      _gui->cursor_changed.connect([this] { SDL_ShowCursor(_gui->cursor_visible() ? SDL_ENABLE : SDL_DISABLE); }));

  AudioManagerOptions audio;
  audio.tree = _tree.get();
  services().create<AudioManager>(*_mixer, std::move(audio));
  // Every screen plays its effects through this one service; its renderers make
  // their pools now, so the first battle draws from them at once.
  effects::install_effects_manager(*_tree);
  // The client pumps itself on the frames of the tree's scheduler.
  if (!services().has<HttpClient>()) services().create<HttpClient>(HttpClientSettings::from_environment());
  // A development run against a server of the developer's choosing.
  if (!_options.backend_url.empty()) online::BackendEndpoint::use_only(_options.backend_url);
  // The run manager and what it keeps runs in: the signed-in account's save on
  // this device, the opponent bundles on disk and the data provider of this
  // build. Quitting waits for its writes.
  if (!services().has<LocalSaveStore>()) services().provide<LocalSaveStore>(FileLocalSaveStore::on_accounts());
  if (!services().has<OpponentBundles>())
    services().provide<OpponentBundles>(std::make_unique<online::BundleOpponentCache>());
  RunManagerOptions runs;
  runs.make_provider = online::make_data_provider;
  wait_for_run_writes(services().create<RunManager>(std::move(runs)));
  if (!services().has<PendingWrites>()) services().provide<PendingWrites>(std::make_unique<HostPendingWrites>(*this));
  // App links: the one on the command line, and those a second launch hands over.
  if (!services().has<DeepLinkPlugin>())
    services().provide<DeepLinkPlugin>(
        std::make_unique<DesktopDeepLinks>(DesktopDeepLinkOptions{_options.arguments, user_data_dir()}));
  // The title's start-up checks load the profile (our server in a release
  // build), with the offline journal replayed and the snapshot written.
  log_info(COMPONENT, "content folder " + content_dir().string() + " (" + std::to_string(db.get_all_species().size()) +
                          " species, " + std::to_string(db.load_problems().size()) + " problems)");
  log_info(COMPONENT, "user data folder " + user_data_dir().string());
  _startup.services_ms = ms_since(mark);
}

void Host::refresh_mapping() { _translator.mapping = _window.screen_mapping(); }

void Host::set_scale_mode(ScaleMode mode) {
  _window.set_scale_mode(mode);
  refresh_mapping();
}

void Host::handle_event(const SDL_Event& ev) {
  OsServices* os = services().find<OsServices>();
  switch (ev.type) {
    case SDL_QUIT:
      if (os)
        os->notify_close_request();
      else
        request_quit();
      return;
    case SDL_APP_WILLENTERBACKGROUND:
      if (os) os->notify_background(true);
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      if (os) os->notify_background(false);
      return;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (os) os->notify_focus(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (os) os->notify_focus(false);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          _minimised = true;
          if (os) os->notify_background(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          _minimised = false;
          if (os) os->notify_background(false);
          refresh_mapping();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
#if SDL_VERSION_ATLEAST(2, 0, 18)
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
#endif
          refresh_mapping();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          if (os)
            os->notify_close_request();
          else
            request_quit();
          break;
        default:
          break;
      }
      return;
    default:
      break;
  }
  if (_controllers.handle_event(ev)) return;
  const std::optional<InputEvent> event = _translator.translate(ev);
  if (!event || _quitting) return;
  // The input kind switches before any screen sees the event.
  if (InputManager* im = InputManager::find()) im->handle_event(*event);
  _gui->handle_platform_event(*event);
}

void Host::run_frame(double delta) {
  if (_play) _play->before_frame();
  // A mouse sends a motion per sample, several a frame: a run of them reaches
  // the screens as one (latest position, summed displacement), so picking and
  // hover run once; any other event in between keeps its place in the order.
  SDL_Event ev;
  std::optional<SDL_Event> motion;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_MOUSEMOTION) {
      if (motion && motion->motion.state == ev.motion.state && motion->motion.which == ev.motion.which) {
        const Sint32 xrel = motion->motion.xrel + ev.motion.xrel;
        const Sint32 yrel = motion->motion.yrel + ev.motion.yrel;
        motion = ev;
        motion->motion.xrel = xrel;
        motion->motion.yrel = yrel;
        continue;
      }
      if (motion) handle_event(*motion);
      motion = ev;
      continue;
    }
    if (motion) {
      handle_event(*motion);
      motion.reset();
    }
    handle_event(ev);
  }
  if (motion) handle_event(*motion);
  _tree->advance_frame(std::clamp(delta, 0.0, MAX_FRAME_DELTA));
  _mixer->update();
  _input.end_frame();
  ++_frames_run;
  if (_minimised) {
    SDL_Delay(1000 / BACKGROUND_FPS);
  } else {
    draw_frame();
  }
  if (_options.frames > 0 && _frames_run == static_cast<uint64_t>(_options.frames)) request_quit();
  // A play-through from the command line ends the game when it is over.
  if (_play && _play->finished() && !_play_quit_asked && !_options.play_script.empty()) {
    _play_quit_asked = true;
    request_quit();
  }
}

void Host::draw_frame() {
  _list.clear();
  // Shaders animate on real time, so pausing or fast-forwarding never freezes a shimmer.
  const double now = _tree->scheduler().time(Clock::REAL);
  _window.renderer().set_time(now);
  _overlay.clear();
  const OverlayDraw overlay{&_overlay, _window.canvas_to_window()};
  SceneRenderer::draw(_tree->root(), _list, now, &overlay);
  _window.draw(_list, {0.054902, 0.054902, 0.054902, 1}, &_overlay);
  ++_frames_drawn;
  const bool last = _options.frames > 0 && _frames_run == static_cast<uint64_t>(_options.frames);
  if (last && !_options.capture_path.empty()) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(_options.capture_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    _capture_written = _window.save_capture(_options.capture_path);
    if (_capture_written)
      log_info(COMPONENT, "frame " + std::to_string(_frames_run) + " saved as " + _options.capture_path);
    else
      log_error(COMPONENT, "cannot write the capture " + _options.capture_path);
  }
  if (FrameCapture* capture = services().find<FrameCapture>(); capture && capture->wanted())
    capture->fulfil(_window.capture());
  if (_play) _play->frame_drawn();
  _window.present();
}

void Host::add_quit_flush(std::string name, std::function<Task<void>()> flush) {
  _quit_flushes.push_back(QuitFlush{std::move(name), std::move(flush)});
}

void Host::wait_for_run_writes(RunManager& runs) {
  runs.handles_close_request = false;
  add_quit_flush("run", [&runs] {
    if (runs.data()) runs.save_full();
    return runs.wait_for_cloud_flush();
  });
  add_quit_flush("profile", [&runs] { return runs.data_provider().wait_for_profile_flush(); });
}

void Host::request_quit() {
  if (_quitting) {
    // Asked twice: the player would rather lose a pending write than wait.
    if (!_finished) log_warning(COMPONENT, "quit asked again; not waiting for pending writes");
    finish();
    return;
  }
  _quitting = true;
  _input.release_all();
  if (_gui) _gui->cancel_mouse_press();
  run_quit_flush().detach();
}

Task<void> Host::run_quit_flush() {
  co_await owned_by(_lifetime);
  co_await flush_pending_writes();
  finish();
}

Task<void> Host::flush_pending_writes() {
  co_await owned_by(_lifetime);
  // The writes are not the host's: they may outlive it, so each reports to a
  // counter they share rather than to the host.
  auto left = std::make_shared<int>(static_cast<int>(_quit_flushes.size()));
  for (QuitFlush& f : _quit_flushes) {
    [](std::shared_ptr<int> counter, std::function<Task<void>()> flush) -> Task<void> {
      // Counted off also when the write is cancelled (its owner went away).
      struct Done {
        std::shared_ptr<int> counter;
        ~Done() { --*counter; }
      } done{std::move(counter)};
      co_await flush();
    }(left, f.flush)
                                                                               .detach();
  }
  Scheduler& s = _tree->scheduler();
  const double started = s.time(Clock::REAL);
  while (*left > 0 && s.time(Clock::REAL) - started < QUIT_FLUSH_TIMEOUT_SEC) co_await next_frame(&s);
  if (*left > 0)
    log_warning(COMPONENT, std::string(_quitting ? "quitting" : "going on") + " with " + std::to_string(*left) +
                               " write(s) still pending");
}

void Host::finish() { _finished = true; }

int Host::run() {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  uint64_t last = SDL_GetPerformanceCounter();
  double delta = 1.0 / 60.0;  // the first frame has nothing to measure
  while (!_finished) {
    run_frame(delta);
    const uint64_t now = SDL_GetPerformanceCounter();
    delta = static_cast<double>(now - last) / static_cast<double>(freq);
    last = now;
  }
  if (!_options.capture_path.empty() && !_capture_written) return 1;
  if (_play && !_play->passed()) return 3;
  return 0;
}

}  // namespace kelvari
