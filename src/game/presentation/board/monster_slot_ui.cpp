/*
 * Turns one board place into an interactive widget. update_slot brings in the creature and sets
 * pictures, arrows, focus mode and the level-up connection; the other methods then read
 * current_monster. A drag runs from get_drag_data on the source, through can_drop_data and
 * drop_data on the target, to on_drag_end, which undoes the lifted look. Pointer and focus events
 * meet in enter_hover and exit_hover, while touch has its own pair; both share the hover marker
 * and the _hover_announced flag. Moves go to the board's handler or the run manager, and purchases
 * are passed on through the signal bus.
 */
#include "game/presentation/board/monster_slot_ui.h"

#include <algorithm>

#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

// Hands the child over to the parent and returns a plain pointer, which lives as long as the
// parent keeps the child. Later children draw over earlier ones, so the order of calls sets the
// layering.
Control* full_rect_child(Control& parent, std::unique_ptr<Control> child, bool visible) {
  child->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  child->set_mouse_filter(MouseFilter::IGNORE);
  child->set_visible(visible);
  return parent.add_child(std::move(child));
}

}  // namespace

MonsterRef creature_at(const RunData& run, const std::string& zone, int index) {
  const MonsterList* list = zone == "team"       ? &run.team
                            : zone == "bench"    ? &run.bench
                            : zone == "overflow" ? &run.overflow
                                                 : nullptr;
  // slot_index starts at -1, so an unset place ends here as null rather than reaching the cast to
  // size_t.
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return nullptr;
  return (*list)[static_cast<size_t>(index)];
}

// ---- MergeFlash ----

const NodeClass& MergeFlash::static_class() {
  static const NodeClass cls = NodeClass::define<MergeFlash>("MergeFlash", [](NodeClass&) {});
  return cls;
}

MergeFlash::MergeFlash() { set_mouse_filter(MouseFilter::IGNORE); }

void MergeFlash::play() {
  ++_plays;
  // Playing again during a flash starts it over from the first frame.
  _left = DURATION;
  set_process(true);
  queue_redraw();
}

void MergeFlash::process(double delta) {
  _left = std::max(0.0, _left - delta);
  if (_left <= 0) set_process(false);
  // The last redraw is needed: with _left at 0 draw_control paints nothing, which wipes the final
  // frame.
  queue_redraw();
}

void MergeFlash::draw_control(Canvas& canvas) {
  if (_left <= 0) return;
  auto sheet = TextureCache::instance().get(SHEET);
  if (!sheet) return;
  // Each frame lasts 0.08 s. With 0.2 s left, (1 - 0.625) * 4 is 1.5, so frame 1 shows; the clamp
  // keeps the index inside the sheet.
  const int frame = std::clamp(static_cast<int>((1.0 - _left / DURATION) * FRAMES), 0, FRAMES - 1);
  const double w = sheet->width() / static_cast<double>(FRAMES);
  canvas.draw_texture_rect_region(sheet, Rect2{{}, size()}, Rect2{{frame * w, 0}, {w, double(sheet->height())}});
}

// ---- MonsterSlotUI ----

const NodeClass& MonsterSlotUI::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterSlotUI>("MonsterSlotUI", [](NodeClass& c) {
    c.property<MonsterSlotUI>(
        "zone_name", [](const MonsterSlotUI& s) { return s.zone_name; },
        [](MonsterSlotUI& s, const std::string& v) { s.zone_name = v; });
    c.property<MonsterSlotUI>(
        "slot_index", [](const MonsterSlotUI& s) { return s.slot_index; },
        [](MonsterSlotUI& s, int v) { s.slot_index = v; });
    c.property<MonsterSlotUI>(
        "lock_swap", [](const MonsterSlotUI& s) { return s.lock_swap; },
        [](MonsterSlotUI& s, bool v) { s.lock_swap = v; });
  });
  return cls;
}

