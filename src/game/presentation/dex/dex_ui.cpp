/*
 * Runs the dex screen: the constructor builds the whole control tree, the first entry into a scene
 * tree wires the signals, and later changes of category, set tab, filter or profile end in
 * list_current. That refills the grid, selects the first entry, fits the scroll area and wires the
 * focus; after_frame finishes the work once a frame has passed. Selecting an entry drives the
 * preview or the trainer panel and decides what can be inspected. _filter_source keeps the
 * unfiltered listing, from which both the grid and the filter popup are fed. Nothing is listed
 * before populate has been called.
 */
#include "game/presentation/dex/dex_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_filter_popup.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/records/glossary.h"
#include "game/run/run_manager.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& DexUI::static_class() {
  static const NodeClass cls = NodeClass::define<DexUI>("DexUI", [](NodeClass&) {});
  return cls;
}

namespace {

// Index i in both arrays is the category with the value i, since on_category_pressed and
// cycle_tabs cast between index and Category. Reordering one means reordering all three.
constexpr std::array<const char*, 4> TAB_NAMES = {"KelvariTabButton", "TrinketTabButton", "ItemTabButton",
                                                  "TrainerTabButton"};
constexpr std::array<const char*, 4> TAB_KEYS = {"ui.dex.tab.kelvari", "ui.dex.tab.trinkets", "ui.dex.tab.items",
                                                 "ui.dex.tab.trainers"};
// The tally arrays share one order, trophy, medal, star, and refresh_tallies writes its three
// labels by the same fixed indices.
constexpr std::array<const char*, 3> TALLY_NAMES = {"TrophyCountContainer", "MedalCountContainer",
                                                    "StarCountContainer"};
constexpr std::array<const char*, 3> TALLY_TEXTURES = {"art/ui/board/marker_crown.png", "art/ui/hud/badge.png",
                                                       "art/ui/hud/star_filled.png"};
constexpr std::array<const char*, 3> MARK_KEYS = {"ui.trophy", "ui.medal", "ui.star"};
constexpr std::array<const char*, 3> DESCRIPTION_KEYS = {"ui.trophy.description", "ui.medal.description",
                                                         "ui.star.description"};
// Links a set tab to its set: build_set_tabs stores the id under this key and on_set_tab_pressed
// reads it back.
constexpr const char* SET_ID_META = "set_id";
constexpr double TALLY_WIDTH = 90.0;
constexpr double TALLY_HEIGHT = 16.0;
constexpr double DESCRIPTION_WIDTH = 220.0;

std::string key_colored(const std::string& text) {
  // snprintf cuts a longer text at 511 characters and still terminates it. The temporary string
  // made from the colour lives until the call has returned.
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), DexUI::KEY_COLOR_FORMAT, std::string(Glossary::COLOR_KEYS).c_str(),
                text.c_str());
  return buffer;
}

// Makes both the category and the set tabs. The button group is left to the caller, because the
// two rows each have their own.
Button* tab_button(Control& parent, const std::string& name, const std::string& key) {
  auto* b = parent.make_child<Button>(key);
  b->set_name(name);
  b->set_toggle_mode(true);
  b->set_focus_mode(FocusMode::ALL);
  b->set_clip_text(true);
  return b;
}

}  // namespace

DexUI::DexUI() : _category_group(std::make_shared<ButtonGroup>()), _set_group(std::make_shared<ButtonGroup>()) {
  set_name("DexUI");
  // The tree must stand before the dex is hidden, since on_visibility_changed works on the popups,
  // the descriptions and the ring without checking them.
  build();
  set_visible(false);
}

DexUI::~DexUI() = default;

