/*
 * Builds and drives a leaderboard panel with two tabs that share one fixed set of row widgets. A
 * call to open() resets the panel to loading and awaits the view, then show_view() stores the
 * answer and picks a state. With rows to show, fill_rows() copies the list of the current tab into
 * the row widgets, so changing tabs reuses the stored view and fetches nothing. Two counters guard
 * late work: _request discards outdated answers and _refit discards outdated layout passes. Input
 * handling runs while the panel is in the tree, and closing is merely requested through a signal,
 * so the listener has to hide the panel.
 */
#include "game/presentation/widgets/ranked/master_leaderboard.h"

#include <cmath>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& MasterLeaderboardRow::static_class() {
  static const NodeClass cls = NodeClass::define<MasterLeaderboardRow>("MasterLeaderboardRow", [](NodeClass&) {});
  return cls;
}
const NodeClass& MasterLeaderboardUI::static_class() {
  static const NodeClass cls = NodeClass::define<MasterLeaderboardUI>("MasterLeaderboardUI", [](NodeClass&) {});
  return cls;
}

namespace {

// Space, tab, no-break space and ideographic space. clean_name() trims these at the ends of a name
// and keeps them inside it.
bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x3000; }

// Characters that would move, hide or reorder what follows: C0 and C1
// controls, and the direction marks, embeddings, overrides and isolates.
bool is_dropped(char32_t c) {
  // Tab is spared here because it counts as a blank: it is trimmed at the ends and kept in the
  // middle. A line feed is dropped, so "a\nb" becomes "ab".
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return c != U'\t';
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

}  // namespace

// ---- MasterLeaderboardRow ----

MasterLeaderboardRow::MasterLeaderboardRow() {
  set_name("Row");
  set_custom_minimum_size({MasterLeaderboardUI::TABLE_WIDTH, MasterLeaderboardUI::ROW_HEIGHT});
  set_mouse_filter(MouseFilter::IGNORE);
  _background = make_child<ColorRect>();
  _background->set_name("Background");
  _background->set_color(MasterLeaderboardUI::OWN_ROW_BG);
  _background->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _background->set_visible(false);
  auto* cells = make_child<HBoxContainer>();
  cells->set_name("Cells");
  cells->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  cells->add_theme_constant_override("separation", 4);
  // A width of 0 marks the column that takes the remaining space. The fixed columns need 34 + 44 +
  // 44 + 48 = 170 and the four gaps 16, so in a row 320 wide the name gets 134.
  const std::array<double, CELLS> widths{MasterLeaderboardUI::PLACE_WIDTH, 0, MasterLeaderboardUI::RATING_WIDTH,
                                         MasterLeaderboardUI::WON_WIDTH, MasterLeaderboardUI::PLAYED_WIDTH};
  for (size_t i = 0; i < CELLS; ++i) {
    Label* cell = cells->make_child<Label>();
    cell->set_name("Cell" + std::to_string(i));
    // Row cells hold player text and numbers: never looked up as keys.
    cell->set_auto_translate(false);
    cell->add_theme_font_size_override("font_size", MasterLeaderboardUI::CELL_FONT_SIZE);
    cell->set_clip_text(true);
    cell->set_ellipsis(true);
    cell->set_vertical_alignment(VAlign::CENTER);
    // Place and name align left; the three number columns align right so that their digits line
    // up.
    cell->set_horizontal_alignment(i < 2 ? HAlign::LEFT : HAlign::RIGHT);
    if (widths[i] > 0) {
      cell->set_custom_minimum_size({widths[i], 0});
    } else {
      cell->set_h_size_flags(SIZE_EXPAND_FILL);
    }
    _cells[i] = cell;
  }
}

void MasterLeaderboardRow::set_header() {
  const std::array<const char*, CELLS> keys{"#", "ui.master_leaderboard.col_name", "ui.master_leaderboard.col_mmr",
                                            "ui.master_leaderboard.col_won", "ui.master_leaderboard.col_played"};
  for (size_t i = 0; i < CELLS; ++i) {
    // The constructor turned translation off for the cells. The header turns it back on for its
    // four keys, while "#" in cell 0 is literal text.
    _cells[i]->set_auto_translate(i > 0);
    _cells[i]->set_text(keys[i]);
  }
}