MonsterSlotUI::MonsterSlotUI() {
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  set_mouse_filter(MouseFilter::STOP);
  full_rect_child(*this, std::make_unique<BoardPicture>(FRAME_TEXTURE, "", Color{0.55, 0.6, 0.7, 0.7}), true);
  // The creature's picture fills the place; the slot does its own hovering.
  auto visual = MonsterVisual::instantiate();
  visual->set_name("Visual");
  // Puts the picture's SPRITE_CENTRE on the middle of the slot, at (24, 24).
  visual->set_position(Vec2{SIZE / 2, SIZE / 2} - MonsterVisual::SPRITE_CENTRE);
  _visual = add_child(std::move(visual));
  _visual->hover_area()->set_mouse_filter(MouseFilter::IGNORE);
  auto silhouette = std::make_unique<ImageRect>("Silhouette");
  silhouette->set_expand(true);
  silhouette->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  silhouette->set_modulate(Color{0.1, 0.1, 0.15, 0.6});
  // full_rect_child returns a Control, so the casts here and for the flash rely on the type just
  // built.
  _silhouette = static_cast<ImageRect*>(full_rect_child(*this, std::move(silhouette), false));
  // The selection markers ring the creature, so they draw over it.
  _soft_marker =
      full_rect_child(*this, std::make_unique<BoardPicture>(SOFT_TEXTURE, "soft", Color{0.45, 0.85, 1.0, 1}), false);
  _hard_marker =
      full_rect_child(*this, std::make_unique<BoardPicture>(HARD_TEXTURE, "hard", Color{1.0, 0.85, 0.2, 1}), false);
  _flash = static_cast<MergeFlash*>(full_rect_child(*this, std::make_unique<MergeFlash>("MergeFlash"), true));
  _hover_marker =
      full_rect_child(*this, std::make_unique<BoardPicture>(HOVER_TEXTURE, "hover", Color{1, 1, 1, 1}), false);
  auto icon = std::make_unique<ImageRect>("BoardMarker");
  icon->set_mouse_filter(MouseFilter::IGNORE);
  icon->set_expand(true);
  icon->set_rect(Rect2{{SIZE - 14, 2}, {12, 12}});
  icon->set_visible(false);
  _marker_icon = add_child(std::move(icon));
  // Arrows sit just outside the edge they point through.
  const std::array<Rect2, 4> arrow_rects = {Rect2{{SIZE / 2 - 5, -6}, {10, 10}}, Rect2{{-6, SIZE / 2 - 5}, {10, 10}},
                                            Rect2{{SIZE - 4, SIZE / 2 - 5}, {10, 10}},
                                            Rect2{{SIZE / 2 - 5, SIZE - 4}, {10, 10}}};
  // Index order is above, left, right, below, shared by the rectangles, ARROW_TEXTURES and the lit
  // flags in update_slot; change one and the others must follow.
  for (size_t i = 0; i < 4; ++i) {
    auto arrow = std::make_unique<ImageRect>();
    arrow->set_texture(ARROW_TEXTURES[i]);
    arrow->set_expand(true);
    arrow->set_mouse_filter(MouseFilter::IGNORE);
    arrow->set_rect(arrow_rects[i]);
    arrow->set_visible(false);
    _arrows[i] = add_child(std::move(arrow));
  }
}

MonsterSlotUI::~MonsterSlotUI() = default;

void MonsterSlotUI::play(const std::shared_ptr<SoundEffect>& sfx) {
  if (sfx) sfx->play();
}

std::array<bool, 4> MonsterSlotUI::arrows_shown() const {
  return {_arrows[0]->visible(), _arrows[1]->visible(), _arrows[2]->visible(), _arrows[3]->visible()};
}

