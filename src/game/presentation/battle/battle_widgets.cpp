/*
 * Builds the battle screen's small widgets and sequences the animations that their scenes supply.
 * The create functions go through from_scene, which registers the node types, tries the scene file
 * and falls back to a widget made in code. Constructors lay out child nodes and keep plain
 * pointers to them, while the node tree owns them. The play functions prepare the content and then
 * start a named animation; those that have to wait run as coroutines. BadgeCase and BadgeCounter
 * also number their plays, so an older coroutine that resumes after a newer call ends without a
 * signal.
 */
#include "game/presentation/battle/battle_widgets.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/render/render_nodes.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/decorations.h"
#include "game/presentation/battle/scene_waits.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/keyword_ui.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

// Registration comes first because the scene file refers to node types by name. A null result from
// instance_widget leads to a warning and a widget from the plain constructor, so the caller gets
// an object either way.
template <class T>
std::unique_ptr<T> from_scene(std::string_view path) {
  register_battle_widget_classes();
  if (auto widget = instance_widget<T>(path)) return widget;
  log_warning(T::static_class().name(), "scene '" + std::string(path) + "' cannot be read; made without its animations");
  return std::make_unique<T>();
}

// Adds a centred picture that keeps its proportions; the parent owns it and the returned pointer
// is just a handle. The pivot is half the size, so a 16 by 16 picture scales and turns about (8,
// 8). It ignores the mouse, leaving hover to the widget around it.
ImageRect* picture(Control& parent, const char* name, const std::string& texture, Vec2 size) {
  auto* image = parent.make_child<ImageRect>(name);
  image->set_texture(texture);
  image->set_expand(true);
  image->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  image->set_custom_minimum_size(size);
  image->set_size(size);
  image->set_pivot_offset(size * 0.5);
  image->set_mouse_filter(MouseFilter::IGNORE);
  return image;
}

}  // namespace

// A widget type used in a battle scene has to be listed here before that scene is read. The work
// sits in the initialiser of a static local, so it runs on the first call and later calls from
// from_scene cost next to nothing.
void register_battle_widget_classes() {
  static const bool done = [] {
    register_common_widget_classes();
    register_render_node_classes();
    register_node_class<Badge>();
    register_node_class<BadgeCase>();
    register_node_class<BadgeCounter>();
    register_node_class<LifeCount>();
    register_node_class<LifeCountContainer>();
    register_node_class<SandstormVFX>();
    register_node_class<StatusIconUI>();
    register_node_class<BattleTrainerBadge>();
    register_node_class<BattleStatsPanel>();
    register_node_class<BattleStatsEntry>();
    register_decoration_classes();
    return true;
  }();
  (void)done;
}

// Callers pass the result straight to play_named or play_to_end and act on what those report,
// without testing the pointer themselves.
AnimationPlayer* battle_animation(Node& widget) { return widget.get_node_as<AnimationPlayer>(BATTLE_ANIMATION_PLAYER); }

// ---- Badge ----

const NodeClass& Badge::static_class() {
  static const NodeClass cls = NodeClass::define<Badge>("Badge", [](NodeClass& c) {
    c.method("play_earned_animation", &Badge::play_earned_animation);
  });
  return cls;
}

Badge::Badge() {
  set_name("Badge");
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  set_pivot_offset({SIZE / 2, SIZE / 2});
  _icon = picture(*this, "Icon", TEXTURE, {SIZE, SIZE});
}

std::unique_ptr<Badge> Badge::create() { return from_scene<Badge>(battle_scenes::BADGE); }

void Badge::play_earned_animation() { play_named(battle_animation(*this), "earned", "Badge"); }

// ---- BadgeCase ----

const NodeClass& BadgeCase::static_class() {
  static const NodeClass cls = NodeClass::define<BadgeCase>("BadgeCase", [](NodeClass& c) {
    c.signal<BadgeCase>("animation_finished", &BadgeCase::animation_finished);
  });
  return cls;
}

