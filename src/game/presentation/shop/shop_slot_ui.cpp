/*
 * Draws one slot of the shop's shelf and turns pointer, touch, focus and drag input into signals
 * and payloads; it spends no gold itself. update_display() stores the offer and paints it, then
 * the usability, affordability, glimmer and freeze calls refine that picture, with usability
 * before affordability because the latter reads its result. Hovering announces the offer and
 * remembers what it announced, so the matching retraction can follow even after the content has
 * changed. Touch selection runs through the same hover path.
 */
#include "game/presentation/shop/shop_slot_ui.h"

#include <algorithm>
#include <map>

#include "engine/core/translation.h"
#include "engine/scene/node_class.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/item_effect.h"
#include "game/presentation/board/monster_overlays.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr Color WHITE{1, 1, 1, 1};
const std::string MERGE_GROUP(TutorialFlags::MERGE_SPOTLIGHT_GROUP);

// Parts built through here ignore the mouse, so presses over them reach the slot itself. Ownership
// moves to the parent and the returned pointer is only borrowed.
template <class T>
T* placed(Control& parent, std::unique_ptr<T> child, const Rect2& rect, bool visible = true) {
  child->set_mouse_filter(MouseFilter::IGNORE);
  child->set_rect(rect);
  child->set_visible(visible);
  return parent.add_child(std::move(child));
}

ImageRect* picture(Control& parent, const char* name, const std::string& texture, const Rect2& rect,
                   bool visible = true) {
  auto image = std::make_unique<ImageRect>(name);
  image->set_texture(texture);
  image->set_expand(true);
  return placed(parent, std::move(image), rect, visible);
}

Label* text(Control& parent, const char* name, const Rect2& rect, int font_size) {
  auto label = std::make_unique<Label>();
  label->set_name(name);
  label->set_horizontal_alignment(HAlign::CENTER);
  label->add_theme_font_size_override("font_size", font_size);
  label->set_clip_text(true);
  return placed(parent, std::move(label), rect);
}

RunManager* live_manager() { return RunManager::find(); }

// Null when there is no manager or the manager holds no run, so callers have to test it. The
// pointer is borrowed: look it up again for each use instead of storing it.
RunData* live_run() {
  RunManager* m = live_manager();
  return m ? m->data().get() : nullptr;
}

}  // namespace

const NodeClass& ShopSlotUI::static_class() {
  static const NodeClass cls = NodeClass::define<ShopSlotUI>("ShopSlotUI", [](NodeClass& c) {
    c.property<ShopSlotUI>(
        "slot_index", [](const ShopSlotUI& s) { return s.slot_index; }, [](ShopSlotUI& s, int v) { s.slot_index = v; });
  });
  return cls;
}

// Tiers outside 1 to 6 borrow the nearest frame: tier 0 uses t1 and tier 9 uses t6.
std::string ShopSlotUI::rarity_frame(int tier) {
  return "art/ui/shop/rarity_frame_t" + std::to_string(std::clamp(tier, 1, 6)) + ".png";
}

std::string ShopSlotUI::level_badge(int level) { return "art/ui/shop/level_" + std::to_string(level) + ".png"; }