void MasterLeaderboardRow::fill(const Dict& entry) {
  std::string name = MasterLeaderboardUI::clean_name(dict_str(entry, "name"));
  // A name made up of dropped characters and blanks comes back empty from clean_name(), so the row
  // shows the translated placeholder. It is translated here because the cells do not translate
  // their text.
  if (name.empty()) name = tr(MasterLeaderboardUI::UNNAMED_KEY);
  const std::array<std::string, CELLS> texts{
      "#" + std::to_string(dict_int(entry, "rank")), name, std::to_string(dict_int(entry, "ranked_mmr")),
      std::to_string(dict_int(entry, "runs_won")), std::to_string(dict_int(entry, "games_played"))};
  _own = dict_bool(entry, "me");
  _background->set_visible(_own);
  // Rows are reused for both tabs and for later views, so the highlight has to be undone as well
  // as set. Without the removal, a row that once held the player's own entry would keep its text
  // colour for someone else's.
  for (size_t i = 0; i < CELLS; ++i) {
    _cells[i]->set_text(texts[i]);
    if (_own)
      _cells[i]->add_theme_color_override("font_color", Color::from_hex(MasterLeaderboardUI::OWN_ROW_TEXT));
    else
      _cells[i]->remove_theme_override(Theme::Item::COLOR, "font_color");
  }
}

std::array<std::string, MasterLeaderboardRow::CELLS> MasterLeaderboardRow::texts() const {
  std::array<std::string, CELLS> out;
  for (size_t i = 0; i < CELLS; ++i) out[i] = _cells[i]->text();
  return out;
}

// ---- MasterLeaderboardUI ----

