#pragma once
// DexUI: the collection screen. Every creature, trinket, item and trainer the
// player can meet, under four category tabs (creatures also by set tab), with
// a preview of the selected entry, the player's marks and their tallies, a
// type and rarity filter and the large inspect popup.
//
// Owners (the team overlay, trainer selection, the shop) make one, call
// `populate` once, keep it hidden, show it with `play_show_animation` and hide
// it again on `close_requested`: the dex never hides itself. The profile is
// read through the registered UserServices at every listing, and a profile
// adopted from the backend or a change of signed-in account lists again, so
// the dex never shows another account's marks.
//
// Mouse: hover selects, right-click inspects, the wheel scrolls. Touch: a tap
// selects, a tap on the preview inspects. Controller: the pad and sticks move
// along explicit neighbours, the shoulders cycle the tabs, A inspects, X opens
// and Y clears the filter, B closes (a shown tally description first).

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/presentation/dex/dex_listing.h"

namespace kelvari {

class DescriptionBox;
class DexEntry;
class DexEntryBase;
class DexFilterPopup;
class InspectHintPrompt;
class MenuSelector;
class MonsterInspectPopup;
class SoundEffect;
class TrainerUI;

class DexUI : public PanelContainer {
  KELVARI_NODE(DexUI, PanelContainer)

 public:
  enum class Category { KELVARI, TRINKET, ITEM, TRAINER };

  static constexpr double WIDTH = 632.0;
  static constexpr double HEIGHT = 348.0;
  static constexpr double TAB_WIDTH = 100.0;
  static constexpr double DESKTOP_TAB_HEIGHT = 22.0;
  static constexpr double TOUCH_TAB_HEIGHT = 32.0;
  static constexpr double SET_TAB_WIDTH = 60.0;
  static constexpr double DESKTOP_SET_TAB_HEIGHT = 22.0;
  static constexpr double TOUCH_SET_TAB_HEIGHT = 32.0;
  static constexpr double DESKTOP_FILTER_BUTTON_HEIGHT = 24.0;
  static constexpr double TOUCH_FILTER_BUTTON_HEIGHT = 32.0;
  static constexpr double DESKTOP_FILTER_PANEL_HEIGHT = 64.0;
  static constexpr double DESKTOP_SCROLL_MIN_HEIGHT = 209.0;
  static constexpr double LEFT_COLUMN_WIDTH = 168.0;
  static constexpr const char* KEY_COLOR_FORMAT = "[color=%s]%s[/color]";
  static constexpr const char* UNKNOWN_SET_KEY = "set.name.unknown";

  DexUI();
  ~DexUI() override;

  // ---- Owners ----
  void populate();
  void play_show_animation();
  bool show_trainer(const std::string& trainer_id);
  Signal<> close_requested;
  // Played when the shoulders cycle the tabs.
  std::shared_ptr<SoundEffect> level_cycle_sfx;

  // ---- Operations (the inputs call these too) ----
  void switch_category(Category category);
  void cycle_tabs(int direction);
  void open_filter();
  void set_filter(const DexFilter& filter);
  void clear_filter() { set_filter(DexFilter::none()); }
  void request_inspect();
  void toggle_description(int index);
  void hide_descriptions();
  // The room the scroll area gets: the inner height less the chrome, within 0 and 209.
  static double scroll_fit(double inner_height, double chrome_height);

  // ---- What shows (owners, tests) ----
  Category current_category() const { return _category; }
  const std::string& current_set_id() const { return _set_id; }
  const DexFilter& filter() const { return _filter; }
  const std::vector<DexRecord>& filter_source() const { return _filter_source; }
  const std::vector<Button*>& set_tabs() const { return _set_tabs; }
  std::vector<DexEntryBase*> entries() const;
  DexEntryBase* selected_entry() const;
  bool selected_obscured() const { return _selected_obscured; }
  const SpeciesRef& selected_species() const { return _selected_species; }
  const std::string& last_stats_trainer_id() const { return _last_stats_trainer_id; }
  Button& category_tab(Category category) const { return *_category_tabs[static_cast<size_t>(category)]; }
  Button& close_button() const { return *_close; }
  Button& filter_set_button() const { return *_filter_set; }
  Label& filter_label() const { return *_filter_label; }
  Button& filter_clear_button() const { return *_filter_clear; }
  Control& filter_row() const { return *_filter_row; }
  Control& filter_panel() const { return *_filter_panel; }
  HBoxContainer& set_tab_row() const { return *_set_tab_row; }
  ScrollContainer& scroll() const { return *_scroll; }
  HFlowContainer& grid() const { return *_grid; }
  MarginContainer& grid_margin() const { return *_grid_margin; }
  Control& achievement_row() const { return *_achievements; }
  Label& tally_label(int index) const { return *_tally_labels[static_cast<size_t>(index)]; }
  BaseButton& tally_button(int index) const { return *_tally_buttons[static_cast<size_t>(index)]; }
  Control& description(int index) const { return *_descriptions[static_cast<size_t>(index)]; }
  RichTextLabel& description_text(int index) const { return *_description_texts[static_cast<size_t>(index)]; }
  DescriptionBox& preview() const { return *_preview; }
  TrainerUI& trainer_panel() const { return *_trainer; }
  Label& runs_won_label() const { return *_runs_won; }
  Label& runs_played_label() const { return *_runs_played; }
  DexFilterPopup& filter_popup() const { return *_filter_popup; }
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  InspectHintPrompt& inspect_hint() const { return *_hint; }
  MenuSelector& ring() const { return *_ring; }
  Control& level_glyph() const { return *_x_glyph; }
  Control& shiny_glyph() const { return *_y_glyph; }
  // The largest size the preview card may take.
  Vec2 preview_budget() const;
  // The grid's up target and the active category tab (focus wiring).
  Control* grid_up_target() const;
  Button* active_category_tab() const;
  // Wires the grid's and the chrome's focus neighbours now.
  void wire_focus();
  // Moves the focus into the grid (with a controller, while shown).
  void focus_into_grid();

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_visibility_changed() override;