ShopSlotUI::ShopSlotUI() {
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  set_mouse_filter(MouseFilter::STOP);
  set_focus_mode(FocusMode::ALL);
  const double fx = (WIDTH - FRAME_SIZE) / 2;
  // The shadow sits outside the card so the card's dimming leaves it alone.
  auto shadow = std::make_unique<ColorRect>();
  shadow->set_name("Shadow");
  shadow->set_color(Color{0.05, 0.04, 0.1, 0.35});
  _shadow = placed(*this, std::move(shadow), Rect2{{fx + 3, 4}, {FRAME_SIZE, FRAME_SIZE}}, false);
  auto container = std::make_unique<Control>();
  container->set_name("SlotContainer");
  _container = placed(*this, std::move(container), Rect2{{}, {WIDTH, HEIGHT}});
  _container->set_pivot_offset({WIDTH / 2, HEIGHT / 2});
  _frame = picture(*_container, "Frame", "", Rect2{{fx, 0}, {FRAME_SIZE, FRAME_SIZE}}, false);
  auto icon_box = std::make_unique<Control>();
  icon_box->set_name("IconContainer");
  Control* box = placed(*_container, std::move(icon_box), Rect2{{fx + 6, 6}, {40, 40}});
  _icon = picture(*box, "Icon", "", Rect2{{}, {40, 40}});
  _icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  // Each slot makes its own material, so greying this icon leaves the icons of the other slots as
  // they are.
  auto material = std::make_shared<Material>();
  material->shader = MonsterShimmer::SHADER;
  material->set_param("is_grayscale", 0.0);
  _icon->set_material(material);
  for (size_t i = 0; i < 2; ++i) {
    auto chip = std::make_unique<ColorRect>();
    chip->set_name(i == 0 ? "TypeChip1" : "TypeChip2");
    // Each chip is 23 wide and the second starts 25 after the first, which leaves a gap of 2
    // between them.
    _chips[i] = placed(*_container, std::move(chip), Rect2{{fx + 2 + static_cast<double>(i) * 25.0, 54}, {23, 4}}, false);
  }
  _name = text(*_container, "NameLabel", Rect2{{0, 58}, {WIDTH, 12}}, 10);
  _cost = text(*_container, "CostLabel", Rect2{{0, 69}, {WIDTH, 12}}, 10);
  _cost->set_auto_translate(false);
  auto stats = std::make_unique<StatsDisplay>();
  stats->set_name("StatsDisplay");
  _stats = placed(*_container, std::move(stats), Rect2{{0, 82}, {WIDTH, 20}}, false);
  _freeze = picture(*_container, "FreezeIndicator", FREEZE, Rect2{{fx + FRAME_SIZE - 14, 2}, {12, 12}}, false);
  _freeze->set_pivot_offset({6, 6});
  _glimmer = picture(*_container, "Glimmer", GLIMMER, Rect2{{fx + 2, 2}, {12, 12}}, false);
  // The selector and the badges hang on the slot, not on the container, so they neither scale with
  // the card's animations nor dim when it is selected.
  _selector = picture(*this, "Selector", SELECTOR, Rect2{{fx - 3, -3}, {FRAME_SIZE + 6, FRAME_SIZE + 6}}, false);
  const Rect2 badge{{fx + FRAME_SIZE - 15, FRAME_SIZE - 15}, {14, 14}};
  _level2 = picture(*this, "Level2Indicator", level_badge(2), badge, false);
  _level3 = picture(*this, "Level3Indicator", level_badge(3), badge, false);
  _level4 = text(*this, "Level4Indicator", Rect2{{fx + FRAME_SIZE - 30, FRAME_SIZE - 13}, {30, 12}}, 9);
  _level4->set_auto_translate(false);
  _level4->add_theme_color_override("font_color", Color::from_hex("#ffe27a"));
  _level4->set_visible(false);
  _shiny = picture(*this, "ShinyIndicator", SHINY_BADGE, Rect2{{fx + 1, FRAME_SIZE - 15}, {14, 14}}, false);
}

ShopSlotUI::~ShopSlotUI() = default;

// Null both for an item and for an empty slot; much of this class tells the kinds of content apart
// by testing this and item().
MonsterRef ShopSlotUI::monster() const {
  const auto* m = std::get_if<MonsterRef>(&_content);
  return m ? *m : nullptr;
}

ItemRef ShopSlotUI::item() const {
  const auto* i = std::get_if<ItemRef>(&_content);
  return i ? *i : nullptr;
}

int ShopSlotUI::cost() const {
  if (MonsterRef m = monster()) return m->get_gold_cost();
  if (ItemRef i = item()) return i->cost;
  return 0;
}

// Reads the state back from the material, which is the only place it is kept. A parameter that is
// not a number counts as not grey.
bool ShopSlotUI::is_grayscale() const {
  const Variant& v = _icon->material()->param("is_grayscale");
  return v.is_number() && v.get<double>() > 0.5;
}

