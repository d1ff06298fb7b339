// The title's start-up against our server: the configuration record's
// maintenance, message and minimum client version as the test sets them,
// and the fault proxy cutting the backend, with and without a profile
// snapshot on the device. The real session, profile and run managers and the
// cloud provider run on a host in this process.

#include <gtest/gtest.h>

#include "app/host.h"
#include "engine/core/translation.h"
#include "game/online/pocketbase_provider.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/run/run_manager.h"
#include "play/play_kit.h"

namespace kelvari {
namespace {

using testkit::PlayResult;
using testkit::PlayWorld;

// Every row gets a fresh PlayWorld and a two-step script: wait for the title screen, then for the
// node that row should end on. The title is read while the host still runs and compared after the
// run. An empty expected title stands for the menu: no popup, no quit button, and the title
// waiting for input.
TEST(TitleAgainstOurServer, ConfigurationAndACutBackend) {
  const std::string version = online::PocketbaseSettings::CLIENT_VERSION_SETTING;
  ASSERT_FALSE(version.empty()) << "the build names its version";
  struct Case {
    const char* name;
    Dict setup;
    // Expected: the popup's title and body ("" for the menu), retry offered, online.
    std::string title;
    std::string body;
    bool retry;
    bool online;
  };
  const Dict session{{"session", "play-1"}};
  // Starts from a copy of the signed-in session and lays the extra fields over it, a repeated key
  // replacing the first value. So the first-start row still has a session; what it lacks is the
  // snapshot.
  auto with = [&](Dict extra) {
    Dict d = session;
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
  };
  // Must come before the table: tr() in the maintenance row runs while the table is built, and its
  // result is stored as a plain string. The other popup rows expect the label to hold the key
  // itself. The server's message is expected without its outer spaces but with its [b] tags.
  Translation::instance().load();
  const std::vector<Case> cases = {
      {"all well", session, "", "", false, true},
      {"maintenance with the server's message",
       with(Dict{{"server_config", Dict{{"maintenance", true}, {"message", "  Shops restock at [b]five[/b].  "}}}}),
       tr("ui.maintenance.title"), "Shops restock at [b]five[/b].", true, true},
      {"maintenance without a message", with(Dict{{"server_config", Dict{{"maintenance", true}, {"message", ""}}}}),
       "ui.maintenance.title", "ui.maintenance.default_body", true, true},
      {"a client below the server's minimum", with(Dict{{"server_config", Dict{{"min_client_version", "99.0.0"}}}}),
       "ui.update_required.title", "ui.update_required.body", false, true},
      {"a client at the minimum", with(Dict{{"server_config", Dict{{"min_client_version", version}}}}), "", "", false,
       true},
      {"backend cut, a snapshot on the device",
       with(Dict{{"backend", "cut"}, {"snapshot", true}, {"bundles", Dict::array({"starter"})}}), "", "", false, false},
      {"backend cut, a first start", with(Dict{{"backend", "cut"}}), "ui.error.cannot_connect.title",
       "ui.error.cannot_connect.body", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayWorld world;
    std::string error;
    // The node waited for follows the expected outcome, so a row that ends on the wrong one fails
    // as a script that did not pass, before any text is compared.
    const Dict wait_for = c.title.empty() ? Dict{{"wait_node", "PressAnyKey"}, {"timeout", 25}}
                                          : Dict{{"wait_node", "TitlePopup"}, {"timeout", 25}};
    std::optional<PlayScript> script =
        PlayScript::parse(Dict{{"name", "title_against_our_server"},
                               {"setup", c.setup},
                               {"steps", Dict::array({Dict{{"wait_screen", "title"}, {"timeout", 20}}, wait_for})}},
                          &error);
    ASSERT_TRUE(script) << error;
    std::string shown_title, shown_body;
    bool retry = false, quit = false, online = false, menu_waiting = false;
    // Copies plain values out, because the host and its title state are gone once run_in_process
    // returns. A failed ASSERT in here leaves only the lambda; the locals then keep their
    // defaults.
    world.on_finished = [&](Host& host) {
      auto* title = dynamic_cast<TitleState*>(host.entry_scene()->current_state());
      ASSERT_TRUE(title);
      if (title->blocking_popup().is_active()) {
        shown_title = title->blocking_popup().title_label().text();
        shown_body = title->blocking_popup().body_label().text();
        retry = title->blocking_popup().dismiss_button().visible();
        quit = title->blocking_popup().quit_button().visible();
      }
      menu_waiting = title->waiting_for_any_input();
      online = RunManager::get().session_online();
    };
    const PlayResult r = world.run_in_process(*script, PlayInput::MOUSE);
    ASSERT_TRUE(r.passed) << r.failure;
    EXPECT_EQ(shown_title, c.title);
    EXPECT_EQ(shown_body, c.body);
    EXPECT_EQ(retry, c.retry);
    // Quit comes with every popup, while retry is missing from the update popup, where trying
    // again with the same client cannot help.
    EXPECT_EQ(quit, !c.title.empty());
    EXPECT_EQ(menu_waiting, c.title.empty());
    EXPECT_EQ(online, c.online);
    // Both are reached through process-wide accessors and outlive the world, so they are cleared
    // before the next row builds its own host.
    services().reset();
    Scheduler::main().reset();
  }
}

}  // namespace
}  // namespace kelvari
