// The offline journal file: what a damaged file reads as, whose journal a
// signed-in player adopts from the shared root, and that the journal and the
// profile snapshot are replaced whole.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "game/profile/user_manager.h"
#include "game/services/user_services.h"
#include "game/storage/account_storage.h"
#include "game/storage/offline_journal.h"

namespace kelvari {
namespace {

// A sign-in service reduced to one id: an empty user_id means signed out, and setting it is all it
// takes to become another player.
class SignedIn : public AuthServices {
 public:
  std::string user_id;
  bool is_recovery_needed() const override { return false; }
  bool is_logged_in() const override { return !user_id.empty(); }
  std::string get_user_id() const override { return user_id; }
};

class OfflineJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry owns the service, and the raw pointer is kept so that a test can change the id
    // later.
    auth = static_cast<SignedIn*>(&services().provide<AuthServices>(std::make_unique<SignedIn>()));
    // Set before any journal is touched, because the journal belongs to the signed-in player and
    // is stamped with this id when written.
    auth->user_id = "wren";
  }
  static void put(const std::filesystem::path& file, std::string_view text) {
    ASSERT_TRUE(write_file_atomic(file, text));
  }

  SignedIn* auth = nullptr;
};

// Each of the three keys is judged by itself: one of the wrong kind reads as empty without taking
// the others down.
TEST_F(OfflineJournalTest, DamagedFilesReadAsEmptyKeyByKey) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    size_t records;
    size_t overrides;
    size_t abandoned;
  };
  // In the mixed case "records" is a number and counts 0, while the one override and the one
  // abandoned run survive. In the last case the stray 7 is counted too, giving 2, so reading
  // checks the kind of a list but not of its entries.
  const Case cases[] = {
      {"missing", nullptr, 0, 0, 0},
      {"not JSON", "{\"records\": [", 0, 0, 0},
      {"a list", "[1, 2]", 0, 0, 0},
      {"keys of the wrong kind", R"({"records": {"a": 1}, "overrides": [1], "abandoned": "r1"})", 0, 0, 0},
      {"one good key among bad ones",
       R"({"records": 3, "overrides": {"equipped_badge_case": ""}, "abandoned": ["r1"]})", 0, 1, 1},
      {"whole", R"({"records": [{"run_id": "r2"}, 7], "overrides": {}, "abandoned": []})", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = OfflineJournal::path();
    std::filesystem::remove(file);
    if (c.text) put(file, c.text);
    const OfflineJournal journal = OfflineJournal::read();
    EXPECT_EQ(journal.records.size(), c.records);
    EXPECT_EQ(journal.overrides.size(), c.overrides);
    EXPECT_EQ(journal.abandoned.size(), c.abandoned);
    // Even when the file held another kind, the empty value is a real array or object, so code can
    // append to it without checking first.
    EXPECT_TRUE(journal.records.is_array());
    EXPECT_TRUE(journal.overrides.is_object());
  }
}

TEST_F(OfflineJournalTest, JournalAtTheSharedRootGoesOnlyToItsOwner) {
  struct Case {
    const char* name;
    // An unstamped journal can't be traced to anyone, so the signed-in player gets it. Only a
    // stamp with another id keeps it back.
    const char* stamp;  // nullptr: unstamped, as older games wrote it
    bool adopted;
  };
  for (const Case& c : {Case{"another player's", "rook", false}, Case{"unstamped", nullptr, true},
                        Case{"this player's", "wren", true}}) {
    SCOPED_TRACE(c.name);
    // Clears the account's own folder, so that a journal adopted in an earlier pass can't answer
    // for this one.
    std::filesystem::remove_all(AccountStorage::account_dir("wren"));
    Dict root{{"records", Dict::array({Dict{{"run_id", "root-run"}}})},
              {"overrides", Dict::object()},
              {"abandoned", Dict::array()}};
    if (c.stamp) root[std::string(OfflineJournal::OWNER_KEY)] = c.stamp;
    put(AccountStorage::legacy_path(OfflineJournal::FILE_NAME), to_json(root));
    // Adoption happens inside read(): nothing else is called between planting the file at the
    // shared root and finding its run.
    EXPECT_EQ(OfflineJournal::read().holds_run("root-run"), c.adopted);
    std::filesystem::remove(AccountStorage::legacy_path(OfflineJournal::FILE_NAME));
  }
}

