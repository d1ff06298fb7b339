#pragma once
// A finished run on the summary screen: the shipped content with a headless
// game, the screen harness on its fixed clock, a profile double that answers
// the settlement, the rank change and the new-run claim when the test says
// so, and the frame capture answered the way the host answers it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/frame_capture.h"
#include "game/presentation/entry/entry_fakes.h"
#include "game/presentation/run_summary/run_summary_state.h"
#include "game/run/run_data.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari::summarytest {

class SummaryProfile : public testkit::FakeEntryProfile {
 public:
  testkit::FakeAnswers<bool> settlement;
  testkit::FakeAnswers<bool> claims;
  Dict rank_change = Dict::object();
  std::vector<std::string> claimed_sets;
  // What was asked, in order: "settlement", "rank_change", "master_refresh", "claim".
  std::vector<std::string> asked;

  SummaryProfile() {
    settlement.immediate = true;
    claims.immediate = true;
  }
  Task<void> wait_for_settlement() override {
    asked.push_back("settlement");
    co_await settlement.call();
  }
  Dict take_last_rank_change() override {
    asked.push_back("rank_change");
    return std::exchange(rank_change, Dict::object());
  }
  Task<bool> claim_profile_for_new_run(std::string set_id) override {
    asked.push_back("claim");
    claimed_sets.push_back(set_id);
    co_return co_await claims.call();
  }
  Task<int> refresh_master_rank() override {
    asked.push_back("master_refresh");
    return FakeEntryProfile::refresh_master_rank();
  }
};

// How the finished run ended, on top of the development start's run.
struct Ending {
  int wins = 10;
  int lives = 2;
  int round = 12;
  bool endless = false;
  bool ranked = false;
  bool second_chance = false;
};

class SummaryTest : public ::testing::Test {
 protected:
  SummaryTest();
  ~SummaryTest() override;

  // The run the summary is entered with: the development start's finished
  // run, changed by `ending` and then by `edit`.
  Dict finished_run(const Ending& ending, const std::function<void(RunData&)>& edit = {});
  // Enters a fresh summary screen with `data`.
  RunSummaryState& open(const Dict& data);
  RunSummaryState& open(const Ending& ending, const std::function<void(RunData&)>& edit = {}) {
    return open(finished_run(ending, edit));
  }
  RunSummaryState& screen() { return *_screen; }

  // Frames of `delta` seconds until `done` holds (false when `seconds` ran out);
  // the frame capture is answered with a picture of `capture_fill` on the way.
  bool step_until(const std::function<bool()>& done, double seconds = 20.0, double delta = 0.01);
  void step(double seconds, double delta = 0.01);
  // Until the buttons take presses; every popup on the way is confirmed.
  bool until_ready(double seconds = 30.0);
  // Confirms whichever ranked or badge popup waits on the player.
  void confirm_popups();
  bool has_beat(const std::string& what) const;
  // The time of the first beat named `what`; -1 when there is none.
  double beat_time(const std::string& what) const;
  std::vector<std::string> beats_starting(const std::string& prefix) const;
  void enable_endless_mode(bool on);
  // Touch mode from here on (the "--touch" switch), for screens opened afterwards.
  void use_touch();

  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<testkit::ScreenHarness> h;
  SummaryProfile* profile = nullptr;
  FrameCapture* capture = nullptr;
  Rgba8 capture_fill{40, 90, 160, 255};
  // Draws the frame the capture is answered with; unset: a picture of `capture_fill`.
  std::function<Image()> capture_source;
  testkit::TempDir folder;

 private:
  RunSummaryState* _screen = nullptr;
};

}  // namespace kelvari::summarytest
