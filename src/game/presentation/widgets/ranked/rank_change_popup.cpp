/*
 * Replays a rank change as one awaited sequence: play() reads the change, shows the starting
 * position, opens the panel, steps through the stars and then waits for the confirm button.
 * RankStep is plain arithmetic whose earn() and lose() return the next position plus flags, and
 * earn_one() and lose_one() turn those flags into movement on the badge and the star icons.
 * _current carries the position from one step to the next, so the badge and the lit stars have to
 * be kept in line with it. Animation tracks find their nodes by path, which makes the names set in
 * the constructors part of the behaviour.
 */
#include "game/presentation/widgets/ranked/rank_change_popup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/tween.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/profile/rank_system.h"
#include "game/services/user_services.h"

namespace kelvari {

// The function-local static is defined on the first call, and later calls return the same object.
const NodeClass& RankStarIcon::static_class() {
  static const NodeClass cls = NodeClass::define<RankStarIcon>("RankStarIcon", [](NodeClass&) {});
  return cls;
}
const NodeClass& RankChangePopup::static_class() {
  static const NodeClass cls = NodeClass::define<RankChangePopup>("RankChangePopup", [](NodeClass&) {});
  return cls;
}

namespace {

constexpr const char* RATING_UP_SOUND = "audio/sfx/rating_up.json";
constexpr const char* RATING_DOWN_SOUND = "audio/sfx/rating_down.json";

// Stays silent when there is no audio manager or the sound cannot be had, so callers need no check
// of their own.
void play_sound(const char* path) {
  if (AudioManager* audio = AudioManager::find())
    if (auto sfx = audio->sound_effect(path)) audio->play(sfx);
}

}  // namespace

// ---- RankStarIcon ----

RankStarIcon::RankStarIcon() {
  set_name("RankStarIcon");
  set_custom_minimum_size({SIDE, SIDE});
  // Both images get the same rect and a pivot in the middle, so the filled star covers the empty
  // one exactly and scales about its centre.
  for (ImageRect** image : {&_empty, &_filled}) {
    *image = make_child<ImageRect>(image == &_empty ? "Empty" : "Filled");
    (*image)->set_expand(true);
    (*image)->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
    (*image)->set_rect({{0, 0}, {SIDE, SIDE}});
    (*image)->set_pivot_offset({SIDE / 2, SIDE / 2});
  }
  _empty->set_texture("art/ui/hud/star_empty.png");
  _filled->set_texture("art/ui/hud/star_filled.png");
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto earn = make_animation(EARN_LENGTH);
  // The "Filled" path must match the child name given above. NEAREST is used because visibility is
  // a switch with nothing to blend between keys.
  Track& shown = earn->add_value_track("Filled", "visible", Interpolation::NEAREST);
  add_key(shown, 0, true);
  Track& pop = earn->add_value_track("Filled", "scale");
  add_key(pop, 0, Vec2{1.8, 1.8}, Trans::BACK, Ease::OUT);
  add_key(pop, EARN_LENGTH, Vec2{1, 1});
  _player->add_animation("earn_star", earn);
  // The star shrinks to nothing and is hidden on the last key. It is left at scale zero, which
  // set_filled() has to undo before the star can be seen again.
  auto lose = make_animation(LOSE_LENGTH);
  Track& shrink = lose->add_value_track("Filled", "scale");
  add_key(shrink, 0, Vec2{1, 1}, Trans::QUAD, Ease::IN);
  add_key(shrink, LOSE_LENGTH, Vec2{0, 0});
  Track& gone = lose->add_value_track("Filled", "visible", Interpolation::NEAREST);
  add_key(gone, 0, true);
  add_key(gone, LOSE_LENGTH, false);
  _player->add_animation("lose_star", lose);
  set_filled(false);
}

// Sets the resting look without animation. The scales are restored as well as the visibility,
// since a star that has gone out is still at scale zero and would stay unseen even when made
// visible.
void RankStarIcon::set_filled(bool filled) {
  _empty->set_visible(true);
  _filled->set_visible(filled);
  _empty->set_scale({1, 1});
  _filled->set_scale({1, 1});
}

Task<> RankStarIcon::play_earn_star() {
  co_await owned_by(lifetime());
  co_await play_and_wait(*_player, "earn_star");
}

Task<> RankStarIcon::play_lose_star() {
  co_await owned_by(lifetime());
  co_await play_and_wait(*_player, "lose_star");
}

// ---- RankStep ----

RankStep RankStep::earn(const RankStep& from) {
  RankStep to = from;
  // The flags describe this one step, so those copied from the previous position are cleared
  // first.
  to.clamped = to.promoted = to.demoted = to.tier_changed = false;
  const int index = RankSystem::tier_index(from.tier);
  // An unknown tier has no next place, and master counts no stars, so both come back unchanged
  // apart from the clamped flag.
  if (index < 0 || from.tier == RankSystem::MASTER_TIER) {
    to.clamped = true;
    return to;
  }
  to.stars = from.stars + 1;
  if (to.stars < RankSystem::STARS_PER_PROMOTE) return to;
  to.stars = 0;
  to.promoted = true;
  // Sub-ranks count down as the player climbs: a promotion from sub 4 gives sub 3 with no stars.
  // Only at SUB_RANK_MIN does the step go on to the next tier.
  if (from.sub - 1 >= RankSystem::SUB_RANK_MIN) {
    to.sub = from.sub - 1;
    return to;
  }
  const size_t next = static_cast<size_t>(index) + 1;
  if (next >= RankSystem::TIER_ORDER.size()) return to;
  to.tier = std::string(RankSystem::TIER_ORDER[next]);
  // A new tier is entered at its lowest sub-rank, which is SUB_RANK_MAX. Master has no sub-ranks
  // and takes 0.
  to.sub = to.tier == RankSystem::MASTER_TIER ? 0 : RankSystem::SUB_RANK_MAX;
  to.tier_changed = true;
  return to;
}

RankStep RankStep::lose(const RankStep& from) {
  RankStep to = from;
  to.clamped = to.promoted = to.demoted = to.tier_changed = false;
  const int index = RankSystem::tier_index(from.tier);
  // While a star is left the rank itself cannot change: 3 stars become 2 and neither tier nor sub
  // is touched.
  if (from.stars > 0 && index >= 0) {
    to.stars = from.stars - 1;
    return to;
  }
  // Reached with no star to give, or with an unknown tier. An unknown tier (negative index) stops
  // here whatever its sub, and the first tier stops once it is at SUB_RANK_MAX, the bottom of the
  // ladder.
  if (index <= 0 && (index < 0 || from.sub >= RankSystem::SUB_RANK_MAX)) {
    to.clamped = true;
    return to;
  }
  to.demoted = true;
  // The lost star is taken out of the lower rank's row, so a demotion lands on STARS_MAX and not
  // on zero.
  to.stars = RankSystem::STARS_MAX;
  if (from.sub + 1 <= RankSystem::SUB_RANK_MAX) {
    to.sub = from.sub + 1;
    return to;
  }
  // The index is at least 1 here: the first tier has either been clamped above or still had a
  // lower sub-rank to fall to, so subtracting one cannot go below the start of TIER_ORDER.
  to.tier = std::string(RankSystem::TIER_ORDER[static_cast<size_t>(index) - 1]);
  to.sub = RankSystem::SUB_RANK_MIN;
  to.tier_changed = true;
  return to;
}

// ---- RankChangePopup ----

RankChangePopup::RankChangePopup() : _rng(unseeded_rng().next_u32()) {
  set_name("RankChangePopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  add_screen_shade(*this, "Dim", Color{0, 0, 0, 0.6});

  const Vec2 panel_size{260, 200};
  _panel = make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box(RankedIcon::POPUP_FRAME, 8));
  _panel->set_anchors_preset(LayoutPreset::CENTER);
  // The anchors sit at the centre, so the offsets are half the size each way: 260 wide runs from
  // -130 to 130.
  _panel->set_offset(SIDE_LEFT, -panel_size.x / 2);
  _panel->set_offset(SIDE_RIGHT, panel_size.x / 2);
  _panel->set_offset(SIDE_TOP, -panel_size.y / 2);
  _panel->set_offset(SIDE_BOTTOM, panel_size.y / 2);
  // The contents can change the panel's size, and the opening and the promotion pulse should still
  // scale about its middle.
  _panel->resized.connect([this] { _panel->set_pivot_offset(_panel->size() * 0.5); });
  auto* column = add_margined_column(*_panel, 10, 6);
  auto* title = column->make_child<Label>("ui.rank_change.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  _badge = column->make_child<RankedIcon>();
  _badge->set_h_size_flags(SIZE_SHRINK_CENTER);

  auto* stars_line = column->make_child<HBoxContainer>();
  stars_line->set_name("StarsLine");
  stars_line->set_alignment(BoxAlignment::CENTER);
  _star_row = stars_line->make_child<HBoxContainer>();
  _star_row->set_name("StarRow");
  _star_row->add_theme_constant_override("separation", 4);
  for (size_t i = 0; i < _stars.size(); ++i) {
    _stars[i] = _star_row->make_child<RankStarIcon>();
    _stars[i]->set_name("Star" + std::to_string(i));
  }
  _star_delta = stars_line->make_child<Label>();
  _star_delta->set_name("StarDelta");
  // The text is a finished number such as "+3", not a translation key.
  _star_delta->set_auto_translate(false);
  _star_delta->set_custom_minimum_size({28, 0});

  _rating_box = column->make_child<VBoxContainer>();
  _rating_box->set_name("Rating");
  _rating_value = _rating_box->make_child<Label>();
  _rating_value->set_name("Value");
  _rating_value->set_auto_translate(false);
  _rating_value->set_horizontal_alignment(HAlign::CENTER);
  _rating_delta = _rating_box->make_child<Label>();
  _rating_delta->set_name("Delta");
  _rating_delta->set_auto_translate(false);
  _rating_delta->set_horizontal_alignment(HAlign::CENTER);

  auto* buttons = column->make_child<HBoxContainer>();
  buttons->set_name("Buttons");
  buttons->set_alignment(BoxAlignment::CENTER);
  buttons->add_theme_constant_override("separation", 10);
  _confirm = buttons->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _confirm->set_custom_minimum_size({96, 26});
  _help = buttons->make_child<Button>("?");
  _help->set_name("HelpButton");
  _help->set_auto_translate(false);
  _help->set_custom_minimum_size({26, 26});
  for (Button* b : {_confirm, _help}) {
    b->set_focus_mode(FocusMode::ALL);
    focus_stays(*b);
  }
  focus_to(*_confirm, SIDE_TOP, *_help);
  focus_to(*_confirm, SIDE_RIGHT, *_help);
  focus_to(*_help, SIDE_BOTTOM, *_confirm);
  focus_to(*_help, SIDE_LEFT, *_confirm);
  // The press handler cannot wait, so the help task is detached and runs on its own while
  // show_confirm() goes on waiting for the confirm button.
  _help->pressed.connect([this] { open_help().detach(); });

  _flash = make_child<ColorRect>();
  _flash->set_name("Flash");
  _flash->set_color(Color{1, 1, 1, 1});
  _flash->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The flash covers the whole screen and, once used, fades to transparent without being hidden
  // again. Ignoring the mouse keeps it from taking clicks meant for the buttons below.
  _flash->set_mouse_filter(MouseFilter::IGNORE);
  _flash->set_modulate(Color{1, 1, 1, 0});
  _flash->set_visible(false);

  _ranked_rules = make_child<RankedTutorialPopup>(RankedTutorialPopup::Rules::RANKED);
  _master_rules = make_child<RankedTutorialPopup>(RankedTutorialPopup::Rules::MASTER);

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto open = make_animation(OPEN_LENGTH);
  Track& grow = open->add_value_track("Panel", "scale");
  add_key(grow, 0, Vec2{0.7, 0.7}, Trans::BACK, Ease::OUT);
  add_key(grow, OPEN_LENGTH, Vec2{1, 1});
  Track& fade = open->add_value_track("Panel", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  // The fade is complete at 60% of the opening, 0.15 s of 0.25 s, and the panel is fully opaque
  // while the scale settles.
  add_key(fade, OPEN_LENGTH * 0.6, Color{1, 1, 1, 1});
  _player->add_animation("open", open);
  auto close = make_animation(CLOSE_LENGTH);
  Track& out = close->add_value_track("Panel", "modulate");
  add_key(out, 0, Color{1, 1, 1, 1});
  add_key(out, CLOSE_LENGTH, Color{1, 1, 1, 0});
  _player->add_animation("close", close);
  // The path has to follow the node names exactly. Renaming or moving a node between the panel and
  // the button leaves the reveal without its target.
  const std::string button_path = "Panel/Margin/Column/Buttons/ConfirmButton";
  auto reveal = make_animation(BUTTON_REVEAL_LENGTH);
  Track& button_scale = reveal->add_value_track(button_path, "scale");
  add_key(button_scale, 0, Vec2{0.6, 0.6}, Trans::BACK, Ease::OUT);
  add_key(button_scale, BUTTON_REVEAL_LENGTH, Vec2{1, 1});
  Track& button_shown = reveal->add_value_track(button_path, "visible", Interpolation::NEAREST);
  add_key(button_shown, 0, true);
  _player->add_animation("button_reveal", reveal);
  for (const auto& [name, path] :
       {std::pair<std::string, std::string>{"star_delta_reveal", "Panel/Margin/Column/StarsLine/StarDelta"},
        {"rating_delta_reveal", "Panel/Margin/Column/Rating/Delta"}}) {
    auto delta = make_animation(DELTA_REVEAL_LENGTH);
    Track& appear = delta->add_value_track(path, "modulate");
    add_key(appear, 0, Color{1, 1, 1, 0});
    add_key(appear, DELTA_REVEAL_LENGTH, Color{1, 1, 1, 1});
    _player->add_animation(name, delta);
  }
  set_visible(false);
}

// to_string() already writes the minus sign, so only the plus is added: 3 gives "+3", 0 gives "+0"
// and -2 gives "-2".
std::string RankChangePopup::signed_text(int64_t delta) {
  return delta >= 0 ? "+" + std::to_string(delta) : std::to_string(delta);
}

// Translated here because the value label has automatic translation off.
std::string RankChangePopup::rating_text(int64_t value) { return tr("ui.mmr_rating") + ": " + std::to_string(value); }

// Fallback for a change that carries no position. Zero stands for no position, and the badge then
// leaves out the "#" line.
int RankChangePopup::master_position() const {
  const UserServices* user = registered_users();
  if (!user) return 0;
  const auto summary = user->profile();
  return summary ? summary->master_leaderboard_position : 0;
}

// Lights stars from the first one on: 3 lights indexes 0 to 2, 0 clears the row and STAR_COUNT
// fills it.
void RankChangePopup::show_stars(int lit) {
  for (int i = 0; i < STAR_COUNT; ++i) _stars[static_cast<size_t>(i)]->set_filled(i < lit);
}

// The delta stays the same while the value counts, so the label shows the whole change from the
// start. A delta of zero takes the gain colour.
void RankChangePopup::set_rating(int64_t value, int64_t delta) {
  _rating_value->set_text(rating_text(value));
  _rating_delta->set_text(signed_text(delta));
  _rating_delta->add_theme_color_override("font_color", Color::from_hex(delta >= 0 ? GAIN_COLOR : LOSS_COLOR));
}

Task<> RankChangePopup::play(Dict change) {
  co_await owned_by(lifetime());
  // The popup can be played again, so the badge, buttons, delta text and flash count left by an
  // earlier run are cleared before the new change is read.
  _badge->reset_anim();
  _help->set_visible(false);
  _confirm->set_visible(false);
  _star_delta->set_text("");
  _flashes = 0;

  // The change may come from the backend: positions off the ladder are pulled
  // back onto it before anything indexes a star.
  const std::string old_tier = dict_str(change, "old_tier", "bronze");
  // Clamped while still 64 bits wide, before the cast to int. A star count of 4294967298 would
  // typically wrap to 2 if it were cast first, whereas clamping gives STARS_MAX.
  const int old_sub = static_cast<int>(std::clamp<int64_t>(dict_int(change, "old_sub", RankSystem::SUB_RANK_MAX),
                                                           RankSystem::SUB_RANK_MIN, RankSystem::SUB_RANK_MAX));
  const int old_stars =
      static_cast<int>(std::clamp<int64_t>(dict_int(change, "old_stars", 0), 0, RankSystem::STARS_MAX));
  const int64_t delta = dict_ranged_whole(change, "delta_stars", 0, -MAX_DELTA, MAX_DELTA);
  const std::string new_tier = dict_str(change, "new_tier", old_tier);
  const int64_t old_mmr = dict_int(change, "old_mmr", 0);
  const int64_t new_mmr = dict_int(change, "new_mmr", old_mmr);
  _position = dict_int32(change, "master_position", master_position());
  const bool starts_master = old_tier == RankSystem::MASTER_TIER;
  const bool ends_master = new_tier == RankSystem::MASTER_TIER;
  _at_master = ends_master;

  // Master has neither sub-rank nor stars, so values sent for them are dropped. The step flags
  // keep their false defaults.
  _current = RankStep{old_tier, starts_master ? 0 : old_sub, starts_master ? 0 : old_stars};
  _badge->set_rank(old_tier, _current.sub, _position);
  // Stars and rating are never shown together. Both branches set every one of these nodes, because
  // the previous run may have ended in the other mode.
  if (starts_master) {
    _star_row->set_visible(false);
    _star_delta->set_visible(false);
    _rating_box->set_visible(true);
    set_rating(old_mmr, 0);
  } else {
    _star_row->set_visible(true);
    _star_delta->set_visible(true);
    show_stars(_current.stars);
    _rating_box->set_visible(false);
  }
  set_visible(true);
  co_await play_and_wait(*_player, "open");

  // A player who begins as master has no stars to replay, so the rating count takes the place of
  // the whole star loop.
  if (starts_master) {
    co_await count_rating(old_mmr, new_mmr);
    co_await show_confirm(ends_master);
    co_return;
  }
  if (delta != 0) {
    _star_delta->set_text(signed_text(delta));
    _star_delta->add_theme_color_override("font_color", Color::from_hex(delta > 0 ? GAIN_COLOR : LOSS_COLOR));
    // Not awaited: the first star follows after STAR_STAGGER, 0.1 s, while the delta label is
    // still fading in over 0.2 s.
    _player->play_from_start("star_delta_reveal");
  }
  bool changed = false;
  int64_t remaining = delta;
  int replayed = 0;
  // A tier off the ladder has no order to walk: it keeps its badge and ends
  // on the no-change beat.
  const bool on_ladder = RankSystem::tier_index(old_tier) >= 0;
  // The sign of remaining gives the direction and each step brings it one nearer to zero. Reaching
  // master ends the walk even if stars remain, since none can be earned there.
  while (on_ladder && remaining != 0 && _current.tier != RankSystem::MASTER_TIER) {
    // With a delta of 30, 25 steps are animated and the last 5 are applied here without waiting.
    // The badge and the row are redrawn once, from the final position.
    if (replayed == MAX_REPLAYED_STEPS) {
      // More than a run can give: the rest lands at once, by the same rules.
      while (remaining != 0 && _current.tier != RankSystem::MASTER_TIER) {
        const RankStep next = remaining > 0 ? RankStep::earn(_current) : RankStep::lose(_current);
        remaining += remaining > 0 ? -1 : 1;
        if (next.clamped) break;
        _current = next;
      }
      _badge->set_rank(_current.tier, _current.sub, _position);
      show_stars(_current.stars);
      break;
    }
    co_await wait_seconds(*tree(), STAR_STAGGER);
    const bool gain = remaining > 0;
    RankStep step;
    if (gain)
      step = co_await earn_one();
    else
      step = co_await lose_one();
    remaining += gain ? -1 : 1;
    // A clamped step does not set changed. Losing a star at the floor therefore ends in the
    // no-change beat, while losing two from one star above it counts as a change, because the
    // first step moved.
    if (step.clamped) break;
    changed = true;
    ++replayed;
  }
  if (ends_master) {
    _star_row->set_visible(false);
    _star_delta->set_visible(false);
    _rating_box->set_visible(true);
    co_await count_rating(old_mmr, new_mmr);
  } else if (!changed) {
    _badge->play_no_change();
    co_await wait_seconds(*tree(), NO_CHANGE_HOLD);
  }
  co_await show_confirm(ends_master);
}

Task<RankStep> RankChangePopup::earn_one() {
  co_await owned_by(lifetime());
  // The star count doubles as the index of the first unlit star: with 2 lit, star 2 is next. It is
  // lit before any promotion is shown, so the player sees the row fill up.
  co_await _stars[static_cast<size_t>(_current.stars)]->play_earn_star();
  const RankStep next = RankStep::earn(_current);
  if (next.promoted) {
    if (next.tier_changed) {
      _badge->play_tier_up();
      // The badge swaps its picture at the peak of its wind-up. TIER_UP_WINDUP must stay equal to
      // the 1.1 s key in the badge's "tier_up" animation.
      co_await wait_seconds(*tree(), TIER_UP_WINDUP);
      _badge->set_rank(next.tier, next.sub, _position);
    } else {
      _badge->set_rank(next.tier, next.sub, _position);
      _badge->play_rank_up();
    }
    promote_effects();
    show_stars(0);
    co_await wait_seconds(*tree(), RANK_UP_HOLD);
  }
  _current = next;
  co_return next;
}

Task<RankStep> RankChangePopup::lose_one() {
  co_await owned_by(lifetime());
  const RankStep next = RankStep::lose(_current);
  // At the floor nothing is animated, and _current stays as it was.
  if (next.clamped) co_return next;
  if (!next.demoted) {
    _current = next;
    // The new star count is the index of the star going out: from 3 to 2, star 2 disappears.
    co_await _stars[static_cast<size_t>(next.stars)]->play_lose_star();
    co_return next;
  }
  co_await wait_seconds(*tree(), PRE_DEMOTE_HOLD);
  _badge->set_rank(next.tier, next.sub, _position);
  _badge->play_rank_down();
  // The lower rank first appears with a full row, and after a short hold the star at STARS_MAX
  // goes out. That leaves the row showing the position stored in _current.
  show_stars(STAR_COUNT);
  co_await wait_seconds(*tree(), DEMOTE_HOLD);
  _current = next;
  co_await _stars[static_cast<size_t>(RankSystem::STARS_MAX)]->play_lose_star();
  co_return next;
}

// Starts three effects at once and returns without waiting. They end within the 0.45 s
// RANK_UP_HOLD that earn_one() waits next: flash 0.3 s, pulse 0.15 s, shake 0.385 s with its
// return step.
void RankChangePopup::promote_effects() {
  ++_flashes;
  _flash->set_visible(true);
  _flash->set_modulate(Color{1, 1, 1, 0.8});
  auto flash = _flash->create_tween();
  flash->tween_property(_flash, "modulate", Color{1, 1, 1, 0}, FLASH_LENGTH);
  shake().detach();
  const Vec2 rest = _panel->scale();
  auto pulse = _panel->create_tween();
  pulse->tween_property(_panel, "scale", rest * ZOOM_PEAK, ZOOM_UP_DURATION).set_trans(Trans::QUAD).set_ease(Ease::OUT);
  pulse->tween_property(_panel, "scale", rest, ZOOM_DOWN_DURATION).set_trans(Trans::QUAD).set_ease(Ease::IN_OUT);
}

Task<> RankChangePopup::shake() {
  co_await owned_by(lifetime());
  const Vec2 rest = _panel->position();
  auto tween = _panel->create_tween();
  const double step = SHAKE_DURATION / SHAKE_STEPS;
  for (int i = 0; i < SHAKE_STEPS; ++i) {
    // The strength falls evenly from 2.0 on the first step to 1.0 on the sixth and 0.2 on the
    // last. Offsets are added to the resting position, not to each other, so the panel cannot
    // wander off.
    const double strength = SHAKE_INTENSITY * (1.0 - static_cast<double>(i) / SHAKE_STEPS);
    const Vec2 offset{_rng.randf_range(-1.0, 1.0) * strength, _rng.randf_range(-1.0, 1.0) * strength};
    tween->tween_property(_panel, "position", rest + offset, step);
  }
  // One more step brings the panel back to exactly where it started.
  tween->tween_property(_panel, "position", rest, step);
  co_await tween->wait();
}

Task<> RankChangePopup::count_rating(int64_t from, int64_t to) {
  co_await owned_by(lifetime());
  const int64_t delta = to - from;
  set_rating(from, delta);
  _player->play_from_start("rating_delta_reveal");
  if (delta != 0) play_sound(delta > 0 ? RATING_UP_SOUND : RATING_DOWN_SOUND);
  auto tween = create_tween();
  // The callback belongs to the tween, so it checks a node reference before touching the popup
  // instead of relying on a bare this.
  NodeRef<RankChangePopup> self(this);
  tween
      ->tween_method(
          [self, delta](const Value& v) {
            // The tween works in doubles, so each value is rounded to a whole rating. From 1500 to
            // 1520, the ease-out has reached 1515 at half time.
            if (self) self->set_rating(std::llround(std::get<double>(v)), delta);
          },
          static_cast<double>(from), static_cast<double>(to), MMR_COUNT_DURATION)
      .set_trans(Trans::QUAD)
      .set_ease(Ease::OUT);
  co_await tween->wait();
  // Sets the exact integer at the end, whatever rounding the last tween value went through.
  set_rating(to, delta);
}

Task<> RankChangePopup::show_confirm(bool ends_master) {
  co_await owned_by(lifetime());
  _confirm->set_visible(true);
  co_await play_and_wait(*_player, "button_reveal");
  _help->set_visible(true);
  UserServices* user = registered_users();
  // The master rules open by themselves once per profile. The flag is set before the popup plays,
  // so they count as seen as soon as they start.
  if (ends_master && user && user->profile() && !user->has_tutorial_flag(MASTER_TUTORIAL_FLAG)) {
    user->set_tutorial_flag(MASTER_TUTORIAL_FLAG);
    co_await _master_rules->play();
  }
  // Focus is taken after the rules popup, which grabs it for its own button and releases it on
  // closing.
  _confirm->grab_focus();
  co_await _confirm->pressed.next();
  co_await play_and_wait(*_player, "close");
  _confirm->release_focus();
  // Hidden only after the close animation has run, so whoever awaits play() continues with the
  // popup gone.
  set_visible(false);
}

// The rules shown follow the tier the change ended in, not the one it began in. Focus returns to
// the help button only for a controller, and only if this popup is still on screen.
Task<> RankChangePopup::open_help() {
  co_await owned_by(lifetime());
  RankedTutorialPopup* rules = _at_master ? _master_rules : _ranked_rules;
  co_await rules->play();
  if (is_visible_in_tree() && controller_in_use()) _help->grab_focus();
}

}  // namespace kelvari
