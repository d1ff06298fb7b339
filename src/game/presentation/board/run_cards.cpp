/*
 * Draws finished or saved runs as cards: a save popup with optional buttons, and a scrolling list
 * of past matches. Both cards put the same two pieces together, a header of text lines with a
 * portrait and a six-place team picture, and fill them through populate(). The popup appears at
 * once when it shows buttons; otherwise it waits for process() to fit its height first. The match
 * list rebuilds its cards from a history array, and its process() and input handler look after
 * focus, scrolling and the ring around the close button while it is visible.
 */
#include "game/presentation/board/run_cards.h"

#include <cstdio>
#include <ctime>

#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/presentation/board/board_scenes.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/run/run_data.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

// Distance from one cell's left or top edge to the next: the slot's size plus a gap of 6.
constexpr double STEP = MonsterSlotUI::SIZE + 6;

// Automatic translation is off because callers set finished text, already passed through tr() and
// joined with numbers. A caller that sets a bare key has to switch it on again, as the match
// history title does. The parent owns the label; the returned pointer is for later filling.
Label* line_label(Control& parent, const char* name, int font_size = 10) {
  auto label = std::make_unique<Label>();
  label->set_name(name);
  label->set_auto_translate(false);
  label->add_theme_font_size_override("font_size", font_size);
  label->set_mouse_filter(MouseFilter::IGNORE);
  return parent.add_child(std::move(label));
}

}  // namespace

// ---- TeamPicture ----

const NodeClass& TeamPicture::static_class() {
  static const NodeClass cls = NodeClass::define<TeamPicture>("TeamPicture", [](NodeClass&) {});
  return cls;
}

// Cells are made in reading order, three to a row, so cell 4 sits at (STEP, STEP). The slots list
// is that order reversed: slots[0] is Cell5 at the bottom right and slots[5] is Cell0 at the top
// left.
TeamPicture::TeamPicture() {
  set_mouse_filter(MouseFilter::IGNORE);
  std::vector<MonsterSlotUI*> cells;
  for (int cell = 0; cell < 6; ++cell) {
    auto* slot = add_child(std::make_unique<MonsterSlotUI>("Cell" + std::to_string(cell)));
    slot->set_position({(cell % 3) * STEP, (cell / 3) * STEP});
    cells.push_back(slot);
  }
  // The last cell shows team place 0, as on the player's board.
  slots.assign(cells.rbegin(), cells.rend());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i]->zone_name = "team";
    // The index is the team place, not the cell number, so this loop must run after the reversal.
    slots[i]->slot_index = static_cast<int>(i);
    slots[i]->lock_swap = true;
    slots[i]->local_particles = true;
    slots[i]->visual().set_shiny_particles_local(true);
    // The card's small picture shows the team, not its numbers or the floor:
    // the chips and reflections of the lower row would run past the card.
    MonsterVisual& visual = slots[i]->visual();
    visual.stats_display().set_visible(false);
    // What gets hidden is the node holding the reflection, not the sprite itself. If that parent
    // is no canvas item, the cast gives null and nothing is hidden.
    if (auto* reflection = dynamic_cast<CanvasItem*>(visual.reflection_sprite().parent()))
      reflection->set_visible(false);
    slots[i]->focusable = false;
  }
  // Three cells and two gaps wide, two cells and one gap high: the 6 taken off is the gap that
  // would follow the last cell.
  set_custom_minimum_size({3 * STEP - 6, 2 * STEP - 6});
}

void TeamPicture::show_team(const MonsterList& team) {
  // Every slot is updated, so a shorter team also clears what an earlier one left. With four
  // creatures, Cell5 down to Cell2 are filled while Cell1 and Cell0 get null; entries past the
  // sixth are ignored.
  for (size_t i = 0; i < slots.size(); ++i) slots[i]->update_slot(i < team.size() ? team[i] : nullptr, false);
}

// ---- RunLines ----