int ShopSlotUI::level_badge_shown() const {
  if (_level4->visible()) return 4;
  if (_level3->visible()) return 3;
  if (_level2->visible()) return 2;
  return 0;
}

std::string ShopSlotUI::playing_animation() const {
  return _animation && _animation->is_valid() ? _animation_name : std::string();
}

MonsterList ShopSlotUI::owned_creatures() const {
  MonsterList all;
  if (const RunData* run = live_run())
    for (const MonsterList* list : {&run->team, &run->bench, &run->overflow})
      all.insert(all.end(), list->begin(), list->end());
  return all;
}

// ---- Showing an offer ----

void ShopSlotUI::update_display(const ShelfContent& content) {
  // Compared before the new content is stored. Showing the same offer again repaints it but leaves
  // the hover announcement alone.
  const bool changed = content != _content;
  _content = content;
  // Every update makes the offer usable again, so update_usability() has to run after this and
  // before update_affordability_visuals(), or an unusable item would be drawn as available.
  _usable = true;
  // A scoped connection: a creature that left the shelf reaches this slot no more.
  _stats_connection.disconnect();
  if (MonsterRef m = monster()) {
    NodeRef<ShopSlotUI> self(this);
    // The handler holds the creature weakly: a strong reference kept inside the creature's own
    // signal would be a cycle that never frees it. The identity check below ignores a creature
    // this slot has stopped showing.
    std::weak_ptr<MonsterInstance> shown = m;
    _stats_connection = m->stats_changed.connect([self, shown](double) {
      if (!self) return;
      MonsterRef still = shown.lock();
      if (still && still == self->monster()) self->rebuild_stats();
    });
  }
  if (changed) {
    // The old offer is always retracted, but the new one is announced only if the player is still
    // on this slot. That covers a refill under a resting pointer, where no fresh enter event can
    // be counted on.
    retract_hover();
    if (has_content() && still_attended()) hover_entry();
  }
  if (!has_content()) {
    show_empty();
    return;
  }
  _frame->set_visible(true);
  _shadow->set_visible(true);
  for (ColorRect* chip : _chips) chip->set_visible(true);
  if (MonsterRef m = monster()) {
    show_monster(*m);
  } else if (ItemRef i = item()) {
    show_item(*i);
  }
}

void ShopSlotUI::show_empty() {
  _icon->set_texture("");
  MonsterShimmer::apply(_icon->material().get(), nullptr);
  _frame->set_visible(false);
  _shadow->set_visible(false);
  for (ColorRect* chip : _chips) chip->set_visible(false);
  _name->set_text("");
  _cost->set_text("");
  _freeze->set_visible(false);
  set_glimmer(false);
  _level2->set_visible(false);
  _level3->set_visible(false);
  _level4->set_visible(false);
  _shiny->set_visible(false);
  _stats->set_visible(false);
}

void ShopSlotUI::show_monster(const MonsterInstance& m) {
  _icon->set_texture(m.get_sprite_texture());
  _name->set_text(m.data ? m.data->name_key : "");
  _cost->set_text("$" + std::to_string(m.get_gold_cost()));
  _frame->set_texture(rarity_frame(m.data ? m.data->tier : 1));
  std::vector<Color> colours;
  if (m.data)
    for (const auto& type : m.data->types)
      if (type) colours.push_back(type->shop_bg_color);
  // A single type colours both chips, two types take one each, further types are not shown, and a
  // creature without types gets two white chips.
  _chips[0]->set_color(colours.empty() ? WHITE : colours[0]);
  _chips[1]->set_color(colours.empty() ? WHITE : colours.size() == 1 ? colours[0] : colours[1]);
  rebuild_stats();
  _shiny->set_visible(m.is_shiny);
  MonsterShimmer::apply(_icon->material().get(), &m);
}

