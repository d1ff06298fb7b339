/*
 * Builds a small panel of name, data and back button, and on the "battle" screen also plays one
 * round. The constructor makes the nodes, enter() fills the texts and, for the battle, arms a
 * single process() call. That call runs play_round(), which drives the run through RoundDriver and
 * returns the next screen's name with its data. An empty name means no round was finished or no
 * screen fits the step, and the player stays here with the back button.
 */
#include "game/presentation/entry/placeholder_state.h"

#include "engine/core/log.h"
#include "engine/ui/container.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "PlaceholderState";
}  // namespace

// MASK_SELECT shares the shop screen. A step without a screen gives "", which process() treats
// like a round that could not be played.
std::string screen_for_step(DriverStep step) {
  switch (step) {
    case DriverStep::EVENT:
      return "event";
    case DriverStep::TRINKET_SELECT:
      return "trinket_select";
    case DriverStep::RUN_SUMMARY:
      return "run_summary";
    case DriverStep::TRAINER_SELECT:
      return "trainer_select";
    case DriverStep::SHOP:
    case DriverStep::MASK_SELECT:
      return "shop";
    default:
      return "";
  }
}

const NodeClass& PlaceholderState::static_class() {
  static const NodeClass cls = NodeClass::define<PlaceholderState>("PlaceholderState", [](NodeClass&) {});
  return cls;
}

PlaceholderState::PlaceholderState() {
  set_name("PlaceholderState");
  auto* shade = add_screen_shade(*this, "Backdrop", Color{0.11, 0.12, 0.16, 1});
  shade->set_mouse_filter(MouseFilter::IGNORE);
  auto* centre = add_screen_centre(*this);
  auto* panel = centre->make_child<PanelContainer>();
  panel->set_name("Panel");
  panel->set_theme_type_variation("PopupPanel");
  panel->set_custom_minimum_size({320, 0});
  auto* column = add_margined_column(*panel, 12, 8);
  _name = column->make_child<Label>();
  _name->set_name("Name");
  _name->set_horizontal_alignment(HAlign::CENTER);
  _name->set_theme_type_variation("PopupTitle");
  // Filled with its words already (the name goes into them).
  _name->set_auto_translate(false);
  _data = column->make_child<Label>();
  _data->set_name("Data");
  // The data is the game's own state, not a text to translate.
  _data->set_auto_translate(false);
  _data->set_autowrap(true);
  _data->set_horizontal_alignment(HAlign::CENTER);
  _back = column->make_child<Button>(BACK_KEY);
  _back->set_name("BackButton");
  _back->set_focus_mode(FocusMode::ALL);
  _back->set_custom_minimum_size({120, 28});
  _back->set_h_size_flags(SIZE_SHRINK_CENTER);
  _back->pressed.connect([this] { request_transition("title", Dict{{"logged_in", true}}); });
}

void PlaceholderState::on_enter_tree() {
  GameState::on_enter_tree();
  // A controller user lands on the one button.
  NodeRef<Button> back(_back);
  // Deferred through a NodeRef, so a button freed before the call runs is skipped.
  call_deferred([back] {
    if (back) back->grab_focus();
  });
}

void PlaceholderState::enter(const Dict& data) {
  _entry = data;
  _name->set_text(tr(TITLE_KEY, Dict{{"name", state_name()}}));
  std::string shown = data.empty() ? std::string() : to_json(data);
  // The cut is for display, as _entry keeps the whole data. A JSON text of 300 bytes shows its
  // first 280 and then "...".
  if (shown.size() > DATA_CHARS) shown = shown.substr(0, DATA_CHARS) + "...";
  _data->set_text(shown);
  if (state_name() == "battle") {
    // On the next frame, outside the change of screen.
    _round_due = true;
    set_process(true);
  }
}

void PlaceholderState::process(double) {
  if (!_round_due) return;
  // Cleared before the round is played, so one enter() plays at most one round.
  _round_due = false;
  set_process(false);
  Dict data = Dict::object();
  const std::string next = play_round(data);
  if (next.empty()) {
    log_warning(COMPONENT, "the battle could not be played; the stand-in waits for the way back");
    return;
  }
  request_transition(next, data);
}

std::string PlaceholderState::play_round(Dict& data_out) {
  RunManager* manager = RunManager::find();
  if (!manager || !manager->data()) return "";
  RoundDriver driver(*manager);
  DriverStep step = driver.resume();
  // A run that resumes at the shop step has to get through open_shop() before the battle can
  // begin. Failing there gives up with "" and no battle is started.
  if (step == DriverStep::SHOP && !driver.open_shop().ok()) return "";
  if (const DriverResult began = driver.begin_battle(true); !began.ok()) {
    log_warning(COMPONENT, "the round driver refused the battle: " + began.reason);
    return "";
  }
  if (!driver.finish_battle().ok()) return "";
  step = driver.step();
  const std::string next = screen_for_step(step);
  // Just the summary needs data; for the other screens data_out stays as the caller passed it.
  if (next == "run_summary") {
    const RunRef run = driver.run();
    data_out = Dict{{"run_data", run ? run->to_dictionary() : Dict::object()}};
  }
  return next;
}

}  // namespace kelvari
