/*
 * Builds the screen on which a player picks a badge-case skin, and the popup that presents fresh
 * unlocks. CollectionUI fills its grid in populate(), which puts open skins before locked ones,
 * places the cards by hand and links their focus neighbours. Cards report hover or focus through
 * signals, and the collection answers with one shared hint line, so it remembers which card the
 * text belongs to. The kind of input in use decides whether mouse or focus events count. The popup
 * runs as a coroutine paced by its unlock clip, whose method keys call back into it, so node and
 * method names must match the tracks.
 */
#include "game/presentation/widgets/badge_cases/collection_ui.h"

#include <algorithm>

#include "engine/core/services.h"
#include "engine/render/canvas.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& BadgeCasePreview::static_class() {
  static const NodeClass cls = NodeClass::define<BadgeCasePreview>("BadgeCasePreview", [](NodeClass&) {});
  return cls;
}
const NodeClass& BadgeCaseCard::static_class() {
  static const NodeClass cls = NodeClass::define<BadgeCaseCard>("BadgeCaseCard", [](NodeClass&) {});
  return cls;
}
const NodeClass& CollectionUI::static_class() {
  static const NodeClass cls = NodeClass::define<CollectionUI>("CollectionUI", [](NodeClass&) {});
  return cls;
}
const NodeClass& BadgeCaseUnlockPopup::static_class() {
  // The unlock clip's method track calls these two by string, so the names registered here must
  // match the keys pushed in the constructor.
  static const NodeClass cls = NodeClass::define<BadgeCaseUnlockPopup>("BadgeCaseUnlockPopup", [](NodeClass& c) {
    c.method("reveal", &BadgeCaseUnlockPopup::reveal);
    c.method("focus_confirm", &BadgeCaseUnlockPopup::focus_confirm);
  });
  return cls;
}

namespace {

constexpr const char* LOCK_ICON = "art/ui/hud/lock.png";
constexpr const char* NEW_LABEL_KEY = "ui.badge_case.new";

// Serves build_closed_preview() as its size lookup. A texture the cache cannot supply gives
// nullopt rather than a size of 0 by 0.
std::optional<TextureSize> texture_size_of(const AssetPath& path) {
  auto texture = TextureCache::instance().get(path);
  if (!texture) return std::nullopt;
  return TextureSize{texture->width(), texture->height()};
}

}  // namespace

// ---- BadgeCasePreview ----

BadgeCasePreview::BadgeCasePreview() {
  set_name("Preview");
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_mouse_filter(MouseFilter::IGNORE);
  // Each preview has its own material because set_grayscale() writes the parameter into it; with a
  // shared one, greying one card would grey the others. The parameter starts at 0, so a new
  // preview is in colour.
  auto material = std::make_shared<Material>();
  material->shader = "greyscale";
  material->set_param("is_grayscale", 0);
  set_material(material);
}

// A null skin empties both layers, and draw_control() then paints its plain placeholder.
void BadgeCasePreview::show_skin(const BadgeCaseSkinData* skin) {
  _layers = skin ? skin->build_closed_preview(texture_size_of) : std::array<std::optional<TextureRegion>, 2>{};
  queue_redraw();
}

void BadgeCasePreview::set_grayscale(bool on) {
  material()->set_param("is_grayscale", on ? 1 : 0);
  queue_redraw();
}

// The material parameter is the only record of the grey state, so there is no second flag to keep
// in step with it.
bool BadgeCasePreview::is_grayscale() const { return to_int(material()->param("is_grayscale")) != 0; }