BadgeCase::BadgeCase() {
  set_name("BadgeCase");
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(SIZE);
  set_size(SIZE);
  _position = make_child<Control>(std::string("PositionContainer"));
  _position->set_mouse_filter(MouseFilter::IGNORE);
  _position->set_size(SIZE);
  _case = _position->make_child<Control>(std::string("BadgeCaseContainer"));
  _case->set_mouse_filter(MouseFilter::IGNORE);
  _case->set_size(SIZE);
  // Children are added in drawing order: base, then badges, then lid. Adding the lid earlier would
  // leave the badges showing through a shut case.
  _base = _case->make_child<Sprite2D>();
  _base->set_name("Base");
  _base->set_centered(false);
  _base->set_texture(BASE_TEXTURE);
  _badges = _case->make_child<GridContainer>();
  _badges->set_name("BadgeContainer");
  _badges->set_mouse_filter(MouseFilter::IGNORE);
  _badges->set_columns(COLUMNS);
  _badges->add_theme_constant_override("h_separation", SLOT_GAP_X);
  _badges->add_theme_constant_override("v_separation", SLOT_GAP_Y);
  // With badges 16 wide, five columns and four gaps of 12 take 128, so the row runs from x 16 to
  // 144 in a case 160 wide. Two rows with a gap of 16 run from y 46 to 94.
  _badges->set_position(FIRST_SLOT);
  // The lid lies over the badges: shut it hides them, open it shows them.
  _lid = _case->make_child<Sprite2D>();
  _lid->set_name("Lid");
  _lid->set_centered(false);
  _lid->set_texture(LID_TEXTURE);
  // The lid picture is a strip of frames: frame 0 is shut, and the last one is the open lid that
  // run_entrance falls back to.
  _lid->set_hframes(BadgeCaseSkinData::LID_FRAME_COUNT);
  _lid->set_frame(0);
}

std::unique_ptr<BadgeCase> BadgeCase::create() { return from_scene<BadgeCase>(battle_scenes::BADGE_CASE); }

// Base and lid are replaced independently, so a skin may bring just one of them. The frame count
// is set again with the lid, which means a skin's lid must be cut into the same number of frames.
void BadgeCase::apply_skin(const BadgeCaseSkinData* skin) {
  if (skin == nullptr) return;
  if (!skin->base_texture.empty()) _base->set_texture(skin->base_texture);
  if (!skin->lid_texture.empty()) {
    _lid->set_texture(skin->lid_texture);
    _lid->set_hframes(BadgeCaseSkinData::LID_FRAME_COUNT);
  }
}

// Returns a separate list, which lets play_animation remove badges from the container while
// looping over it.
std::vector<Badge*> BadgeCase::badges() const {
  std::vector<Badge*> out;
  for (Node* child : _badges->children())
    if (auto* badge = node_cast<Badge>(child)) out.push_back(badge);
  return out;
}

// Refills the case for a new count and starts the entrance. It returns at once; animation_finished
// reports the end.
void BadgeCase::play_animation(int badge_ct) {
  BadgeCaseRef skin;
  if (const GameDatabase* db = GameDatabase::find()) {
    const UserServices* users = registered_users();
    const std::string id = users ? users->equipped_badge_case_id() : std::string();
    // The equipped case is tried first, then the default one when there is no user service, no
    // equipped id or no record for it. Without a database the skin stays null and apply_skin
    // leaves the pictures alone.
    if (!id.empty()) skin = db->get_badge_case_by_id(id);
    if (!skin) skin = db->get_default_badge_case();
  }
  apply_skin(skin.get());
  for (Badge* old : badges()) _badges->remove_child(old);
  _animating_badge.reset();
  // The case holds two rows of five: a tenth victory fills it.
  const int slots = COLUMNS * 2;
  // With badge_ct 7, six badges are placed and the seventh is the earned one. With 10 it is nine
  // and one, and 12 gives the same because the clamp stops at nine. With 0 the clamp gives 0 and
  // no badge is added.
  const int held_before = std::clamp(badge_ct - 1, 0, slots - 1);
  for (int i = 0; i < held_before; ++i) _badges->add_child(Badge::create());
  if (badge_ct > 0) {
    Badge* earned = _badges->add_child(Badge::create());
    // The new badge takes its slot now but stays hidden until the entrance is over. Being last in
    // the grid, it moves no other badge when it appears.
    earned->hide();
    _animating_badge = earned;
  }
  // Raising the number before the start makes it differ from the one held by an entrance still
  // waiting.
  run_entrance(++_generation).detach();
}

