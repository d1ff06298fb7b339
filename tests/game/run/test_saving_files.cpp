// The local save on disk: the backup of the previous save, owner stamps, and a
// write cut short, which must never leave a save that fails to load (the
// process killed while saving is slow_saving_crash.cpp).

#include "engine/core/files.h"
#include "game/run/saving_fixture.h"
#include "game/storage/local_save_store.h"

namespace kelvari::rmtest {
namespace {

// The store asks for its folder and its user through lambdas that read the members below, so a
// test can change _user_id after SetUp and the next read follows it.
class SaveFiles : public SavingTest {
 protected:
  void SetUp() override {
    SavingTest::SetUp();
    _folder = user_data_dir() / "accounts" / "player";
    _store = nullptr;  // replaced by the store on disk
    // The services take ownership through the unique_ptr and _file_store is a plain pointer into
    // them. The static_cast holds because the object made right here is a FileLocalSaveStore.
    _file_store = static_cast<FileLocalSaveStore*>(&services().provide<LocalSaveStore>(
        std::make_unique<FileLocalSaveStore>([this] { return _folder; }, [this] { return _user_id; })));
  }

  static RunRef run_with_gold(int gold) {
    RunRef run = RunData::create_new();
    run->run_id = "run-1";
    run->gold = gold;
    return run;
  }

  // The gold of a whole save file, -1 when the file is missing or damaged.
  static int gold_in(const fs::path& path) {
    // A whole file without a gold key gives -1 as well, so tests that tell files apart by gold
    // need values of 0 or more.
    Dict d;
    if (!read_json_file(path, d) || !d.is_object()) return -1;
    return static_cast<int>(dict_int(d, "gold", -1));
  }

  // ASSERT_TRUE returns from the function it stands in, so a failed write here is reported but the
  // calling test goes on.
  void write_file(const fs::path& path, const Dict& save) { ASSERT_TRUE(write_file_atomic(path, to_json(save))); }
  // Sets the owner by hand, which lets a file belong to a player other than the one the store
  // would stamp, the current _user_id.
  Dict stamped(int gold, const std::string& owner) {
    Dict d = run_with_gold(gold)->to_dictionary();
    d["_local_owner_user_id"] = owner;
    return d;
  }

