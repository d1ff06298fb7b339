// Units of work through RecordStore::transact, on both stores: concurrent
// read-modify-writes lose no update, a failed one leaves nothing behind.
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/filter.h"
#include "server/record_store.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

using server::RecordStore;
using server::StoreStatus;

// Runs units of work against the server's own store and checks from outside, with a plain get
// after transact returns, what each unit left behind. The status a unit's function returns decides
// its fate: OK keeps its writes, anything else must undo them all. Most refusals come from the
// unique season number, which a test first takes with a row of its own and then claims again
// inside a unit. The lambdas reach the collection through _seasons, which SetUp looks up once the
// server is running.
class TransactTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before srv() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    _seasons = srv().server().schema().find("seasons");
    ASSERT_NE(_seasons, nullptr);
  }
  RecordStore& store() { return srv().server().store(); }
  // A complete row that starts out "open". Callers choose the number with care, since a number
  // already in the table makes the write answer CONFLICT.
  Dict season(const std::string& id, int64_t number) {
    return {{"id", id},
            {"created", "2024-05-01 12:00:00.000Z"},
            {"updated", "2024-05-01 12:00:00.000Z"},
            {"number", number},
            {"status", "open"}};
  }
  // Fifty units at once, each adding one to the row `id` (from 0) through
  // `add_one`; none may fail and none may be lost.
  void expect_every_increment_lands(const std::string& id, const std::function<StoreStatus(RecordStore&)>& add_one) {
    // Starting at 0 makes the final number equal to the count of units whose increment survived.
    ASSERT_EQ(store().insert(*_seasons, season(id, 0)), StoreStatus::OK);
    constexpr int THREADS = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
      threads.emplace_back([&] {
        // All threads call the same add_one at once, so it must keep its working state in locals.
        // The failure count is atomic for the same reason.
        if (store().transact(add_one) != StoreStatus::OK) ++failures;
      });
    // The threads hold references to locals of this function, and the checks below need every unit
    // to have ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    Dict row;
    ASSERT_EQ(store().get(*_seasons, id, "", row), StoreStatus::OK);
    // If two units both read 7 and both wrote 8, every unit could still answer OK, but the row
    // would end at 49 or less. Only the final number shows a lost update.
    EXPECT_EQ(dict_int(row, "number"), THREADS);
  }
  // Borrowed from the server's schema, not owned; null until SetUp has found it.
  const server::CollectionSpec* _seasons = nullptr;
};

TEST_P(TransactTest, ConcurrentIncrementsAllLand) {
  expect_every_increment_lands("counter0000000a", [&](RecordStore& tx) {
    Dict row;
    if (StoreStatus s = tx.get(*_seasons, "counter0000000a", "", row); s != StoreStatus::OK) return s;
    // The new number is worked out here from the one just read, so the increment is right only if
    // no other unit changes the row between the get and the update.
    Dict changes = {{"number", dict_int(row, "number") + 1}};
    return tx.update(*_seasons, "counter0000000a", "", changes, row);
  });
}

TEST_P(TransactTest, AUnitThatFailsHalfWayLeavesNothing) {
  ASSERT_EQ(store().insert(*_seasons, season("taken000000000a", 7)), StoreStatus::OK);
  // The first write lands, the second breaks the unique number: both go.
  StoreStatus status = store().transact([&](RecordStore& tx) {
    // 8 is free, so this insert succeeds. The update below then asks for 7, which the row made
    // outside the unit holds, and its CONFLICT becomes the unit's answer.
    if (StoreStatus s = tx.insert(*_seasons, season("fresh000000000a", 8)); s != StoreStatus::OK) return s;
    Dict out;
    Dict changes = {{"number", 7}};
    return tx.update(*_seasons, "fresh000000000a", "", changes, out);
  });
  EXPECT_EQ(status, StoreStatus::CONFLICT);
  Dict row;
  EXPECT_EQ(store().get(*_seasons, "fresh000000000a", "", row), StoreStatus::NOT_FOUND);

  // A unit the work itself abandons is undone as well.
  status = store().transact([&](RecordStore& tx) {
    Dict out;
    Dict changes = {{"status", "closed"}};
    if (StoreStatus s = tx.update(*_seasons, "taken000000000a", "", changes, out); s != StoreStatus::OK) return s;
    // The update above went through, so nothing but this returned status tells transact to undo
    // it.
    return StoreStatus::FAILED;
  });
  EXPECT_EQ(status, StoreStatus::FAILED);
  ASSERT_EQ(store().get(*_seasons, "taken000000000a", "", row), StoreStatus::OK);
  EXPECT_EQ(dict_str(row, "status"), "open");
}

