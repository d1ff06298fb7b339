/*
 * Builds the panel's whole widget tree once, hidden, and refills it from the notes folder on each
 * populate call. The first note goes into labels that live as long as the panel; further notes get
 * nodes of their own, which the next populate removes. Showing is a separate step:
 * play_show_animation loads nothing, so populate has to run first for the text to be current. The
 * backdrop, the close button and the cancel action only emit close_requested, and hiding the panel
 * is left to whoever listens.
 */
#include "game/presentation/widgets/title/patch_notes_ui.h"

#include <algorithm>

#include "engine/text/font.h"
#include "engine/text/font_library.h"
#include "engine/ui/gui.h"
#include "game/database/patch_notes_data.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"

namespace kelvari {

const NodeClass& PatchNotesUI::static_class() {
  static const NodeClass cls = NodeClass::define<PatchNotesUI>("PatchNotesUI", [](NodeClass&) {});
  return cls;
}

namespace {
// A newline is not counted as blank because to_styled_text has already split the body at newlines
// before it trims. The carriage return is, so headings from files with CRLF line ends lose it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}
// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
// Shared by all panels in the process, so two of them cannot register a lent font under the same
// name.
int lent_fonts = 0;
}  // namespace

PatchNotesUI::PatchNotesUI() : notes_dir(content_path(PatchNotesData::DATA_DIR)) {
  set_name("PatchNotesUI");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  auto* backdrop = add_screen_shade(*this, "Backdrop", {0, 0, 0, 0.6});
  backdrop->set_mouse_filter(MouseFilter::STOP);
  backdrop->gui_event.connect([this](const InputEvent& e) {
    // Reacts to the press and not to the release, so one click asks for closing once.
    if ((e.is_mouse_button(MouseButton::LEFT) && e.pressed) || (e.type == InputEventType::SCREEN_TOUCH && e.pressed))
      close_requested.emit();
  });
  _backdrop = backdrop;
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  auto* column = add_margined_column(*_panel, 10, 6);
  auto* title = column->make_child<Label>("ui.patch_notes.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  _scroll = column->make_child<ScrollContainer>();
  _scroll->set_name("Scroll");
  _scroll->set_custom_minimum_size({420, 240});
  _list = _scroll->make_child<VBoxContainer>();
  _list->set_name("List");
  _list->set_h_size_flags(SIZE_EXPAND_FILL);
  _list->add_theme_constant_override("separation", 4);
  _version = _list->make_child<Label>();
  _version->set_name("Version");
  // The version and body texts come from the note and are not translation keys, unlike the title
  // and the empty label, which are given keys.
  _version->set_auto_translate(false);
  _body = _list->make_child<RichTextLabel>();
  _body->set_name("Body");
  _body->set_auto_translate(false);
  _body->set_fit_content(true);
  _body->set_autowrap(true);
  _body->set_h_size_flags(SIZE_EXPAND_FILL);
  _empty = _list->make_child<Label>(EMPTY_KEY);
  _empty->set_name("Empty");
  _empty->set_horizontal_alignment(HAlign::CENTER);
  _empty->set_visible(false);
  _close = column->make_child<Button>("ui.patch_notes.close");
  _close->set_name("CloseButton");
  _close->set_h_size_flags(SIZE_SHRINK_CENTER);
  _close->set_custom_minimum_size({96, 28});
  _close->set_focus_mode(FocusMode::ALL);
  // "." is the path to the button itself. With all four sides set, direction input cannot carry
  // the focus out of the panel, and up and down stay free for scrolling in handle_input.
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _close->set_focus_neighbor(s, ".");
  _close->pressed.connect([this] { close_requested.emit(); });
  _ring = make_child<MenuSelector>("Ring");
  _ring->set_visible(false);
  set_visible(false);
}

void PatchNotesUI::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  // Without a Gui no handler is registered and the panel reacts to no cancel or scroll input. The
  // handler captures this, so on_exit_tree disconnects it.
  if (Gui* g = gui()) _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void PatchNotesUI::on_exit_tree() {
  _handler.disconnect();
  Control::on_exit_tree();
}

// Only the opening bracket needs replacing, since a closing one alone starts no tag: "[b]" becomes
// "[lb]b]".
std::string PatchNotesUI::escape_brackets(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '[')
      out += "[lb]";
    else
      out += c;
  }
  return out;
}