 private:
  void build();
  void build_set_tabs();
  void on_set_tab_pressed(BaseButton* button);
  void on_category_pressed(BaseButton* button);
  void list_current();
  void list_current_unfitted();
  // Hover and pad focus select an entry; pad focus scrolls it into view.
  void connect_entry(DexEntryBase& entry);
  void select_first(DexEntryBase* first);
  void list_records(std::vector<DexRecord> listing);
  void list_trainers();
  void clear_grid();
  void select_entry(DexEntryBase* entry);
  void clear_selection();
  void show_preview(const DexRecord& record);
  void write_stats(const std::string& trainer_id);
  void refresh_tallies(const std::vector<DexRecord>& listing);
  void write_descriptions();
  void refresh_filter_chrome();
  void refresh_glyphs();
  void apply_input_layout();
  void fit_scroll();
  void update_chrome();
  void on_filter_changed(const DexFilter& filter);
  void on_filter_close_requested();
  void on_inspect_closed();
  bool handle_input(const InputEvent& event);
  bool focus_in_chrome(const Control* focused) const;
  std::vector<Control*> visible_entries() const;
  std::vector<BaseButton*> shown_tallies() const;
  Task<> after_frame(uint64_t listing, bool move_focus);
  void defer_release(std::unique_ptr<Node> node);
  void play_cycle_sound();

  // Controls.
  HBoxContainer* _main_row = nullptr;
  VBoxContainer* _left = nullptr;
  DescriptionBox* _preview = nullptr;
  TrainerUI* _trainer = nullptr;
  Label* _runs_won = nullptr;
  Label* _runs_played = nullptr;
  PanelContainer* _filter_panel = nullptr;
  VBoxContainer* _filter_row = nullptr;
  Button* _filter_set = nullptr;
  Label* _filter_label = nullptr;
  Button* _filter_clear = nullptr;
  VBoxContainer* _entries_column = nullptr;
  std::array<Button*, 4> _category_tabs{};
  Button* _close = nullptr;
  HBoxContainer* _set_tab_row = nullptr;
  PanelContainer* _entry_panel = nullptr;
  ScrollContainer* _scroll = nullptr;
  MarginContainer* _grid_margin = nullptr;
  HFlowContainer* _grid = nullptr;
  HBoxContainer* _achievements = nullptr;
  std::array<Control*, 3> _tallies{};
  std::array<Label*, 3> _tally_labels{};
  std::array<BaseButton*, 3> _tally_buttons{};
  std::array<PanelContainer*, 3> _descriptions{};
  std::array<RichTextLabel*, 3> _description_texts{};
  Control* _overlay = nullptr;
  DexFilterPopup* _filter_popup = nullptr;
  ImageRect* _x_glyph = nullptr;
  ImageRect* _y_glyph = nullptr;
  MenuSelector* _ring = nullptr;
  MonsterInspectPopup* _inspect = nullptr;
  InspectHintPrompt* _hint = nullptr;
  AnimationPlayer* _player = nullptr;
  std::shared_ptr<ButtonGroup> _category_group;
  std::shared_ptr<ButtonGroup> _set_group;

  // State.
  Category _category = Category::KELVARI;
  std::string _set_id;
  std::vector<Button*> _set_tabs;
  bool _populated = false;
  // While a listing is built: no refit or focus wiring per entry.
  bool _relisting = false;
  NodeRef<DexEntryBase> _selected;
  SpeciesRef _selected_species;
  bool _selected_obscured = false;
  DexFilter _filter;
  std::vector<DexRecord> _filter_source;
  bool _focus_selected_once = false;
  std::string _last_stats_trainer_id;
  uint64_t _listing = 0;
  std::vector<std::unique_ptr<Node>> _released;
  ConnectionSet _connections;
  ScopedConnection _input_handler;
  ScopedConnection _input_kind;
};

}  // namespace kelvari