void MonsterSlotUI::update_slot(MonsterRef monster, bool show_arrows) {
  // A scoped connection: the slot never hears a creature it no longer shows,
  // and a freed slot hears nothing at all.
  _level_connection.disconnect();
  // Kept for comparison, as a call with the same creature refreshes the pictures without counting
  // as a change.
  MonsterRef previous = current_monster;
  current_monster = std::move(monster);
  const bool changed = previous != current_monster;
  if (current_monster) {
    NodeRef<MonsterSlotUI> self(this);
    _level_connection = current_monster->level_changed.connect([self](int level) {
      if (self) self->on_level_changed(level);
    });
    _visual->set_data_source(current_monster);
    _visual->set_sprite_visible(true);
    _drag_texture = current_monster->get_sprite_texture();
    _silhouette->set_texture(_drag_texture);
    _silhouette->set_visible(false);
    std::array<bool, 4> lit{false, false, false, false};
    if (show_arrows && current_monster->ability_instance) {
      switch (current_monster->ability_instance->get_target_direction()) {
        case TargetDir::ABOVE:
          lit[0] = true;
          break;
        case TargetDir::LEFT:
          lit[1] = true;
          break;
        case TargetDir::RIGHT:
          lit[2] = true;
          break;
        case TargetDir::BELOW:
          lit[3] = true;
          break;
        case TargetDir::ALL_ADJACENT:
          lit = {true, true, true, true};
          break;
        default:
          break;
      }
    }
    for (size_t i = 0; i < 4; ++i) _arrows[i]->set_visible(lit[i]);
    // The first call only fills the slot; the animation plays when a later call brings a different
    // creature. That is why _initialised is set at the end.
    if (_initialised && changed) _visual->play_placed_animation();
  } else {
    _visual->set_data_source(nullptr);
    _visual->set_sprite_visible(false);
    _drag_texture.clear();
    _silhouette->set_texture("");
    _silhouette->set_visible(false);
    for (ImageRect* arrow : _arrows) arrow->set_visible(false);
  }
  // An empty slot takes focus only with empty_focusable, and focusable off overrules both.
  set_focus_mode(focusable && (current_monster || empty_focusable) ? FocusMode::ALL : FocusMode::NONE);
  if (!current_monster && !empty_focusable && has_focus()) release_focus();
  // Listeners were told of a creature that is now gone, so the hover is withdrawn; a slot that
  // announced nothing stays quiet.
  if (changed && _hover_announced && !current_monster) {
    _hover_announced = false;
    monster_unhovered.emit();
  }
  _initialised = true;
}

void MonsterSlotUI::set_selected_indicator_visible(bool visible, bool is_soft) {
  _soft_marker->set_visible(visible && is_soft);
  _hard_marker->set_visible(visible && !is_soft);
}

// Shares the marker with hovering and focus, so switching it off also puts out a hover light.
void MonsterSlotUI::set_purchase_target(bool active) { _hover_marker->set_visible(active); }

void MonsterSlotUI::set_board_marker(const std::string& texture) {
  _board_marker_texture = texture;
  _marker_icon->set_texture(texture);
  _marker_icon->set_visible(!texture.empty());
}

void MonsterSlotUI::set_held_visual(bool on) {
  // Same picture swap as in a pointer drag, but _lifted, the cursor and the bus are left alone.
  if (on) {
    _silhouette->set_visible(true);
    _visual->set_visible(false);
    return;
  }
  _visual->set_visible(current_monster != nullptr);
  _silhouette->set_visible(false);
}

void MonsterSlotUI::show_tooltip() {
  if (TooltipManager* tips = TooltipManager::find(); tips && current_monster)
    tips->show_tooltip(current_monster);
}

void MonsterSlotUI::announce_hover() {
  // Set before the signal, so a handler that calls back into the slot finds the hover already
  // announced.
  _hover_announced = true;
  monster_hovered.emit(zone_name, slot_index, current_monster);
}

// ---- Drag and drop ----

