// The host with its entry scene: the development start at the trainer pick
// (one seed, one run), and the title's own quit button, which quits through
// the host's path: a held write keeps the game up until it lands, or for
// the bounded wait at most.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/host.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "game/presentation/entry/entry_fakes.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

namespace kelvari {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// The OS services are provided before the host is made. A bad option fails the test here, while a
// host that does not start only gives null, which lets a test expect the refusal.
std::unique_ptr<Host> start_host(std::vector<std::string> args) {
  services().provide<OsServices>(std::make_unique<FakeOsServices>());
  args.insert(args.end(), {"--hidden", "--size", "1280x720", "--backend", "http://127.0.0.1:1"});
  std::string error;
  std::optional<HostOptions> o = HostOptions::parse(args, &error);
  EXPECT_TRUE(o) << error;
  if (!o) return nullptr;
  o->no_audio_device = true;
  o->window.vsync = false;
  auto host = std::make_unique<Host>(std::move(*o));
  if (!host->start()) return nullptr;
  return host;
}

TEST(EntryHost, AScreenStartMakesTheSeedsRunAtTheTrainerPick) {
  if (!HostOptions::dev_switches) GTEST_SKIP() << "a build without development switches";
  std::vector<std::vector<std::string>> offers;
  // The starter set comes twice so that its two offers can be compared; the third pass shows that
  // another set is honoured.
  for (const char* set : {"starter", "starter", "harune"}) {
    SCOPED_TRACE(set);
    auto host = start_host({"--screen", "trainer_select", "--seed", "42", "--set", set});
    ASSERT_TRUE(host) << "needs a display (run under xvfb-run)";
    for (int i = 0; i < 3; ++i) host->run_frame(FRAME);
    ASSERT_TRUE(host->entry_scene());
    EXPECT_EQ(host->entry_scene()->current_state_name(), "trainer_select");
    RunManager& runs = RunManager::get();
    ASSERT_TRUE(runs.data());
    EXPECT_EQ(runs.data()->active_set_id, set);
    // This driver works on the same run manager as the host, so the offer it reads belongs to the
    // run that the start-up made.
    RoundDriver driver(runs);
    EXPECT_EQ(driver.resume(), DriverStep::TRAINER_SELECT);
    offers.push_back(driver.trainer_options());
    EXPECT_EQ(offers.back().size(), static_cast<size_t>(RoundDriver::TRAINER_CHOICES));
    // Services and the main scheduler are shared by the whole process. Clearing them after the
    // host lets the next pass start afresh, without the previous run.
    host.reset();
    services().reset();
    Scheduler::main().reset();
  }
  EXPECT_EQ(offers[0], offers[1]) << "one seed, one run";
}

TEST(EntryHost, AScreenWithoutAStartIsRefusedAtStartUp) {
  if (!HostOptions::dev_switches) GTEST_SKIP() << "a build without development switches";
  // The capture must exist before the host starts, or the message would be logged unseen.
  LogCapture log;
  EXPECT_FALSE(start_host({"--screen", "trinket_select", "--seed", "1"}));
  EXPECT_TRUE(log.contains("no development start for the screen \"trinket_select\""));
}

TEST(EntryHost, TheTitlesQuitButtonWaitsForAHeldWriteBoundedly) {
  for (const bool released_later : {true, false}) {
    SCOPED_TRACE(released_later ? "the write lands" : "the write never lands");
    testkit::FakeEntrySession* session = &static_cast<testkit::FakeEntrySession&>(
        services().provide<EntrySession>(std::make_unique<testkit::FakeEntrySession>()));
    services().provide<EntryProfile>(std::make_unique<testkit::FakeEntryProfile>());
    auto* runs = &static_cast<testkit::FakeEntryRuns&>(
        services().provide<EntryRuns>(std::make_unique<testkit::FakeEntryRuns>()));
    (void)session;
    runs->provider.probe.immediate = Dict{{"ok", false}};  // and no snapshot: the cannot-connect block
    auto host = start_host({});
    ASSERT_TRUE(host) << "needs a display (run under xvfb-run)";
    bool released = false, flushed = false;
    // The flush refers to two locals declared after the host, so the host is reset at the end of
    // the pass while they still exist.
    host->add_quit_flush("held", [&]() -> Task<void> {
      while (!released) co_await next_frame();
      flushed = true;
    });
    TitleState* title = nullptr;
    // At most 240 frames, or four seconds, are given for the popup. The title is looked up again
    // after each frame, because the cast gives null as long as another state is current.
    for (int i = 0; i < 240 && !(title && title->blocking_popup().is_active()); ++i) {
      host->run_frame(FRAME);
      title = dynamic_cast<TitleState*>(host->entry_scene()->current_state());
    }
    ASSERT_TRUE(title && title->blocking_popup().is_active());
    title->blocking_popup().quit_button().pressed.emit();
    EXPECT_TRUE(host->quitting());
    for (int i = 0; i < 60; ++i) host->run_frame(FRAME);
    EXPECT_FALSE(host->finished()) << "the write is still on its way";
    released = released_later;
    // The 60 frames above already used one second, so the count starts there.
    double waited = 1.0;
    // The limit of 10 seconds ends the loop if quitting hangs, and steps of 0.05 are fine enough
    // for the 0.2 tolerance below.
    while (!host->finished() && waited < 10) {
      host->run_frame(0.05);
      waited += 0.05;
    }
    EXPECT_TRUE(host->finished());
    // The host finishes in both cases; this flag tells a write that landed from one that was given
    // up.
    EXPECT_EQ(flushed, released_later);
    if (!released_later) {
      EXPECT_NEAR(waited, Host::QUIT_FLUSH_TIMEOUT_SEC, 0.2);
    }
    host.reset();
    services().reset();
    Scheduler::main().reset();
  }
}

}  // namespace
}  // namespace kelvari
