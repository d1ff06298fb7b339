// The server notice: its poll schedule and intervals, one probe at a time,
// dismissals (stored ids, empty ids for the session), the forced update,
// per-locale texts, literal server texts and the entry scene's popup holding
// it back.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/title/server_notice.h"
#include "game/run/data_provider.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// A provider whose answer the tests script replaces the real server, and simulated time drives the
// notice through its polls. NoticeScreen wires the two together: a test sets the answer, steps
// past the next poll and looks at the popup, the stored dismissal or the time left. Answers are
// set before the poll that should fetch them, and the waits are chosen to end just after it. With
// `hold` on, a probe stays pending until `release` is emitted, which is how overlapping polls are
// tested.
class ScriptedProbe : public DataProvider {
 public:
  Dict answer = Dict{{"ok", true}, {"notice", Dict::object()}};
  bool hold = false;
  int calls = 0;
  Signal<> release;
  Task<Dict> check_connectivity() override {
    ++calls;
    if (hold) co_await release.next();
    // The answer is read only when the probe finishes, so a held probe returns whatever was set
    // before its release.
    co_return answer;
  }
};

// Entries in `extra` replace the defaults of the same name, so {"active": false} turns the usual
// notice into an inactive one.
Dict notice(const std::string& id, Dict extra = Dict::object()) {
  Dict n{{"active", true}, {"id", id}, {"title", "Maintenance"}, {"body", "Back soon"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) n[it.key()] = it.value();
  return n;
}

struct NoticeScreen : testkit::TitleScreen {
  ScriptedProbe probe;
  bool blocking = false;
  ServerNotice* overlay = nullptr;
  explicit NoticeScreen(bool with_provider = true) {
    overlay = h->root().make_child<ServerNotice>();
    // The provider is looked up through a function, so a screen without one can be imitated by
    // returning null.
    overlay->provider_source = [this, with_provider]() -> DataProvider* { return with_provider ? &probe : nullptr; };
    overlay->has_blocking_popup = [this] { return blocking; };
  }
  // Steps in tenths of a second. Adding 0.5 before the cast rounds to the nearest frame, so a
  // product that lands just below a whole number, such as 147.999, still gives 148 frames.
  void seconds(double s) {
    const int frames = static_cast<int>(s * 10 + 0.5);
    h->step(frames, 0.1);
  }
  // Waits out the initial delay plus two frames, so it suits a fresh screen that has not polled
  // yet.
  void show(const Dict& n) {
    probe.answer = Dict{{"ok", true}, {"notice", n}};
    seconds(ServerNotice::INITIAL_POLL_DELAY + 0.2);
  }
};

TEST(ServerNotice, FirstProbeAfterFifteenSecondsThenEveryTwoMinutesAlsoWhilePaused) {
  NoticeScreen s;
  s.h->tree().set_paused(true);
  // The waits straddle the polls: 14.8 and 15.1 seconds around the first, 134.9 and 135.2 around
  // the second. Small rounding errors in the summed frame times can't move a poll across these
  // marks.
  s.seconds(14.8);
  EXPECT_EQ(s.probe.calls, 0);
  s.seconds(0.3);
  EXPECT_EQ(s.probe.calls, 1);
  s.seconds(119.8);
  EXPECT_EQ(s.probe.calls, 1);
  s.seconds(0.3);
  EXPECT_EQ(s.probe.calls, 2);
}

TEST(ServerNotice, PollIntervalFollowsTheNoticeWithinItsBounds) {
  struct Case {
    Dict seconds;
    double interval;
  };
  // Positive numbers are clamped to between 30 and 1800 seconds. Zero, negative values and text
  // fall back to 120, so 0 does not become 30.
  const Case cases[] = {{10, 30}, {5000, 1800}, {0, 120}, {-4, 120}, {45.5, 45.5}, {"60", 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds.dump());
    EXPECT_DOUBLE_EQ(ServerNotice::poll_interval(Dict{{"poll_seconds", c.seconds}}), c.interval);
    NoticeScreen s;
    s.show(notice("m1", Dict{{"poll_seconds", c.seconds}}));
    // One or two frames have passed since the poll, depending on which frame the summed time
    // reached 15 seconds; the tolerance covers both.
    EXPECT_NEAR(s.overlay->time_to_next_poll(), c.interval - 0.1, 0.15);
  }
  EXPECT_DOUBLE_EQ(ServerNotice::poll_interval(Dict::object()), 120);
}

TEST(ServerNotice, NoProviderRetriesInTwoMinutesAndOneProbeRunsAtATime) {
  {
    NoticeScreen s(false);
    s.seconds(15.2);
    // A missing provider uses up the poll like an answered one, so the countdown restarts at 120
    // instead of retrying on every frame.
    EXPECT_NEAR(s.overlay->time_to_next_poll(), 119.9, 0.15);
  }
  NoticeScreen s;
  s.probe.hold = true;
  s.seconds(15.2);
  EXPECT_TRUE(s.overlay->is_polling());
  // 200 seconds is longer than the 120 second interval, so a second probe would have started if
  // the pending one did not block it.
  s.seconds(200);
  EXPECT_EQ(s.probe.calls, 1) << "the countdown runs on but no second probe starts";
  s.probe.answer = Dict{{"ok", true}, {"notice", notice("m1")}};
  s.probe.release.emit();
  s.h->step();
  EXPECT_FALSE(s.overlay->is_polling());
  EXPECT_TRUE(s.overlay->visible());
}

TEST(ServerNotice, FailedProbeKeepsWhatShowsAndInactiveNoticeHidesNextFrame) {
  NoticeScreen s;
  s.show(notice("m1"));
  ASSERT_TRUE(s.overlay->visible());
  // A failed probe says nothing about the notice, so the one on screen stays. Only a successful
  // answer with an inactive notice takes it down.
  s.probe.answer = Dict{{"ok", false}};
  s.seconds(120.2);
  EXPECT_TRUE(s.overlay->visible());
  s.probe.answer = Dict{{"ok", true}, {"notice", notice("m1", Dict{{"active", false}})}};
  s.seconds(120.1);
  EXPECT_FALSE(s.overlay->visible());
  EXPECT_EQ(s.overlay->shown_signature(), "");
}

TEST(ServerNotice, DismissalsByIdAndForTheSessionWithoutOne) {
  NoticeScreen s;
  s.show(notice("m1"));
  ASSERT_TRUE(s.overlay->popup().dismiss_button().visible());
  EXPECT_FALSE(s.overlay->popup().quit_button().visible());
  EXPECT_EQ(s.overlay->popup().dismiss_button().text(), ServerNotice::DISMISS_LABEL);
  s.overlay->popup().dismissed.emit();
  EXPECT_EQ(s.settings().get_dismissed_notice_id(), "m1");
  s.seconds(120.2);
  EXPECT_FALSE(s.overlay->visible()) << "m1 stays dismissed";
  s.probe.answer = Dict{{"ok", true}, {"notice", notice("m2")}};
  s.seconds(120.2);
  EXPECT_TRUE(s.overlay->visible());
  s.overlay->popup().dismissed.emit();
  // The settings keep one dismissed id, and dismissing m2 replaces m1.
  EXPECT_EQ(s.settings().get_dismissed_notice_id(), "m2");
  // Not dismissible: shown although its id was dismissed, with only quit.
  s.probe.answer = Dict{{"ok", true}, {"notice", notice("m2", Dict{{"dismissible", false}})}};
  s.seconds(120.2);
  EXPECT_TRUE(s.overlay->visible());
  EXPECT_FALSE(s.overlay->popup().dismiss_button().visible());
  EXPECT_TRUE(s.overlay->popup().quit_button().visible());
  // No id: dismissing it keeps it away for the session.
  s.probe.answer = Dict{{"ok", true}, {"notice", notice("")}};
  s.seconds(120.2);
  ASSERT_TRUE(s.overlay->visible());
  s.overlay->popup().dismissed.emit();
  s.h->step(3);
  EXPECT_FALSE(s.overlay->visible());
  s.seconds(120.2);
  // Without an id there is nothing to store in the settings, so this dismissal has to be
  // remembered by the running overlay.
  EXPECT_FALSE(s.overlay->visible()) << "the next probe brings the same notice back no more";
}

TEST(ServerNotice, UpdateRequiredUsesItsOwnTextsAndCannotBeDismissed) {
  NoticeScreen s;
  s.settings().set_dismissed_notice_id("");
  // The notice's own title and body give way to the update texts, but its poll_seconds still
  // counts: 40 seconds, less the frame or so since the poll.
  s.probe.answer = Dict{{"ok", true}, {"update_required", true}, {"notice", notice("m1", Dict{{"poll_seconds", 40}})}};
  s.seconds(15.2);
  ASSERT_TRUE(s.overlay->visible());
  EXPECT_EQ(s.overlay->popup().title_label().text(), tr("ui.update_required.title"));
  EXPECT_EQ(s.overlay->popup().body_label().text(), tr("ui.update_required.body"));
  EXPECT_FALSE(s.overlay->popup().dismiss_button().visible());
  EXPECT_TRUE(s.overlay->popup().quit_button().visible());
  EXPECT_NEAR(s.overlay->time_to_next_poll(), 39.9, 0.15);
  EXPECT_FALSE(s.overlay->is_dismissed(s.overlay->current_notice()));
}

TEST(ServerNotice, TextsResolvedPerLocale) {
  struct Case {
    const char* raw;
    const char* locale;
    const char* text;
  };
  // The cases follow the order of choice: the exact locale, its language (de_AT takes de), another
  // region of that language (pt_PT takes pt_BR even before en), English, then the first usable
  // entry as written. Values that are not text are skipped. Anything that is not a JSON object is
  // shown as trimmed plain text.
  const Case cases[] = {
      {R"({"en":"Hello","de":"Hallo"})", "de_AT", "Hallo"},
      {R"({"en":"Hello","de":"Hallo"})", "fr", "Hello"},
      {R"({"pt_BR":"Olá","pt_PT":"Olá!"})", "pt_PT", "Olá!"},
      {R"({"pt_BR":"Olá","en":"Hi"})", "pt_PT", "Olá"},
      {R"({"fr":"Salut","de":"Hallo"})", "ja", "Salut"},
      {R"({"en":5,"de":"Hallo"})", "ja", "Hallo"},
      {R"({})", "en", ""},
      {"  {not json  ", "en", "{not json"},
      {R"(["en"])", "en", "[\"en\"]"},
      {"  plain text ", "en", "plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerNotice::resolve_text(Dict(c.raw), c.locale), c.text) << c.raw;
  EXPECT_EQ(ServerNotice::resolve_text(Dict(7), "en"), "") << "not text counts as missing";
  NoticeScreen s;
  // A body with no languages and a numeric title both resolve to an empty text, and the built-in
  // maintenance texts take their place.
  s.show(notice("m9", Dict{{"body", "{}"}, {"title", 42}}));
  EXPECT_EQ(s.overlay->popup().body_label().text(), tr("ui.maintenance.default_body"));
  EXPECT_EQ(s.overlay->popup().title_label().text(), tr("ui.maintenance.title"));
}

TEST(ServerNotice, ServerTextsAreShownLiterally) {
  NoticeScreen s;
  // Both texts are real translation keys. With automatic translation on, the labels would show the
  // translated texts instead of what the server sent.
  s.show(notice("m3", Dict{{"title", "ui.quit.label"}, {"body", "ui.update_required.body"}}));
  EXPECT_EQ(s.overlay->popup().title_label().text(), "ui.quit.label");
  EXPECT_FALSE(s.overlay->popup().title_label().auto_translate());
  EXPECT_FALSE(s.overlay->popup().body_label().auto_translate());
}

TEST(ServerNotice, SignatureAndLanguageChangeShowItAgain) {
  const Dict n = notice("m1");
  // The unit separator keeps the fields apart. The literal is split before "Back" and "false"
  // because B and f are hex digits and would be read into the \x1f escape.
  EXPECT_EQ(ServerNotice::signature(n, "de"),
            std::string("de\x1fm1\x1fMaintenance\x1f") + "Back soon\x1ftrue\x1f" + "false");
  NoticeScreen s;
  s.show(Dict{{"active", true}, {"id", "m4"}, {"body", R"({"en":"Hello","de":"Hallo"})"}});
  EXPECT_EQ(s.overlay->popup().body_label().text(), "Hello");
  // One frame after the switch the body is German, far too soon for another probe, so the text is
  // resolved again from the notice already held.
  Translation::instance().set_locale("de");
  s.h->step();
  EXPECT_EQ(s.overlay->popup().body_label().text(), "Hallo");
  // The locale is shared by the whole process, so English is put back for the next tests.
  Translation::instance().set_locale("en");
}

TEST(ServerNotice, HiddenWhileTheEntrySceneShowsItsOwnPopup) {
  NoticeScreen s;
  s.show(notice("m5"));
  ASSERT_TRUE(s.overlay->visible());
  s.blocking = true;
  // A single frame is enough in both directions: the blocking popup hides the notice without
  // dismissing it, and it returns without a new probe.
  s.h->step();
  EXPECT_FALSE(s.overlay->visible());
  s.blocking = false;
  s.h->step();
  EXPECT_TRUE(s.overlay->visible());
}

}  // namespace
}  // namespace kelvari