// Leaves the level badges and the glimmer alone; update_glimmer_visuals() is what clears them when
// an item takes a creature's place.
void ShopSlotUI::show_item(const ItemData& i) {
  _icon->set_texture(i.icon);
  MonsterShimmer::apply(_icon->material().get(), nullptr);
  _name->set_text(i.name_key);
  _cost->set_text("$" + std::to_string(i.cost));
  _frame->set_texture(rarity_frame(i.tier));
  for (ColorRect* chip : _chips) chip->set_color(Color::from_hex(ITEM_CHIP_COLOUR));
  _shiny->set_visible(false);
  _stats->set_visible(false);
}

void ShopSlotUI::rebuild_stats() {
  MonsterRef m = monster();
  if (!m) return;
  ++_stats_rebuilds;
  _stats->set_visible(true);
  _stats->clear();
  StatMap values;
  // The keys come from current_stats() but the numbers from get_stat(), so the display follows
  // whatever that getter answers.
  for (const auto& [key, value] : m->current_stats()) values.set(key, m->get_stat(key));
  _stats->update(values);
}

// ---- Usability and affordability ----

void ShopSlotUI::update_usability(const ShelfContents& shelf) {
  // Only an item can be unusable, and only when a run is there to ask; creatures and empty slots
  // count as usable.
  ItemRef i = item();
  RunData* run = live_run();
  _usable = !i || !run || i->is_usable(*run, shelf);
}

// The card is greyed for either of two reasons, but the price turns red only for lack of gold. An
// unusable item costing 3 with 5 gold at hand is grey with a normal price; with 2 gold its price
// is red as well.
void ShopSlotUI::update_affordability_visuals(int player_gold) {
  if (!has_content()) return;
  const int price = cost();
  Material* material = _icon->material().get();
  if (player_gold >= price && _usable) {
    _frame->set_texture(rarity_frame(monster() ? (monster()->data ? monster()->data->tier : 1) : item()->tier));
    material->set_param("is_grayscale", 0.0);
    _name->remove_theme_override(Theme::Item::COLOR, "font_color");
    _cost->remove_theme_override(Theme::Item::COLOR, "font_color");
    _price_red = false;
    for (ColorRect* chip : _chips) chip->set_visible(true);
  } else {
    _frame->set_texture(UNAFFORDABLE_FRAME);
    material->set_param("is_grayscale", 1.0);
    _name->add_theme_color_override("font_color", Color::from_hex(NAME_GREY));
    _price_red = player_gold < price;
    if (_price_red) {
      _cost->add_theme_color_override("font_color", Color::from_hex(PRICE_RED));
    } else {
      _cost->remove_theme_override(Theme::Item::COLOR, "font_color");
    }
    for (ColorRect* chip : _chips) chip->set_visible(false);
  }
  _icon->queue_redraw();
}

// ---- The merge preview ----