Task<> BadgeCase::run_entrance(uint64_t generation) {
  // The task is detached, and the code after the wait uses members. Tying it to the widget's
  // lifetime therefore has to come before the first wait.
  co_await owned_by(lifetime());
  const bool played = co_await play_to_end(battle_animation(*this), "entrance", "BadgeCase");
  if (generation != _generation) co_return;  // a later victory's entrance took over
  if (!played) {
    // Whatever the scene lacks, the case ends open and in view.
    show();
    _lid->set_frame(BadgeCaseSkinData::LID_FRAME_COUNT - 1);
  }
  // Empty when the count was 0; the signal below is still emitted, so a listener waiting on it
  // goes on.
  if (Badge* badge = _animating_badge.get()) {
    badge->show();
    badge->play_earned_animation();
  }
  animation_finished.emit();
}

// ---- BadgeCounter ----

const NodeClass& BadgeCounter::static_class() {
  static const NodeClass cls = NodeClass::define<BadgeCounter>("BadgeCounter", [](NodeClass& c) {
    c.signal<BadgeCounter>("animation_finished", &BadgeCounter::animation_finished);
  });
  return cls;
}

BadgeCounter::BadgeCounter() {
  set_name("BadgeCounter");
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({72, 24});
  _row = make_child<HBoxContainer>();
  _row->set_name("Row");
  _row->set_mouse_filter(MouseFilter::IGNORE);
  _row->add_theme_constant_override("separation", 4);
  _row->set_size({72, 24});
  // The badge comes from its own scene, so it brings its own "earned" animation, separate from the
  // counter's "show".
  _badge = _row->add_child(Badge::create());
  _badge->set_v_size_flags(SIZE_SHRINK_CENTER);
  _count = _row->make_child<Label>();
  _count->set_name("CountLabel");
  // The text is a number built in code, not a key to look up in a translation.
  _count->set_auto_translate(false);
  _count->set_vertical_alignment(VAlign::CENTER);
  _count->set_v_size_flags(SIZE_SHRINK_CENTER);
  _count->set_mouse_filter(MouseFilter::IGNORE);
  _count->add_theme_font_size_override("font_size", 16);
}

std::unique_ptr<BadgeCounter> BadgeCounter::create() { return from_scene<BadgeCounter>(battle_scenes::BADGE_COUNTER); }

// Counts of 1 and 0 both give "x0", since the subtraction is held at zero.
std::string BadgeCounter::count_text(int badge_ct) { return "x" + fmt_int(std::max(badge_ct - 1, 0)); }

void BadgeCounter::play_animation(int badge_ct) {
  _count->set_text(count_text(badge_ct));
  run_show(++_generation).detach();
}

// Follows the same course as BadgeCase::run_entrance: tie to the lifetime, wait, drop out if a
// newer play has begun, then start the badge and emit. The signal does not wait for the badge's
// own animation.
Task<> BadgeCounter::run_show(uint64_t generation) {
  co_await owned_by(lifetime());
  const bool played = co_await play_to_end(battle_animation(*this), "show", "BadgeCounter");
  if (generation != _generation) co_return;
  if (!played) show();
  _badge->play_earned_animation();
  animation_finished.emit();
}

// ---- LifeCount ----

const NodeClass& LifeCount::static_class() {
  static const NodeClass cls = NodeClass::define<LifeCount>("LifeCount", [](NodeClass& c) {
    c.method("play_destroy_animation", &LifeCount::play_destroy_animation);
  });
  return cls;
}

