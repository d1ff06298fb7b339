/*
 * Builds the dex cards, fills them from records and reports when one is hovered. The base
 * constructor runs first and makes the selection frame; each card adds its content and then moves
 * the frame last among its children. Hovering only plays a sound and emits `entry_hovered`:
 * nothing here selects the card, so a listener has to call `set_selected`. An update call stores
 * the record, sets picture and name, and for creatures and trinkets ends with the blackout step,
 * which may overwrite that name. One card can be refilled with another kind of record, so each
 * update also resets what the previous kind left behind.
 */
#include "game/presentation/dex/dex_entry.h"

#include <algorithm>

#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/records/glossary.h"
#include "game/services/user_services.h"

namespace kelvari {

// The local static is built on the first call, and later calls return the same object.
const NodeClass& DexEntryBase::static_class() {
  static const NodeClass cls = NodeClass::define<DexEntryBase>("DexEntryBase", [](NodeClass&) {});
  return cls;
}
const NodeClass& DexEntry::static_class() {
  static const NodeClass cls = NodeClass::define<DexEntry>("DexEntry", [](NodeClass&) {});
  return cls;
}
const NodeClass& TrainerDexEntry::static_class() {
  static const NodeClass cls = NodeClass::define<TrainerDexEntry>("TrainerDexEntry", [](NodeClass&) {});
  return cls;
}

namespace {

// Textures and names share one index order, and `update_monster` fills its `earned` array in that
// order too; reorder all three together.
constexpr std::array<const char*, 3> MARK_TEXTURES = {"art/ui/board/marker_crown.png", "art/ui/hud/badge.png",
                                                      "art/ui/hud/star_filled.png"};
constexpr std::array<const char*, 3> MARK_NAMES = {"TrophyIcon", "MedalIcon", "StarIcon"};
constexpr double MARK_SIZE = 10.0;
// The silhouette of an unmet creature or trinket.
constexpr double BLACKOUT_SHADE = 14.0 / 255.0;

// Makes a new material on each call, so one icon can turn grey without changing the others.
std::shared_ptr<Material> greyscale_material() {
  auto m = std::make_shared<Material>();
  m->shader = "greyscale";
  m->set_param("is_grayscale", 0);
  return m;
}

}  // namespace

Color dex_rarity_color(int tier) {
  // Clamping before the subtraction keeps the index in 0 to 5: tier 0 gives row 0, tier 4 row 3
  // and tier 9 row 5.
  const size_t row = static_cast<size_t>(std::clamp(tier, 1, 6) - 1);
  return Color::from_hex(std::string(Glossary::RARITY_COLORS[row]));
}

// ---- DexEntryBase ----

DexEntryBase::DexEntryBase() {
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
  _frame = make_child<NinePatchRect>("HoveredIndicator");
  _frame->set_texture(SELECTION_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _frame->set_patch_margin(s, 6);
  _frame->set_draw_center(false);
  _frame->set_mouse_filter(MouseFilter::IGNORE);
  _frame->set_visible(false);
  // Without an audio manager at construction the sound stays null, and `emit_hovered` then emits
  // the signal silently.
  if (AudioManager* audio = AudioManager::find()) hovered_sfx = audio->sound_effect("audio/sfx/ui_hover.json");
}

// The frame's visibility is the only record of the selection; `is_selected` reads it back.
void DexEntryBase::set_selected(bool on) { _frame->set_visible(on); }

void DexEntryBase::emit_hovered() {
  if (hovered_sfx)
    if (AudioManager* audio = AudioManager::find()) audio->play(hovered_sfx);
  entry_hovered.emit(this);
}

// Pointer and focus each emit in their own input mode only. A mouse click that also focuses the
// card therefore does not report the same card a second time.
void DexEntryBase::on_mouse_enter() {
  PanelContainer::on_mouse_enter();
  if (!controller_in_use()) emit_hovered();
}

void DexEntryBase::on_focus_enter() {
  PanelContainer::on_focus_enter();
  if (controller_in_use()) emit_hovered();
}

// ---- DexEntry ----

DexEntry::DexEntry() {
  set_name("DexEntry");
  add_theme_stylebox_override("panel", nine_patch_box(FRAME_TEXTURE, 4));
  set_custom_minimum_size({WIDTH, HEIGHT});
  auto* column = make_child<VBoxContainer>();
  column->set_name("Column");
  column->set_mouse_filter(MouseFilter::IGNORE);
  column->add_theme_constant_override("separation", 1);
  _sprite = column->make_child<ImageRect>("Sprite");
  _sprite->set_expand(true);
  _sprite->set_custom_minimum_size({SPRITE_SIZE, SPRITE_SIZE});
  _sprite->set_h_size_flags(SIZE_SHRINK_CENTER);
  _sprite->set_mouse_filter(MouseFilter::IGNORE);
  // This material belongs to one card; `apply_blackout` and `update_item` switch its `enabled`
  // flag between 0 and 1.
  auto blackout = std::make_shared<Material>();
  blackout->shader = "blackout";
  blackout->set_param("enabled", 0);
  blackout->set_param("color", Dict::array({BLACKOUT_SHADE, BLACKOUT_SHADE, BLACKOUT_SHADE, 1.0}));
  _sprite->set_material(blackout);
  _name = column->make_child<Label>();
  _name->set_name("NameLabel");
  _name->set_auto_translate(false);
  _name->set_horizontal_alignment(HAlign::CENTER);
  _name->set_clip_text(true);
  _name->set_ellipsis(true);
  _name->set_mouse_filter(MouseFilter::IGNORE);
  _name->add_theme_font_size_override("font_size", 9);
  _marks = column->make_child<HBoxContainer>();
  _marks->set_name("AchievementBox");
  _marks->set_alignment(BoxAlignment::CENTER);
  _marks->add_theme_constant_override("separation", 3);
  _marks->set_mouse_filter(MouseFilter::IGNORE);
  for (size_t i = 0; i < 3; ++i) {
    auto* icon = _marks->make_child<ImageRect>(MARK_NAMES[i]);
    icon->set_texture(MARK_TEXTURES[i]);
    icon->set_expand(true);
    icon->set_custom_minimum_size({MARK_SIZE, MARK_SIZE});
    icon->set_mouse_filter(MouseFilter::IGNORE);
    icon->set_material(greyscale_material());
    _mark_icons[i] = icon;
  }
  // The frame rides over the content, not in the column.
  move_child(_frame, static_cast<int>(child_count()) - 1);
}

// Reads the answer from the icon's material, so it matches what is drawn. `index` must be 0 to 2;
// it is not checked.
bool DexEntry::mark_earned(int index) const {
  return to_int(_mark_icons[static_cast<size_t>(index)]->material()->param("is_grayscale")) == 0;
}

// Writes the real name, so it has to run before `apply_blackout`, which may replace it. The tier
// colour stays on the label even when the name is hidden.
void DexEntry::fill_common(const DexRecord& record, const AssetPath& picture) {
  _data = record;
  _sprite->set_texture(picture);
  _name->set_text(dex_record_name(record));
  _name->add_theme_color_override("font_color", dex_rarity_color(dex_record_tier(record)));
}

void DexEntry::apply_blackout(const std::string& id, int tier) {
  const UserServices* users = registered_users();
  // Only the mythical tier can be hidden. With no user services nothing proves an encounter, so
  // such a record stays hidden.
  _obscured = tier == GameDatabase::DEX_MYTHICAL_TIER && (users == nullptr || !users->has_encountered_mythical(id));
  // Written in both directions, because a card that showed a hidden record may now show a known
  // one.
  _sprite->material()->set_param("enabled", _obscured ? 1 : 0);
  _sprite->queue_redraw();
  if (_obscured) _name->set_text(OBSCURED_NAME);
}

void DexEntry::update_monster(const SpeciesRef& species) {
  // A null record leaves the card as it was, with its former data and picture.
  if (!species) return;
  fill_common(species, species->texture);
  _marks->set_visible(true);
  const GameDatabase* db = GameDatabase::find();
  // Marks and encounters are looked up under the base species, so species with the same base show
  // the same marks. Picture, name and tier still come from the species itself. Without a database
  // its own id serves as the base.
  const std::string base = db ? db->get_base_species_id(species->id) : species->id;
  const UserServices* users = registered_users();
  const DexMarks marks = users ? users->dex_marks(base) : DexMarks{};
  // Same order as the icons: a creature that has only won gives 0, 1, 1 for `is_grayscale`, so the
  // trophy is coloured and the other two are grey and dimmed.
  const std::array<bool, 3> earned = {marks.won, marks.lv3, marks.shiny};
  for (size_t i = 0; i < 3; ++i) {
    _mark_icons[i]->material()->set_param("is_grayscale", earned[i] ? 0 : 1);
    _mark_icons[i]->set_modulate(earned[i] ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.45});
    _mark_icons[i]->queue_redraw();
  }
  apply_blackout(base, species->tier);
}

void DexEntry::update_trinket(const TrinketRef& trinket) {
  if (!trinket) return;
  fill_common(trinket, trinket->icon);
  _marks->set_visible(false);
  apply_blackout(trinket->id, trinket->tier);
}

void DexEntry::update_item(const ItemRef& item) {
  if (!item) return;
  fill_common(item, item->icon);
  _marks->set_visible(false);
  // Items are not subject to the blackout, so the state a hidden creature or trinket may have left
  // is cleared here directly.
  _obscured = false;
  _sprite->material()->set_param("enabled", 0);
}

bool DexEntry::gui_input(const InputEvent& event) {
  // Only the press counts; the release and the other buttons go on to the base class.
  if (event.type == InputEventType::MOUSE_BUTTON && event.pressed &&
      event.button == static_cast<int>(MouseButton::RIGHT)) {
    inspect_requested.emit(this);
    return true;
  }
  return DexEntryBase::gui_input(event);
}

// ---- TrainerDexEntry ----

TrainerDexEntry::TrainerDexEntry() {
  set_name("TrainerDexEntry");
  add_theme_stylebox_override("panel", nine_patch_box(FRAME_TEXTURE, 3));
  _portrait = make_child<ImageRect>("Portrait");
  _portrait->set_expand(true);
  _portrait->set_custom_minimum_size(TrainerPortrait::crop_size(TrainerPortrait::Kind::SMALL));
  _portrait->set_mouse_filter(MouseFilter::IGNORE);
  // The frame was made by the base constructor, before the portrait. With these two children the
  // count is 2, so the frame moves to index 1, over the portrait.
  move_child(_frame, static_cast<int>(child_count()) - 1);
}

void TrainerDexEntry::update_trainer(const TrainerRef& trainer) {
  _data = trainer;
  TrainerPortrait::apply(_portrait, trainer, TrainerPortrait::Kind::SMALL);
}

}  // namespace kelvari