TEST_P(TransactTest, RowsInsertedTogetherStopAtTheFirstRefusedOne) {
  ASSERT_EQ(store().insert(*_seasons, season("taken000000000b", 70)), StoreStatus::OK);
  struct Case {
    const char* name;
    int refused_at;  // -1: none
    StoreStatus status;
  };
  const std::vector<Case> cases = {{"all_new", -1, StoreStatus::OK},
                                   {"the_first_refused", 0, StoreStatus::CONFLICT},
                                   {"the_last_refused", 2, StoreStatus::CONFLICT}};
  // Starts clear of 70, the number already taken, so only the row chosen by refused_at can clash.
  int64_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RecordStore::NewRow> rows;
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
      ids.push_back("batch" + std::to_string(number) + "0000000");
      // The number moves on even when 70 is used in its place, which keeps the ids distinct. In
      // the last case the ids carry 106, 107 and 108 while the rows ask for 106, 107 and 70.
      rows.push_back({_seasons, season(ids.back(), i == c.refused_at ? 70 : number)});
      ++number;
    }
    EXPECT_EQ(store().transact([&](RecordStore& tx) { return tx.insert_all(rows); }), c.status);
    for (size_t i = 0; i < ids.size(); ++i) {
      Dict row;
      // One refused row takes the others with it: when the last is refused, the two accepted
      // before it must be gone too.
      EXPECT_EQ(store().get(*_seasons, ids[i], "", row),
                c.status == StoreStatus::OK ? StoreStatus::OK : StoreStatus::NOT_FOUND)
          << i;
    }
  }
}

