/*
 * Judges a finished run's record in two steps: first by its own numbers, then against the
 * snapshots kept of the run. The evidence comes through a batch: add_run_evidence_reads queues the
 * reads, the store runs them, and take_run_evidence turns the rows into a RunEvidence;
 * read_run_evidence does all three for one run. check_against_ledger then walks the snapshots in
 * order and compares neighbours. It reads the record's fields without testing their type or range,
 * so check_record_shape belongs before it.
 */
#include "server/ledger_check.h"

#include <algorithm>

#include "game/database/game_database.h"
#include "game/profile/profile_rules.h"
#include "game/run/run_vitals.h"
#include "server/filter.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr int64_t HISTORY_READ_MAX = 5000;
constexpr int64_t MIN_LEVEL = 1;
constexpr int64_t MAX_LEVEL = 4;

// True only for a JSON integer within lo..hi, both ends included. A missing key, a string or a
// float such as 3.0 fails, so later dict_int reads of the same key need no check.
bool whole(const Dict& record, const char* key, int64_t lo, int64_t hi) {
  const Dict* value = dict_get(record, key);
  if (!value || !value->is_number_integer()) return false;
  const int64_t n = value->get<int64_t>();
  return n >= lo && n <= hi;
}

// One snapshot as the checks read it: its body and the numbers of its round.
struct Snapshot {
  const Dict* body = nullptr;
  bool numbered = false;
  int64_t round = 0;
  int64_t wins = 0;
  int64_t lives = 0;
};

// The snapshots of a record's offline trail, each with its round's numbers.
// They point into the record, which outlives the checks.
std::vector<Snapshot> trail_snapshots(const Dict& record) {
  // Static because snapshots keep a pointer to it; a local would be gone when the function
  // returns.
  static const Dict EMPTY = Dict::object();
  std::vector<Snapshot> out;
  const Dict* trail = dict_get(record, "trail");
  const Dict* rounds = trail && trail->is_object() ? dict_get(*trail, "rounds") : nullptr;
  if (!rounds || !rounds->is_array()) return out;
  for (const Dict& round : *rounds) {
    if (!round.is_object()) continue;
    const int64_t number = dict_int(round, "round");
    const int64_t wins = dict_int(round, "wins");
    const int64_t lives = dict_int(round, "lives");
    auto stamp = [&](const Dict& snapshot) {
      if (snapshot.is_object()) out.push_back(Snapshot{&snapshot, true, number, wins, lives});
    };
    const Dict* start = dict_get(round, "start");
    // A round without a start still yields one snapshot, with an empty body, so that its round,
    // wins and lives take part in the comparison of neighbours.
    stamp(start ? *start : EMPTY);
    if (const Dict* actions = dict_get(round, "actions"); actions && actions->is_array())
      for (const Dict& action : *actions) stamp(action);
  }
  return out;
}

// The ledger's snapshots, numbered where the server stamped them.
std::vector<Snapshot> ledger_snapshots(const std::vector<Dict>& entries) {
  std::vector<Snapshot> out;
  out.reserve(entries.size());
  for (const Dict& entry : entries) {
    Snapshot snapshot{&entry};
    snapshot.numbered = dict_get(entry, "_wins") && dict_get(entry, "_lives");
    snapshot.round = dict_int(entry, "_round");
    snapshot.wins = dict_int(entry, "_wins");
    snapshot.lives = dict_int(entry, "_lives");
    out.push_back(snapshot);
  }
  return out;
}

// A snapshot without a board passes, as does an empty board. Otherwise each slot needs a known
// species and a level from 1 to 4; a missing level reads as 0 and fails.
bool board_is_real(const Dict& snapshot, const GameDatabase& db) {
  const Dict* board = dict_get(snapshot, "b");
  if (!board) return true;
  if (!board->is_array()) return false;
  for (const Dict& slot : *board) {
    if (!slot.is_object()) return false;
    const std::string species = dict_str(slot, "s");
    const int64_t level = dict_int(slot, "l", 0);
    if (!db.get_species_by_id(species) || level < MIN_LEVEL || level > MAX_LEVEL) return false;
  }
  return true;
}

}  // namespace