void DexUI::build() {
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  set_custom_minimum_size({WIDTH, HEIGHT});
  // Centred on a 640 by 360 area: a panel 600 wide would start at x 20.
  set_rect({{(640 - WIDTH) / 2, (360 - HEIGHT) / 2}, {WIDTH, HEIGHT}});
  set_mouse_filter(MouseFilter::STOP);

  _main_row = make_child<HBoxContainer>();
  _main_row->set_name("MainRow");
  _main_row->add_theme_constant_override("separation", 6);

  // The left column: the preview card, the trainer panel and the filter.
  _left = _main_row->make_child<VBoxContainer>();
  _left->set_name("LeftColumn");
  _left->set_custom_minimum_size({LEFT_COLUMN_WIDTH, 0});
  _left->add_theme_constant_override("separation", 4);
  // The preview card and the trainer panel below it take turns in this column; update_chrome shows
  // exactly one of them.
  _preview = _left->make_child<DescriptionBox>("DescriptionBox");
  _preview->set_h_size_flags(SIZE_SHRINK_CENTER);
  _preview->set_v_size_flags(SIZE_EXPAND_FILL);
  _trainer = _left->make_child<TrainerUI>("TrainerUI");
  _trainer->set_h_size_flags(SIZE_SHRINK_CENTER);
  _trainer->set_v_size_flags(SIZE_EXPAND_FILL);
  auto* stats = _trainer->make_child<VBoxContainer>();
  stats->set_name("TrainerStats");
  stats->add_theme_constant_override("separation", 0);
  _runs_won = stats->make_child<Label>();
  _runs_won->set_name("RunsWon");
  // Both stat lines are composed by write_stats from a translated word and a number, so the
  // finished text must not be translated again.
  _runs_won->set_auto_translate(false);
  _runs_played = stats->make_child<Label>();
  _runs_played->set_name("RunsPlayed");
  _runs_played->set_auto_translate(false);
  _filter_panel = _left->make_child<PanelContainer>();
  _filter_panel->set_name("FilterPanel");
  _filter_row = _filter_panel->make_child<VBoxContainer>();
  _filter_row->set_name("VBox");
  _filter_row->add_theme_constant_override("separation", 4);
  _filter_set = _filter_row->make_child<Button>();
  _filter_set->set_name("FilterSetButton");
  _filter_label = _filter_set->make_child<Label>();
  _filter_label->set_name("Label");
  _filter_label->set_auto_translate(false);
  _filter_label->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _filter_label->set_horizontal_alignment(HAlign::CENTER);
  _filter_label->set_vertical_alignment(VAlign::CENTER);
  _filter_label->set_clip_text(true);
  _filter_label->set_ellipsis(true);
  // The label covers the whole button, so it has to leave the mouse to the button beneath it.
  _filter_label->set_mouse_filter(MouseFilter::IGNORE);
  _filter_clear = _filter_row->make_child<Button>("ui.dex.filter.clear");
  _filter_clear->set_name("FilterClearButton");

  // The entries column: tabs, set tabs, the grid and the tallies.
  _entries_column = _main_row->make_child<VBoxContainer>();
  _entries_column->set_name("EntriesColumn");
  _entries_column->add_theme_constant_override("separation", 4);
  auto* category_row = _entries_column->make_child<HBoxContainer>();
  category_row->set_name("CategoryRow");
  category_row->add_theme_constant_override("separation", 2);
  for (size_t i = 0; i < 4; ++i) {
    _category_tabs[i] = tab_button(*category_row, TAB_NAMES[i], TAB_KEYS[i]);
    // The shared group makes the four tabs exclusive and gives on_enter_tree a single signal to
    // listen to.
    _category_tabs[i]->set_button_group(_category_group);
  }
  auto* spacer = category_row->make_child<Control>();
  spacer->set_name("Spacer");
  spacer->set_h_size_flags(SIZE_EXPAND_FILL);
  spacer->set_mouse_filter(MouseFilter::IGNORE);
  _close = category_row->make_child<Button>("X");
  _close->set_name("CloseButton");
  _close->set_auto_translate(false);
  _set_tab_row = _entries_column->make_child<HBoxContainer>();
  _set_tab_row->set_name("SetTabRow");
  _set_tab_row->add_theme_constant_override("separation", 2);
  _entry_panel = _entries_column->make_child<PanelContainer>();
  _entry_panel->set_name("EntryPanel");
  _entry_panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel_light.png", 4));
  _scroll = _entry_panel->make_child<ScrollContainer>();
  _scroll->set_name("Scroll");
  _scroll->set_horizontal_scroll_mode(ScrollContainer::ScrollMode::DISABLED);
  _grid_margin = _scroll->make_child<MarginContainer>();
  _grid_margin->set_name("Margin");
  _grid_margin->set_h_size_flags(SIZE_EXPAND_FILL);
  // Named after construction: a text handed to the constructor would pick
  // the flow's inherited bool (vertical) one.
  _grid = _grid_margin->make_child<HFlowContainer>();
  _grid->set_name("DexEntryContainer");
  _grid->set_mouse_filter(MouseFilter::PASS);
  _achievements = _entries_column->make_child<HBoxContainer>();
  _achievements->set_name("AchievementContainer");
  _achievements->set_alignment(BoxAlignment::CENTER);
  _achievements->add_theme_constant_override("separation", 12);
  for (size_t i = 0; i < 3; ++i) {
    auto* tally = _achievements->make_child<Control>();
    tally->set_name(TALLY_NAMES[i]);
    tally->set_custom_minimum_size({TALLY_WIDTH, TALLY_HEIGHT});
    auto* toggle = tally->make_child<TextureButton>();
    toggle->set_name("DescriptionButton");
    toggle->set_texture_normal(TALLY_TEXTURES[i]);
    toggle->set_ignore_texture_size(true);
    // The icon is a square of the tally's height, 16 by 16, whatever the texture measures. The
    // count starts 4 further right, at 20, and gets the remaining 70 of the 90.
    toggle->set_rect({{0, 0}, {TALLY_HEIGHT, TALLY_HEIGHT}});
    auto* count = tally->make_child<Label>();
    count->set_name("CountLabel");
    count->set_auto_translate(false);
    count->set_vertical_alignment(VAlign::CENTER);
    count->set_rect({{TALLY_HEIGHT + 4, 0}, {TALLY_WIDTH - TALLY_HEIGHT - 4, TALLY_HEIGHT}});
    count->set_mouse_filter(MouseFilter::IGNORE);
    auto* box = tally->make_child<PanelContainer>();
    box->set_name("DescriptionContainer");
    box->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/tooltip.png", 6));
    box->set_z_index(4);
    box->set_mouse_filter(MouseFilter::IGNORE);
    auto* text = box->make_child<RichTextLabel>();
    text->set_name("Text");
    text->set_autowrap(true);
    text->set_fit_content(true);
    // 208 wide, 12 less than the box that toggle_description lays out around it.
    text->set_custom_minimum_size({DESCRIPTION_WIDTH - 12, 0});
    text->set_mouse_filter(MouseFilter::IGNORE);
    // Written already translated, with the marks' names filled in.
    text->set_auto_translate(false);
    _tallies[i] = tally;
    _tally_buttons[i] = toggle;
    _tally_labels[i] = count;
    _descriptions[i] = box;
    _description_texts[i] = text;
  }

  // The overlay layer over everything: the popups, the glyphs and the ring.
  _overlay = make_child<Control>();
  _overlay->set_name("OverlayLayer");
  _overlay->set_mouse_filter(MouseFilter::IGNORE);
  // Above the tally descriptions, which use 4, so an open popup is not covered by one of them.
  _overlay->set_z_index(10);
  _x_glyph = _overlay->make_child<ImageRect>("LevelHotkeyIcon");
  _y_glyph = _overlay->make_child<ImageRect>("ShinyHotkeyIcon");
  for (ImageRect* glyph : {_x_glyph, _y_glyph}) {
    glyph->set_expand(true);
    glyph->set_size({14, 14});
    glyph->set_mouse_filter(MouseFilter::IGNORE);
    glyph->set_visible(false);
  }
  _ring = _overlay->make_child<MenuSelector>("HudSelector");
  _ring->hide_selector();
  _filter_popup = _overlay->make_child<DexFilterPopup>();
  _inspect = _overlay->make_child<MonsterInspectPopup>("MonsterInspectPopup");
  _hint = _overlay->make_child<InspectHintPrompt>();
  _hint->set_name("InspectHintPrompt");

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  // Fades from transparent to opaque within the first 0.12 of a clip that is 0.18 long.
  auto show = make_animation(0.18);
  Track& fade = show->add_value_track(".", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  add_key(fade, 0.12, Color{1, 1, 1, 1});
  _player->add_animation("show", show);
}

void DexUI::on_enter_tree() {
  PanelContainer::on_enter_tree();
  set_process(true);
  // Connections in this set are made once and survive leaving the tree. A second set would run
  // each handler twice, so every signal that belongs to the dex's whole life goes into the other
  // branch.
  if (_connections.size() > 0) {
    // Entered again (moved between parents): the wiring below is kept.
  } else {
    // The callbacks test this reference before they use it, because a signal of a longer-lived
    // service can outlast the screen.
    NodeRef<DexUI> self(this);
    // 1. The column's size refits the scroll area; the close button asks to close.
    _connections.add(_entries_column->minimum_size_changed.connect([self] {
      if (self) self->fit_scroll();
    }));
    _connections.add(_close->pressed.connect([self] {
      if (self) self->close_requested.emit();
    }));
    // 2. The categories: one always pressed.
    _category_tabs[0]->set_pressed_no_signal(true);
    _connections.add(_category_group->pressed.connect([self](BaseButton* b) {
      if (self) self->on_category_pressed(b);
    }));
    // 3. The set tabs.
    build_set_tabs();
    _connections.add(_set_group->pressed.connect([self](BaseButton* b) {
      if (self) self->on_set_tab_pressed(b);
    }));
    // 4.
    _entry_panel->set_v_size_flags(SIZE_EXPAND_FILL);
    _entries_column->set_h_size_flags(SIZE_EXPAND_FILL);
    // 5. The tally descriptions.
    for (size_t i = 0; i < 3; ++i) {
      _descriptions[i]->set_visible(false);
      const int index = static_cast<int>(i);
      _connections.add(_tally_buttons[i]->pressed.connect([self, index] {
        if (self) self->toggle_description(index);
      }));
    }
    write_descriptions();
    // 6. Focus and the filter buttons.
    for (Control* c :
         {static_cast<Control*>(_close), static_cast<Control*>(_filter_set), static_cast<Control*>(_filter_clear)})
      c->set_focus_mode(FocusMode::ALL);
    for (BaseButton* b : _tally_buttons) b->set_focus_mode(FocusMode::ALL);
    _connections.add(_filter_set->pressed.connect([self] {
      if (self) self->open_filter();
    }));
    _connections.add(_filter_clear->pressed.connect([self] {
      if (self) self->clear_filter();
    }));
    // 7. The grid rewires its focus after each layout pass.
    _connections.add(_grid->sort_children.connect([self] {
      // Layout passes caused by a running relist are skipped, because list_current wires the focus
      // itself when it is done.
      if (self && !self->_relisting) self->wire_focus();
    }));
    // 8. The popups.
    _connections.add(_inspect->close_requested.connect([self] {
      if (self) self->on_inspect_closed();
    }));
    _connections.add(_filter_popup->close_requested.connect([self] {
      if (self) self->on_filter_close_requested();
    }));
    _connections.add(_filter_popup->filter_changed.connect([self](DexFilter f) {
      if (self) self->on_filter_changed(f);
    }));
    // Asked by the hint before it appears: none while the inspect popup is open or once the dex is
    // gone.
    _hint->block_check = [self] { return !self || self->_inspect->is_open(); };
    // 9. The preview shows list prices; on touch a tap on it inspects.
    _preview->show_base_cost = true;
    // The mode is read when the wiring is made, so the tap connection exists only if touch was in
    // use at that moment.
    if (touch_mode()) {
      _preview->enable_tap_to_inspect();
      _connections.add(_preview->tapped.connect([self](CardData) {
        if (self) self->request_inspect();
      }));
    }
    // Rewrites the texts that were composed in code and therefore do not translate themselves. The
    // stats follow only if a trainer has been selected before, as their id is otherwise empty.
    _connections.add(Translation::instance().locale_changed.connect([self](const std::string&) {
      if (!self) return;
      self->refresh_filter_chrome();
      self->write_descriptions();
      if (!self->_last_stats_trainer_id.empty()) self->write_stats(self->_last_stats_trainer_id);
    }));
    // Another profile (a re-read adopted from the backend, another account signed in) lists again.
    auto relist = [self] {
      // Before populate there is no listing to renew, so a profile change is ignored until then.
      if (self && self->_populated) self->list_current();
    };
    if (UserServices* users = registered_users()) _connections.add(users->profile_adopted.connect(relist));
    if (AuthServices* auth = services().find<AuthServices>())
      _connections.add(auth->session_identity_changed.connect(relist));
    // A sound that was assigned beforehand is kept; the default is loaded only into an empty slot.
    if (AudioManager* audio = AudioManager::find(); audio && !level_cycle_sfx)
      level_cycle_sfx = audio->sound_effect("audio/sfx/ui_press.json");
    apply_input_layout();
    update_chrome();
    // Populated before it entered a tree: the set tabs only now exist.
    if (_populated) list_current();
  }
  // Unlike the wiring above, the input handler and the device listener are made at every entry,
  // since on_exit_tree drops them. That pairing is also why they can capture this directly.
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  if (InputManager* input = InputManager::find())
    _input_kind = input->changed.connect([this](bool controller) {
      // Hides the ring as soon as the pad is put down, without waiting for the next process call.
      if (!controller) _ring->hide_selector();
      refresh_glyphs();
    });
}

void DexUI::on_exit_tree() {
  // Empty values give up the two handles that the next on_enter_tree creates again, so the dex
  // takes no input while it is outside a tree.
  _input_handler = {};
  _input_kind = {};
  PanelContainer::on_exit_tree();
}

// ---- Set tabs ----

void DexUI::build_set_tabs() {
  for (Button* tab : _set_tabs) {
    // A tab leaves its group before it leaves the row, so the group is not left holding it. The
    // removed child is not kept, unlike in clear_grid, and goes at once.
    tab->set_button_group(nullptr);
    _set_tab_row->remove_child(tab);
  }
  _set_tabs.clear();
  std::vector<std::pair<std::string, std::string>> tabs;  // id, label key
  if (const GameDatabase* db = GameDatabase::find())
    for (const SetRef& set : dex_set_tabs(*db)) tabs.emplace_back(set->id, set->name_key);
  // Added last and even without a database, so at least one tab exists and dex_first_set always
  // finds an answer here.
  tabs.emplace_back(std::string(GameDatabase::DEX_UNKNOWN_SET_ID), UNKNOWN_SET_KEY);
  std::vector<std::string> ids;
  for (const auto& [id, key] : tabs) {
    Button* tab = tab_button(*_set_tab_row, "SetTab_" + id, key);
    tab->set_meta(SET_ID_META, id);
    tab->set_button_group(_set_group);
    tab->add_theme_font_size_override("font_size", 9);
    _set_tabs.push_back(tab);
    ids.push_back(id);
  }
  // Sizes the tabs just made, which the earlier layout calls could not know.
  apply_input_layout();
  std::optional<std::string> run_set;
  // The run's set counts only while the run manager holds run data; otherwise the optional stays
  // empty and the stored preference is tried.
  if (const RunManager* rm = RunManager::find())
    if (rm->data()) run_set = rm->data()->active_set_id;
  const SettingsManager* settings = SettingsManager::find();
  _set_id = dex_first_set(ids, run_set, settings ? settings->get_last_set_id_pref() : std::string("starter"));
  // Set without a signal, so the choice does not start a listing; on_enter_tree lists afterwards
  // if the dex is already populated.
  for (size_t i = 0; i < _set_tabs.size(); ++i) _set_tabs[i]->set_pressed_no_signal(ids[i] == _set_id);
}

void DexUI::on_set_tab_pressed(BaseButton* button) {
  if (button == nullptr) return;
  const std::string id = to_str(button->get_meta(SET_ID_META));
  // A press on the tab already shown changes nothing and keeps the filter.
  if (id == _set_id) return;
  _set_id = id;
  // The old filter value may not occur in the new set, which could leave the grid empty, so each
  // set starts unfiltered.
  _filter = DexFilter::none();
  list_current();
}

void DexUI::on_category_pressed(BaseButton* button) {
  for (size_t i = 0; i < 4; ++i)
    if (_category_tabs[i] == button) switch_category(static_cast<Category>(i));
}

void DexUI::switch_category(Category category) {
  Button* tab = _category_tabs[static_cast<size_t>(category)];
  // Serves a pressed tab as well as calls from code such as cycle_tabs and show_trainer. The
  // buttons are set without signals, so the group's handler is not entered again from here.
  if (!tab->is_pressed()) tab->set_pressed_no_signal(true);
  for (Button* other : _category_tabs)
    if (other != tab) other->set_pressed_no_signal(false);
  // Comes after the buttons are put right, so a repeated press leaves the current tab pressed but
  // does not list again.
  if (category == _category) return;
  _category = category;
  _filter = DexFilter::none();
  list_current();
}

void DexUI::cycle_tabs(int direction) {
  const int n = 4;
  const int at = static_cast<int>(_category);
  // The remainder of a negative number is negative in C++, hence the added n: from 0 with
  // direction -1 the steps give -1, 3 and 3, and from 3 with direction 1 the result is 0.
  const int next = ((at + direction) % n + n) % n;
  switch_category(static_cast<Category>(next));
  play_cycle_sound();
}

void DexUI::play_cycle_sound() {
  if (level_cycle_sfx)
    if (AudioManager* audio = AudioManager::find()) audio->play(level_cycle_sfx);
}

// ---- Listing ----

void DexUI::populate() {
  // The flag opens the gate in list_current_unfitted. Called outside a tree, the listing is made
  // at once and again on entry, when the set tabs exist.
  _populated = true;
  list_current();
}

void DexUI::list_current() {
  // Every entry added (and every chrome constant set) changes the column's
  // minimum size, and each refit would lay the grid out and wire its focus
  // again: done once, when the listing stands.
  _relisting = true;
  list_current_unfitted();
  // Has to be cleared before the next line, because fit_scroll returns immediately while it is
  // set.
  _relisting = false;
  fit_scroll();
  wire_focus();
}

void DexUI::list_current_unfitted() {
  // Layout and chrome are brought up to date even when nothing is listed yet, so the screen
  // matches its category before populate.
  apply_input_layout();
  update_chrome();
  if (!_populated) return;
  // Without a database each category lists nothing, which ends in clear_selection rather than in a
  // failure.
  const GameDatabase* db = GameDatabase::find();
  switch (_category) {
    case Category::KELVARI:
      list_records(db ? dex_species_listing(*db, _set_id) : std::vector<DexRecord>{});
      break;
    case Category::TRINKET:
      list_records(db ? dex_trinket_listing(*db) : std::vector<DexRecord>{});
      break;
    case Category::ITEM:
      list_records(db ? dex_item_listing(*db) : std::vector<DexRecord>{});
      break;
    case Category::TRAINER:
      list_trainers();
      break;
  }
  for (DexEntryBase* entry : entries()) entry->set_focus_mode(FocusMode::ALL);
  // The raised counter marks this listing as the newest, so an after_frame still waiting for an
  // earlier one gives up. Whether the focus may move is decided now, not a frame later.
  after_frame(++_listing, controller_in_use() && is_visible_in_tree()).detach();
}

void DexUI::clear_grid() {
  _selected = nullptr;
  // A copy of the list, since remove_child changes the grid's children during the loop.
  const std::vector<Node*> children = _grid->children();
  // Released at the next frame: a handler of one of them may still be running.
  for (Node* child : children) _released.push_back(_grid->remove_child(child));
}

void DexUI::list_records(std::vector<DexRecord> listing) {
  clear_grid();
  // Counted from the full listing before the filter is applied, so the tallies stand for the whole
  // set whatever the grid shows.
  if (_category == Category::KELVARI) refresh_tallies(listing);
  // Stays unfiltered, because open_filter derives its options from it; from the filtered records
  // one could not switch directly to another type.
  _filter_source = std::move(listing);
  const std::vector<DexRecord> shown = apply_dex_filter(_filter, _filter_source);
  NodeRef<DexUI> self(this);
  DexEntryBase* first = nullptr;
  for (const DexRecord& record : shown) {
    auto* entry = _grid->make_child<DexEntry>();
    entry->set_name("Entry_" + dex_record_id(record));
    if (const auto* s = std::get_if<SpeciesRef>(&record))
      entry->update_monster(*s);
    else if (const auto* t = std::get_if<TrinketRef>(&record))
      entry->update_trinket(*t);
    else if (const auto* item = std::get_if<ItemRef>(&record))
      entry->update_item(*item);
    connect_entry(*entry);
    entry->inspect_requested.connect([self](DexEntry* e) {
      if (!self) return;
      // Selecting comes first: request_inspect takes its species from the selection, not from the
      // entry.
      self->select_entry(e);
      self->request_inspect();
    });
    if (first == nullptr) first = entry;
  }
  select_first(first);
}

void DexUI::list_trainers() {
  clear_grid();
  // Trainers are not filtered, and without this the records of the previous category would remain
  // as the filter's source.
  _filter_source.clear();
  const GameDatabase* db = GameDatabase::find();
  DexEntryBase* first = nullptr;
  for (const TrainerRef& trainer : db ? dex_trainer_listing(*db) : std::vector<TrainerRef>{}) {
    auto* entry = _grid->make_child<TrainerDexEntry>();
    // Read without a check, because dex_trainer_listing leaves out null trainers.
    entry->set_name("Trainer_" + trainer->id);
    entry->update_trainer(trainer);
    connect_entry(*entry);
    if (first == nullptr) first = entry;
  }
  select_first(first);
}

void DexUI::connect_entry(DexEntryBase& entry) {
  NodeRef<DexUI> self(this);
  entry.entry_hovered.connect([self](DexEntryBase* e) {
    if (self) self->select_entry(e);
  });
  // The pad's focus brings the entry into view; the pointer scrolls by itself.
  DexEntryBase* at = &entry;
  entry.focus_entered.connect([self, at] {
    if (self && controller_in_use()) self->_scroll->ensure_control_visible(at);
  });
}

void DexUI::select_first(DexEntryBase* first) {
  // With an empty grid the selection is cleared, so neither the hint nor an inspect request can
  // refer to an entry that is gone.
  if (first != nullptr)
    select_entry(first);
  else
    clear_selection();
}

std::vector<DexEntryBase*> DexUI::entries() const {
  std::vector<DexEntryBase*> out;
  for (Node* child : _grid->children())
    if (auto* e = node_cast<DexEntryBase>(child)) out.push_back(e);
  return out;
}

DexEntryBase* DexUI::selected_entry() const { return _selected.get(); }

std::vector<Control*> DexUI::visible_entries() const {
  std::vector<Control*> out;
  for (DexEntryBase* e : entries())
    if (e->is_visible_in_tree()) out.push_back(e);
  return out;
}

// Finishes a listing after one frame, when the entries have been laid out. The focus is wired
// again because rows_from_positions groups them by where they stand.
Task<> DexUI::after_frame(uint64_t listing, bool move_focus) {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  // Outside a tree there is no frame to wait for; entering it lists again if the dex is populated.
  if (t == nullptr) co_return;
  co_await wait_frames(*t, 1);
  // If listings 4 and 5 start within one frame, the call for 4 ends here and only 5 moves the
  // focus.
  if (listing != _listing) co_return;
  _released.clear();
  wire_focus();
  if (move_focus) focus_into_grid();
  // With the pad the scroll normally follows the focus. If show_trainer's request is still open,
  // or no pad is in use, the selected entry is brought into view here instead.
  if (_focus_selected_once || !controller_in_use())
    if (DexEntryBase* selected = _selected.get()) _scroll->ensure_control_visible(selected);
}

// ---- Selection and preview ----

void DexUI::select_entry(DexEntryBase* entry) {
  if (entry == nullptr) return;
  // Null for a trainer entry, which therefore counts as neither obscured nor inspectable.
  const auto* card = node_cast<DexEntry>(entry);
  const bool obscured = card != nullptr && card->is_obscured();
  const bool inspectable = card != nullptr && dex_record_species(card->data()) != nullptr && !obscured;
  // Set before the early return, so hovering the entry that is already selected gives the hint its
  // target back.
  _hint->set_target(inspectable ? entry : nullptr);
  if (entry == _selected.get()) return;
  if (DexEntryBase* old = _selected.get()) old->set_selected(false);
  _selected = entry;
  entry->set_selected(true);
  if (controller_in_use()) _scroll->ensure_control_visible(entry);
  // Must be set before show_preview, which passes it on to the preview card.
  _selected_obscured = obscured;
  // Cleared first, so a trinket, item or trainer does not leave the species of the previous entry
  // behind for request_inspect.
  _selected_species = nullptr;
  if (card != nullptr) {
    if (const auto* s = std::get_if<SpeciesRef>(&card->data())) _selected_species = *s;
    show_preview(card->data());
  } else if (const auto* trainer_entry = node_cast<TrainerDexEntry>(entry)) {
    _trainer->refresh(trainer_entry->get_trainer(), false);
    if (trainer_entry->get_trainer()) write_stats(trainer_entry->get_trainer()->id);
  }
}

void DexUI::clear_selection() {
  _selected = nullptr;
  // Dropped together with the entry, because request_inspect looks only at these fields and not at
  // the grid.
  _selected_species = nullptr;
  _selected_obscured = false;
  _hint->clear_target();
}

// Works out how large the preview may grow: the panel's inner size less what everything else
// needs. The preview's own size cancels out. With an inner height of 340 and a left column needing
// 300, of which the preview takes 180, the rest is 120 and the budget 220. Never below zero.
Vec2 DexUI::preview_budget() const {
  Vec2 inner = custom_minimum_size();
  if (auto style = get_theme_stylebox("panel")) inner = inner - style->minimum_size();
  const double rest_width = _main_row->combined_minimum_size().x - _left->combined_minimum_size().x;
  const double rest_height = _left->combined_minimum_size().y - _preview->combined_minimum_size().y;
  return {std::max(0.0, inner.x - rest_width), std::max(0.0, inner.y - rest_height)};
}

void DexUI::show_preview(const DexRecord& record) {
  // The limit goes in before refresh, and is computed anew each time because the chrome around the
  // card changes with category and input mode.
  _preview->max_size = preview_budget();
  CardData data;
  if (const auto* s = std::get_if<SpeciesRef>(&record)) {
    // Built by the same two calls as in request_inspect, so the card and the inspect popup
    // describe the creature in the same state.
    MonsterRef creature = MonsterInstance::create(*s, false);
    creature->level_up(1);
    data = CardData(creature);
  } else if (const auto* t = std::get_if<TrinketRef>(&record)) {
    data = CardData(*t);
  } else if (const auto* item = std::get_if<ItemRef>(&record)) {
    data = CardData(*item);
  }
  _preview->refresh(data, "", _selected_obscured);
}

void DexUI::write_stats(const std::string& trainer_id) {
  // Remembered so that a change of language can write the same trainer's lines again.
  _last_stats_trainer_id = trainer_id;
  const UserServices* users = registered_users();
  auto line = [](const char* key, int count) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%s - %d", tr(key).c_str(), count);
    return std::string(buffer);
  };
  // Without user services both counts read 0.
  _runs_won->set_text(line("ui.runs_won", users ? users->trainer_runs_won(trainer_id) : 0));
  _runs_played->set_text(line("ui.runs_played", users ? users->trainer_runs_played(trainer_id) : 0));
}

