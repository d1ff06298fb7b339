/*
 * Loads the stored preferences over a full set of defaults, pushes them to the window, the audio
 * buses and the locale, and writes them back when they change. Text from the file goes into
 * `_config`, known keys are copied from there into `settings`, and saving takes the reverse path,
 * so `_config` also carries keys the game does not know. Stored values are kept as found and
 * checked when read: the getters fall back to a usable value rather than repair the dictionary.
 * With a scene tree, placement is only counted by the apply call and done after a drawn frame. The
 * first placement arms screen memory, which then watches the window each frame and saves a change
 * of screen.
 */
#include "game/presentation/settings/settings_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/resource_loader/global_resource_loader.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "SettingsManager";

// Serves both the constexpr tables of string views and the argument vector of strings. The match
// is exact and case-sensitive.
template <class List>
bool listed(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The pair helpers work on x and y separately, so a result can mix its inputs: the larger of
// {1904, 300} and {640, 360} is {1904, 360}.
IntPair max_pair(IntPair a, IntPair b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }
IntPair min_pair(IntPair a, IntPair b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
IntPair add(IntPair a, IntPair b) { return {a.x + b.x, a.y + b.y}; }
IntPair sub(IntPair a, IntPair b) { return {a.x - b.x, a.y - b.y}; }

// One shared null that outlives every call, so `value` can return a reference even when the entry
// is missing.
const Dict& null_value() {
  static const Dict n;
  return n;
}

}  // namespace

// This is also the list of known keys: loading copies only keys named here out of the file. A new
// preference needs an entry here, or its stored value never reaches `settings`.
Dict SettingsManager::default_settings() {
  Dict d = Dict::object();
  d["video"] = Dict::object();
  // An index into RESOLUTIONS, so a fresh file asks for 1920x1080. An invalid stored index falls
  // back to 0 instead, which is 1280x720.
  d["video"]["resolution_idx"] = 1;
  d["video"]["fullscreen"] = false;
  // No screen is remembered yet, so `screen_for` picks the primary one until the window has been
  // observed.
  d["video"]["screen_idx"] = NO_SCREEN;
  d["audio"] = Dict::object();
  d["audio"]["sfx_volume"] = 1.0;
  d["audio"]["music_volume"] = 1.0;
  Dict& g = d["game"] = Dict::object();
  g["language"] = "en";
  g["fast_forward"] = false;
  g["fast_forward_speed"] = "fast";
  g["endless_mode"] = false;
  g["button_layout"] = "auto";
  g["shop_control"] = "drag_drop";
  g["haptics"] = true;
  g["last_ranked"] = false;
  g["hide_usernames"] = false;
  g["background_audio"] = true;
  g["background_fps_cap"] = false;
  g["last_set_id"] = std::string(DEFAULT_SET_ID);
  g["dismissed_notice_id"] = "";
  return d;
}

SettingsManager::SettingsManager(SettingsOptions options)
    : _options(std::move(options)), _path(_options.path.empty() ? user_data_dir() / FILE_NAME : _options.path) {
  // From here on the platform pointer is never null, so `load_settings` can ask it for a language
  // without a check.
  if (!_options.platform) _options.platform = &_null_platform;
  // Start-up: the touch switch, observation off until screen memory starts, then load.
  _touch_override = listed(_options.arguments, "--touch");
  if (OsServices* o = os()) {
    if (o->has_argument("--touch")) _touch_override = true;
    _connections += o->focus_changed.connect([this](bool focused) { on_focus_changed(focused); });
  }
  // Must come before `load_settings`: without a tree, loading places the window at once and may
  // already turn observation on.
  _observing = false;
  if (_options.tree) {
    _connections += _options.tree->frame_drawn.connect([this] {
      // Placement waits for a drawn frame, so the window shows what it will hold.
      for (; _pending_placements > 0; --_pending_placements) place_window();
    });
    // Runs every frame but costs no write while the window stays put, because
    // `observe_window_screen` saves only when the screen differs from the remembered one.
    _connections += _options.tree->process_frame.connect([this] {
      if (_observing && _options.display) observe_window_screen(_options.display->window_screen());
    });
  }
  // Comes last because loading also applies: it needs the platform fallback and, with a tree,
  // leaves a pending placement for the handler connected above.
  load_settings();
}

SettingsManager::~SettingsManager() = default;

// The registry holds the service under its base type. The result is null when nothing is
// registered or when another implementation is.
SettingsManager* SettingsManager::find() { return dynamic_cast<SettingsManager*>(services().find<SettingsServices>()); }

// The registry is asked again on each call, so a service registered later is still found by the
// platform questions. The focus signal is different: it is connected once, in the constructor.
OsServices* SettingsManager::os() const { return _options.os ? _options.os : services().find<OsServices>(); }

// Gives null for a missing section or key, never an error, so callers test the type before they
// read. The reference points into `settings` when the entry exists: finish with it before changing
// that entry.
const Dict& SettingsManager::value(std::string_view section, std::string_view key) const {
  const Dict* s = dict_get(settings, section);
  const Dict* v = s ? dict_get(*s, key) : nullptr;
  return v ? *v : null_value();
}

// ---- Loading and saving ----

void SettingsManager::load_settings() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool exists = fs::exists(_path, ec);
  const std::optional<std::string> text = exists ? read_text_file(_path) : std::nullopt;
  ConfigFile file;
  // An empty file is what a crash during a plain write leaves: no settings in it.
  const bool parsed = text && !text->empty() && file.parse(*text, MAX_KEYS);
  // A missing file also lands here, but as a plain first start: no copy is made and nothing is
  // logged.
  if (!parsed) {
    if (exists) {
      // The player's file may hold hand edits worth recovering: keep it before the defaults replace it.
      fs::path bad = _path;
      bad += BAD_FILE_SUFFIX;
      fs::copy_file(_path, bad, fs::copy_options::overwrite_existing, ec);
      std::string message = "the settings file could not be read; kept as ";
      message += bad.filename().string();
      if (ec) message += " (failed: " + ec.message() + ")";
      log_warning(COMPONENT, message + ", defaults written");
    }
    settings = default_settings();
    const OsServices* o = os();
    // The language is chosen before the save, so the first file already holds the player's
    // language and later starts read it instead of detecting again.
    settings["game"]["language"] =
        choose_language(_options.platform->get_game_language(), o ? o->locale() : std::string("en"));
    // Keys from an earlier load must not survive into the file of defaults.
    _config.clear();
    save_settings();
    apply_settings();
    return;
  }
  _config = file;
  settings = default_settings();
  // The loop walks the defaults, not the file. A key missing from the file keeps its default, and
  // an unknown key stays in `_config` only, from where the next save writes it back.
  for (auto section = settings.begin(); section != settings.end(); ++section)
    for (auto key = section.value().begin(); key != section.value().end(); ++key)
      if (_config.has_key(section.key(), key.key())) key.value() = _config.get_value(section.key(), key.key());
  apply_settings();
}