// The common extent takes the largest width and the largest height separately, so they may come
// from different layers. It uses the region sizes, not the loaded textures, so a texture that is
// missing at draw time does not shift the other strip.
void BadgeCasePreview::draw_control(Canvas& canvas) {
  // Both strips share one bottom edge; the pair is scaled to fit and centred.
  double width = 0;
  double height = 0;
  for (const auto& layer : _layers)
    if (layer) {
      width = std::max(width, static_cast<double>(layer->width));
      height = std::max(height, static_cast<double>(layer->height));
    }
  // No layer has any area. The early return also keeps the scale below from dividing by zero.
  if (width <= 0 || height <= 0) {
    canvas.draw_rect({{}, size()}, Color{0.3, 0.3, 0.35, 1});
    Control::draw_control(canvas);
    return;
  }
  // One scale serves both strips, so their proportions to each other hold. In an 80 by 60 preview,
  // regions of 100 by 30 and 80 by 60 give an extent of 100 by 60, a scale of 0.8 and a drawn area
  // of 80 by 48 starting at (0, 6).
  const double scale = std::min(size().x / width, size().y / height);
  const Vec2 drawn{width * scale, height * scale};
  const Vec2 origin = (size() - drawn) * 0.5;
  for (const auto& layer : _layers) {
    if (!layer) continue;
    auto texture = TextureCache::instance().get(layer->texture);
    if (!texture) continue;
    const Vec2 part{layer->width * scale, layer->height * scale};
    // Each strip is centred sideways and stands on the bottom edge of the drawn area. In the
    // example above, the first strip becomes 80 by 24 at (0, 30) and the second 64 by 48 at (8,
    // 6); both end at y 54.
    const Rect2 target{{origin.x + (drawn.x - part.x) / 2, origin.y + drawn.y - part.y}, part};
    canvas.draw_texture_rect_region(
        texture, target, Rect2{{double(layer->x), double(layer->y)}, {double(layer->width), double(layer->height)}});
  }
  Control::draw_control(canvas);
}

// ---- BadgeCaseCard ----