// Works line by line and puts the line breaks back between the results. With normal_size 16, "##
// Cards" becomes "[color=#dc2844][font_size=18]Cards[/font_size][/color]", while an ordinary line
// is only escaped and keeps its indentation.
std::string PatchNotesUI::to_styled_text(const std::string& body, int normal_size) {
  std::string out;
  size_t start = 0;
  bool first = true;
  // The comparison includes the end position so that a trailing newline survives: "a\n" gives the
  // lines "a" and "", which join to "a\n" again. An empty body gives one empty line.
  while (start <= body.size()) {
    const size_t end = body.find('\n', start);
    const std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!first) out += '\n';
    first = false;
    // The prefix tests use the trimmed line, so indented markers count too. A marker with nothing
    // behind it loses its space here, no longer matches and is shown as plain text.
    const std::string t = trim(line);
    if (starts_with(t, SECTION_PREFIX)) {
      // The 3 is the length of SECTION_PREFIX, and the 2 in the next branch that of INTENT_PREFIX;
      // they have to change together. Escaping covers only the note's own text, so the tags added
      // here keep working.
      out += std::string("[color=") + SECTION_COLOR + "][font_size=" + std::to_string(normal_size + SECTION_SIZE_BUMP) +
             "]" + escape_brackets(trim(t.substr(3))) + "[/font_size][/color]";
    } else if (starts_with(t, INTENT_PREFIX)) {
      out += std::string("[color=") + INTENT_COLOR + "]" + escape_brackets(trim(t.substr(2))) + "[/color]";
    } else {
      out += escape_brackets(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<Label*> PatchNotesUI::version_labels() const {
  std::vector<Label*> out;
  for (const auto& [v, b] : _pairs) out.push_back(v);
  return out;
}

std::vector<RichTextLabel*> PatchNotesUI::body_labels() const {
  std::vector<RichTextLabel*> out;
  for (const auto& [v, b] : _pairs) out.push_back(b);
  return out;
}

// Leaves the label on its theme font when that font cannot be resolved, already has the arrow, or
// no lender is available. Otherwise the label gets a private copy of the font with the lender
// among its fallbacks.
void PatchNotesUI::lend_arrow(RichTextLabel& body) {
  // Drops the font lent by an earlier fill first, so that the lookup below finds the theme's font
  // and copies are not made from copies.
  body.remove_theme_override(Theme::Item::FONT, "normal_font");
  const std::string name = body.get_theme_font("normal_font");
  FontLibrary& fonts = FontLibrary::instance();
  const std::shared_ptr<Font> resolved = name.empty() ? nullptr : fonts.get(name);
  if (!resolved || resolved->has_char(ARROW_CHAR)) return;
  std::shared_ptr<Font> fallback = arrow_fallback ? arrow_fallback : fonts.cjk(CjkScript::JAPANESE);
  if (!fallback) return;
  // The library hands out shared fonts, so changing the fallbacks of the resolved one would reach
  // its other users as well.
  std::shared_ptr<Font> lent = resolved->copy();
  if (!lent) return;
  // The label's own font first, then the lender, then what it fell back to before.
  std::vector<std::shared_ptr<Font>> ordered = resolved->fallbacks();
  ordered.push_back(fallback);
  lent->set_fallbacks(ordered);
  // The override takes a name and not a font object, so the copy must be registered before the
  // label can use it.
  const std::string lent_name = "patch_notes_arrow_" + std::to_string(++lent_fonts);
  fonts.add_named(lent_name, lent);
  body.add_theme_font_override("normal_font", lent_name);
}

// The heading size is derived from the label's own theme size. The text is built once here, so a
// change of language shows only after the next populate.
void PatchNotesUI::fill(Label& version, RichTextLabel& body, const PatchNotesData& note) {
  lend_arrow(body);
  version.set_text(note.get_display_version());
  body.set_text(to_styled_text(note.get_localized_body(), body.get_theme_font_size("normal_font_size")));
}

void PatchNotesUI::populate() {
  // These nodes belong to the previous call. The pointers in _added and _pairs go with them, so
  // label lists fetched before a populate must not be used after it.
  for (Control* c : _added) _list->remove_child(c);
  _added.clear();
  _pairs.clear();
  const std::vector<PatchNotesPtr> notes = PatchNotesData::load_latest_release(notes_dir);
  // The permanent labels are hidden and not removed, so a later call can fill them again. _pairs
  // stays empty here, and version_labels and body_labels then return nothing.
  if (notes.empty()) {
    _version->set_visible(false);
    _body->set_visible(false);
    _empty->set_visible(true);
    _scroll->set_scroll_vertical(0);
    return;
  }
  _empty->set_visible(false);
  _version->set_visible(true);
  _body->set_visible(true);
  fill(*_version, *_body, *notes.front());
  _pairs.emplace_back(_version, _body);
  for (size_t i = 1; i < notes.size(); ++i) {
    auto gap = std::make_unique<Control>();
    gap->set_name("Gap" + std::to_string(i));
    gap->set_custom_minimum_size({0, SECTION_GAP});
    gap->set_mouse_filter(MouseFilter::IGNORE);
    auto version = std::make_unique<Label>();
    version->set_name("Version" + std::to_string(i));
    version->set_auto_translate(false);
    auto body = std::make_unique<RichTextLabel>();
    body->set_name("Body" + std::to_string(i));
    body->set_auto_translate(false);
    body->set_fit_content(true);
    body->set_autowrap(true);
    body->set_h_size_flags(SIZE_EXPAND_FILL);
    // Read anew in each round because the three inserted nodes push the empty label down. With it
    // at index 2, the gap, version and body land at 2, 3 and 4, and the next round starts at 5.
    const int at = _empty->index();
    Control* g = _list->add_child(std::move(gap), at);
    Label* v = _list->add_child(std::move(version), at + 1);
    RichTextLabel* b = _list->add_child(std::move(body), at + 2);
    _added.insert(_added.end(), {g, v, b});
    // The unique pointers were moved into the list, so from here on only the pointers returned by
    // add_child may be used.
    fill(*v, *b, *notes[i]);
    _pairs.emplace_back(v, b);
  }
  _scroll->set_scroll_vertical(0);
}

// Shows the panel at once at full opacity, scrolled to the top. Only a controller user gets the
// focus placed on the close button.
void PatchNotesUI::play_show_animation() {
  set_modulate({1, 1, 1, 1});
  set_visible(true);
  _scroll->set_scroll_vertical(0);
  if (controller_in_use()) {
    // The deferred call may run after the panel is gone, so it holds a NodeRef and tests it. It
    // also skips the focus if the panel was hidden in the meantime.
    NodeRef<PatchNotesUI> self(this);
    if (SceneTree* t = tree())
      t->call_deferred([self] {
        if (self && self->is_visible_in_tree()) self->_close->grab_focus();
      });
  }
}

// The ring is re-placed every frame while the panel is visible, so it follows the button through
// layout changes and disappears once a controller is no longer in use.
void PatchNotesUI::process(double) {
  if (!is_visible_in_tree()) return;
  if (controller_in_use() && _close->has_focus())
    _ring->follow(_close);
  else
    _ring->hide_selector();
}

// Cancel is tested before the controller check and so works from other devices too. Scrolling by
// direction is for the controller alone.
bool PatchNotesUI::handle_input(const InputEvent& e) {
  if (!is_visible_in_tree()) return false;
  const Gui* g = gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    close_requested.emit();
    return true;
  }
  if (!controller_in_use()) return false;
  const bool down = actions.is_action_pressed(e, "ui_down", true);
  const bool up = actions.is_action_pressed(e, "ui_up", true);
  if (up || down) {
    // The top is clamped here: from 50, one step up of 80 gives -30 and ends at 0. If both
    // directions match, down wins.
    _scroll->set_scroll_vertical(std::max(0.0, _scroll->scroll_vertical() + (down ? SCROLL_STEP : -SCROLL_STEP)));
    return true;
  }
  // Left and right do nothing but are reported as handled while the panel is open.
  return actions.is_action_pressed(e, "ui_left", true) || actions.is_action_pressed(e, "ui_right", true);
}

}  // namespace kelvari
