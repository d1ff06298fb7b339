/*
 * Builds the rank badge and the popups that explain or sum up ranked play. RankedIcon shows a rank
 * through set_rank() and plays its beats on its own AnimationPlayer, leaving the timing between
 * beats to its caller. The rules and unlock popups share the tree and the play() cycle of
 * RankedInfoPopup and differ in their texts and name. SeasonRecapPopup puts two badges side by
 * side and can be closed by button or by the cancel action, both through close(). Animations reach
 * their nodes by path, so the names set while building must match the track paths.
 */
#include "game/presentation/widgets/ranked/ranked_widgets.h"

#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& RankedIcon::static_class() {
  static const NodeClass cls = NodeClass::define<RankedIcon>("RankedIcon", [](NodeClass&) {});
  return cls;
}
const NodeClass& RankedInfoPopup::static_class() {
  static const NodeClass cls = NodeClass::define<RankedInfoPopup>("RankedInfoPopup", [](NodeClass&) {});
  return cls;
}
const NodeClass& RankedTutorialPopup::static_class() {
  static const NodeClass cls = NodeClass::define<RankedTutorialPopup>("RankedTutorialPopup", [](NodeClass&) {});
  return cls;
}
const NodeClass& RankedUnlockPopup::static_class() {
  static const NodeClass cls = NodeClass::define<RankedUnlockPopup>("RankedUnlockPopup", [](NodeClass&) {});
  return cls;
}
const NodeClass& SeasonRecapPopup::static_class() {
  static const NodeClass cls = NodeClass::define<SeasonRecapPopup>("SeasonRecapPopup", [](NodeClass&) {});
  return cls;
}