// Merges the dictionary into `_config` and saves that, which is why `load_settings` must have
// filled `_config` first. On failure both keep the new values, so a later save tries them again.
bool SettingsManager::save_settings() {
  // The file's own order and any key we do not know survive; missing keys go
  // to the end of their section.
  for (auto section = settings.begin(); section != settings.end(); ++section)
    for (auto key = section.value().begin(); key != section.value().end(); ++key)
      _config.set_value(section.key(), key.key(), key.value());
  std::error_code ec;
  std::filesystem::create_directories(_path.parent_path(), ec);
  if (!_config.save(_path)) {
    log_warning(COMPONENT, "could not write " + _path.string() + "; the settings hold until the game closes");
    return false;
  }
  ++_saves_written;
  return true;
}

// ---- Questions ----

bool SettingsManager::is_mobile_platform() const {
  const OsServices* o = os();
  return o && o->is_mobile();
}

bool SettingsManager::is_steam_deck() const {
  const OsServices* o = os();
  return o && o->platform() == PlatformKind::HANDHELD;
}

// The command-line switch can only turn touch mode on; without it the platform decides.
bool SettingsManager::is_touch_mode() const { return _touch_override || is_mobile_platform(); }

bool SettingsManager::is_endless_mode_enabled() const { return to_bool(value("game", "endless_mode")); }

