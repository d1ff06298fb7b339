// The settings menu: which rows each platform shows, the value texts, every
// change saved and re-texted, stepping with wrap, the volume bar, haptics,
// the endless row, controller rules, focus order and closing.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/presentation/input/menu_selector.h"
#include "settings_fixture.h"

namespace kelvari {
namespace {

using testkit::MenuOptions;
using testkit::MenuScreen;
using Row = SettingsMenu::Row;
using Page = SettingsMenu::Page;

// One platform and profile with the rows expected on each page. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct RowSetCase {
  const char* name;
  MenuOptions options;
  std::vector<Row> game;
  std::vector<Row> system;
};

class SettingsRowSets : public ::testing::TestWithParam<RowSetCase> {};

// Compares whole lists, so a missing, extra or misplaced row fails. Both pages can be read without
// switching, since shown_rows looks at each row's own flag.
TEST_P(SettingsRowSets, ShowsTheRowsOfItsPlatformAndProfile) {
  const RowSetCase& c = GetParam();
  MenuScreen s(c.options);
  s.open();
  EXPECT_EQ(s.shown_rows(Page::GAME), c.game);
  EXPECT_EQ(s.shown_rows(Page::SYSTEM), c.system);
}

// Shared by the desktop cases. The order matters: shown_rows walks the Row values in ascending
// order, and the lists are compared element by element.
const std::vector<Row> DESKTOP_SYSTEM = {Row::FULLSCREEN,       Row::RESOLUTION,     Row::SFX,          Row::MUSIC,
                                         Row::BACKGROUND_AUDIO, Row::BACKGROUND_FPS, Row::BUTTON_LAYOUT};
// Endless needs both a loaded profile and a won run, so four runs without a profile do not show
// it. Shop control and haptics come with touch. The handheld drops full screen and resolution, the
// phone also drops both background rows, and the web keeps full screen and resolution but has no
// background frame rate row.
INSTANTIATE_TEST_SUITE_P(
    Platforms, SettingsRowSets,
    ::testing::Values(
        RowSetCase{"desktop_no_win", {}, {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD}, DESKTOP_SYSTEM},
        RowSetCase{"desktop_won",
                   {.runs_won = 1},
                   {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD, Row::ENDLESS},
                   DESKTOP_SYSTEM},
        RowSetCase{"no_profile_loaded",
                   {.runs_won = 4, .has_profile = false},
                   {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD},
                   DESKTOP_SYSTEM},
        RowSetCase{"desktop_touch_switch",
                   {.touch_switch = true},
                   {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD, Row::SHOP_CONTROL, Row::HAPTICS},
                   DESKTOP_SYSTEM},
        RowSetCase{"deck",
                   {.platform = PlatformKind::HANDHELD, .runs_won = 2},
                   {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD, Row::ENDLESS},
                   {Row::SFX, Row::MUSIC, Row::BACKGROUND_AUDIO, Row::BACKGROUND_FPS, Row::BUTTON_LAYOUT}},
        RowSetCase{
            "phone",
            {.platform = PlatformKind::ANDROID, .runs_won = 1},
            {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD, Row::SHOP_CONTROL, Row::HAPTICS, Row::ENDLESS},
            {Row::SFX, Row::MUSIC, Row::BUTTON_LAYOUT}},
        RowSetCase{
            "web",
            {.platform = PlatformKind::WEB},
            {Row::LANGUAGE, Row::HIDE_USERNAMES, Row::FAST_FORWARD},
            {Row::FULLSCREEN, Row::RESOLUTION, Row::SFX, Row::MUSIC, Row::BACKGROUND_AUDIO, Row::BUTTON_LAYOUT}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SettingsMenuTexts, ValueTextsFollowTheStoredSettings) {
  MenuScreen s({.runs_won = 1});
  // A reference into the live settings, so writes through it are what the menu reads the next time
  // it refreshes its texts.
  Dict& g = s.settings().settings["game"];
  g["language"] = "ja";
  g["fast_forward_speed"] = "very_fast";
  // A value outside the known layouts is shown as auto rather than as raw text.
  g["button_layout"] = "not a layout";
  g["hide_usernames"] = true;
  // The text shows the stored value as it is: 0.46 reads 46%, although stepping the volume moves
  // in tenths.
  s.settings().settings["audio"]["sfx_volume"] = 0.46;
  s.settings().settings["video"]["resolution_idx"] = 2;
  s.open();
  EXPECT_EQ(s.row(Row::LANGUAGE).value_label().text(), "日本語");
  EXPECT_FALSE(s.row(Row::LANGUAGE).value_label().auto_translate()) << "native names are never translated";
  EXPECT_EQ(s.row(Row::FAST_FORWARD).value_label().text(), "ui.settings.fast_forward_speed.very_fast");
  EXPECT_EQ(s.row(Row::BUTTON_LAYOUT).value_label().text(), "ui.settings.button_layout.auto");
  EXPECT_EQ(s.row(Row::HIDE_USERNAMES).value_label().text(), "ui.settings.on");
  EXPECT_EQ(s.row(Row::ENDLESS).value_label().text(), "ui.settings.disabled");
  EXPECT_EQ(s.row(Row::SFX).value_label().text(), "46%");
  EXPECT_EQ(s.row(Row::RESOLUTION).value_label().text(), "2560 x 1440");
  EXPECT_EQ(s.row(Row::RESOLUTION).value_label().displayed_text(), "2560 x 1440");

  g["language"] = "xx";
  // Writing to the settings directly does not tell the menu, so the texts are refreshed by hand.
  s.menu->update_ui_text();
  EXPECT_EQ(s.row(Row::LANGUAGE).value_label().text(), "") << "a code outside the table shows nothing";
}

TEST(SettingsMenuTexts, FullScreenMakesResolutionDashedAndInactiveUntilLeft) {
  MenuScreen s;
  s.settings().settings["video"]["resolution_idx"] = 1;
  s.open();
  s.menu->show_page(Page::SYSTEM);
  s.row(Row::FULLSCREEN).incremented.emit();
  ASSERT_TRUE(to_bool(s.settings().settings["video"]["fullscreen"]));
  SettingsEntry& res = s.row(Row::RESOLUTION);
  EXPECT_EQ(res.value_label().text(), "--");
  EXPECT_FALSE(res.is_active());
  EXPECT_EQ(res.focus_mode(), FocusMode::NONE);
  res.grab_focus();
  EXPECT_NE(s.focus(), &res) << "cannot be focused";
  // Neither its arrows nor the keys reach it.
  res.right_arrow().activate();
  // Sent straight to the row because it cannot hold focus. The row itself has to turn the key down
  // while inactive.
  res.gui_input(InputEvent::key(SDLK_RIGHT, true));
  // The stored index survives full screen untouched, which is what lets the old resolution come
  // back on leaving it.
  EXPECT_EQ(s.settings().settings["video"]["resolution_idx"], 1);
  EXPECT_EQ(s.menu->first_usable(), &s.row(Row::FULLSCREEN));
  const std::vector<Control*> order = s.menu->focus_order();
  // Resolution sits between Full screen and SFX. While it is inactive, the neighbour path from
  // Full screen has to lead directly to SFX.
  EXPECT_EQ(s.row(Row::FULLSCREEN).focus_neighbor(SIDE_BOTTOM), s.row(Row::FULLSCREEN).path_to(&s.row(Row::SFX)))
      << "focus skips the inactive row";

  s.row(Row::FULLSCREEN).decremented.emit();
  EXPECT_TRUE(res.is_active());
  EXPECT_EQ(res.value_label().text(), "1920 x 1080");
  res.incremented.emit();
  EXPECT_EQ(res.value_label().text(), "2560 x 1440");
}

TEST(SettingsMenuChanges, MusicStepsInExactTenthsAndTenStepsDownMutes) {
  MenuScreen s;
  s.settings().settings["audio"]["music_volume"] = 0.3;
  s.open();
  SettingsEntry& music = s.row(Row::MUSIC);
  // Seven steps take 0.3 to 1.0, and the three that follow push against the upper limit without
  // going past it.
  for (int i = 0; i < 7; ++i) music.incremented.emit();
  EXPECT_EQ(music.value_label().text(), "100%");
  for (int i = 0; i < 3; ++i) music.incremented.emit();
  EXPECT_EQ(s.settings().settings["audio"]["music_volume"].get<double>(), 1.0) << "never above full";
  for (int i = 0; i < 10; ++i) music.decremented.emit();
  // Compared exactly on purpose: repeatedly subtracting 0.1 in floating point can leave a tiny
  // remainder, which would be neither zero nor muted.
  EXPECT_EQ(s.settings().settings["audio"]["music_volume"].get<double>(), 0.0) << "exactly muted, not 1e-16";
  EXPECT_EQ(music.value_label().text(), "0%");
  EXPECT_EQ(music.volume_bar().filled_segments(), 0);
  EXPECT_EQ(SettingsManager::volume_db(s.settings().settings["audio"]["music_volume"]), SettingsManager::MUTED_DB);
  music.decremented.emit();
  EXPECT_EQ(s.settings().settings["audio"]["music_volume"].get<double>(), 0.0);
  // The bound is 7 + 3 steps up and 10 + 1 down. The four made at the limits count as well.
  EXPECT_GE(s.settings().saves_written(), 21) << "every change is saved";
}

TEST(SettingsMenuChanges, StepVolumeAndStepIndexTable) {
  struct Case {
    double from;
    int dir;
    double to;
  };
  // Results land on whole tenths within 0 and 1: 0.46 up gives 0.6 rather than 0.56, and 0.04 down
  // gives 0. A NaN steps as if it were 0, so one step up gives 0.1.
  for (const Case& c : {Case{0.3, 1, 0.4}, Case{0.95, 1, 1.0}, Case{1.0, 1, 1.0}, Case{0.1, -1, 0.0},
                        Case{0.04, -1, 0.0}, Case{0.0, -1, 0.0}, Case{0.46, 1, 0.6}, Case{NAN, 1, 0.1}})
    EXPECT_EQ(SettingsMenu::step_volume(c.from, c.dir), c.to) << c.from << " " << c.dir;
  // Arguments are index, count and direction. Stepping past either end wraps, and -1, for an entry
  // that was not found, goes to the first entry on the way up and the last on the way down.
  EXPECT_EQ(SettingsMenu::step_index(3, 4, 1), 0);
  EXPECT_EQ(SettingsMenu::step_index(0, 4, -1), 3);
  EXPECT_EQ(SettingsMenu::step_index(-1, 4, 1), 0);
  EXPECT_EQ(SettingsMenu::step_index(-1, 4, -1), 3);
  // Rounded to the nearest whole per cent: 55.5 becomes 56.
  EXPECT_EQ(SettingsMenu::percent_text(0.555), "56%");
}

TEST(SettingsMenuChanges, LanguageStepsWrapAndUnknownCodesLandAtTheEnds) {
  struct Case {
    const char* from;
    int dir;
    const char* to;
  };
  // The list starts with en and ends with es_419, so each wraps to the other. The unknown code xx
  // enters at the end that the step comes from.
  for (const Case& c : {Case{"es_419", 1, "en"}, Case{"en", -1, "es_419"}, Case{"xx", 1, "en"},
                        Case{"xx", -1, "es_419"}, Case{"ja", 1, "de"}}) {
    MenuScreen s;
    s.settings().settings["game"]["language"] = c.from;
    s.open();
    (c.dir > 0 ? s.row(Row::LANGUAGE).incremented : s.row(Row::LANGUAGE).decremented).emit();
    EXPECT_EQ(s.settings().settings["game"]["language"], c.to) << c.from << " " << c.dir;
    EXPECT_EQ(Translation::instance().locale(), c.to) << "applied at once";
    EXPECT_EQ(s.row(Row::LANGUAGE).value_label().text(), LanguagePickerPopup::native_name(c.to));
  }
}

TEST(SettingsMenuChanges, ListRowsStepOverTheirValidatedPreference) {
  MenuScreen s({.touch_switch = true});
  s.settings().settings["game"]["button_layout"] = "broken";
  s.open();
  // The broken value is read as auto, so the step moves to the entry after auto. Nothing has to
  // repair the stored value beforehand.
  s.row(Row::BUTTON_LAYOUT).incremented.emit();
  EXPECT_EQ(s.settings().settings["game"]["button_layout"], "xbox") << "an invalid value counts as auto";
  s.row(Row::BUTTON_LAYOUT).incremented.emit();
  EXPECT_EQ(s.h.input_manager().get_button_layout(), InputManager::Layout::NINTENDO) << "refreshed at once";
  s.row(Row::FAST_FORWARD).decremented.emit();
  EXPECT_EQ(s.settings().settings["game"]["fast_forward_speed"], "max");
  s.row(Row::SHOP_CONTROL).activated.emit();  // a tap in touch mode steps forward
  EXPECT_EQ(s.settings().settings["game"]["shop_control"], "tap_to_buy");
  // A string where a number belongs is read as index 0, and one step down from there wraps to 3,
  // the last resolution.
  s.settings().settings["video"]["resolution_idx"] = "big";
  s.row(Row::RESOLUTION).decremented.emit();
  EXPECT_EQ(s.settings().settings["video"]["resolution_idx"], 3) << "an invalid index counts as 0";
}

TEST(SettingsMenuChanges, TogglesStoreTheOppositeOfTheEffectiveValue) {
  MenuScreen s;
  Dict& g = s.settings().settings["game"];
  g["background_audio"] = "loud";  // not a bool: counts as on
  g["background_fps_cap"] = false;
  g["hide_usernames"] = false;
  s.open();
  // Read before the step, because the stored string is not a bool and the expected result is the
  // opposite of what the manager makes of it.
  const bool audio_before = s.settings().is_background_audio_enabled();
  s.row(Row::BACKGROUND_AUDIO).incremented.emit();
  EXPECT_EQ(g["background_audio"], !audio_before);
  // A toggle ignores the direction: stepping down from off switches it on, just as stepping up
  // would.
  s.row(Row::BACKGROUND_FPS).decremented.emit();
  EXPECT_EQ(g["background_fps_cap"], true);
  EXPECT_EQ(s.row(Row::BACKGROUND_FPS).value_label().text(), "ui.settings.on");
  s.row(Row::HIDE_USERNAMES).incremented.emit();
  EXPECT_EQ(g["hide_usernames"], true);
}

TEST(SettingsMenuChanges, DesktopClicksOnlyOpenTheLanguagePicker) {
  MenuScreen s;
  s.open();
  // The same signal steps a row forward in touch mode. On the desktop the menu ignores it for
  // every row that does not open something, as this one shows.
  s.row(Row::HIDE_USERNAMES).activated.emit();
  EXPECT_EQ(s.settings().settings["game"]["hide_usernames"], false) << "a desktop click on a row does nothing";
  EXPECT_FALSE(s.menu->language_picker().is_open());
  s.h.click(s.row(Row::LANGUAGE).label().global_rect().center());
  EXPECT_TRUE(s.menu->language_picker().is_open());
}

TEST(SettingsMenuChanges, HapticsVibrateOnlyWhenSwitchedOnInTouchMode) {
  MenuScreen s({.touch_switch = true});
  s.settings().settings["game"]["haptics"] = false;
  s.open();
  s.row(Row::HAPTICS).activated.emit();
  // The fixture's vibrator records each duration in milliseconds, so one entry of 60 means exactly
  // one buzz for switching on.
  EXPECT_EQ(s.vibrations, std::vector<int>{60});
  EXPECT_EQ(s.row(Row::HAPTICS).value_label().text(), "ui.settings.on");
  s.row(Row::HAPTICS).incremented.emit();
  EXPECT_EQ(s.vibrations.size(), 1u) << "switching off is silent";
  EXPECT_EQ(s.row(Row::HAPTICS).value_label().text(), "ui.settings.off");
}

TEST(SettingsMenuVolumeBar, TouchTapAndDragSetTenths) {
  MenuScreen s({.touch_switch = true});
  s.open();
  s.menu->show_page(Page::SYSTEM);
  s.h.step();
  SettingsEntry& sfx = s.row(Row::SFX);
  SettingsVolumeBar& bar = sfx.volume_bar();
  ASSERT_TRUE(bar.is_visible_in_tree());
  EXPECT_FALSE(sfx.left_arrow().visible());
  const Rect2 track = bar.track_rect();
  const Vec2 origin = bar.global_position() + track.position;
  // Taps 64 % along the track, which snaps to the nearest tenth, 0.6, and fills six segments.
  s.h.click({origin.x + track.size.x * 0.64, origin.y + 5});
  EXPECT_DOUBLE_EQ(s.settings().settings["audio"]["sfx_volume"].get<double>(), 0.6);
  EXPECT_EQ(sfx.value_label().text(), "60%");
  EXPECT_EQ(bar.filled_segments(), 6);

  int changes = 0;
  ScopedConnection c = bar.value_changed.connect([&](double) { ++changes; });
  const uint32_t left = mouse_button_bit(MouseButton::LEFT);
  const double y = origin.y + 5;
  // The value is 0.6 from the tap, so pressing at the far left is already a change to 0. The drag
  // then adds one change for each of the ten tenths, and motion within the same tenth reports
  // nothing.
  s.h.send(InputEvent::mouse_button(MouseButton::LEFT, true, {origin.x + 1, y}, left));
  // Small steps make sure that every tenth is met. A step wider than a tenth of the track would
  // jump over values and lower the count.
  for (double x = origin.x + 1; x <= origin.x + track.size.x; x += 2)
    s.h.send(InputEvent::mouse_motion({x, y}, {2, 0}, left));
  s.h.send(InputEvent::mouse_button(MouseButton::LEFT, false, {origin.x + track.size.x, y}));
  s.h.step();
  EXPECT_EQ(changes, 11) << "0 at the press, then one per new tenth up to 1";
  EXPECT_DOUBLE_EQ(s.settings().settings["audio"]["sfx_volume"].get<double>(), 1.0);
}

TEST(SettingsMenuVolumeBar, GeometryAndNoSignalUpdates) {
  SettingsVolumeBar bar;
  bar.set_size({220, 40});
  // 220 less the 40 px per cent gutter leaves 180: ten segments of 17 and nine gaps.
  EXPECT_EQ(SettingsVolumeBar::segment_width(220), 17);
  // 30 less the gutter would be negative, so the usable width is held at 20. Taking off nine gaps
  // of 1 leaves 11, which gives ten segments of 1.
  EXPECT_EQ(SettingsVolumeBar::segment_width(30), 1) << "usable width at least 20";
  // Ten segments of 17 and nine gaps of 1 make 179. The track is 10 high and centred in 40, so it
  // starts at 15.
  EXPECT_EQ(bar.track_rect(), Rect2(0, 15, 179, 10));
  // One segment plus its gap is 18, so the tenth segment starts at 162.
  EXPECT_EQ(bar.segment_rect(9).position.x, 9 * 18);
  int signals = 0;
  bar.value_changed.connect([&](double) { ++signals; });
  // Values out of range are clamped, so 3.0 is kept as 1. Setting the value this way must not
  // report a change, which the signal count checks at the end.
  bar.set_value_no_signal(3.0);
  EXPECT_EQ(bar.value(), 1.0);
  bar.set_value_no_signal(0.25);
  EXPECT_EQ(bar.filled_segments(), 3) << "round(2.5) away from zero";
  EXPECT_EQ(signals, 0);
  // Positions beyond either end of the track give the limits, so a drag that leaves the bar still
  // reads as 0 or 1.
  EXPECT_EQ(bar.value_at(-50), 0.0);
  EXPECT_EQ(bar.value_at(1000), 1.0);
}

TEST(SettingsMenuLayout, DesktopAndTouchMeasures) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    MenuScreen s({.touch_switch = touch});
    s.open();
    EXPECT_EQ(s.menu->game_tab().size(), touch ? Vec2(88, 40) : Vec2(110, 22));
    EXPECT_EQ(s.menu->close_tab().visible(), touch);
    EXPECT_EQ(s.menu->done_button().visible(), !touch);
    if (touch) {
      EXPECT_EQ(s.menu->close_tab().size(), Vec2(40, 40));
    }
    SettingsEntry& lang = s.row(Row::LANGUAGE);
    EXPECT_EQ(lang.size().y, touch ? 36 : 26);
    EXPECT_EQ(lang.left_arrow().visible(), !touch) << "the language row hides its arrows on touch";
    SettingsEntry& ff = s.row(Row::FAST_FORWARD);
    EXPECT_EQ(ff.left_arrow().size().x, touch ? 44 : SettingsEntry::DESKTOP_ARROW_WIDTH);
    EXPECT_EQ(ff.left_arrow().size().y, ff.size().y) << "arrows fill the row's height";
    EXPECT_EQ(ff.left_arrow().texture_normal(), touch ? SettingsEntry::ARROW_LARGE : SettingsEntry::ARROW);
    // On the desktop the rows keep the default label size, taken here from a fresh Label rather
    // than written as a number.
    EXPECT_EQ(ff.label().get_theme_font_size(), touch ? 14 : Label().get_theme_font_size());
    EXPECT_EQ(s.menu->page_box(Page::GAME).size().y, s.menu->page_box(Page::SYSTEM).custom_minimum_size().y)
        << "both pages take the taller height";
    // Measured on the Game page before the switch. Both pages reserve the taller height, so the
    // panel should not move when the shorter one is shown.
    const double panel_before = s.menu->panel().size().y;
    s.menu->show_page(Page::SYSTEM);
    s.h.step();
    EXPECT_EQ(s.menu->panel().size().y, panel_before) << "switching pages never resizes the panel";
    // The pivot is half the panel's size, so scaling is centred. It has to be kept in step with
    // the size.
    EXPECT_EQ(s.menu->panel().pivot_offset(), s.menu->panel().size() * 0.5);
  }
}

TEST(SettingsMenuEndless, OffAtOnceOnThroughThePrompt) {
  MenuScreen s({.runs_won = 1});
  s.settings().settings["game"]["endless_mode"] = true;
  s.open();
  s.row(Row::ENDLESS).incremented.emit();
  EXPECT_FALSE(s.settings().is_endless_mode_enabled()) << "switching off needs no confirmation";
  EXPECT_FALSE(s.menu->endless_prompt().visible());
  // Either direction asks for the opposite state, so with endless mode off a step down opens the
  // prompt as well. The setting stays off until the phrase is confirmed.
  s.row(Row::ENDLESS).decremented.emit();
  EXPECT_TRUE(s.menu->endless_prompt().visible());
  EXPECT_FALSE(s.settings().is_endless_mode_enabled());
  s.menu->endless_prompt().field().insert_text_at_caret(EndlessEnablePrompt::REQUIRED_PHRASE);
  s.menu->endless_prompt().confirm_button().activate();
  EXPECT_TRUE(s.settings().is_endless_mode_enabled());
  EXPECT_EQ(s.row(Row::ENDLESS).value_label().text(), "ui.settings.enabled");
  // The setting is already on at this point; the frames only let the prompt finish hiding.
  s.h.step(20);
  EXPECT_FALSE(s.menu->endless_prompt().visible());
}

TEST(SettingsMenuEndless, ClosedPromptHandsFocusToTheEndlessRowWithAController) {
  MenuScreen s({.runs_won = 1});
  s.open();
  s.press_pad(PadButton::DPAD_DOWN);  // controller mode, focus pulled in
  s.row(Row::ENDLESS).decremented.emit();
  s.h.step();
  ASSERT_TRUE(s.menu->endless_prompt().visible());
  EXPECT_EQ(s.focus(), &s.menu->endless_prompt().field());
  s.press_pad(PadButton::B);  // the prompt's cancel, not the menu's
  EXPECT_TRUE(s.menu->visible());
  // Focus goes back to the row once the hide has finished, not at the moment of the cancel.
  s.h.step(20);
  EXPECT_FALSE(s.menu->endless_prompt().visible());
  EXPECT_EQ(s.focus(), &s.row(Row::ENDLESS));
  EXPECT_FALSE(s.settings().is_endless_mode_enabled());
}

TEST(SettingsMenuController, CancelClosesAfterTheHideAndFocusIsPulledIn) {
  MenuScreen s;
  // A focusable button outside the menu, used to show that focus held behind the menu does not
  // stay there once a controller is used.
  auto* behind = s.h.root().make_child<Button>("test.behind");
  behind->set_focus_mode(FocusMode::ALL);
  behind->set_rect({{0, 0}, {40, 20}});
  int closes = 0;
  s.menu->closed.connect([&] { ++closes; });
  s.open();
  behind->grab_focus();
  s.press_pad(PadButton::DPAD_DOWN);
  // Focus was outside the menu, so this press only brings it to the first row. It does not also
  // move down to the second.
  EXPECT_EQ(s.focus(), &s.row(Row::LANGUAGE)) << "a controller event first pulls focus inside";
  EXPECT_TRUE(s.menu->ring().visible());
  s.press_pad(PadButton::B);
  EXPECT_TRUE(s.menu->is_hiding());
  EXPECT_EQ(closes, 0) << "closed waits for the hide animation";
  // The signal and the hidden state both come at the end of the animation, so they are checked
  // after enough frames for it to finish.
  s.h.step(20);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(s.menu->visible());
  EXPECT_FALSE(s.menu->ring().visible());
}

TEST(SettingsMenuController, ShouldersSwitchPagesWithTheTabSoundAndMoveFocus) {
  MenuScreen s;
  s.open();
  s.row(Row::LANGUAGE).grab_focus();
  // Focus is already inside the menu here, so the press moves it down one row instead of pulling
  // it in.
  s.press_pad(PadButton::DPAD_DOWN);
  ASSERT_EQ(s.focus(), &s.row(Row::HIDE_USERNAMES));
  // Adds up played, dropped and queued sounds, so a requested sound raises the total whichever of
  // the three it ends up in.
  const uint64_t played = s.h.audio().played_count() + s.h.audio().dropped_count() + s.h.audio().queued();
  s.press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(s.menu->current_page(), Page::SYSTEM);
  EXPECT_TRUE(s.menu->system_tab().is_pressed());
  EXPECT_FALSE(s.menu->game_tab().is_pressed());
  EXPECT_EQ(s.focus(), &s.row(Row::FULLSCREEN)) << "the new page's first row";
  EXPECT_GT(s.h.audio().played_count() + s.h.audio().dropped_count() + s.h.audio().queued(), played) << "the tab sound";
  s.press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_EQ(s.menu->current_page(), Page::GAME);
  EXPECT_EQ(s.focus(), &s.row(Row::LANGUAGE));
  // Pad left and right change the focused row.
  s.press_pad(PadButton::DPAD_DOWN);
  ASSERT_EQ(s.focus(), &s.row(Row::HIDE_USERNAMES));
  s.press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(s.settings().settings["game"]["hide_usernames"], true);
}

TEST(SettingsMenuController, TheRingHidesWhileThePickerIsOpenAndOutsidePadMode) {
  MenuScreen s;
  s.open();
  s.row(Row::LANGUAGE).grab_focus();
  s.h.step();
  EXPECT_FALSE(s.menu->ring().visible()) << "pointer mode";
  // Focusing a row by code does not count as controller use. These presses switch the mode, and
  // the ring appears.
  s.press_pad(PadButton::DPAD_UP);
  s.press_pad(PadButton::DPAD_DOWN);
  EXPECT_TRUE(s.menu->ring().visible());
  s.row(Row::LANGUAGE).activated.emit();
  s.h.step(3);
  EXPECT_TRUE(s.menu->language_picker().is_open());
  EXPECT_FALSE(s.menu->ring().visible());
}

TEST(SettingsMenuClosing, DoneCloseTabAndCoverTap) {
  {
    MenuScreen s;
    int closes = 0;
    s.menu->closed.connect([&] { ++closes; });
    s.open();
    // A point near the canvas corner, outside the menu's panel, so it hits the cover behind it.
    s.h.click({4, 4});  // the cover, on the desktop
    s.h.step(20);
    EXPECT_EQ(closes, 0) << "a desktop click on the cover does nothing";
    s.h.click(s.menu->done_button().global_rect().center());
    s.h.step(20);
    EXPECT_EQ(closes, 1);
  }
  for (bool cover : {false, true}) {
    MenuScreen s({.touch_switch = true});
    int closes = 0;
    s.menu->closed.connect([&] { ++closes; });
    s.open();
    // In touch mode either the cover or the close tab closes the menu, and each is tried on a
    // fresh screen so that one close is counted.
    s.h.click(cover ? Vec2{4, 4} : s.menu->close_tab().global_rect().center());
    s.h.step(20);
    EXPECT_EQ(closes, 1) << (cover ? "cover" : "close tab");
  }
  {
    // A press that began on the cover before the menu reopened is forgotten.
    MenuScreen s({.touch_switch = true});
    int closes = 0;
    s.menu->closed.connect([&] { ++closes; });
    s.open();
    s.h.send(InputEvent::mouse_button(MouseButton::LEFT, true, {4, 4}, mouse_button_bit(MouseButton::LEFT)));
    // Opens the menu again between press and release. The release that follows must not be paired
    // with the earlier press, or the new showing would close at once.
    s.open();
    s.h.send(InputEvent::mouse_button(MouseButton::LEFT, false, {4, 4}));
    s.h.step(20);
    EXPECT_EQ(closes, 0);
  }
}

TEST(SettingsMenuNavigation, PadAndKeysReachEveryRowAndButtonOnBothPages) {
  for (bool touch : {false, true}) {
    for (bool pad : {false, true}) {
      SCOPED_TRACE(std::string(touch ? "touch " : "desktop ") + (pad ? "pad" : "keys"));
      MenuScreen s({.touch_switch = touch, .runs_won = 1});
      s.open();
      for (Page page : {Page::GAME, Page::SYSTEM}) {
        s.menu->show_page(page);
        s.h.step();
        // The menu's own focus order is the expected result, and walking Down from the first
        // usable control has to visit it entry by entry.
        const std::vector<Control*> order = s.menu->focus_order();
        Control* first = s.menu->first_usable();
        ASSERT_TRUE(first);
        first->grab_focus();
        std::vector<Control*> seen{first};
        // Starts at 1 because the first control is already in the list. This takes one press fewer
        // than there are controls, so the walk ends on the last one.
        for (size_t i = 1; i < order.size(); ++i) {
          if (pad)
            s.press_pad(PadButton::DPAD_DOWN);
          else
            s.key(SDLK_DOWN);
          seen.push_back(s.focus());
        }
        EXPECT_EQ(seen, order);
        // One press more than the walk needs, so it must return to the first control.
        pad ? s.press_pad(PadButton::DPAD_DOWN) : s.key(SDLK_DOWN);
        EXPECT_EQ(s.focus(), first) << "wraps";
        // Searches from the first control and expects nothing on the page to be left out. The
        // button that closes the menu lies outside the page box, so it is checked separately
        // below.
        const auto reach = testkit::reach_all(s.h.gui(), first, s.menu->page_box(page));
        EXPECT_TRUE(reach.unreachable.empty());
        // Touch shows the close tab where the desktop shows Done. The cast gives both branches of
        // the choice a common pointer type.
        EXPECT_TRUE(reach.reached.count(touch ? static_cast<Control*>(&s.menu->close_tab()) : &s.menu->done_button()));
      }
    }
  }
}

}  // namespace
}  // namespace kelvari