TEST_F(OfflineJournalTest, WritesAreStampedAndReplaceTheFileWhole) {
  OfflineJournal journal;
  journal.records.push_back(Dict{{"run_id", "r1"}});
  ASSERT_TRUE(journal.write());
  Dict stored;
  ASSERT_TRUE(read_json_file(OfflineJournal::path(), stored));
  EXPECT_EQ(dict_str(stored, OfflineJournal::OWNER_KEY), "wren");

  // A crash in the middle of the next write leaves the last whole journal, and the snapshot alike.
  UserManager manager;
  manager.adopt_profile(UserData::create_new(), true);
  manager.data().display_name = "Before";
  manager.write_profile_snapshot();
  // The fault is a global switch and hits the journal and the snapshot alike. Only EXPECT is used
  // until it is switched off, since a failing ASSERT would return early and leave it on for later
  // tests.
  set_atomic_write_fault_for_tests(true);
  journal.records.push_back(Dict{{"run_id", "r2"}});
  EXPECT_FALSE(journal.write());
  manager.data().display_name = "After";
  manager.write_profile_snapshot();
  set_atomic_write_fault_for_tests(false);
  // The journal in memory holds two records by now, so finding one shows that the file kept its
  // last complete state.
  EXPECT_EQ(OfflineJournal::read().records.size(), 1u);
  // A second manager, because the first still has "After" in memory and would hide what is on
  // disk.
  UserManager reader;
  ASSERT_TRUE(reader.load_profile_snapshot());
  EXPECT_EQ(reader.data().display_name, "Before");
}

TEST(ProfileDisplayNames, AreCleanedAsTheServerCleansThem) {
  struct Case {
    std::string given;
    std::string kept;
  };
  // Control characters are dropped, not replaced by a space, so "Ana\tBel" closes up. The limit is
  // 24 characters and not bytes: 26 two-byte letters are cut to 24, which is 48 bytes. Trimming
  // also follows the cut: 23 y, two spaces and a z are cut to 24, and the space left at the end
  // then goes. Literals are split after escapes such as \x07 because a following "e" would be read
  // as another hex digit.
  const Case cases[] = {
      {"  Wren  ", "Wren"},
      {"   ", ""},
      {"Wr\x07"
       "en\x1b[31m",
       "Wren[31m"},
      {"Wr\xc2\x85"
       "en",
       "Wren"},
      {"Ana\tBel", "AnaBel"},
      {std::string(30, 'x'), std::string(24, 'x')},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      {std::string(23, 'y') + "  z", std::string(23, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(UserManager::sanitize_display_name(c.given), c.kept);
  }
}

TEST(ProfileDisplayNames, AreSetOnlyOnAnAuthoritativeProfile) {
  UserManager manager;
  int saves = 0;
  UserManagerHooks hooks;
  // Counts saves instead of making them, and the snapshot hook below does nothing, so the test
  // leaves no files behind.
  hooks.save = [&](const UserData&) { ++saves; };
  hooks.write_snapshot = [](const UserData&) {};
  manager.set_hooks(std::move(hooks));
  // No profile has been adopted yet, so the name is refused and nothing is saved.
  manager.set_display_name("Wren");
  EXPECT_EQ(manager.data().display_name, "");
  manager.adopt_profile(UserData::create_new(), true);
  // The control character must go before the spaces are trimmed, or the space in front of it would
  // stay at the end of the name.
  manager.set_display_name("  Wren \x07");
  EXPECT_EQ(manager.data().display_name, "Wren");
  manager.set_display_name("Wren");
  manager.set_display_name("    ");
  EXPECT_EQ(manager.data().display_name, "Wren");
  // Only the first accepted name was saved. Adopting the profile, setting the same name again and
  // the blank name added nothing.
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace kelvari