bool DexUI::show_trainer(const std::string& trainer_id) {
  // Before populate the grid is empty, so there is no trainer to find.
  if (!_populated) return false;
  // Lists the trainers only if another category was shown. If the id is not found the trainer
  // category stays open and the answer is false.
  switch_category(Category::TRAINER);
  for (DexEntryBase* entry : entries()) {
    const auto* t = node_cast<TrainerDexEntry>(entry);
    if (t == nullptr || !t->get_trainer() || t->get_trainer()->id != trainer_id) continue;
    select_entry(entry);
    // Read a frame later by focus_into_grid, which then focuses this trainer instead of the first
    // entry.
    _focus_selected_once = true;
    return true;
  }
  return false;
}

// ---- Inspect ----

void DexUI::request_inspect() {
  if (_inspect->is_open()) return;
  // The filter popup closes even when the checks below turn the request down, as they do for a
  // trinket or an obscured species.
  if (_filter_popup->is_open()) _filter_popup->close();
  if (_category != Category::KELVARI || !_selected_species || _selected_obscured) return;
  // Placed after all checks, so the hint counts as learned only when the popup really opens.
  _hint->mark_learned();
  MonsterRef creature = MonsterInstance::create(_selected_species, false);
  creature->level_up(1);
  _inspect->open(creature);
}

