/*
 * Presents the rewards of opened boxes, one group per kind of box. play() turns the pending
 * entries into groups and awaits show_group() for each, which fills the card rows, starts a clip
 * and waits for a button. The clips drive the rest through method keys: they arm the buttons, fire
 * the impact and start the staggered reward cards, which in turn start the confirm clip. Only the
 * button in _live may hold focus, so it is set when a button is armed and cleared once it is
 * pressed.
 */
#include "game/presentation/widgets/box_reveal/box_reveal_popup.h"

#include <algorithm>
#include <cstdio>

#include "engine/render/render_nodes.h"
#include "engine/render/texture.h"
#include "engine/scene/animation.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr double FADE_IN_LENGTH = 0.2;
constexpr double SHOW_BOX_LENGTH = 0.45;
constexpr double ARM_OPEN_AT = 0.35;
constexpr double OPEN_LENGTH = 0.7;
constexpr double POP_AT = 0.25;
constexpr double REVEAL_AT = 0.35;
constexpr double SHOW_CONFIRM_LENGTH = 0.3;
constexpr double ARM_CONFIRM_AT = 0.2;
constexpr double HIDE_LENGTH = 0.2;

}  // namespace

// ---- BoxRevealCard ----

const NodeClass& BoxRevealCard::static_class() {
  static const NodeClass cls = NodeClass::define<BoxRevealCard>("BoxRevealCard", [](NodeClass&) {});
  return cls;
}

BoxRevealCard::BoxRevealCard() {
  set_name("Card");
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  set_pivot_offset({WIDTH / 2, HEIGHT / 2});
  set_mouse_filter(MouseFilter::IGNORE);
  _icon = make_child<ImageRect>("Icon");
  _icon->set_expand(true);
  _icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _icon->set_rect({{(WIDTH - 40) / 2, 10}, {40, 40}});
  _name = make_child<Label>();
  _name->set_name("Name");
  _name->set_auto_translate(false);
  _name->set_horizontal_alignment(HAlign::CENTER);
  _name->add_theme_font_size_override("font_size", 11);
  _name->set_rect({{4, 54}, {WIDTH - 8, 16}});
  _text = make_child<Label>();
  _text->set_name("Text");
  _text->set_auto_translate(false);
  _text->set_autowrap(true);
  _text->add_theme_font_size_override("font_size", 8);
  _text->set_rect({{8, 72}, {WIDTH - 16, HEIGHT - 80}});
  _count = make_child<Label>();
  _count->set_name("Count");
  _count->set_auto_translate(false);
  _count->add_theme_font_size_override("font_size", 12);
  _count->set_horizontal_alignment(HAlign::RIGHT);
  _count->set_rect({{WIDTH - 40, 4}, {34, 16}});
  _count->set_visible(false);
}

// A null trinket blanks the card instead of failing. The description is built with the current
// run's data, or with a null pointer when no run is active.
void BoxRevealCard::refresh(const TrinketRef& trinket, int count) {
  _trinket = trinket;
  _icon->set_texture(trinket ? trinket->icon : std::string());
  _name->set_text(trinket ? trinket->name() : std::string());
  RunManager* rm = RunManager::find();
  RunData* run = rm ? rm->data().get() : nullptr;
  _text->set_text(trinket ? trinket->get_description(run) : std::string());
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "X%d", count);
  _count->set_text(buffer);
  // The count label appears from two upwards, so a single item shows no X1.
  _count->set_visible(count > 1);
}

// Made transparent rather than invisible, so the card still takes its place in the row when
// show_group() measures it. A negative _show_time means that no animation is running.
void BoxRevealCard::park_hidden() {
  set_visible(true);
  set_modulate(Color{1, 1, 1, 0});
  _show_time = -1;
}

void BoxRevealCard::play_show() {
  set_modulate(Color{1, 1, 1, 1});
  set_scale({0.6, 0.6});
  _show_time = 0;
  set_process(true);
}

// Grows the card by hand from 0.6 to full size, then switches its own processing off until the
// next play_show().
void BoxRevealCard::process(double delta) {
  if (_show_time < 0) return;
  _show_time = std::min(SHOW_DURATION, _show_time + delta);
  const double t = _show_time / SHOW_DURATION;
  // A small overshoot, then settle.
  const double grow = t < 0.7 ? 0.6 + 0.5 * t / 0.7 : 1.1 - 0.1 * (t - 0.7) / 0.3;
  set_scale({grow, grow});
  if (_show_time >= SHOW_DURATION) {
    set_scale({1, 1});
    _show_time = -1;
    set_process(false);
  }
}