// Appends up to two reads and returns their positions rather than pointers, since `reads` may
// reallocate as it grows. A collection the schema lacks keeps its position at SIZE_MAX, which
// take_run_evidence treats as not asked for.
EvidenceReads add_run_evidence_reads(const Schema& schema, const FilterNode& run, std::vector<BatchRead>& reads) {
  EvidenceReads at;
  auto add = [&](const CollectionSpec& spec, std::vector<SortKey> sort, int64_t limit) {
    BatchRead read;
    read.spec = &spec;
    read.query.filter = &run;
    read.query.sort = std::move(sort);
    read.query.per_page = limit;
    read.query.skip_total = true;
    reads.push_back(std::move(read));
    return reads.size() - 1;
  };
  if (const CollectionSpec* ledger = schema.find("run_ledger")) at.ledger = add(*ledger, {}, 1);
  if (const CollectionSpec* history = schema.find("run_ledger_history"))
    at.history = add(*history, {SortKey{"index", false}}, HISTORY_READ_MAX);
  return at;
}

StoreStatus read_run_evidence(RecordStore& store, const Schema& schema, const std::string& user_id,
                              const std::string& run_id, RunEvidence& out) {
  out = RunEvidence{};
  // The queued reads point into this parsed filter, so it has to stay alive until read_batch has
  // returned.
  const FilterParse run = parse_filter("user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(run_id));
  if (!run.ok) return StoreStatus::FAILED;
  std::vector<BatchRead> reads;
  const EvidenceReads at = add_run_evidence_reads(schema, run.root, reads);
  store.read_batch(reads);
  return take_run_evidence(reads, at, out);
}

StoreStatus take_run_evidence(std::vector<BatchRead>& reads, const EvidenceReads& at, RunEvidence& out) {
  out = RunEvidence{};
  if (at.ledger < reads.size()) {
    const BatchRead& read = reads[at.ledger];
    if (read.status != StoreStatus::OK) return read.status;
    if (!read.page.items.empty()) {
      const Dict& row = read.page.items[0];
      for (const char* key : {"round", "wins", "lives", "untrusted", "is_endless", "history_incomplete"})
        if (const Dict* value = dict_get(row, key); value && !value->is_null()) out.last[key] = *value;
    }
  }
  if (at.history >= reads.size()) return StoreStatus::OK;
  BatchRead& read = reads[at.history];
  if (read.status != StoreStatus::OK) return read.status;
  for (Dict& row : read.page.items) {
    const int64_t index = dict_int(row, "index");
    Dict entry = dict_get(row, "entry") ? row["entry"] : Dict::object();
    // A negative index marks the run's closing entry, not a snapshot. It serves as `last` only
    // when the live row gave nothing, which is why the ledger read is taken before the history.
    if (index < 0) {
      if (out.last.empty() && entry.is_object()) {
        entry.erase("closed");
        out.last = std::move(entry);
      }
      continue;
    }
    if (entry.is_object()) out.snapshots.push_back(std::move(entry));
  }
  out.untrusted = dict_bool(out.last, "untrusted");
  return StoreStatus::OK;
}

std::string check_record_shape(const Dict& record) {
  if (!record.is_object() || dict_str(record, "run_id").empty()) return BAD_RECORD;
  // The wide bound on wins lets an endless run's count through to the ENDLESS answer below; a
  // bound of ten would make it a bad record.
  if (!whole(record, "round", 0, MAX_ROUND) || !whole(record, "lives", 0, MAX_LIVES) ||
      !whole(record, "total_wins", 0, int64_t{1} << 20))
    return BAD_RECORD;
  const std::string outcome = dict_str(record, "outcome");
  if (outcome != "won" && outcome != "lost" && outcome != "abandoned") return BAD_RECORD;
  const int64_t wins = dict_int(record, "total_wins");
  const int64_t round = dict_int(record, "round");
  // A run ends at its tenth win; more only an endless run reaches.
  if (wins > ProfileRules::WINS_TO_WIN_RUN || dict_bool(record, "is_endless")) return ENDLESS;
  // A round gives at most one win, so 7 wins by round 6 cannot be.
  if (wins > round) return BAD_RECORD;
  // Ten wins go with "won" and fewer with "lost", while an abandoned run may have either count. So
  // 9 wins with "won" is refused, and 10 with "lost" too.
  if ((outcome == "won") != (wins >= ProfileRules::WINS_TO_WIN_RUN) && outcome != "abandoned") return BAD_RECORD;
  const Dict* faced = dict_get(record, "faced_opponent_mmrs");
  if (faced && !faced->is_null()) {
    if (!faced->is_array()) return BAD_RECORD;
    // One sample per ranked battle at most, whatever its value.
    if (static_cast<int64_t>(faced->size()) > round) return BAD_RECORD;
    for (const Dict& sample : *faced)
      if (!sample.is_number()) return BAD_RECORD;
  }
  return "";
}

std::string check_against_ledger(const Dict& record, RunEvidence evidence, const GameDatabase& db) {
  std::vector<Snapshot> snapshots;
  // The trail counts only when the server holds nothing of the run: one kept snapshot or a closing
  // mark is enough for the record's own trail to be ignored.
  if (evidence.snapshots.empty() && evidence.last.empty()) {
    snapshots = trail_snapshots(record);
    evidence.from_trail = true;
    if (snapshots.empty()) return NO_LEDGER;
    const Snapshot& newest = snapshots.back();
    evidence.last = Dict{{"round", newest.round}, {"wins", newest.wins}, {"lives", newest.lives}};
  } else {
    snapshots = ledger_snapshots(evidence.snapshots);
  }
  if (evidence.untrusted) return UNTRUSTED;
  if (dict_bool(evidence.last, "is_endless")) return ENDLESS;

  // The end: the final battle may add one win, or cost lives, never both.
  const int64_t wins = dict_int(record, "total_wins");
  const int64_t lives = dict_int(record, "lives");
  const int64_t round = dict_int(record, "round");
  if (!evidence.last.empty() && dict_get(evidence.last, "wins")) {
    const int64_t last_wins = dict_int(evidence.last, "wins");
    const int64_t last_lives = dict_int(evidence.last, "lives");
    const int64_t last_round = dict_int(evidence.last, "round");
    const int64_t won = wins - last_wins;
    // With 6 wins and 2 lives last reported, a final 7 wins with 2 lives or 6 wins with 1 life
    // passes; 7 wins with 1 life, or 8 wins, does not.
    if (won < 0 || won > 1 || lives > last_lives || (won == 1 && lives != last_lives)) return LEDGER_MISMATCH;
    if (round < last_round || round > last_round + 1) return LEDGER_MISMATCH;
  }

  bool second_chance_used = false;
  const Snapshot* before = nullptr;
  for (const Snapshot& snapshot : snapshots) {
    const Dict& body = *snapshot.body;
    if (dict_int(body, "g", 0) < 0) return LEDGER_MISMATCH;
    if (dict_int(body, "t6", 0) > dict_int(body, "tc", 0)) return LEDGER_MISMATCH;
    if (!board_is_real(body, db)) return LEDGER_MISMATCH;
    if (!snapshot.numbered) continue;
    if (before) {
      // A trail round's numbers are those at its start. A ledger entry bears
      // the numbers of the write that carried it, which may already hold the
      // battle of its round: from a write before one battle to a write after
      // another, one battle more than the rounds between them.
      const int64_t gap = snapshot.round - before->round;
      // Trail rounds 3 and 5 allow 2 wins between them; ledger entries of the same rounds allow 3,
      // and two entries of one round allow 1.
      const int64_t battles = evidence.from_trail ? std::max<int64_t>(1, gap) : gap + 1;
      const int64_t won = snapshot.wins - before->wins;
      if (won < 0 || won > battles) return LEDGER_MISMATCH;
      if (snapshot.lives > before->lives) {
        // Lives come back once only: the second chance, after the last was lost.
        if (second_chance_used || before->lives != 0 || snapshot.lives != RunVitals::SECOND_CHANCE_LIVES)
          return LEDGER_MISMATCH;
        second_chance_used = true;
      }
    }
    // Only numbered snapshots get here, so an unnumbered one in between is stepped over: the next
    // is measured against the last that had numbers.
    before = &snapshot;
  }
  // Matters when `last` holds no wins, since the end check above was then skipped.
  if (before && wins < before->wins) return LEDGER_MISMATCH;
  return "";
}

}  // namespace kelvari::server