void DexUI::on_inspect_closed() {
  // The pad needs a focus to go on from, so it returns to the entry that was inspected; a pointer
  // does not.
  if (controller_in_use())
    if (DexEntryBase* selected = _selected.get()) selected->grab_focus();
}

// ---- Tallies and their descriptions ----

void DexUI::refresh_tallies(const std::vector<DexRecord>& listing) {
  // Each label shows its own earned count against the one total, the number of species listed.
  const DexTallies t = dex_tallies(listing, GameDatabase::find(), registered_users());
  _tally_labels[0]->set_text(dex_tally_text(t.trophies, t.total));
  _tally_labels[1]->set_text(dex_tally_text(t.medals, t.total));
  _tally_labels[2]->set_text(dex_tally_text(t.stars, t.total));
}

void DexUI::toggle_description(int index) {
  // Read before hide_descriptions, which would wipe the answer. A second press on the same icon
  // thus only closes, while a press on another one swaps the boxes.
  const bool was_shown = _descriptions[static_cast<size_t>(index)]->visible();
  hide_descriptions();
  if (was_shown) return;
  PanelContainer* box = _descriptions[static_cast<size_t>(index)];
  box->set_visible(true);
  const Vec2 size = box->combined_minimum_size();
  // Placed above its tally with a gap of 4: a box 40 high gets the y position -44.
  box->set_rect({{0, -size.y - 4}, {DESCRIPTION_WIDTH, size.y}});
}

