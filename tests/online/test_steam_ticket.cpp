// The ticket sign-in against our server and the Steam Web API stand-in, with
// the scripted Steam client; and the Steam client service itself.

#include <cstdlib>
#include <iostream>

#include "game/online/pocketbase_provider.h"
#include "online/auth_fixture.h"
#include "server/pg_cluster.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

class Ticket : public AuthTest {
 protected:
  // What one run leaves behind: its answer, the events it noted and its length on the simulated
  // clock.
  struct Run {
    Dict answer;
    Dict events;
    double seconds = 0;
  };
  Run run_flow() {
    // Each run gets a new flow object, so the events belong to that run alone. They are fetched
    // after the flow has ended and kept in the Run, because the flow itself goes when this
    // returns.
    SteamTicketLogin flow(*steam);
    const double start = now();
    Run out;
    out.answer = finish(flow.run());
    out.seconds = now() - start;
    out.events = flow.diag_events();
    return out;
  }
  static std::vector<std::string> stages(const Dict& events) {
    std::vector<std::string> out;
    for (const Dict& e : events) out.push_back(dict_str(e, "s"));
    return out;
  }
  // Finds the first event of a stage, or null if there is none. The pointer leads into the given
  // list, so the Run must stay alive while it is used.
  static const Dict* event(const Dict& events, const std::string& stage) {
    for (const Dict& e : events)
      if (dict_str(e, "s") == stage) return &e;
    return nullptr;
  }
};

TEST_F(Ticket, OfflineClientSpendsItsThreeSecondsOnTwoAttempts) {
  with_client().online = false;
  // Three tickets that do not arrive are scripted, so a missing third request is due to the time
  // limit and not to a script that ran out.
  sdk->plans.assign(3, FakeTicketPlan{false, true});
  const Run r = run_flow();
  EXPECT_FALSE(dict_bool(r.answer, "ok"));
  ASSERT_EQ(sdk->request_times.size(), 2u) << "no third attempt";
  EXPECT_NEAR(sdk->request_times[1] - sdk->request_times[0], 2.6, 0.05);
  EXPECT_NEAR(r.seconds, 3.0, 0.05);
  EXPECT_EQ(stages(r.events), (std::vector<std::string>{"ticket", "ticket"}));
  // The second attempt begins 2.6 s after the first and is cut at 3.0 s, which leaves a wait of
  // 0.4 s, noted as 400 ms.
  EXPECT_NEAR(static_cast<double>(dict_int(r.events[1], "w")), 400.0, 40.0);
  EXPECT_EQ(dict_int(r.events[0], "r"), -1);
}

TEST_F(Ticket, TicketThatComesLateIsUsedByTheNextAttempt) {
  with_client();
  // 12.3 s is longer than the first wait of 12 s, so the first attempt gives up and is noted as
  // "ticket". The ticket then arrives during the second attempt.
  sdk->plans.push_back(FakeTicketPlan{false, false, 12.3});
  // The second request gets no ticket of its own, so a sign-in that succeeds can only have used
  // the late one.
  sdk->plans.push_back(FakeTicketPlan{false, true});
  const Run r = run_flow();
  EXPECT_TRUE(dict_bool(r.answer, "ok"));
  EXPECT_EQ(dict_str(r.answer, "user_id"), PLAYER_STEAM_ID);
  EXPECT_EQ(stages(r.events), (std::vector<std::string>{"ticket", "ticket_late"}));
  ASSERT_EQ(sdk->cancelled.size(), 2u) << "the used ticket and the one still pending";
}

TEST_F(Ticket, FirstWaitOfTwelveSecondsLeavesTwoForTheVerify) {
  with_client();
  // The ticket arrives just inside the first wait. Of the 14 s in all, 14 - 11.95 = 2.05 s are
  // left for a verify that the server does not answer.
  sdk->plans.push_back(FakeTicketPlan{false, false, 11.95});
  backend.primary().add_rule({"POST", VERIFY_PATH, Fault::SILENT});
  const Run r = run_flow();
  EXPECT_FALSE(dict_bool(r.answer, "ok"));
  EXPECT_NEAR(r.seconds, 14.0, 0.1) << "the verify was cut at the budget's end";
  const Dict* verify = event(r.events, "verify_http");
  ASSERT_NE(verify, nullptr);
  // A transport failure is stored as the negative of its result code, which keeps it apart from an
  // HTTP status such as the 403 in the next test.
  EXPECT_EQ(dict_int(*verify, "r"), -static_cast<int>(HttpResult::TIMED_OUT));
  EXPECT_EQ(sdk->request_times.size(), 1u) << "no budget left for another attempt";
}