LifeCount::LifeCount() {
  set_name("LifeCount");
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  set_pivot_offset({SIZE / 2, SIZE / 2});
  _icon = picture(*this, "Icon", TEXTURE, {SIZE, SIZE});
}

std::unique_ptr<LifeCount> LifeCount::create() { return from_scene<LifeCount>(battle_scenes::LIFE_COUNT); }

void LifeCount::play_destroy_animation() {
  // Counts requests, so it rises even if the animation cannot be played. The icon stays in its row
  // afterwards.
  ++_destroy_plays;
  play_named(battle_animation(*this), "destroy", "LifeCount");
}

// ---- LifeCountContainer ----

const NodeClass& LifeCountContainer::static_class() {
  static const NodeClass cls = NodeClass::define<LifeCountContainer>("LifeCountContainer", [](NodeClass& c) {
    c.property<LifeCountContainer>("life_texture", &LifeCountContainer::life_texture,
                                   &LifeCountContainer::set_life_texture);
  });
  return cls;
}

LifeCountContainer::LifeCountContainer() {
  set_name("LifeCountContainer");
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({160, 24});
  _container = make_child<HBoxContainer>();
  _container->set_name("Container");
  _container->set_mouse_filter(MouseFilter::IGNORE);
  _container->add_theme_constant_override("separation", 4);
  _container->set_alignment(BoxAlignment::CENTER);
  _container->set_size({160, 24});
}

std::unique_ptr<LifeCountContainer> LifeCountContainer::create() {
  return from_scene<LifeCountContainer>(battle_scenes::LIFE_COUNT_CONTAINER);
}

std::vector<LifeCount*> LifeCountContainer::icons() const {
  std::vector<LifeCount*> out;
  for (Node* child : _container->children())
    if (auto* icon = node_cast<LifeCount>(child)) out.push_back(icon);
  return out;
}

// current_lives includes the lives about to break. With 3 and 1, three icons appear, the hold
// lasts 1 s, the third breaks and the task ends 0.2 s later, 1.2 s in all.
Task<> LifeCountContainer::play_lose_lives_animation(int current_lives, int lives_lost) {
  co_await owned_by(lifetime());
  for (LifeCount* old : icons()) _container->remove_child(old);
  if (!play_named(battle_animation(*this), "show", "LifeCountContainer")) show();
  for (int i = 0; i < current_lives; ++i) {
    LifeCount* icon = _container->add_child(LifeCount::create());
    // The texture is read as the icons are made, so a change through set_life_texture shows from
    // the next play on.
    icon->icon().set_texture(_life_texture);
  }
  SceneTree* tree = this->tree();
  // Outside a tree there is nothing to time the waits with, so the breaks follow one another
  // without a pause.
  if (tree) co_await wait_seconds(*tree, HOLD_SECONDS);
  const std::vector<LifeCount*> shown = icons();
  // Signed on purpose: an empty row gives -1 and the loop is skipped. Losing 5 of 3 lives breaks
  // indices 2, 1 and 0, then stops at -1.
  int index = static_cast<int>(shown.size()) - 1;
  for (int lost = 0; lost < lives_lost && index >= 0; ++lost, --index) {
    shown[static_cast<size_t>(index)]->play_destroy_animation();
    if (tree) co_await wait_seconds(*tree, DESTROY_GAP_SECONDS);
  }
}

// ---- SandstormVFX ----

const NodeClass& SandstormVFX::static_class() {
  static const NodeClass cls = NodeClass::define<SandstormVFX>("SandstormVFX", [](NodeClass& c) {
    c.method("start", &SandstormVFX::start);
    c.method("stop", &SandstormVFX::stop);
  });
  return cls;
}