void DexUI::hide_descriptions() {
  for (PanelContainer* box : _descriptions) box->set_visible(false);
}

void DexUI::write_descriptions() {
  Dict args = Dict::object();
  args["monster"] = Glossary::get_term(Term::KELVARI);
  args["trophy"] = key_colored(tr(MARK_KEYS[0]));
  args["medal"] = key_colored(tr(MARK_KEYS[1]));
  args["star"] = key_colored(tr(MARK_KEYS[2]));
  // The same level 3 whose mark dex_tallies counts as a medal.
  args["level"] = key_colored("3");
  args["shiny"] = Glossary::get_shiny_text();
  // One argument set serves all three texts.
  for (size_t i = 0; i < 3; ++i) _description_texts[i]->set_text(tr(DESCRIPTION_KEYS[i], args));
}

// ---- Filter ----

void DexUI::open_filter() {
  // The trainer category has no filter, so the pad's shortcut does nothing there.
  if (_filter_popup->is_open() || _category == Category::TRAINER) return;
  // The popups exclude each other, as in request_inspect.
  if (_inspect->is_open()) _inspect->close();
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  // The last argument lets type 'all' be widened to the database's types, while only the creature
  // category offers types at all.
  const DexFilterOptions options =
      dex_filter_options(_filter_source, _category == Category::KELVARI, GameDatabase::find());
  _filter_popup->open(options.types, options.tiers, _filter);
}

