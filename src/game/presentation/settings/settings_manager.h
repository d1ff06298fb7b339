#pragma once
// The settings service: the player's preferences in one dictionary of three
// sections (video, audio, game), kept in "settings.cfg" in the user data
// folder, and applied to the window, the audio buses and the interface
// language. It also answers the platform questions screens ask (touch mode,
// mobile, background audio and frame cap), places the window on the screen it
// was last seen on, and caps the frame rate while the window is unfocused.
//
// Writers change `settings` directly, call the matching apply_* where the change
// touches the window, volumes or language, then `save_settings`.
//
// The file is rewritten atomically on every save: a crash mid-write leaves the
// previous file. A file that cannot be read or parsed, or that holds more keys
// than settings ever have, is kept beside it as "settings.cfg.bad" before the
// defaults replace it.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/config_file.h"
#include "engine/core/dict.h"
#include "engine/core/os/display_services.h"
#include "engine/core/signal.h"
#include "game/services/platform_client.h"
#include "game/services/settings_services.h"

namespace kelvari {

class Mixer;
class OsServices;
class SceneTree;
class GameDatabase;

struct SettingsOptions {
  // Empty: "settings.cfg" in the user data folder.
  std::filesystem::path path{};
  // The frames: window placement after the next drawn frame, the screen-memory
  // timer and the per-frame observation. Null: placement happens at once.
  SceneTree* tree = nullptr;
  DisplayServices* display = nullptr;  // null: no window to place
  Mixer* mixer = nullptr;              // null: no buses to set
  PlatformClient* platform = nullptr;  // null: no platform client
  OsServices* os = nullptr;            // null: the registry's
  // False leaves the window where the program opened it (a size given on the command line).
  bool place_window = true;
  // The program's arguments ("--touch").
  std::vector<std::string> arguments{};
};

class SettingsManager : public SettingsServices {
 public:
  static constexpr std::array<std::string_view, 11> SUPPORTED_LANGUAGES = {
      "en", "zh_CN", "zh_TW", "ja", "de", "fr", "it", "ko", "pt_BR", "es_ES", "es_419"};
  struct LanguageName {
    std::string_view platform_name;
    std::string_view code;
  };
  static constexpr std::array<LanguageName, 12> STEAM_LANGUAGE_MAP = {{{"english", "en"},
                                                                       {"schinese", "zh_CN"},
                                                                       {"tchinese", "zh_TW"},
                                                                       {"japanese", "ja"},
                                                                       {"german", "de"},
                                                                       {"french", "fr"},
                                                                       {"italian", "it"},
                                                                       {"koreana", "ko"},
                                                                       {"brazilian", "pt_BR"},
                                                                       {"portuguese", "pt_BR"},
                                                                       {"spanish", "es_ES"},
                                                                       {"latam", "es_419"}}};
  static constexpr std::array<IntPair, 4> RESOLUTIONS = {{{1280, 720}, {1920, 1080}, {2560, 1440}, {2560, 1600}}};
  static constexpr std::array<std::string_view, 3> BUTTON_LAYOUTS = {"auto", "xbox", "nintendo"};
  static constexpr std::array<std::string_view, 2> SHOP_CONTROL_SCHEMES = {"drag_drop", "tap_to_buy"};
  struct FastForwardSpeed {
    std::string_view name;
    double scale;
    double sudden_death_scale;
  };
  static constexpr std::array<FastForwardSpeed, 3> FAST_FORWARD_SPEEDS = {
      {{"fast", 1.35, 2.5}, {"very_fast", 2.0, 3.0}, {"max", 3.0, 4.0}}};
  static constexpr IntPair MIN_WINDOW_SIZE{640, 360};
  static constexpr int UNFOCUSED_MAX_FPS = 30;
  static constexpr double SCREEN_RECORDER_SETTLE_SEC = 1.0;
  static constexpr int NO_SCREEN = -1;
  static constexpr std::string_view DEFAULT_SET_ID = "starter";
  static constexpr std::string_view FILE_NAME = "settings.cfg";
  static constexpr std::string_view BAD_FILE_SUFFIX = ".bad";
  // The settings are a few dozen keys; a file of more is damaged, and reading
  // it to the end would only hold up the start.
  static constexpr size_t MAX_KEYS = 1024;
  // What a volume of 0 or less (or one that is not a number at all) is set to.
  static constexpr float MUTED_DB = -80.0f;

