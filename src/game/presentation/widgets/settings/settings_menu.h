#pragma once
// The settings screen the title, trainer selection, shop and team overlay
// open over themselves: a Game and a System page of rows, each showing one
// setting and changing it with its arrows, a tap, the left and right keys or
// a pad. Every change is applied and saved at once. It owns its language
// picker and the endless-mode prompt.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/widgets.h"
#include "game/presentation/widgets/settings/endless_enable_prompt.h"
#include "game/presentation/widgets/settings/language_picker_popup.h"
#include "game/presentation/widgets/settings/settings_entry.h"

namespace kelvari {

class MenuSelector;
class PlatformClient;
class SettingsManager;

// A tab of the menu: exactly the size the menu gives it, whatever its text needs.
class SettingsTabButton : public Button {
  KELVARI_NODE(SettingsTabButton, Button)

 public:
  SettingsTabButton() = default;
  explicit SettingsTabButton(std::string text_key) : Button(std::move(text_key)) {}
  Vec2 get_minimum_size() const override { return {}; }
};

class SettingsMenu : public Control {
  KELVARI_NODE(SettingsMenu, Control)

 public:
  enum class Row {
    LANGUAGE,
    HIDE_USERNAMES,
    FAST_FORWARD,
    SHOP_CONTROL,
    HAPTICS,
    ENDLESS,
    FULLSCREEN,
    RESOLUTION,
    SFX,
    MUSIC,
    BACKGROUND_AUDIO,
    BACKGROUND_FPS,
    BUTTON_LAYOUT,
  };
  static constexpr int ROW_COUNT = 13;
  enum class Page { GAME, SYSTEM };

  static constexpr Vec2 DESKTOP_TAB_SIZE{110, 22};
  static constexpr Vec2 TOUCH_TAB_SIZE{88, 40};
  static constexpr int HAPTIC_MS = 60;
  static constexpr double VOLUME_STEP = 0.1;
  static constexpr double HIDE_SECONDS = 0.12;
  static constexpr double PAGE_WIDTH = 400;
  static constexpr const char* TAB_SOUND = "audio/sfx/ui_press.json";

  SettingsMenu();

  void play_show_animation();
  void focus_for_controller();
  void update_ui_text();
  // Starts the hide animation; `closed` follows when it ends.
  void play_hide_animation();
  bool is_hiding() const { return _hiding; }

  Signal<> closed;

  // The desktop platform's on-screen keyboard, handed to the endless prompt (null: none).
  PlatformClient* platform_client = nullptr;

  // ---- Pure rules ----
  // One step forward (+1) or back (-1) from `current` over `count` entries,
  // wrapping; an unknown entry (-1) steps forward to the first and back to the last.
  static int step_index(int current, int count, int direction);
  static std::string step_over(std::span<const std::string_view> list, std::string_view current, int direction);
  // A stepped volume: tenths exactly, so ten steps down reach a true 0.
  static double step_volume(double current, int direction);
  // "80%".
  static std::string percent_text(double volume);

  // ---- Parts ----
  SettingsEntry& row(Row r) { return *_rows[static_cast<size_t>(r)]; }
  static Page page_of(Row r) {
    return static_cast<int>(r) < static_cast<int>(Row::FULLSCREEN) ? Page::GAME : Page::SYSTEM;
  }
  Page current_page() const { return _page; }
  void show_page(Page page);
  Button& game_tab() { return *_game_tab; }
  Button& system_tab() { return *_system_tab; }
  Button& close_tab() { return *_close_tab; }
  Button& done_button() { return *_done; }
  Control& cover() { return *_cover; }
  Control& panel() { return *_panel; }
  VBoxContainer& page_box(Page p) { return p == Page::GAME ? *_game_page : *_system_page; }
  LanguagePickerPopup& language_picker() { return *_picker; }
  EndlessEnablePrompt& endless_prompt() { return *_prompt; }
  MenuSelector& ring() { return *_ring; }
  // The visible page's rows in order, then Done (desktop) or the close tab (touch).
  std::vector<Control*> focus_order() const;
  Control* first_usable() const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void build_rows();
  void change(Row r, int direction);
  void tap(Row r);
  void set_volume(Row r, double value);
  void commit(bool apply_video, bool apply_audio, bool apply_language);
  void open_language_picker();
  void on_language_selected(const std::string& code);
  void close_language_picker();
  void on_endless_confirmed();
  void on_endless_closed();
  void wire_focus();
  void update_ring();
  bool handle_controller_event(const InputEvent& event);
  bool cover_input(const InputEvent& event);
  bool row_shown(Row r) const;
  bool touch() const;
  bool controller() const;

  std::array<SettingsEntry*, ROW_COUNT> _rows{};
  ColorRect* _cover = nullptr;
  PanelContainer* _panel = nullptr;
  Button* _game_tab = nullptr;
  Button* _system_tab = nullptr;
  Button* _close_tab = nullptr;
  Button* _done = nullptr;
  VBoxContainer* _game_page = nullptr;
  VBoxContainer* _system_page = nullptr;
  LanguagePickerPopup* _picker = nullptr;
  EndlessEnablePrompt* _prompt = nullptr;
  MenuSelector* _ring = nullptr;
  Page _page = Page::GAME;
  bool _cover_pressed = false;
  bool _hiding = false;
  double _hide_left = 0;
  ScopedConnection _handler;
};

}  // namespace kelvari