// A unit's last write may carry the commit along: what it answers still
// decides whether anything of the unit stays.
TEST_P(TransactTest, TheLastWriteTakingTheCommitAlongKeepsOnlyAGoodUnit) {
  // 170 is the number the refused cases run into. The row with 171 is shared by the update cases
  // and checked again after the loop.
  ASSERT_EQ(store().insert(*_seasons, season("taken000000000c", 170)), StoreStatus::OK);
  ASSERT_EQ(store().insert(*_seasons, season("kept0000000000c", 171)), StoreStatus::OK);
  struct Case {
    const char* name;
    std::function<StoreStatus(RecordStore&)> last;
    StoreStatus status;
  };
  int64_t number = 200;
  // Each call draws a new number, for lead rows and case rows alike: the first unit uses 200 for
  // its lead row and 201 for its own insert. A conflict can then come only from an explicit 170.
  auto fresh = [&](const std::string& id) { return season(id, number++); };
  const std::vector<Case> cases = {
      {"insert", [&](RecordStore& tx) { return tx.insert(*_seasons, fresh("along00000000a1")); }, StoreStatus::OK},
      {"insert_refused", [&](RecordStore& tx) { return tx.insert(*_seasons, season("along00000000a2", 170)); },
       StoreStatus::CONFLICT},
      {"rows_together",
       [&](RecordStore& tx) {
         return tx.insert_all({{_seasons, fresh("along00000000a3")}, {_seasons, fresh("along00000000a4")}});
       },
       StoreStatus::OK},
      {"rows_together_refused",
       [&](RecordStore& tx) {
         // The first row is good and the second is refused, so neither may stay, nor may the lead
         // row.
         return tx.insert_all({{_seasons, fresh("along00000000a5")}, {_seasons, season("along00000000a6", 170)}});
       },
       StoreStatus::CONFLICT},
      {"update_of_a_row_read_first",
       [&](RecordStore& tx) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, "kept0000000000c", "", row); s != StoreStatus::OK) return s;
         // The read stands between the loop's call and this write, so the request is made again
         // directly before the update.
         server::commit_with_next_write();
         return tx.update(*_seasons, "kept0000000000c", "", Dict{{"status", "closed"}}, row);
       },
       StoreStatus::OK},
      // No row and no error: the unit must not have been committed with it.
      {"update_of_a_missing_row",
       [&](RecordStore& tx) {
         return tx.update_unread(*_seasons, "missing0000000c", "", Dict{{"status", "x"}});
       },
       StoreStatus::NOT_FOUND},
      {"update_refused",
       [&](RecordStore& tx) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, "kept0000000000c", "", row); s != StoreStatus::OK) return s;
         server::commit_with_next_write();
         return tx.update(*_seasons, "kept0000000000c", "", Dict{{"number", 170}}, row);
       },
       StoreStatus::CONFLICT},
  };
  int lead = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lead_id = "lead" + std::to_string(lead++) + "0000000000c";
    const StoreStatus status = store().transact([&](RecordStore& tx) {
      // The lead row is what a wrongly timed commit would leave behind. It is written before the
      // commit is asked for, so the commit can only go with a later write.
      if (StoreStatus s = tx.insert(*_seasons, fresh(lead_id)); s != StoreStatus::OK) return s;
      server::commit_with_next_write();
      return c.last(tx);
    });
    EXPECT_EQ(status, c.status);
    Dict row;
    EXPECT_EQ(store().get(*_seasons, lead_id, "", row),
              status == StoreStatus::OK ? StoreStatus::OK : StoreStatus::NOT_FOUND);
  }
  Dict row;
  ASSERT_EQ(store().get(*_seasons, "kept0000000000c", "", row), StoreStatus::OK);
  // "closed" comes from the update that succeeded, and 171 shows that the refused change to 170
  // left the row as it was.
  EXPECT_EQ(dict_str(row, "status"), "closed");
  EXPECT_EQ(dict_int(row, "number"), 171);
  for (const char* id : {"along00000000a1", "along00000000a3", "along00000000a4"})
    EXPECT_EQ(store().get(*_seasons, id, "", row), StoreStatus::OK) << id;
  for (const char* id : {"along00000000a2", "along00000000a5", "along00000000a6"})
    EXPECT_EQ(store().get(*_seasons, id, "", row), StoreStatus::NOT_FOUND) << id;
}

// A batch read may lock what it reads, as `get` does: fifty units adding one
// to the same row through a locked batch read and an update that reads
// nothing back lose no update.
TEST_P(TransactTest, ABatchReadThatLocksHoldsItsRowUntilTheUnitEnds) {
  // The query keeps only this node's address, so the node must outlive all the units. The fifty
  // threads share it and only read it.
  const server::FilterNode same_id = server::text_equals("id", "counter0000000b");
  expect_every_increment_lands("counter0000000b", [&](RecordStore& tx) {
    std::vector<server::BatchRead> reads(1);
    reads[0].spec = _seasons;
    reads[0].query.filter = &same_id;
    reads[0].query.per_page = 1;
    reads[0].query.skip_total = true;
    // Without the lock two units could both read 7 and both write 8, because the update below
    // stores a number computed here.
    reads[0].lock = true;
    tx.read_batch(reads);
    // The outcome is left in the entry itself, so the status is checked before the page is used.
    // An empty page is checked separately, as the row is read from index 0.
    if (reads[0].status != StoreStatus::OK) return reads[0].status;
    if (reads[0].page.items.size() != 1) return StoreStatus::NOT_FOUND;
    const int64_t number = dict_int(reads[0].page.items[0], "number");
    return tx.update_unread(*_seasons, "counter0000000b", "", Dict{{"number", number + 1}});
  });
}