TEST_F(Ticket, RefusedVerifyIsRecordedAndRetriedAfterThePause) {
  with_client();
  // The rule covers one request, so the second attempt reaches the real handler and succeeds.
  backend.primary().add_rule({"POST", VERIFY_PATH, Fault::FORCE_STATUS, 1, 403});
  const Run r = run_flow();
  EXPECT_TRUE(dict_bool(r.answer, "ok"));
  const Dict* refused = event(r.events, "verify_http");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(dict_int(*refused, "r"), 403);
  ASSERT_EQ(sdk->request_times.size(), 2u);
  EXPECT_GT(sdk->request_times[1] - sdk->request_times[0], 0.6);
  EXPECT_LT(sdk->request_times[1] - sdk->request_times[0], 1.5);
  // Both tickets are cancelled: the refused one and the one that signed the player in.
  EXPECT_EQ(sdk->cancelled.size(), 2u);
  EXPECT_EQ(steam_api.ticket_checks(), 1) << "the forced refusal never reached Steam";
}

TEST_F(Ticket, VerifyAnswersThatProveNothing) {
  struct Case {
    const char* name;
    std::string body;
    const char* stage;
  };
  // Every body comes with a status of 200, so the content alone must stop the sign-in. A body that
  // is not an object ends at "verify_parse"; an object with a missing or empty field ends at
  // "verify_body".
  const Case cases[] = {
      {"not an object", "[1,2]", "verify_parse"},
      {"no steam id", R"({"token":"t"})", "verify_body"},
      {"an empty steam id", R"({"steam_id":"","token":"t"})", "verify_body"},
      {"an empty token", R"({"steam_id":"76561198000000001","token":""})", "verify_body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_client();
    // The rule of the case before does not run out, so it is cleared before the next body is set.
    backend.primary().clear_rules();
    FaultRule rule{"POST", VERIFY_PATH, Fault::FORCE_STATUS, -1, 200};
    rule.body = c.body;
    backend.primary().add_rule(rule);
    const Run r = run_flow();
    EXPECT_FALSE(dict_bool(r.answer, "ok"));
    EXPECT_EQ(dict_str(r.answer, "token"), "");
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(dict_str(r.events[0], "s"), c.stage);
    // A bad answer is retried like a refusal, up to three attempts in each case.
    EXPECT_EQ(sdk->request_times.size(), 3u);
  }
}

TEST_F(Ticket, FailedRunsSendOneBeaconInTenMinutes) {
  with_client();
  // Three runs of three attempts use nine plans, and in each of them the request fails before
  // there is a ticket. A post to the verify path can therefore only be a beacon and not a real
  // verify.
  sdk->plans.assign(9, FakeTicketPlan{true});
  run_flow();
  run_flow();
  EXPECT_TRUE(pump_until([&] { return requests("POST", VERIFY_PATH) >= 1; }, 5.0));
  // A further second gives a second beacon time to show up if the run had wrongly sent one.
  run_for(1.0);
  EXPECT_EQ(requests("POST", VERIFY_PATH), 1) << "only the first failure's beacon";
  // Moves the clock past the ten minutes, so the next failed run may report again and the count
  // goes from 1 to 2.
  run_for(600.0);
  run_flow();
  EXPECT_TRUE(pump_until([&] { return requests("POST", VERIFY_PATH) == 2; }, 5.0));
  const Dict reports = backend.rows("signin_reports");
  ASSERT_TRUE(reports.is_array());
  ASSERT_FALSE(reports.empty());
  const Dict diag = dict_object(reports[0], "report");
  EXPECT_EQ(dict_int(diag, "on"), 1);
  // The beacon carries the events of one run, one for each of its three attempts.
  EXPECT_EQ(dict_array(diag, "e").size(), 3u);
  EXPECT_EQ(dict_str(dict_array(diag, "e")[0], "s"), "ticket_handle");
}

TEST_F(Ticket, NoPlugInFailsAtOnce) {
  without_client();
  const Run r = run_flow();
  EXPECT_FALSE(dict_bool(r.answer, "ok"));
  // Without the plug-in there is nothing to wait for: no time passes, no retry is made and no
  // beacon is sent.
  EXPECT_LT(r.seconds, 0.01);
  EXPECT_EQ(requests("POST", VERIFY_PATH), 0);
}

TEST_F(Ticket, SignInGivesATokenThatReadsThePlayersRowsOnEveryStore) {
  for (const bool postgres : {false, true}) {
    SCOPED_TRACE(postgres ? "postgresql" : "sqlite");
    std::string database;
    if (postgres) {
      std::string why;
      PgCluster* cluster = PgCluster::shared(why);
      if (!cluster) {
        // A machine without PostgreSQL skips that half, unless the environment variable asks for
        // it; then the missing cluster is a failure. The SQLite run takes place either way.
        if (std::getenv("KELVARI_REQUIRE_POSTGRES")) ADD_FAILURE() << "the PostgreSQL run is required: " << why;
        std::cout << "skipping the PostgreSQL run: " << why << "\n";
        continue;
      }
      // A database made for this run, so rows from other tests cannot change the counts below.
      database = cluster->create_database();
      ASSERT_FALSE(database.empty());
    }
    Backend store([&](server::ServerConfig& c) {
      configure_identity(c);
      if (postgres) {
        c.storage_kind = "postgresql";
        c.postgres = database;
      }
    });
    const std::string base = store.primary().url();
    // All three entries name the same server, so the sign-in stays on this store whichever one is
    // chosen.
    BackendEndpoint::reset_for_tests({base, base, base}, 0.3, 1.0);
    with_client();
    start_auth();
    ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
    EXPECT_EQ(auth->get_user_id(), PLAYER_STEAM_ID);
    EXPECT_EQ(auth->get_provider(), AuthProvider::STEAM);
    EXPECT_EQ(sdk->identities, std::vector<std::string>{"fzsrizjibmkckeh"});

    // The token writes and reads this player's rows, and only his.
    HttpRequest write;
    write.method = HttpMethod::POST;
    write.url = base + "/api/collections/saves/records";
    write.headers = {"Content-Type: application/json", "Authorization: Bearer " + auth->get_pb_token()};
    write.body = to_json(Dict{{"user_id", PLAYER_STEAM_ID}, {"run_data", Dict::object()}});
    EXPECT_EQ(finish(http.fetch(write)).status, 200);
    // The same token and the same form of request, but with another player's id in the row: the
    // server has to refuse it.
    write.body = to_json(Dict{{"user_id", OTHER_STEAM_ID}, {"run_data", Dict::object()}});
    EXPECT_NE(finish(http.fetch(write)).status, 200);
    HttpRequest read;
    read.url = base + "/api/collections/saves/records";
    read.headers = {"Authorization: Bearer " + auth->get_pb_token()};
    const HttpResponse rows = finish(http.fetch(read));
    Dict body;
    ASSERT_TRUE(parse_json(rows.body, body));
    // One row is listed, the one the first write made; the refused write has added nothing that
    // this player can see.
    ASSERT_EQ(dict_array(body, "items").size(), 1u);
    EXPECT_EQ(dict_str(dict_array(body, "items")[0], "user_id"), PLAYER_STEAM_ID);
  }
}

TEST_F(Ticket, PersonaComesFromTheStandInThroughOurServer) {
  // The spaces around the name are there to be trimmed on its way through the server and the
  // provider, while those inside it must stay.
  steam_api.set_persona(PLAYER_STEAM_ID, "  Kel the Bold ");
  with_client();
  start_auth();
  ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  PocketbaseSettings settings;
  settings.http = &http;
  settings.os = os;
  settings.auth = auth.get();
  settings.secret_file = dir / "install_secret";
  PocketbaseProvider provider(settings);
  EXPECT_EQ(finish(provider.fetch_steam_persona()), "Kel the Bold");
}

// --- The Steam client service ---

class Field : public GamepadTextField {
 public:
  bool visible = true;
  // The fractions show how the numbers become whole: they are cut and not rounded, so 10.7 must
  // arrive as 10 and 300.9 as 300.
  Rect2 rect{10.7, 20.2, 300.9, 40.5};
  bool is_visible() const override { return visible; }
  Rect2 window_rect() const override { return rect; }
};

TEST_F(AuthTest, SteamManagerAnswers) {
  struct Case {
    const char* name;
    bool plugin;
    bool init_ok;
    std::string deck_env;
    // These three are what the client and the game report; the three below them are what the
    // manager must conclude.
    bool deck, big_picture, controller;
    bool running, is_deck, wants_keyboard;
    std::string language;
  };
  // The rows spell out one rule: the keyboard is wanted if Steam is running and the machine is a
  // Deck, or if Big Picture and a controller come together. Without the plug-in a Deck is still
  // recognised by its environment variable, but there is no keyboard to open.
  const Case cases[] = {
      {"no plug-in", false, true, "", false, false, true, false, false, false, ""},
      {"no plug-in on a Deck", false, true, "1", false, false, true, false, true, false, ""},
      {"the client would not start", true, false, "", false, true, true, false, false, false, ""},
      {"desktop with the mouse", true, true, "", false, true, false, true, false, false, "english"},
      {"Big Picture with a pad", true, true, "", false, true, true, true, false, true, "english"},
      {"desktop with a pad, no Big Picture", true, true, "", false, false, true, true, false, false, "english"},
      {"the Deck", true, true, "", true, false, false, true, true, true, "english"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The os object is shared by the cases, so the variable set for one must not reach the next.
    os->env.clear();
    if (!c.deck_env.empty()) os->env["SteamDeck"] = c.deck_env;
    FakeSteamSdk fake;
    fake.init_succeeds = c.init_ok;
    fake.deck = c.deck;
    fake.big_picture = c.big_picture;
    NullSteamSdk none;
    SteamManagerSettings settings;
    settings.sdk = c.plugin ? static_cast<SteamSdk*>(&fake) : &none;
    settings.os = os;
    const bool controller = c.controller;
    settings.is_using_controller = [controller] { return controller; };
    SteamManager manager(settings);
    EXPECT_EQ(manager.is_steam_running, c.running);
    EXPECT_EQ(manager.is_steam_deck, c.is_deck);
    EXPECT_EQ(manager.steam_id, c.running ? fake.steam_id : 0u);
    EXPECT_EQ(manager.is_steam_online(), c.running);
    EXPECT_EQ(manager.wants_gamepad_keyboard(), c.wants_keyboard);
    EXPECT_EQ(manager.get_game_language(), c.language);
    Field field;
    EXPECT_EQ(manager.show_gamepad_keyboard(field), c.wants_keyboard);
    // The same field, now hidden, is refused even where the keyboard is wanted. The count of one
    // call below shows that this second try did not reach the SDK.
    field.visible = false;
    EXPECT_FALSE(manager.show_gamepad_keyboard(field)) << "a hidden field never opens it";
    if (c.wants_keyboard) {
      ASSERT_EQ(fake.keyboard_calls.size(), 1u);
      const FakeKeyboardCall& k = fake.keyboard_calls[0];
      EXPECT_EQ(std::vector<int>({k.mode, k.x, k.y, k.width, k.height}), std::vector<int>({0, 10, 20, 300, 40}));
    } else {
      EXPECT_TRUE(fake.keyboard_calls.empty());
    }
    EXPECT_EQ(fake.input_inits, c.running ? 1 : 0);
  }
}

TEST_F(AuthTest, SteamManagerPumpsCallbacksAndRelaysTheKeyboard) {
  FakeSteamSdk fake;
  fake.deck = true;
  SteamManagerSettings settings;
  settings.sdk = &fake;
  settings.os = os;
  SteamManager manager(settings);
  int dismissed = 0;
  connections += manager.gamepad_keyboard_dismissed.connect([&] { ++dismissed; });
  run_for(0.5);
  // Half a second at 60 frames a second is 30 frames, with one frame of slack.
  EXPECT_NEAR(fake.callback_pumps, 30, 1) << "once a frame";

  auto field = std::make_shared<Field>();
  manager.field_focused(field);
  EXPECT_TRUE(fake.keyboard_calls.empty()) << "a focus opens it at the end of the frame";
  step();
  EXPECT_EQ(fake.keyboard_calls.size(), 1u);
  manager.field_focused(field);
  // The focus is handled only at the end of the frame. The field is gone by then, so the manager
  // must not have kept it alive or use it.
  field.reset();
  step();
  EXPECT_EQ(fake.keyboard_calls.size(), 1u) << "a field freed before the frame's end is skipped";
  Field shown;
  // Unlike a focus, a confirm press opens the keyboard at once, and the result tells the caller
  // whether the press was used.
  EXPECT_TRUE(manager.field_confirm_pressed(shown)) << "the confirm press is used up";
  fake.keyboard_opens = false;
  // If the keyboard does not open, the press is not used up and stays available to the field.
  EXPECT_FALSE(manager.field_confirm_pressed(shown));
  fake.dismiss_keyboard();
  step();
  EXPECT_EQ(dismissed, 1);

  // An older plug-in without the optional calls.
  FakeSteamSdk old;
  // With the optional calls gone the manager cannot ask whether this is a Deck, so the answer is
  // no although the fake is set to be one. Steam itself still counts as running, and everything
  // that rests on those calls falls back to false, empty or not done.
  old.optional_ops.clear();
  old.deck = true;
  settings.sdk = &old;
  SteamManager plain(settings);
  EXPECT_TRUE(plain.is_steam_running);
  EXPECT_FALSE(plain.is_steam_deck);
  EXPECT_FALSE(plain.is_steam_online());
  EXPECT_FALSE(plain.wants_gamepad_keyboard());
  EXPECT_EQ(plain.get_game_language(), "");
  EXPECT_EQ(old.input_inits, 0);
}

}  // namespace