std::string SettingsManager::get_button_layout_pref() const {
  const Dict& v = value("game", "button_layout");
  return v.is_string() && listed(BUTTON_LAYOUTS, v.get<std::string>()) ? v.get<std::string>() : "auto";
}

std::string SettingsManager::get_shop_control_pref() const {
  const Dict& v = value("game", "shop_control");
  return v.is_string() && listed(SHOP_CONTROL_SCHEMES, v.get<std::string>()) ? v.get<std::string>() : "drag_drop";
}

// Returns a name from the table or "fast", so the two scale getters can look it up without
// handling a bad value. A stored "turbo" gives "fast", hence a scale of 1.35 and 2.5 in sudden
// death.
std::string SettingsManager::get_fast_forward_speed_pref() const {
  const Dict& v = value("game", "fast_forward_speed");
  if (v.is_string())
    for (const auto& s : FAST_FORWARD_SPEEDS)
      if (s.name == v.get<std::string>()) return std::string(s.name);
  return "fast";
}

double SettingsManager::get_fast_forward_scale() const {
  const std::string name = get_fast_forward_speed_pref();
  for (const auto& s : FAST_FORWARD_SPEEDS)
    if (s.name == name) return s.scale;
  return FAST_FORWARD_SPEEDS[0].scale;
}

double SettingsManager::get_fast_forward_sudden_death_scale() const {
  const std::string name = get_fast_forward_speed_pref();
  for (const auto& s : FAST_FORWARD_SPEEDS)
    if (s.name == name) return s.sudden_death_scale;
  return FAST_FORWARD_SPEEDS[0].sudden_death_scale;
}

bool SettingsManager::get_last_ranked_pref() const { return to_bool(value("game", "last_ranked")); }

// The stored id counts only if the database still knows the set and does not hide it. Without a
// database the id cannot be checked, so the default set is returned.
std::string SettingsManager::get_last_set_id_pref() const {
  const Dict& v = value("game", "last_set_id");
  if (!v.is_string()) return std::string(DEFAULT_SET_ID);
  const GameDatabase* db = GameDatabase::find();
  if (!db) return std::string(DEFAULT_SET_ID);
  const SetRef set = db->get_set_by_id(v.get<std::string>());
  return set && !set->hidden ? v.get<std::string>() : std::string(DEFAULT_SET_ID);
}

std::string SettingsManager::get_dismissed_notice_id() const { return to_str(value("game", "dismissed_notice_id")); }

bool SettingsManager::is_hide_usernames_enabled() const { return to_bool(value("game", "hide_usernames")); }

// On mobile the answer is false whatever is stored, though the preference stays in the file.
bool SettingsManager::is_background_audio_enabled() const {
  return !is_mobile_platform() && to_bool(value("game", "background_audio"), true);
}

// Tells whether the platform offers the cap at all, apart from whether the player switched it on.
// Without OS services the cap counts as available.
bool SettingsManager::has_background_fps_cap() const {
  const OsServices* o = os();
  return !is_mobile_platform() && !(o && o->platform() == PlatformKind::WEB);
}

bool SettingsManager::is_background_fps_cap_enabled() const {
  return has_background_fps_cap() && to_bool(value("game", "background_fps_cap"));
}

bool SettingsManager::uses_drag_to_buy() const { return is_touch_mode() && get_shop_control_pref() == "drag_drop"; }

bool SettingsManager::is_haptics_enabled() const { return is_touch_mode() && to_bool(value("game", "haptics"), true); }

