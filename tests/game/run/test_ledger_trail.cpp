/*
 * Checks the two trails a run keeps of its player's actions. The ledger trail is a queue of
 * numbered snapshots that acknowledgements shorten from the front; the offline trail holds one
 * record per round, with a start snapshot and the actions that followed. The acknowledged count
 * doubles as the number of the first pending snapshot, so the end of the ledger trail is that
 * count plus the pending size. Item purchases gather in a note that is written into snapshots
 * until it is cleared. Larger expectations come from golden files, the others are literals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/run/ledger_trail.h"
#include "game/run/run_save_fixture.h"

namespace kelvari::savetest {
namespace {

using LedgerTrail = SaveWorld;

// A trail whose snapshots carry their own number as gold.
void fill_trail(RunData& run, int64_t acked, int64_t pending) {
  // Restarting first gives the first appended snapshot the number acked, so acked 3 and pending 2
  // give snapshots with gold 3 and 4.
  run.ledger_trail().restart_at(acked);
  for (int64_t n = acked; n < acked + pending; ++n) {
    run.gold = static_cast<int>(n);
    run.append_ledger_trail_entry();
  }
}

// Every pending snapshot is the one its number says.
void expect_numbered(const RunData& run, const std::string& name) {
  const Dict pending = run.ledger_trail_pending();
  // The snapshot at position k must carry the number acked + k, so a drop from the wrong end or a
  // wrong count shows up as a shifted gold value. An empty trail passes without a comparison,
  // which is why callers check the size themselves.
  for (size_t k = 0; k < pending.size(); ++k)
    EXPECT_EQ(dict_int(pending[k], "g"), run.ledger_trail_acked() + static_cast<int64_t>(k)) << name;
}

TEST_F(LedgerTrail, ASnapshotOfAFullRunWithAPendingItemNote) {
  RunRef run = make_full_run();
  run->note_ledger_item_buy("whetstone", 1, 0, false);
  run->note_ledger_item_buy("fate_potion", -1, 0, true);
  run->note_ledger_item_buy("glimmer_potion", 1, 2, true);
  EXPECT_EQ(run->append_ledger_trail_entry(), 1);
  const Dict snapshot = run->ledger_trail_pending()[0];
  expect_golden("ledger_snapshot.json", golden_text(snapshot));
  EXPECT_EQ(snapshot["i"], "whetstone,fate_potion,glimmer_potion");
  EXPECT_EQ(snapshot["iu"], 0);  // 1 - 1 + 0: a potion counts only when it frees a slot
  EXPECT_EQ(snapshot["ig"], 2);
  EXPECT_EQ(snapshot["im"], 1);
  EXPECT_EQ(snapshot["tc"], 4);
  EXPECT_EQ(snapshot["t6"], 1);
  // The trinket counts can be read without taking a snapshot and must agree with the two keys
  // written into it.
  EXPECT_EQ(run->ledger_trinket_counts(), Dict({{"tc", 4}, {"t6", 1}}));

  // With the note cleared, a snapshot leaves the four item keys out altogether instead of writing
  // an empty list or zeros.
  run->clear_ledger_item_note();
  run->append_ledger_trail_entry();
  const Dict plain = run->ledger_trail_pending()[1];
  for (const char* key : {"i", "iu", "ig", "im"}) EXPECT_FALSE(dict_has(plain, key)) << key;
}

TEST_F(LedgerTrail, TheItemNoteSumsUsesAndOnlyPositiveGrants) {
  struct Buy {
    const char* id;
    int64_t net_use, grant;
    bool potion;
  };
  struct Case {
    std::vector<Buy> buys;
    // Compared as a whole dictionary, so an extra key in the note fails the case as well as a
    // wrong value.
    Dict expected;
  };
  // In the third case the potion p has a net use of 1, which is ignored, while q frees one, so iu
  // is -1 and ig is 0 + 1. In the fourth neither is a potion, so both uses count: -1 + 2 = 1, and
  // the grants give 3 + 1 = 4.
  const std::vector<Case> cases = {
      {{{"a", 1, 0, false}}, {{"i", "a"}, {"iu", 1}, {"ig", 0}}},
      {{{"a", 1, -2, false}}, {{"i", "a"}, {"iu", 1}, {"ig", 0}}},  // a lowered budget adds nothing
      {{{"p", 1, 0, true}, {"q", -1, 1, true}}, {{"i", "p,q"}, {"iu", -1}, {"ig", 1}}},
      {{{"a", -1, 3, false}, {"b", 2, 1, false}}, {{"i", "a,b"}, {"iu", 1}, {"ig", 4}}},
  };
  for (const Case& c : cases) {
    // The note adds up over purchases, so each case needs a fresh run.
    RunRef run = make_run();
    for (const Buy& b : c.buys) run->note_ledger_item_buy(b.id, b.net_use, b.grant, b.potion);
    EXPECT_EQ(run->ledger_item_note(), c.expected);
  }
}

TEST_F(LedgerTrail, BoardSlotsSkipEmptySlotsAndMarkShinies) {
  RunRef run = make_run();
  // Bench slot 0 stays empty, so the single entry below also proves that gaps leave no placeholder
  // behind.
  run->bench[1] = monster("brookfin", 2, true);
  EXPECT_EQ(run->ledger_board(), Dict::array({Dict{{"s", "brookfin"}, {"l", 2}, {"d", 0}, {"b", 0}, {"h", 1}}}));

  run->team[4] = monster("sparkit");
  run->team[4]->blackboard["purchase_discount"] = -2;
  // A null entry in the overflow has to be skipped just like an empty team or bench slot.
  run->overflow.push_back(nullptr);
  run->overflow.push_back(monster("emberoo", 3));
  std::vector<std::string> order;
  for (const Dict& slot : run->ledger_board()) order.push_back(slot["s"].get<std::string>());
  // The order is team, bench, overflow, although the bench was filled before the team.
  EXPECT_THAT(order, ::testing::ElementsAre("sparkit", "brookfin", "emberoo"));
  EXPECT_EQ(run->ledger_board()[0]["d"], -2);
}

TEST_F(LedgerTrail, TheFatePotionRoundIsWrittenFromZeroOn) {
  // The value -1 means that the blackboard key is never set. It is also the default read back
  // below, so one comparison covers both the absent and the present key.
  for (int64_t fate : {-1, 0, 4}) {
    RunRef run = make_run();
    if (fate != -1) run->blackboard["fate_potion_round"] = fate;
    run->append_ledger_trail_entry();
    const Dict snapshot = run->ledger_trail_pending()[0];
    EXPECT_EQ(dict_has(snapshot, "f"), fate >= 0) << fate;
    EXPECT_EQ(dict_int(snapshot, "f", -1), fate);
  }
}

TEST_F(LedgerTrail, AcknowledgementDropsSnapshotsFromTheFront) {
  const Dict cases = parse_golden("ledger_trail_cases.json");
  for (const Dict& c : cases["acknowledge"]) {
    const std::string name = c["name"];
    RunRef run = make_run();
    fill_trail(*run, c["acked"], c["pending"]);
    // The same end is expected before and after the acknowledgements: the acknowledged count must
    // rise by as much as the pending list shrinks.
    EXPECT_EQ(run->ledger_trail_end(), c["end"].get<int64_t>()) << name;
    for (const Dict& ack : c["acks"]) run->acknowledge_ledger_trail(ack);
    EXPECT_EQ(run->ledger_trail_acked(), c["left_acked"].get<int64_t>()) << name;
    EXPECT_EQ(run->ledger_trail_pending().size(), c["left_pending"].get<size_t>()) << name;
    EXPECT_EQ(run->ledger_trail_end(), c["end"].get<int64_t>()) << name;
    expect_numbered(*run, name);
  }
}

TEST_F(LedgerTrail, TakeOverMovesTheTrailOntoThePromotedRecord) {
  const Dict cases = parse_golden("ledger_trail_cases.json");
  for (const Dict& c : cases["take_over"]) {
    const std::string name = c["name"];
    RunRef from = make_run();
    RunRef to = make_run();
    fill_trail(*from, c["from_acked"], c["from_pending"]);
    fill_trail(*to, c["to_acked"], c["to_pending"]);
    const std::string source = c["source"];
    // The source can be another record, the record itself or null; the golden case states what
    // remains for each.
    to->take_over_ledger_trail(source == "self" ? to.get() : source == "none" ? nullptr : from.get());
    EXPECT_EQ(to->ledger_trail_acked(), c["to_left_acked"].get<int64_t>()) << name;
    EXPECT_EQ(to->ledger_trail_pending().size(), c["to_left_pending"].get<size_t>()) << name;
    if (source == "other") {
      EXPECT_EQ(from->ledger_trail_pending().size(), c["from_left_pending"].get<size_t>()) << name;
    }
    expect_numbered(*to, name);
  }
}

TEST_F(LedgerTrail, ALateAcknowledgementAfterPromotionDropsOnlyWhatItCarried) {
  // The live record sent snapshots 0..4 and every one was acknowledged; then
  // the battle copy becomes the live run and the player acts again.
  RunRef live = make_run();
  fill_trail(*live, 0, 5);
  live->acknowledge_ledger_trail(5);
  RunRef promoted = live->duplicate_deep(RunData::CopyMode::TEMPLATE);
  promoted->take_over_ledger_trail(live.get());
  promoted->gold = 5;
  promoted->append_ledger_trail_entry();
  // A duplicate answer for the old write arrives late.
  promoted->acknowledge_ledger_trail(5);
  // Numbering went on from 5, so the new snapshot is number 5 and an acknowledgement of 5 covers
  // just 0 to 4. Had the promoted trail started again at 0, the late answer would have dropped the
  // new action.
  EXPECT_EQ(promoted->ledger_trail_pending().size(), 1u);
  EXPECT_EQ(promoted->ledger_trail_end(), 6);
}

TEST_F(LedgerTrail, TheOfflineTrailKeepsOneRecordPerRound) {
  RunRef run = make_full_run();
  // An empty trail yields an empty object, not an object with an empty list of rounds.
  EXPECT_EQ(run->offline_trail_record(), Dict::object());
  run->append_offline_trail_entry();  // no record for this round yet
  EXPECT_EQ(run->offline_trail, Dict::array());

  // The note is pending before the round begins, to show that the start snapshot leaves it out
  // while the first action carries it.
  run->note_ledger_item_buy("whetstone", 1, 0, false);
  run->begin_offline_trail_round();
  // Beginning the same round again must not add a second record.
  run->begin_offline_trail_round();
  ASSERT_EQ(run->offline_trail.size(), 1u);
  const Dict& record = run->offline_trail[0];
  EXPECT_EQ(record["round"], 7);
  EXPECT_EQ(record["wins"], 4);
  EXPECT_EQ(record["lives"], 6);
  for (const char* key : {"q", "i", "iu", "ig", "im"}) EXPECT_FALSE(dict_has(record["start"], key)) << key;
  EXPECT_EQ(record["start"]["f"], 6);

  run->append_offline_trail_entry();
  run->clear_ledger_item_note();
  run->append_offline_trail_entry();
  ASSERT_EQ(run->offline_trail[0]["actions"].size(), 2u);
  EXPECT_EQ(run->offline_trail[0]["actions"][0]["i"], "whetstone");
  EXPECT_EQ(run->offline_trail[0]["actions"][1]["q"], 5);

  run->current_round = 8;
  run->begin_offline_trail_round();
  EXPECT_EQ(run->offline_trail.size(), 2u);
  EXPECT_EQ(run->offline_trail_record(), Dict({{"rounds", run->offline_trail}}));

  // Saved and copied with the run; a damaged last record starts a new one.
  RunRef resumed = RunData::from_dictionary(run->to_dictionary());
  EXPECT_EQ(resumed->offline_trail, run->offline_trail);
  EXPECT_EQ(run->duplicate_deep(RunData::CopyMode::TEMPLATE)->offline_trail, run->offline_trail);
  resumed->offline_trail.push_back("damaged");
  resumed->append_offline_trail_entry();
  resumed->begin_offline_trail_round();
  // Two saved rounds, the damaged value and one new record make four, so the append and the begin
  // together add a single record.
  EXPECT_EQ(resumed->offline_trail.size(), 4u);
}

}  // namespace
}  // namespace kelvari::savetest