Variant MonsterSlotUI::get_drag_data(Vec2) {
  if (refuses_swaps() || !current_monster) return Variant();
  Dict payload = monster_drag_payload(zone_name, slot_index, current_monster->get_sell_value());
  Gui* g = gui();
  if (g) {
    // Both shapes get the grabbing hand, so the cursor looks the same over places that accept and
    // places that refuse; on_drag_end puts the pointing one back.
    g->set_custom_cursor(CursorShape::CAN_DROP, CURSOR_GRAB, CURSOR_GRAB_HOTSPOT);
    g->set_custom_cursor(CursorShape::FORBIDDEN, CURSOR_GRAB, CURSOR_GRAB_HOTSPOT);
  }
  auto preview = std::make_unique<DragPreview>("DragPreview");
  // The preview's ownership passes on in the next line, so filling it in afterwards needs this
  // plain pointer.
  DragPreview* raw = preview.get();
  set_drag_preview(std::move(preview));
  raw->refresh(_drag_texture, touch_mode() ? TOUCH_DRAG_LIFT : 0.0, current_monster);
  // Lets perform_drop on the target check that this same creature still stands here.
  _lifted = current_monster;
  _silhouette->set_visible(true);
  _visual->set_visible(false);
  _hover_marker->set_visible(false);
  play(pickup_sfx);
  if (touch_mode())
    if (TooltipManager* tips = TooltipManager::find()) tips->lock_tooltip(current_monster);
  if (SignalBus* bus = SignalBus::find()) bus->drag_started.emit(payload);
  return payload;
}

void MonsterSlotUI::on_drag_end(bool) {
  // Every slot hears the end of every drag, whatever its source.
  _lifted.reset();
  if (current_monster) {
    _visual->set_visible(true);
    _silhouette->set_visible(false);
  }
  if (Gui* g = gui()) {
    g->set_custom_cursor(CursorShape::CAN_DROP, CURSOR_POINT, CURSOR_POINT_HOTSPOT);
    g->set_custom_cursor(CursorShape::FORBIDDEN, CURSOR_POINT, CURSOR_POINT_HOTSPOT);
  }
  if (TooltipManager* tips = TooltipManager::find()) tips->unlock_tooltip();
  // Each slot that hears the end sends this, so one drag can raise it several times.
  if (SignalBus* bus = SignalBus::find()) bus->drag_ended.emit();
}

bool MonsterSlotUI::can_drop_data(Vec2, const Variant& data) {
  // In touch mode the board answers, given the data but not this slot's place; without a board the
  // slot judges for itself.
  if (touch_mode())
    if (MonsterTeamUI* board = team_ui.get()) return board->touch_can_drop(data);
  return can_accept_drop(data);
}

void MonsterSlotUI::drop_data(Vec2, const Variant& data) {
  if (touch_mode())
    if (MonsterTeamUI* board = team_ui.get()) return board->touch_drop(data);
  perform_drop(data);
}

// Also a notification, not just a test: an accepted purchase names this slot on the bus as its
// target, and a creature does so in touch mode only. A locked slot returns before any signal.
bool MonsterSlotUI::can_accept_drop(const Variant& data) {
  if (refuses_swaps() || !data.is_object()) return false;
  const std::string type = dict_str(data, "type");
  SignalBus* bus = SignalBus::find();
  if (type == "monster") {
    if (touch_mode() && bus) bus->purchase_drag_target.emit(zone_name, slot_index);
    return true;
  }
  if (type == "shop_purchase" && dict_bool(data, "is_monster")) {
    if (bus) bus->purchase_drag_target.emit(zone_name, slot_index);
    return true;
  }
  return false;
}