RunLines RunLines::build(Control& parent) {
  // The result holds plain pointers to nodes owned by the parent's tree, so it must not be used
  // after those nodes are gone.
  RunLines lines;
  auto* row = parent.add_child(std::make_unique<HBoxContainer>(std::string("Header")));
  row->add_theme_constant_override("separation", 8);
  auto portrait = std::make_unique<ImageRect>("Portrait");
  portrait->set_expand(true);
  portrait->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  portrait->set_custom_minimum_size({120, 80});
  lines.portrait = row->add_child(std::move(portrait));
  auto* column = row->add_child(std::make_unique<VBoxContainer>(std::string("Lines")));
  lines.mode = line_label(*column, "Mode", 12);
  lines.day = line_label(*column, "Day");
  lines.lives = line_label(*column, "Lives");
  lines.badges = line_label(*column, "Badges");
  return lines;
}

// Needs the pointers set by build(). Texts are translated at this moment, so a card already filled
// keeps its words until it is filled again. Numbers are shown as given, without clamping: 7 wins
// read as "7/10" after the badge word.
void RunLines::fill(bool is_ranked, const std::string& trainer_id, int round, int lives_left, int wins) const {
  mode->set_text(tr(is_ranked ? "ui.ranked_mode.button" : "ui.casual_mode.button"));
  const GameDatabase* db = GameDatabase::find();
  // Without a database the portrait is still applied, with a null trainer, rather than left
  // showing the previous one.
  TrainerPortrait::apply(portrait, db ? db->get_trainer_by_id(trainer_id) : nullptr, TrainerPortrait::Kind::LARGE);
  day->set_text(tr("ui.day_count.label", Dict{{"count", round}}));
  lives->set_text(tr("ui.lives_plural") + ": " + std::to_string(lives_left));
  badges->set_text(tr("ui.badge_plural") + ": " + std::to_string(wins) + "/10");
}

// ---- SaveInfoPopup ----

const NodeClass& SaveInfoPopup::static_class() {
  static const NodeClass cls = NodeClass::define<SaveInfoPopup>("SaveInfoPopup", [](NodeClass& c) {
    bind_scene_widget_members(c);
    bind_card_frame(c);
  });
  return cls;
}

SaveInfoPopup::SaveInfoPopup() {
  set_name("SaveInfoPopup");
  set_anchors_preset(LayoutPreset::CENTER);
  // Offsets count from the centre anchor, so half of WIDTH on either side centres a card WIDTH
  // wide.
  set_offset(SIDE_LEFT, -WIDTH / 2);
  set_offset(SIDE_RIGHT, WIDTH / 2);
  set_offset(SIDE_TOP, AUTHORED_TOP);
  set_offset(SIDE_BOTTOM, AUTHORED_BOTTOM);
  set_focus_scope(true);
  auto* content = add_child(std::make_unique<VBoxContainer>(std::string("Content")));
  content->add_theme_constant_override("separation", 6);
  _lines = RunLines::build(*content);
  auto board = std::make_unique<TeamPicture>("Board");
  board->set_h_size_flags(SIZE_SHRINK_CENTER);
  _board = content->add_child(std::move(board));
  _buttons = content->add_child(std::make_unique<HBoxContainer>(std::string("Buttons")));
  _buttons->add_theme_constant_override("separation", 8);
  _buttons->set_h_size_flags(SIZE_SHRINK_CENTER);
  _confirm = _buttons->add_child(std::make_unique<Button>("ui.save_info.continue.button"));
  _confirm->set_name("Confirm");
  _cancel = _buttons->add_child(std::make_unique<Button>("ui.save_info.back.button"));
  _cancel->set_name("Cancel");
  for (Button* b : {_confirm, _cancel}) b->set_focus_mode(FocusMode::ALL);
  // The neighbour paths are built from the buttons' names, so both names must be set before this.
  // The buttons are siblings, which makes the path to the second one "../Cancel".
  _confirm->set_focus_neighbor(SIDE_RIGHT, "../" + _cancel->name());
  _cancel->set_focus_neighbor(SIDE_LEFT, "../" + _confirm->name());
  // The handlers hold a node reference instead of a bare this, and check it before emitting.
  NodeRef<SaveInfoPopup> self(this);
  _confirm->pressed.connect([self] {
    if (self) self->confirmed.emit();
  });
  _cancel->pressed.connect([self] {
    if (self) self->cancelled.emit();
  });
  set_visible(false);
}

