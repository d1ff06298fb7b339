/*
 * Turns the steps of a play script into queues of small actions and runs one action per frame.
 * `before_frame` opens a step with `begin_step`, which either skips it or fills `_actions`; the
 * front action is then called once a frame until it returns true, and the step closes when the
 * queue is empty. Targets are looked up in the live tree by name or text while the actions run, so
 * a step waits for a control that is not there yet. `end_step` and `fail` log what was seen and
 * set `_picture_due`, which `frame_drawn` saves after the same frame is drawn.
 */
#include "app/play_driver.h"

#include <cmath>
#include <cstdio>

#include "app/host.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "Play";
// Focus moves a controller may take to reach a target.
constexpr int MAX_PAD_MOVES = 24;
// One fixed finger on one fixed device: the down, motion and up events carry the same ids, so they
// read as a single touch.
constexpr SDL_FingerID FINGER = 1;
constexpr SDL_TouchID TOUCH_DEVICE = 1;

// Cuts a target at its slashes and drops empty segments: "A/B" and "/A//B/" both give {A, B}. The
// loop also runs with `start` equal to the size, which is where a trailing slash leaves it; that
// pass adds nothing and ends. An empty spec gives an empty list, which `matches` refuses.
std::vector<std::string> split(const std::string& spec) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= spec.size()) {
    const size_t slash = spec.find('/', start);
    const size_t end = slash == std::string::npos ? spec.size() : slash;
    if (end > start) parts.push_back(spec.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The last segment is the node's name; the others are names of its ancestors, in order.
bool matches(const Node& node, const std::vector<std::string>& parts) {
  if (parts.empty() || node.name() != parts.back()) return false;
  // Starts at the last ancestor name and climbs from the parent, moving to the name before it on
  // each hit. Levels in between may be left out: {A, B} matches a B whose parent is X and whose
  // grandparent is A. With a single segment `want` starts at -1 and the name alone decides.
  int want = static_cast<int>(parts.size()) - 2;
  for (const Node* a = node.parent(); a && want >= 0; a = a->parent())
    if (a->name() == parts[static_cast<size_t>(want)]) --want;
  return want < 0;
}

// Visits a node before its children and the children in order. The finders rely on this: a
// callback that overwrites its result ends up with the last match in tree order.
template <class F>
void walk(Node& node, F&& f) {
  f(node);
  for (Node* child : node.children()) walk(*child, f);
}

// The words as the player reads them, after translation, where `raw_text` gives the text as it was
// set. A label is translated here only if it has auto-translation on; a button is translated in
// any case.
std::string shown_text(const Control& c) {
  if (const auto* l = dynamic_cast<const Label*>(&c)) return l->auto_translate() ? tr(l->text()) : l->text();
  // A speech box: its words without the markup.
  if (const auto* r = dynamic_cast<const RichTextLabel*>(&c)) return r->get_parsed_text();
  if (const auto* b = dynamic_cast<const Button*>(&c)) return tr(b->text());
  // Speech boxes and other marked-up texts: the words with their marks.
  if (const auto* r = dynamic_cast<const RichTextLabel*>(&c)) return r->text();
  return "";
}
// The untranslated text, so a script can name a translation key. Controls that are neither label
// nor button give an empty string, and `find_text` can then find them only by their shown words.
std::string raw_text(const Control& c) {
  if (const auto* l = dynamic_cast<const Label*>(&c)) return l->text();
  if (const auto* b = dynamic_cast<const Button*>(&c)) return b->text();
  return "";
}

// False for a button that would let a click go by (disabled, or not yet
// taking the pointer); true for anything else.
bool takes_clicks(const Control& c) {
  const auto* b = dynamic_cast<const BaseButton*>(&c);
  return !b || (!b->disabled() && b->mouse_filter() != MouseFilter::IGNORE);
}

// Whether `screens` (a name or a list of names) names the screen `live`.
bool names_screen(const Dict& screens, const std::string& live) {
  if (screens.is_string()) return screens.get<std::string>() == live;
  for (const Dict& name : screens)
    if (name.is_string() && name.get<std::string>() == live) return true;
  return false;
}

// Names must match exactly, in lower case. -1 stands for an unknown name, which `begin_step` turns
// into a failed run.
int pad_button_named(const std::string& name) {
  static const std::pair<const char*, int> buttons[] = {
      {"a", SDL_CONTROLLER_BUTTON_A},
      {"b", SDL_CONTROLLER_BUTTON_B},
      {"x", SDL_CONTROLLER_BUTTON_X},
      {"y", SDL_CONTROLLER_BUTTON_Y},
      {"back", SDL_CONTROLLER_BUTTON_BACK},
      {"start", SDL_CONTROLLER_BUTTON_START},
      {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
      {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
      {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
      {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
      {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
      {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
  };
  for (const auto& [n, b] : buttons)
    if (name == n) return b;
  return -1;
}

// The middle in the tree's own coordinates: position (100, 40) with size (60, 20) gives (130, 50).
// It has to go through `window_point` before it is put into an event.
Vec2 centre(const Control& c) {
  const Rect2 r = c.global_rect();
  return r.position + r.size / 2;
}

}  // namespace

// A pad that cannot be attached fails the run here already: `_finished` is set, so `before_frame`
// returns at once and no step begins. An error while making the picture folder is not fatal; a
// picture that cannot be written is only warned about later, in `frame_drawn`.
PlayDriver::PlayDriver(Host& host, PlayScript script, PlayOptions options)
    : _host(host), _script(std::move(script)), _options(std::move(options)) {
  if (!_options.pictures.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(_options.pictures, ec);
  }
  if (_options.input == PlayInput::CONTROLLER && !attach_virtual_pad())
    fail(std::string("no virtual game controller: ") + SDL_GetError());
  log_info(COMPONENT, _script.name + " [" + play_input_name(_options.input) +
                          "]: " + std::to_string(_script.steps.size()) + " steps");
}

PlayDriver::~PlayDriver() {
  // The handle is closed before the device behind it is detached. Without a controller run `_pad`
  // is null and there is nothing to undo.
  if (_pad) {
    SDL_JoystickClose(_pad);
    SDL_JoystickDetachVirtual(_pad_device);
  }
}

bool PlayDriver::attach_virtual_pad() {
  // A hidden window never has the focus, and SDL drops a pad's events for a game without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // The counts span SDL's whole range of controller axes and buttons, so an SDL_CONTROLLER_BUTTON_
  // value can be used directly as the virtual button's index in `pad`.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Kelvari play-through pad";
  _pad_device = SDL_JoystickAttachVirtualEx(&desc);
  if (_pad_device < 0) return false;
  _pad = SDL_JoystickOpen(_pad_device);
  return _pad != nullptr;
}

// ---- Finding what a step names ----

Control* PlayDriver::find_target(const std::string& target) const {
  const std::vector<std::string> parts = split(target);
  Control* found = nullptr;
  // The last match in tree order: later children draw over earlier ones.
  walk(_host.tree().root(), [&](Node& n) {
    auto* c = dynamic_cast<Control*>(&n);
    if (c && c->is_visible_in_tree() && matches(n, parts)) found = c;
  });
  return found;
}

// A control matches if its raw text equals `text` in full, or if its shown words contain it. So a
// key must be given whole, while part of a sentence is enough: "Run" finds a button that reads
// "New Run". As in `find_target`, the last match wins.
Control* PlayDriver::find_text(const std::string& text) const {
  Control* found = nullptr;
  walk(_host.tree().root(), [&](Node& n) {
    auto* c = dynamic_cast<Control*>(&n);
    if (!c || !c->is_visible_in_tree()) return;
    if (raw_text(*c) == text || (!text.empty() && shown_text(*c).find(text) != std::string::npos)) found = c;
  });
  return found;
}

// ---- What the step saw ----

int PlayDriver::held_trinkets() {
  RunManager* manager = RunManager::find();
  return manager && manager->data() ? static_cast<int>(manager->data()->trinkets().held.size()) : -1;
}

// Describes the moment for a log line: screen, focus, trinkets and active popups with their
// titles. It reads the live tree, so it has to be called while the state it should describe is
// still there.
std::string PlayDriver::saw() const {
  std::string s;
  EntryScene* scene = _host.entry_scene();
  s += "screen=" + (scene ? scene->current_state_name() : std::string("none"));
  if (scene && scene->cover_shown()) s += " (covered)";
  const Control* focus = _host.gui().focus_owner();
  s += " focus=" + (focus ? focus->name() : std::string("none"));
  if (const int held = held_trinkets(); held >= 0) s += " trinkets=" + std::to_string(held);
  walk(_host.tree().root(), [&](Node& n) {
    if (auto* p = dynamic_cast<BlockingPopup*>(&n); p && p->is_active())
      s += " popup=" + p->name() + "{" + p->title_label().text() + "}";
  });
  return s;
}

// ---- Input as SDL events ----

Vec2 PlayDriver::window_point(const Control& c) const { return _host.mapping().to_window(centre(c)); }

void PlayDriver::mouse_move(Vec2 w) {
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  // SDL's mouse events carry whole pixels, so the mapped point is rounded to the nearest one.
  // `xrel` is a fixed 1 and not the distance moved.
  ev.motion.x = static_cast<Sint32>(std::lround(w.x));
  ev.motion.y = static_cast<Sint32>(std::lround(w.y));
  ev.motion.xrel = 1;
  _host.handle_event(ev);
}

void PlayDriver::mouse_button(Vec2 w, bool down, bool right) {
  SDL_Event ev{};
  ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  ev.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
  ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = static_cast<Sint32>(std::lround(w.x));
  ev.button.y = static_cast<Sint32>(std::lround(w.y));
  _host.handle_event(ev);
}

// `motion` takes precedence over `down` when the event type is chosen; a drag passes both as true,
// which also keeps the pressure at 1.
void PlayDriver::finger(Vec2 w, bool down, bool motion) {
  SDL_Event ev{};
  ev.type = motion ? SDL_FINGERMOTION : down ? SDL_FINGERDOWN : SDL_FINGERUP;
  ev.tfinger.touchId = TOUCH_DEVICE;
  ev.tfinger.fingerId = FINGER;
  const Vec2 size = _host.mapping().window_size;
  // SDL gives finger positions as fractions of the window, not as pixels: x = 640 in a window 1280
  // wide becomes 0.5.
  ev.tfinger.x = static_cast<float>(w.x / size.x);
  ev.tfinger.y = static_cast<float>(w.y / size.y);
  ev.tfinger.pressure = down || motion ? 1.0f : 0.0f;
  _host.handle_event(ev);
}

void PlayDriver::key(int sdl_key, bool down) {
  SDL_Event ev{};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = sdl_key;
  // The scancode is derived from the key under the current keyboard layout, so code that reads
  // either of the two sees the same key.
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(sdl_key);
  _host.handle_event(ev);
}

// The virtual pad's buttons: SDL turns them into controller events in its own queue.
void PlayDriver::pad(int sdl_button, bool down) {
  if (_pad) SDL_JoystickSetVirtualButton(_pad, sdl_button, down ? 1 : 0);
}

// Press and release are two actions and so fall into two frames. SDL applies a virtual button's
// state when it next updates its joysticks, so a press and release set in one frame would cancel
// out before any event was made.
void PlayDriver::queue_pad_press(int sdl_button) {
  _actions.push_back([this, sdl_button] {
    pad(sdl_button, true);
    return true;
  });
  _actions.push_back([this, sdl_button] {
    pad(sdl_button, false);
    return true;
  });
}

// `where` is asked once a frame until it gives a point; until then the press is held back. The
// point is shared through `at`, so the release lands where the press did even if the control has
// moved or vanished in between.
void PlayDriver::queue_point_press(std::function<std::optional<Vec2>()> where) {
  auto at = std::make_shared<Vec2>();
  const bool touch = _options.input == PlayInput::TOUCH;
  _actions.push_back([this, where, at, touch] {
    const std::optional<Vec2> p = where();
    if (!p) return false;
    *at = *p;
    if (touch)
      finger(*at, true);
    else
      mouse_move(*at), mouse_button(*at, true);
    return true;
  });
  _actions.push_back([this, at, touch] {
    if (touch)
      finger(*at, false);
    else
      mouse_button(*at, false);
    return true;
  });
}

void PlayDriver::queue_pointer_press(const std::string& target) {
  queue_point_press([this, target]() -> std::optional<Vec2> {
    const Control* c = find_target(target);
    if (!c) return std::nullopt;
    // A button that does not take a click yet (a card still coming in, a
    // button in its lockout) would swallow the player's click: the step waits.
    if (!takes_clicks(*c)) return std::nullopt;
    return window_point(*c);
  });
}

// Walks the focus to the target with the direction pad. A single action does the whole walk and
// returns false until the focus has arrived, so the press queued behind it cannot come too early.
// The walk's state is reset here, when the action is queued.
void PlayDriver::queue_focus(const std::string& target) {
  _pad_moves = 0;
  _last_nav = -1;
  _last_focus = nullptr;
  _tries_same = 0;
  _visits.clear();
  auto releasing = std::make_shared<int>(-1);
  _actions.push_back([this, target, releasing] {
    // A direction is held for one frame. The call after a press only lets go, and the one after
    // that looks at the focus again, so each move takes two frames.
    if (*releasing >= 0) {
      pad(*releasing, false);
      *releasing = -1;
      return false;
    }
    Control* want = find_target(target);
    Control* focus = _host.gui().focus_owner();
    if (want && focus == want) return true;
    // Waits (up to the step's time) for it to show and to take a press: a
    // card still coming in cannot hold the focus yet.
    if (!want || !takes_clicks(*want)) return false;
    if (_pad_moves >= MAX_PAD_MOVES) {
      fail("focus never reached " + target + " in " + std::to_string(MAX_PAD_MOVES) + " moves");
      return false;
    }
    // With no visible focus to steer from, down is pressed to bring the focus into the tree.
    int button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    if (focus && focus->is_visible_in_tree()) {
      // Goes along the axis with the larger distance first, and swaps axes on every second look
      // from the same control. With the target 10 to the right and 100 below, the first press is
      // down; if the focus is still or again on that control, the next one from there is right.
      const Vec2 d = centre(*want) - centre(*focus);
      const bool looped = ++_visits[focus] % 2 == 0;
      const bool vertical = (std::abs(d.y) >= std::abs(d.x)) != looped;
      button = vertical ? (d.y < 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN)
                        : (d.x < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      // A move that changed nothing: the other axis, then around the ring.
      if (focus == _last_focus && button == _last_nav) {
        ++_tries_same;
        static const int ring[] = {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                   SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT};
        button = ring[_tries_same % 4];
      }
    }
    // Used only to compare with the next look and never followed, so it does no harm if the
    // control is gone by then. The keys of `_visits` are used the same way.
    _last_focus = focus;
    _last_nav = button;
    ++_pad_moves;
    pad(button, true);
    *releasing = button;
    return false;
  });
}

// Presses on one control and moves in small steps to the other, one step per frame. Both must be
// shown before the press happens. The path is fixed at that moment, so a target that moves during
// the drag is not followed.
void PlayDriver::queue_drag(const std::string& from, const std::string& to) {
  const bool touch = _options.input == PlayInput::TOUCH;
  auto path = std::make_shared<std::vector<Vec2>>();
  _actions.push_back([this, from, to, path, touch] {
    const Control* a = find_target(from);
    const Control* b = find_target(to);
    if (!a || !b) return false;
    const Vec2 p = window_point(*a), q = window_point(*b);
    constexpr int STEPS = 6;
    // Starts at 1 because the press already happened at `p`, and ends exactly on `q`. From x = 0
    // to x = 60 the points are 10, 20, 30, 40, 50 and 60.
    for (int i = 1; i <= STEPS; ++i) path->push_back(p + (q - p) * (static_cast<double>(i) / STEPS));
    if (touch)
      finger(p, true);
    else
      mouse_move(p), mouse_button(p, true);
    return true;
  });
  _actions.push_back([this, path, touch] {
    if (path->empty()) return true;
    const Vec2 p = path->front();
    path->erase(path->begin());
    if (touch)
      finger(p, true, true);
    else
      mouse_move(p);
    // The release comes in the same frame as the last move and at the same point, so the drag ends
    // on the target's centre.
    if (!path->empty()) return false;
    if (touch)
      finger(p, false);
    else
      mouse_button(p, false);
    return true;
  });
}

// ---- Steps ----

bool PlayDriver::timed_out() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - _step_began).count();
  return seconds > _script.steps[static_cast<size_t>(_step)].timeout_sec;
}

void PlayDriver::begin_step() {
  // The pass is recorded one call after the last step ended. An empty script passes on the first
  // frame.
  if (_step >= static_cast<int>(_script.steps.size())) {
    _finished = true;
    const std::string line = _script.name + " [" + play_input_name(_options.input) + "]: passed, " +
                             std::to_string(_script.steps.size()) + " steps";
    _log.push_back(line);
    log_info(COMPONENT, line);
    return;
  }
  const PlayStep& step = _script.steps[static_cast<size_t>(_step)];
  _in_step = true;
  _step_began = Clock::now();
  _actions.clear();
  const PlayInput in = _options.input;
  // A step that the chosen input cannot do is skipped, not failed, so one script serves all
  // inputs. "pad" needs the controller, "key" and "right_click" need the mouse, and "hover" is
  // left out for touch.
  if (!step.runs_under(in) || (step.kind == "pad" && in != PlayInput::CONTROLLER) ||
      ((step.kind == "key" || step.kind == "right_click") && in != PlayInput::MOUSE) ||
      (step.kind == "hover" && in == PlayInput::TOUCH)) {
    end_step(std::string("skipped (not by ") + play_input_name(in) + ")");
    return;
  }
  // Both conditions are checked once, as the step begins, and do not wait. A script that needs the
  // screen to settle first has to put a wait step before this one.
  if (const Dict* on = dict_get(step.fields, "if_screen")) {
    EntryScene* scene = _host.entry_scene();
    const std::string live = scene ? scene->current_state_name() : "";
    if (!names_screen(*on, live)) {
      end_step("skipped (on " + (live.empty() ? std::string("no screen") : live) + ")");
      return;
    }
  }
  if (const std::string node = dict_str(step.fields, "if_node"); !node.empty()) {
    const Control* shown = find_target(node);
    // A button that is shown but takes no clicks counts as absent here.
    if (!shown || !takes_clicks(*shown)) {
      end_step("skipped (no " + node + ")");
      return;
    }
  }
  // Stays empty for steps whose value is a list or a number; those read `step.value` themselves.
  const std::string text = step.value.is_string() ? step.value.get<std::string>() : "";
  const bool controller = in == PlayInput::CONTROLLER;
  if (step.kind == "press") {
    if (controller) {
      queue_focus(text);
      queue_pad_press(SDL_CONTROLLER_BUTTON_A);
    } else {
      queue_pointer_press(text);
    }
  } else if (step.kind == "tap") {
    // Unlike "press", a "tap" by controller does not move the focus: A goes to whatever has it.
    if (controller)
      queue_pad_press(SDL_CONTROLLER_BUTTON_A);
    else
      queue_pointer_press(text);
  } else if (step.kind == "hover") {
    if (controller) {
      queue_focus(text);
    } else {
      _actions.push_back([this, text] {
        const Control* c = find_target(text);
        if (!c) return false;
        mouse_move(window_point(*c));
        return true;
      });
    }
  } else if (step.kind == "drag") {
    const std::string to = dict_str(step.fields, "to");
    if (controller) {
      // The controller's form of a drag: A on the first control, a walk to the second, A again.
      queue_focus(text);
      queue_pad_press(SDL_CONTROLLER_BUTTON_A);
      queue_focus(to);
      queue_pad_press(SDL_CONTROLLER_BUTTON_A);
    } else {
      queue_drag(text, to);
    }
  } else if (step.kind == "pad") {
    const int button = pad_button_named(text);
    if (button < 0) {
      fail("no pad button \"" + text + "\"");
      return;
    }
    queue_pad_press(button);
  } else if (step.kind == "key") {
    const SDL_Keycode k = SDL_GetKeyFromName(text.c_str());
    if (k == SDLK_UNKNOWN) {
      fail("no key \"" + text + "\"");
      return;
    }
    _actions.push_back([this, k] {
      key(k, true);
      return true;
    });
    _actions.push_back([this, k] {
      key(k, false);
      return true;
    });
  } else if (step.kind == "right_click") {
    auto at = std::make_shared<Vec2>();
    _actions.push_back([this, text, at] {
      const Control* c = find_target(text);
      if (!c) return false;
      *at = window_point(*c);
      mouse_move(*at);
      mouse_button(*at, true, true);
      return true;
    });
    _actions.push_back([this, at] {
      mouse_button(*at, false, true);
      return true;
    });
  } else if (step.kind == "any_key") {
    if (controller)
      queue_pad_press(SDL_CONTROLLER_BUTTON_A);
    else
      queue_point_press([this]() -> std::optional<Vec2> { return _host.mapping().to_window(Vec2{320, 200}); });
  } else if (step.kind == "wait_new_screen") {
    // Until the screen live at the step's start has given way to one of these:
    // a screen that follows one of its own kind (an event after an event) is
    // a new one, and the old one lingering while the change begins is not.
    EntryScene* scene = _host.entry_scene();
    // The screen is remembered as a node and not by name, so two screens of the same name in a row
    // can be told apart. If none is live now, the first uncovered screen with a wanted name is
    // taken.
    NodeRef<Node> left = scene ? scene->current_state() : nullptr;
    const Dict screens = step.value;
    _actions.push_back([this, screens, left] {
      EntryScene* now = _host.entry_scene();
      if (!now || !now->current_state() || now->current_state() == left.get()) return false;
      return names_screen(screens, now->current_state_name()) && !now->cover_shown();
    });
  } else if (step.kind == "wait_screen" || step.kind == "expect_screen") {
    const bool wait = step.kind == "wait_screen";
    const Dict screens = step.value;
    _actions.push_back([this, screens, wait] {
      EntryScene* scene = _host.entry_scene();
      // A screen still under its cover does not count as reached, so the next step does not act on
      // it too early.
      const bool there = scene && names_screen(screens, scene->current_state_name()) && !scene->cover_shown();
      if (!there && !wait) fail("the screen is not " + (screens.is_string() ? to_str(screens) : to_json(screens)));
      return there;
    });
  } else if (step.kind == "wait_node" || step.kind == "expect_node" || step.kind == "wait_text" ||
             step.kind == "expect_text") {
    const bool wait = step.kind.starts_with("wait");
    const bool by_text = step.kind.ends_with("text");
    // With "visible" false the step turns round: a wait lasts until the node or text is gone, and
    // a check fails if it is there.
    const bool shown = dict_bool(step.fields, "visible", true);
    _actions.push_back([this, text, wait, by_text, shown] {
      const bool there = (by_text ? find_text(text) : find_target(text)) != nullptr;
      if (there != shown && !wait) fail(text + (shown ? " is not shown" : " is shown"));
      return there == shown;
    });
  } else if (step.kind == "wait_trinkets" || step.kind == "expect_trinkets") {
    const bool wait = step.kind == "wait_trinkets";
    const int want = static_cast<int>(to_int(step.value));
    _actions.push_back([this, want, wait] {
      const int held = held_trinkets();
      // A check fails the run at the first look, while a wait lets `before_frame` ask again until
      // the step's time is up.
      if (held != want && !wait)
        fail("the run holds " + std::to_string(held) + " trinkets, not " + std::to_string(want));
      return held == want;
    });
  } else if (step.kind == "expect_focus") {
    _actions.push_back([this, text] {
      const Control* want = find_target(text);
      if (!want || _host.gui().focus_owner() != want) fail("the focus is not on " + text);
      return true;
    });
  } else if (step.kind == "frames") {
    auto left = std::make_shared<int64_t>(to_int(step.value));
    // Counts down once per call: 3 gives false, false, true and ends on the third frame. Zero or
    // less is through on the first one. The step's timeout still applies.
    _actions.push_back([left] { return --*left <= 0; });
  } else if (step.kind == "server") {
    const Dict request = step.value;
    if (_options.server) {
      _actions.push_back([this, request] {
        if (!_options.server(request)) fail("the runner refused the server step");
        return true;
      });
    } else {
      // A binary run: the runner watches the control folder and answers.
      const int n = ++_server_requests;
      const std::filesystem::path ask = _options.control / ("request_" + std::to_string(n) + ".json");
      const std::filesystem::path done = _options.control / ("done_" + std::to_string(n));
      _actions.push_back([this, request, ask] {
        if (_options.control.empty()) {
          fail("a server step needs a runner (--play-control)");
          return false;
        }
        if (!write_file_atomic(ask, to_json(request))) fail("cannot write " + ask.string());
        return true;
      });
      // Only the existence of the answer counts, not its content. An error while looking reads as
      // "not yet", and the step's timeout ends the wait.
      _actions.push_back([done] {
        std::error_code ec;
        return std::filesystem::exists(done, ec);
      });
    }
  } else {
    fail("no step kind " + step.kind);
  }
}

// Must run before `_step` moves on, as the line and the picture's name come from the current step.
// Skipped steps pass through here too, so they also get a log line and a picture.
void PlayDriver::end_step(const std::string& outcome) {
  const PlayStep& step = _script.steps[static_cast<size_t>(_step)];
  const double seconds = std::chrono::duration<double>(Clock::now() - _step_began).count();
  char took[32];
  std::snprintf(took, sizeof took, "%.2f s", seconds);
  const std::string line = "step " + std::to_string(step.index) + "/" + std::to_string(_script.steps.size()) + " " +
                           step.describe() + ": " + outcome + " (" + took + ") saw " + saw();
  _log.push_back(line);
  log_info(COMPONENT, line);
  if (!_options.pictures.empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d_%s.png", step.index, step.kind.c_str());
    _picture_due = _options.pictures / name;
  }
  ++_step;
  _in_step = false;
}

// The first reason is kept; later calls return at once. Setting `_finished` stops the run, so an
// action may return either value after calling this.
void PlayDriver::fail(const std::string& why) {
  if (_finished) return;
  _failure = why;
  _finished = true;
  const std::string where = _step < static_cast<int>(_script.steps.size())
                                ? "step " + std::to_string(_step + 1) + "/" + std::to_string(_script.steps.size()) +
                                      " " + _script.steps[static_cast<size_t>(_step)].describe()
                                : std::string("start");
  const std::string line =
      _script.name + " [" + play_input_name(_options.input) + "]: FAILED at " + where + ": " + why + "; saw " + saw();
  _log.push_back(line);
  log_error(COMPONENT, line);
  if (!_options.pictures.empty()) _picture_due = _options.pictures / "failed.png";
}

void PlayDriver::before_frame() {
  if (_finished) return;
  if (!_in_step) {
    begin_step();
    // A step skipped by `begin_step` uses up this frame; the next one begins on the next call.
    if (_finished || !_in_step) return;
  }
  if (_actions.empty()) {
    end_step("ok");
    return;
  }
  if (!_actions.front()()) {
    // An action that has just failed the run keeps its own reason. Time is checked only when an
    // action is not through, so one that succeeds late still counts.
    if (!_finished && timed_out())
      fail("timed out after " + std::to_string(int(_script.steps[static_cast<size_t>(_step)].timeout_sec)) + " s");
    return;
  }
  // Removed only after the call has returned, because popping destroys the function object. The
  // step then ends in the same call as its last action, so this frame's picture belongs to it.
  _actions.pop_front();
  if (!_finished && _actions.empty()) end_step("ok");
}

// Also runs after the run has finished, which is how the picture of a failure gets saved.
void PlayDriver::frame_drawn() {
  if (_picture_due.empty()) return;
  if (!_host.window().save_capture(_picture_due.string()))
    log_warning(COMPONENT, "cannot write " + _picture_due.string());
  // Cleared even when saving failed, so one bad path gives one warning and not one per frame.
  _picture_due.clear();
}

}  // namespace kelvari