  fs::path _folder;
  std::string _user_id = "u1";
  FileLocalSaveStore* _file_store = nullptr;
};

// The first write finds no previous save and so leaves no backup; the second moves gold 5 there
// and saves 6. The owner stamp lives in the same dictionary as the run, and from_dictionary must
// still load it.
TEST_F(SaveFiles, TheBackupHoldsThePreviousSaveAndClearRemovesBoth) {
  _file_store->write(*run_with_gold(5));
  EXPECT_FALSE(fs::exists(_file_store->backup_path()));
  _file_store->write(*run_with_gold(6));
  EXPECT_EQ(gold_in(_file_store->backup_path()), 5);
  EXPECT_EQ(gold_in(_file_store->save_path()), 6);
  const Dict read = _file_store->read();
  EXPECT_EQ(dict_int(read, "gold"), 6);
  EXPECT_EQ(dict_str(read, "_local_owner_user_id"), "u1");
  EXPECT_EQ(RunData::from_dictionary(read)->gold, 6);

  _file_store->clear();
  EXPECT_FALSE(fs::exists(_file_store->save_path()));
  EXPECT_FALSE(fs::exists(_file_store->backup_path()));
  EXPECT_TRUE(_file_store->read().empty());
}

struct ReadCase {
  const char* name;
  const char* save;    // owner stamp, "#" for a damaged file, nullptr for none
  const char* backup;  // the same
  const char* user;
  int read_gold;  // 1 from the save, 2 from the backup, -1 empty
};

class SaveFileReads : public SaveFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SaveFileReads, AnswerTheCurrentPlayersWholeSave) {
  const ReadCase& c = GetParam();
  fs::create_directories(_folder);
  // The save gets gold 1 and the backup gold 2, so the number read back tells which file answered.
  for (const auto& [owner, path, gold] :
       {std::tuple{c.save, _file_store->save_path(), 1}, std::tuple{c.backup, _file_store->backup_path(), 2}}) {
    if (!owner) continue;
    // The stamp becomes a std::string because == on two const char pointers would compare
    // addresses, not text.
    if (std::string(owner) == "#")
      ASSERT_TRUE(write_file_atomic(path, R"({"run_id": "run-1", "gold": 1)"));  // cut short
    else
      write_file(path, stamped(gold, owner));
  }
  // Set after the files are written, since stamped() takes the owner from the case. With a save of
  // u2, a backup of u1 and user u1, read() must pass over gold 1 and answer 2.
  _user_id = c.user;
  EXPECT_EQ(dict_int(_file_store->read(), "gold", -1), c.read_gold);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(SaveFiles, SaveFileReads,
                         ::testing::Values(ReadCase{"Ours", "u1", "u1", "u1", 1},
                                           ReadCase{"DamagedSaveGivesTheBackup", "#", "u1", "u1", 2},
                                           ReadCase{"AnotherPlayersSaveGivesOurBackup", "u2", "u1", "u1", 2},
                                           ReadCase{"BothAnotherPlayers", "u2", "u2", "u1", -1},
                                           ReadCase{"UnstampedBelongsToAnyone", "", nullptr, "u1", 1},
                                           ReadCase{"NobodySignedInReadsAnyStamp", "u2", nullptr, "", 1},
                                           ReadCase{"NeitherFile", nullptr, nullptr, "u1", -1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SaveFiles, ADamagedSaveNeverReplacesAWholeBackup) {
  _file_store->write(*run_with_gold(5));
  _file_store->write(*run_with_gold(6));
  // The closing brace is missing, so the file counts as damaged although its gold is readable. The
  // next write must replace it without moving it into the backup, which therefore keeps 5 and not
  // 7.
  ASSERT_TRUE(write_file_atomic(_file_store->save_path(), "{\"gold\": 7"));
  _file_store->write(*run_with_gold(8));
  EXPECT_EQ(gold_in(_file_store->backup_path()), 5);
  EXPECT_EQ(gold_in(_file_store->save_path()), 8);
}

TEST_F(SaveFiles, ASaveThatCannotBeWrittenWarnsAndPlayGoesOn) {
  fs::create_directories(_file_store->save_path());  // a folder where the file belongs
  LogCapture log;
  _file_store->write(*run_with_gold(5));
  EXPECT_TRUE(log.contains("LocalSaveStore: could not open local save for write"));
}

// Saves of 11 and 12 leave 12 in the save and 11 in the backup. The cut write of 13 must change
// neither, so the save of 14 then pushes 12 into the backup and 13 appears nowhere.
TEST_F(SaveFiles, AWriteCutShortLeavesThePreviousSaveAndItsBackupWhole) {
  RunData& run = cloud_run();
  run.gold = 11;
  _rm->save_game();
  run.gold = 12;
  _rm->save_game();
  // The fault is a global switch and stays on until cleared; no assertion stands before the reset,
  // so none can return early and leave it on for later tests.
  set_atomic_write_fault_for_tests(true);
  run.gold = 13;
  _rm->save_game();
  set_atomic_write_fault_for_tests(false);
  EXPECT_EQ(gold_in(_file_store->save_path()), 12);
  EXPECT_EQ(gold_in(_file_store->backup_path()), 11);
  EXPECT_EQ(dict_int(_file_store->read(), "gold"), 12);
  run.gold = 14;
  _rm->save_game();  // the next save goes through
  EXPECT_EQ(gold_in(_file_store->save_path()), 14);
  EXPECT_EQ(gold_in(_file_store->backup_path()), 12);
}

// A full disk, a read-only folder or a file-size limit: the save answers
// false, the previous save stays, and the screens hear of it.
TEST_F(SaveFiles, AFailedSaveAnswersFalseKeepsThePreviousSaveAndRaisesTheSignal) {
  RunData& run = cloud_run();
  int failures = 0;
  ScopedConnection heard = _bus->local_save_failed.connect([&] { ++failures; });
  run.gold = 21;
  EXPECT_TRUE(_rm->save_game());
  EXPECT_EQ(failures, 0);
  // A folder where the temporary file belongs fails the write even for root.
  fs::create_directories(_file_store->save_path().string() + ".tmp");
  run.gold = 22;
  EXPECT_FALSE(_rm->save_game());
  // The store also answers false when called directly, but failures stays at 1: the signal comes
  // with save_game, not with the store's own write.
  EXPECT_FALSE(_file_store->write(run));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(gold_in(_file_store->save_path()), 21);
  EXPECT_EQ(dict_int(_file_store->read(), "gold"), 21);
  fs::remove_all(_file_store->save_path().string() + ".tmp");
  run.gold = 23;
  EXPECT_TRUE(_rm->save_game());
  EXPECT_EQ(gold_in(_file_store->save_path()), 23);
}

TEST_F(SaveFiles, ADamagedSaveIsNamedInAWarning) {
  struct Case {
    bool backup_whole;
    const char* warning;
  };
  for (const Case& c : {Case{true, "; using the backup "}, Case{false, " skipped; no usable backup"}}) {
    // The second round needs an empty folder, or the whole backup of the first would still be
    // there to answer with gold 4.
    fs::remove_all(_folder);
    fs::create_directories(_folder);
    ASSERT_TRUE(write_file_atomic(_file_store->save_path(), "{\"gold\": 7"));
    if (c.backup_whole) write_file(_file_store->backup_path(), stamped(4, "u1"));
    // A new capture for each round keeps the first round's warning from satisfying the second
    // check.
    LogCapture log;
    EXPECT_EQ(dict_int(_file_store->read(), "gold", -1), c.backup_whole ? 4 : -1);
    EXPECT_TRUE(log.contains("damaged save " + _file_store->save_path().string() + c.warning)) << c.warning;
  }
  LogCapture quiet;
  fs::remove_all(_folder);
  EXPECT_TRUE(_file_store->read().empty());
  EXPECT_TRUE(quiet.texts(LogLevel::WARNING).empty()) << "no save at all is no damage";
}

}  // namespace
}  // namespace kelvari::rmtest
