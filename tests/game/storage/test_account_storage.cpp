// Per-account folders and the local run save on them: account keys, the
// adoption of single-account files, the owner rules of reads and the legacy
// copies a clear removes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/run/run_data.h"
#include "game/services/user_services.h"
#include "game/storage/account_storage.h"
#include "game/storage/local_save_store.h"

namespace kelvari {
namespace {

// An empty id means nobody is signed in. The id is a plain field, so a test can change accounts
// midway without replacing the service.
class SignedIn : public AuthServices {
 public:
  std::string user_id;
  bool is_recovery_needed() const override { return false; }
  bool is_logged_in() const override { return !user_id.empty(); }
  std::string get_user_id() const override { return user_id; }
};

struct KeyCase {
  const char* name;
  const char* user_id;
  const char* key;
};

class AccountKeys : public ::testing::TestWithParam<KeyCase> {};

// A key is the id with unsafe characters replaced, cut to 48 characters, then a dash and a digest
// of eight hex digits. The cleaned part alone can collide: "a:b" and "a;b" both become "a_b", and
// only the digests d8160c9b and 45d17989 keep their folders apart. The expected keys are written
// out because a changed key would cut players off from their existing folders.
TEST_P(AccountKeys, AreTheIdMadeSafeAndItsDigest) {
  EXPECT_EQ(AccountStorage::dir_key(GetParam().user_id), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(AccountStorage, AccountKeys,
                         ::testing::Values(KeyCase{"ColonBecomesUnderscore", "steam:76561198000000001",
                                                   "steam_76561198000000001-722e318d"},
                                           KeyCase{"SixtyCharactersKeepFortyEight",
                                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-cc7ed669"},
                                           KeyCase{"ReplacedColon", "a:b", "a_b-d8160c9b"},
                                           KeyCase{"ReplacedSemicolonStaysApart", "a;b", "a_b-45d17989"},
                                           KeyCase{"OneUnderscorePerCodePoint", "j\xC3\xB6rg", "j_rg-bc091ced"},
                                           KeyCase{"FourByteCodePoint", "\xF0\x9F\x98\x80x", "_x-387521b6"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

class AccountFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service container owns the object and this pointer only borrows it. The downcast holds
    // because the object just handed over is a SignedIn.
    _auth = &static_cast<SignedIn&>(services().provide<AuthServices>(std::make_unique<SignedIn>()));
    _store = FileLocalSaveStore::on_accounts();
  }

  // The store is not rebuilt on a change of account, so it has to work out its folder anew on each
  // call.
  void sign_in(const std::string& user_id) { _auth->user_id = user_id; }
  static fs::path legacy(std::string_view name) { return user_data_dir() / std::string(name); }
  // The folder name comes from dir_key itself, so a changed key goes unnoticed here. The literal
  // keys in AccountKeys catch that. The path is only computed, and no folder is made.
  static fs::path account(const std::string& user_id, std::string_view name) {
    return user_data_dir() / "accounts" / AccountStorage::dir_key(user_id) / std::string(name);
  }
  // A save holding `gold` and `run_id`; `owner` nullptr leaves the stamp out.
  static void put_save(const fs::path& path, int gold, const char* owner, const std::string& run_id = "run-1") {
    RunRef run = RunData::create_new();
    run->run_id = run_id;
    run->gold = gold;
    Dict d = run->to_dictionary();
    // A null owner leaves the key out, while an empty string writes an empty stamp. The adoption
    // cases cover both forms.
    if (owner) d[std::string(FileLocalSaveStore::OWNER_KEY)] = owner;
    // The error is not looked at, because a folder that could not be made shows up as a failed
    // write two lines on.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    ASSERT_TRUE(write_file_atomic(path, to_json(d)));
  }
  // Gives -1 when the file is missing, unreadable, not an object or without gold. No save in these
  // tests holds negative gold, so the value can't be mistaken for a real one.
  static int gold_in(const fs::path& path) {
    Dict d;
    if (!read_json_file(path, d) || !d.is_object()) return -1;
    return static_cast<int>(dict_int(d, "gold", -1));
  }

  SignedIn* _auth = nullptr;
  std::unique_ptr<FileLocalSaveStore> _store;
};

TEST_F(AccountFiles, NobodySignedInUsesTheLegacyPlaceAndMakesNoFolder) {
  EXPECT_EQ(AccountStorage::path_for("offline_journal.json"), legacy("offline_journal.json"));
  // With nobody signed in this must do nothing, and the same goes for the adoption after it. The
  // check for the accounts folder covers both calls.
  AccountStorage::ensure_dir();
  put_save(legacy("offline_journal.json"), 0, nullptr);
  AccountStorage::adopt_legacy("offline_journal.json", "");
  EXPECT_TRUE(fs::exists(legacy("offline_journal.json")));
  EXPECT_FALSE(fs::exists(user_data_dir() / "accounts"));

  sign_in("u1");
  EXPECT_EQ(AccountStorage::path_for("offline_journal.json"), account("u1", "offline_journal.json"));
  AccountStorage::ensure_dir();
  EXPECT_TRUE(fs::is_directory(account("u1", "")));
  // A file without an owner key goes to whoever signs in first.
  AccountStorage::adopt_legacy("offline_journal.json", "");
  EXPECT_FALSE(fs::exists(legacy("offline_journal.json")));
  EXPECT_TRUE(fs::exists(account("u1", "offline_journal.json")));
}

// The second write turns the first save into the backup, so gold 2 sits in the save and gold 1
// beside it. After signing out, the same store writes to the legacy place with an empty owner.
TEST_F(AccountFiles, WritesGoToTheSignedInAccountWithTheBackupOfThePreviousOne) {
  RunRef run = RunData::create_new();
  run->run_id = "run-1";
  sign_in("steam:1");
  run->gold = 1;
  ASSERT_TRUE(_store->write(*run));
  run->gold = 2;
  ASSERT_TRUE(_store->write(*run));
  EXPECT_EQ(gold_in(account("steam:1", "run_save.json")), 2);
  EXPECT_EQ(gold_in(account("steam:1", "run_save.bak.json")), 1);
  EXPECT_EQ(dict_str(_store->read(), "_local_owner_user_id"), "steam:1");

  sign_in("");
  run->gold = 3;
  ASSERT_TRUE(_store->write(*run));
  EXPECT_EQ(gold_in(legacy("run_save.json")), 3);
  EXPECT_EQ(dict_str(_store->read(), "_local_owner_user_id"), "");
}

// The gold amounts tell the files apart, so the value read shows which file answered: 1 is the
// legacy save, 2 the legacy backup and 9 the save already in the account.
struct AdoptCase {
  const char* name;
  const char* legacy_save;    // owner stamp, "-" for no stamp, nullptr for no file
  const char* legacy_backup;  // the same
  bool account_save;          // the account already holds a save (gold 9)
  const char* user;
  bool save_moves;
  bool backup_moves;
  int read_gold;  // legacy save 1, legacy backup 2, account save 9, -1 nothing
};

class Adoption : public AccountFiles, public ::testing::WithParamInterface<AdoptCase> {};

TEST_P(Adoption, MovesOnlyThePlayersLegacySavesOnRead) {
  const AdoptCase& c = GetParam();
  // Turns the table's "-" into the null that put_save takes as "no stamp". A null entry means no
  // file, and the conditions below keep it from reaching this lambda, where building a string from
  // it would be undefined.
  const auto stamp = [](const char* s) { return std::string(s) == "-" ? nullptr : s; };
  if (c.legacy_save) put_save(legacy("run_save.json"), 1, stamp(c.legacy_save));
  if (c.legacy_backup) put_save(legacy("run_save.bak.json"), 2, stamp(c.legacy_backup));
  if (c.account_save) put_save(account(c.user, "run_save.json"), 9, c.user);
  sign_in(c.user);

  // Reading is what triggers the adoption, so this has to come before the checks on where the
  // files are.
  EXPECT_EQ(dict_int(_store->read(), "gold", -1), c.read_gold);
  const bool signed_in = std::string(c.user) != "";
  // Signed out, the account path is not in use and nothing is adopted, so the moves are checked
  // only for a signed-in player.
  if (c.legacy_save && signed_in) {
    EXPECT_EQ(fs::exists(legacy("run_save.json")), !c.save_moves);
    if (c.save_moves) {
      EXPECT_EQ(gold_in(account(c.user, "run_save.json")), 1);
    }
  }
  if (c.legacy_backup && signed_in) {
    EXPECT_EQ(fs::exists(legacy("run_save.bak.json")), !c.backup_moves);
    if (c.backup_moves) {
      EXPECT_EQ(gold_in(account(c.user, "run_save.bak.json")), 2);
    }
  }
  if (!signed_in) {
    EXPECT_FALSE(fs::exists(user_data_dir() / "accounts"));
  }
}

// Save and backup are judged separately. In OthersSaveOwnBackup the save of u2 stays where it is,
// the backup of u1 moves, and the read falls back to that backup and gives 2. AccountFileWins
// shows that even the player's own legacy save is left in place when the account already has one.
INSTANTIATE_TEST_SUITE_P(
    AccountFiles, Adoption,
    ::testing::Values(AdoptCase{"AnotherPlayersStays", "u2", nullptr, false, "u1", false, false, -1},
                      AdoptCase{"OwnStampMoves", "u1", nullptr, false, "u1", true, false, 1},
                      AdoptCase{"NoStampMoves", "-", nullptr, false, "u1", true, false, 1},
                      AdoptCase{"EmptyStampMoves", "", nullptr, false, "u1", true, false, 1},
                      AdoptCase{"AccountFileWins", "u1", nullptr, true, "u1", false, false, 9},
                      AdoptCase{"OthersSaveOwnBackup", "u2", "u1", false, "u1", false, true, 2},
                      AdoptCase{"NobodySignedInReadsAnyStamp", "u2", nullptr, false, "", false, false, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Both legacy copies get the same owner and run, so one flag tells the fate of the two.
struct ClearCase {
  const char* name;
  const char* user;
  const char* legacy_owner;
  const char* legacy_run;
  bool legacy_removed;
};

class Clearing : public AccountFiles, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(Clearing, RemovesTheAccountsFilesAndTheLegacyCopiesOfThePlayer) {
  const ClearCase& c = GetParam();
  sign_in(c.user);
  // The save and its backup carry different run ids, so a legacy copy can match either one alone.
  put_save(account(c.user, "run_save.json"), 3, c.user, "run-a");
  put_save(account(c.user, "run_save.bak.json"), 2, c.user, "run-b");
  put_save(legacy("run_save.json"), 1, c.legacy_owner, c.legacy_run);
  put_save(legacy("run_save.bak.json"), 1, c.legacy_owner, c.legacy_run);
  _store->clear();
  EXPECT_FALSE(fs::exists(account(c.user, "run_save.json")));
  EXPECT_FALSE(fs::exists(account(c.user, "run_save.bak.json")));
  EXPECT_EQ(fs::exists(legacy("run_save.json")), !c.legacy_removed);
  EXPECT_EQ(fs::exists(legacy("run_save.bak.json")), !c.legacy_removed);
}

// A legacy copy goes when its stamp is the player's or its run is that of the account's save or
// backup. The run "run-z" matches neither, so there the stamp decides. An empty stamp does not
// count as the player's here, although it does for adoption: clearing deletes, so an unclaimed
// save of another run is kept.
INSTANTIATE_TEST_SUITE_P(AccountFiles, Clearing,
                         ::testing::Values(ClearCase{"SameRunWhateverTheStamp", "u1", "u2", "run-a", true},
                                           ClearCase{"BackupsRunCounts", "u1", "u2", "run-b", true},
                                           ClearCase{"OwnStampAnyRun", "u1", "u1", "run-z", true},
                                           ClearCase{"AnotherPlayersOtherRunStays", "u1", "u2", "run-z", false},
                                           ClearCase{"UnstampedOtherRunStays", "u1", "", "run-z", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Signed out, the legacy place is the store's own place, so the save there is removed even though
// it is stamped with u2.
TEST_F(AccountFiles, ClearWithNobodySignedInRemovesTheSaveAtTheLegacyPlace) {
  put_save(legacy("run_save.json"), 1, "u2");
  _store->clear();
  EXPECT_FALSE(fs::exists(legacy("run_save.json")));
}

// A child adopts the legacy save and the test moves it back, over and over,
// and is killed at a random moment: the save must sit, whole, in exactly one
// of the two places, because the adoption is one rename.
TEST_F(AccountFiles, AKillDuringAdoptionLeavesTheSaveInExactlyOnePlace) {
  // Signing in before the fork gives each child the account along with the rest of the memory.
  sign_in("u1");
  put_save(legacy("run_save.json"), 1, "u1");
  const fs::path from = legacy("run_save.json");
  const fs::path to = account("u1", "run_save.json");
  // The fixed seed repeats the same delays from run to run, though the exact point of each kill
  // still depends on scheduling.
  Pcg32 rng(4141);
  for (int attempt = 0; attempt < 12; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the test framework's teardown and the static
    // destructors. Run in the child, those could disturb files the parent still uses. The loop is
    // bounded, so the child also ends by itself.
    if (child == 0) {
      for (int i = 0; i < 200000; ++i) {
        AccountStorage::adopt_legacy("run_save.json", FileLocalSaveStore::OWNER_KEY);
        std::error_code ec;
        // The error is ignored. If an earlier child left the save in the account, the adoption
        // finds nothing to move and this rename brings the save back for the next pass.
        fs::rename(to, from, ec);
      }
      ::_exit(0);
    }
    // Waits between 200 and 3199 microseconds, so the kill can hit the child before its first move
    // or in the middle of the loop.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng.next_u32() % 3000));
    ::kill(child, SIGKILL);
    // The files are looked at only after the child has been waited for, since until it is gone it
    // could still move the save between the two checks.
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool at_legacy = fs::exists(from);
    const bool in_account = fs::exists(to);
    // Two unequal flags mean exactly one place holds the save: this fails when both have it and
    // when neither does. Reading gold 1 back then shows that the file is whole.
    ASSERT_NE(at_legacy, in_account) << "attempt " << attempt;
    ASSERT_EQ(gold_in(at_legacy ? from : to), 1);
  }
}

}  // namespace
}  // namespace kelvari
