// The game's start to the first presented frame of the title's intro, and a
// frame of the title menu. Run under `xvfb-run -a` with LP_NUM_THREADS=1 for
// Mesa's software rasteriser on one thread, as the goals are set for it.
//
// BM_LaunchToTitleIntro/entry:1: a fresh host each time (no session file, the backend
// a server of this process on a loopback port), from the host's construction
// until the first frame that shows the title, presented; the parts of the
// start (window, devices, translations, database, the rest of the services,
// the entry scene) and the first frame (its fonts and pictures are loaded
// there) are counters, in milliseconds.
// BM_TitleFrame: the title with its menu shown, one frame per iteration,
// drawn and finished by the rasteriser; the median and 99th percentile.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/host.h"
#include "engine/core/log.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/texture.h"
#include "engine/text/font_library.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/run/data_provider.h"
#include "server/http_server.h"
#include "server/server_config.h"

namespace kelvari {
namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::filesystem::path fresh_folder(const char* what) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string("kelvari_") + what + "_XXXXXX")).string();
  const char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

// Our server on a free loopback port, serving on a thread of its own.
class LoopbackServer {
 public:
  LoopbackServer() {
    server::ServerConfig config;
    config.port = 0;
    config.data_dir = fresh_folder("bench_server");
    config.access_log = false;
    _server = std::make_unique<server::KelvariServer>(config);
    std::string error;
    if (!_server->open(error)) {
      _server.reset();
      return;
    }
    _thread = std::thread([this] { _server->run(); });
  }
  ~LoopbackServer() {
    if (_server) _server->stop();
    if (_thread.joinable()) _thread.join();
  }
  bool up() const { return _server != nullptr; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_server->port()); }

 private:
  std::unique_ptr<server::KelvariServer> _server;
  std::thread _thread;
};

void report_percentiles(benchmark::State& state, std::vector<double>& ms, const char* prefix = "") {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters[std::string(prefix) + "p50_ms"] = at(0.50);
  state.counters[std::string(prefix) + "p99_ms"] = at(0.99);
}

std::unique_ptr<Host> make_host(const std::string& backend, int width, int height, bool entry_scene = true) {
  std::string error;
  auto options = HostOptions::parse(
      {"--hidden", "--size", std::to_string(width) + "x" + std::to_string(height), "--backend", backend}, &error);
  if (!options) return nullptr;
  options->no_audio_device = true;
  options->window.vsync = false;
  options->entry_scene = entry_scene;
  return std::make_unique<Host>(std::move(*options));
}

// Everything a start loads afresh: fonts, pictures and glyphs are cached per process.
void forget_caches() {
  services().reset();
  Scheduler::main().reset();
  FontLibrary::instance().clear();
  TextureCache::instance().clear();
  GlyphAtlas::instance().clear();
}