void DexUI::set_filter(const DexFilter& filter) {
  // An equal filter would rebuild the same grid and lose the selection, so it ends here.
  if (filter == _filter) return;
  _filter = filter;
  refresh_filter_chrome();
  // An open popup is told of the new filter, so its marked option does not lag behind a change
  // made elsewhere.
  if (_filter_popup->is_open()) _filter_popup->sync_active(_filter);
  list_current();
}

void DexUI::on_filter_changed(const DexFilter& filter) {
  set_filter(filter);
  _filter_popup->close();
  // Focus rests on the filter button, one of the places focus_into_grid respects, so the listing
  // just started will not pull it into the grid a frame later.
  if (controller_in_use()) _filter_set->grab_focus();
}

void DexUI::on_filter_close_requested() {
  _filter_popup->close();
  if (controller_in_use()) _filter_set->grab_focus();
}

void DexUI::refresh_filter_chrome() {
  _filter_clear->set_disabled(_filter.kind == DexFilterKind::NONE);
  // Also the text that remains if the filter's type id is unknown to the database.
  std::string value = tr("ui.dex.filter.none");
  if (_filter.kind == DexFilterKind::TYPE) {
    const GameDatabase* db = GameDatabase::find();
    if (const TypeRef type = db ? db->get_type_by_id(_filter.type_id) : nullptr) value = type->name();
  } else if (_filter.kind == DexFilterKind::RARITY) {
    value = Glossary::get_rarity_text(_filter.tier, false);
  }
  _filter_label->set_text(tr("ui.dex.filter.button", Dict{{"value", value}}));
  refresh_glyphs();
}

// ---- Chrome, sizes and the scroll fit ----

void DexUI::update_chrome() {
  const bool creatures = _category == Category::KELVARI;
  const bool trainers = _category == Category::TRAINER;
  _achievements->set_visible(creatures);
  _set_tab_row->set_visible(creatures);
  // Hides the row and not the panel around it, so the left column keeps that space in the trainer
  // category.
  _filter_row->set_visible(!trainers);
  _preview->set_visible(!trainers);
  _trainer->set_visible(trainers);
  // Set only when they change: each override refreshes the theme of every entry.
  auto set_constant = [](Control& c, const char* name, int value) {
    if (c.get_theme_constant(name) != value) c.add_theme_constant_override(name, value);
  };
  set_constant(*_grid, "h_separation", trainers ? 10 : 6);
  set_constant(*_grid, "v_separation", trainers ? 10 : 6);
  const int margin = trainers ? 2 : 4;
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    set_constant(*_grid_margin, side, margin);
  // The tally row is hidden with the other categories, so a description left open would otherwise
  // reappear with it.
  if (!creatures) hide_descriptions();
  refresh_filter_chrome();
}

void DexUI::apply_input_layout() {
  const bool touch = touch_mode();
  const double tab_height = touch ? TOUCH_TAB_HEIGHT : DESKTOP_TAB_HEIGHT;
  for (Button* tab : _category_tabs) tab->set_custom_minimum_size({TAB_WIDTH, tab_height});
  _close->set_custom_minimum_size(touch ? Vec2{TOUCH_TAB_HEIGHT, TOUCH_TAB_HEIGHT} : Vec2{0, DESKTOP_TAB_HEIGHT});
  for (Button* tab : _set_tabs)
    tab->set_custom_minimum_size({SET_TAB_WIDTH, touch ? TOUCH_SET_TAB_HEIGHT : DESKTOP_SET_TAB_HEIGHT});
  const double button_height = touch ? TOUCH_FILTER_BUTTON_HEIGHT : DESKTOP_FILTER_BUTTON_HEIGHT;
  _filter_set->set_custom_minimum_size({0, button_height});
  _filter_clear->set_custom_minimum_size({0, button_height});
  // On touch the taller buttons set the panel's height themselves. In the trainer category the
  // buttons are hidden, so the fixed height applies in both modes.
  _filter_panel->set_custom_minimum_size(
      {0, touch && _category != Category::TRAINER ? 0.0 : DESKTOP_FILTER_PANEL_HEIGHT});
  // Tab heights are part of the chrome above the grid, so the scroll area is fitted again; during
  // a relist the call does nothing.
  fit_scroll();
}

// Gives the scroll area what the chrome leaves, in whole pixels: 300 less 100.5 gives 199, unless
// the upper limit is lower. Chrome taller than the panel gives 0 rather than a negative height.
double DexUI::scroll_fit(double inner_height, double chrome_height) {
  return std::clamp(std::floor(inner_height - chrome_height), 0.0, DESKTOP_SCROLL_MIN_HEIGHT);
}

