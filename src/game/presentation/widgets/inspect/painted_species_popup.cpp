/*
 * Lists species as a grid of cells and describes the selected one on a card beside it. The owner
 * fills the grid with populate, starts a showing with play_show_animation and hides the popup when
 * close_requested fires, which the popup does not do itself. Pointer hover and controller focus
 * both reach select through the cell's signal, while inspect requests open a nested popup. While
 * that nested popup is open, it has the input and focus to itself.
 */
#include "game/presentation/widgets/inspect/painted_species_popup.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/records/glossary.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"

namespace kelvari {

// ---- PaintedSpeciesCell ----

const NodeClass& PaintedSpeciesCell::static_class() {
  static const NodeClass cls = NodeClass::define<PaintedSpeciesCell>("PaintedSpeciesCell", [](NodeClass&) {});
  return cls;
}

std::string PaintedSpeciesCell::rarity_colour(int tier) {
  // Tiers 1 to 6 map to indices 0 to 5; a tier of 0 takes the first colour and one of 9 the last.
  const int index = std::clamp(tier - 1, 0, 5);
  return std::string(Glossary::RARITY_COLORS[static_cast<size_t>(index)]);
}

PaintedSpeciesCell::PaintedSpeciesCell() {
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  set_mouse_filter(MouseFilter::STOP);
  set_focus_mode(FocusMode::ALL);
  _image = make_child<ImageRect>("Picture");
  _image->set_expand(true);
  _image->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  // The side margins are split evenly, so the picture of 48 sits centred above the name strip that
  // starts at 50.
  _image->set_rect({{(WIDTH - 48) / 2, 2}, {48, 48}});
  _image->set_mouse_filter(MouseFilter::IGNORE);
  _name = make_child<AutoShrinkLabel>();
  _name->set_name("Name");
  _name->set_auto_translate(false);
  _name->max_font_size = 10;
  _name->min_font_size_setting = 6;
  _name->set_horizontal_alignment(HAlign::CENTER);
  _name->set_rect({{0, 50}, {WIDTH, 14}});
  _name->set_mouse_filter(MouseFilter::IGNORE);
  _ring = make_child<Control>();
  _ring->set_name("SelectionRing");
  _ring->set_rect({{}, {WIDTH, HEIGHT}});
  _ring->set_mouse_filter(MouseFilter::IGNORE);
  Control* ring = _ring;
  // The function is stored on the ring it draws, so the plain pointer does not outlive its target.
  // The size is read at draw time.
  _ring->draw_fn = [ring](Canvas& canvas) { draw_art_frame(canvas, RING_TEXTURE, Rect2{{}, ring->size()}, 6, ""); };
  _ring->set_visible(false);
}

// A null species clears the picture and the name and takes the colour of tier 1.
void PaintedSpeciesCell::populate(const SpeciesRef& species) {
  _species = species;
  _image->set_texture(species ? species->texture : std::string());
  _name->set_text(species ? species->name() : std::string());
  _name->add_theme_color_override("font_color", Color::from_hex(rarity_colour(species ? species->tier : 1)));
}

void PaintedSpeciesCell::set_selected(bool on) { _ring->set_visible(on); }

// The ring's visibility is itself the selection state; there is no separate flag to keep in step.
bool PaintedSpeciesCell::is_selected() const { return _ring->visible(); }

void PaintedSpeciesCell::hover() {
  if (hovered_sfx) hovered_sfx->play();
  cell_hovered.emit(this, _species);
}

// Pointer and focus each count only for their own device. A click that also gives the cell focus
// therefore does not play the sound and emit the signal a second time.
void PaintedSpeciesCell::on_mouse_enter() {
  if (!controller_in_use()) hover();
}

void PaintedSpeciesCell::on_focus_enter() {
  if (controller_in_use()) hover();
}

bool PaintedSpeciesCell::gui_input(const InputEvent& event) {
  // A right press asks for the inspect popup; everything else goes on to the base class.
  if (event.is_mouse_button(MouseButton::RIGHT) && event.is_press()) {
    inspect_requested.emit(this, _species);
    return true;
  }
  return Control::gui_input(event);
}

void PaintedSpeciesCell::draw_control(Canvas& canvas) {
  draw_art_frame(canvas, "art/ui/board/slot_frame.png", Rect2{{}, size()}, 4, "");
  // The placeholder stands in for a picture that is named but cannot be found; a species with no
  // picture name gets just the frame.
  if (_species && !_species->texture.empty() && !TextureCache::instance().get(_species->texture))
    draw_placeholder(canvas, _image->rect(), _species->id, Color{0.3, 0.3, 0.4, 1});
}

// ---- PaintedSpeciesPopup ----

const NodeClass& PaintedSpeciesPopup::static_class() {
  static const NodeClass cls = NodeClass::define<PaintedSpeciesPopup>("PaintedSpeciesPopup", [](NodeClass&) {});
  return cls;
}

PaintedSpeciesPopup::PaintedSpeciesPopup() {
  set_name("PaintedSpeciesPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_focus_scope(true);
  auto* backdrop = make_child<ColorRect>();
  backdrop->set_name("Backdrop");
  backdrop->set_color(Color{0.02, 0.02, 0.05, 0.75});
  backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  auto* panel = make_child<PanelContainer>();
  panel->set_name("Panel");
  panel->add_theme_stylebox_override("panel", nine_patch_box(PANEL_TEXTURE, 8));
  // The width follows from the grid: each column counts its cell plus the 4 of separation, with 24
  // added for the surroundings.
  panel->set_rect({{16, 16}, {COLUMNS * (PaintedSpeciesCell::WIDTH + 4) + 24, 328}});
  auto* column = panel->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", 6);
  _header = column->make_child<Label>();
  _header->set_name("Header");
  _header->add_theme_font_size_override("font_size", 14);
  _header->set_h_size_flags(SIZE_SHRINK_CENTER);
  _grid = column->make_child<GridContainer>();
  _grid->set_name("Grid");
  _grid->set_columns(COLUMNS);
  _grid->add_theme_constant_override("h_separation", 4);
  _grid->add_theme_constant_override("v_separation", 4);
  _grid->set_v_size_flags(SIZE_EXPAND_FILL);
  _empty = column->make_child<Label>();
  _empty->set_name("Empty");
  _empty->set_autowrap(true);
  _empty->set_v_size_flags(SIZE_EXPAND_FILL);
  _empty->set_visible(false);
  _close = column->make_child<Button>("ui.painted_species.close.button");
  _close->set_name("Close");
  _close->set_focus_mode(FocusMode::ALL);
  _close->set_custom_minimum_size({80, 24});
  _close->set_h_size_flags(SIZE_SHRINK_CENTER);
  NodeRef<PaintedSpeciesPopup> self(this);
  _close->pressed.connect([self] {
    if (self) self->close_requested.emit();
  });

  // Drawn above the grid: the ring, the card and the popup's own inspect popup.
  _layer = make_child<Control>();
  _layer->set_name("Layer");
  _layer->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _layer->set_mouse_filter(MouseFilter::IGNORE);
  _ring = _layer->make_child<MenuSelector>();
  _ring->hide_selector();
  _card = _layer->make_child<DescriptionBox>("Card");
  _card->set_position({420, 40});
  _card->set_mouse_filter(MouseFilter::IGNORE);
  _card->set_visible(false);
  _inspect = _layer->make_child<MonsterInspectPopup>("Inspect");
  // Closing the inspect popup hands controller focus back to the cell it was opened from, which
  // inspect made the selected one.
  _inspect->close_requested.connect([self] {
    if (!self || !controller_in_use()) return;
    if (PaintedSpeciesCell* cell = self->selected_cell()) cell->grab_focus();
  });
  set_visible(false);
  set_process(true);
}

PaintedSpeciesPopup::~PaintedSpeciesPopup() = default;

bool PaintedSpeciesPopup::using_controller() const { return controller_in_use(); }

void PaintedSpeciesPopup::on_enter_tree() {
  Control::on_enter_tree();
  if (Gui* g = gui()) _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void PaintedSpeciesPopup::on_exit_tree() {
  _input.disconnect();
  Control::on_exit_tree();
}

void PaintedSpeciesPopup::on_visibility_changed() {
  Control::on_visibility_changed();
  // An inspect popup left open would make inspect and handle_input return early at the next
  // showing.
  if (!visible() && _inspect && _inspect->is_open()) _inspect->close();
}

// Cells come in child order, which is the order of the ids given to populate.
std::vector<PaintedSpeciesCell*> PaintedSpeciesPopup::cells() const {
  std::vector<PaintedSpeciesCell*> out;
  for (Node* child : _grid->children())
    if (auto* cell = dynamic_cast<PaintedSpeciesCell*>(child)) out.push_back(cell);
  return out;
}

PaintedSpeciesCell* PaintedSpeciesPopup::selected_cell() const { return _selected.get(); }

void PaintedSpeciesPopup::populate(const std::vector<std::string>& species_ids, const std::string& header_key,
                                   const std::string& empty_key) {
  _header->set_text(header_key);
  _empty->set_text(empty_key);
  for (Node* child : _grid->children()) _grid->remove_child(child);
  // The old selection belonged to the previous grid content, so it must not carry over.
  _selected = nullptr;
  const GameDatabase* db = GameDatabase::find();
  NodeRef<PaintedSpeciesPopup> self(this);
  int added = 0;
  for (const std::string& id : species_ids) {
    SpeciesRef species = db ? db->get_species_by_id(id) : nullptr;
    // Unknown ids are skipped, and without a database that means all of them. A repeated id gets a
    // cell for each time it occurs.
    if (!species) continue;
    auto* cell = _grid->make_child<PaintedSpeciesCell>();
    // Counts only the cells made, so the names have no gaps: a known, an unknown and a known id
    // give Cell0 and Cell1.
    cell->set_name("Cell" + std::to_string(added++));
    cell->populate(species);
    cell->hovered_sfx = AudioManager::find() ? AudioManager::find()->sound_effect("audio/sfx/ui_hover.json") : nullptr;
    cell->cell_hovered.connect([self](PaintedSpeciesCell* c, SpeciesRef) {
      if (self) self->select(c);
    });
    cell->inspect_requested.connect([self](PaintedSpeciesCell* c, SpeciesRef) {
      if (self) self->inspect(c);
    });
  }
  // Either the grid or the empty text shows, decided by the cells made and not by the number of
  // ids passed in.
  _grid->set_visible(added > 0);
  _empty->set_visible(added == 0);
  _card->set_visible(false);
}

void PaintedSpeciesPopup::play_show_animation() {
  set_visible(true);
  _card->set_visible(false);
  // The ring has to go off before the selection is cleared, as the old cell cannot be reached
  // through it afterwards.
  if (PaintedSpeciesCell* old = selected_cell()) old->set_selected(false);
  _selected = nullptr;
  // Focus is not taken here but in the first process call that finds the popup visible in the
  // tree.
  _focus_pending = using_controller();
}

// Creates a new creature on each call and applies the current run's species paint to it. Without a
// run it stays unpainted, and a null species gives null.
MonsterRef PaintedSpeciesPopup::preview_creature(const SpeciesRef& species) {
  if (!species) return nullptr;
  MonsterRef preview = MonsterInstance::create(species, false);
  const RunManager* rm = RunManager::find();
  if (rm && rm->data()) rm->data()->apply_species_paint(preview.get());
  return preview;
}

void PaintedSpeciesPopup::select(PaintedSpeciesCell* cell) {
  if (!cell) return;
  // Selecting the same cell again leaves its ring alone; otherwise the old ring goes off first, so
  // two cells are not marked at once.
  if (PaintedSpeciesCell* old = selected_cell(); old && old != cell) old->set_selected(false);
  _selected = cell;
  cell->set_selected(true);
  _card->refresh(preview_creature(cell->get_species()));
  _card->set_visible(true);
}

void PaintedSpeciesPopup::inspect(PaintedSpeciesCell* cell) {
  if (!cell || _inspect->is_open()) return;
  // Selecting first matters for the way back, because the close handler gives focus to the
  // selected cell.
  select(cell);
  _inspect->open(preview_creature(cell->get_species()));
}

// Falls back to the close button when the grid is empty, so a controller still has somewhere to
// start.
Control* PaintedSpeciesPopup::first_focus_target() const {
  std::vector<PaintedSpeciesCell*> list = cells();
  if (!list.empty()) return list.front();
  return _close;
}

bool PaintedSpeciesPopup::handle_input(const InputEvent& event) {
  // Stands aside while the inspect popup is open, so ui_cancel closes that one and not both.
  if (!is_visible_in_tree() || _inspect->is_open()) return false;
  Gui* g = gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(event, "ui_cancel")) {
    close_requested.emit();
    return true;
  }
  // From here on only a controller matters; pointer players inspect through the cell's own right
  // press.
  if (!using_controller()) return false;
  // Null when focus is on the close button, so ui_accept there is left for the button.
  auto* focused = dynamic_cast<PaintedSpeciesCell*>(g->focus_owner());
  const bool shoulder = event.type == InputEventType::PAD_BUTTON && event.pressed &&
                        event.button == static_cast<int>(PadButton::RIGHT_SHOULDER);
  if (focused && is_ancestor_of(focused) && (shoulder || actions.is_action_pressed(event, "ui_accept"))) {
    inspect(focused);
    return true;
  }
  // With focus off the cells, the shoulder button still inspects the last selected one.
  if (shoulder && selected_cell()) {
    inspect(selected_cell());
    return true;
  }
  return false;
}

void PaintedSpeciesPopup::process(double) {
  if (!is_visible_in_tree()) return;
  Gui* g = gui();
  if (!g) return;
  if (_focus_pending) {
    // Cleared before the grab, so the request is served once. Focusing a cell selects it and
    // brings up its card.
    _focus_pending = false;
    if (Control* target = first_focus_target()) target->grab_focus();
  }
  // The nested popup draws its own ring and moves focus itself, so this one must not pull focus
  // back meanwhile.
  if (!using_controller() || _inspect->is_open()) {
    _ring->hide_selector();
    return;
  }
  Control* focused = g->focus_owner();
  if (focused == _close) {
    _ring->follow(_close);
    return;
  }
  // Cells show their own selection ring, so the moving ring is used for the close button alone.
  _ring->hide_selector();
  // Focus that was lost or left the popup returns to the first target, or a controller could not
  // move on.
  if (!focused || !is_ancestor_of(focused))
    if (Control* target = first_focus_target()) target->grab_focus();
}

}  // namespace kelvari