// Writes on rows a unit holds may reach the database with its next
// statement: the unit still reads its own writes, and a write that fails
// there fails the unit and leaves nothing of it behind.
TEST_P(TransactTest, WritesOnHeldRowsAreSeenByTheUnitAndFailItWhenRefused) {
  ASSERT_EQ(store().insert(*_seasons, season("taken000000000d", 370)), StoreStatus::OK);
  int64_t number = 400;
  // Records the first status that is not OK and tells whether to go on. With `first` at OK, a
  // CONFLICT is stored and false returned, so the caller's `return first` hands CONFLICT to
  // transact.
  auto step = [](StoreStatus status, StoreStatus& first) {
    if (first == StoreStatus::OK) first = status;
    return status == StoreStatus::OK;
  };
  struct Case {
    const char* name;
    // After the unit's first insert, on its own fresh row `id`.
    std::function<StoreStatus(RecordStore&, const std::string& id)> work;
    StoreStatus status;
    // Null means the unit must be undone, with the row still there and "open".
    const char* held_status;  // the row's status after the unit ("" when gone)
  };
  const std::vector<Case> cases = {
      {"update_then_read",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         StoreStatus first = StoreStatus::OK;
         if (!step(tx.get(*_seasons, id, "", row), first)) return first;
         if (!step(tx.update_unread(*_seasons, id, "", Dict{{"status", "seen"}}), first)) return first;
         if (!step(tx.get(*_seasons, id, "", row), first)) return first;
         // Still reading "open" here would mean the unit missed its own write; FAILED makes the
         // case fail.
         return dict_str(row, "status") == "seen" ? StoreStatus::OK : StoreStatus::FAILED;
       },
       StoreStatus::OK, "seen"},
      {"update_as_the_last_write",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, id, "", row); s != StoreStatus::OK) return s;
         server::commit_with_next_write();
         return tx.update_unread(*_seasons, id, "", Dict{{"status", "last"}});
       },
       StoreStatus::OK, "last"},
      {"delete_then_read",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, id, "", row); s != StoreStatus::OK) return s;
         if (StoreStatus s = tx.remove(*_seasons, id, ""); s != StoreStatus::OK) return s;
         // NOT_FOUND is the wanted result but must be turned into OK: returned as it is, it would
         // undo the unit and bring the row back.
         return tx.get(*_seasons, id, "", row) == StoreStatus::NOT_FOUND ? StoreStatus::OK : StoreStatus::FAILED;
       },
       StoreStatus::OK, ""},
      {"update_breaking_a_unique_rule",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         StoreStatus first = StoreStatus::OK;
         if (!step(tx.get(*_seasons, id, "", row), first)) return first;
         // This may answer OK although 370 is taken, if the write is still waiting to be sent. The
         // read that follows asks for a row that exists, so a CONFLICT there belongs to this
         // update.
         if (!step(tx.update_unread(*_seasons, id, "", Dict{{"number", 370}}), first)) return first;
         // The refusal reaches the unit here at the latest.
         if (!step(tx.get(*_seasons, "taken000000000d", "", row), first)) return first;
         return first;
       },
       StoreStatus::CONFLICT, nullptr},
      // Nothing follows it: the refusal comes with the commit, which must not be taken for one.
      {"last_write_breaking_a_unique_rule",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, id, "", row); s != StoreStatus::OK) return s;
         // The work may return OK here, so transact must answer with how the commit went, not
         // merely pass on the work's status.
         return tx.update_unread(*_seasons, id, "", Dict{{"number", 370}});
       },
       StoreStatus::CONFLICT, nullptr},
      {"missing_rows_then_read",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, id, "", row); s != StoreStatus::OK) return s;
         // 499 lies well above the numbers the loop hands out from 400, so this row cannot clash
         // with them.
         if (StoreStatus s = tx.insert_missing(*_seasons, {season("missing000000d1", 499)}, {"id"});
             s != StoreStatus::OK)
           return s;
         if (StoreStatus s = tx.update_unread(*_seasons, id, "", Dict{{"status", "with_missing"}});
             s != StoreStatus::OK)
           return s;
         // Returning the read's status makes it the verdict: if the new row were not visible,
         // NOT_FOUND would undo the unit.
         return tx.get(*_seasons, "missing000000d1", "", row);
       },
       StoreStatus::OK, "with_missing"},
      {"a_refused_unit_drops_its_waiting_writes",
       [&](RecordStore& tx, const std::string& id) {
         Dict row;
         if (StoreStatus s = tx.get(*_seasons, id, "", row); s != StoreStatus::OK) return s;
         if (StoreStatus s = tx.update_unread(*_seasons, id, "", Dict{{"status", "dropped"}}); s != StoreStatus::OK)
           return s;
         // The update may still be waiting at this point. It must be dropped with the unit, not
         // sent later, so the row has to stay "open".
         return StoreStatus::FAILED;
       },
       StoreStatus::FAILED, nullptr},
  };
  int at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "held" + std::to_string(at++) + "0000000000d";
    // The row is made first, outside the unit; the unit also makes one of its own.
    ASSERT_EQ(store().insert(*_seasons, season(id, number++)), StoreStatus::OK);
    // `at` has already moved on, so the row held0... is paired with own1... in the first case.
    const std::string own = "own" + std::to_string(at) + "00000000000d";
    const StoreStatus status = store().transact([&](RecordStore& tx) {
      // Gives every unit a write of its own to lose, whatever its case does to the row made
      // outside.
      if (StoreStatus s = tx.insert(*_seasons, season(own, number++)); s != StoreStatus::OK) return s;
      return c.work(tx, id);
    });
    EXPECT_EQ(status, c.status);
    Dict row;
    EXPECT_EQ(store().get(*_seasons, own, "", row),
              status == StoreStatus::OK ? StoreStatus::OK : StoreStatus::NOT_FOUND);
    const StoreStatus found = store().get(*_seasons, id, "", row);
    if (!c.held_status) {
      ASSERT_EQ(found, StoreStatus::OK);
      EXPECT_EQ(dict_str(row, "status"), "open") << "the unit was undone";
    } else if (std::string(c.held_status).empty()) {
      EXPECT_EQ(found, StoreStatus::NOT_FOUND);
    } else {
      ASSERT_EQ(found, StoreStatus::OK);
      EXPECT_EQ(dict_str(row, "status"), c.held_status);
    }
  }
  Dict row;
  EXPECT_EQ(store().get(*_seasons, "missing000000d1", "", row), StoreStatus::OK);
}

