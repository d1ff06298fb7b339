/*
 * Builds a bordered panel with two wrapping labels in a column, a name above its explanation, and
 * refresh replaces both texts together.
 */
#include "game/presentation/widgets/inspect/keyword_ui.h"

#include "engine/ui/theme.h"

namespace kelvari {

namespace {

// Makes a label that grows in height with its wrapped text. It ignores the pointer, and automatic
// translation is off because callers pass finished text, not keys. The parent owns the label; the
// returned pointer is only for later access.
RichTextLabel* wrapped(Control& parent, const char* name, int font_size) {
  auto* label = parent.make_child<RichTextLabel>();
  label->set_name(name);
  label->set_auto_translate(false);
  label->set_autowrap(true);
  label->set_fit_content(true);
  label->set_mouse_filter(MouseFilter::IGNORE);
  label->add_theme_font_size_override("normal_font_size", font_size);
  return label;
}

}  // namespace

const NodeClass& KeywordUI::static_class() {
  static const NodeClass cls = NodeClass::define<KeywordUI>("KeywordUI", [](NodeClass&) {});
  return cls;
}

KeywordUI::KeywordUI() {
  set_name("KeywordUI");
  set_mouse_filter(MouseFilter::IGNORE);
  // The border is 1 wide, and the content margin below keeps the text off it.
  auto panel = StyleBox::flat(Color{0.08, 0.08, 0.11, 0.94}, 1, Color{0.42, 0.42, 0.5, 1});
  panel->content_margin = {4, 3, 4, 3};
  add_theme_stylebox_override("panel", panel);
  auto* column = make_child<VBoxContainer>();
  column->set_name("Column");
  column->set_mouse_filter(MouseFilter::IGNORE);
  column->add_theme_constant_override("separation", 1);
  _keyword = wrapped(*column, "KeywordLabel", KEYWORD_FONT_SIZE);
  _description = wrapped(*column, "DescriptionLabel", DESCRIPTION_FONT_SIZE);
  _description->add_theme_color_override("default_color", Color{0.82, 0.82, 0.86, 1});
}

void KeywordUI::refresh(const std::string& keyword, const std::string& description) {
  _keyword->set_text(keyword);
  _description->set_text(description);
}

}  // namespace kelvari