void DexUI::fit_scroll() {
  if (_relisting) return;
  double inner = custom_minimum_size().y;
  if (auto style = get_theme_stylebox("panel")) inner -= style->minimum_size().y;
  // Subtracting the scroll area's own minimum makes the result independent of the height it has
  // now.
  const double chrome = _entries_column->combined_minimum_size().y - _scroll->combined_minimum_size().y;
  const double fitted = scroll_fit(inner, chrome);
  // Setting the size changes the column's minimum, and that signal calls fit_scroll again.
  // Skipping differences up to 0.01 ends the round trip once the height has settled.
  if (std::abs(_scroll->custom_minimum_size().y - fitted) > 0.01) _scroll->set_custom_minimum_size({0, fitted});
}

// ---- Showing and hiding ----

void DexUI::play_show_animation() {
  set_visible(true);
  _player->play_from_start("show");
  refresh_glyphs();
  // A listing made while the dex was hidden does not move the focus, so showing it has to. The new
  // counter value also retires any after_frame still waiting.
  if (controller_in_use()) after_frame(++_listing, true).detach();
}

void DexUI::on_visibility_changed() {
  PanelContainer::on_visibility_changed();
  // The rest is for hiding only: everything that floats over the panel is put away, so the next
  // showing starts without leftovers.
  if (visible()) return;
  if (_inspect->is_open()) _inspect->close();
  if (_filter_popup->is_open()) _filter_popup->close();
  hide_descriptions();
  clear_filter();
  _ring->hide_selector();
}

// ---- Input ----

bool DexUI::handle_input(const InputEvent& event) {
  // An open popup gets the input to itself, and a hidden dex takes none. Returning true below
  // marks an event as used, false leaves it to others.
  if (!is_visible_in_tree() || _inspect->is_open() || _filter_popup->is_open()) return false;
  const ActionMap& actions = gui()->actions();
  const bool controller = controller_in_use();
  if (controller && actions.is_action_pressed(event, InputManager::CONFIRM_ACTION)) {
    Control* focused = gui()->focus_owner();
    // Only a record entry takes confirm here, even if request_inspect then declines it. With a
    // tab, button or trainer focused the event goes on to the checks below.
    if (node_cast<DexEntry>(focused) != nullptr) {
      request_inspect();
      return true;
    }
  }
  const bool cancel = actions.is_action_pressed(event, InputManager::CANCEL_ACTION);
  // With the pad, cancel works in two steps: the first press closes an open description, the next
  // one closes the dex.
  if (controller && cancel &&
      std::any_of(_descriptions.begin(), _descriptions.end(), [](const Control* d) { return d->visible(); })) {
    hide_descriptions();
    return true;
  }
  if (cancel) {
    close_requested.emit();
    return true;
  }
  // Everything below concerns a pad button going down; other events leave here unhandled.
  if (event.type != InputEventType::PAD_BUTTON || !event.pressed) return false;
  if (controller && event.button == static_cast<int>(PadButton::LEFT_SHOULDER)) {
    cycle_tabs(-1);
    return true;
  }
  if (controller && event.button == static_cast<int>(PadButton::RIGHT_SHOULDER)) {
    cycle_tabs(1);
    return true;
  }
  const InputManager* input = InputManager::find();
  // The input manager decides which button counts as X or Y, so the shortcuts agree with the
  // glyphs drawn by refresh_glyphs.
  if (input && input->is_face_button_pressed(event, InputManager::FaceButton::X)) {
    open_filter();
    return true;
  }
  if (input && input->is_face_button_pressed(event, InputManager::FaceButton::Y)) {
    clear_filter();
    return true;
  }
  return false;
}

// ---- Focus ----

Button* DexUI::active_category_tab() const {
  Button* first = nullptr;
  for (Button* tab : _category_tabs) {
    if (!tab->visible()) continue;
    if (first == nullptr) first = tab;
    if (tab->is_pressed()) return tab;
  }
  return first;
}

// Where up leads from the top row of the grid: the pressed set tab, or the first one if none is
// pressed, and the category tab when no set tabs are shown.
Control* DexUI::grid_up_target() const {
  if (_set_tab_row->visible() && !_set_tabs.empty()) {
    for (Button* tab : _set_tabs)
      if (tab->is_pressed()) return tab;
    return _set_tabs.front();
  }
  return active_category_tab();
}

std::vector<BaseButton*> DexUI::shown_tallies() const {
  std::vector<BaseButton*> out;
  // With the row hidden the list is empty, and the bottom row of the grid then has nowhere further
  // down to go.
  if (!_achievements->visible()) return out;
  for (BaseButton* b : _tally_buttons)
    if (b->is_visible_in_tree()) out.push_back(b);
  return out;
}