void BoxRevealCard::draw_control(Canvas& canvas) {
  // The frame is painted here, beneath the icon and label children. The second call covers an icon
  // path whose texture the cache cannot supply, using the icon's own rectangle.
  draw_art_frame(canvas, FRAME_TEXTURE, Rect2{{}, size()}, 6, "");
  if (_trinket && !_trinket->icon.empty() && !TextureCache::instance().get(_trinket->icon))
    draw_art_frame(canvas, _trinket->icon, _icon->rect(), 2, _trinket->id);
}

// ---- BoxRevealPopup ----

const NodeClass& BoxRevealPopup::static_class() {
  // The clips call these four by string, so the names must match the method keys, both in player()
  // and in a scene file that brings its own clips.
  static const NodeClass cls = NodeClass::define<BoxRevealPopup>("BoxRevealPopup", [](NodeClass& c) {
    c.method("pop_box", &BoxRevealPopup::pop_box);
    c.method("reveal_rewards", &BoxRevealPopup::reveal_rewards);
    c.method("arm_open", &BoxRevealPopup::arm_open);
    c.method("arm_confirm", &BoxRevealPopup::arm_confirm);
  });
  return cls;
}

// Merges pending entries by box, keeping the order in which each box first appears. A pending
// value that is not an array, or a missing database, yields no groups, and play() then shows
// nothing.
std::vector<BoxRevealPopup::Group> BoxRevealPopup::group_reveals(const Dict& pending) {
  std::vector<Group> groups;
  if (!pending.is_array()) return groups;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return groups;
  for (const Dict& entry : pending) {
    if (!entry.is_object()) continue;
    const std::string source = dict_str(entry, "source");
    // An entry counts only if its source is a trinket the database knows, since show_group() draws
    // the box from that record.
    if (source.empty() || !db->get_trinket_by_id(source)) continue;
    const bool pays_gold = dict_real(entry, "gold") > 0;
    const std::string granted = dict_str(entry, "trinket");
    const bool pays_trinket = !granted.empty() && db->get_trinket_by_id(granted);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.box_id == source; });
    if (group == groups.end()) {
      groups.push_back(Group{source, 0, {}, false});
      // push_back may move the vector's storage, which invalidates the iterator from the search,
      // so it is taken again.
      group = groups.end() - 1;
    }
    // An entry that pays nothing is not counted, though its group already holds its place. For A
    // with nothing, B with gold, then A with a trinket, the result is A with count 1, followed by
    // B.
    if (!pays_gold && !pays_trinket) continue;
    ++group->count;
    if (pays_gold) group->gold = true;
    if (pays_trinket) {
      auto found = std::find_if(group->trinkets.begin(), group->trinkets.end(),
                                [&](const std::pair<std::string, int>& t) { return t.first == granted; });
      if (found == group->trinkets.end())
        group->trinkets.emplace_back(granted, 1);
      else
        ++found->second;
    }
  }
  // Drops boxes for which no entry paid anything.
  std::erase_if(groups, [](const Group& g) { return g.trinkets.empty() && !g.gold; });
  return groups;
}

// Shrinks a row only when it is wider than the limit: one twice as wide gets a scale of 0.5. The
// position uses the unscaled size, which centres the row only because show_group() also puts the
// pivot at the row's middle.
BoxRevealPopup::Fit BoxRevealPopup::fit_row(Vec2 size) {
  Fit fit;
  if (size.x > MAX_ROW_WIDTH) fit.scale = MAX_ROW_WIDTH / size.x;
  fit.position = ROW_CENTER - size * 0.5;
  return fit;
}