MergePreview ShopSlotUI::merge_preview(const MonsterInstance& offered, const MonsterList& team, RunData* run) {
  // Works out what buying `offered` would lead to, without performing any merge. `team` must not
  // contain the offer itself, because the counts below add it as one more copy.
  MergePreview out;
  const GameDatabase* db = GameDatabase::find();
  const std::string offered_id = offered.data ? offered.data->id : "";
  // Creatures merge by group, not by id, so differing ids can count as copies of each other.
  // Without a database the id stands in for the group.
  const std::string group = db ? db->get_merge_group_id(offered_id) : offered_id;
  MonsterList members;
  MonsterList level1;
  int level2 = 0;
  for (const MonsterRef& m : team) {
    if (!m || !m->data) continue;
    const std::string other = db ? db->get_merge_group_id(m->data->id) : m->data->id;
    if (other != group) continue;
    members.push_back(m);
    if (m->level == 1) level1.push_back(m);
    if (m->level == 2) ++level2;
  }
  const bool unlimited = offered.ability_instance && offered.ability_instance->has_unlimited_levels();
  // Glimmer and badge answer different questions: glimmer means a matching copy is owned, badge
  // means this purchase completes a merge. With a requirement of three, one owned level 1 copy
  // glimmers but earns a level 1 offer no badge. Without unlimited levels, owning only a level 3
  // copy does not glimmer.
  out.glimmer = unlimited ? !members.empty() : (!level1.empty() || level2 > 0);
  if (unlimited) {
    std::map<int, int> tally;
    for (const MonsterRef& m : members) ++tally[m->level];
    int level = offered.level;
    ++tally[level];
    // Pairs carry upwards like binary addition. Owning one level 1 and one level 2 and being
    // offered a level 1: two level 1s become a level 2, the two level 2s become a level 3, and the
    // loop stops there with a single copy.
    while (tally[level] >= 2) {
      tally[level] -= 2;
      ++tally[level + 1];
      ++level;
    }
    out.level = level;
    // Badge 4 stands for level 4 and everything above it, with the true number kept in `level`; a
    // result of level 7 is shown as "LV 7". Level 1 means nothing merged and gets no badge.
    out.badge = level >= 4 ? 4 : (level >= 2 ? level : 0);
    return out;
  }
  int copies1 = static_cast<int>(level1.size()) + (offered.level == 1 ? 1 : 0);
  int copies2 = level2 + (offered.level == 2 ? 1 : 0);
  int requirement = LV1_MERGE_COPIES;
  if (run) {
    MonsterList asked;
    // The offer must already be owned by a shared pointer, since shared_from_this() throws
    // otherwise. It joins the owned level 1 copies because the run is asked about the whole set
    // that would merge.
    asked.push_back(std::const_pointer_cast<MonsterInstance>(offered.shared_from_this()));
    asked.insert(asked.end(), level1.begin(), level1.end());
    requirement = run->get_lv1_merge_requirement(asked);
  }
  // The level 2 made here counts in the next test, so one purchase can cascade. With a requirement
  // of 3, two level 1s and one level 2 owned, a level 1 offer gives copies1 = 3, then copies2 = 2,
  // and the badge ends at 3.
  if (copies1 >= requirement) {
    ++copies2;
    out.badge = 2;
    out.level = 2;
  }
  if (copies2 >= 2) {
    out.badge = 3;
    out.level = 3;
  }
  return out;
}

// Keeps membership of the merge spotlight group in step with the mark, so change the glimmer
// through here and not on the picture directly. The checks let repeated calls add or remove the
// slot just once.
void ShopSlotUI::set_glimmer(bool on) {
  _glimmer->set_visible(on);
  if (on && !is_in_group(MERGE_GROUP)) add_to_group(MERGE_GROUP);
  if (!on && is_in_group(MERGE_GROUP)) remove_from_group(MERGE_GROUP);
}

// Clears every mark first, so an item or an empty slot ends with none. Pass all owned creatures,
// as owned_creatures() gathers them, or copies on the bench go uncounted. copy_available is
// emitted on each call that glimmers, not just when the mark first appears.
void ShopSlotUI::update_glimmer_visuals(const MonsterList& player_team) {
  set_glimmer(false);
  _level2->set_visible(false);
  _level3->set_visible(false);
  _level4->set_visible(false);
  MonsterRef m = monster();
  if (!m) return;
  const MergePreview preview = merge_preview(*m, player_team, live_run());
  set_glimmer(preview.glimmer);
  if (preview.glimmer)
    if (SignalBus* bus = SignalBus::find()) bus->copy_available.emit();
  _level2->set_visible(preview.badge == 2);
  _level3->set_visible(preview.badge == 3);
  if (preview.badge == 4) {
    _level4->set_text("LV " + std::to_string(preview.level));
    _level4->set_visible(true);
  }
}

// ---- Freeze mark and animations ----

void ShopSlotUI::set_freeze_indicator_visible(bool visible) {
  if (!has_content()) {
    _freeze->set_visible(false);
    return;
  }
  // An unchanged state returns here, so repeated refreshes do not replay the pop.
  if (visible == _freeze->visible()) return;
  // A pop still running would go on driving the scale that is reset below.
  if (_freeze_pop) _freeze_pop->kill();
  _freeze->set_visible(visible);
  _freeze->set_scale({1, 1});
  if (!visible) return;
  _freeze->set_scale({FREEZE_POP_SCALE, FREEZE_POP_SCALE});
  _freeze_pop = _freeze->create_tween();
  _freeze_pop->tween_property(_freeze, "scale", Vec2{1, 1}, FREEZE_POP_SECONDS)
      .set_trans(Trans::BOUNCE)
      .set_ease(Ease::IN_OUT);
}

