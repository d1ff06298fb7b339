#pragma once
// The patch notes panel: every version of the newest release line, newest
// first, each a version heading and a body whose "## " lines are section
// headings and "* " lines muted notes. The body font lends the rightwards
// arrow from the Japanese fallback font when it cannot draw it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class Font;
class MenuSelector;
class PatchNotesData;

class PatchNotesUI : public Control {
  KELVARI_NODE(PatchNotesUI, Control)

 public:
  static constexpr const char* SECTION_PREFIX = "## ";
  static constexpr const char* SECTION_COLOR = "#dc2844";
  static constexpr int SECTION_SIZE_BUMP = 2;
  static constexpr const char* INTENT_PREFIX = "* ";
  static constexpr const char* INTENT_COLOR = "#7c7c88";
  static constexpr char32_t ARROW_CHAR = 8594;
  static constexpr double SECTION_GAP = 12.0;
  static constexpr double SCROLL_STEP = 80.0;
  static constexpr const char* EMPTY_KEY = "ui.patch_notes.empty";

  PatchNotesUI();

  Signal<> close_requested;

  // Where the notes are read from (the packaged folder unless set).
  fs::path notes_dir;
  // The font that lends the arrow; unset, the packaged Japanese font.
  std::shared_ptr<Font> arrow_fallback;

  void populate();
  void play_show_animation();

  // A body as styled text at the body's normal font size.
  static std::string to_styled_text(const std::string& body, int normal_size);
  // Every "[" turned into its escape, so no note can open a markup tag.
  static std::string escape_brackets(const std::string& text);

  ScrollContainer& scroll() { return *_scroll; }
  Label& version_label() { return *_version; }
  RichTextLabel& body_label() { return *_body; }
  Label& empty_label() { return *_empty; }
  Button& close_button() { return *_close; }
  Control& backdrop() { return *_backdrop; }
  MenuSelector& ring() { return *_ring; }
  // The version and body labels in order, the first pair included.
  std::vector<Label*> version_labels() const;
  std::vector<RichTextLabel*> body_labels() const;
  size_t added_node_count() const { return _added.size(); }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void fill(Label& version, RichTextLabel& body, const PatchNotesData& note);
  void lend_arrow(RichTextLabel& body);
  bool handle_input(const InputEvent& event);

  Control* _backdrop = nullptr;
  PanelContainer* _panel = nullptr;
  ScrollContainer* _scroll = nullptr;
  VBoxContainer* _list = nullptr;
  Label* _version = nullptr;
  RichTextLabel* _body = nullptr;
  Label* _empty = nullptr;
  Button* _close = nullptr;
  MenuSelector* _ring = nullptr;
  std::vector<Control*> _added;
  std::vector<std::pair<Label*, RichTextLabel*>> _pairs;
  ScopedConnection _handler;
};

}  // namespace kelvari