void BM_LaunchToTitleIntro(benchmark::State& state) {
  set_console_log_level(LogLevel::ERROR);
  LoopbackServer server;
  if (!server.up()) {
    state.SkipWithError("the loopback server did not open");
    return;
  }
  std::vector<double> total, window, devices, translations, database, services_ms, entry, first_frame;
  for (auto _ : state) {
    state.PauseTiming();
    forget_caches();
    // No session file: a device that never signed in.
    ::setenv("KELVARI_USER_DATA", fresh_folder("bench_user").c_str(), 1);
    state.ResumeTiming();
    const auto began = Clock::now();
    const bool with_entry = state.range(0) != 0;
    std::unique_ptr<Host> host = make_host(server.url(), 1280, 720, with_entry);
    if (!host || !host->start()) {
      state.SkipWithError("no display (run under xvfb-run)");
      return;
    }
    const auto started = Clock::now();
    // Frames until the title's first frame has been presented (the cover is lowered at its start);
    // without the entry scene, the host's one empty frame, as it started before.
    if (EntryScene* scene = with_entry ? host->entry_scene() : nullptr) {
      for (int frames = 0; frames < 600 && !(scene->on_title() && !scene->cover_shown()); ++frames)
        host->run_frame(1.0 / 60.0);
    }
    host->run_frame(1.0 / 60.0);
    glFinish();
    const auto shown = Clock::now();
    state.PauseTiming();
    total.push_back(ms_between(began, shown));
    const StartupTimes& t = host->startup_times();
    window.push_back(t.window_ms);
    devices.push_back(t.devices_ms);
    translations.push_back(t.translations_ms);
    database.push_back(t.database_ms);
    services_ms.push_back(t.services_ms);
    entry.push_back(t.entry_ms);
    first_frame.push_back(ms_between(started, shown));
    host.reset();
    state.ResumeTiming();
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["total_ms"] = median(total);
  state.counters["window_ms"] = median(window);
  state.counters["devices_ms"] = median(devices);
  state.counters["translations_ms"] = median(translations);
  state.counters["database_ms"] = median(database);
  state.counters["services_ms"] = median(services_ms);
  state.counters["entry_ms"] = median(entry);
  state.counters["frames_to_title_ms"] = median(first_frame);
  forget_caches();
}
// entry:0 is the host as it started before the entry scene (one empty frame), for the ratio in one run.
BENCHMARK(BM_LaunchToTitleIntro)
    ->ArgName("entry")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The title's services answering at once: a signed-in player, the backend there, no save.
class QuickSession : public EntrySession {
 public:
  Task<bool> try_restore_session() override { co_return true; }
  bool is_logged_in() const override { return true; }
  bool is_recovery_needed() const override { return false; }
  bool is_oauth_session() const override { return false; }
  bool steam_client_offline() const override { return false; }
  Task<bool> login_with(SignInProvider) override { co_return true; }
  void cancel_login() override {}
  bool is_login_awaiting_browser() const override { return false; }
  void logout() override {}
};
class QuickProfile : public EntryProfile {
 public:
  Task<bool> initialize_user() override { co_return true; }
  Task<bool> refresh_profile_for_resume() override { co_return true; }
  bool is_profile_snapshot_stale() const override { return false; }
  std::optional<ProfileSummary> profile() const override { return ProfileSummary{}; }
  bool has_tutorial_flag(const std::string&) const override { return false; }
  bool has_match_history() const override { return false; }
  bool needs_display_name() const override { return false; }
  void set_display_name(const std::string&) override {}
  Dict take_season_recap() override { return Dict::object(); }
  std::vector<std::string> take_badge_case_announcements() override { return {}; }
  bool has_unseen_badge_cases() const override { return false; }
  Task<int> refresh_master_rank() override { co_return 0; }
  Task<bool> refresh_profile_for_claim() override { co_return true; }
  bool is_ranked_unlocked() const override { return false; }
  Dict apply_abandoned_ranked_run(const RunRef&) override { return Dict::object(); }
  void note_run_abandoned_offline(const std::string&) override {}
  void mark_badge_cases_seen() override {}
  Dict match_history() const override { return Dict::array(); }
};
class QuickRuns : public EntryRuns {
 public:
  DataProvider provider;
  bool session_online() const override { return true; }
  void set_session_online(bool) override {}
  bool offline_sessions_enabled() const override { return true; }
  void begin_online_session() override {}
  bool begin_offline_session(const std::string&) override { return false; }
  std::string offline_set_id() const override { return "starter"; }
  bool begin_unauthenticated_offline_session() override { return false; }
  DataProvider* data_provider() override { return &provider; }
  bool take_boot_unreachable() override { return false; }
  Task<RunRef> peek_best_save() override { co_return nullptr; }
  void settle_title_session_in_background(RunRef, std::string) override {}
  Task<RunRef> await_title_settle() override { co_return nullptr; }
  Task<bool> verify_resume(RunRef) override { co_return true; }
  std::string last_set_id_pref() const override { return "starter"; }
  void refresh_boot_bundles(const std::string&, int) override {}
  void refresh_opponent_bundles(const RunRef&) override {}
  void warm_opponent_cache(const RunRef&) override {}
  void warm_fight_bundles(const std::string&, int) override {}
  std::string continue_saved_run(const RunRef&) override { return ""; }
  bool start_new_run(bool, const std::string&) override { return false; }
};

void BM_TitleFrame(benchmark::State& state) {
  set_console_log_level(LogLevel::ERROR);
  forget_caches();
  services().provide<OsServices>(std::make_unique<FakeOsServices>());
  services().provide<EntrySession>(std::make_unique<QuickSession>());
  services().provide<EntryProfile>(std::make_unique<QuickProfile>());
  services().provide<EntryRuns>(std::make_unique<QuickRuns>());
  std::unique_ptr<Host> host = make_host("http://127.0.0.1:1", 640, 360);
  if (!host || !host->start()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  EntryScene* scene = host->entry_scene();
  for (int i = 0; i < 600; ++i) {
    host->run_frame(1.0 / 60.0);
    auto* title = dynamic_cast<TitleState*>(scene->current_state());
    if (title && title->waiting_for_any_input()) break;
  }
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  host->handle_event(key);
  for (int i = 0; i < 60; ++i) host->run_frame(1.0 / 60.0);  // the menu's show clip is over
  auto* title = dynamic_cast<TitleState*>(scene->current_state());
  if (!title || !title->menu_shown()) {
    state.SkipWithError("the title menu did not show");
    return;
  }
  // overlay: 0 the bare menu, then one overlay open over it.
  switch (state.range(0)) {
    case 1:
      title->menu_button(TitleState::MenuButton::SETTINGS).pressed.emit();
      break;
    case 2:
      title->patch_notes_button().pressed.emit();
      break;
    case 3:
      title->language_button().pressed.emit();
      break;
    case 4:
      title->hamburger_button().pressed.emit();
      break;
    case 5:
      title->hamburger_menu().collection_pressed.emit();
      break;
    case 6:
      title->hamburger_menu().match_history_pressed.emit();
      break;
    case 7:
      title->hamburger_menu().credits_pressed.emit();
      break;
    case 8:
      title->hamburger_menu().log_out_pressed.emit();
      break;
    case 9:
      title->menu_button(TitleState::MenuButton::DEX).pressed.emit();
      break;
    default:
      break;
  }
  for (int i = 0; i < 30; ++i) host->run_frame(1.0 / 60.0);  // its show animation is over
  if (state.range(0) > 0 && !title->any_overlay_shown()) {
    state.SkipWithError("the overlay did not show");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    host->run_frame(1.0 / 60.0);
    glFinish();
    ms.push_back(ms_between(began, Clock::now()));
  }
  report_percentiles(state, ms);
  host.reset();
  forget_caches();
}
// overlay: 0 none, 1 settings, 2 patch notes, 3 language, 4 side menu, 5 collection,
// 6 match history, 7 credits, 8 log-out question, 9 dex.
BENCHMARK(BM_TitleFrame)->ArgName("overlay")->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari
