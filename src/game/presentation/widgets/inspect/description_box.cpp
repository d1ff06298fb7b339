/*
 * Builds the description card once as a tree of labels and containers, then fills that tree again
 * for each new subject. refresh asks describe_card for the content, applies it, lets the layout
 * settle and fits the result to its budget. Keyword rows stand to the right of the card and the
 * fan of referenced species to the left, both outside the size it reports. The fan's cards are
 * DescriptionBox objects too, kept front first in `_stages`; build_fan makes them, apply_fan
 * places them and swap_stage_to_front turns them over. Taps arrive through a catcher laid over the
 * card.
 */
#include "game/presentation/widgets/inspect/description_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/ui/theme.h"
#include "game/database/game_database.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/keyword_ui.h"

namespace kelvari {

namespace {

// A font size of 0 leaves the theme's size in place. Auto translation is off because the texts put
// in here are already in their final wording.
Label* text_label(Control& parent, const char* name, int font_size) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  label->set_auto_translate(false);
  label->set_mouse_filter(MouseFilter::IGNORE);
  if (font_size > 0) label->add_theme_font_size_override("font_size", font_size);
  return label;
}

template <class T>
T* quiet_child(Control& parent, const char* name) {
  auto* c = parent.make_child<T>();
  c->set_name(name);
  c->set_mouse_filter(MouseFilter::IGNORE);
  return c;
}

// `margin` is the border of the picture that does not stretch, `content` the inset of what lies
// inside; both are the same on all four sides.
std::shared_ptr<StyleBox> texture_box(const std::string& texture, double margin, double content) {
  auto box = std::make_shared<StyleBox>();
  box->kind = StyleBox::Kind::TEXTURE;
  box->texture = texture;
  box->texture_margin = {margin, margin, margin, margin};
  box->content_margin = {content, content, content, content};
  return box;
}

// Nothing of the card takes input, so what a refresh replaces can go at once.
void free_children(Control& parent) {
  for (Node* child : parent.children()) parent.remove_child(child);
}

// Takes every pointer event over its rectangle and answers a left press.
class CardCatcher : public Control {
  KELVARI_NODE(CardCatcher, Control)

 public:
  std::function<void()> on_press;
  bool gui_input(const InputEvent& event) override {
    if (event.is_mouse_button(MouseButton::LEFT) && event.is_press()) {
      // A left press counts as handled even when no handler is set, so it goes no further.
      if (on_press) on_press();
      return true;
    }
    return Control::gui_input(event);
  }
};

}  // namespace

const NodeClass& CardCatcher::static_class() {
  static const NodeClass cls = NodeClass::define<CardCatcher>("CardCatcher", [](NodeClass&) {});
  return cls;
}

const NodeClass& DescriptionBox::static_class() {
  // The setters only store their value. The first three are read while a refresh runs, so a change
  // to them leaves the card as it is until the next one.
  static const NodeClass cls = NodeClass::define<DescriptionBox>("DescriptionBox", [](NodeClass& c) {
    c.property<DescriptionBox>(
        "always_show_extras", [](const DescriptionBox& b) { return b.always_show_extras; },
        [](DescriptionBox& b, bool on) { b.always_show_extras = on; });
    c.property<DescriptionBox>(
        "suppress_sell_value", [](const DescriptionBox& b) { return b.suppress_sell_value; },
        [](DescriptionBox& b, bool on) { b.suppress_sell_value = on; });
    c.property<DescriptionBox>(
        "show_base_cost", [](const DescriptionBox& b) { return b.show_base_cost; },
        [](DescriptionBox& b, bool on) { b.show_base_cost = on; });
    c.property<DescriptionBox>(
        "max_size", [](const DescriptionBox& b) { return b.max_size; },
        [](DescriptionBox& b, Vec2 size) { b.max_size = size; });
  });
  return cls;
}

// Rows count from 0 and the files from 1: row 0 uses t1, row 5 uses t6, and a row of 7 is pulled
// back to t6.
std::string DescriptionBox::rarity_plate_texture(int row) {
  return "art/ui/inspect/rarity_plate_t" + std::to_string(std::clamp(row, 0, 5) + 1) + ".png";
}

// The tree is built here, so refresh can use the child pointers without testing them.
DescriptionBox::DescriptionBox() {
  set_name("DescriptionBox");
  set_mouse_filter(MouseFilter::STOP);
  build();
}

DescriptionBox::~DescriptionBox() = default;

// `_reference_column` is made after the body and the keyword column. get_minimum_size and sort
// take its being set as the sign that those parts exist, so it has to stay behind them.
void DescriptionBox::build() {
  set_theme(shared_theme(TEXT_THEME));
  add_theme_stylebox_override("panel", texture_box(FRAME_TEXTURE, 6, 5));

  _body = quiet_child<VBoxContainer>(*this, "Body");
  _body->add_theme_constant_override("separation", 2);
  // Ten less than WIDTH makes up for the panel's content margin of 5 on the left and 5 on the
  // right.
  _body->set_custom_minimum_size({WIDTH - 10, 0});

  auto* header = quiet_child<HBoxContainer>(*_body, "Header");
  header->add_theme_constant_override("separation", 3);
  // Tall enough for the name at its full size, which only shrinks for length.
  header->set_custom_minimum_size({0, 17});
  _name = text_label(*header, "NameLabel", NAME_FONT_SIZE);
  // A long name gets a smaller font rather than a wider card.
  _name->set_auto_shrink(true);
  _name->set_min_font_size(8);
  _name->set_h_size_flags(SIZE_EXPAND_FILL);
  _name->set_vertical_alignment(VAlign::CENTER);
  auto* right = quiet_child<HBoxContainer>(*header, "RightGroup");
  right->add_theme_constant_override("separation", 3);
  right->set_v_size_flags(SIZE_SHRINK_CENTER);
  _rarity = text_label(*right, "RarityLabel", 8);
  _rarity->set_v_size_flags(SIZE_SHRINK_CENTER);
  _sell = text_label(*right, "SellValueLabel", 10);
  _sell->set_v_size_flags(SIZE_SHRINK_CENTER);
  _sell->set_visible(false);

  _frame = quiet_child<PanelContainer>(*_body, "FramePanel");
  _frame->add_theme_stylebox_override("panel", texture_box(PANEL_TEXTURE, 4, 4));
  auto* inside = quiet_child<VBoxContainer>(*_frame, "FrameContent");
  inside->add_theme_constant_override("separation", 3);

  auto* graphics = quiet_child<HBoxContainer>(*inside, "GraphicsRow");
  graphics->add_theme_constant_override("separation", 4);
  _sprite = quiet_child<ImageRect>(*graphics, "Sprite");
  _sprite->set_expand(true);
  _sprite->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _sprite->set_custom_minimum_size({SPRITE_SIZE, SPRITE_SIZE});
  // Each card makes its own material, so turning one creature into a silhouette leaves the
  // pictures of other cards alone. It starts switched off, and apply sets "enabled" for each
  // subject.
  _blackout = std::make_shared<Material>();
  _blackout->shader = "blackout";
  _blackout->set_param("enabled", 0);
  _blackout->set_param("color", Dict::array({0.054902, 0.054902, 0.054902, 1.0}));
  _sprite->set_material(_blackout);
  _types = quiet_child<VBoxContainer>(*graphics, "TypeContainer");
  _types->add_theme_constant_override("separation", 2);
  _types->set_h_size_flags(SIZE_EXPAND_FILL);
  _types->set_alignment(BoxAlignment::CENTER);

  _cast_stats = quiet_child<HBoxContainer>(*inside, "CastStatsRow");
  _cast_stats->add_theme_constant_override("separation", 3);
  // A lower bound only: the row keeps this height with few stats and can still grow with more.
  _cast_stats->set_custom_minimum_size({0, CAST_STATS_FLOOR});
  _cooldown = text_label(*_cast_stats, "CooldownLabel", 9);
  _cooldown->set_horizontal_alignment(HAlign::CENTER);
  _cooldown->set_v_size_flags(SIZE_SHRINK_CENTER);
  _cooldown->set_custom_minimum_size({24, 0});
  _cooldown->add_theme_color_override("font_color", Color::from_hex(Stat::color(Stat::COOLDOWN)));
  _limit_marker = quiet_child<CenterContainer>(*_cast_stats, "LimitMarker");
  auto* marker = quiet_child<ImageRect>(*_limit_marker, "Icon");
  marker->set_texture(FLOOR_MARKER_TEXTURE);
  marker->set_expand(true);
  marker->set_custom_minimum_size({10, 10});
  _limit_marker->set_visible(false);
  _stats = quiet_child<GridContainer>(*_cast_stats, "StatsContainer");
  _stats->set_columns(2);
  _stats->add_theme_constant_override("h_separation", 6);
  _stats->add_theme_constant_override("v_separation", 0);
  _stats->set_v_size_flags(SIZE_SHRINK_CENTER);

  _description_box = quiet_child<PanelContainer>(*inside, "DescriptionContainer");
  auto inset = StyleBox::flat(Color{0.11, 0.11, 0.16, 0.9});
  inset->content_margin = {4, 3, 4, 3};
  _description_box->add_theme_stylebox_override("panel", inset);
  _description_box->set_custom_minimum_size({0, DESCRIPTION_FLOOR});
  _description = quiet_child<RichTextLabel>(*_description_box, "Description");
  _description->set_auto_translate(false);
  _description->set_autowrap(true);
  _description->set_fit_content(true);
  _description->set_v_size_flags(SIZE_SHRINK_CENTER);

  // Both columns are children of the box itself and not of `_body`, which keeps them out of the
  // measured size.
  _keyword_column = quiet_child<VBoxContainer>(*this, "Keywords");
  _keywords = quiet_child<VBoxContainer>(*_keyword_column, "KeywordContainer");
  _keywords->add_theme_constant_override("separation", 3);
  _keywords->set_custom_minimum_size({COLUMN_WIDTH, 0});
  _keyword_column->set_visible(false);
  _reference_column = quiet_child<VBoxContainer>(*this, "MonsterReference");
  _references = quiet_child<Control>(*_reference_column, "ReferenceContainer");
  _reference_column->set_visible(false);
}

// ---- Layout ----

Vec2 DescriptionBox::get_minimum_size() const {
  // Adding a child can ask for the size before build has finished, when the parts used below may
  // not be there yet.
  if (!_reference_column) return PanelContainer::get_minimum_size();  // still being built
  // The columns stand beside the card, outside what it measures.
  return _body->combined_minimum_size() + get_theme_stylebox("panel")->minimum_size();
}

// Places the children itself: the body inside the panel's insets, the tap catcher over the whole
// card and the columns beside it. With a gap of 4, a reference column 80 wide starts at -84 and
// ends at -4, just clear of the card's left edge.
void DescriptionBox::sort() {
  if (!_reference_column) return;
  const auto box = get_theme_stylebox("panel");
  const Vec2 s = size();
  fit_child_in_rect(_body, Rect2{box->offset(), s - box->minimum_size()});
  // The catcher gets the card's own rectangle, so a tap on one of the side columns does not count
  // as a tap on the card.
  if (_tap_catcher) fit_child_in_rect(_tap_catcher, Rect2{{}, s});
  if (_keyword_column->visible()) {
    const Vec2 m = _keyword_column->combined_minimum_size();
    fit_child_in_rect(_keyword_column, Rect2{{s.x + COLUMN_GAP, 0}, m});
  }
  if (_reference_column->visible()) {
    const Vec2 m = _reference_column->combined_minimum_size();
    fit_child_in_rect(_reference_column, Rect2{{-COLUMN_GAP - m.x, 0}, m});
  }
}

void DescriptionBox::on_enter_tree() {
  PanelContainer::on_enter_tree();
  if (InputManager* input = InputManager::find()) {
    // The handler holds a NodeRef and tests it, so a signal that comes after the card is gone does
    // nothing.
    NodeRef<DescriptionBox> self(this);
    _input_connection = input->changed.connect([self](bool) {
      if (self) self->refresh_flip_badge();
    });
  }
  // The input device may have changed while the card was outside the tree and not connected, so
  // the badge is brought up to date at once.
  refresh_flip_badge();
}

void DescriptionBox::on_exit_tree() {
  // Entering the tree connects again, so the old connection has to go here or the handler would
  // run twice.
  _input_connection.disconnect();
  PanelContainer::on_exit_tree();
}

// ---- Refresh ----

void DescriptionBox::refresh(const CardData& data, const std::string& description_override, bool obscured, bool is_used,
                             RunData* run_data) {
  // Joins the arguments of this call with the flags set on the box, so describe_card sees the
  // whole setting in one value.
  CardContext context;
  context.description_override = description_override;
  context.obscured = obscured;
  context.is_used = is_used;
  context.run = run_data;
  context.show_base_cost = show_base_cost;
  context.suppress_sell_value = suppress_sell_value;
  const CardContent content = describe_card(data, context);
  // Remembered ahead of the test on `filled`: current_data and a tap give the subject last asked
  // for, even when the card keeps its earlier texts.
  _data = data;
  // Also ahead of that test, so the price of the previous subject does not stay beside content
  // that was not replaced.
  apply_price(content.price);
  if (!content.filled) return;
  apply(content);
  // The new texts laid out at the card's width, so what is measured next is what shows.
  Control::settle_layout();
  fit_to_budget();
  // A card no container places takes the size its content needs, smaller too.
  if (!dynamic_cast<Container*>(parent())) set_size(combined_minimum_size());
}

// A hidden price keeps its old text and colour, which the next shown price sets again.
void DescriptionBox::apply_price(const CardPrice& price) {
  _sell->set_visible(price.shown);
  if (!price.shown) return;
  _sell->set_text(price.text);
  // The label is reused, so a list price has to take away the sell colour that an earlier subject
  // may have left on it.
  if (price.is_sell_value)
    _sell->add_theme_color_override("font_color", CardTexts::SELL_VALUE_COLOR);
  else
    _sell->remove_theme_override(Theme::Item::COLOR, "font_color");
}

void DescriptionBox::apply_rarity(const CardContent& content) {
  _rarity->set_text(content.rarity_text);
  // A new style box is made for each subject, because the plate picture depends on the rarity row.
  // The content margin of 0 passed here is replaced by the next line.
  auto plate = texture_box(rarity_plate_texture(content.tier_row), 3, 0);
  plate->content_margin = {4, 1, 4, 1};
  _rarity->add_theme_stylebox_override("normal", plate);
  // Only the frame's own drawing takes the rarity colour, never its content.
  _frame->set_self_modulate(content.frame_colour);
}

// Sets each part again, even those the new subject leaves empty, so nothing of the last one stays:
// an item after a creature hides the cast row and clears its stats, keywords and fan.
void DescriptionBox::apply(const CardContent& content) {
  apply_rarity(content);
  _name->set_text(content.name);
  _sprite->set_texture(content.sprite);
  _sprite->set_modulate(content.sprite_tint);
  _blackout->set_param("enabled", content.blackout ? 1 : 0);
  // The blackout switch sits on the material and not on the sprite, so the redraw is asked for by
  // hand.
  _sprite->queue_redraw();

  fill_chips(content.chips);
  _cast_stats->set_visible(content.cast_stats_visible);
  _cooldown->set_text(content.cooldown_text);
  _limit_marker->set_visible(content.limit_marker);
  fill_stats(content.stats);

  _description_box->set_visible(content.description_visible);
  set_description(content.description);

  fill_keywords(content.keywords);
  if (always_show_extras && content.reference_source && !content.blackout)
    build_fan(content.reference_source);
  else
    empty_fan();
  // The keyword rows are filled in either case and only their column is hidden, whereas the fan is
  // built only when it will show.
  _keyword_column->set_visible(always_show_extras);
  _reference_column->set_visible(always_show_extras);
  queue_sort();
}

void DescriptionBox::clear_chips() { free_children(*_types); }
void DescriptionBox::clear_stats() { free_children(*_stats); }
void DescriptionBox::clear_keywords() { free_children(*_keywords); }

// Expects each TYPE chip to carry a type, which the content's own type_chips sees to by skipping
// null ones.
void DescriptionBox::fill_chips(const std::vector<CardChip>& chips) {
  clear_chips();
  for (const CardChip& chip : chips) {
    auto* ui = _types->make_child<TypeUI>();
    ui->set_mouse_filter(MouseFilter::IGNORE);
    ui->set_h_size_flags(SIZE_SHRINK_BEGIN);
    switch (chip.kind) {
      case CardChip::Kind::TYPE:
        // The name is more than a label: shown_type_ids reads the type's id back out of it.
        ui->set_name("Type_" + chip.type->id);
        ui->populate_type(*chip.type);
        break;
      case CardChip::Kind::ITEM:
        ui->set_name("Item");
        ui->populate_item();
        break;
      case CardChip::Kind::TRINKET:
        ui->set_name("Trinket");
        ui->populate_trinket();
        break;
    }
  }
}

void DescriptionBox::fill_stats(const std::vector<CardStatLine>& stats) {
  clear_stats();
  for (const CardStatLine& line : stats) {
    // At the theme's size, which the fitting steps down from and returns to.
    Label* label = text_label(*_stats, "StatLabel", 0);
    label->set_text(line.text);
    label->add_theme_color_override("font_color", line.colour);
  }
}

void DescriptionBox::fill_keywords(const std::vector<CardKeywordLine>& keywords) {
  clear_keywords();
  for (const CardKeywordLine& line : keywords) {
    auto* row = _keywords->make_child<KeywordUI>();
    row->refresh(line.keyword, line.description);
  }
}

void DescriptionBox::set_description(const std::string& text) {
  // Centred and wrapped at word boundaries (a word too long for a line breaks
  // inside); the label grows with its text.
  _description->set_text("[center]" + text + "[/center]");
  // Takes the width down to what the label needs and leaves the height to the sort of the
  // surrounding box, queued next.
  _description->set_size({_description->combined_minimum_size().x, _description->size().y});
  _description_box->queue_sort();
}

// ---- Tap to inspect ----

void DescriptionBox::enable_tap_to_inspect() {
  // A second call changes nothing. A card inside a fan already has its FanCatcher here, so it goes
  // on flipping the fan and does not start to emit `tapped`.
  if (_tap_catcher) return;
  auto* catcher = make_child<CardCatcher>();
  catcher->set_name("TapCatcher");
  catcher->set_mouse_filter(MouseFilter::STOP);
  NodeRef<DescriptionBox> self(this);
  // `_data` is read at the moment of the press, so a catcher made once reports whatever subject
  // the card has by then.
  catcher->on_press = [self] {
    if (self) self->tapped.emit(self->_data);
  };
  _tap_catcher = catcher;
  // The catcher has no rectangle of its own until sort stretches it over the card.
  queue_sort();
}

// False without a catcher or while it is hidden, so a caller can ask about any card. The point is
// in global coordinates.
bool DescriptionBox::has_tap_target_at(Vec2 global_position) const {
  return _tap_catcher && _tap_catcher->is_visible_in_tree() && _tap_catcher->global_rect().has_point(global_position);
}

// ---- What shows ----

namespace {
// Children of another type and those already waiting for deletion are left out, so the result
// matches what the card currently shows.
template <class T>
std::vector<T*> live_children(const Control& parent) {
  std::vector<T*> out;
  for (Node* child : parent.children())
    if (auto* t = dynamic_cast<T*>(child); t && !t->is_queued_for_deletion()) out.push_back(t);
  return out;
}
}  // namespace

std::vector<Label*> DescriptionBox::stat_labels() const { return live_children<Label>(*_stats); }
std::vector<TypeUI*> DescriptionBox::type_chips() const { return live_children<TypeUI>(*_types); }
std::vector<KeywordUI*> DescriptionBox::keyword_rows() const { return live_children<KeywordUI>(*_keywords); }

// Front card first, in the order of `_stages`; references to cards that no longer exist are
// skipped.
std::vector<DescriptionBox*> DescriptionBox::stage_cards() const {
  std::vector<DescriptionBox*> out;
  for (const NodeRef<DescriptionBox>& card : _stages)
    if (card) out.push_back(card.get());
  return out;
}

std::vector<std::string> DescriptionBox::reference_stages() const {
  std::vector<std::string> out;
  for (DescriptionBox* card : stage_cards()) {
    const MonsterRef& m = card->current_data().monster();
    // A card without a species gives an empty id and is not skipped, so the positions match those
    // of stage_cards.
    out.push_back(m && m->data ? m->data->id : std::string());
  }
  return out;
}

std::vector<std::string> DescriptionBox::shown_type_ids() const {
  std::vector<std::string> ids;
  for (TypeUI* chip : type_chips()) {
    const std::string& n = chip->name();
    // Tests for the prefix at position 0 and cuts off its five characters: "Type_fire" gives
    // "fire". The chips named "Item" and "Trinket" do not match.
    if (n.rfind("Type_", 0) == 0) ids.push_back(n.substr(5));
  }
  return ids;
}

// The reference fan of a description card: small cards of the species the
// shown creature's ability refers to (what it evolves into or hatches), held
// like a hand of cards that a tap or the right shoulder flips through.

namespace {

// Covers a fan card and sends it to the back on a left press.
class FanCatcher : public Control {
  KELVARI_NODE(FanCatcher, Control)

 public:
  // The card that holds the fan, not the fan card this catcher lies on.
  NodeRef<DescriptionBox> owner;
  bool gui_input(const InputEvent& event) override {
    if (event.is_mouse_button(MouseButton::LEFT) && event.is_press()) {
      if (DescriptionBox* card = owner.get()) card->swap_stage_to_front();
      return true;
    }
    return Control::gui_input(event);
  }
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

const NodeClass& FanCatcher::static_class() {
  static const NodeClass cls = NodeClass::define<FanCatcher>("FanCatcher", [](NodeClass&) {});
  return cls;
}

// Stops the animation and drops the connections before the cards go, so neither can reach a card
// on its way out. The badge is a child of `_references` and leaves with the cards, so its handle
// is cleared too and refresh_flip_badge makes a new one when needed.
void DescriptionBox::empty_fan() {
  if (_fan_tween) _fan_tween->kill();
  _fan_tween.reset();
  _stage_connections.clear();
  _stages.clear();
  _flip_badge = {};
  for (Node* child : _references->children()) _references->remove_child(child);
  _references->set_custom_minimum_size({});
}

// Follows the references one species at a time: the creature's ability names the first, and the
// ability of each preview names the next. It ends at an empty id, an unknown species, one already
// seen or the limit of stages.
void DescriptionBox::build_fan(const MonsterRef& creature) {
  empty_fan();
  const GameDatabase* db = GameDatabase::find();
  if (!creature || !creature->ability_instance || !db) {
    apply_fan(false);
    return;
  }
  std::set<std::string> seen;
  // The shown creature counts as seen, so a ring A, B, C, A opened on A gives the stages B and C.
  if (creature->data) seen.insert(creature->data->id);
  std::string next = creature->ability_instance->get_referenced_species_id(*creature);
  // A line that comes back to a species already shown stops there.
  while (!next.empty() && !seen.contains(next) && reference_stage_count() < MAX_REFERENCE_STAGES) {
    seen.insert(next);
    SpeciesRef species = db->get_species_by_id(next);
    if (!species) break;
    // The preview is shiny only when the creature is and the species has shiny data.
    MonsterRef preview = MonsterInstance::create(species, creature->is_shiny && species->shiny_data.has_value());
    // Set directly: levelling up would run an evolution of its own.
    preview->level = std::clamp(creature->level, 1, preview->get_max_level());
    // The level was written straight into the field, so the values that depend on it have to be
    // worked out again before the card reads them.
    preview->_recalculate_all();

    auto* card = _references->make_child<DescriptionBox>("Stage" + std::to_string(reference_stage_count()));
    // `_references` is a plain Control and no container, so the stage card takes the size of its
    // content at the end of its refresh, and apply_fan can then read it.
    card->refresh(preview);
    NodeRef<DescriptionBox> self(this);
    // A card that changes its size later moves the pivot and the room the fan needs, so the whole
    // fan is laid out again, without animation.
    _stage_connections.add(card->resized.connect([self] {
      if (self) self->apply_fan(false);
    }));
    add_fan_tap_catcher(*card);
    // Raises the stage count that the loop's limit and the name of the next card are based on.
    _stages.emplace_back(card);
    next = preview->ability_instance ? preview->ability_instance->get_referenced_species_id(*preview) : std::string();
  }
  apply_fan(false);
}

// Storing the catcher in the stage card's own `_tap_catcher` lets that card's sort stretch it to
// size and has_tap_target_at find it, while its owner stays the card with the fan.
void DescriptionBox::add_fan_tap_catcher(DescriptionBox& card) {
  auto* catcher = card.make_child<FanCatcher>();
  catcher->set_name("FanTapCatcher");
  catcher->set_mouse_filter(MouseFilter::STOP);
  catcher->owner = NodeRef<DescriptionBox>(this);
  card._tap_catcher = catcher;
  card.queue_sort();
}

// Gives each stage its place from its index alone, so it can run again after any change of order
// or size. A running animation is stopped first, or it would go on pulling the cards toward their
// old places.
void DescriptionBox::apply_fan(bool animated) {
  if (_fan_tween) _fan_tween->kill();
  _fan_tween.reset();
  if (animated && !_stages.empty()) {
    _fan_tween = create_tween();
    _fan_tween->set_parallel(true);
  }
  const int count = reference_stage_count();
  Vec2 room;
  // The children are ordered against the stages: with three cards, stage 0 goes to index 2, stage
  // 1 to index 1 and stage 2 to index 0.
  for (int i = 0; i < count; ++i) {
    DescriptionBox* card = _stages[static_cast<size_t>(i)].get();
    if (!card) continue;
    const Vec2 s = card->size();
    // The pivot lies below the middle of the bottom edge, so the cards spread at the top like a
    // hand held from below.
    card->set_pivot_offset({s.x / 2, s.y + FAN_PIVOT_DROP});
    // Stage 0 is drawn last, in front.
    _references->move_child(card, count - 1 - i);
    // Both grow with the index: stage 0 stays straight at the origin, and stage 2 is turned and
    // shifted by two steps.
    const double rotation = radians(FAN_ROTATION_STEP * i);
    const Vec2 position{FAN_OFFSET_STEP * i, 0};
    if (_fan_tween) {
      _fan_tween->tween_property(card, "rotation", rotation, FAN_SWAP_TIME).set_trans(Trans::CUBIC).set_ease(Ease::OUT);
      _fan_tween->tween_property(card, "position", position, FAN_SWAP_TIME).set_trans(Trans::CUBIC).set_ease(Ease::OUT);
    } else {
      card->set_rotation(rotation);
      card->set_position(position);
    }
    // The turned card's far corners, so the column keeps the whole hand clear of the card.
    const Vec2 pivot = card->pivot_offset();
    for (Vec2 corner : {Vec2{s.x, 0}, Vec2{s.x, s.y}, Vec2{0, s.y}}) {
      // Turns the corner around the pivot. For stage 0 the angle and position are 0, so a card of
      // 60 by 90 gives back its own corners and asks for 60 by 90 of room.
      const Vec2 d = corner - pivot;
      const Vec2 turned{d.x * std::cos(rotation) - d.y * std::sin(rotation),
                        d.x * std::sin(rotation) + d.y * std::cos(rotation)};
      room.x = std::max(room.x, std::ceil(position.x + pivot.x + turned.x));
      room.y = std::max(room.y, std::ceil(position.y + pivot.y + turned.y));
    }
  }
  // The column keeps room for the front card and the spread behind it.
  _references->set_custom_minimum_size(room);
  // Comes last, because the loop has just reordered the children and the badge must end up above
  // them again.
  refresh_flip_badge();
}

// The badge shows only with a gamepad in use and at least two cards to flip. It is made on first
// need and later just hidden, so changing devices back and forth reuses the same node.
void DescriptionBox::refresh_flip_badge() {
  const InputManager* input = InputManager::find();
  const bool wanted = reference_stage_count() > 1 && input && input->is_using_gamepad();
  Control* badge = _flip_badge.get();
  if (!wanted) {
    if (badge) badge->set_visible(false);
    return;
  }
  if (!badge) {
    // Without its picture there is no badge; the next call tries again.
    if (!TextureCache::instance().get(FLIP_BADGE_TEXTURE)) return;
    auto* picture = _references->make_child<ImageRect>("FlipBadge");
    picture->set_texture(FLIP_BADGE_TEXTURE);
    picture->set_mouse_filter(MouseFilter::IGNORE);
    _flip_badge = NodeRef<Control>(picture);
    badge = picture;
  }
  // Above the top edge of the fan, outside the room that apply_fan measures.
  badge->set_position({0, -24});
  badge->set_visible(true);
  // Above the cards.
  _references->move_child(badge, static_cast<int>(_references->child_count()) - 1);
}

void DescriptionBox::swap_stage_to_front() {
  if (reference_stage_count() < 2) return;
  // Moves the front card to the back and the others one place forward: A, B, C becomes B, C, A. As
  // many flips as there are cards restore the first order.
  std::rotate(_stages.begin(), _stages.begin() + 1, _stages.end());
  apply_fan(true);
}

}  // namespace kelvari