// The stored number is read as 64 bits and range-checked before the cast, so a huge value becomes
// NO_SCREEN instead of wrapping to some other index. Whether that screen is still connected is
// decided in `screen_for`.
int SettingsManager::get_remembered_screen() const {
  const Dict& v = value("video", "screen_idx");
  if (!v.is_number_integer()) return NO_SCREEN;
  const int64_t i = v.get<int64_t>();
  return i >= 0 && i <= INT32_MAX ? static_cast<int>(i) : NO_SCREEN;
}

int SettingsManager::resolve_target_screen() const {
  const int count = _options.display ? _options.display->screen_count() : 0;
  const int primary = _options.display ? _options.display->primary_screen() : 0;
  return screen_for(get_remembered_screen(), count, primary);
}

std::string SettingsManager::effective_language() const {
  const Dict& v = value("game", "language");
  return v.is_string() && listed(SUPPORTED_LANGUAGES, v.get<std::string>()) ? v.get<std::string>() : "en";
}

// The range check here is what lets `place_window` index RESOLUTIONS directly.
int SettingsManager::effective_resolution_index() const {
  const Dict& v = value("video", "resolution_idx");
  if (!v.is_number_integer()) return 0;
  const int64_t i = v.get<int64_t>();
  return i >= 0 && i < static_cast<int64_t>(RESOLUTIONS.size()) ? static_cast<int>(i) : 0;
}

double SettingsManager::effective_volume(const Dict& stored) {
  if (!is_number(stored)) return 0.0;
  const double v = stored.get<double>();
  // NaN needs its own test: it compares false with everything, so it would pass both the zero
  // check and the minimum below.
  if (std::isnan(v) || v <= 0.0) return 0.0;
  return std::min(v, 1.0);
}

// Zero has no logarithm, so silence gets a fixed level. Otherwise 1.0 gives 0 dB, 0.5 about -6 dB
// and 0.1 gives -20 dB.
float SettingsManager::volume_db(const Dict& stored) {
  const double v = effective_volume(stored);
  if (v <= 0.0) return MUTED_DB;
  return static_cast<float>(20.0 * std::log10(v));
}

// ---- Applying ----

void SettingsManager::apply_settings() {
  apply_video_settings();
  apply_audio_settings();
  apply_language_settings();
}

// When the window is not ours to place, this returns before counting anything, so screen memory is
// not started from here either.
void SettingsManager::apply_video_settings() {
  if (!_options.display || !_options.place_window) return;
  if (_options.tree) {
    ++_pending_placements;
    return;
  }
  place_window();
}

void SettingsManager::apply_audio_settings() {
  if (!_options.mixer) return;
  Mixer& m = *_options.mixer;
  const int sfx = m.bus_index("SFX");
  const int music = m.bus_index("Music");
  // A negative index means the mixer has no such bus; that volume is skipped and the other is
  // still set.
  if (sfx >= 0) m.set_bus_volume_db(sfx, volume_db(value("audio", "sfx_volume")));
  if (music >= 0) m.set_bus_volume_db(music, volume_db(value("audio", "music_volume")));
}

void SettingsManager::apply_language_settings() {
  const std::string language = effective_language();
  const Dict& stored = value("game", "language");
  // Only the locale falls back. The stored value is left as it is, so the warning returns on each
  // apply until a supported language is stored.
  if (!stored.is_string() || stored.get<std::string>() != language)
    log_warning(COMPONENT, "the stored language is not one of the game's; using \"en\"");
  Translation::instance().set_locale(language);
  if (GlobalResourceLoader* loader = GlobalResourceLoader::find()) loader->apply_theme_merge();
}