void ShopSlotUI::play_animation(const std::string& name) {
  if (_animation) _animation->kill();
  // A killed tween leaves the card wherever it had got to, so the new one starts from rest. Only
  // alpha is reset; the colour channels stay, which keeps a selected card dimmed.
  _container->set_scale({1, 1});
  _container->set_modulate(Color{_container->modulate().r, _container->modulate().g, _container->modulate().b, 1});
  _animation_name = name;
  _animation = _container->create_tween();
  if (name == "hovered") {
    _animation->tween_property(_container, "scale", Vec2{1.06, 1.06}, 0.08).set_trans(Trans::QUAD).set_ease(Ease::OUT);
    _animation->tween_property(_container, "scale", Vec2{1, 1}, 0.12).set_trans(Trans::QUAD).set_ease(Ease::IN_OUT);
  } else {
    // The card lifts off the shelf and fades; a refill brings the next one in.
    _animation->tween_property(_container, "scale", Vec2{1.15, 1.15}, 0.12).set_trans(Trans::BACK).set_ease(Ease::OUT);
    _animation->tween_property(_container, "scale", Vec2{1, 1}, 0.1);
  }
}

void ShopSlotUI::play_purchase_animation() {
  if (has_content()) play_animation("purchased");
}

// ---- Touch selection and the buy overlay ----

void ShopSlotUI::build_buy_overlay() {
  // Built on first need, from on_enter_tree() in touch mode or from set_selected() elsewhere, and
  // then kept. It starts hidden, and set_selected() alone switches it.
  if (_buy_overlay) return;
  auto overlay = std::make_unique<Control>();
  overlay->set_name("BuyOverlay");
  overlay->set_z_index(5);
  _buy_overlay = placed(*this, std::move(overlay), Rect2{{}, {WIDTH, FRAME_SIZE}}, false);
  auto column = std::make_unique<VBoxContainer>();
  column->set_name("Column");
  column->set_alignment(BoxAlignment::CENTER);
  column->add_theme_constant_override("separation", -3);
  VBoxContainer* box = placed(*_buy_overlay, std::move(column), Rect2{{}, {WIDTH, FRAME_SIZE}});
  box->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Walks the addresses of the two label members so that one loop can build both and store each
  // pointer in its member.
  for (Label** slot : {&_buy_verb, &_buy_price}) {
    auto label = std::make_unique<Label>();
    label->set_name(slot == &_buy_verb ? "VerbLabel" : "PriceLabel");
    label->set_auto_translate(false);
    label->set_horizontal_alignment(HAlign::CENTER);
    label->set_theme_type_variation("ButtonText");
    label->add_theme_font_size_override("font_size", 16);
    label->add_theme_color_override("font_color", WHITE);
    label->set_mouse_filter(MouseFilter::IGNORE);
    *slot = box->add_child(std::move(label));
  }
  refresh_buy_verb();
}

void ShopSlotUI::refresh_buy_verb() {
  if (!_buy_verb) return;
  // Getting the key itself back is taken to mean there is no translation, and the fallback word is
  // shown instead of a raw key.
  const std::string verb = tr(BUY_KEY);
  _buy_verb->set_text(verb == BUY_KEY ? std::string(BUY_FALLBACK) : verb);
}

