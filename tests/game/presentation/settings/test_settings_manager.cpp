// The settings service: the file round trip (order, unknown keys, atomic
// writes, unreadable files kept aside), the first-start language, the getters'
// fall-backs, volumes, window placement on fake screens, screen memory, the
// handheld and the background frame cap.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {
namespace {

namespace fs = std::filesystem;

// Exercises SettingsManager against a fake OS, fake screens and a mixer, with a real file on disk.
// A test usually writes a file text, builds a manager with make(), then compares the in-memory
// dictionary, the getters and the saved file. Construction itself loads the file or writes the
// defaults, so the file and the fake's locale, arguments and platform have to be set before
// make(). Window work waits for drawn frames, which the placement tests advance by hand. The pure
// arithmetic is checked through static functions without a fixture.
class SettingsTest : public ::testing::Test {
 protected:
  // The service registry takes ownership of the fake, and os is only a borrowed pointer to it. The
  // downcast holds because the object provided on the same line is a FakeOsServices.
  void SetUp() override {
    os = &static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    path = user_data_dir() / "settings.cfg";
  }
  // Runs even when a test ends early. The fault is switched by a free function, not held by the
  // fixture, so left on it would fail the writes of later tests.
  void TearDown() override { set_atomic_write_fault_for_tests(false); }

  // Each call builds a new manager that reads the file afresh, which is how the tests prove that
  // something was saved. An empty path is replaced by the fixture's, so make(SettingsOptions{})
  // reads the same file as make().
  std::unique_ptr<SettingsManager> make(SettingsOptions o = {}) {
    if (o.path.empty()) o.path = path;
    return std::make_unique<SettingsManager>(std::move(o));
  }
  // Creates the folder first because a test may call this before any manager has run. It goes
  // through the same atomic writer that the fault switch breaks, so call it only while the fault
  // is off.
  void write(const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file_atomic(path, text));
  }
  // A missing file gives a text without any section or key, so searches in it fail as ordinary
  // expectations.
  std::string file_text() const { return read_text_file(path).value_or("<missing>"); }

  FakeOsServices* os = nullptr;
  fs::path path;
};