void SettingsManager::place_window() {
  DisplayServices* d = _options.display;
  if (!d) return;
  // Handhelds and mobile devices go fullscreen regardless of the stored choice, which is not
  // changed.
  const bool fullscreen = to_bool(value("video", "fullscreen")) || is_steam_deck() || is_mobile_platform();
  const IntPair wanted = RESOLUTIONS[static_cast<size_t>(effective_resolution_index())];
  const int target = resolve_target_screen();
  if (fullscreen) {
    // The move comes first, so the window is already on the target screen when it goes fullscreen.
    d->move_to_screen(target);
    d->set_window_mode(WindowMode::FULLSCREEN);
  } else {
    const IntPair usable_pos = d->usable_position(target);
    const IntPair usable = d->usable_size(target);
    IntPair size = fit_window_size(wanted, usable, window_decoration_margin());
    // A window that already has the right mode, size and screen is not touched, so applying video
    // settings again does not pull it back to the centre from where the player dragged it.
    if (d->window_mode() != WindowMode::WINDOWED || !(d->window_size() == size) || d->window_screen() != target) {
      d->set_window_mode(WindowMode::WINDOWED);
      // The frame can change size with the mode.
      size = fit_window_size(wanted, usable, window_decoration_margin());
      d->set_window_size(size);
      d->move_to_screen(target);
      d->set_window_position(
          centered_window_position(usable_pos, usable, size, window_decoration_margin(), window_decoration_offset()));
    }
  }
  start_screen_memory();
}

// Called after each placement but takes effect once: `_screen_memory_arming` covers the wait for
// the timer and `_screen_memory_started` the time after it. If no screen is reported yet, neither
// flag is set and the next placement tries again.
void SettingsManager::start_screen_memory() {
  if (_screen_memory_started || _screen_memory_arming) return;
  const int count = _options.display ? _options.display->screen_count() : 0;
  if (!screen_memory_enabled(is_mobile_platform(), is_steam_deck(), count)) return;
  _screen_memory_arming = true;
  auto arm = [this] {
    _screen_memory_started = true;
    _observing = true;
  };
  if (!_options.tree) {
    arm();
    return;
  }
  // The window manager may still be moving the window just after it was placed.
  auto timer = _options.tree->create_timer(SCREEN_RECORDER_SETTLE_SEC, TimerOptions{Clock::REAL, true});
  _connections += timer->timeout.connect(arm);
}

void SettingsManager::observe_window_screen(int observed_idx) {
  if (!_screen_memory_started) return;
  const int count = _options.display ? _options.display->screen_count() : 0;
  if (!screen_memory_enabled(is_mobile_platform(), is_steam_deck(), count)) return;
  // Compares with the stored index, not with the screen last targeted. If screen 1 is remembered
  // but unplugged and the window opens on 0, then 0 is recorded.
  if (!should_record_screen(get_remembered_screen(), observed_idx, count)) return;
  settings["video"]["screen_idx"] = observed_idx;
  save_settings();
}

void SettingsManager::on_focus_changed(bool focused) {
  DisplayServices* d = _options.display;
  if (!d || !has_background_fps_cap()) return;
  if (!focused) {
    if (!is_background_fps_cap_enabled()) return;
    // Only the first loss of focus saves the cap. A second one in a row would otherwise save the
    // lowered value and make it permanent.
    if (_saved_fps_cap < 0) _saved_fps_cap = d->max_fps();
    // A cap of 0 means unlimited, so it cannot go through the minimum, which would leave it at 0.
    // A cap of 144 becomes 30, one of 24 stays 24.
    d->set_max_fps(_saved_fps_cap == 0 ? UNFOCUSED_MAX_FPS : std::min(_saved_fps_cap, UNFOCUSED_MAX_FPS));
  } else if (_saved_fps_cap >= 0) {
    d->set_max_fps(_saved_fps_cap);
    _saved_fps_cap = -1;
  }
}

void SettingsManager::set_last_run_prefs(const std::string& set_id, bool is_ranked) {
  settings["game"]["last_set_id"] = set_id;
  settings["game"]["last_ranked"] = is_ranked;
  save_settings();
}

void SettingsManager::set_dismissed_notice_id(const std::string& notice_id) {
  const Dict& v = value("game", "dismissed_notice_id");
  if (v.is_string() && v.get<std::string>() == notice_id) return;
  settings["game"]["dismissed_notice_id"] = notice_id;
  save_settings();
}

