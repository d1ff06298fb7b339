// The profile manager's start-up load, re-reads, snapshot and new-run claim
// against our server through the fault proxy, with the real cloud provider
// and run manager.

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/online/fake_steam_sdk.h"
#include "game/online/steam_manager.h"
#include "game/profile/user_manager.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/storage/account_storage.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* PROFILES = "/api/collections/player_profiles/records";
constexpr const char* PERSONA = "/api/steam/persona";

// Bundles of every set are on disk, or of none.
class StubCache : public OpponentBundles {
 public:
  // The set id asked for is ignored, so this one flag decides for whatever set a claim names
  // whether it counts as playable offline.
  bool bundles = true;
  void warm(const std::vector<std::string>&) override {}
  std::vector<std::string> refresh_stale(const std::vector<std::string>&, const void*) override { return {}; }
  std::vector<std::string> run_names_for(const RunData&, int) const override { return {}; }
  std::vector<std::string> boot_names_for(const std::string&, int) const override { return {}; }
  bool has_bundles_for(const std::string&) const override { return bundles; }
  void drain() override {}
};

// Wires the real user manager, run manager and cloud provider around the stubbed bundle cache. The
// raw pointers below only borrow: the service container holds the objects, and each test starts
// from a profile that has not been loaded yet, so it calls initialize_user itself when it needs
// one.
class ProfileSessionTest : public OnlineTest, public OnEveryStore {
 protected:
  ProfileSessionTest() : OnlineTest(database_for_param()) {}

  void SetUp() override {
    // The skip returns before a service is created, so the pointers stay null. GoogleTest then
    // leaves out the test body but still runs TearDown, which therefore disconnects a
    // default-constructed Connection.
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    services().create<GameDatabase>(content_dir());
    cache = static_cast<StubCache*>(&services().provide<OpponentBundles>(std::make_unique<StubCache>()));
    um = static_cast<UserManager*>(&services().provide<UserServices>(std::make_unique<UserManager>()));
    RunManagerOptions options;
    // The build kind is ignored, so the run manager gets the fixture's provider whatever it asks
    // for. The static_cast two lines down depends on that: another provider type here would make
    // the cast undefined behaviour.
    options.make_provider = [this](BuildKind) -> std::unique_ptr<DataProvider> { return make_provider(); };
    rm = &services().create<RunManager>(std::move(options));
    cloud = static_cast<online::PocketbaseProvider*>(&rm->data_provider());
    refresh_failures = services().get<SignalBus>().profile_refresh_failed.connect([this] { ++failed_signals; });
  }
  // The connected lambda captures this fixture and writes its counter, so the connection must end
  // before the fixture does.
  void TearDown() override { refresh_failures.disconnect(); }

  // Checks that the REAL clock moved by at least the time asked for, because the staleness test
  // works to the second. The small tolerance absorbs floating-point rounding in the summed frames.
  void advance_game_clock(double seconds) {
    const double until = Scheduler::main().time(Clock::REAL) + seconds;
    run_for(seconds);
    ASSERT_GE(Scheduler::main().time(Clock::REAL), until - 1e-6);
  }

  // Works in two steps: a default profile saved through a provider of its own creates the player's
  // row, then an admin PATCH replaces user_data with the wanted profile. The separate provider
  // keeps this write out of the state of `cloud`. Call it before initialize_user, or the start-up
  // load finds no row and treats the player as new.
  void seed_server_profile(const UserData& profile) {
    auto writer = make_provider();
    writer->save_user(UserData::create_new().to_dictionary());
    finish(writer->wait_for_profile_flush());
    const Dict rows = backend.rows("player_profiles");
    ASSERT_EQ(rows.size(), 1u);
    const BenchReply r = backend.admin("PATCH", std::string(PROFILES) + "/" + dict_str(rows[0], "id"),
                                       Dict{{"user_data", profile.to_dictionary()}});
    ASSERT_EQ(r.status, 200);
  }
  Dict rows() { return backend.rows("player_profiles"); }
  // Counts requests that reached the proxy, creates and updates together, whether or not they
  // succeeded. Seeding can add to the count, so a test that seeds compares against a number taken
  // earlier instead of zero.
  int profile_writes() {
    return backend.primary().requests("POST", PROFILES) + backend.primary().requests("PATCH", PROFILES);
  }
  static void write_json(const std::filesystem::path& file, const Dict& value) {
    ASSERT_TRUE(write_file_atomic(file, to_json(value)));
  }

