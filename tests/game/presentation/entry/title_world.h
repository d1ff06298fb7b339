#pragma once
// The entry world with the real title screen (from its scene file) and
// helpers to walk its start-up: past the intro, to the popup or the
// press-any-key label, and through the reveal.

#include "entry_fakes.h"
#include "game/presentation/entry/placeholder_state.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/run/run_data.h"

namespace kelvari::testkit {

struct TitleWorld : EntryWorld {
  // `logged_in`: what the session restore answers.
  explicit TitleWorld(bool logged_in = true, std::function<void(TitleWorld&)> before_start = {}) {
    session->restore.immediate = logged_in;
    if (before_start) before_start(*this);
    start([](EntryScene& s) {
      s.make_screen = [](const std::string& name) -> std::unique_ptr<GameState> {
        if (name == "title") return TitleState::load();
        return nullptr;
      };
    });
    h.step();
  }
  TitleState& title() { return *dynamic_cast<TitleState*>(screen()); }
  BlockingPopup& popup() { return title().blocking_popup(); }
  bool popup_up() { return title().blocking_popup().is_active(); }
  // Frames until `done` (at most `seconds` of the fixed clock).
  bool run_until(const std::function<bool()>& done, double seconds = 10.0) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) h.step();
    return done();
  }
  // Past the intro to the press-any-key label (or a popup).
  void settle() {
    run_until([&] { return title().waiting_for_any_input() || popup_up(); }, 5.0);
  }
  static RunRef saved_run(const std::string& set_id = "starter", bool curated = false, bool endless = false) {
    auto run = std::make_shared<RunData>();
    run->active_set_id = set_id;
    run->is_curated_run = curated;
    run->is_endless_mode = endless;
    return run;
  }
};

// The title past its reveal, its menu out.
struct MenuWorld : TitleWorld {
  using MB = TitleState::MenuButton;
  explicit MenuWorld(std::function<void(TitleWorld&)> before = {}) : TitleWorld(true, std::move(before)) {
    settle();
    h.press_pad(PadButton::A);
    h.step(40);
  }
  TitleState& t() { return title(); }
  void press(MB b) {
    t().menu_button(b).pressed.emit();
    h.step(3);
  }
  // Every button a flow or a popup takes out of play is usable.
  bool menu_usable() {
    for (MB b : {MB::CONTINUE, MB::NEW_RUN, MB::DEX, MB::SETTINGS, MB::QUIT})
      if (t().menu_button(b).disabled()) return false;
    return !t().hamburger_button().disabled();
  }
  // What the stand-in screen the title went to was entered with.
  const Dict& entry_data() { return static_cast<PlaceholderState*>(screen())->entry_data(); }
};

}  // namespace kelvari::testkit