BoxRevealPopup::BoxRevealPopup() {
  set_name("BoxRevealPopup");
  set_layer(LAYER);
  _root = make_child<Control>();
  _root->set_name("Root");
  _root->set_rect({{}, {640, 360}});
  _root->set_mouse_filter(MouseFilter::STOP);
  _root->set_focus_scope(true);
  auto* dim = _root->make_child<ColorRect>();
  dim->set_name("Dim");
  dim->set_color(Color{0.02, 0.02, 0.06, 0.78});
  dim->set_rect({{}, {640, 360}});
  auto make_frame = [&](const char* name) {
    auto* frame = _root->make_child<Control>();
    frame->set_name(name);
    frame->set_rect({{}, {640, 300}});
    frame->set_mouse_filter(MouseFilter::IGNORE);
    return frame;
  };
  _box_frame = make_frame("BoxFrame");
  _box_row = _box_frame->make_child<HBoxContainer>();
  _box_row->set_name("BoxRow");
  _box_row->add_theme_constant_override("separation", 10);
  _reward_frame = make_frame("RewardFrame");
  _reward_row = _reward_frame->make_child<HBoxContainer>();
  _reward_row->set_name("RewardRow");
  _reward_row->add_theme_constant_override("separation", 10);
  _burst = _root->make_child<Particles2D>();
  _burst->set_name("GoldBurst");
  _burst->set_position(ROW_CENTER);
  _burst->set_texture(GOLD_PARTICLE);
  ParticleSettings& s = _burst->settings();
  s.amount = 40;
  s.lifetime = 1.1;
  s.one_shot = true;
  s.explosiveness = 0.9;
  s.direction = {0, -1};
  s.spread_degrees = 70;
  s.velocity_min = 90;
  s.velocity_max = 200;
  s.gravity = {0, 260};
  s.scale_min = 0.6;
  s.scale_max = 1.2;
  s.color = Color{1.0, 0.82, 0.25, 1};
  _burst->set_emitting(false);

  auto make_button = [&](const char* name, const char* key, const char* texture, double y) {
    auto* b = _root->make_child<Button>(key);
    b->set_name(name);
    b->set_custom_minimum_size({120, 30});
    b->set_rect({{260, y}, {120, 30}});
    // Buttons start without focus, so a controller cannot press them before arm() turns it on.
    b->set_focus_mode(FocusMode::NONE);
    // The art set's picture under the caption; the theme's look stands in until it exists.
    if (TextureCache::instance().get(texture)) b->add_theme_stylebox_override("normal", nine_patch_box(texture, 4));
    focus_stays(*b);
    return b;
  };
  _open = make_button("OpenButton", OPEN_LABEL_KEY, OPEN_TEXTURE, 300);
  _confirm = make_button("ConfirmButton", CONFIRM_LABEL_KEY, CONFIRM_TEXTURE, 300);
  _confirm->set_modulate(Color{1, 1, 1, 0});
  _confirm->set_visible(false);
  _ring = _root->make_child<MenuSelector>();
  _ring->hide_selector();

  set_visible(false);
  set_process(true);
}

BoxRevealPopup::~BoxRevealPopup() = default;

// Returns the scene's player if there is one and otherwise builds the clips once; later calls
// reuse the stored pointer. Names and paths must stay the same in both cases, since the coroutines
// start clips by name.
AnimationPlayer& BoxRevealPopup::player() {
  if (!_player) _player = get_node_as<AnimationPlayer>(WIDGET_ANIMATION_PLAYER);
  if (!_player) {
    // Made in code, without its scene file: the same clips, authored here.
    _player = make_child<AnimationPlayer>();
    _player->set_name(std::string(WIDGET_ANIMATION_PLAYER));
    auto fade_in = make_animation(FADE_IN_LENGTH);
    Track& fade = fade_in->add_value_track("Root", "modulate");
    add_key(fade, 0, Color{1, 1, 1, 0});
    add_key(fade, FADE_IN_LENGTH, Color{1, 1, 1, 1});
    _player->add_animation("fade-in", fade_in);

    auto show_box = make_animation(SHOW_BOX_LENGTH);
    Track& box_in = show_box->add_value_track("Root/BoxFrame", "modulate");
    add_key(box_in, 0, Color{1, 1, 1, 0});
    add_key(box_in, 0.25, Color{1, 1, 1, 1});
    Track& open_in = show_box->add_value_track("Root/OpenButton", "modulate");
    add_key(open_in, 0, Color{1, 1, 1, 0});
    add_key(open_in, ARM_OPEN_AT, Color{1, 1, 1, 1});
    // The open button takes focus at the moment its fade reaches full alpha, slightly before the
    // clip ends.
    show_box->add_method_track(".").method_keys.push_back({ARM_OPEN_AT, "arm_open", Dict::array()});
    _player->add_animation("show-box", show_box);

    // The box shakes, pops at 0.25 and fades out by 0.35, when the rewards begin to appear. The
    // open button is already transparent at 0.15.
    auto open = make_animation(OPEN_LENGTH);
    Track& shake = open->add_value_track("Root/BoxFrame", "position");
    add_key(shake, 0, Vec2{0, 0});
    add_key(shake, 0.06, Vec2{-4, 0});
    add_key(shake, 0.12, Vec2{4, 0});
    add_key(shake, 0.18, Vec2{-3, 0});
    add_key(shake, POP_AT, Vec2{0, 0});
    Track& box_out = open->add_value_track("Root/BoxFrame", "modulate");
    add_key(box_out, POP_AT, Color{1, 1, 1, 1});
    add_key(box_out, REVEAL_AT, Color{1, 1, 1, 0});
    Track& open_out = open->add_value_track("Root/OpenButton", "modulate");
    add_key(open_out, 0, Color{1, 1, 1, 1});
    add_key(open_out, 0.15, Color{1, 1, 1, 0});
    Track& steps = open->add_method_track(".");
    steps.method_keys.push_back({POP_AT, "pop_box", Dict::array()});
    steps.method_keys.push_back({REVEAL_AT, "reveal_rewards", Dict::array()});
    _player->add_animation("open", open);

    auto show_confirm = make_animation(SHOW_CONFIRM_LENGTH);
    Track& confirm_in = show_confirm->add_value_track("Root/ConfirmButton", "modulate");
    add_key(confirm_in, 0, Color{1, 1, 1, 0});
    add_key(confirm_in, ARM_CONFIRM_AT, Color{1, 1, 1, 1});
    show_confirm->add_method_track(".").method_keys.push_back({ARM_CONFIRM_AT, "arm_confirm", Dict::array()});
    _player->add_animation("show-confirm", show_confirm);

    auto hide = make_animation(HIDE_LENGTH);
    Track& fade_out = hide->add_value_track("Root", "modulate");
    add_key(fade_out, 0, Color{1, 1, 1, 1});
    add_key(fade_out, HIDE_LENGTH, Color{1, 1, 1, 0});
    _player->add_animation("hide", hide);
  }
  return *_player;
}