// What a server holds in memory is told of a unit's writes once the unit has
// ended, never while it could still be undone or unseen by other readers.
// Lone inserts arriving together may share one commit: each is still
// answered for itself. Four at once claim each unique season number: one
// of each is kept, the others are refused and leave nothing behind.
TEST_P(TransactTest, InsertsArrivingTogetherAreEachAnsweredForThemselves) {
  constexpr int NUMBERS = 12, CLAIMS = 4;
  // Starting from FAILED, a slot that was never answered cannot pass for a CONFLICT. Each thread
  // writes only its own slot and the vector never grows, so no lock is needed.
  std::vector<StoreStatus> answers(NUMBERS * CLAIMS, StoreStatus::FAILED);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < NUMBERS * CLAIMS; ++i)
    threads.emplace_back([&, i] {
      // Each thread waits until all 48 are running, so that the inserts really do arrive together.
      ++ready;
      while (ready.load() < NUMBERS * CLAIMS) std::this_thread::yield();
      char id[16];
      // Five letters and ten digits make 15 characters, which with the terminator exactly fill the
      // buffer.
      std::snprintf(id, sizeof id, "claim%010d", i);
      // Threads 3, 15, 27 and 39 all claim season 103.
      answers[i] = store().insert(*_seasons, season(id, 100 + i % NUMBERS));
    });
  for (auto& t : threads) t.join();
  for (int number = 0; number < NUMBERS; ++number) {
    int kept = 0;
    for (int claim = 0; claim < CLAIMS; ++claim) {
      // Finds the thread again from its claim and number: claim 2 on number 3 is 2 * 12 + 3 = 27.
      const int i = claim * NUMBERS + number;
      char id[16];
      std::snprintf(id, sizeof id, "claim%010d", i);
      Dict row;
      const StoreStatus found = store().get(*_seasons, id, "", row);
      if (answers[i] == StoreStatus::OK) {
        ++kept;
        EXPECT_EQ(found, StoreStatus::OK) << id;
        EXPECT_EQ(dict_int(row, "number"), 100 + number) << id;
      } else {
        // A loser must hear CONFLICT and nothing vaguer, even if its insert shared a commit with
        // others that succeeded.
        EXPECT_EQ(answers[i], StoreStatus::CONFLICT) << id;
        EXPECT_EQ(found, StoreStatus::NOT_FOUND) << id;
      }
    }
    EXPECT_EQ(kept, 1) << "season " << 100 + number;
  }
}

