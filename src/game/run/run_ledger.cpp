// Ledger snapshots of a run: a short picture of the run after every saved
// action, queued in the record's LedgerTrail until the backend acknowledges
// it, and the offline trail of per-round records kept while a run is played
// without the backend.

#include "game/database/game_database.h"
#include "game/run/ledger_trail.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

constexpr std::string_view MEMBERSHIP_CARD_ID = "membership_card";
constexpr std::array<std::string_view, 5> ROUND_ONLY_KEYS = {"q", "i", "iu", "ig", "im"};

void add_slots(Dict& out, const MonsterList& zone) {
  for (const MonsterRef& m : zone) {
    if (!m || !m->data) continue;
    Dict slot = Dict::object();
    slot["s"] = m->data->id;
    slot["l"] = m->level;
    slot["d"] = dict_int(m->blackboard, MonsterInstance::PURCHASE_DISCOUNT_KEY, 0);
    slot["b"] = m->get_permanent_sell_bonus();
    if (m->is_shiny) slot["h"] = 1;
    out.push_back(std::move(slot));
  }
}

Dict snapshot(const RunData& run) {
  Dict s = Dict::object();
  s["q"] = dict_int(run.blackboard, run_keys::ROUND_ACTION_SEQ, 0);
  s["g"] = run.gold;
  s["b"] = run.ledger_board();
  const Dict counts = run.ledger_trinket_counts();
  s["tc"] = counts["tc"];
  s["t6"] = counts["t6"];
  const int64_t fate_round = dict_int(run.blackboard, run_keys::FATE_POTION_ROUND, -1);
  if (fate_round >= 0) s["f"] = fate_round;
  const Dict& note = run.ledger_item_note();
  if (note.is_object() && !note.empty()) {
    s["i"] = dict_str(note, "i");
    s["iu"] = dict_int(note, "iu");
    s["ig"] = dict_int(note, "ig");
    const auto cards = std::count(run.trinkets().held.begin(), run.trinkets().held.end(), MEMBERSHIP_CARD_ID);
    if (cards > 0) s["im"] = cards;
  }
  return s;
}

// The last offline round record when it is for the current round.
Dict* current_offline_round(RunData& run) {
  if (!run.offline_trail.is_array() || run.offline_trail.empty()) return nullptr;
  Dict& last = run.offline_trail.back();
  const Dict* round = dict_get(last, "round");
  if (!round || !is_number(*round) || to_int(*round) != run.current_round) return nullptr;
  return &last;
}

}  // namespace

// --- Snapshots. ---

Dict RunData::ledger_board() const {
  Dict out = Dict::array();
  add_slots(out, team);
  add_slots(out, bench);
  add_slots(out, overflow);
  return out;
}

Dict RunData::ledger_trinket_counts() const {
  int64_t mythical = 0;
  if (const GameDatabase* db = GameDatabase::find())
    for (const std::string& id : _trinkets->held)
      if (TrinketRef t = db->get_trinket_by_id(id); t && t->tier == MAX_TRINKET_TIER) ++mythical;
  return Dict{{"tc", static_cast<int64_t>(_trinkets->held.size())}, {"t6", mythical}};
}

void RunData::note_ledger_item_buy(const std::string& item_id, int64_t net_use, int64_t grant, bool is_potion) {
  _ledger->note_item_buy(item_id, net_use, grant, is_potion);
}

void RunData::clear_ledger_item_note() { _ledger->clear_item_note(); }
const Dict& RunData::ledger_item_note() const { return _ledger->item_note(); }

// --- The trail. ---

int64_t RunData::append_ledger_trail_entry() { return _ledger->append(snapshot(*this)); }
Dict RunData::ledger_trail_pending() const { return _ledger->pending(); }
int64_t RunData::ledger_trail_end() const { return _ledger->end(); }
int64_t RunData::ledger_trail_acked() const { return _ledger->acknowledged(); }
void RunData::acknowledge_ledger_trail(int64_t trail_end) { _ledger->acknowledge(trail_end); }

void RunData::take_over_ledger_trail(RunData* from) {
  if (from) _ledger->take_over(*from->_ledger);
}

// --- The offline trail. ---

void RunData::begin_offline_trail_round() {
  if (current_offline_round(*this)) return;
  if (!offline_trail.is_array()) offline_trail = Dict::array();
  Dict start = snapshot(*this);
  for (std::string_view key : ROUND_ONLY_KEYS) start.erase(std::string(key));
  Dict record = Dict::object();
  record["round"] = current_round;
  record["wins"] = current_wins;
  record["lives"] = vitals().lives;
  record["start"] = std::move(start);
  record["actions"] = Dict::array();
  offline_trail.push_back(std::move(record));
}

void RunData::append_offline_trail_entry() {
  Dict* record = current_offline_round(*this);
  if (!record) return;
  Dict& actions = (*record)["actions"];
  if (!actions.is_array()) actions = Dict::array();
  actions.push_back(snapshot(*this));
}

// --- The battles entered. ---

void RunData::note_battle_entered(const RunData& opponent) {
  if (!battle_trail.is_array()) battle_trail = Dict::array();
  // A battle entered again in its round (the first try was abandoned) replaces its entry.
  Dict kept = Dict::array();
  for (Dict& entry : battle_trail)
    if (dict_int(entry, "round") != current_round) kept.push_back(std::move(entry));
  // The whole run as saved, less what only the shop and the cloud read: the
  // battle reads the bench, the trinkets, the creatures' saved state and the
  // events chosen before (some of them act in every battle after).
  Dict board = to_dictionary();
  for (const char* key : {"pending_battle_opponent", "searched_opponent", "battle_trail", "offline_trail",
                          "prefetched_slate", "slate_targets", "faced_user_ids", "faced_run_ids", "faced_opponent_mmrs",
                          "shop_content"})
    board.erase(key);
  Dict entry{{"round", current_round}, {"opponent_id", opponent._matched_row_id}, {"board", std::move(board)}};
  // The opponent was weakened with the round's pick generator, which the match salt joins.
  if (has_match_salt()) entry["match_salt"] = seeds().match_salt;
  kept.push_back(std::move(entry));
  battle_trail = std::move(kept);
}

Dict RunData::offline_trail_record() const {
  if (!offline_trail.is_array() || offline_trail.empty()) return Dict::object();
  return Dict{{"rounds", offline_trail}};
}

}  // namespace kelvari