BadgeCaseCard::BadgeCaseCard() {
  set_name("BadgeCaseCard");
  set_toggle_mode(true);
  set_focus_mode(FocusMode::ALL);
  set_custom_minimum_size({WIDTH, HEIGHT});
  // The contents hang under Face while the focus ring and the animation player stay outside it, so
  // set_face_shown() can hide the contents without touching the ring.
  _face = make_child<Control>();
  _face->set_name("Face");
  _face->set_mouse_filter(MouseFilter::IGNORE);
  _face->set_rect({{0, 0}, {WIDTH, HEIGHT}});
  _preview = _face->make_child<BadgeCasePreview>();
  _preview->set_rect({{(WIDTH - BadgeCasePreview::WIDTH) / 2, 6}, {BadgeCasePreview::WIDTH, BadgeCasePreview::HEIGHT}});
  // The pivot is the preview's middle, (40, 30), so the scale tracks below enlarge it evenly
  // instead of pushing it right and down.
  _preview->set_pivot_offset({BadgeCasePreview::WIDTH / 2, BadgeCasePreview::HEIGHT / 2});
  _title = _face->make_child<Label>();
  _title->set_name("Title");
  _title->set_horizontal_alignment(HAlign::CENTER);
  _title->set_clip_text(true);
  _title->set_ellipsis(true);
  _title->set_mouse_filter(MouseFilter::IGNORE);
  _title->set_rect({{4, HEIGHT - 24}, {WIDTH - 8, 18}});
  _lock = _face->make_child<ImageRect>("Lock");
  _lock->set_texture(LOCK_ICON);
  _lock->set_expand(true);
  _lock->set_rect({{WIDTH - 24, 6}, {18, 18}});
  _lock->set_mouse_filter(MouseFilter::IGNORE);
  _lock->set_visible(false);
  // Placed by hand: no container measures it while the grid fills.
  auto* badge = _face->make_child<NinePatchRect>("NewLabel");
  badge->set_texture("art/ui/ranked/new_label.png");
  for (Side side : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) badge->set_patch_margin(side, 3);
  badge->set_rect({{4, 4}, {34, 14}});
  auto* new_text = badge->make_child<Label>(NEW_LABEL_KEY);
  new_text->set_mouse_filter(MouseFilter::IGNORE);
  new_text->set_horizontal_alignment(HAlign::CENTER);
  new_text->set_vertical_alignment(VAlign::CENTER);
  new_text->set_clip_text(true);
  new_text->set_rect({{0, 0}, {34, 14}});
  badge->set_visible(false);
  _new = badge;
  _ring = make_child<NinePatchRect>("FocusRing");
  _ring->set_texture(MenuSelector::RING_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _ring->set_patch_margin(s, MenuSelector::RING_MARGIN);
  _ring->set_draw_center(false);
  // The ring reaches 3 units past the card on each side, 102 by 102 around a card of 96 by 96.
  // With a GAP of 6, the rings of two neighbours would touch but not overlap.
  _ring->set_rect({{-3, -3}, {WIDTH + 6, HEIGHT + 6}});
  _ring->set_visible(false);

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto hovered = make_animation(0.15);
  // Track paths are made of node names seen from the card. Face is named above and Preview in the
  // preview's own constructor; renaming either breaks both clips.
  Track& lift = hovered->add_value_track("Face/Preview", "scale");
  add_key(lift, 0, Vec2{1, 1}, Trans::QUAD, Ease::OUT);
  add_key(lift, 0.08, Vec2{1.08, 1.08});
  add_key(lift, 0.15, Vec2{1.04, 1.04});
  _player->add_animation("hovered", hovered);
  auto selected = make_animation(0.2);
  Track& pop = selected->add_value_track("Face/Preview", "scale");
  add_key(pop, 0, Vec2{0.9, 0.9}, Trans::BACK, Ease::OUT);
  add_key(pop, 0.2, Vec2{1, 1});
  _player->add_animation("selected", selected);
  pressed.connect([this] { _player->play_from_start("selected"); });
}

// Leaves the card unselected and grey, so populate() must call set_selected() afterwards for the
// equipped skin. The hint key is stored for locked cards too, since on_hint_requested() shows it
// for both kinds.
void BadgeCaseCard::setup(const BadgeCaseSkinData& skin, bool locked, bool is_new) {
  skin_id = skin.id;
  unlock_hint_key = skin.description_key;
  is_locked = locked;
  _title->set_text(skin.name_key);
  _preview->show_skin(&skin);
  set_disabled(locked);
  _lock->set_visible(locked);
  // A locked skin does not carry the new label, even when it is reported as unseen.
  _new->set_visible(is_new && !locked);
  set_selected(false);
}

// Changes the toggle state without the pressed signal. Emitting it here would replay the selected
// clip and, once populate() has connected the card, lead back into on_card_pressed(). Colour
// follows selection: a selected preview is in colour, the others are grey.
void BadgeCaseCard::set_selected(bool on) {
  set_pressed_no_signal(on);
  _preview->set_grayscale(!on);
}

void BadgeCaseCard::clear_focus_visual() { _ring->set_visible(false); }

void BadgeCaseCard::enter() {
  _player->play_from_start("hovered");
  _ring->set_visible(true);
  hint_requested.emit(this);
}

void BadgeCaseCard::leave() {
  _ring->set_visible(false);
  hint_cleared.emit(this);
}

// Focus counts only while a controller is in use, and the mouse handlers below count only while it
// is not. A mouse click that also focuses the card therefore does not run enter() a second time,
// and ring and hint follow one device at a time.
void BadgeCaseCard::on_focus_enter() {
  Button::on_focus_enter();
  if (controller_in_use()) enter();
}

void BadgeCaseCard::on_focus_exit() {
  Button::on_focus_exit();
  if (controller_in_use()) leave();
}

void BadgeCaseCard::on_mouse_enter() {
  Button::on_mouse_enter();
  if (!controller_in_use()) enter();
}

void BadgeCaseCard::on_mouse_exit() {
  Button::on_mouse_exit();
  if (!controller_in_use()) leave();
}

// ---- CollectionUI ----

CollectionUI::CollectionUI() : _group(std::make_shared<ButtonGroup>()) {
  set_name("CollectionUI");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* column = add_margined_column(*this, 8, 6);
  auto* bar = column->make_child<HBoxContainer>();
  bar->set_name("TitleBar");
  auto* title = bar->make_child<Label>("ui.badge_case_collection.title");
  title->set_name("Title");
  title->set_h_size_flags(SIZE_EXPAND_FILL);
  _close = bar->make_child<Button>("X");
  _close->set_name("CloseButton");
  _close->set_auto_translate(false);
  _close->set_focus_mode(FocusMode::ALL);
  _close->set_custom_minimum_size({22, 22});
  _close->pressed.connect([this] { close_requested.emit(); });
  _scroll = column->make_child<ScrollContainer>();
  _scroll->set_name("Scroll");
  _scroll->set_horizontal_scroll_mode(ScrollContainer::ScrollMode::DISABLED);
  // Wide enough for four columns plus 8 spare units, 4 * 102 + 8 = 416, and two rows high, 2 * 102
  // = 204. Further rows are reached by scrolling.
  _scroll->set_custom_minimum_size({COLUMNS * (BadgeCaseCard::WIDTH + GAP) + 8, 2 * (BadgeCaseCard::HEIGHT + GAP)});
  _grid = _scroll->make_child<Control>();
  _grid->set_name("Grid");
  _grid->set_mouse_filter(MouseFilter::PASS);
  _hint = column->make_child<Label>();
  _hint->set_name("Hint");
  _hint->set_autowrap(true);
  _hint->set_custom_minimum_size({0, 28});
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
  set_visible(false);
}

void CollectionUI::on_enter_tree() {
  PanelContainer::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  if (InputManager* input = InputManager::find())
    _input_kind = input->changed.connect([this](bool controller) {
      if (!controller) hide_focus_visuals();
    });
}

void CollectionUI::on_exit_tree() {
  // Both callbacks capture this, so they are dropped before the node leaves the tree;
  // on_enter_tree() makes them anew.
  _input_handler = {};
  _input_kind = {};
  PanelContainer::on_exit_tree();
}

// Never below 1, because layout_cards() and wire_focus() divide by it.
int CollectionUI::columns() const { return std::max(1, COLUMNS); }

// Fills rows from the left. Nine cards in four columns give (9 + 3) / 4 = 3 rows; card 5 lands in
// column 1 of row 1, at (102, 102). The grid's minimum size leaves out the gap after the last
// column and row, so it is 402 by 300, and that is the content the scroll container sees.
void CollectionUI::layout_cards() {
  const int cols = columns();
  const int n = static_cast<int>(_cards.size());
  const int rows = (n + cols - 1) / cols;
  for (int i = 0; i < n; ++i)
    _cards[static_cast<size_t>(i)]->set_rect(
        {{(i % cols) * (BadgeCaseCard::WIDTH + GAP), (i / cols) * (BadgeCaseCard::HEIGHT + GAP)},
         {BadgeCaseCard::WIDTH, BadgeCaseCard::HEIGHT}});
  const double width = cols * (BadgeCaseCard::WIDTH + GAP) - GAP;
  const double height = rows > 0 ? rows * (BadgeCaseCard::HEIGHT + GAP) - GAP : 0;
  _grid->set_custom_minimum_size({width, height});
}

// Rebuilds the whole grid from the database and the user's state, so it can be called again after
// an unlock. Without a database the grid ends up empty; without user services only default skins
// are open.
void CollectionUI::populate() {
  for (BadgeCaseCard* card : _cards) _grid->remove_child(card);
  _cards.clear();
  // The owner pointer refers to one of the cards just taken out, so it is cleared along with the
  // list.
  _hint_owner = nullptr;
  const GameDatabase* db = GameDatabase::find();
  const UserServices* user = registered_users();
  std::string equipped = user ? user->equipped_badge_case_id() : "";
  std::vector<BadgeCaseRef> unlocked;
  std::vector<BadgeCaseRef> locked;
  if (db) {
    // A user with nothing equipped, or no user at all, sees the default skin as the selected one.
    // This affects the display only; nothing is written back.
    if (equipped.empty())
      if (BadgeCaseRef fallback = db->get_default_badge_case()) equipped = fallback->id;
    for (const BadgeCaseRef& skin : db->get_visible_badge_cases()) {
      // Default skins are open to everyone and need no unlock record.
      const bool open = skin->is_default || (user && user->is_badge_case_unlocked(skin->id));
      (open ? unlocked : locked).push_back(skin);
    }
  }
  // From here on the list named unlocked holds all skins, open ones first, each part in database
  // order.
  unlocked.insert(unlocked.end(), locked.begin(), locked.end());
  for (size_t i = 0; i < unlocked.size(); ++i) {
    const BadgeCaseSkinData& skin = *unlocked[i];
    auto* card = _grid->make_child<BadgeCaseCard>();
    card->set_name("Card" + std::to_string(i));
    card->set_button_group(_group);
    // The last locked.size() entries are the locked ones. With 5 open and 3 locked skins the list
    // holds 8, so indices 5 to 7 are locked.
    const bool is_locked = i >= unlocked.size() - locked.size();
    card->setup(skin, is_locked, user && user->is_badge_case_unseen(skin.id));
    card->set_selected(skin.id == equipped);
    card->pressed.connect([this, card] { on_card_pressed(card); });
    card->hint_requested.connect([this](BadgeCaseCard* c) { on_hint_requested(c); });
    card->hint_cleared.connect([this](BadgeCaseCard* c) { on_hint_cleared(c); });
    card->focus_entered.connect([this, card] {
      if (controller_in_use()) scroll_into_view(card);
    });
    _cards.push_back(card);
  }
  // Placement comes before wire_focus() only by habit of reading; both need the finished _cards
  // list, since each works from indices into it.
  layout_cards();
  clear_hint();
  _scroll->set_scroll_vertical(0);
  wire_focus();
}

// Neighbours follow from the index. With nine cards in four columns, card 8 has card 4 above it
// and nothing to its left, right or below. focus_stays() runs first for each control, and the
// focus_to() calls then name a target for the sides that have a neighbour.
void CollectionUI::wire_focus() {
  const int cols = columns();
  const int n = static_cast<int>(_cards.size());
  for (int i = 0; i < n; ++i) {
    BadgeCaseCard& card = *_cards[static_cast<size_t>(i)];
    focus_stays(card);
    const int col = i % cols;
    if (col > 0) focus_to(card, SIDE_LEFT, *_cards[static_cast<size_t>(i - 1)]);
    if (col < cols - 1 && i + 1 < n) focus_to(card, SIDE_RIGHT, *_cards[static_cast<size_t>(i + 1)]);
    // The top row leads up to the close button, which in turn leads down to the first card.
    if (i - cols >= 0)
      focus_to(card, SIDE_TOP, *_cards[static_cast<size_t>(i - cols)]);
    else
      focus_to(card, SIDE_TOP, *_close);
    if (i + cols < n) focus_to(card, SIDE_BOTTOM, *_cards[static_cast<size_t>(i + cols)]);
  }
  focus_stays(*_close);
  if (n > 0) focus_to(*_close, SIDE_BOTTOM, *_cards.front());
}

// Equips the skin and moves the selection to its card. Without user services the choice shows on
// screen but is not stored.
void CollectionUI::on_card_pressed(BadgeCaseCard* card) {
  if (card->is_locked) return;
  if (UserServices* user = registered_users()) user->set_equipped_badge_case(card->skin_id);
  // The pressed card is set as well as the others: a toggle press on the card already equipped
  // could switch it off, and this puts it back on.
  for (BadgeCaseCard* other : _cards) other->set_selected(other == card);
}

void CollectionUI::on_hint_requested(BadgeCaseCard* card) {
  _hint_owner = card;
  _hint->set_text(card->unlock_hint_key);
  // The label is shared, so a locked card must remove the colour an unlocked one may have left on
  // it.
  if (card->is_locked)
    _hint->remove_theme_override(Theme::Item::COLOR, "font_color");
  else
    _hint->add_theme_color_override("font_color", Color::from_hex(UNLOCKED_HINT_COLOR));
}

// When the player moves from card A to card B, B's request may arrive before A's clearing. B is
// the owner by then, so A's late signal must not wipe B's text.
void CollectionUI::on_hint_cleared(BadgeCaseCard* card) {
  if (card != _hint_owner) return;
  clear_hint();
}

void CollectionUI::clear_hint() {
  _hint_owner = nullptr;
  _hint->set_text("");
  _hint->remove_theme_override(Theme::Item::COLOR, "font_color");
}

void CollectionUI::scroll_into_view(const BadgeCaseCard* card) {
  _scroll->ensure_control_visible(const_cast<BadgeCaseCard*>(card));
}

// The panel is shown and scrolled to the top for either input kind; only a controller player also
// gets an initial focus. Call populate() beforehand, as the focus target is chosen from its cards.
void CollectionUI::play_show_animation() {
  set_visible(true);
  _player->play_from_start("show");
  _scroll->set_scroll_vertical(0);
  if (!controller_in_use()) return;
  // The focus grab is deferred, and the collection may be gone by the time it runs; the reference
  // turns null in that case, which a captured this would not.
  NodeRef<CollectionUI> self(this);
  if (SceneTree* t = tree())
    t->call_deferred([self] {
      if (!self) return;
      Control* target = self->_close;
      for (BadgeCaseCard* card : self->_cards)
        if (card->is_pressed()) target = card;
      // The close button still being the target means no card is pressed. The first card is then
      // the better start, and the close button remains only for an empty grid.
      if (target == self->_close && !self->_cards.empty()) target = self->_cards.front();
      // cull_faces() may have hidden the target, for example an equipped skin many rows down, so
      // it is made visible before it is asked to take focus.
      target->set_visible(true);
      target->grab_focus();
    });
}

// Returns true when the event has been used. A hidden collection leaves events alone, so it cannot
// react to a cancel meant for another screen.
bool CollectionUI::handle_input(const InputEvent& event) {
  if (!is_visible_in_tree()) return false;
  const ActionMap& actions = gui()->actions();
  if (actions.is_action_pressed(event, "ui_cancel")) {
    close_requested.emit();
    return true;
  }
  if (controller_in_use() && _close->has_focus()) {
    const bool down = actions.is_action_pressed(event, "ui_down", true);
    const bool up = actions.is_action_pressed(event, "ui_up", true);
    // The grid scrolls while it can; at its end a down moves on to the first
    // card, so a pad player on the close button is never shut out of the grid.
    const double at = _scroll->scroll_vertical();
    // A grid shorter than the view would give a negative end; the floor of 0 keeps the clamp
    // bounds in order and means there is nothing to scroll.
    const double end = std::max(0.0, _grid->size().y - _scroll->visible_size().y);
    if ((down && at + 0.5 < end) || (up && at > 0.5)) {
      // The half-unit slack above treats a position just short of an end as having reached it.
      // With a grid 300 high and a view of 204, end is 96: the first down goes to 60, the second
      // to 96 instead of 120, and the third moves on to the first card.
      _scroll->set_scroll_vertical(std::clamp(at + (down ? SCROLL_STEP : -SCROLL_STEP), 0.0, end));
      return true;
    }
    if (down && !_cards.empty()) {
      // After a long scroll the first card is usually culled, so it is shown before it takes
      // focus.
      _cards.front()->set_visible(true);
      _cards.front()->grab_focus();
      return true;
    }
  }
  return false;
}

// Needed when the player changes from controller to mouse: the focused card's later focus exit no
// longer runs leave(), so its ring would stay lit. The hint text is not touched.
void CollectionUI::hide_focus_visuals() {
  for (BadgeCaseCard* card : _cards) card->clear_focus_visual();
  _ring->hide_selector();
}

void CollectionUI::cull_faces() {
  // Cards far out of view are not drawn; a row beyond the view on either side
  // stays, so a focus move (one row at a time) always finds its neighbour.
  const double top = _scroll->scroll_vertical() - (BadgeCaseCard::HEIGHT + GAP);
  const double bottom = _scroll->scroll_vertical() + _scroll->visible_size().y + (BadgeCaseCard::HEIGHT + GAP);
  // The focused card is always kept.
  for (BadgeCaseCard* card : _cards) {
    const Rect2 r = card->rect();
    const bool near = (r.end().y >= top && r.position.y <= bottom) || card->has_focus();
    if (card->visible() != near) card->set_visible(near);
  }
}

// Runs each frame, so culling follows the scroll position whatever moved it. The shared ring
// serves the close button alone; cards show their own.
void CollectionUI::process(double) {
  cull_faces();
  if (is_visible_in_tree() && controller_in_use() && _close->has_focus())
    _ring->follow(_close);
  else
    _ring->hide_selector();
}

// ---- BadgeCaseUnlockPopup ----

BadgeCaseUnlockPopup::BadgeCaseUnlockPopup() {
  set_name("BadgeCaseUnlockPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  add_screen_shade(*this, "Dim", Color{0, 0, 0, 0.6});
  const Vec2 panel_size{240, 200};
  _panel = make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/ranked/unlock_frame.png", 8));
  _panel->set_anchors_preset(LayoutPreset::CENTER);
  // The offsets are half the panel size either way from the screen's centre, so the panel is 240
  // by 200 and stays centred when the screen size changes.
  _panel->set_offset(SIDE_LEFT, -panel_size.x / 2);
  _panel->set_offset(SIDE_RIGHT, panel_size.x / 2);
  _panel->set_offset(SIDE_TOP, -panel_size.y / 2);
  _panel->set_offset(SIDE_BOTTOM, panel_size.y / 2);
  _panel->set_pivot_offset(panel_size * 0.5);
  auto* column = add_margined_column(*_panel, 10, 6);
  auto* title = column->make_child<Label>("ui.badge_case_unlock.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  auto* holder = column->make_child<Control>();
  holder->set_name("Case");
  holder->set_custom_minimum_size({BadgeCasePreview::WIDTH * 1.5, BadgeCasePreview::HEIGHT * 1.5});
  holder->set_h_size_flags(SIZE_SHRINK_CENTER);
  _preview = holder->make_child<BadgeCasePreview>();
  _preview->set_rect({{0, 0}, {BadgeCasePreview::WIDTH * 1.5, BadgeCasePreview::HEIGHT * 1.5}});
  _lock = holder->make_child<ImageRect>("Lock");
  _lock->set_texture(LOCK_ICON);
  _lock->set_expand(true);
  // The holder is 120 by 90, so its middle is (60, 45); a lock 24 units wide and high has to start
  // at (48, 33).
  _lock->set_rect({{BadgeCasePreview::WIDTH * 0.75 - 12, BadgeCasePreview::HEIGHT * 0.75 - 12}, {24, 24}});
  _name = column->make_child<Label>();
  _name->set_name("Name");
  _name->set_horizontal_alignment(HAlign::CENTER);
  _hint = column->make_child<Label>();
  _hint->set_name("Hint");
  _hint->set_autowrap(true);
  _hint->set_horizontal_alignment(HAlign::CENTER);
  _confirm = column->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _confirm->set_focus_mode(FocusMode::ALL);
  _confirm->set_custom_minimum_size({96, 26});
  _confirm->set_h_size_flags(SIZE_SHRINK_CENTER);
  focus_stays(*_confirm);

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto unlock = make_animation(UNLOCK_LENGTH);
  Track& grow = unlock->add_value_track("Panel", "scale");
  add_key(grow, 0, Vec2{0.7, 0.7}, Trans::BACK, Ease::OUT);
  add_key(grow, 0.3, Vec2{1, 1});
  // The path runs through the nodes add_margined_column() puts between the panel and the holder,
  // so it depends on their names as well as on Panel and Case.
  Track& shake = unlock->add_value_track("Panel/Margin/Column/Case", "rotation");
  add_key(shake, 0.3, 0.0);
  add_key(shake, 0.4, 0.08);
  add_key(shake, 0.5, -0.08);
  add_key(shake, REVEAL_AT, 0.0);
  // The clip runs in steps: the panel grows until 0.3, the case shakes until 0.6, where reveal()
  // swaps lock and grey for colour, and focus_confirm() follows at 0.9. Both times must stay
  // within UNLOCK_LENGTH.
  Track& steps = unlock->add_method_track(".");
  steps.method_keys.push_back({REVEAL_AT, "reveal", Dict::array()});
  steps.method_keys.push_back({FOCUS_AT, "focus_confirm", Dict::array()});
  _player->add_animation("unlock", unlock);
  auto hide = make_animation(HIDE_LENGTH);
  Track& fade = hide->add_value_track("Panel", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 1});
  add_key(fade, HIDE_LENGTH, Color{1, 1, 1, 0});
  _player->add_animation("hide", hide);
  set_visible(false);
}

void BadgeCaseUnlockPopup::reveal() {
  _preview->set_grayscale(false);
  _lock->set_visible(false);
}

void BadgeCaseUnlockPopup::focus_confirm() { _confirm->grab_focus(); }

// Sets everything up again on each call, because the popup is reused and the previous run left the
// preview in colour, the lock hidden and the panel faded out. A null skin returns at once, without
// showing or counting anything.
Task<> BadgeCaseUnlockPopup::play(BadgeCaseRef skin) {
  co_await owned_by(lifetime());
  if (!skin) co_return;
  _preview->show_skin(skin.get());
  _preview->set_grayscale(true);
  _lock->set_visible(true);
  _name->set_text(skin->name_key);
  _hint->set_text(skin->description_key);
  // The hide clip ends with the panel at alpha 0 and the unlock clip has no modulate track, so
  // without this a second skin would be invisible.
  _panel->set_modulate(Color{1, 1, 1, 1});
  set_visible(true);
  ++_shown;
  _player->play_from_start("unlock");
  co_await _confirm->pressed.next();
  co_await play_and_wait(*_player, "hide");
  // Focus is given up before hiding, so the hidden button does not keep receiving confirm presses.
  _confirm->release_focus();
  set_visible(false);
}

// Each play() is awaited to its end, so skins appear one after another in the order given, and ids
// the database does not know are skipped. The list is taken by value because the coroutine
// outlasts the call that started it.
Task<> BadgeCaseUnlockPopup::play_ids(std::vector<std::string> skin_ids) {
  co_await owned_by(lifetime());
  const GameDatabase* db = GameDatabase::find();
  if (!db) co_return;
  for (const std::string& id : skin_ids)
    if (BadgeCaseRef skin = db->get_badge_case_by_id(id)) co_await play(skin);
}

}  // namespace kelvari