TEST_P(TransactTest, AUnitsWritesAreCountedOnceItEnds) {
  // Never written to in this test, so its count shows that changes are kept apart by collection.
  const server::CollectionSpec* users = srv().server().schema().find("users");
  ASSERT_NE(users, nullptr);
  const uint64_t seasons_before = store().local_changes(_seasons->name);
  const uint64_t users_before = store().local_changes(users->name);
  uint64_t seen_inside = 0;
  ASSERT_EQ(store().transact([&](RecordStore& tx) {
    const StoreStatus s = tx.insert(*_seasons, season("counted0000000a", 5));
    // Read through the store, not through tx, while the insert is done but the unit is still open.
    seen_inside = store().local_changes(_seasons->name);
    return s;
  }),
            StoreStatus::OK);
  EXPECT_EQ(seen_inside, seasons_before);
  EXPECT_GT(store().local_changes(_seasons->name), seasons_before);
  EXPECT_EQ(store().local_changes(users->name), users_before);
  const uint64_t after_unit = store().local_changes(_seasons->name);
  Dict out;
  ASSERT_EQ(store().update(*_seasons, "counted0000000a", "", Dict{{"status", "closed"}}, out), StoreStatus::OK);
  EXPECT_GT(store().local_changes(_seasons->name), after_unit);

  // The rows written since a count are known by id, oldest first, while they are few.
  uint64_t now = 0;
  std::vector<std::string> ids;
  ASSERT_TRUE(store().changed_rows(_seasons->name, seasons_before, now, ids));
  EXPECT_EQ(now, store().local_changes(_seasons->name));
  // The insert and the later update each give an entry, so a row written twice is listed twice.
  EXPECT_EQ(ids, (std::vector<std::string>{"counted0000000a", "counted0000000a"}));
  // Asking from the count just returned still succeeds, and replaces the two ids left from the
  // call before with an empty list.
  ASSERT_TRUE(store().changed_rows(_seasons->name, now, now, ids));
  EXPECT_TRUE(ids.empty());
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(store().update(*_seasons, "counted0000000a", "", Dict{{"number", 1000 + i}}, out), StoreStatus::OK);
  // With 302 writes since that count, the answer must be a refusal: a shortened list returned as
  // complete would make the omitted writes look as if they had never happened.
  EXPECT_FALSE(store().changed_rows(_seasons->name, seasons_before, now, ids)) << "too many to keep";
}

KELVARI_ON_EVERY_STORE(TransactTest);

}  // namespace
}  // namespace kelvari::testkit