std::unique_ptr<BoxRevealPopup> BoxRevealPopup::create() {
  // The class is registered before the scene is instanced, so that the scene can create a node of
  // this type.
  register_node_class<BoxRevealPopup>();
  return instance_widget<BoxRevealPopup>(SCENE);
}

void BoxRevealPopup::on_enter_tree() {
  CanvasLayer::on_enter_tree();
  if (Gui* g = Gui::of(tree()))
    _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void BoxRevealPopup::on_exit_tree() {
  _input.disconnect();
  CanvasLayer::on_exit_tree();
}

std::vector<BoxRevealCard*> BoxRevealPopup::box_cards() const {
  std::vector<BoxRevealCard*> out;
  for (Node* child : _box_row->children())
    if (auto* card = dynamic_cast<BoxRevealCard*>(child)) out.push_back(card);
  return out;
}

std::vector<BoxRevealCard*> BoxRevealPopup::reward_cards() const {
  std::vector<BoxRevealCard*> out;
  for (Node* child : _reward_row->children())
    if (auto* card = dynamic_cast<BoxRevealCard*>(child)) out.push_back(card);
  return out;
}

void BoxRevealPopup::clear_rows() {
  for (HBoxContainer* row : {_box_row, _reward_row})
    for (Node* child : row->children()) row->remove_child(child);
}

// Runs the whole presentation, from fade-in to hiding. With nothing to show it returns without
// becoming visible and without emitting closed, so a caller must not rely on that signal alone.
Task<> BoxRevealPopup::play(Dict pending) {
  co_await owned_by(_alive);
  const std::vector<Group> groups = group_reveals(pending);
  if (groups.empty()) co_return;
  set_visible(true);
  // The first box waits for the fade: its own clip would cut the fade short.
  co_await play_and_wait(player(), "fade-in");
  for (const Group& group : groups) co_await show_group(group);
  // Cleared before the hide clip is awaited, otherwise process() could hand focus back to a button
  // while the popup fades.
  _live = nullptr;
  _ring->hide_selector();
  co_await play_and_wait(player(), "hide");
  set_visible(false);
  clear_rows();
  // Emitted last, when the popup is hidden and its rows are empty.
  closed.emit();
}

// Shows one kind of box from start to finish. Buttons and frame are reset first, because the
// previous group's clips left them faded, moved or visible. It returns early without a database or
// scene tree, and play() then goes on to the next group.
Task<> BoxRevealPopup::show_group(Group group) {
  co_await owned_by(_alive);
  const GameDatabase* db = GameDatabase::find();
  if (!db) co_return;
  ++_groups_shown;
  _cash_only = group.cash_only();
  _open->set_text(_cash_only ? CASH_IN_LABEL_KEY : OPEN_LABEL_KEY);
  _open->set_visible(true);
  _open->set_modulate(Color{1, 1, 1, 0});
  _confirm->set_visible(false);
  _confirm->set_modulate(Color{1, 1, 1, 0});
  _box_frame->set_modulate(Color{1, 1, 1, 0});
  _box_frame->set_position({});
  clear_rows();
  auto* box = _box_row->make_child<BoxRevealCard>();
  box->refresh(db->get_trinket_by_id(group.box_id), group.count);
  for (const auto& [id, count] : group.trinkets) {
    auto* card = _reward_row->make_child<BoxRevealCard>();
    card->refresh(db->get_trinket_by_id(id), count);
    card->park_hidden();
  }
  SceneTree* t = tree();
  if (!t) co_return;
  // The new cards need time to be laid out before the rows can be measured; the box frame and the
  // parked cards are transparent meanwhile, so nothing is seen to jump.
  co_await wait_frames(*t, 2);
  for (HBoxContainer* row : {_box_row, _reward_row}) {
    // A row may still have the width of a longer earlier group, so its size is reset before it is
    // measured.
    row->reset_size();
    const Fit fit = fit_row(row->size());
    row->set_pivot_offset(row->size() * 0.5);
    row->set_scale({fit.scale, fit.scale});
    row->set_position(fit.position);
  }
  player().play_from_start("show-box");
  co_await _open->pressed.next();
  // Focus is switched off, released and _live cleared together, so process() does not grab focus
  // back for a button that has done its work.
  _open->set_focus_mode(FocusMode::NONE);
  _open->release_focus();
  _live = nullptr;
  player().play_from_start("open");
  // A cash-only group ends with the open clip and asks for no confirmation. Other groups wait for
  // the confirm button, which becomes visible only after the last reward card has started to show.
  if (_cash_only) {
    co_await player().wait_finished("open");
  } else {
    co_await _confirm->pressed.next();
    _confirm->set_focus_mode(FocusMode::NONE);
    _confirm->release_focus();
    _live = nullptr;
  }
}

// Called by the open clip at POP_AT. The impact is optional and depends on a signal bus being
// present; the gold burst is for cash-only groups.
void BoxRevealPopup::pop_box() {
  if (SignalBus* bus = SignalBus::find()) bus->impact_requested.emit(IMPACT_STRENGTH);
  if (_cash_only) _burst->restart();
}

void BoxRevealPopup::reveal_rewards() {
  // Without reward cards there is nothing to stagger, and show-confirm must not start, as it would
  // arm a button and replace the open clip.
  if (reward_cards().empty()) return;
  // Detached because a method key cannot wait; the coroutine goes on by itself while the animation
  // continues.
  stagger_rewards().detach();
}

// Starts the cards one REWARD_STAGGER apart, the first at once, so the third begins after two
// intervals. The confirm clip follows the last card's start without waiting for its growth to
// finish.
Task<> BoxRevealPopup::stagger_rewards() {
  co_await owned_by(_alive);
  const std::vector<BoxRevealCard*> cards = reward_cards();
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) {
      SceneTree* t = tree();
      if (!t) co_return;
      co_await wait_seconds(*t, REWARD_STAGGER);
    }
    cards[i]->play_show();
  }
  player().play_from_start("show-confirm");
}

// Visibility and focus mode are set before the grab, since a hidden or unfocusable button could
// not take focus. Setting _live lets process() keep the focus there.
void BoxRevealPopup::arm(Button& button) {
  button.set_visible(true);
  button.set_focus_mode(FocusMode::ALL);
  button.grab_focus();
  _live = &button;
}

void BoxRevealPopup::arm_open() { arm(*_open); }

void BoxRevealPopup::arm_confirm() { arm(*_confirm); }

// Reports cancel as handled without acting on it while the popup is visible, so the rewards cannot
// be skipped that way. Other events are passed on.
bool BoxRevealPopup::handle_input(const InputEvent& event) {
  if (!visible()) return false;
  Gui* g = Gui::of(tree());
  if (!g) return false;
  return g->actions().is_action_pressed(event, "ui_cancel");
}

void BoxRevealPopup::process(double) {
  if (!visible()) return;
  Button* live = _live.get();
  // Takes focus back if something else has it, for instance after a click elsewhere, so a
  // controller player can always press the armed button.
  if (live && live->is_visible_in_tree() && !live->has_focus()) live->grab_focus();
  if (live && live->has_focus() && controller_in_use())
    _ring->follow(live);
  else
    _ring->hide_selector();
}

}  // namespace kelvari
