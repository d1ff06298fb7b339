#pragma once
// A settings menu on the screen harness, on a chosen platform, with or
// without "--touch", and with a profile that has won some runs or none.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari::testkit {

struct MenuOptions {
  PlatformKind platform = PlatformKind::DESKTOP;
  bool touch_switch = false;
  int runs_won = 0;
  bool has_profile = true;
};

class MenuScreen {
 public:
  explicit MenuScreen(MenuOptions options = {});

  ScreenHarness h;
  SettingsMenu* menu = nullptr;
  std::vector<int> vibrations;

  SettingsManager& settings() { return *SettingsManager::find(); }
  SettingsEntry& row(SettingsMenu::Row r) { return menu->row(r); }
  Control* focus() { return h.gui().focus_owner(); }
  // The rows shown on a page, in order.
  std::vector<SettingsMenu::Row> shown_rows(SettingsMenu::Page page);
  void open();
  // A finger (the mouse emulating one) tapping a canvas point.
  void tap(Vec2 p);
  void press_pad(PadButton b) { h.press_pad(b); }
  void key(int32_t keycode) { h.press_key(keycode); }
  std::string file_text() const;
};

}  // namespace kelvari::testkit