// A known platform language wins over the locale: "latam" with de_DE gives es_419. For Chinese and
// Spanish the script or region decides, so zh_HK gives zh_TW and es_GQ gives es_ES, while a bare
// "es" gives es_419. Elsewhere the language part is enough (de_AT gives de), and an unsupported
// one ends at en.
TEST(SettingsLanguage, FirstStartChoosesFromPlatformThenLocale) {
  struct Case {
    const char* platform;
    const char* locale;
    const char* expected;
  } cases[] = {
      {"", "zh_Hant_TW", "zh_TW"},
      {"", "zh_HK.UTF-8", "zh_TW"},
      {"", "zh_CN", "zh_CN"},
      {"", "zh", "zh_CN"},
      {"", "es_MX", "es_419"},
      {"", "es_ES", "es_ES"},
      {"", "es_GQ", "es_ES"},
      {"", "es", "es_419"},
      {"", "pt_PT", "pt_BR"},
      {"", "nl_NL", "en"},
      {"", "de_AT", "de"},
      {"", "ja_JP", "ja"},
      {"", "", "en"},
      {"latam", "de_DE", "es_419"},
      {"koreana", "en", "ko"},
      // A platform language the table does not know falls through to the locale.
      {"klingon", "fr_CA", "fr"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsManager::choose_language(c.platform, c.locale), c.expected) << c.platform << " " << c.locale;
}

TEST_F(SettingsTest, FirstStartWritesEveryDefaultWithTheChosenLanguage) {
  // Set before make(), since the language is chosen during construction.
  os->locale_name = "zh_Hant_TW";
  auto s = make();
  EXPECT_EQ(s->settings["game"]["language"], "zh_TW");
  EXPECT_EQ(Translation::instance().locale(), "zh_TW");
  const std::string text = file_text();
  // Sections in order, keys in table order, values in their typed form.
  const size_t video = text.find("[video]"), audio = text.find("[audio]"), game = text.find("[game]");
  ASSERT_NE(video, std::string::npos);
  EXPECT_LT(video, audio);
  EXPECT_LT(audio, game);
  EXPECT_NE(text.find("resolution_idx=1\n"), std::string::npos);
  // -1 means that no screen is remembered; placement then uses the primary one.
  EXPECT_NE(text.find("screen_idx=-1\n"), std::string::npos);
  EXPECT_NE(text.find("sfx_volume=1.0\n"), std::string::npos);
  EXPECT_NE(text.find("language=\"zh_TW\"\n"), std::string::npos);
  EXPECT_LT(text.find("language="), text.find("dismissed_notice_id="));
}

TEST_F(SettingsTest, UnknownKeysAndFileOrderSurviveAChange) {
  // The sections and the keys of [game] stand in an order the defaults would not give, so keeping
  // the file's order can be told from writing the table's. There is no [audio] section, so the
  // volume change below also has to add one.
  write("[game]\nmy_mod_flag=\"keep me\"\nlanguage=\"de\"\n\n[video]\nfullscreen=false\n\n[extra]\nx=3\n");
  auto s = make();
  EXPECT_EQ(s->effective_language(), "de");
  s->settings["audio"]["sfx_volume"] = 0.25;
  ASSERT_TRUE(s->save_settings());
  const std::string text = file_text();
  EXPECT_NE(text.find("my_mod_flag=\"keep me\""), std::string::npos);
  // The input had no blank line after the header. The text is laid out anew on saving, yet the
  // unknown section and its key come through.
  EXPECT_NE(text.find("[extra]\n\nx=3"), std::string::npos);
  EXPECT_LT(text.find("[game]"), text.find("[video]"));  // the file's order, not the table's
  EXPECT_LT(text.find("my_mod_flag"), text.find("language="));
  EXPECT_NE(text.find("sfx_volume=0.25"), std::string::npos);
  // Reading it again gives the same settings.
  auto again = make();
  // Compares the whole dictionary, so a setting lost or changed in type by the round trip shows up
  // even if no search above looks for it.
  EXPECT_EQ(again->settings, s->settings);
}

TEST_F(SettingsTest, UnreadableFileIsKeptAsideBeforeDefaultsReplaceIt) {
  // A file of far more keys than settings have is damaged too, however well formed.
  std::string flooded = "[game]\n";
  // The bound is inclusive, so this writes MAX_KEYS + 1 keys, one more than the limit.
  for (size_t i = 0; i <= SettingsManager::MAX_KEYS; ++i) flooded += "key_" + std::to_string(i) + "=1\n";
  for (const std::string& broken : {std::string("this is not a settings file\x01\x02"), std::string(""), flooded}) {
    SCOPED_TRACE(broken.empty() ? "empty" : broken.size() > 1000 ? "flooded" : "garbage");
    write(broken);
    // Expecting "fr" afterwards shows that the defaults were built anew and that nothing of the
    // broken text was used.
    os->locale_name = "fr_FR";
    auto s = make();
    EXPECT_EQ(s->settings["game"]["language"], "fr");
    fs::path bad = path;
    // += appends to the file name itself and gives settings.cfg.bad; /= would name an entry inside
    // a folder.
    bad += ".bad";
    ASSERT_TRUE(fs::exists(bad));
    // The copy must match exactly, control characters included, so a player's damaged file can
    // still be examined.
    EXPECT_EQ(read_text_file(bad).value_or("?"), broken);
    EXPECT_NE(file_text().find("[video]"), std::string::npos);
    // Removed so that the next broken text has to produce its own copy.
    fs::remove(bad);
  }
}

TEST_F(SettingsTest, CrashMidWriteLeavesTheLastFileLoadable) {
  auto s = make();
  s->settings["game"]["hide_usernames"] = true;
  ASSERT_TRUE(s->save_settings());
  set_atomic_write_fault_for_tests(true);
  // One flag is turned off and another on, so a partly written file would show in either of the
  // two checks after the reload.
  s->settings["game"]["hide_usernames"] = false;
  s->settings["game"]["endless_mode"] = true;
  EXPECT_FALSE(s->save_settings());
  // The failed write is not fatal: memory stays in force.
  EXPECT_TRUE(s->is_endless_mode_enabled());
  set_atomic_write_fault_for_tests(false);
  auto reloaded = make();
  EXPECT_TRUE(reloaded->is_hide_usernames_enabled());
  EXPECT_FALSE(reloaded->is_endless_mode_enabled());
  fs::path bad = path;
  bad += ".bad";
  // No copy kept aside means that the reload found the earlier file readable and did not fall back
  // to defaults.
  EXPECT_FALSE(fs::exists(bad));
}

TEST_F(SettingsTest, DismissingTheSameNoticeWritesNothing) {
  auto s = make();
  // Taken after construction, because a first start already writes the file; only the differences
  // from here on count.
  const int before = s->saves_written();
  s->set_dismissed_notice_id("");
  EXPECT_EQ(s->saves_written(), before);
  s->set_dismissed_notice_id("maintenance-7");
  EXPECT_EQ(s->saves_written(), before + 1);
  // The id equals the stored one, so the count stays at before + 1 and the disk is left alone.
  s->set_dismissed_notice_id("maintenance-7");
  EXPECT_EQ(s->saves_written(), before + 1);
  EXPECT_EQ(make()->get_dismissed_notice_id(), "maintenance-7");
}

TEST_F(SettingsTest, GettersFallBackOnValuesOfTheWrongKind) {
  services().create<GameDatabase>();
  // Each value is wrong in its own way: an index out of range, text for a number, a number for a
  // name, and names that no table knows.
  write(
      "[video]\nresolution_idx=7\nscreen_idx=\"two\"\n[game]\nbutton_layout=\"playstation\"\nshop_control=3\n"
      "fast_forward_speed=\"ludicrous\"\nlast_set_id=12\nlanguage=\"xx_YY\"\n");
  auto s = make();
  // The fall-back is index 0, although the default written on a first start is 1.
  EXPECT_EQ(s->effective_resolution_index(), 0);
  EXPECT_EQ(s->get_remembered_screen(), -1);
  EXPECT_EQ(s->get_button_layout_pref(), "auto");
  EXPECT_EQ(s->get_shop_control_pref(), "drag_drop");
  EXPECT_EQ(s->get_fast_forward_speed_pref(), "fast");
  // The scale follows the name after its fall-back: "ludicrous" becomes "fast", hence 1.35, and
  // 2.5 in sudden death.
  EXPECT_DOUBLE_EQ(s->get_fast_forward_scale(), 1.35);
  EXPECT_DOUBLE_EQ(s->get_fast_forward_sudden_death_scale(), 2.5);
  EXPECT_EQ(s->get_last_set_id_pref(), "starter");
  // The stored values are held as read.
  EXPECT_EQ(s->settings["video"]["resolution_idx"], 7);
  EXPECT_EQ(s->settings["game"]["language"], "xx_YY");
  // Only the eleven codes reach the locale.
  EXPECT_EQ(Translation::instance().locale(), "en");

  for (const char* id : {"no_such_set", "dev"}) {
    s->settings["game"]["last_set_id"] = id;
    EXPECT_EQ(s->get_last_set_id_pref(), "starter") << id;
  }
  // Changed in memory only, with no save or reload: the getters read the dictionary at each call.
  s->settings["game"]["fast_forward_speed"] = "max";
  EXPECT_DOUBLE_EQ(s->get_fast_forward_scale(), 3.0);
  EXPECT_DOUBLE_EQ(s->get_fast_forward_sudden_death_scale(), 4.0);
}

// The level is 20 * log10(value), so 0.5 gives about -6.02 dB. Values above 1 are held at 0 dB,
// and zero or less goes to the floor of -80 dB. An integer 1 counts as a number, but text, an
// empty Dict, a bool and NaN mute, so a damaged file cannot turn into a loud surprise.
TEST(SettingsVolume, NonsenseMutesAndTheRestClamps) {
  struct Case {
    Dict stored;
    float db;
  } cases[] = {
      {1.0, 0.0f}, {0.5, -6.0206f},  {0.0, -80.0f},    {-0.3, -80.0f}, {2.0, 0.0f},
      {1, 0.0f},   {"loud", -80.0f}, {Dict(), -80.0f}, {true, -80.0f}, {std::nan(""), -80.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(SettingsManager::volume_db(c.stored), c.db, 1e-3) << c.stored.dump();
}

TEST_F(SettingsTest, AppliedVolumesReachTheBusesAndStoredValuesStay) {
  // Declared before the manager, which gets a plain pointer to it; locals are destroyed in reverse
  // order, so the mixer outlives its user. The buses must exist by then too, as construction
  // applies the volumes.
  Mixer mixer;
  const int music = mixer.add_bus("Music");
  const int sfx = mixer.add_bus("SFX");
  write("[audio]\nsfx_volume=0\nmusic_volume=3.5\n");
  SettingsOptions o;
  o.mixer = &mixer;
  auto s = make(o);
  EXPECT_FLOAT_EQ(mixer.bus_volume_db(sfx), -80.0f);
  EXPECT_FLOAT_EQ(mixer.bus_volume_db(music), 0.0f);
  // Clamping happens only on the way to the bus: 3.5 plays at 0 dB and is still stored as 3.5.
  EXPECT_EQ(s->settings["audio"]["music_volume"], 3.5);
}

// ---- Window placement ----

TEST(SettingsWindow, ArithmeticExamples) {
  using S = SettingsManager;
  // Decorations adding 2 px to the width and 30 px to the height.
  EXPECT_EQ(S::fit_window_size({1280, 720}, {900, 500}, {2, 30}), (IntPair{898, 470}));
  // 598 x 270 would be left, so the floor of 640 x 360 applies although the window no longer fits.
  EXPECT_EQ(S::fit_window_size({1280, 720}, {600, 300}, {2, 30}), (IntPair{640, 360}));
  // A usable area without width tells nothing about the screen, so the wanted size is kept.
  EXPECT_EQ(S::fit_window_size({1280, 720}, {0, 500}, {2, 30}), (IntPair{1280, 720}));
  EXPECT_EQ(S::fit_window_size({1280, 720}, {1920, 1040}, {-5, -5}), (IntPair{1280, 720}));
  EXPECT_EQ(S::centered_window_position({0, 0}, {900, 500}, {898, 470}, {2, 30}, {1, 29}), (IntPair{1, 29}));
  // 600 - 642 is negative, so the margin is held at 0 and the result is the area's corner plus the
  // decoration offset: 100 + 0 + 1 and 0 + 0 + 29.
  EXPECT_EQ(S::centered_window_position({100, 0}, {600, 300}, {640, 360}, {2, 30}, {1, 29}), (IntPair{101, 29}));
  // An odd remainder loses its half pixel: (1921 - 1280) / 2 gives 320.
  EXPECT_EQ(S::centered_position({0, 0}, {1921, 1080}, {1280, 720}), (IntPair{320, 180}));
  EXPECT_EQ(S::centered_position({0, 0}, {100, 100}, {101, 99}), (IntPair{0, 0}));
  struct ScreenCase {
    int saved, count, primary, expected;
  } screens[] = {{2, 1, 0, 0}, {1, 2, 0, 1}, {-1, 3, 2, 2}, {0, 0, -4, 0}, {5, 0, 3, 3}, {-1, 2, 9, 1}};
  // A saved index counts only if it lies below the screen count; otherwise the primary is taken
  // and brought into range, so 9 of 2 screens becomes 1. With a count of 0 only the lower bound
  // applies: -4 becomes 0, and 3 stays 3.
  for (const auto& c : screens)
    EXPECT_EQ(S::screen_for(c.saved, c.count, c.primary), c.expected) << c.saved << " " << c.count << " " << c.primary;
  EXPECT_FALSE(S::should_record_screen(0, 0, 2));
  EXPECT_TRUE(S::should_record_screen(0, 1, 2));
  // Index 2 of two screens does not exist, so it is not recorded even though it differs from the
  // saved one.
  EXPECT_FALSE(S::should_record_screen(0, 2, 2));
  EXPECT_FALSE(S::should_record_screen(-1, 0, 0));
  // Either flag switches the memory off, and so does a count of zero; a single screen is enough to
  // keep it on.
  EXPECT_TRUE(S::screen_memory_enabled(false, false, 1));
  EXPECT_FALSE(S::screen_memory_enabled(false, true, 2));
  EXPECT_FALSE(S::screen_memory_enabled(true, false, 2));
  EXPECT_FALSE(S::screen_memory_enabled(false, false, 0));
}

class SettingsPlacementTest : public SettingsTest {
 protected:
  void SetUp() override {
    // The base must run first, since it registers the fake OS and sets the path that make() needs.
    SettingsTest::SetUp();
    // Two screens side by side, the second starting at x = 1920, so a window's x tells which one
    // it is on. Each has 40 rows at the bottom outside its usable area.
    display.screens = {{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}},
                       {{1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}}};
    display.decoration_margin = {2, 30};
    display.decoration_offset = {1, 29};
    display.mode = WindowMode::FULLSCREEN;  // anything but the wanted state, so placement acts
  }
  // The options borrow members of the fixture, which outlive the managers because those are locals
  // of the test body.
  SettingsOptions options() {
    SettingsOptions o;
    o.tree = &tree;
    o.display = &display;
    return o;
  }
  // Time passes only through this call; at the default step four frames make one second.
  void frames(int n, double dt = 0.25) {
    for (int i = 0; i < n; ++i) tree.advance_frame(dt);
  }

  SceneTree tree;
  FakeDisplayServices display;
};

TEST_F(SettingsPlacementTest, WindowIsPlacedAfterTheNextDrawnFrame) {
  write("[video]\nresolution_idx=-1\n");
  auto s = make(options());
  EXPECT_EQ(display.resizes, 0);  // nothing before a frame is drawn
  frames(1);
  EXPECT_EQ(display.mode, WindowMode::WINDOWED);
  // The invalid index -1 gives 1280 x 720, which is 1282 x 750 with decorations. The position is
  // therefore 638 / 2 + 1 = 320 and 290 / 2 + 29 = 174.
  EXPECT_EQ(display.size, (IntPair{1280, 720}));
  // Centred with its decorations in the usable area of the primary screen.
  EXPECT_EQ(display.position, (IntPair{(1920 - 1282) / 2 + 1, (1040 - 750) / 2 + 29}));

  // Placed again with nothing to change: the player's position stays.
  display.position = {50, 60};
  // Only requests a placement; the frame after it does the work, so the check has to follow that
  // frame.
  s->apply_video_settings();
  frames(1);
  EXPECT_EQ(display.position, (IntPair{50, 60}));
}

TEST_F(SettingsPlacementTest, SmallUsableAreasShrinkTheWindowDownToTheFloor) {
  display.screens = {{{0, 0}, {900, 540}, {0, 0}, {900, 500}}};
  write("[video]\nresolution_idx=0\n");
  auto s = make(options());
  frames(1);
  EXPECT_EQ(display.size, (IntPair{898, 470}));
  EXPECT_EQ(display.position, (IntPair{1, 29}));
  display.screens = {{{0, 0}, {600, 300}, {0, 0}, {600, 300}}};
  s->apply_video_settings();
  frames(1);
  EXPECT_EQ(display.size, (IntPair{640, 360}));
  EXPECT_EQ(display.position, (IntPair{1, 29}));  // the decorated window at the top left corner
}

TEST_F(SettingsPlacementTest, ScreenMemoryFollowsTheWindowAcrossTwoScreens) {
  write("[video]\nscreen_idx=2\n");  // a screen that is gone
  auto s = make(options());
  frames(1);
  EXPECT_EQ(display.screen, 0);  // the primary
  EXPECT_FALSE(s->is_screen_recorder_armed());
  // The recorder arms at some point after 0.5 s and no later than 1.25 s, the time reached by the
  // three frames below.
  frames(2);  // 0.5 s after placement: still settling
  EXPECT_FALSE(s->is_screen_recorder_armed());
  EXPECT_EQ(s->settings["video"]["screen_idx"], 2);
  frames(3);
  EXPECT_TRUE(s->is_screen_recorder_armed());
  EXPECT_EQ(s->settings["video"]["screen_idx"], 0);  // rewritten where the window is seen
  // The player drags the window to the second screen: remembered within a frame, and saved.
  display.set_window_position({2000, 100});
  frames(1);
  EXPECT_EQ(s->settings["video"]["screen_idx"], 1);
  // This manager has no tree or display, so the 1 can only come from the file.
  EXPECT_EQ(make(SettingsOptions{})->get_remembered_screen(), 1);
}

TEST_F(SettingsPlacementTest, HandheldIsAlwaysFullScreenAndNeverRemembersAScreen) {
  os->kind = PlatformKind::HANDHELD;
  // Replaces the fixture's full-screen start, so that ending in full screen proves the manager
  // acted.
  display.mode = WindowMode::WINDOWED;
  write("[video]\nfullscreen=false\n");
  auto s = make(options());
  // Two seconds, well past the time by which the recorder arms on a desktop.
  frames(8);
  EXPECT_EQ(display.mode, WindowMode::FULLSCREEN);
  EXPECT_EQ(s->settings["video"]["fullscreen"], false);
  EXPECT_FALSE(s->is_screen_recorder_armed());
  display.set_window_position({2000, 100});
  frames(2);
  EXPECT_EQ(s->settings["video"]["screen_idx"], -1);
}

TEST_F(SettingsPlacementTest, BackgroundFrameCap) {
  struct Case {
    const char* name;
    PlatformKind platform;
    bool enabled;
    int in_force;
    int unfocused;
  } cases[] = {
      {"no limit", PlatformKind::DESKTOP, true, 0, 30},    {"limit 20", PlatformKind::DESKTOP, true, 20, 20},
      {"limit 144", PlatformKind::DESKTOP, true, 144, 30}, {"off", PlatformKind::DESKTOP, false, 0, 0},
      {"web has none", PlatformKind::WEB, true, 0, 0},
  };
  // A cap of 0 means no limit, so the lower number cannot simply win: 0 becomes 30 in the
  // background, 144 drops to 30, and 20 stays 20. With the setting off, or on the web, losing
  // focus changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os->kind = c.platform;
    write(std::string("[game]\nbackground_fps_cap=") + (c.enabled ? "true" : "false") + "\n");
    display.fps_cap = c.in_force;
    auto s = make(options());
    os->notify_focus(false);
    EXPECT_EQ(display.fps_cap, c.unfocused);
    // The setting changing in between does not keep the cap on.
    s->settings["game"]["background_fps_cap"] = false;
    os->notify_focus(true);
    EXPECT_EQ(display.fps_cap, c.in_force);
    // -1 says that no cap is being held for restoring; 0 could not say so, as it is a real cap.
    EXPECT_EQ(s->saved_frame_cap(), -1);
  }
}

TEST_F(SettingsTest, TouchModeComesFromTheSwitchOrAMobilePlatform) {
  os->args = {"--touch"};
  auto s = make();
  EXPECT_TRUE(s->is_touch_mode());
  EXPECT_FALSE(s->is_mobile_platform());
  EXPECT_TRUE(s->uses_drag_to_buy());
  EXPECT_TRUE(s->is_haptics_enabled());
  EXPECT_TRUE(s->is_background_audio_enabled());
  // Cleared so that touch mode below can come only from the platform.
  os->args = {};
  os->kind = PlatformKind::ANDROID;
  auto mobile = make();
  EXPECT_TRUE(mobile->is_touch_mode());
  EXPECT_FALSE(mobile->is_background_audio_enabled());
  EXPECT_FALSE(mobile->has_background_fps_cap());
  os->kind = PlatformKind::DESKTOP;
  EXPECT_FALSE(make()->is_touch_mode());
}

}  // namespace
}  // namespace kelvari
