#pragma once
// Text entry. LineEdit: one line of typed text, with a placeholder, a length
// limit, a caret and a selection; the platform's text input (on-screen keyboards,
// IME) is on while it has focus. An IME's candidate text shows underlined at the
// caret and joins the text only when the IME commits it. Copy, cut and paste go
// through the system clipboard (OsServices); a secret field never copies out. SpinBox: a number with a step, typed or
// stepped with the arrow keys, the wheel or its arrow buttons.

#include <algorithm>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class LineEdit : public Control {
  KELVARI_NODE(LineEdit, Control)

 public:
  LineEdit();
  explicit LineEdit(std::string name) : LineEdit() { set_name(std::move(name)); }

  const std::string& text() const { return _text; }
  // Replaces the text (cut to the length limit) without `text_changed`.
  void set_text(std::string text);
  const std::string& placeholder() const { return _placeholder; }
  // A translation key, like every interface text.
  void set_placeholder(std::string key);
  // Characters (code points) at most; 0 for no limit.
  int max_length() const { return _max_length; }
  void set_max_length(int n);
  bool editable() const { return _editable; }
  void set_editable(bool on);
  bool secret() const { return _secret; }
  void set_secret(bool on) {
    _secret = on;
    queue_redraw();
  }
  // The caret, as a character index.
  int caret() const { return _caret; }
  void set_caret(int index);
  // Inserts at the caret as typing would, replacing the selection (emits
  // `text_changed` when it changed).
  void insert_text_at_caret(const std::string& utf8);

  // ---- Selection, as character indices; the caret is at one end ----
  bool has_selection() const { return _anchor >= 0 && _anchor != _caret; }
  int selection_from() const { return has_selection() ? std::min(_anchor, _caret) : _caret; }
  int selection_to() const { return has_selection() ? std::max(_anchor, _caret) : _caret; }
  std::string selected_text() const;
  // Selects [from, to) with the caret at `to`.
  void select(int from, int to);
  void select_all() { select(0, static_cast<int>(chars().size())); }
  void deselect();
  // The word (letters and digits, or a run of anything else) around a character.
  void select_word_at(int index);
  // Through the system clipboard. Cut and paste do nothing on a field that is not
  // editable; copy and cut do nothing on a secret one.
  void copy_selection() const;
  void cut_selection();
  void paste();

  // The IME's candidate text ("" when not composing), drawn at the caret.
  const std::string& composition() const { return _composition; }

  Signal<std::string> text_changed;
  Signal<std::string> text_submitted;

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_focus_enter() override;
  void on_focus_exit() override;

 private:
  std::u32string chars() const;
  void set_chars(const std::u32string& c, bool notify);
  std::string shown_text() const;
  int caret_at(double x) const;
  // Moves the caret; with `extend` the selection grows from where the caret was.
  void move_caret(int index, bool extend);
  // Removes the selection from `c` (true when there was one).
  bool erase_selection(std::u32string& c);
  bool handle_shortcut(const InputEvent& e);
  // Tells the platform where the caret is, for the IME's candidate list.
  void place_candidates();

  std::string _text;
  std::string _placeholder;
  int _max_length = 0;
  int _caret = 0;
  int _anchor = -1;  // the selection's fixed end; -1 for none
  std::string _composition;
  int _composition_caret = 0;
  bool _selecting = false;  // the left button went down here and is still held
  bool _editable = true;
  bool _secret = false;
};

class SpinBox : public Range {
  KELVARI_NODE(SpinBox, Range)

 public:
  SpinBox();
  explicit SpinBox(std::string name) : SpinBox() { set_name(std::move(name)); }

  bool editable() const;
  void set_editable(bool on);
  const std::string& prefix() const { return _prefix; }
  void set_prefix(std::string p) {
    _prefix = std::move(p);
    sync_text();
  }
  const std::string& suffix() const { return _suffix; }
  void set_suffix(std::string s) {
    _suffix = std::move(s);
    sync_text();
  }
  LineEdit* line_edit() const { return _edit; }
  // Reads the typed text (prefix and suffix may be left out); a text that is
  // no number puts the current value back.
  void apply_text();

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_value_changed() override { sync_text(); }
  void on_resized() override;

 private:
  void sync_text();
  double arrows_width() const { return 16; }
  LineEdit* _edit = nullptr;
  std::string _prefix, _suffix;
};

}  // namespace kelvari
