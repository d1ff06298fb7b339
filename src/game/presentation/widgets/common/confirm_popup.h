#pragma once
// A yes-or-no question that sizes itself so its text fits in about two lines,
// and the speech box of the game's characters, which reveals its text like a
// typewriter with pauses after commas and sentence ends.

#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"

namespace kelvari {

class TextMeasurer;

class ConfirmPopup : public PanelContainer {
  KELVARI_NODE(ConfirmPopup, PanelContainer)

 public:
  static constexpr int TARGET_LINES = 2;
  static constexpr double MAX_LABEL_WIDTH = 520.0;
  static constexpr double SCREEN_MARGIN = 8.0;

  ConfirmPopup();

  // The label width that fits `text` in two lines: half its one-line length
  // (rounded up) within the authored width and the maximum, widened by half
  // the font size (at least 1 px) until the wrapped text is two lines tall.
  static double fit_label_width(const TextMeasurer& measurer, const std::string& font, int font_size,
                                const std::string& text, double authored_width);

  void set_message(const std::string& text);
  // Lifts the popup by its overshoot over the screen's bottom margin once laid out.
  Task<> keep_on_screen();
  void show_popup();
  Task<> hide_popup();

  Signal<> confirmed;
  Signal<> cancelled;

  Label& message_label() { return *_label; }
  Button& confirm_button() { return *_confirm; }
  Button& cancel_button() { return *_cancel; }
  // The offsets the layout gave (the popup returns to them on `set_message`).
  void remember_authored_layout();

 protected:
  void on_enter_tree() override;

 private:
  Label* _label = nullptr;
  Button* _confirm = nullptr;
  Button* _cancel = nullptr;
  std::array<double, 4> _authored_offsets{};
  double _authored_label_width = 0;
  bool _remembered = false;
};

class DialogueBox : public PanelContainer {
  KELVARI_NODE(DialogueBox, PanelContainer)

 public:
  static constexpr double SPEED_DEFAULT = 0.01;
  static constexpr double SPEED_COMMA = 0.2;
  static constexpr double SPEED_PERIOD = 0.5;

  DialogueBox();

  void display_text(const std::string& text);
  void set_text(const std::string& text);
  void hide_text();
  bool revealing() const { return _revealing; }

  Signal<> text_reveal_finished;
  RichTextLabel& speech_label() { return *_label; }
  // The delay after a revealed character.
  static double delay_after(char32_t revealed);

 protected:
  void on_enter_tree() override;
  void process(double delta) override;

 private:
  void reset_mobile_font_size();
  void reveal_one();

  RichTextLabel* _label = nullptr;
  std::u32string _plain;  // the text without markup, for the pauses
  bool _revealing = false;
  double _gathered = 0;
  double _delay = SPEED_DEFAULT;
  int _visible = 0;
};

}  // namespace kelvari