void ShopSlotUI::set_selected(bool value) {
  _selected = value;
  // A press armed while the slot was selected must not count once the selection is gone.
  if (!value) _buy_tap_armed = false;
  const SettingsManager* settings = SettingsManager::find();
  // Without settings this is false, so the slot is then only highlighted and gets no buy overlay.
  const bool tap_to_buy = value && settings && !settings->uses_drag_to_buy();
  if (tap_to_buy) build_buy_overlay();
  if (_buy_overlay) _buy_overlay->set_visible(tap_to_buy);
  if (tap_to_buy) {
    if (has_content()) _buy_price->set_text("$" + std::to_string(cost()));
    _container->set_modulate(SLOT_DIM_MODULATE);
  } else {
    _container->set_modulate(WHITE);
  }
  if (value) {
    hover_entry();
  } else {
    hover_exit();
  }
}

// ---- Hover, focus and selection ----

bool ShopSlotUI::still_attended() const {
  // Asks for the state of the moment instead of remembering enter and exit events. The order
  // matters: a drag rules attention out, touch goes by selection, a controller by focus, and only
  // then does the pointer's position count.
  const Gui* g = gui();
  if (g && g->is_dragging()) return false;
  if (touch_mode()) return _selected;
  if (controller_in_use()) return has_focus();
  return g && screen_rect().has_point(g->mouse_position());
}

void ShopSlotUI::hover_entry() {
  const Gui* g = gui();
  if (touch_mode() && g && g->is_dragging()) return;
  if (!has_content()) return;
  _selector->set_visible(true);
  if (TooltipManager* tips = TooltipManager::find()) {
    if (MonsterRef m = monster()) {
      tips->show_tooltip(CardData(m));
    } else {
      tips->show_tooltip(CardData(item()));
    }
  }
  // A purchase animation still under way is left to finish instead of being cut short by a hover.
  if (playing_animation().empty()) play_animation("hovered");
  if (ItemRef i = item()) {
    _announced = "item";
    item_hovered.emit(i);
  } else {
    _announced = "monster";
    monster_hovered.emit("shop", slot_index, monster());
  }
}

void ShopSlotUI::hover_exit() {
  const Gui* g = gui();
  if (touch_mode() && g && g->is_dragging()) return;
  _selector->set_visible(false);
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_on_unhover();
  retract_hover();
}

// The memory is emptied before emitting, so each announcement is retracted at most once, even if a
// listener calls back in. It goes by what was announced, not by the content, because
// update_display() has already stored the new offer when it calls this.
void ShopSlotUI::retract_hover() {
  const std::string was = std::exchange(_announced, "");
  if (was == "item") item_unhovered.emit();
  if (was == "monster") monster_unhovered.emit();
}

void ShopSlotUI::set_focus_visual(bool on) {
  if (on) {
    hover_entry();
  } else {
    hover_exit();
  }
}

// While a controller is in use, focus decides the highlight through set_focus_visual(), and a
// pointer lying over the slot must not compete with it.
void ShopSlotUI::on_mouse_enter() {
  if (!controller_in_use()) hover_entry();
}

void ShopSlotUI::on_mouse_exit() {
  if (!controller_in_use()) hover_exit();
}

void ShopSlotUI::on_enter_tree() {
  Control::on_enter_tree();
  if (touch_mode()) build_buy_overlay();
  // The handler captures `this`, so on_exit_tree() drops the connection again; each entry into the
  // tree makes a fresh one.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) { refresh_buy_verb(); });
}

void ShopSlotUI::on_exit_tree() {
  _locale_connection = {};
  Control::on_exit_tree();
}

// ---- Presses ----

bool ShopSlotUI::gui_input(const InputEvent& event) {
  if (event.type != InputEventType::MOUSE_BUTTON) return Control::gui_input(event);
  const bool left = event.button == static_cast<int>(MouseButton::LEFT);
  // Second half of a tap on a selected slot: the press only armed it, and the release reports it
  // if it was not cancelled, lies inside the slot, and the slot is still selected and unlocked.
  // Sliding off before letting go therefore calls the tap off.
  if (left && !event.pressed && _buy_tap_armed) {
    _buy_tap_armed = false;
    const bool inside = Rect2({}, size()).has_point(event.position);
    if (!event.canceled && !interaction_locked && _selected && inside) slot_tapped.emit(slot_index);
    return true;
  }
  if (left && event.pressed) {
    // A locked slot swallows the press, so it reaches neither the signals below nor the base
    // class.
    if (interaction_locked) return true;
    if (touch_mode()) {
      if (_selected) {
        _buy_tap_armed = true;
      } else {
        slot_tapped.emit(slot_index);
      }
      return false;
    }
    slot_clicked.emit(slot_index);
    if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
    return true;
  }
  if (event.button == static_cast<int>(MouseButton::RIGHT) && event.pressed) {
    // With an item or an empty slot, a right press falls through to the base class.
    if (MonsterRef m = monster()) {
      inspect_requested.emit(m);
      return true;
    }
  }
  return Control::gui_input(event);
}