namespace {

// The dimmed full-screen layer every modal popup of these widgets sits on.
void add_dimmer(Control& overlay) {
  overlay.set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // STOP makes the overlay take the mouse input, so widgets behind an open popup do not receive
  // it.
  overlay.set_mouse_filter(MouseFilter::STOP);
  add_screen_shade(overlay, "Dim", Color{0, 0, 0, 0.55});
}

// Centre anchors with offsets of half the size: {300, 170} spans -150 to 150 across and -85 to 85
// down. The pivot is set once from that size, so a panel that may be resized has to update it
// itself.
PanelContainer* add_centred_panel(Control& overlay, Vec2 size) {
  auto* panel = overlay.make_child<PanelContainer>();
  panel->set_name("Panel");
  panel->add_theme_stylebox_override("panel", nine_patch_box(RankedIcon::POPUP_FRAME, 8));
  panel->set_anchors_preset(LayoutPreset::CENTER);
  panel->set_offset(SIDE_LEFT, -size.x / 2);
  panel->set_offset(SIDE_RIGHT, size.x / 2);
  panel->set_offset(SIDE_TOP, -size.y / 2);
  panel->set_offset(SIDE_BOTTOM, size.y / 2);
  panel->set_pivot_offset(size * 0.5);
  return panel;
}

// "open": the panel grows from 0.8 and fades in; "close": the reverse.
void add_open_close(AnimationPlayer& player, const std::string& panel_path, double open_length, double close_length) {
  auto open = make_animation(open_length);
  Track& grow = open->add_value_track(panel_path, "scale");
  add_key(grow, 0, Vec2{0.8, 0.8}, Trans::BACK, Ease::OUT);
  add_key(grow, open_length, Vec2{1, 1});
  Track& fade = open->add_value_track(panel_path, "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  // Opacity is reached at 60% of the opening, and the rest of the time shows the scale settling
  // with its BACK overshoot.
  add_key(fade, open_length * 0.6, Color{1, 1, 1, 1});
  player.add_animation("open", open);
  auto close = make_animation(close_length);
  // Closing leaves the panel at scale 0.85 and fully transparent. The first keys of "open"
  // overwrite both values, so the popup can be shown again without a reset.
  Track& shrink = close->add_value_track(panel_path, "scale");
  add_key(shrink, 0, Vec2{1, 1});
  add_key(shrink, close_length, Vec2{0.85, 0.85});
  Track& out = close->add_value_track(panel_path, "modulate");
  add_key(out, 0, Color{1, 1, 1, 1});
  add_key(out, close_length, Color{1, 1, 1, 0});
  player.add_animation("close", close);
}

}  // namespace

// ---- RankedIcon ----

RankedIcon::RankedIcon() {
  set_name("RankedIcon");
  set_alignment(BoxAlignment::CENTER);
  add_theme_constant_override("separation", 2);
  // A plain holder of fixed size stands between the badge's layout and the emblem, so the emblem
  // can grow and the second caption can overlap it without moving the caption below.
  auto* holder = make_child<Control>();
  holder->set_name("EmblemHolder");
  holder->set_custom_minimum_size({EMBLEM_SIZE, EMBLEM_SIZE});
  holder->set_h_size_flags(SIZE_SHRINK_CENTER);
  _emblem = holder->make_child<ImageRect>("Emblem");
  _emblem->set_expand(true);
  _emblem->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _emblem->set_rect({{0, 0}, {EMBLEM_SIZE, EMBLEM_SIZE}});
  _emblem->set_pivot_offset({EMBLEM_SIZE / 2, EMBLEM_SIZE / 2});
  _emblem->set_texture(emblem_for("bronze"));
  // The second caption floats over the emblem for the rank-down and no-change beats.
  _second_caption = holder->make_child<Label>();
  _second_caption->set_name("SecondCaption");
  _second_caption->set_horizontal_alignment(HAlign::CENTER);
  // The text box sticks out 40 units on both sides of the emblem to leave room for longer words,
  // and its 16 units of height are centred on the emblem.
  _second_caption->set_rect({{-40, EMBLEM_SIZE / 2 - 8}, {EMBLEM_SIZE + 80, 16}});
  // Hidden through its alpha rather than its visibility, because alpha is what "rank_down" and
  // "RESET" drive.
  _second_caption->set_modulate(Color{1, 1, 1, 0});
  _caption = make_child<Label>();
  _caption->set_name("Caption");
  // caption_for() hands over text that is already translated and put together, so it must not be
  // looked up again as a key.
  _caption->set_auto_translate(false);
  _caption->set_horizontal_alignment(HAlign::CENTER);

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  const std::string emblem = "EmblemHolder/Emblem";
  const std::string second = "EmblemHolder/SecondCaption";
  // Zero-length baseline for the three properties the beats below animate. A beat that drives
  // another property needs a key here too, or reset_anim() will leave that property where the beat
  // stopped.
  auto reset = make_animation(0.0);
  add_key(reset->add_value_track(emblem, "scale"), 0, Vec2{1, 1});
  add_key(reset->add_value_track(emblem, "modulate"), 0, Color{1, 1, 1, 1});
  add_key(reset->add_value_track(second, "modulate"), 0, Color{1, 1, 1, 0});
  _player->add_animation("RESET", reset);

  auto up = make_animation(RANK_UP_LENGTH);
  Track& up_scale = up->add_value_track(emblem, "scale");
  add_key(up_scale, 0, Vec2{1, 1}, Trans::QUAD, Ease::OUT);
  add_key(up_scale, RANK_UP_LENGTH * 0.4, Vec2{1.25, 1.25}, Trans::QUAD, Ease::IN_OUT);
  add_key(up_scale, RANK_UP_LENGTH, Vec2{1, 1});
  _player->add_animation("rank_up", up);

  auto down = make_animation(RANK_DOWN_LENGTH);
  // The caption fades in over 0.1 s, holds, and fades out over the last 0.15 s. RANK_DOWN_LENGTH
  // has to stay above 0.25 s for these keys to remain in order.
  Track& down_text = down->add_value_track(second, "modulate");
  add_key(down_text, 0, Color{1, 1, 1, 0});
  add_key(down_text, 0.1, Color{1, 1, 1, 1});
  add_key(down_text, RANK_DOWN_LENGTH - 0.15, Color{1, 1, 1, 1});
  add_key(down_text, RANK_DOWN_LENGTH, Color{1, 1, 1, 0});
  Track& down_tint = down->add_value_track(emblem, "modulate");
  add_key(down_tint, 0, Color{1, 1, 1, 1});
  add_key(down_tint, 0.15, Color{0.6, 0.6, 0.7, 1});
  add_key(down_tint, RANK_DOWN_LENGTH, Color{1, 1, 1, 1});
  _player->add_animation("rank_down", down);

  // The emblem winds up (the popup switches the tier at 1.1 s) and settles.
  auto tier = make_animation(TIER_UP_LENGTH);
  Track& tier_scale = tier->add_value_track(emblem, "scale");
  add_key(tier_scale, 0, Vec2{1, 1}, Trans::QUAD, Ease::IN);
  // Scale and glow both peak at 1.1 s, the moment the popup changes the picture. The literal has
  // to move together with RankChangePopup::TIER_UP_WINDUP, and TIER_UP_LENGTH must be longer than
  // it.
  add_key(tier_scale, 1.1, Vec2{1.4, 1.4}, Trans::BACK, Ease::OUT);
  add_key(tier_scale, TIER_UP_LENGTH, Vec2{1, 1});
  Track& tier_glow = tier->add_value_track(emblem, "modulate");
  add_key(tier_glow, 0, Color{1, 1, 1, 1});
  add_key(tier_glow, 1.1, Color{1.6, 1.6, 1.6, 1});
  add_key(tier_glow, TIER_UP_LENGTH, Color{1, 1, 1, 1});
  _player->add_animation("tier_up", tier);
  _player->apply_reset();
}

// Builds a path only for the listed ids: "gold" gives "art/ui/ranks/gold.png". Anything else gives
// an empty string, which set_rank() takes as no picture.
std::string RankedIcon::emblem_for(const std::string& tier_id) {
  for (const char* id : {"bronze", "silver", "gold", "platinum", "diamond", "master"})
    if (tier_id == id) return "art/ui/ranks/" + tier_id + ".png";
  return "";
}

// Master shows its leaderboard position on a second line, "#7" for 7, and just the name when the
// position is zero or less. Other tiers put the sub-rank after the name and ignore the position.
std::string RankedIcon::caption_for(const std::string& tier_id, int sub, int master_position) {
  const std::string name = tr("ui.rank.tier." + tier_id);
  if (tier_id == "master") return master_position > 0 ? name + "\n#" + std::to_string(master_position) : name;
  return name + " " + std::to_string(sub);
}

// Without a profile the badge keeps what it is showing.
void RankedIcon::set_user(const ProfileSummary* user) {
  if (!user) return;
  set_rank(user->rank_tier, user->rank_sub, user->master_leaderboard_position);
}

// For an unknown tier the emblem keeps its last picture, while the caption still changes to the
// new id's text.
void RankedIcon::set_rank(const std::string& tier_id, int sub, int master_position) {
  if (std::string picture = emblem_for(tier_id); !picture.empty()) _emblem->set_texture(picture);
  _caption->set_text(caption_for(tier_id, sub, master_position));
}

void RankedIcon::play_rank_up() { _player->play_from_start("rank_up"); }

// Unlike the main caption, this label is given a translation key as its text. The key is set on
// every play because play_no_change() uses the same label.
void RankedIcon::play_rank_down() {
  _second_caption->set_text("ui.rank_down");
  _player->play_from_start("rank_down");
}

// Runs the "rank_down" animation with a different caption, so a change to that animation alters
// both beats.
void RankedIcon::play_no_change() {
  _second_caption->set_text("ui.rank_no_change");
  _player->play_from_start("rank_down");
}

void RankedIcon::play_tier_up() { _player->play_from_start("tier_up"); }

// Stops a beat that may be half way through and puts scale, tint and second caption back to the
// baseline, so the next use of the badge does not start tinted or enlarged.
void RankedIcon::reset_anim() {
  _player->stop();
  _player->play_from_start("RESET");
  _player->apply_reset();
}

// ---- RankedInfoPopup ----

RankedInfoPopup::RankedInfoPopup() { build("", ""); }

RankedInfoPopup::RankedInfoPopup(const std::string& title_key, const std::string& message_key) {
  build(title_key, message_key);
}

// Shared by both constructors. The popup stays hidden until play() shows it.
void RankedInfoPopup::build(const std::string& title_key, const std::string& message_key) {
  set_name("RankedInfoPopup");
  add_dimmer(*this);
  _panel = add_centred_panel(*this, {300, 170});
  auto* margin = _panel->make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  margin->set_name("Margin");
  auto* column = margin->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", 6);
  _title = column->make_child<Label>(title_key);
  _title->set_name("Title");
  _title->set_horizontal_alignment(HAlign::CENTER);
  _message = column->make_child<Label>(message_key);
  _message->set_name("Message");
  _message->set_autowrap(true);
  // The message takes the spare height, which keeps the confirm button at the bottom however short
  // the text is.
  _message->set_v_size_flags(SIZE_EXPAND_FILL);
  _confirm = column->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _confirm->set_focus_mode(FocusMode::ALL);
  _confirm->set_custom_minimum_size({96, 26});
  _confirm->set_h_size_flags(SIZE_SHRINK_CENTER);
  focus_stays(*_confirm);
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  // Track paths start from the player's parent, the popup, where "Panel" is a direct child.
  _player->set_root_node("..");
  add_open_close(*_player, "Panel", OPEN_LENGTH, CLOSE_LENGTH);
  set_visible(false);
}

// Covers the whole life of one showing: open, wait for the button, close, hide. The awaiting
// caller resumes once the popup is hidden, and the focus has been released by then.
Task<> RankedInfoPopup::play() {
  co_await owned_by(lifetime());
  set_visible(true);
  co_await play_and_wait(*_player, "open");
  _confirm->grab_focus();
  co_await _confirm->pressed.next();
  co_await play_and_wait(*_player, "close");
  _confirm->release_focus();
  set_visible(false);
}

// One value picks both title and message. The base constructor has already named the node, so it
// is renamed here, which gives the two rules popups inside RankChangePopup distinct names.
RankedTutorialPopup::RankedTutorialPopup(Rules rules)
    : RankedInfoPopup(rules == Rules::MASTER ? MASTER_TITLE : RANKED_TITLE,
                      rules == Rules::MASTER ? MASTER_MESSAGE : RANKED_MESSAGE) {
  set_name(rules == Rules::MASTER ? "MasterRulesPopup" : "RankedRulesPopup");
}

RankedUnlockPopup::RankedUnlockPopup() : RankedInfoPopup(TITLE, MESSAGE) { set_name("RankedUnlockPopup"); }

// ---- SeasonRecapPopup ----

SeasonRecapPopup::SeasonRecapPopup() {
  set_name("SeasonRecapPopup");
  add_dimmer(*this);
  _panel = add_centred_panel(*this, {280, 170});
  // Scale animations grow about the middle, whatever size the texts give the panel.
  _panel->resized.connect([this] { _panel->set_pivot_offset(_panel->size() * 0.5); });
  auto* margin = _panel->make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  margin->set_name("Margin");
  auto* column = margin->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", 6);
  _title = column->make_child<Label>();
  _title->set_name("Title");
  // play() fills in a title that already contains the season number, so the label must not
  // translate it again.
  _title->set_auto_translate(false);
  _title->set_horizontal_alignment(HAlign::CENTER);
  auto* row = column->make_child<HBoxContainer>();
  row->set_name("Badges");
  row->set_alignment(BoxAlignment::CENTER);
  row->add_theme_constant_override("separation", 18);
  _old_badge = row->make_child<RankedIcon>();
  _old_badge->set_name("OldBadge");
  auto* arrow = row->make_child<Label>(">");
  arrow->set_name("Arrow");
  arrow->set_auto_translate(false);
  arrow->set_v_size_flags(SIZE_SHRINK_CENTER);
  _new_badge = row->make_child<RankedIcon>();
  _new_badge->set_name("NewBadge");
  _confirm = column->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _confirm->set_focus_mode(FocusMode::ALL);
  _confirm->set_custom_minimum_size({96, 26});
  _confirm->set_h_size_flags(SIZE_SHRINK_CENTER);
  focus_stays(*_confirm);
  // A press before the opening has finished does nothing, because _accepting is set only at the
  // end of it.
  _confirm->pressed.connect([this] {
    if (_accepting) close();
  });
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  add_open_close(*_player, "Panel", OPEN_LENGTH, 0.15);
  // The opening ends with the confirm button shown.
  Track& button = _player->animation("open")->add_value_track("Panel/Margin/Column/ConfirmButton", "visible",
                                                              Interpolation::NEAREST);
  add_key(button, 0, false);
  add_key(button, OPEN_LENGTH, true);
  set_visible(false);
}

// The base class goes first so that the node is in the tree when the Gui is asked for. Without a
// Gui no handler is registered, and the button remains the way to close.
void SeasonRecapPopup::on_enter_tree() {
  Control::on_enter_tree();
  if (Gui* g = gui())
    _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void SeasonRecapPopup::on_exit_tree() {
  // The handler is dropped before the node leaves the tree, and a later entry registers a new one.
  _input_handler = {};
  Control::on_exit_tree();
}

bool SeasonRecapPopup::handle_input(const InputEvent& event) {
  // Visibility is tested first, so the Gui is used only while the popup is showing in a tree. A
  // hidden popup leaves the event to others.
  if (!is_visible_in_tree() || !gui()->actions().is_action_pressed(event, "ui_cancel")) return false;
  if (_accepting) close();
  // Cancel is consumed even while the popup is still opening. It does not close anything yet, but
  // it does not pass on to what lies behind either.
  return true;
}

void SeasonRecapPopup::close() {
  // Cleared before the signal goes out, so a second press or cancel cannot emit confirmed again.
  // The popup is also hidden by then, so listeners find it closed.
  _accepting = false;
  set_visible(false);
  confirmed.emit();
}

Task<> SeasonRecapPopup::play(Dict recap) {
  co_await owned_by(lifetime());
  // With no recap to show, the task ends at once and the popup never appears.
  if (!recap.is_object() || recap.empty()) co_return;
  Dict args = Dict::object();
  args["season"] = dict_int(recap, "ended_season", 0);
  _title->set_text(tr(TITLE_KEY, args));
  // A position of 0 keeps the "#" line off a master badge. Missing fields fall back to bronze 8.
  _old_badge->set_rank(dict_str(recap, "old_tier", "bronze"), dict_int32(recap, "old_sub", 8), 0);
  _new_badge->set_rank(dict_str(recap, "new_tier", "bronze"), dict_int32(recap, "new_sub", 8), 0);
  // Resets what an earlier showing left behind, so neither the button nor cancel can close the
  // popup during the opening.
  _accepting = false;
  _confirm->set_visible(false);
  set_visible(true);
  co_await play_and_wait(*_player, "open");
  _confirm->set_visible(true);
  _accepting = true;
  // Only controller players are given focus on the button; with other input it is left alone.
  if (controller_in_use()) _confirm->grab_focus();
  // Waits for the popup's own signal and not for the button, because cancel closes it without a
  // press.
  co_await confirmed.next();
}

}  // namespace kelvari