  explicit SettingsManager(SettingsOptions options = {});
  ~SettingsManager() override;
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  static SettingsManager* find();

  // Section, then key, then value; every known key has a default.
  Dict settings = Dict::object();
  // The defaults in file order (sections video, audio, game).
  static Dict default_settings();

  // ---- Questions ----
  bool is_touch_mode() const;
  bool is_mobile_platform() const;
  bool is_steam_deck() const;
  bool is_endless_mode_enabled() const;
  std::string get_button_layout_pref() const;
  std::string get_shop_control_pref() const;
  std::string get_fast_forward_speed_pref() const;
  double get_fast_forward_scale() const;
  double get_fast_forward_sudden_death_scale() const;
  bool get_last_ranked_pref() const;
  std::string get_last_set_id_pref() const override;
  std::string get_dismissed_notice_id() const;
  bool is_hide_usernames_enabled() const;
  bool is_background_audio_enabled() const;
  bool has_background_fps_cap() const;
  bool is_background_fps_cap_enabled() const;
  bool uses_drag_to_buy() const;
  bool is_haptics_enabled() const;
  int get_remembered_screen() const;
  int resolve_target_screen() const;
  bool is_screen_recorder_armed() const { return _screen_memory_started; }
  // The language that reaches the locale: the stored one when it is one of the
  // eleven, else "en" (the file is the player's to edit).
  std::string effective_language() const;
  // The resolution index in use: the stored whole number 0..3, else 0.
  int effective_resolution_index() const;
  // The linear volume a bus is set to: 0..1 (0 also for a value that is no number).
  static double effective_volume(const Dict& stored);
  // The decibels of a stored linear volume: 0 or less mutes, above 1 counts as 1.
  static float volume_db(const Dict& stored);

  // ---- Changes ----
  // Writes the whole dictionary to the file at once; false (logged) when the
  // write failed, and the dictionary stays in force.
  bool save_settings();
  void load_settings();
  void apply_settings();
  void apply_video_settings();
  void apply_audio_settings();
  void apply_language_settings();
  void set_last_run_prefs(const std::string& set_id, bool is_ranked);
  void set_dismissed_notice_id(const std::string& notice_id);
  void observe_window_screen(int observed_idx);
  // The window lost (false) or regained (true) focus: the background frame cap.
  void on_focus_changed(bool focused);
  // Places the window now (the apply_video_settings work, done after a drawn frame).
  void place_window();

  // ---- Platform answers ----
  // The first-start language from the platform client's language and the system locale.
  static std::string choose_language(std::string_view platform_language, std::string_view system_locale);

  // ---- Window arithmetic ----
  static int screen_for(int saved_idx, int screen_count, int primary_idx);
  static bool should_record_screen(int saved_idx, int observed_idx, int screen_count);
  static bool screen_memory_enabled(bool is_mobile, bool is_deck, int screen_count);
  static IntPair centered_position(IntPair screen_pos, IntPair screen_size, IntPair window_size);
  static IntPair fit_window_size(IntPair desired, IntPair usable_size, IntPair decoration_margin);
  static IntPair centered_window_position(IntPair usable_pos, IntPair usable_size, IntPair window_size,
                                          IntPair decoration_margin, IntPair decoration_offset);
  IntPair window_decoration_margin() const;
  IntPair window_decoration_offset() const;

  const std::filesystem::path& path() const { return _path; }
  // The frame cap in force before focus went (-1 while none is saved).
  int saved_frame_cap() const { return _saved_fps_cap; }
  // Saves that reached the disk.
  int saves_written() const { return _saves_written; }

 private:
  const Dict& value(std::string_view section, std::string_view key) const;
  void start_screen_memory();
  OsServices* os() const;

  SettingsOptions _options;
  std::filesystem::path _path;
  ConfigFile _config;
  bool _touch_override = false;
  bool _observing = false;
  bool _screen_memory_started = false;
  bool _screen_memory_arming = false;
  int _saved_fps_cap = -1;
  int _pending_placements = 0;
  int _saves_written = 0;
  NullPlatformClient _null_platform;
  ConnectionSet _connections;
};

}  // namespace kelvari