// ---- Drag-to-buy ----

Variant ShopSlotUI::get_drag_data(Vec2) {
  const SettingsManager* settings = SettingsManager::find();
  RunManager* manager = live_manager();
  // Any failed condition yields an empty Variant, meaning no drag. Gold equal to the price is
  // enough: 3 gold can drag an offer costing 3.
  if (!settings || !settings->uses_drag_to_buy() || interaction_locked || !has_content() || !manager ||
      !manager->data() || manager->data()->gold < cost() || !_usable)
    return Variant();
  const bool is_monster = monster() != nullptr;
  Dict data = shop_purchase_drag_payload(slot_index, is_monster, cost());
  if (Gui* g = gui()) {
    // Both cursor shapes get the same grabbing hand, so it does not change as the drag passes over
    // places that refuse the drop. on_drag_end() puts the pointing one back for both.
    g->set_custom_cursor(CursorShape::CAN_DROP, MonsterSlotUI::CURSOR_GRAB, MonsterSlotUI::CURSOR_GRAB_HOTSPOT);
    g->set_custom_cursor(CursorShape::FORBIDDEN, MonsterSlotUI::CURSOR_GRAB, MonsterSlotUI::CURSOR_GRAB_HOTSPOT);
  }
  auto preview = std::make_unique<DragPreview>("DragPreview");
  // Ownership of the preview moves away in the next call, so a plain pointer is kept to fill it
  // afterwards.
  DragPreview* raw = preview.get();
  set_drag_preview(std::move(preview));
  raw->refresh(_icon->texture(), TOUCH_DRAG_LIFT, monster());
  _drag_source = true;
  // The offer stays in the slot during the drag; its icon merely turns into a black silhouette
  // until on_drag_end() restores the colour.
  _icon->set_modulate(Color{0, 0, 0, 1});
  _selector->set_visible(false);
  set_glimmer(false);
  if (pickup_sfx) pickup_sfx->play();
  if (TooltipManager* tips = TooltipManager::find()) {
    if (is_monster) {
      tips->lock_tooltip(CardData(monster()));
    } else {
      tips->lock_tooltip(CardData(item()));
    }
  }
  if (SignalBus* bus = SignalBus::find()) bus->drag_started.emit(data);
  return data;
}

// Undoes what get_drag_data() set up, and does so alike for an accepted and a refused drop, since
// the argument is ignored.
void ShopSlotUI::on_drag_end(bool) {
  _drag_source = false;
  _icon->set_modulate(WHITE);
  // The pickup switched the glimmer off, so it is worked out afresh from what the player owns now,
  // which the drop may have changed.
  if (monster()) update_glimmer_visuals(owned_creatures());
  if (Gui* g = gui()) {
    g->set_custom_cursor(CursorShape::CAN_DROP, MonsterSlotUI::CURSOR_POINT, MonsterSlotUI::CURSOR_POINT_HOTSPOT);
    g->set_custom_cursor(CursorShape::FORBIDDEN, MonsterSlotUI::CURSOR_POINT, MonsterSlotUI::CURSOR_POINT_HOTSPOT);
  }
  if (TooltipManager* tips = TooltipManager::find()) tips->unlock_tooltip();
  if (SignalBus* bus = SignalBus::find()) bus->drag_ended.emit();
}

}  // namespace kelvari