// Links every visible control to its neighbours for the pad. Each control is first given
// focus_stays, then the sides that lead somewhere are set, so the order of these calls matters.
// Run again after each layout, since the rows depend on the width.
void DexUI::wire_focus() {
  const std::vector<Control*> shown = visible_entries();
  const std::vector<BaseButton*> tallies = shown_tallies();
  const bool filter_shown = _filter_row->visible();
  Control* up_target = grid_up_target();
  // A missing target is replaced by the control itself, so pressing that way keeps the focus where
  // it is.
  auto or_self = [](Control& c, Control* target) -> Control& { return target ? *target : c; };
  if (!shown.empty()) {
    const auto rows = rows_from_positions(shown);
    // Rows can differ in length, so the column is limited to the row's last entry: down from
    // column 4 into a row of three lands on index 2. rows must hold no empty row for this.
    auto at = [](const std::vector<Control*>& row, size_t c) { return row[std::min(c, row.size() - 1)]; };
    // The middle tally: with three shown, 3 / 2 is 1, the medal.
    Control* below = tallies.empty() ? nullptr : tallies[tallies.size() / 2];
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        Control& e = *rows[r][c];
        focus_stays(e);
        if (c > 0)
          focus_to(e, SIDE_LEFT, *rows[r][c - 1]);
        else if (filter_shown)
          focus_to(e, SIDE_LEFT, *_filter_clear);
        if (c + 1 < rows[r].size()) focus_to(e, SIDE_RIGHT, *rows[r][c + 1]);
        focus_to(e, SIDE_TOP, r > 0 ? *at(rows[r - 1], c) : or_self(e, up_target));
        focus_to(e, SIDE_BOTTOM, r + 1 < rows.size() ? *at(rows[r + 1], c) : or_self(e, below));
      }
  }
  // The chrome.
  Control* first_entry = shown.empty() ? nullptr : shown.front();
  Control* last_entry = shown.empty() ? nullptr : shown.back();
  Button* active = active_category_tab();
  std::vector<Button*> tabs;
  for (Button* tab : _category_tabs)
    if (tab->visible()) tabs.push_back(tab);
  const bool set_row = _set_tab_row->visible() && !_set_tabs.empty();
  // Down from the categories goes through the set tabs when they are shown, otherwise straight to
  // the first entry.
  Control* tabs_down = set_row ? grid_up_target() : first_entry;
  const bool close_focusable = _close->is_visible_in_tree() && _close->focus_mode() != FocusMode::NONE;
  for (size_t i = 0; i < tabs.size(); ++i) {
    Button& tab = *tabs[i];
    focus_stays(tab);
    if (i > 0) focus_to(tab, SIDE_LEFT, *tabs[i - 1]);
    if (i + 1 < tabs.size())
      focus_to(tab, SIDE_RIGHT, *tabs[i + 1]);
    else if (close_focusable)
      focus_to(tab, SIDE_RIGHT, *_close);
    focus_to(tab, SIDE_BOTTOM, or_self(tab, tabs_down));
  }
  if (close_focusable) {
    focus_stays(*_close);
    if (!tabs.empty()) focus_to(*_close, SIDE_LEFT, *tabs.back());
    focus_to(*_close, SIDE_BOTTOM, or_self(*_close, tabs_down));
  }
  if (_set_tab_row->visible())
    for (size_t i = 0; i < _set_tabs.size(); ++i) {
      Button& tab = *_set_tabs[i];
      focus_stays(tab);
      if (i > 0) focus_to(tab, SIDE_LEFT, *_set_tabs[i - 1]);
      if (i + 1 < _set_tabs.size()) focus_to(tab, SIDE_RIGHT, *_set_tabs[i + 1]);
      // Set tabs sit between the two: up to the active category, down to the first entry.
      focus_to(tab, SIDE_TOP, or_self(tab, active));
      focus_to(tab, SIDE_BOTTOM, or_self(tab, first_entry));
    }
  if (filter_shown) {
    focus_stays(*_filter_set);
    // Right is the way from the filter column into the grid, the counterpart of the link from the
    // grid's left edge.
    focus_to(*_filter_set, SIDE_RIGHT, or_self(*_filter_set, first_entry));
    focus_to(*_filter_set, SIDE_TOP, or_self(*_filter_set, active));
    focus_to(*_filter_set, SIDE_BOTTOM, *_filter_clear);
    focus_stays(*_filter_clear);
    focus_to(*_filter_clear, SIDE_RIGHT, or_self(*_filter_clear, first_entry));
    focus_to(*_filter_clear, SIDE_TOP, *_filter_set);
  }
  for (size_t i = 0; i < tallies.size(); ++i) {
    BaseButton& tally = *tallies[i];
    focus_stays(tally);
    if (i > 0) focus_to(tally, SIDE_LEFT, *tallies[i - 1]);
    if (i + 1 < tallies.size()) focus_to(tally, SIDE_RIGHT, *tallies[i + 1]);
    // The tallies lie below the grid, so up returns to its last entry.
    focus_to(tally, SIDE_TOP, or_self(tally, last_entry));
  }
}

void DexUI::focus_into_grid() {
  if (!controller_in_use() || !is_visible_in_tree() || _filter_popup->is_open()) return;
  const Control* focused = gui() ? gui()->focus_owner() : nullptr;
  // A listing started from a filter button or a set tab leaves the focus there, so several values
  // can be tried in a row. Category tabs are not exempt: switching category moves into the grid.
  if (focused == _filter_set || focused == _filter_clear) return;
  for (const Button* tab : _set_tabs)
    if (focused == tab) return;
  const std::vector<Control*> shown = visible_entries();
  if (shown.empty()) {
    // Nothing listed: the pad still belongs to the dex, not to the screen behind it.
    if (!is_ancestor_of(focused)) _category_tabs[static_cast<size_t>(_category)]->grab_focus();
    return;
  }
  Control* target = shown.front();
  DexEntryBase* selected = _selected.get();
  // The selected entry is preferred once, after show_trainer; clearing the flag makes later
  // listings start at their first entry again.
  if (_focus_selected_once && selected && selected->is_visible_in_tree()) target = selected;
  _focus_selected_once = false;
  target->grab_focus();
}

// Tells process where the ring belongs. Entries are not included, as they show their own selected
// state.
bool DexUI::focus_in_chrome(const Control* focused) const {
  if (focused == nullptr) return false;
  if (focused == _close || focused == _filter_set || focused == _filter_clear) return true;
  for (const Button* tab : _category_tabs)
    if (focused == tab) return true;
  for (const Button* tab : _set_tabs)
    if (focused == tab) return true;
  // Taken from shown_tallies, so a tally in a hidden row does not count.
  for (const BaseButton* b : shown_tallies())
    if (focused == b) return true;
  return false;
}

void DexUI::refresh_glyphs() {
  const InputManager* input = InputManager::find();
  const bool gamepad = input && input->is_using_gamepad();
  // Implies that input is not null, which is what lets the loop below use it unchecked.
  const bool show =
      gamepad && is_visible_in_tree() && _filter_row->visible() && !_filter_popup->is_open() && !_inspect->is_open();
  const std::array<std::pair<ImageRect*, Button*>, 2> pairs = {std::pair{_x_glyph, _filter_set},
                                                               std::pair{_y_glyph, _filter_clear}};
  for (size_t i = 0; i < 2; ++i) {
    auto [glyph, button] = pairs[i];
    glyph->set_visible(show);
    if (!show) continue;
    glyph->set_texture(pad_glyph_texture(input->get_button_layout(), i == 0 ? PadGlyph::X : PadGlyph::Y));
    const Rect2 r = button->global_rect();
    const Vec2 origin = _overlay->global_position();
    const Vec2 g = glyph->size();
    // Right-aligned in the button with a gap of 2 and centred vertically: a button at x 10, 100
    // wide, puts a glyph 14 wide at 94. The overlay's origin is subtracted because the position is
    // relative to it.
    glyph->set_position({r.position.x + r.size.x - g.x - 2 - origin.x, r.position.y + (r.size.y - g.y) / 2 - origin.y});
  }
}

void DexUI::process(double) {
  // Entries a listing replaced: no handler of theirs runs any more.
  _released.clear();
  // Neither ring nor glyphs are drawn over a popup, on a hidden dex or without a pad. Checked
  // every frame, so no place that opens a popup has to hide them itself.
  if (_inspect->is_open() || _filter_popup->is_open() || !is_visible_in_tree() || !controller_in_use()) {
    _ring->hide_selector();
    _x_glyph->set_visible(false);
    _y_glyph->set_visible(false);
    return;
  }
  Control* focused = gui() ? gui()->focus_owner() : nullptr;
  if (focus_in_chrome(focused))
    _ring->follow(focused);
  else
    _ring->hide_selector();
  // Repeated each frame so the glyphs keep to their buttons when the layout moves.
  refresh_glyphs();
}

}  // namespace kelvari