  StubCache* cache = nullptr;
  UserManager* um = nullptr;
  RunManager* rm = nullptr;
  online::PocketbaseProvider* cloud = nullptr;
  Connection refresh_failures;
  int failed_signals = 0;
};

KELVARI_ONLINE_ON_EVERY_STORE(ProfileSessionTest);

// --- Start-up. ---

TEST_P(ProfileSessionTest, NewPlayerIsSeededOnTheServerWithMigrationsAndASnapshot) {
  EXPECT_TRUE(finish(um->initialize_user()));
  EXPECT_TRUE(um->is_profile_authoritative());
  // A true result from initialize_user does not mean the new row has landed; the write is queued
  // in the provider, so the flush comes before the table is read.
  finish(cloud->wait_for_profile_flush());
  ASSERT_EQ(rows().size(), 1u) << "the new player's row is created";
  // The flags are read from the server's row and not from um->data(), which shows that they were
  // saved and not merely set in memory.
  const UserData stored = UserData::from_dictionary(dict_object(rows()[0], "user_data"));
  for (std::string_view flag : {UserManager::FRESHNESS_MIGRATION_FLAG, UserManager::LEVEL_4_MIGRATION_FLAG,
                                UserManager::SHINY_REVEAL_MIGRATION_FLAG})
    EXPECT_TRUE(UserData::flag_set(stored.tutorial_flags, flag)) << flag;
  Dict snapshot;
  ASSERT_TRUE(read_json_file(UserManager::snapshot_path(), snapshot));
  EXPECT_EQ(dict_str(snapshot, UserManager::SNAPSHOT_OWNER_KEY), auth->user_id);
  EXPECT_EQ(UserManager::snapshot_path().parent_path(), AccountStorage::account_dir(auth->user_id));
}

TEST_P(ProfileSessionTest, StoredProfileIsAdopted) {
  UserData stored = UserData::create_new();
  stored.display_name = "Wren";
  stored.games_played = 4;
  seed_server_profile(stored);
  EXPECT_TRUE(finish(um->initialize_user()));
  EXPECT_EQ(um->data().display_name, "Wren");
  EXPECT_EQ(um->data().games_played, 4);
  EXPECT_FALSE(um->is_profile_snapshot_stale()) << "confirmed just now";
}

TEST_P(ProfileSessionTest, UnreachableProfileKeepsMemoryAndSavesNothing) {
  LogCapture log;
  // The count of -1 keeps the rule in force for every matching request until clear_rules. A 503
  // must not be taken for "no row yet": seeding a new profile on a failed read could replace the
  // player's real one.
  backend.primary().add_rule({"GET", PROFILES, Fault::FORCE_STATUS, -1, 503});
  um->data().display_name = "Kept";
  EXPECT_FALSE(finish(um->initialize_user()));
  EXPECT_EQ(um->data().display_name, "Kept");
  EXPECT_FALSE(um->is_profile_authoritative());
  // An explicit save while the profile is not authoritative must send nothing, since memory was
  // never confirmed against the server.
  um->save_user();
  finish(cloud->wait_for_profile_flush());
  EXPECT_EQ(profile_writes(), 0);
  EXPECT_FALSE(um->has_profile_snapshot());
  EXPECT_EQ(log.count("UserManager: profile load failed; keeping in-memory profile, not seeding/saving."), 1u);
}

// An operator starts a new season: the profile read at start-up is the one the
// server reset, and the recap of the ended season is there to show.
TEST_P(ProfileSessionTest, SeasonStartedByAnAdminResetsTheProfileWithARecap) {
  UserData stored = UserData::create_new();
  stored.ranked_mmr = 1600;
  stored.rank_tier = "gold";
  stored.rank_sub = 3;
  stored.rank_stars = 2;
  stored.season_number = 1;
  seed_server_profile(stored);
  ASSERT_EQ(backend.admin("POST", "/api/collections/seasons/records", Dict{{"number", 2}, {"status", "active"}}).status,
            200);
  EXPECT_TRUE(finish(um->initialize_user()));
  // The row is read after the load, so it already holds the reset. The expected rank and rating
  // come from it, which leaves the reset formula to the server; the test itself only fixes that
  // 1600 must drop and that season 1 is remembered as gold.
  const UserData server = UserData::from_dictionary(dict_object(rows()[0], "user_data"));
  EXPECT_EQ(server.season_number, 2);
  EXPECT_EQ(um->data().season_number, server.season_number);
  EXPECT_EQ(um->data().rank_tier, server.rank_tier);
  EXPECT_EQ(um->data().rank_sub, server.rank_sub);
  EXPECT_EQ(um->data().ranked_mmr, server.ranked_mmr);
  EXPECT_LT(um->data().ranked_mmr, 1600);
  EXPECT_EQ(dict_str(um->data().season_tier_history, "1"), "gold");
  EXPECT_FALSE(um->last_season_recap.empty()) << "the recap of the ended season waits for the title";
}

