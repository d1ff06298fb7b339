/*
 * Places and times the hint bubbles and builds the key prompt text. The hotkey bubble is driven by
 * mouse signals from the controls it watches, while the inspect bubble is given its target through
 * set_target; both then decide in process whether to appear, and both position themselves through
 * place_over. Each holds its target as a NodeRef and checks it every frame before use. The key
 * prompt label works without a timer, rebuilding its text on entering the tree and when the
 * language changes.
 */
#include "game/presentation/widgets/common/hints.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/input/action_map.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/records/glossary.h"
#include "game/services/user_services.h"

namespace kelvari {

#define KELVARI_COMMON_CLASS(T)                                               \
  const NodeClass& T::static_class() {                                        \
    static const NodeClass cls = NodeClass::define<T>(#T, [](NodeClass&) {}); \
    return cls;                                                               \
  }
KELVARI_COMMON_CLASS(HotkeyHintPrompt)
KELVARI_COMMON_CLASS(InspectHintPrompt)
KELVARI_COMMON_CLASS(KeyPromptLabel)
#undef KELVARI_COMMON_CLASS

const NodeClass& HintBubble::static_class() {
  static const NodeClass cls = NodeClass::define<HintBubble>("HintBubble", bind_scene_widget_members);
  return cls;
}

namespace {

// Takes null, so a single test covers a target that is gone, outside the tree or hidden.
bool shown(const Control* c) { return c && c->is_inside_tree() && c->is_visible_in_tree(); }

}  // namespace

// For a 40 x 20 target at (10, 5) and a 60 x 14 bubble, x comes to 0 and is moved to the margin at
// 2; y would be -12, so the bubble goes below, at 28.
Vec2 place_hint_bubble(const Rect2& target, Vec2 bubble, double screen_width) {
  double x = target.position.x + (target.size.x - bubble.x) / 2;
  double y = target.position.y - bubble.y - HintBubble::GAP;
  if (y < HintBubble::EDGE_MARGIN) y = target.position.y + target.size.y + HintBubble::GAP;
  // For a bubble wider than the screen the right limit would fall under the left one, which
  // std::clamp does not allow; the max pins such a bubble to the left margin.
  const double right = std::max(HintBubble::EDGE_MARGIN, screen_width - bubble.x - HintBubble::EDGE_MARGIN);
  x = std::clamp(x, HintBubble::EDGE_MARGIN, right);
  return {x, y};
}

// ---- HintBubble ----

HintBubble::HintBubble() {
  set_theme_type_variation("HintBubble");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/hint_bubble.png", 6));
  set_mouse_filter(MouseFilter::IGNORE);
  // Above the screen it explains.
  set_z_index(10);
  _label = make_child<Label>();
  _label->set_name("Text");
  _label->set_auto_translate(false);
  _label->set_mouse_filter(MouseFilter::IGNORE);
  set_visible(false);
}

void HintBubble::place_over(const Rect2& target) {
  // The size must be reset before size() is read, or the bubble would be centred by the extent of
  // its previous text.
  reset_size();
  const double screen_width = tree() ? tree()->viewport_size().x : 640.0;
  set_global_position(place_hint_bubble(target, size(), screen_width));
}

// ---- HotkeyHintPrompt ----

HotkeyHintPrompt::HotkeyHintPrompt() { set_name("HotkeyHintPrompt"); }

bool HotkeyHintPrompt::applies() { return !touch_mode() && !controller_in_use(); }

std::string HotkeyHintPrompt::keys_text(const ActionMap& actions, std::string_view action) {
  std::string out;
  for (const InputBinding& b : actions.bindings(action)) {
    if (!b.is_keyboard()) continue;
    // Space may be bound by key code or by physical position, and both get the translated name.
    const bool space = (b.kind == InputBinding::Kind::KEY && b.code == SDLK_SPACE) ||
                       (b.kind == InputBinding::Kind::PHYSICAL_KEY && b.code == SDL_SCANCODE_SPACE);
    const std::string name = space ? tr("ui.hotkey.key_space") : b.display_text();
    if (!out.empty()) out += " / ";
    out += name;
  }
  return out;
}

// One bubble serves all watched controls: entering one stores its reference and text builder. The
// builder runs only when the bubble appears, so the text is current at that moment.
void HotkeyHintPrompt::watch(Control* target, std::function<std::string()> text_builder) {
  if (!target) return;
  NodeRef<Control> ref(target);
  auto builder = std::make_shared<std::function<std::string()>>(std::move(text_builder));
  _watches.add(target->mouse_entered.connect([this, ref, builder] {
    _target = ref;
    _builder = *builder;
    _hover = 0;
    // Hiding here restarts the delay for the new target; process would otherwise stop at its
    // visible() check and keep the old text.
    set_visible(false);
    set_process(true);
  }));
  _watches.add(target->mouse_exited.connect([this, ref] {
    // When the mouse has already entered another watched control, the late exit of the old one
    // must not hide the new hint.
    if (_target.get() == ref.get()) hide_hint();
  }));
}

void HotkeyHintPrompt::hide_hint() {
  _target = nullptr;
  if (!play_widget_hide(*this)) set_visible(false);
  set_process(false);
}

void HotkeyHintPrompt::process(double delta) {
  Control* target = _target.get();
  if (!shown(target)) {
    hide_hint();
    return;
  }
  Gui* g = gui();
  // The target is kept and processing goes on, so once the block ends the hint returns after a
  // fresh delay without the mouse having to enter again.
  if (!applies() || (g && g->is_dragging()) || (block_check && block_check())) {
    set_visible(false);
    _hover = 0;
    return;
  }
  _hover += delta;
  // While the bubble is visible nothing is rebuilt; text and place are set once per showing.
  if (_hover < HOVER_DELAY || visible()) return;
  label().set_text(_builder ? _builder() : std::string());
  place_over(target->global_rect());
  play_widget_show(*this);
}

// Any layout other than NINTENDO gets the xbox pictures: LEFT_SHOULDER gives "nintendo_l.png" or
// "xbox_lb.png".
std::string pad_glyph_texture(InputManager::Layout layout, PadGlyph glyph) {
  const bool nintendo = layout == InputManager::Layout::NINTENDO;
  const char* name = "a";
  switch (glyph) {
    case PadGlyph::A:
      name = "a";
      break;
    case PadGlyph::B:
      name = "b";
      break;
    case PadGlyph::X:
      name = "x";
      break;
    case PadGlyph::Y:
      name = "y";
      break;
    case PadGlyph::LEFT_SHOULDER:
      name = nintendo ? "l" : "lb";
      break;
    case PadGlyph::RIGHT_SHOULDER:
      name = nintendo ? "r" : "rb";
      break;
    case PadGlyph::START:
      name = "start";
      break;
  }
  return std::string("art/ui/pad/") + (nintendo ? "nintendo_" : "xbox_") + name + ".png";
}

// ---- InspectHintPrompt ----

InspectHintPrompt::InspectHintPrompt() { set_name("InspectHintPrompt"); }

std::string InspectHintPrompt::active_flag() const {
  if (touch_mode()) return "";
  return controller_in_use() ? gamepad_flag : MOUSE_FLAG;
}

void InspectHintPrompt::set_target(Control* target) {
  if (target && !target->is_inside_tree()) target = nullptr;
  // Repeating the same target must not reset the dwell time, or a caller doing so each frame would
  // keep the bubble from ever appearing to a player who has learned it.
  if (target && target == _target.get()) return;
  _target = target;
  _dwell = 0;
  if (!target) {
    set_visible(false);
    set_process(false);
    return;
  }
  set_process(true);
  // Evaluating now lets the bubble appear without waiting for the next frame when no dwell is
  // needed.
  evaluate(0);
}

void InspectHintPrompt::mark_learned() {
  const std::string flag = active_flag();
  // In touch mode the flag is empty and nothing is stored, but the target is still cleared.
  if (UserServices* profile = registered_users(); profile && !flag.empty()) profile->set_tutorial_flag(flag);
  clear_target();
}

void InspectHintPrompt::process(double delta) { evaluate(delta); }

void InspectHintPrompt::evaluate(double delta) {
  Control* target = _target.get();
  if (!shown(target)) {
    set_visible(false);
    set_process(false);
    _target = nullptr;
    return;
  }
  const std::string flag = active_flag();
  UserServices* profile = registered_users();
  // The target stays set, so the bubble can appear as soon as these conditions change. Time spent
  // here does not count toward the dwell.
  if (flag.empty() || !profile || !profile->has_tutorial_flag(TUTORIAL_FLAG) || (block_check && block_check())) {
    set_visible(false);
    return;
  }
  if (profile->has_tutorial_flag(flag)) {
    _dwell += delta;
    if (_dwell < DWELL_SECONDS) {
      set_visible(false);
      return;
    }
  }
  // Text and place are refreshed on every frame that gets this far, so the bubble follows a moving
  // target and a switch of input device.
  label().set_text(controller_in_use() ? tr("ui.inspect_hint.gamepad", Dict{{"key", gamepad_key}})
                                       : tr("ui.inspect_hint.label"));
  const Vec2 scale = target->global_transform().get_scale();
  Rect2 r{target->global_position(), {target->size().x * scale.x, target->size().y * scale.y}};
  // A target without size is treated as a centre point: at (100, 100) the fallback is a 48 px
  // square starting at (76, 76).
  if (r.size.x <= 0 || r.size.y <= 0) {
    const double side = MONSTER_FALLBACK_SIZE;
    r = Rect2{target->global_position() - Vec2(side, side) * 0.5, {side, side}};
  }
  place_over(r);
  play_widget_show(*this);
}

// ---- KeyPromptLabel ----

KeyPromptLabel::KeyPromptLabel() {
  set_auto_translate(false);
  set_fit_content(true);
}

// Uses the first binding only, and "?" when there is none. A name such as "E (Physical)" is cut to
// "E" before it is coloured and put into the sentence.
std::string KeyPromptLabel::prompt_text(const ActionMap& actions, const std::string& key, const std::string& action) {
  const auto bindings = actions.bindings(action);
  std::string shown_key = bindings.empty() ? std::string("?") : bindings.front().display_text();
  static constexpr std::string_view PHYSICAL = " (Physical)";
  if (shown_key.size() >= PHYSICAL.size() && shown_key.ends_with(PHYSICAL))
    shown_key.erase(shown_key.size() - PHYSICAL.size());
  const std::string coloured = "[color=" + std::string(Glossary::COLOR_KEYS) + "]" + shown_key + "[/color]";
  return tr(key, Dict{{"key", coloured}});
}

void KeyPromptLabel::refill() {
  Gui* g = gui();
  // Without a Gui there is no action map to read, so tr_key and action_name should be set before
  // the label enters the tree, or refill called afterwards.
  if (!g || tr_key.empty()) return;
  set_text(prompt_text(g->actions(), tr_key, action_name));
}

void KeyPromptLabel::on_enter_tree() {
  RichTextLabel::on_enter_tree();
  refill();
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) { refill(); });
}

// Dropping the connection stops refills while outside the tree; on_enter_tree catches up on any
// language change missed meanwhile.
void KeyPromptLabel::on_exit_tree() {
  _locale_connection = {};
  RichTextLabel::on_exit_tree();
}

}  // namespace kelvari