void MonsterSlotUI::perform_drop(const Variant& data) {
  if (!data.is_object()) return;
  const std::string type = dict_str(data, "type");
  // The purchase is only passed on as a signal; no sound or hover follows here.
  if (type == "shop_purchase") {
    if (SignalBus* bus = SignalBus::find())
      bus->shop_purchase_to_slot.emit(dict_int32(data, "index"), zone_name, slot_index);
    return;
  }
  if (type != "monster") return;
  const std::string from_zone = dict_str(data, "zone");
  // A missing index reads as -1, for which creature_at gives null, so it cannot match a lifted
  // creature.
  const int from_index = dict_int32(data, "index", -1);
  if (from_zone == zone_name && from_index == slot_index) return;
  RunManager* manager = RunManager::find();
  if (!manager || !manager->data()) return;
  // The board may have changed under the drag (a hotkey sale, a merge): swap
  // only when the lifted creature still stands where the drag started.
  Gui* g = gui();
  // Drags from other widgets skip this test. It depends on the drop arriving before on_drag_end
  // clears _lifted. If the creature lifted from bench 2 was sold meanwhile, creature_at returns
  // null or another one, and nothing is swapped.
  if (auto* source = g ? dynamic_cast<MonsterSlotUI*>(g->drag_source()) : nullptr) {
    if (source->lifted_monster() && creature_at(*manager->data(), from_zone, from_index) != source->lifted_monster())
      return;
  }
  MonsterTeamUI* board = team_ui.get();
  // A board with a handler decides the move, and false ends the drop silently. Otherwise the run
  // manager is asked to swap the two places directly.
  if (board && board->move_handler) {
    if (!board->move_handler(from_zone, from_index, zone_name, slot_index)) return;
  } else {
    manager->swap_units(from_zone, from_index, zone_name, slot_index);
  }
  play(moved_sfx);
  show_tooltip();
  _hover_marker->set_visible(true);
  announce_hover();
}

// ---- Level-up ----

void MonsterSlotUI::on_level_changed(int new_level) {
  _flash->play();
  if (SignalBus* bus = SignalBus::find()) bus->impact_requested.emit(4.0);
  play(new_level == 3 ? level_up_sfx_2 : level_up_sfx_1);
}

// ---- Pointer ----

bool MonsterSlotUI::gui_input(const InputEvent& event) {
  if (event.type == InputEventType::MOUSE_BUTTON && event.pressed) {
    if (event.button == static_cast<int>(MouseButton::LEFT)) {
      pressed.emit();
      return false;
    }
    if (event.button == static_cast<int>(MouseButton::RIGHT) && current_monster) {
      inspect_requested.emit(current_monster);
      return true;
    }
  }
  return Control::gui_input(event);
}

bool MonsterSlotUI::pointer_hover_ignored() const {
  // With a controller in use, hover follows focus through set_focus_visual instead. In touch mode
  // a drag in progress mutes pointer hover as well.
  if (controller_in_use()) return true;
  const Gui* g = gui();
  return touch_mode() && g && g->is_dragging();
}

void MonsterSlotUI::enter_hover() {
  // An empty slot does not react to the pointer; set_focus_visual lights one itself.
  if (!current_monster) return;
  show_tooltip();
  _hover_marker->set_visible(true);
  play(hovered_sfx);
  announce_hover();
}

void MonsterSlotUI::exit_hover() {
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_on_unhover();
  _hover_marker->set_visible(false);
  _hover_announced = false;
  // Emitted whether or not a hover was announced, so listeners must bear an unhover with none
  // before it; retract_touch_hover checks the flag first.
  monster_unhovered.emit();
}

void MonsterSlotUI::on_mouse_enter() {
  if (pointer_hover_ignored()) return;
  enter_hover();
}

void MonsterSlotUI::on_mouse_exit() {
  if (pointer_hover_ignored()) return;
  exit_hover();
}

void MonsterSlotUI::set_focus_visual(bool on) {
  if (!on) {
    exit_hover();
    return;
  }
  if (current_monster) {
    enter_hover();
    return;
  }
  _hover_marker->set_visible(true);
  play(hovered_sfx);
}

void MonsterSlotUI::announce_touch_hover() {
  if (!current_monster) return;
  show_tooltip();
  _hover_marker->set_visible(true);
  // Repeated calls during one touch show the tooltip again but announce once.
  if (!_hover_announced) announce_hover();
}

void MonsterSlotUI::retract_touch_hover() {
  _hover_marker->set_visible(false);
  if (!_hover_announced) return;
  _hover_announced = false;
  monster_unhovered.emit();
}

void MonsterSlotUI::draw_control(Canvas& canvas) { Control::draw_control(canvas); }

}  // namespace kelvari
