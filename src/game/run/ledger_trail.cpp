// Ledger snapshots of a run: a short picture of the run after every saved
// action, queued in memory until the backend acknowledges it, and the offline
// trail of per-round records kept while a run is played without the backend.
// Snapshots are numbered from 0 over the record's life: the pending list holds
// the numbers from the acknowledged count up to one below the trail end.

#include "game/run/run_data.h"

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
  const Dict& note = run._ledger_item_note;
  if (note.is_object() && !note.empty()) {
    s["i"] = dict_str(note, "i");
    s["iu"] = dict_int(note, "iu");
    s["ig"] = dict_int(note, "ig");
    const auto cards = std::count(run.trinket_ids.begin(), run.trinket_ids.end(), MEMBERSHIP_CARD_ID);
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
    for (const std::string& id : trinket_ids)
      if (TrinketRef t = db->get_trinket_by_id(id); t && t->tier == MAX_TRINKET_TIER) ++mythical;
  return Dict{{"tc", static_cast<int64_t>(trinket_ids.size())}, {"t6", mythical}};
}

void RunData::note_ledger_item_buy(const std::string& item_id, int64_t net_use, int64_t grant, bool is_potion) {
  Dict& note = _ledger_item_note;
  if (!note.is_object()) note = Dict::object();
  const std::string ids = dict_str(note, "i");
  note["i"] = ids.empty() ? item_id : ids + "," + item_id;
  // A potion from the shelf spends no item slot; only a refund it causes counts.
  note["iu"] = dict_int(note, "iu") + (is_potion ? std::min<int64_t>(net_use, 0) : net_use);
  note["ig"] = dict_int(note, "ig") + std::max<int64_t>(grant, 0);
}

void RunData::clear_ledger_item_note() { _ledger_item_note = Dict::object(); }

// --- The trail. ---

int64_t RunData::append_ledger_trail_entry() {
  if (!_ledger_trail.is_array()) _ledger_trail = Dict::array();
  _ledger_trail.push_back(snapshot(*this));
  return static_cast<int64_t>(_ledger_trail.size());
}

Dict RunData::ledger_trail_pending() const { return _ledger_trail.is_array() ? _ledger_trail : Dict::array(); }

int64_t RunData::ledger_trail_end() const {
  return _ledger_trail_acked + static_cast<int64_t>(_ledger_trail.is_array() ? _ledger_trail.size() : 0);
}

void RunData::acknowledge_ledger_trail(int64_t trail_end) {
  if (!_ledger_trail.is_array()) return;
  const int64_t drop =
      std::clamp<int64_t>(trail_end - _ledger_trail_acked, 0, static_cast<int64_t>(_ledger_trail.size()));
  if (drop == 0) return;
  _ledger_trail.erase(_ledger_trail.begin(), _ledger_trail.begin() + drop);
  _ledger_trail_acked += drop;
}

// The acknowledged count moves even when nothing is pending: a write still in
// flight acknowledges by the old numbering, which must stay the numbering of
// the record that continues the run.
void RunData::take_over_ledger_trail(RunData* from) {
  if (!from || from == this) return;
  _ledger_trail = from->_ledger_trail.is_array() ? std::move(from->_ledger_trail) : Dict::array();
  _ledger_trail_acked = from->_ledger_trail_acked;
  from->_ledger_trail = Dict::array();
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
  record["lives"] = lives;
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

Dict RunData::offline_trail_record() const {
  if (!offline_trail.is_array() || offline_trail.empty()) return Dict::object();
  return Dict{{"rounds", offline_trail}};
}

}  // namespace kelvari
