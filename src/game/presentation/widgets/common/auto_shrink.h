#pragma once
// Texts that shrink to fit their width: a plain label, a rich-text label and
// an image button with a shrinking label inside. All of them fit by the
// toolkit's one rule (`fit_font_size`) and refit when the text, the size or
// the language changes.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class SoundEffect;
class ButtonAudio;

// The art set's nine-patch as a panel's box (popups, bubbles), margins kept free for the content.
std::shared_ptr<StyleBox> nine_patch_box(const std::string& texture, double margin);

// Markup tags removed: every "[", optional "/", one or more non-"]", "]".
std::string strip_markup_tags(std::string_view markup);

class AutoShrinkLabel : public Label {
  KELVARI_NODE(AutoShrinkLabel, Label)

 public:
  AutoShrinkLabel();

  int max_font_size = 16;  // <= 0: the theme's size
  int min_font_size_setting = 10;
  double padding_each_side = 2.0;

  // Fits now; the size chosen (the label's own font size afterwards).
  void fit();
  int fitted_size() const { return _fit_font; }

 protected:
  void on_enter_tree() override;
  void on_resized() override;
  void process(double delta) override;

 private:
  int theme_size() const;
  bool _fitting = false;
  bool _fitted_once = false;
  std::string _fit_text;
  Vec2 _fit_size{-1, -1};
  int _fit_font = -1;
};

class AutoShrinkRichTextLabel : public RichTextLabel {
  KELVARI_NODE(AutoShrinkRichTextLabel, RichTextLabel)

 public:
  AutoShrinkRichTextLabel();

  int min_font_size_setting = 10;
  double padding_each_side = 2.0;
  bool markup = true;

  void fit();
  // The own size set by the last fit, or -1 when the natural size fits.
  int own_size() const { return _own_size; }

 protected:
  void on_enter_tree() override;
  void process(double delta) override;

 private:
  std::string measured_text() const;
  bool _fitted_once = false;
  std::string _fit_text;
  Vec2 _fit_size{-1, -1};
  int _own_size = -1;
};

class AutoShrinkButton : public TextureButton {
  KELVARI_NODE(AutoShrinkButton, TextureButton)

 public:
  AutoShrinkButton();

  AutoShrinkLabel& label() { return *_label; }
  ImageRect& glyph() { return *_glyph; }
  // When not empty it becomes the label's text (translated on display).
  void set_label_text_key(std::string key);
  const std::string& label_text_key() const { return _label_key; }
  void set_press_sfx(std::shared_ptr<SoundEffect> sfx);
  // The gamepad glyph's picture; empty hides the glyph.
  void set_hotkey_icon(std::string path);
  const std::string& hotkey_icon() const { return _hotkey_icon; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_resized() override;

 private:
  void refresh_glyph();
  AutoShrinkLabel* _label = nullptr;
  ImageRect* _glyph = nullptr;
  ButtonAudio* _audio = nullptr;
  std::string _label_key;
  std::string _hotkey_icon;
  ScopedConnection _input_connection;
};

}  // namespace kelvari