TEST_P(ProfileSessionTest, SteamPlayerWithoutANameTakesThePersona) {
  auth->steam = true;
  seed_server_profile(UserData::create_new());
  backend.primary().add_rule({"POST", PERSONA, Fault::FORCE_STATUS, 1, 200, 0, 0, "", "",
                              R"({"persona_name":"Wren\u0007 of the Marsh Hollow Lanes"})"});
  EXPECT_TRUE(finish(um->initialize_user()));
  EXPECT_EQ(um->data().display_name, "Wren of the Marsh Hollow") << "control characters out, 24 characters kept";
  finish(cloud->wait_for_profile_flush());
  EXPECT_EQ(UserData::from_dictionary(dict_object(rows()[0], "user_data")).display_name, um->data().display_name);
}

TEST_P(ProfileSessionTest, RunningSteamClientNamesThePlayerWithoutAsking) {
  struct Case {
    const char* name;
    std::string persona;  // of the running client; "" for none
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"the client's name replaces the stored one", "Deck Hand", "Old Name", "Deck Hand"},
      {"a stored name stays without a client name", "", "Kept", "Kept"},
  };
  auth->steam = true;
  online::FakeSteamSdk sdk;
  online::SteamManagerSettings settings;
  settings.sdk = &sdk;
  services().create<online::SteamManager>(settings);
  UserData stored = UserData::create_new();
  seed_server_profile(stored);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk.persona = c.persona;
    // Each case starts from a fresh authoritative profile whose name is then saved to the server,
    // so initialize_user really reads c.stored back and the name left by the previous case cannot
    // decide the result.
    um->adopt_profile(UserData::create_new(), true);
    um->data().display_name = c.stored;
    um->save_user();
    finish(cloud->wait_for_profile_flush());
    ASSERT_TRUE(finish(um->initialize_user()));
    EXPECT_EQ(um->data().display_name, c.expected);
    EXPECT_EQ(backend.primary().requests("POST", PERSONA), 0) << "nothing to ask the server";
  }
}