void SaveInfoPopup::populate(const RunData& run_data) {
  // Lives as stored: a card shows what the save holds.
  _lines.fill(run_data.is_ranked, run_data.trainer_id, run_data.current_round, run_data.vitals().lives,
              run_data.current_wins);
  _board->show_team(run_data.team);
}

// With buttons the card takes its authored top and bottom and appears at once, and bottom_limit is
// not used. Without them it stays unshown until process() has measured it.
void SaveInfoPopup::show_popup(bool show_buttons, double bottom_limit) {
  _buttons->set_visible(show_buttons);
  if (show_buttons) {
    // Drops a fit left over from an earlier call without buttons; otherwise process() would resize
    // this card and start its show motion a second time.
    _fit_pending = false;
    set_offset(SIDE_TOP, AUTHORED_TOP);
    set_offset(SIDE_BOTTOM, AUTHORED_BOTTOM);
    // The pivot depends on the size, so it is set after the offsets and before the motion starts.
    set_pivot_offset(size() * 0.5);
    play_widget_show(*this);
    return;
  }
  // The layout settles over one frame before the card is measured.
  _bottom_limit = bottom_limit;
  _fit_pending = true;
  set_process(true);
}

void SaveInfoPopup::process(double) {
  // The flag is cleared by hide_popup() too, so a popup hidden before its first frame is not
  // brought back here.
  if (!_fit_pending) return;
  _fit_pending = false;
  set_process(false);
  fit_to_content();
  set_pivot_offset(size() * 0.5);
  play_widget_show(*this);
}

// Shrinks or grows the card to its content, keeping its left edge and width. A limit of zero or
// more fixes the bottom edge: with limit 300 and height 180 the top goes to 120. A negative limit
// means none, and the top stays where it was.
void SaveInfoPopup::fit_to_content() {
  const double height = combined_minimum_size().y;
  const Rect2 r = global_rect();
  if (_bottom_limit >= 0) {
    set_global_position({r.position.x, _bottom_limit - height});
  }
  set_size({r.size.x, height});
}

void SaveInfoPopup::hide_popup() {
  _fit_pending = false;
  // A false result means no hide motion took over, so the popup is hidden directly.
  if (!play_widget_hide(*this)) set_visible(false);
}

// ---- Match history ----