SandstormVFX::SandstormVFX() {
  set_name("SandstormVFX");
  // Two copies of the overlay side by side, drifting across the screen and
  // wrapping, so the storm never shows a seam.
  for (int i = 0; i < 2; ++i) {
    _overlay[i] = make_child<Sprite2D>();
    _overlay[i]->set_name(i == 0 ? "Overlay" : "Overlay2");
    _overlay[i]->set_centered(false);
    _overlay[i]->set_texture(OVERLAY_TEXTURE);
  }
  // Starts fully transparent; the "start" animation or its fallback raises the alpha.
  set_modulate({1, 1, 1, 0});
  set_process(true);
}

std::unique_ptr<SandstormVFX> SandstormVFX::create() { return from_scene<SandstormVFX>(battle_scenes::SANDSTORM); }

void SandstormVFX::start() {
  if (_is_started) return;
  _is_started = true;
  if (!play_named(battle_animation(*this), "start", "SandstormVFX")) set_modulate({1, 1, 1, 1});
}

// The flag drops at once, but process looks at the alpha instead, so the storm keeps drifting
// while it fades out.
void SandstormVFX::stop() {
  if (!_is_started) return;
  _is_started = false;
  if (!play_named(battle_animation(*this), "stop", "SandstormVFX")) set_modulate({1, 1, 1, 0});
}

void SandstormVFX::process(double delta) {
  // While invisible the drift stands still, and it resumes from the same place later.
  if (modulate().a <= 0) return;
  const double width = 640.0;
  _drift = std::fmod(_drift + DRIFT_SPEED * delta, width);
  // At drift 100 the copies stand at -540 and 100. When the drift passes 640 and wraps to 0, the
  // right copy lands where the left one had just arrived, so the jump cannot be seen. This relies
  // on a picture 640 wide.
  _overlay[0]->set_position({_drift - width, 0});
  _overlay[1]->set_position({_drift, 0});
}

// ---- StatusIconUI ----

const NodeClass& StatusIconUI::static_class() {
  static const NodeClass cls = NodeClass::define<StatusIconUI>("StatusIconUI", [](NodeClass& c) {
    c.property<StatusIconUI>("icon_texture", &StatusIconUI::icon_texture, &StatusIconUI::set_icon_texture);
    // The scene gives the keyword and the sound as strings; the setters turn them into the keyword
    // record and the loaded sound.
    c.property<StatusIconUI>("keyword", &StatusIconUI::keyword_id, &StatusIconUI::set_keyword_id);
    c.property<StatusIconUI>("hovered_sfx", &StatusIconUI::hovered_sfx_path, &StatusIconUI::set_hovered_sfx_path);
  });
  return cls;
}

StatusIconUI::StatusIconUI() {
  set_name("StatusIconUI");
  // The widget takes the pointer itself while its picture, label and indicator ignore it, so hover
  // covers the whole icon as one area.
  set_mouse_filter(MouseFilter::STOP);
  set_custom_minimum_size(SIZE);
  set_size(SIZE);
  auto* indicator = make_child<ColorRect>(std::string("HoveredIndicator"));
  indicator->set_color({1, 1, 1, 0.25});
  _indicator = indicator;
  _indicator->set_size(SIZE);
  _indicator->set_mouse_filter(MouseFilter::IGNORE);
  _indicator->hide();
  _icon = picture(*this, "Icon", "", {SIZE.y, SIZE.y});
  _label = make_child<Label>();
  _label->set_name("Label");
  _label->set_auto_translate(false);
  _label->set_mouse_filter(MouseFilter::IGNORE);
  // The picture is a 12 by 12 square, so the label starts at x 13 and is 11 wide. It reaches 2
  // above and 2 below the icon, which keeps its text centred on it.
  _label->set_position({SIZE.y + 1, -2});
  _label->set_size({SIZE.x - SIZE.y - 1, SIZE.y + 4});
  _label->set_vertical_alignment(VAlign::CENTER);
  _label->add_theme_font_size_override("font_size", 10);
  // The keyword row opens under the icon, above everything near it.
  _keyword_ui = make_child<KeywordUI>();
  // Being top level, the row is placed in screen coordinates by place_keyword_row and not relative
  // to the icon.
  _keyword_ui->set_top_level(true);
  _keyword_ui->set_z_index(60);
  _keyword_ui->set_size({ROW_WIDTH, 0});
  _keyword_ui->hide();
  // Comes last because on_visibility_changed uses the indicator and the keyword row, which must
  // exist by then.
  hide();
}