// A start-up load that outlives the account it began for must leave the next
// account's empty profile alone, whichever wait it was in.
TEST_P(ProfileSessionTest, StartUpUnderAnIdentityChangeAdoptsNothing) {
  // A Steam player with an empty stored name makes the load wait twice, first for the profile and
  // then for the persona. The 6 games played would show up below if the old account's profile were
  // adopted.
  auth->steam = true;
  UserData stored = UserData::create_new();
  stored.games_played = 6;
  seed_server_profile(stored);
  struct Case {
    const char* name;
    FaultRule delayed;
  };
  const Case cases[] = {
      {"while the profile is read", {"GET", PROFILES, Fault::DELAY_FIRST_BYTE, 1, 0, 500}},
      {"while the persona is asked",
       {"POST", PERSONA, Fault::FORCE_STATUS, 1, 200, 500, 0, "", "", R"({"persona_name":"Wren"})"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.primary().clear_rules();
    backend.primary().add_rule(c.delayed);
    auth->user_id = "player-1";
    // The previous round switched accounts and may have left files behind, so both the user id and
    // the account folders are put back before the next load.
    std::filesystem::remove_all(user_data_dir() / std::string(AccountStorage::ACCOUNTS_DIR));
    const int before = backend.primary().requests(c.delayed.method, c.delayed.path_prefix);
    Task<bool> start = um->initialize_user();
    // Waiting until the proxy has counted the delayed request places the account change inside
    // that very wait. The 500 ms delay keeps the answer back while the identity is switched.
    ASSERT_TRUE(
        pump_until([&] { return backend.primary().requests(c.delayed.method, c.delayed.path_prefix) > before; }));
    const std::string next = "player-next-" + std::to_string(++n);
    // The new id is in place and the provider's identity is reset before the signal goes out, so
    // listeners that react to it already see the next account.
    auth->user_id = next;
    cloud->reset_identity();
    auth->session_identity_changed.emit();
    EXPECT_FALSE(finish(std::move(start)));
    EXPECT_FALSE(um->is_profile_authoritative());
    EXPECT_EQ(um->data().games_played, 0);
    EXPECT_EQ(um->data().display_name, "");
    // A snapshot here would be the old account's profile stored in the next account's folder.
    EXPECT_FALSE(std::filesystem::exists(AccountStorage::account_dir(next) / UserManager::SNAPSHOT_NAME));
  }
}

// --- The snapshot. ---

TEST_P(ProfileSessionTest, SnapshotIsAdoptedOnlyByItsOwner) {
  struct Case {
    const char* name;
    std::string owner;
    bool in_account_folder;
    bool adopted;
  };
  const Case cases[] = {
      {"another account's, in this account's folder", "someone-else", true, false},
      {"another account's, left at the shared root", "someone-else", false, false},
      {"ownerless, left at the shared root", "", false, true},
      {"this account's", "player-1", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both possible places are emptied, otherwise a file from an earlier case could be the one
    // that gets loaded.
    std::filesystem::remove_all(AccountStorage::account_dir(auth->user_id));
    std::filesystem::remove(AccountStorage::legacy_path(UserManager::SNAPSHOT_NAME));
    UserData written = UserData::create_new();
    written.display_name = "Snap";
    Dict form = written.to_dictionary();
    form[std::string(UserManager::SNAPSHOT_OWNER_KEY)] = c.owner;
    write_json(c.in_account_folder ? AccountStorage::account_dir(auth->user_id) / UserManager::SNAPSHOT_NAME
                                   : AccountStorage::legacy_path(UserManager::SNAPSHOT_NAME),
               form);
    // Empties the profile in memory, so the "Snap" adopted by one case cannot pass for a load in
    // the next, and a refused snapshot shows an empty name.
    um->on_session_identity_changed();
    EXPECT_EQ(um->load_profile_snapshot(), c.adopted);
    EXPECT_EQ(um->data().display_name, c.adopted ? "Snap" : "");
    // Even the owner's snapshot is provisional: loading it never makes the profile authoritative.
    EXPECT_FALSE(um->is_profile_authoritative());
  }
}

TEST_P(ProfileSessionTest, SnapshotGoesStaleFiveMinutesAfterAReRead) {
  seed_server_profile(UserData::create_new());
  ASSERT_TRUE(finish(um->initialize_user()));
  ASSERT_TRUE(finish(um->refresh_profile_for_resume()));
  // The limit is 300 seconds and includes its end: at 299 the profile is still fresh, and one
  // second more makes it stale.
  advance_game_clock(299.0);
  EXPECT_FALSE(um->is_profile_snapshot_stale());
  advance_game_clock(1.0);
  EXPECT_TRUE(um->is_profile_snapshot_stale());

  // Loading the snapshot turns the confirmed profile back into a provisional one, so twice the
  // limit may pass without it counting as stale.
  ASSERT_TRUE(um->load_profile_snapshot());
  advance_game_clock(600.0);
  EXPECT_FALSE(um->is_profile_snapshot_stale()) << "a provisional profile is never stale";
}

TEST_P(ProfileSessionTest, FailedReReadKeepsSavesRefusedThroughAStartUpLoad) {
  seed_server_profile(UserData::create_new());
  ASSERT_TRUE(finish(um->initialize_user()));
  finish(cloud->wait_for_profile_flush());
  backend.primary().add_rule({"GET", PROFILES, Fault::FORCE_STATUS, -1, 503});
  // The claim's re-read announces its failure through profile_refresh_failed, while the resume
  // re-read below fails without the signal, so the count stays at 1.
  EXPECT_FALSE(finish(um->refresh_profile_for_claim()));
  EXPECT_TRUE(um->is_profile_refresh_stale());
  EXPECT_EQ(failed_signals, 1);
  EXPECT_FALSE(finish(um->refresh_profile_for_resume()));
  EXPECT_EQ(failed_signals, 1) << "the resume gate's re-read fails quietly";

  backend.primary().clear_rules();
  // The start-up load succeeds, yet the stale mark from the failed re-read outlives it. Saves stay
  // refused until a re-read itself succeeds, as the resume call further down does.
  ASSERT_TRUE(finish(um->initialize_user()));
  EXPECT_TRUE(um->is_profile_refresh_stale());
  const int writes = profile_writes();
  um->data().display_name = "Later";
  um->save_user();
  finish(cloud->wait_for_profile_flush());
  EXPECT_EQ(profile_writes(), writes) << "refused while stale";

  ASSERT_TRUE(finish(um->refresh_profile_for_resume()));
  EXPECT_FALSE(um->is_profile_refresh_stale());
  // set_display_name saves on its own, which accounts for the single extra write.
  um->set_display_name("Later");
  finish(cloud->wait_for_profile_flush());
  EXPECT_EQ(profile_writes(), writes + 1);
}

// --- The claim of a new run. ---

TEST_P(ProfileSessionTest, FailedClaimStartsOfflineWhenTheSetIsPlayableOffline) {
  struct Case {
    bool bundles;
    bool claimed;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.bundles);
    backend.primary().clear_rules();
    // The first case leaves the session offline, so each round goes online again, and the signal
    // count is zeroed with it.
    rm->begin_online_session();
    cache->bundles = c.bundles;
    failed_signals = 0;
    backend.primary().add_rule({"GET", PROFILES, Fault::FORCE_STATUS, -1, 503});
    // With bundles the claim succeeds by taking the session offline, and no failure is signalled.
    // Without them it returns false, the session stays online and the signal fires once.
    EXPECT_EQ(finish(um->claim_profile_for_new_run("starter")), c.claimed);
    EXPECT_EQ(rm->session_online(), !c.claimed);
    EXPECT_EQ(rm->offline_from_failed_claim(), c.claimed);
    EXPECT_EQ(failed_signals, c.claimed ? 0 : 1);
  }
}

TEST_P(ProfileSessionTest, OfflineAfterAFailedClaimGoesBackOnlineWhenTheServerAnswers) {
  seed_server_profile(UserData::create_new());
  backend.primary().add_rule({"GET", PROFILES, Fault::FORCE_STATUS, -1, 503});
  ASSERT_TRUE(finish(um->claim_profile_for_new_run("starter")));
  ASSERT_FALSE(rm->session_online());

  backend.primary().clear_rules();
  // The same call that went offline now reaches the server, and it both restores the online
  // session and confirms the profile.
  EXPECT_TRUE(finish(um->claim_profile_for_new_run("starter")));
  EXPECT_TRUE(rm->session_online());
  EXPECT_TRUE(um->is_profile_authoritative());
}

// --- Master standing. ---

// The profile asks our server for the master place and board; the board is
// asked once within a minute, again once the rating moved, and a player out
// of master has no place.
TEST_P(ProfileSessionTest, MasterStandingComesFromTheServerAndIsReusedForAMinute) {
  UserData master = UserData::create_new();
  master.games_played = 40;
  master.rank_tier = "master";
  master.ranked_mmr = 2000;
  seed_server_profile(master);
  ASSERT_TRUE(finish(um->initialize_user()));
  ASSERT_EQ(um->data().rank_tier, "master");

  // The place is returned and also stored in the profile, where 0 stands for no place.
  EXPECT_EQ(finish(um->refresh_master_rank()), 1) << "the only master stands first";
  EXPECT_EQ(um->data().master_leaderboard_position, 1);
  auto board_asks = [&] { return backend.primary().requests("GET", "/api/leaderboard/master"); };
  const Dict view = finish(um->fetch_master_leaderboard_view());
  EXPECT_FALSE(view.empty()) << to_json(view);
  EXPECT_EQ(board_asks(), 1);
  EXPECT_EQ(finish(um->fetch_master_leaderboard_view()), view);
  EXPECT_EQ(board_asks(), 1) << "asked once within the minute";

  // Only the rating in memory changes and no time is let pass, so the second request comes from
  // the rating and not from the minute running out.
  um->data().ranked_mmr = 2040;  // as a settlement moves it
  (void)finish(um->fetch_master_leaderboard_view());
  EXPECT_EQ(board_asks(), 2) << "asked again once the rating moved";

  // Out of master the board view is empty without a request, which is why the count stays at 2.
  um->data().rank_tier = "diamond";
  EXPECT_EQ(finish(um->refresh_master_rank()), 0);
  EXPECT_EQ(um->data().master_leaderboard_position, 0);
  EXPECT_TRUE(finish(um->fetch_master_leaderboard_view()).empty());
  EXPECT_EQ(board_asks(), 2);
}

}  // namespace
}  // namespace kelvari::testkit