MasterLeaderboardUI::MasterLeaderboardUI() {
  set_name("MasterLeaderboardUI");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* column = add_margined_column(*this, 8, 4);

  auto* bar = column->make_child<HBoxContainer>();
  bar->set_name("TabBar");
  bar->add_theme_constant_override("separation", 4);
  auto make_glyph = [&](const char* name, const char* picture) {
    auto* glyph = bar->make_child<ImageRect>(name);
    glyph->set_texture(picture);
    glyph->set_expand(true);
    glyph->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
    glyph->set_custom_minimum_size({16, 16});
    glyph->set_v_size_flags(SIZE_SHRINK_CENTER);
    glyph->set_visible(false);
    return glyph;
  };
  _left_glyph = make_glyph("LeftGlyph", "art/ui/glyphs/shoulder_left.png");
  _position_tab = bar->make_child<Button>("ui.master_leaderboard.tab_position");
  _position_tab->set_name("PositionTab");
  _top_tab = bar->make_child<Button>("ui.master_leaderboard.tab_top");
  _top_tab->set_name("TopTab");
  _right_glyph = make_glyph("RightGlyph", "art/ui/glyphs/shoulder_right.png");
  auto* spacer = bar->make_child<Control>();
  spacer->set_name("Spacer");
  spacer->set_h_size_flags(SIZE_EXPAND_FILL);
  _close = bar->make_child<Button>("X");
  _close->set_name("CloseButton");
  _close->set_auto_translate(false);
  for (Button* tab : {_position_tab, _top_tab}) {
    tab->set_toggle_mode(true);
    tab->set_focus_mode(FocusMode::ALL);
    tab->set_custom_minimum_size({90, DESKTOP_TAB_HEIGHT});
  }
  _close->set_focus_mode(FocusMode::ALL);
  _close->set_custom_minimum_size({DESKTOP_CLOSE_SIZE, DESKTOP_CLOSE_SIZE});
  // select_tab() sets the pressed look of both buttons, which makes the two toggles act as an
  // exclusive pair.
  _position_tab->pressed.connect([this] { select_tab(Tab::POSITION); });
  _top_tab->pressed.connect([this] { select_tab(Tab::TOP); });
  _close->pressed.connect([this] { close_requested.emit(); });

  for (Control* c :
       {static_cast<Control*>(_position_tab), static_cast<Control*>(_top_tab), static_cast<Control*>(_close)})
    focus_stays(*c);
  // Controller route: up from either tab reaches the close button, down from there reaches the
  // second tab, and left and right move between the tabs.
  focus_to(*_position_tab, SIDE_TOP, *_close);
  focus_to(*_top_tab, SIDE_TOP, *_close);
  focus_to(*_position_tab, SIDE_RIGHT, *_top_tab);
  focus_to(*_top_tab, SIDE_LEFT, *_position_tab);
  focus_to(*_close, SIDE_BOTTOM, *_top_tab);

  _table = column->make_child<VBoxContainer>();
  _table->set_name("Table");
  _table->add_theme_constant_override("separation", 0);
  _header = _table->make_child<MasterLeaderboardRow>();
  _header->set_name("Header");
  _header->set_header();
  auto* line = _table->make_child<ColorRect>();
  line->set_name("Line");
  line->set_color(Color{1, 1, 1, 0.35});
  line->set_custom_minimum_size({TABLE_WIDTH, 1});
  for (size_t i = 0; i < _rows.size(); ++i) {
    _rows[i] = _table->make_child<MasterLeaderboardRow>();
    _rows[i]->set_name("Row" + std::to_string(i));
    _rows[i]->set_visible(false);
  }
  _message = column->make_child<Label>(LOADING_KEY);
  _message->set_name("Message");
  _message->set_custom_minimum_size({TABLE_WIDTH, MESSAGE_MIN_HEIGHT});
  _message->set_horizontal_alignment(HAlign::CENTER);
  _message->set_vertical_alignment(VAlign::CENTER);
  _message->set_autowrap(true);

  _ring = make_child<MenuSelector>();
  _ring->set_z_index(1);
  _ring->hide_selector();

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto show = make_animation(0.2);
  Track& fade = show->add_value_track(".", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  add_key(fade, 0.2, Color{1, 1, 1, 1});
  _player->add_animation("show", show);

  // These calls need the children made above. As the state is loading, select_tab() marks the tab
  // without filling rows. The panel then stays hidden until play_show_animation().
  set_state(State::LOADING);
  select_tab(Tab::POSITION);
  set_visible(false);
}

void MasterLeaderboardUI::on_enter_tree() {
  PanelContainer::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  if (InputManager* input = InputManager::find())
    _input_kind = input->changed.connect([this](bool) { update_glyphs(); });
}

// Releases both connections before the base class leaves the tree, as their callbacks use this
// panel. on_enter_tree() makes them again if the panel is put back.
void MasterLeaderboardUI::on_exit_tree() {
  _input_handler = {};
  _input_kind = {};
  PanelContainer::on_exit_tree();
}

std::string MasterLeaderboardUI::clean_name(const std::string& name) {
  std::u32string kept;
  // Characters are dropped before trimming, so a blank hidden behind a direction mark is trimmed
  // too: U+200E, space, "Bob" first loses the mark, then the space, and leaves "Bob". Trimming
  // first would have stopped at the mark and kept the space.
  for (char32_t c : utf8_decode(name))
    if (!is_dropped(c)) kept.push_back(c);
  size_t first = 0;
  size_t last = kept.size();
  while (first < last && is_blank(kept[first])) ++first;
  while (last > first && is_blank(kept[last - 1])) --last;
  return utf8_encode(std::u32string_view(kept).substr(first, last - first));
}

Task<> MasterLeaderboardUI::open() {
  co_await owned_by(lifetime());
  // Each call takes a new number. If the panel is opened twice, the calls hold 1 and 2; when the
  // first answer arrives, 1 no longer matches _request and it is dropped, even though the panel is
  // visible again.
  const uint64_t mine = ++_request;
  select_tab(Tab::POSITION);
  size_controls();
  set_state(State::LOADING);
  play_show_animation();
  UserServices* user = services().find<UserServices>();
  // Without a user service the view stays empty, which show_view() treats as a failure.
  Dict view = Dict::object();
  if (user) view = co_await user->fetch_master_leaderboard_view();
  if (mine != _request || !is_visible_in_tree()) co_return;
  show_view(view);
}

// Does not stop the fetch itself: the changed number makes a waiting open() return without
// touching the panel.
void MasterLeaderboardUI::cancel_pending() { ++_request; }

// Runs on each open(), so a switch between touch and desktop while the panel is showing takes
// effect at the next opening.
void MasterLeaderboardUI::size_controls() {
  const bool touch = touch_mode();
  const double tab_height = touch ? TOUCH_TARGET : DESKTOP_TAB_HEIGHT;
  const double close_side = touch ? TOUCH_TARGET : DESKTOP_CLOSE_SIZE;
  for (Button* tab : {_position_tab, _top_tab}) tab->set_custom_minimum_size({90, tab_height});
  _close->set_custom_minimum_size({close_side, close_side});
}

void MasterLeaderboardUI::play_show_animation() {
  // Must come before update_glyphs(), which keeps the shoulder glyphs hidden while the panel is
  // not visible.
  set_visible(true);
  _player->play_from_start("show");
  update_glyphs();
  if (!controller_in_use()) return;
  NodeRef<MasterLeaderboardUI> self(this);
  if (SceneTree* t = tree())
    t->call_deferred([self] {
      // By the time this runs the panel may be gone or hidden again, hence both checks. The tab is
      // read now rather than captured, so focus lands on the current one.
      if (self && self->is_visible_in_tree()) self->tab_button(self->_tab)->grab_focus();
    });
}

// An empty or non-object view means the request failed, while a view whose two lists are both
// empty means an empty board: {} gives FAILED, {"around": [], "top": []} gives EMPTY. One filled
// list is enough for READY, and the other tab then shows just the header.
void MasterLeaderboardUI::show_view(const Dict& view) {
  _view = view.is_object() ? view : Dict::object();
  if (_view.empty()) {
    set_state(State::FAILED);
    return;
  }
  if (dict_array(_view, "around").empty() && dict_array(_view, "top").empty()) {
    set_state(State::EMPTY);
    return;
  }
  set_state(State::READY);
  fill_rows();
}

// Shows either the table or the message, never both. For READY it does not fill the rows; the
// caller does that next.
void MasterLeaderboardUI::set_state(State state) {
  _state = state;
  _table->set_visible(state == State::READY);
  _message->set_visible(state != State::READY);
  switch (state) {
    case State::LOADING:
      _message->set_text(LOADING_KEY);
      break;
    case State::FAILED:
      _message->set_text(FAILED_KEY);
      break;
    case State::EMPTY:
      _message->set_text(EMPTY_KEY);
      break;
    case State::READY:
      break;
  }
  refit_later();
}

void MasterLeaderboardUI::fill_rows() {
  const Dict list = dict_array(_view, _tab == Tab::POSITION ? "around" : "top");
  // Seven entries show rows 0 to 6 and hide 7 to 9; entries past the tenth are ignored. Hidden
  // rows keep their old texts, so readers must check visibility, as get_row_snapshot() does.
  for (size_t i = 0; i < _rows.size(); ++i) {
    const bool shown = i < list.size() && list[i].is_object();
    _rows[i]->set_visible(shown);
    if (shown) _rows[i]->fill(list[i]);
  }
  refit_later();
}

void MasterLeaderboardUI::refit_later() {
  // Once the frame is done the containers have their new sizes.
  const uint64_t mine = ++_refit;
  NodeRef<MasterLeaderboardUI> self(this);
  if (SceneTree* t = tree())
    t->call_deferred([self, mine] {
      if (!self || self->_refit != mine) return;
      self->reset_size();
      const Vec2 area = self->tree()->viewport_size();
      const Vec2 free = (area - self->size()) * 0.5;
      // Rounds down to whole pixels: a spare width of 303 gives 151.5, so the panel sits at 151.
      self->set_position({std::floor(free.x), std::floor(free.y)});
    });
}

void MasterLeaderboardUI::select_tab(Tab tab) {
  _tab = tab;
  _position_tab->set_pressed_no_signal(tab == Tab::POSITION);
  _top_tab->set_pressed_no_signal(tab == Tab::TOP);
  // Before the view is ready the choice is just remembered, and show_view() later fills the rows
  // for it.
  if (_state == State::READY) fill_rows();
}

std::vector<MasterLeaderboardUI::RowSnapshot> MasterLeaderboardUI::get_row_snapshot() const {
  std::vector<RowSnapshot> out;
  if (_state != State::READY) return out;
  for (const MasterLeaderboardRow* row : _rows)
    if (row->visible()) out.push_back({row->texts(), row->is_own()});
  return out;
}

void MasterLeaderboardUI::update_glyphs() {
  const bool shown = is_visible_in_tree() && gamepad_in_use();
  _left_glyph->set_visible(shown);
  _right_glyph->set_visible(shown);
}

bool MasterLeaderboardUI::handle_input(const InputEvent& event) {
  if (!is_visible_in_tree()) return false;
  if (gui()->actions().is_action_pressed(event, "ui_cancel")) {
    close_requested.emit();
    return true;
  }
  if (event.type == InputEventType::PAD_BUTTON && event.pressed && controller_in_use()) {
    const auto button = static_cast<PadButton>(event.button);
    if (button == PadButton::LEFT_SHOULDER || button == PadButton::RIGHT_SHOULDER) {
      const Control* f = gui()->focus_owner();
      // Read before the switch: focus follows to the new tab only if it was on a tab, so a player
      // on the close button stays there. With two tabs, either shoulder button simply goes to the
      // other one.
      const bool tab_had_focus = f == _position_tab || f == _top_tab;
      select_tab(_tab == Tab::POSITION ? Tab::TOP : Tab::POSITION);
      if (tab_had_focus) tab_button(_tab)->grab_focus();
      return true;
    }
  }
  return false;
}

void MasterLeaderboardUI::process(double) {
  if (!is_visible_in_tree() || !controller_in_use()) {
    _ring->hide_selector();
    return;
  }
  Control* f = gui() ? gui()->focus_owner() : nullptr;
  // While a controller is in use, focus that is missing or outside the panel is pulled back to the
  // current tab, and the ring follows it in the same frame.
  if (!f || !is_ancestor_of(f)) {
    tab_button(_tab)->grab_focus();
    f = tab_button(_tab);
  }
  _ring->follow(f);
}

}  // namespace kelvari
