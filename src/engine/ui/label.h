#pragma once
// Text controls. Label: one style of text that may wrap at its width, clip or
// end in an ellipsis, shrink its font until it fits, and reveal only its first
// characters (a typewriter). RichTextLabel: marked-up text ("[color=#..]",
// "[b]", "[center]", "[font_size=N]", "[wave]", "[rainbow]") that wraps and
// may size its height to its content.
//
// Texts are translation keys unless auto-translate is off (player names and
// server texts turn it off); both follow a language change at once.

#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/text/rich_text.h"
#include "engine/ui/control.h"

namespace kelvari {

enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, CENTER, BOTTOM };

class Label : public Control {
  KELVARI_NODE(Label, Control)

 public:
  Label();
  // Unlike other nodes, a label made from a string takes it as its text.
  explicit Label(std::string text);

  const std::string& text() const { return _text; }
  void set_text(std::string text);
  // What is drawn: translated, upper-cased when asked.
  std::string displayed_text() const;
  bool auto_translate() const { return _auto_translate; }
  void set_auto_translate(bool on);
  bool uppercase() const { return _uppercase; }
  void set_uppercase(bool on);
  bool autowrap() const { return _autowrap; }
  void set_autowrap(bool on);
  // A label that keeps to its box (clip, ellipsis or auto-shrink) never cuts a
  // glyph: its font gets smaller down to the floor size, and a line still too
  // wide then ends in "…" (a wrapped text that is too tall ends its last line
  // in "…"). Translations run longer than English; this is what makes them fit.
  bool clip_text() const { return _clip_text; }
  void set_clip_text(bool on);
  bool ellipsis() const { return _ellipsis; }
  void set_ellipsis(bool on);
  // The label takes no more room than its box gives (its minimum size is its
  // style's), and fits its text to that box as above.
  bool auto_shrink() const { return _auto_shrink; }
  void set_auto_shrink(bool on);
  // The floor of the shrinking.
  int min_font_size() const { return _min_font_size; }
  void set_min_font_size(int size);
  // Whether the text is drawn at its theme size in full, with no "…".
  bool text_fits() const;
  HAlign horizontal_alignment() const { return _h_align; }
  void set_horizontal_alignment(HAlign a);
  VAlign vertical_alignment() const { return _v_align; }
  void set_vertical_alignment(VAlign a);
  // -1 shows every character.
  int visible_characters() const { return _visible_chars; }
  void set_visible_characters(int n);
  int total_character_count() const;

  // The font size drawn (the theme's, or smaller when the text keeps to its box).
  int effective_font_size() const;
  // The lines as drawn at the current width and font size, "…" included.
  std::vector<std::string> lines() const;
  int line_count() const { return static_cast<int>(lines().size()); }

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_resized() override;
  void on_theme_changed() override;
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  std::vector<std::string> lines_at(int font_size) const;
  std::vector<std::string> fitted_lines(int font_size) const;
  bool fits(int font_size) const;
  bool keeps_to_box() const { return _clip_text || _ellipsis || _auto_shrink; }
  void changed();

  std::string _text;
  bool _auto_translate = true;
  bool _uppercase = false;
  bool _autowrap = false;
  bool _clip_text = false;
  bool _ellipsis = false;
  bool _auto_shrink = false;
  int _min_font_size = 8;
  HAlign _h_align = HAlign::LEFT;
  VAlign _v_align = VAlign::TOP;
  int _visible_chars = -1;
  ScopedConnection _locale_connection;
};

class RichTextLabel : public Control {
  KELVARI_NODE(RichTextLabel, Control)

 public:
  RichTextLabel();

  const std::string& text() const { return _text; }
  void set_text(std::string markup);
  void append_text(const std::string& markup);
  void clear();
  bool auto_translate() const { return _auto_translate; }
  void set_auto_translate(bool on);
  // The height follows the content at the current width.
  bool fit_content() const { return _fit_content; }
  void set_fit_content(bool on);
  bool autowrap() const { return _autowrap; }
  void set_autowrap(bool on);
  int visible_characters() const { return _visible_chars; }
  void set_visible_characters(int n);

  const RichText& parsed() const { return _parsed; }
  std::string get_parsed_text() const { return _parsed.parsed_text_utf8(); }
  int total_character_count() const { return _parsed.total_characters(); }
  // Height of the laid-out content at the current width.
  double content_height() const;
  double content_width() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_resized() override;
  void on_theme_changed() override;
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void reparse();
  Vec2 measure(double width) const;

  std::string _text;
  RichText _parsed;
  bool _auto_translate = true;
  bool _fit_content = false;
  bool _autowrap = true;
  int _visible_chars = -1;
  ScopedConnection _locale_connection;
};

}  // namespace kelvari
