/*
 * Builds the headless game, the screen harness and the fakes behind the summary tests, and drives
 * the screen frame by frame. finished_run() makes the run's dictionary and open() enters a screen
 * with it; time then passes through step_until(), on which step() and until_ready() rest.
 * step_until() also answers frame capture requests, so a screenshot needs stepped frames to
 * finish. The beat helpers read the open screen's timeline and need an open() first.
 */
#include "game/presentation/run_summary/summary_fixture.h"

#include "engine/core/random.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/entry/dev_screens.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/run/run_vitals.h"

namespace kelvari::summarytest {

SummaryTest::SummaryTest() {
  game = std::make_unique<HeadlessGame>();
  h = std::make_unique<testkit::ScreenHarness>();
  Translation::instance().load();
  Translation::instance().set_locale("en");
  services().create<TooltipManager>();
  capture = &services().create<FrameCapture>();
  profile = &static_cast<SummaryProfile&>(services().provide<EntryProfile>(std::make_unique<SummaryProfile>()));
  h->step();
}

SummaryTest::~SummaryTest() {
  // Freeing is only queued, so one more frame is stepped to carry it out while the harness and the
  // game still exist.
  if (_screen) _screen->queue_free();
  h->step();
  h.reset();
  game.reset();
}

Dict SummaryTest::finished_run(const Ending& ending, const std::function<void(RunData&)>& edit) {
  Dict data;
  std::string error;
  EXPECT_TRUE(prepare_dev_screen({"run_summary", 7, "starter"}, data, &error)) << error;
  RunRef run = RunData::from_dictionary(dict_object(data, "run_data"));
  EXPECT_TRUE(run);
  if (!run) return Dict::object();
  run->current_wins = ending.wins;
  run->vitals().lives = ending.lives;
  run->current_round = ending.round;
  run->is_endless_mode = ending.endless;
  run->is_ranked = ending.ranked;
  run->vitals().has_used_second_chance = ending.second_chance;
  if (edit) edit(*run);
  return Dict{{"run_data", run->to_dictionary()}};
}

RunSummaryState& SummaryTest::open(const Dict& data) {
  // A test may open several screens in turn; screen() and the beat helpers then refer to the
  // newest.
  if (_screen) _screen->queue_free();
  auto made = std::make_unique<RunSummaryState>();
  // A fixed clock makes screenshot names predictable. tm_year counts from 1900 and tm_mon from 0,
  // so this is 2 January 2027, 09:05:07.
  made->local_time = [] {
    std::tm t{};
    t.tm_year = 2027 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
  };
  const std::string dir = (folder.path() / "screenshots").string();
  made->screenshot_dir = [dir] { return dir; };
  _screen = h->root().add_child(std::move(made));
  _screen->enter(data);
  return *_screen;
}

bool SummaryTest::step_until(const std::function<bool()>& done, double seconds, double delta) {
  // The condition is asked before each frame and once more after the last, so one met by the final
  // frame still counts. With zero seconds no frame is stepped.
  for (double t = 0; t < seconds; t += delta) {
    if (done()) return true;
    h->step(1, delta);
    if (capture->wanted()) capture->fulfil(capture_source ? capture_source() : Image(640, 360, capture_fill));
  }
  return done();
}

void SummaryTest::step(double seconds, double delta) {
  step_until([] { return false; }, seconds, delta);
}

void SummaryTest::confirm_popups() {
  RunSummaryState& s = screen();
  // until_ready() calls this before every frame, so a popup whose button is still hidden or
  // disabled is passed over now and confirmed on a later frame.
  if (s.rank_popup().visible() && s.rank_popup().confirm_button().is_visible_in_tree() &&
      !s.rank_popup().confirm_button().disabled())
    s.rank_popup().confirm_button().pressed.emit();
  if (s.badge_case_popup().visible() && s.badge_case_popup().confirm_button().is_visible_in_tree())
    s.badge_case_popup().confirm_button().pressed.emit();
  if (s.ranked_unlock_popup().visible() && s.ranked_unlock_popup().confirm_button().is_visible_in_tree())
    s.ranked_unlock_popup().confirm_button().pressed.emit();
}

bool SummaryTest::until_ready(double seconds) {
  return step_until(
      [this] {
        confirm_popups();
        return screen().buttons_ready();
      },
      seconds);
}

bool SummaryTest::has_beat(const std::string& what) const { return beat_time(what) >= 0; }

double SummaryTest::beat_time(const std::string& what) const {
  // Beats are searched in recorded order, so a name recorded twice gives its first time.
  for (const RunSummaryState::Beat& b : _screen->timeline())
    if (b.what == what) return b.at;
  return -1;
}

std::vector<std::string> SummaryTest::beats_starting(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const RunSummaryState::Beat& b : _screen->timeline())
    if (b.what.starts_with(prefix)) out.push_back(b.what);
  return out;
}

void SummaryTest::use_touch() {
  SettingsOptions options;
  options.tree = &h->tree();
  options.display = &h->display();
  options.mixer = &h->mixer();
  options.arguments = {"--touch"};
  services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
}

void SummaryTest::enable_endless_mode(bool on) {
  if (auto* settings = SettingsManager::find()) settings->settings["game"]["endless_mode"] = on;
}

}  // namespace kelvari::summarytest
