#pragma once
// The list of the eleven interface languages, each shown by its own name in
// its own script (the same in every interface language), from which the
// player picks one. It only reports the choice; the host stores, applies and
// saves it and closes the popup.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class MenuSelector;

class LanguagePickerPopup : public Control {
  KELVARI_NODE(LanguagePickerPopup, Control)

 public:
  struct LanguageName {
    std::string_view code;
    std::string_view text;
  };
  static constexpr std::array<LanguageName, 11> LANGUAGE_NAMES = {{{"en", "English"},
                                                                   {"zh_CN", "简体中文"},
                                                                   {"zh_TW", "繁體中文"},
                                                                   {"ja", "日本語"},
                                                                   {"de", "Deutsch"},
                                                                   {"fr", "Français"},
                                                                   {"it", "Italiano"},
                                                                   {"ko", "한국어"},
                                                                   {"pt_BR", "Português (Brasil)"},
                                                                   {"es_ES", "Español (España)"},
                                                                   {"es_419", "Español (Latinoamérica)"}}};
  static constexpr double DESKTOP_ROW_HEIGHT = 34.0;
  static constexpr double TOUCH_ROW_HEIGHT = 40.0;
  static constexpr double TOUCH_CLOSE_SIZE = 40.0;
  static constexpr double DESKTOP_CLOSE_HEIGHT = 22.0;
  static constexpr int REVEAL_DELAY_FRAMES = 2;

  // The native name of a code; "" for a code outside the table.
  static std::string native_name(std::string_view code);

  LanguagePickerPopup();

  void play_show_animation();
  void close();
  bool is_open() const { return visible(); }

  Signal<std::string> language_selected;
  Signal<> close_requested;

  // One per code, in the list order.
  const std::vector<Button*>& rows() const { return _rows; }
  Button* row_for(std::string_view code) const;
  Button& close_button() { return *_close; }
  ScrollContainer& list() { return *_scroll; }
  Control& backdrop() { return *_backdrop; }
  Control& panel() { return *_panel; }
  MenuSelector& ring() { return *_ring; }
  // Scrolls the stored language's row into view and, with a controller, focuses it.
  void reveal_current();

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  bool handle_input(const InputEvent& event);
  bool backdrop_input(const InputEvent& event);

  ColorRect* _backdrop = nullptr;
  PanelContainer* _panel = nullptr;
  Button* _close = nullptr;
  ScrollContainer* _scroll = nullptr;
  std::vector<Button*> _rows;
  MenuSelector* _ring = nullptr;
  bool _backdrop_pressed = false;
  int _reveal_in = 0;
  ScopedConnection _handler;
};

}  // namespace kelvari
