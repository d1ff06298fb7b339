/*
 * Builds a settings menu on the screen harness for the tests. The constructor sets platform,
 * touch, profile and translations first, then creates the menu and steps a frame, because the menu
 * should find them in place. Tests then call open() and send input.
 */
#include "settings_fixture.h"

#include <fstream>
#include <sstream>

#include "engine/core/translation.h"

namespace kelvari::testkit {

MenuScreen::MenuScreen(MenuOptions options) {
  h.os().kind = options.platform;
  if (options.touch_switch) {
    SettingsOptions s;
    s.tree = &h.tree();
    s.display = &h.display();
    s.mixer = &h.mixer();
    s.arguments = {"--touch"};
    // Provided before the menu exists, so the menu is created with "--touch" already in effect.
    services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(s)));
    h.input().set_emulate_touch_from_mouse(true);
  }
  if (options.platform == PlatformKind::ANDROID || options.platform == PlatformKind::IOS)
    h.input().set_platform_touchscreen(true);
  h.profile().runs_won = options.runs_won;
  if (!options.has_profile) h.profile().summary.reset();
  h.input().handheld_vibrator = [this](int ms) { vibrations.push_back(ms); };
  Translation::instance().load();
  menu = h.root().make_child<SettingsMenu>();
  h.step();
}

std::vector<SettingsMenu::Row> MenuScreen::shown_rows(SettingsMenu::Page page) {
  std::vector<SettingsMenu::Row> rows;
  for (int i = 0; i < SettingsMenu::ROW_COUNT; ++i) {
    const auto r = static_cast<SettingsMenu::Row>(i);
    // Uses the row's own visible flag, so rows on the page that is not showing are listed too.
    if (SettingsMenu::page_of(r) == page && menu->row(r).visible()) rows.push_back(r);
  }
  return rows;
}

void MenuScreen::open() {
  menu->play_show_animation();
  h.step(2);
}

void MenuScreen::tap(Vec2 p) { h.click(p); }

std::string MenuScreen::file_text() const {
  std::ifstream in(SettingsManager::find()->path());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kelvari::testkit