// ---- Platform answers ----

std::string SettingsManager::choose_language(std::string_view platform_language, std::string_view locale) {
  for (const auto& l : STEAM_LANGUAGE_MAP)
    if (!platform_language.empty() && l.platform_name == platform_language) return std::string(l.code);
  const size_t cut = locale.find_first_of("_-.@");
  const std::string_view language = locale.substr(0, cut);
  if (!language.empty() && listed(SUPPORTED_LANGUAGES, language)) return std::string(language);
  // Searches the whole locale and is case-sensitive, so the "es" at the start of "es_MX" is not
  // taken for the region "ES".
  auto has = [&](std::string_view part) { return locale.find(part) != std::string_view::npos; };
  if (language == "zh") return has("TW") || has("HK") || has("MO") || has("Hant") ? "zh_TW" : "zh_CN";
  if (language == "pt") return "pt_BR";
  if (language == "es") return has("ES") || has("GQ") ? "es_ES" : "es_419";
  return "en";
}

// ---- Window arithmetic ----

int SettingsManager::screen_for(int saved_idx, int screen_count, int primary_idx) {
  if (screen_count <= 0) return std::max(primary_idx, 0);
  if (saved_idx >= 0 && saved_idx < screen_count) return saved_idx;
  return std::clamp(primary_idx, 0, screen_count - 1);
}

bool SettingsManager::should_record_screen(int saved_idx, int observed_idx, int screen_count) {
  if (screen_count <= 0 || observed_idx < 0 || observed_idx >= screen_count) return false;
  return observed_idx != saved_idx;
}

bool SettingsManager::screen_memory_enabled(bool is_mobile, bool is_deck, int screen_count) {
  return !is_mobile && !is_deck && screen_count >= 1;
}

// The offset is never negative, so a window larger than the screen starts at the top left corner
// of the area and runs over the right and bottom edges.
IntPair SettingsManager::centered_position(IntPair screen_pos, IntPair screen_size, IntPair window_size) {
  // Integer division truncates toward zero, as the halving must.
  return add(screen_pos, max_pair({0, 0}, {(screen_size.x - window_size.x) / 2, (screen_size.y - window_size.y) / 2}));
}

// The frame is taken off the usable area first, since the size set later excludes it. 1920x1080
// wanted in 1920x1040 with a 16x39 frame gives 1904x1001. The minimum applies to the limit, not to
// the wanted size, and on a tiny screen it may exceed the usable area. An unknown usable size
// leaves the wish unchanged.
IntPair SettingsManager::fit_window_size(IntPair desired, IntPair usable_size, IntPair decoration_margin) {
  if (usable_size.x <= 0 || usable_size.y <= 0) return desired;
  const IntPair limit = sub(usable_size, max_pair(decoration_margin, {0, 0}));
  return min_pair(desired, max_pair(limit, MIN_WINDOW_SIZE));
}

// Centres the window with its frame, then steps from the frame's corner to the content's. A
// 1280x720 window with a 16x39 frame in 1920x1040 at the origin has its outer corner at (312,
// 140); with an offset of (8, 31) the content goes to (320, 171).
IntPair SettingsManager::centered_window_position(IntPair usable_pos, IntPair usable_size, IntPair window_size,
                                                  IntPair decoration_margin, IntPair decoration_offset) {
  return add(centered_position(usable_pos, usable_size, add(window_size, decoration_margin)), decoration_offset);
}

// Both decoration measures are clamped at zero, so a system that reports the outer frame smaller
// than the content cannot enlarge or shift the window.
IntPair SettingsManager::window_decoration_margin() const {
  if (!_options.display) return {};
  return max_pair(sub(_options.display->decorated_size(), _options.display->window_size()), {0, 0});
}

IntPair SettingsManager::window_decoration_offset() const {
  if (!_options.display) return {};
  return max_pair(sub(_options.display->window_position(), _options.display->decorated_position()), {0, 0});
}

}  // namespace kelvari