std::unique_ptr<StatusIconUI> StatusIconUI::create() { return from_scene<StatusIconUI>(battle_scenes::STATUS_ICON); }

void StatusIconUI::set_icon_texture(std::string texture) {
  _icon_texture = std::move(texture);
  _icon->set_texture(_icon_texture);
}

void StatusIconUI::set_keyword(KeywordRef keyword) {
  _keyword = std::move(keyword);
  fill_keyword_row();
}

// An empty id clears the keyword quietly. An id that finds no record also clears it, with a
// warning, and keyword_id() then returns an empty string.
void StatusIconUI::set_keyword_id(const std::string& id) {
  const GameDatabase* db = GameDatabase::find();
  set_keyword(db && !id.empty() ? db->get_keyword_by_id(id) : nullptr);
  if (!id.empty() && !_keyword) log_warning("StatusIconUI", "no keyword '" + id + "'");
}

void StatusIconUI::set_hovered_sfx_path(const std::string& path) {
  // The path is kept even when no audio manager exists, so the property reads back as set;
  // hovered_sfx is then null and hovering is silent.
  _sfx_path = path;
  AudioManager* audio = AudioManager::find();
  hovered_sfx = audio && !path.empty() ? audio->sound_effect(path) : nullptr;
}

void StatusIconUI::fill_keyword_row() {
  if (_keyword)
    _keyword_ui->refresh(_keyword->name_colored(), _keyword->description());
  else
    _keyword_ui->refresh("", "");
}

void StatusIconUI::on_enter_tree() {
  Control::on_enter_tree();
  _icon->set_texture(_icon_texture);
  // The language may have changed since the keyword was set.
  fill_keyword_row();
}

void StatusIconUI::refresh(int stacks) {
  if (stacks > 0) {
    _label->set_text(fmt_int(stacks));
    show();
  } else {
    hide();
  }
}

// On a 640 by 360 screen, a row 150 by 30 for an icon at (600, 330) gets x 490, the furthest left
// edge that fits. Below the icon it would end at 375, so it goes above, at y 297.
void StatusIconUI::place_keyword_row() {
  // Under the icon, kept inside the screen: the opponent's icons sit near its right edge.
  const Rect2 icon = global_rect();
  const Vec2 row = _keyword_ui->combined_minimum_size();
  const double width = std::max(ROW_WIDTH, row.x);
  const Vec2 screen = tree() ? tree()->viewport_size() : Vec2{640, 360};
  // The inner max keeps the upper bound from falling below 0 when the row is wider than the
  // screen; std::clamp requires ordered bounds.
  double x = std::clamp(icon.position.x, 0.0, std::max(0.0, screen.x - width));
  double y = icon.end().y + ROW_GAP;
  if (y + row.y > screen.y) y = std::max(0.0, icon.position.y - ROW_GAP - row.y);
  _keyword_ui->set_size({width, row.y});
  _keyword_ui->set_position({x, y});
}

void StatusIconUI::set_hover_shown(bool shown) {
  _indicator->set_visible(shown);
  // Placed at each showing, before it becomes visible, since the icon or the row's text may have
  // changed since the last hover.
  if (shown) place_keyword_row();
  _keyword_ui->set_visible(shown);
}

void StatusIconUI::on_mouse_enter() {
  set_hover_shown(true);
  if (hovered_sfx) hovered_sfx->play();
}

void StatusIconUI::on_mouse_exit() { set_hover_shown(false); }

void StatusIconUI::on_visibility_changed() {
  Control::on_visibility_changed();
  // An icon hidden under the pointer takes its tooltip with it.
  if (!visible()) set_hover_shown(false);
}

}  // namespace kelvari