std::string history_date_text(int64_t ended_at) {
  // An empty result stands for no known date, and the history card then hides its date label.
  if (ended_at <= 0) return "";
  // localtime_r applies the zone's rules for that moment (its own daylight
  // saving), not today's offset.
  const std::time_t t = static_cast<std::time_t>(ended_at);
  std::tm local{};
  // The conversion returns null when the moment can't be expressed as a calendar date, and that
  // too counts as no date.
  if (!localtime_r(&t, &local)) return "";
  char buffer[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return std::string("\u00b7 ") + buffer;
}

const NodeClass& MatchHistoryEntry::static_class() {
  static const NodeClass cls = NodeClass::define<MatchHistoryEntry>("MatchHistoryEntry", bind_card_frame);
  return cls;
}

MatchHistoryEntry::MatchHistoryEntry() {
  set_custom_minimum_size({300, HEIGHT});
  set_mouse_filter(MouseFilter::PASS);
  auto* content = add_child(std::make_unique<HBoxContainer>(std::string("Content")));
  content->add_theme_constant_override("separation", 8);
  auto* left = content->add_child(std::make_unique<VBoxContainer>(std::string("Summary")));
  auto* top = left->add_child(std::make_unique<HBoxContainer>(std::string("Outcome")));
  top->add_theme_constant_override("separation", 4);
  _outcome = line_label(*top, "OutcomeLabel", 12);
  _date = line_label(*top, "DateLabel", 10);
  _lines = RunLines::build(*left);
  _board = content->add_child(std::make_unique<TeamPicture>("Board"));
  // Read before populate() sets any override, so it is the theme's own colour and not that of a
  // victory or defeat.
  _normal_colour = _outcome->get_theme_color("font_color");
}

Color MatchHistoryEntry::outcome_colour() const { return _outcome->get_theme_color("font_color"); }

// Any outcome other than "won" and "abandoned" is shown as a defeat. Each branch sets both text
// and colour, so filling the same card again leaves nothing of the previous match.
void MatchHistoryEntry::populate(const Dict& entry) {
  const std::string outcome = dict_str(entry, "outcome");
  if (outcome == "won") {
    _outcome->set_text(tr("ui.match_history.victory"));
    _outcome->add_theme_color_override("font_color", Color::from_hex(VICTORY_COLOUR));
  } else if (outcome == "abandoned") {
    _outcome->set_text(tr("ui.match_history.abandoned"));
    _outcome->add_theme_color_override("font_color", _normal_colour);
  } else {
    _outcome->set_text(tr("ui.match_history.defeat"));
    _outcome->add_theme_color_override("font_color", Color::from_hex(DEFEAT_COLOUR));
  }
  const std::string date = history_date_text(dict_int(entry, "ended_at"));
  _date->set_text(date);
  _date->set_visible(!date.empty());
  // Unlike the save popup, a history card shows negative lives as 0.
  _lines.fill(dict_bool(entry, "is_ranked"), dict_str(entry, "trainer_id"), dict_int32(entry, "round"),
              std::max(0, dict_int32(entry, "lives")), dict_int32(entry, "wins"));
  const Dict* team = dict_get(entry, "team");
  // A missing team, or one that is not an array, becomes an empty array, which leaves the
  // picture's six places empty.
  const Dict board = team && team->is_array() ? *team : Dict::array();
  _board->show_team(utils::with_devoured_copies(utils::deserialize_monsters(board, 6)));
}

const NodeClass& MatchHistoryUI::static_class() {
  static const NodeClass cls = NodeClass::define<MatchHistoryUI>("MatchHistoryUI", bind_scene_widget_members);
  return cls;
}

MatchHistoryUI::MatchHistoryUI() {
  set_name("MatchHistoryUI");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_focus_scope(true);
  auto backdrop = std::make_unique<ColorRect>("Backdrop");
  backdrop->set_color(Color{0.05, 0.06, 0.1, 0.92});
  backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  add_child(std::move(backdrop));
  auto* title = line_label(*this, "Title", 14);
  // line_label() switched translation off; this text is a bare key, so it has to be on.
  title->set_auto_translate(true);
  title->set_text("ui.match_history.title");
  title->set_position({20, 8});
  auto scroll = std::make_unique<ScrollContainer>("Scroll");
  scroll->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  scroll->set_offset(SIDE_LEFT, 20);
  scroll->set_offset(SIDE_TOP, 30);
  scroll->set_offset(SIDE_RIGHT, -20);
  scroll->set_offset(SIDE_BOTTOM, -34);
  _scroll = add_child(std::move(scroll));
  _list = _scroll->add_child(std::make_unique<VBoxContainer>(std::string("List")));
  _list->set_h_size_flags(SIZE_EXPAND_FILL);
  _list->add_theme_constant_override("separation", 6);
  auto empty = std::make_unique<Label>("ui.match_history.empty");
  empty->set_name("Empty");
  empty->set_anchors_preset(LayoutPreset::CENTER);
  empty->set_visible(false);
  _empty = add_child(std::move(empty));
  auto close = std::make_unique<Button>("ui.match_history.close.button");
  close->set_name("Close");
  close->set_focus_mode(FocusMode::ALL);
  close->set_anchors_preset(LayoutPreset::CENTER_BOTTOM);
  // Room for the button's own height (its text and frame) above the canvas's bottom
  // edge, and for the longer words of other languages.
  close->set_offset(SIDE_TOP, -38);
  // With the top at -38 this makes the button 32 high, ending 6 above the bottom edge.
  close->set_offset(SIDE_BOTTOM, -6);
  close->set_offset(SIDE_LEFT, -48);
  close->set_offset(SIDE_RIGHT, 48);
  _close = add_child(std::move(close));
  // Sideways never leaves the close button.
  _close->set_focus_neighbor(SIDE_LEFT, ".");
  _close->set_focus_neighbor(SIDE_RIGHT, ".");
  NodeRef<MatchHistoryUI> self(this);
  _close->pressed.connect([self] {
    if (self) self->close_requested.emit();
  });
  _ring = add_child(std::make_unique<MenuSelector>());
  set_visible(false);
  // Processing stays on even while hidden; process() checks visibility itself.
  set_process(true);
}

std::vector<MatchHistoryEntry*> MatchHistoryUI::entries() const {
  std::vector<MatchHistoryEntry*> out;
  for (Node* child : _list->children())
    if (auto* entry = dynamic_cast<MatchHistoryEntry*>(child)) out.push_back(entry);
  return out;
}

// Replaces the list with one card per object in the history. A history that is not an array gives
// no cards and shows the "empty" label.
void MatchHistoryUI::populate(const Dict& history) {
  for (Node* child : _list->children()) _list->remove_child(child);
  int added = 0;
  if (history.is_array()) {
    for (const Dict& element : history) {
      // Skipped elements don't use up a number: an object, a string and another object give Entry0
      // and Entry1.
      if (!element.is_object()) continue;
      // Filled before it joins the list, so the list lays out once per card.
      // The card's layout comes from its scene file; one made in code stands in without it.
      register_board_classes();
      auto entry = instance_widget<MatchHistoryEntry>(board_scenes::HISTORY_CARD);
      if (!entry) entry = std::make_unique<MatchHistoryEntry>();
      entry->set_name("Entry" + std::to_string(added));
      entry->populate(element);
      _list->add_child(std::move(entry));
      ++added;
    }
  }
  _empty->set_visible(added == 0);
  _scroll->set_scroll_vertical(0);
}

void MatchHistoryUI::play_show_animation() {
  _scroll->set_scroll_vertical(0);
  play_widget_show(*this);
  // Focus is left to process(), which waits until the screen is visible in the tree. When no
  // controller is in use at this moment, no focus is requested.
  _focus_close_pending = controller_in_use();
}

void MatchHistoryUI::on_enter_tree() {
  Control::on_enter_tree();
  // The handler captures this, so the connection is kept in _input and cut in on_exit_tree().
  if (Gui* g = gui()) _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void MatchHistoryUI::on_exit_tree() {
  _input.disconnect();
  Control::on_exit_tree();
}

// Returns true for an event it has used up. The handler stays connected while the screen is
// hidden, hence the visibility test first. Cancel closes from any device, whereas the directions
// are handled here only while a controller is in use.
bool MatchHistoryUI::handle_input(const InputEvent& event) {
  if (!is_visible_in_tree()) return false;
  Gui* g = gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(event, "ui_cancel")) {
    close_requested.emit();
    return true;
  }
  if (!controller_in_use()) return false;
  if (actions.is_action_pressed(event, "ui_up", true)) {
    _scroll->set_scroll_vertical(_scroll->scroll_vertical() - SCROLL_STEP);
    return true;
  }
  if (actions.is_action_pressed(event, "ui_down", true)) {
    _scroll->set_scroll_vertical(_scroll->scroll_vertical() + SCROLL_STEP);
    return true;
  }
  // Left and right are used up without doing anything, so they don't reach whatever else would act
  // on them.
  if (actions.is_action_pressed(event, "ui_left", true) || actions.is_action_pressed(event, "ui_right", true))
    return true;
  return false;
}

void MatchHistoryUI::process(double) {
  // The flag is cleared on first use, so focus is taken once per opening and can move afterwards.
  if (_focus_close_pending && is_visible_in_tree()) {
    _focus_close_pending = false;
    _close->grab_focus();
  }
  // Worked out anew every frame, so the ring goes away as soon as the controller is put aside, the
  // button loses focus or the screen is hidden.
  const bool ring = controller_in_use() && _close->has_focus() && is_visible_in_tree();
  if (ring)
    _ring->follow(_close);
  else
    _ring->hide_selector();
}

}  // namespace kelvari
