/*
 * Shrinks text to the width it has by choosing a font size and setting it as a theme override on
 * the node itself. Both text widgets queue their first fit when they enter the tree, then compare
 * text and size with the remembered values in each process call and fit again on a difference. The
 * button holds a shrinking label and a gamepad glyph as children and places both whenever it is
 * resized, so a new button size reaches the label's fit through the label's own resize.
 */
#include "game/presentation/widgets/common/auto_shrink.h"

#include <regex>

#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/text_measure.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/input/input_manager.h"

namespace kelvari {

const NodeClass& AutoShrinkLabel::static_class() {
  static const NodeClass cls = NodeClass::define<AutoShrinkLabel>("AutoShrinkLabel", [](NodeClass&) {});
  return cls;
}
const NodeClass& AutoShrinkRichTextLabel::static_class() {
  static const NodeClass cls = NodeClass::define<AutoShrinkRichTextLabel>("AutoShrinkRichTextLabel", [](NodeClass&) {});
  return cls;
}
const NodeClass& AutoShrinkButton::static_class() {
  static const NodeClass cls = NodeClass::define<AutoShrinkButton>("AutoShrinkButton", [](NodeClass&) {});
  return cls;
}

std::string strip_markup_tags(std::string_view markup) {
  // Built once and reused by later calls. "[b]Hi[/b]" becomes "Hi", while "[]" stays because a tag
  // needs at least one character between the brackets.
  static const std::regex TAG(R"(\[/?[^\]]+\])");
  return std::regex_replace(std::string(markup), TAG, "");
}

std::shared_ptr<StyleBox> nine_patch_box(const std::string& texture, double margin) {
  auto box = std::make_shared<StyleBox>();
  box->kind = StyleBox::Kind::TEXTURE;
  box->texture = texture;
  box->texture_margin = {margin, margin, margin, margin};
  return box;
}

// ---- AutoShrinkLabel ----

AutoShrinkLabel::AutoShrinkLabel() { set_clip_text(true); }

// Takes the label's own override off for a moment, so the lookup returns the size beneath it, then
// puts the last fitted size back. With the override left on, an earlier shrink would become the
// ceiling and the text could not grow again.
int AutoShrinkLabel::theme_size() const {
  auto* self = const_cast<AutoShrinkLabel*>(this);
  self->remove_theme_override(Theme::Item::FONT_SIZE, "font_size");
  const int size = get_theme_font_size();
  if (_fit_font > 0) self->add_theme_font_size_override("font_size", _fit_font);
  return size;
}

void AutoShrinkLabel::fit() {
  const std::string shown = displayed_text();
  const Vec2 sz = size();
  const int ceiling = max_font_size > 0 ? max_font_size : theme_size();
  // The usable width leaves out the padding on both sides: a label 100 wide with padding 2 is
  // fitted to 96.
  const int chosen = fit_font_size(text_measurer(), get_theme_font(), shown, ceiling, min_font_size_setting,
                                   sz.x - 2 * padding_each_side);
  // Remembered before the early return, so a fit that yields no size is not tried again in each
  // process call, only once the text or size changes.
  _fit_text = shown;
  _fit_size = sz;
  _fitted_once = true;
  if (chosen < 0) return;
  _fitting = true;
  _fit_font = chosen;
  add_theme_font_size_override("font_size", chosen);
  _fitting = false;
}

void AutoShrinkLabel::on_enter_tree() {
  Label::on_enter_tree();
  set_process(true);
  // The label may be freed before the deferred call runs; the reference then tests false and the
  // fit is skipped.
  NodeRef<AutoShrinkLabel> self(this);
  tree()->call_deferred([self] {
    if (self) self->fit();
  });
}

void AutoShrinkLabel::on_resized() {
  Label::on_resized();
  // A resize the fit itself caused does not ask for another fit.
  if (_fitting || !is_inside_tree()) return;
  NodeRef<AutoShrinkLabel> self(this);
  tree()->call_deferred([self] {
    if (self) self->fit();
  });
}

// Compares nothing until the first deferred fit has filled in the remembered values.
void AutoShrinkLabel::process(double) {
  // Text (a language change included) or size differing from the last fit.
  if (!_fitted_once) return;
  if (displayed_text() != _fit_text || size() != _fit_size) fit();
}

// ---- AutoShrinkRichTextLabel ----

AutoShrinkRichTextLabel::AutoShrinkRichTextLabel() = default;

// Tags are stripped after translation, because the translated text can carry tags of its own and
// they must not count towards the width.
std::string AutoShrinkRichTextLabel::measured_text() const {
  const std::string shown = auto_translate() ? tr(text()) : text();
  return markup ? strip_markup_tags(shown) : shown;
}

// Drops the node's own size first, so the natural size is read without the previous fit and the
// text can grow back when room returns.
void AutoShrinkRichTextLabel::fit() {
  remove_theme_override(Theme::Item::FONT_SIZE, "normal_font_size");
  _own_size = -1;
  const std::string measured = measured_text();
  const int natural = get_theme_font_size("normal_font_size");
  // A custom minimum width wins over the current one: with a minimum of 120 and an actual width of
  // 200, the fit works from 120.
  const double width = custom_minimum_size().x > 0 ? custom_minimum_size().x : size().x;
  _fit_text = measured;
  _fit_size = size();
  _fitted_once = true;
  const int chosen = fit_font_size(text_measurer(), get_theme_font("normal_font"), measured, natural,
                                   min_font_size_setting, width - 2 * padding_each_side);
  // An override is set only for a real shrink. With a natural size of 16, a result of 12 is
  // applied, while 16 leaves the theme in charge and own_size() at -1.
  if (chosen < 0 || chosen >= natural) return;
  _own_size = chosen;
  add_theme_font_size_override("normal_font_size", chosen);
}

void AutoShrinkRichTextLabel::on_enter_tree() {
  RichTextLabel::on_enter_tree();
  set_process(true);
  NodeRef<AutoShrinkRichTextLabel> self(this);
  tree()->call_deferred([self] {
    if (self) self->fit();
  });
}

void AutoShrinkRichTextLabel::process(double) {
  if (!_fitted_once) return;
  if (measured_text() != _fit_text || size() != _fit_size) fit();
}

// ---- AutoShrinkButton ----

AutoShrinkButton::AutoShrinkButton() {
  set_focus_mode(FocusMode::ALL);
  _label = make_child<AutoShrinkLabel>();
  _label->set_name("Label");
  // Label and glyph let the mouse through, so a click on them still reaches the button.
  _label->set_mouse_filter(MouseFilter::IGNORE);
  _label->set_horizontal_alignment(HAlign::CENTER);
  _label->set_vertical_alignment(VAlign::CENTER);
  _glyph = make_child<ImageRect>("Glyph");
  _glyph->set_mouse_filter(MouseFilter::IGNORE);
  _glyph->set_visible(false);
  _audio = make_child<ButtonAudio>();
}

void AutoShrinkButton::set_label_text_key(std::string key) {
  _label_key = std::move(key);
  if (!_label_key.empty()) _label->set_text(_label_key);
}

void AutoShrinkButton::set_press_sfx(std::shared_ptr<SoundEffect> sfx) {
  // Null keeps the sound already set.
  if (sfx) _audio->press_sfx = std::move(sfx);
}

void AutoShrinkButton::set_hotkey_icon(std::string path) {
  _hotkey_icon = std::move(path);
  _glyph->set_texture(_hotkey_icon);
  refresh_glyph();
}

void AutoShrinkButton::refresh_glyph() {
  InputManager* input = InputManager::find();
  // Needs a picture, an input manager and a gamepad in use; if one is lacking the glyph stays
  // hidden.
  _glyph->set_visible(!_hotkey_icon.empty() && input && input->is_using_gamepad());
}

void AutoShrinkButton::on_enter_tree() {
  TextureButton::on_enter_tree();
  if (InputManager* input = InputManager::find())
    _input_connection = input->changed.connect([this](bool) { refresh_glyph(); });
  // The signal reports only later changes, so the present state is read once here.
  refresh_glyph();
}

void AutoShrinkButton::on_exit_tree() {
  // Ends the subscription while the button is out of the tree; entering again makes a new one.
  _input_connection = {};
  TextureButton::on_exit_tree();
}

void AutoShrinkButton::on_resized() {
  TextureButton::on_resized();
  _label->set_rect({{0, 0}, size()});
  const Vec2 g{12, 12};
  // Sits 2 from the right edge and centred vertically: on a 100 by 28 button the 12 by 12 glyph
  // lands at (86, 8).
  _glyph->set_rect({{size().x - g.x - 2, (size().y - g.y) / 2}, g});
}

}  // namespace kelvari
