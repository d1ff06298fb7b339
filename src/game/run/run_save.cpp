// The save dictionary of a run: the writer (keys in a fixed order, which the
// golden files pin), the tolerant reader with its bounds, the migration of
// older saves, the trim of late-unique trinkets, new records and run ids.

#include "game/run/run_save.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/os/os_services.h"
#include "engine/core/random.h"
#include "engine/core/ranged_read.h"
#include "game/database/balance_version.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/run/new_run_seed.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace limits = run_save_limits;

namespace {

// Writing copies the run field by field into a dictionary, and reading treats each stored value as
// possibly absent, mistyped or oversized. The reader first cuts and, for old saves, migrates the
// creature collections, then fills a fresh record through small helpers that clamp or fall back
// instead of failing. Its order matters, because some defaults come from fields read just before:
// lives lost from lives, trinkets ever held from the list of held ones, and the gained total from
// that. New runs skip the reader and take either a seed fixed beforehand or a random one.
constexpr std::string_view COOLDOWN_SPEED_KEY = "10";
// perm_buffs may be an object keyed by stat number or a plain list, so the same buff is looked up
// under the key "10" or at index 10.
constexpr size_t COOLDOWN_SPEED_INDEX = 10;
static_assert(Stat::COOLDOWN_SPEED == 10, "old saves keep the cooldown-speed buff under 10");

// One shared null value lets field() return a reference even for a missing key. Callers can then
// test its kind without a separate check for absence.
const Dict& nothing() {
  static const Dict NULL_DICT;
  return NULL_DICT;
}

// The reference points into `data` when the key exists, so it must not outlive that dictionary.
const Dict& field(const Dict& data, std::string_view key) {
  const Dict* v = dict_get(data, key);
  return v ? *v : nothing();
}

// A whole number in [lo, hi], by the ranged reader's contract (reals cut,
// out-of-range values clamped). A save is read silently: what an edited or
// damaged file holds beyond its limits is not worth a line per field.
int64_t read_whole(const Dict& data, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  return dict_ranged_whole(data, key, fallback, lo, hi);
}

// The cast relies on the caller passing bounds that fit an int, since the clamp to those bounds is
// what keeps the value in range.
int read_int(const Dict& data, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  return static_cast<int>(read_whole(data, key, fallback, lo, hi));
}

bool read_flag(const Dict& data, std::string_view key) { return dict_bool(data, key, false); }

// Flags that older writers stored as numbers.
bool read_flag_converted(const Dict& data, std::string_view key) {
  const Dict& v = field(data, key);
  if (v.is_boolean()) return v.get<bool>();
  // A stored 1 or 0.5 reads as true and 0 as false. Texts fall through to false, even "true".
  if (v.is_number()) return to_real(v) != 0.0;
  return false;
}

// A text no longer than `max_length`; anything else gives the fallback.
std::string read_text(const Dict& data, std::string_view key, std::string_view fallback, size_t max_length) {
  const Dict& v = field(data, key);
  // An over-long text is replaced whole and not cut, since a shortened id would be a different id.
  if (!v.is_string() || v.get_ref<const std::string&>().size() > max_length) return std::string(fallback);
  return v.get<std::string>();
}

// Texts that other writers stored as numbers or flags are taken as their text.
std::string read_text_converted(const Dict& data, std::string_view key, size_t max_length) {
  const Dict& v = field(data, key);
  // An integer 42 becomes "42" and a flag becomes "true" or "false". A real such as 4.5 is not
  // converted: it goes on to read_text and comes back empty.
  if (v.is_number_integer()) return std::to_string(to_int(v));
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return read_text(data, key, "", max_length);
}

// The texts of a list, in order: empty or over-long texts and other kinds are
// left out, and the list stops at `max_count`.
std::vector<std::string> read_ids(const Dict& data, std::string_view key, size_t max_count,
                                  size_t max_length = limits::ID_TEXT) {
  std::vector<std::string> out;
  const Dict& v = field(data, key);
  if (!v.is_array()) return out;
  for (const Dict& e : v) {
    // The limit counts entries kept, not entries seen: with a limit of 2, the list "", "a", 7,
    // "b", "c" gives "a" and "b".
    if (out.size() >= max_count) break;
    if (e.is_string() && !e.get_ref<const std::string&>().empty() &&
        e.get_ref<const std::string&>().size() <= max_length)
      out.push_back(e.get<std::string>());
  }
  return out;
}

Dict id_list(const std::vector<std::string>& ids) {
  Dict out = Dict::array();
  for (const std::string& id : ids) out.push_back(id);
  return out;
}

Dict read_object(const Dict& data, std::string_view key, const DictLimits& bounds) {
  const Dict& v = field(data, key);
  return v.is_object() ? bounded_copy(v, bounds) : Dict::object();
}

// A list of dictionaries; entries of other kinds are left out.
Dict read_object_list(const Dict& data, std::string_view key, size_t max_count, const DictLimits& bounds) {
  Dict out = Dict::array();
  const Dict& v = field(data, key);
  if (!v.is_array()) return out;
  for (const Dict& e : v) {
    if (out.size() >= max_count) break;
    if (e.is_object()) out.push_back(bounded_copy(e, bounds));
  }
  return out;
}

// Gives each creature its board place: zone offset plus index.
MonsterList placed(MonsterList list, int offset) {
  // Empty places are skipped but still counted, so the creature at index 3 gets offset + 3
  // whatever stands before it.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]) list[i]->slot_index = offset + static_cast<int>(i);
  return list;
}

// Converts an older cooldown-speed multiplier m into the bonus 1/m - 1.
void migrate_cooldown_speed(Dict& value) {
  // A multiplier of 0.8 becomes a bonus of 0.25, and 1 becomes 0. Zero and negative values stay as
  // they are, which also avoids dividing by zero. The conversion must run only once per value: a
  // second pass would turn 0.25 into 3.
  if (!value.is_number()) return;
  const double m = to_real(value);
  if (m > 0) value = 1.0 / m - 1.0;
}

// Works on the creature in place and leaves it unchanged if it has no perm_buffs, or if these hold
// no cooldown-speed entry.
void migrate_creature(Dict& creature) {
  if (!creature.is_object()) return;
  auto perm = creature.find("perm_buffs");
  if (perm == creature.end()) return;
  if (perm->is_object()) {
    auto speed = perm->find(COOLDOWN_SPEED_KEY);
    if (speed != perm->end()) migrate_cooldown_speed(*speed);
  } else if (perm->is_array() && perm->size() > COOLDOWN_SPEED_INDEX) {
    migrate_cooldown_speed((*perm)[COOLDOWN_SPEED_INDEX]);
  }
}

// The creature slots of a collection, copied no further than `slots` entries:
// a list's first entries (migrated from an older save), or the entries of a
// slot-keyed dictionary at their index (such saves were never migrated).
// Anything else has no entries.
Dict collection(const Dict& v, size_t slots, bool migrate, bool keyed_allowed = true) {
  // With keyed_allowed false, a slot-keyed dictionary falls through to the array test below and
  // gives an empty list.
  if (v.is_object() && keyed_allowed) return utils::sanitize_collection(v, static_cast<int>(slots));
  Dict out = Dict::array();
  if (!v.is_array()) return out;
  for (size_t i = 0; i < v.size() && i < slots; ++i) {
    out.push_back(v[i]);
    // Migrates the copy just appended, so the caller's dictionary keeps its old values.
    if (migrate) migrate_creature(out.back());
  }
  return out;
}

// The kind of the entry tells read_shelf what it holds: an object is a creature, a string is an
// item id. An empty slot is written as null instead of being left out, so later slots keep their
// index.
Dict shelf_entry(const ShelfContent& slot) {
  if (const auto* m = std::get_if<MonsterRef>(&slot)) return *m ? (*m)->serialize() : Dict();
  if (const auto* item = std::get_if<ItemRef>(&slot)) return *item ? Dict((*item)->id) : Dict();
  return Dict();
}

ShelfContents read_shelf(const Dict& entries) {
  ShelfContents shelf;
  if (entries.empty()) return shelf;
  // One stored entry is enough to get a full-size shelf. Slots without an entry, or whose entry
  // cannot be restored, stay empty.
  shelf.assign(limits::SHELF_SLOTS, std::monostate{});
  const GameDatabase* db = GameDatabase::find();
  for (size_t i = 0; i < entries.size() && i < limits::SHELF_SLOTS; ++i) {
    const Dict& e = entries[i];
    if (e.is_object()) {
      // An empty object stands for no creature and is not handed to deserialize.
      if (MonsterRef m = e.empty() ? nullptr : MonsterInstance::deserialize(e)) shelf[i] = std::move(m);
    } else if (e.is_string() && db) {
      // An item id the database does not know leaves its slot empty. With no database at all,
      // items are dropped while creatures are still read.
      if (ItemRef item = db->get_item_by_id(e.get_ref<const std::string&>())) shelf[i] = std::move(item);
    }
  }
  return shelf;
}

}  // namespace

// Pads with empty objects up to `slots`, so trailing empty places are written out too. A list that
// is already longer is not cut here.
Dict board_slots(const MonsterList& list, size_t slots) {
  Dict out = utils::serialize_monsters(list);
  while (out.size() < slots) out.push_back(Dict::object());
  return out;
}

// --- Writing. ---

Dict RunData::to_dictionary() const {
  Dict shelf = Dict::array();
  for (const ShelfContent& slot : shop_content) shelf.push_back(shelf_entry(slot));
  Dict mmrs = Dict::array();
  for (int64_t mmr : faced_opponent_mmrs) mmrs.push_back(mmr);

  Dict d = Dict::object();
  // Stamping the current version keeps the reader from migrating this save, whose cooldown-speed
  // values are already bonuses.
  d["save_version"] = SAVE_VERSION;
  d["display_name"] = display_name;
  d["trainer_id"] = trainer_id;
  const RunTrinkets& bag = *_trinkets;
  d["trinket_ids"] = id_list(bag.held);
  d["used_trinket_ids"] = id_list(bag.used);
  d["mask_trainer_choices"] = id_list(bag.mask_choices);
  d["pending_mask_selection"] = bag.pending_mask_selection;
  d["trinkets_ever_held"] = id_list(bag.ever_held);
  d["trinkets_gained_total"] = bag.gained_total;
  d["damage_dealt_total"] = damage_dealt_total;
  d["monsters_ever_owned"] = id_list(monsters_ever_owned);
  d["set_id"] = active_set_id;
  d["round"] = current_round;
  d["shop_rank"] = shop_rank.get();
  d["gold"] = gold;
  d["free_rerolls"] = free_rerolls;
  d["wins"] = current_wins;
  d["lives"] = vitals().lives;
  d["lives_lost"] = vitals().lives_lost;
  d["team"] = board_slots(team, TEAM_SIZE);
  d["bench"] = board_slots(bench, BENCH_SIZE);
  // Overflow has no fixed size, so unlike team and bench it is written without padding.
  d["overflow"] = utils::serialize_monsters(overflow);
  d["shop_content"] = std::move(shelf);
  d["is_shop_frozen_next_round"] = is_shop_frozen_next_round;
  d["pending_round_start"] = pending_round_start;
  d["has_used_second_chance"] = vitals().has_used_second_chance;
  d["is_endless_mode"] = is_endless_mode;
  d["is_ranked"] = is_ranked;
  d["is_curated_run"] = is_curated_run;
  d["pending_curated_shelves"] = pending_curated_shelves;
  d["pending_trainer_options"] = pending_trainer_options;
  d["seed"] = seeds().current_seed;
  d["save_seq"] = save_seq;
  d["saved_at"] = saved_at;
  d["event_history"] = event_history;
  d["pending_event_id"] = pending_event_id;
  d["queued_event_id"] = queued_event_id;
  d["pending_shop_ready_event_options"] = pending_shop_ready_event_options;
  d["pending_reward"] = pending_reward;
  d["pending_battle_opponent"] = pending_battle_opponent;
  d["searched_opponent"] = searched_opponent;
  d["searched_opponent_for"] = searched_opponent_for;
  d["match_request_for"] = match_request_for;
  d["match_salt_for"] = seeds().match_salt_for;
  d["match_salt"] = seeds().match_salt;
  d["match_salt_used"] = seeds().match_salt_used;
  d["item_state"] = item_state;
  d["blackboard"] = blackboard;
  d["faced_user_ids"] = id_list(faced_user_ids);
  d["faced_run_ids"] = faced_run_ids;
  d["faced_opponent_mmrs"] = std::move(mmrs);
  d["prefetched_slate"] = prefetched_slate;
  d["slate_targets"] = slate_targets;
  d["slate_prefetch_complete"] = slate_prefetch_complete;
  d["run_id"] = run_id;
  d["offline_origin"] = offline_origin;
  d["untrusted"] = untrusted;
  d["round_salt_for"] = seeds().round_salt_for;
  d["round_salt"] = seeds().round_salt;
  d["offline_trail"] = offline_trail;
  d["battle_trail"] = battle_trail;
  // An unknown balance is left out, so an old save is written back as it was read.
  if (balance_version != UNKNOWN_BALANCE) d["balance_version"] = balance_version;
  return d;
}

// --- Reading. ---

RunRef RunData::from_dictionary(const Dict& data) {
  RunRef run = create();
  RunData& r = *run;

  // 1. The four creature collections, cut to their bounds before anything is
  // copied; saves older than this version are migrated on the copies.
  const bool old = read_whole(data, "save_version", 0, 0, limits::MAX_WIDE) < SAVE_VERSION;
  // A save without a save_version reads as version 0. The check is made once, and all four
  // collections share its result.
  const Dict team = collection(field(data, "team"), TEAM_SIZE, old);
  const Dict bench = collection(field(data, "bench"), BENCH_SIZE, old);
  // Overflow is accepted only as a list; a slot-keyed dictionary here gives an empty overflow.
  const Dict overflow = collection(field(data, "overflow"), limits::OVERFLOW_SLOTS, old, false);
  const Dict shelf = collection(field(data, "shop_content"), limits::SHELF_SLOTS, old);

  // 2. Scalars.
  r.display_name = read_text(data, "display_name", "", limits::NAME_TEXT);
  r.active_set_id = read_text(data, "set_id", "starter", limits::ID_TEXT);
  r.current_round = read_int(data, "round", 1, 0, limits::MAX_ROUND);
  r.shop_rank = read_int(data, "shop_rank", 1, 0, limits::MAX_ROUND);
  r.gold = read_int(data, "gold", 0, -limits::MAX_AMOUNT, limits::MAX_AMOUNT);
  r.free_rerolls = read_int(data, "free_rerolls", 0, 0, limits::MAX_AMOUNT);
  r.current_wins = read_int(data, "wins", 0, 0, limits::MAX_ROUND);
  // Lives and the second-chance flag are read before lives_lost, because both its default and its
  // upper bound depend on them.
  r.vitals().lives = read_int(data, "lives", RunVitals::STARTING_LIVES, 0, limits::MAX_LIVES);
  r.vitals().has_used_second_chance = read_flag(data, "has_used_second_chance");

  // 3. Lives lost, never more than the run can have lost.
  const int lost =
      read_int(data, "lives_lost", std::max(0, RunVitals::STARTING_LIVES - r.vitals().lives), 0, limits::MAX_LIVES);
  // A save without lives_lost starts from the gap to the starting lives: two below the start gives
  // 2, and more lives than at the start gives 0. The cap then applies to stored and derived values
  // alike.
  r.vitals().lives_lost = std::min(lost, _max_lives_lost(r.vitals().lives, r.vitals().has_used_second_chance));

  // 4. Team, bench (list or slot-keyed dictionary, exactly 6 and 4) and overflow.
  r.team = placed(utils::deserialize_monsters(team, TEAM_SIZE), 0);
  r.bench = placed(utils::deserialize_monsters(bench, BENCH_SIZE), BENCH_SLOT_OFFSET);
  r.overflow = placed(utils::deserialize_monsters(overflow), OVERFLOW_SLOT_OFFSET);

  // 5. Seed and save bookkeeping.
  if (const Dict& seed = field(data, "seed"); seed.is_number() && std::isfinite(to_real(seed, NAN)))
    r.seeds().current_seed = read_whole(data, "seed", 0, -limits::MAX_WIDE, limits::MAX_WIDE);
  else
    r.seeds().current_seed = unseeded_rng().next_u32();
  // A save without this key gets 0, the lowest value. If progress does not already decide,
  // peek_local_and_cloud then prefers a cloud copy of the same run numbered 1 or higher.
  r.save_seq = read_whole(data, "save_seq", 0, 0, limits::MAX_WIDE);
  r.saved_at = read_whole(data, "saved_at", 0, 0, limits::MAX_WIDE);
  r.item_state = read_object(data, "item_state", limits::SMALL_DICT);

  // 6. The run blackboard.
  r.blackboard = read_object(data, "blackboard", limits::BLACKBOARD_DICT);
  // Only a missing key is filled in; a stored value stays, even 0.
  if (!dict_has(r.blackboard, run_keys::MAX_ITEMS_PER_ROUND))
    r.blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 1;

  // 7. Trinkets, with the late-unique copies trimmed.
  r.trinkets().held = read_ids(data, "trinket_ids", limits::TRINKETS);
  // Copied before the trim below shortens the held list. For a save without trinkets_ever_held,
  // this untrimmed list becomes the history, so two held copies of a late-unique trinket still
  // count as two.
  const std::vector<std::string> held_as_read = r.trinkets().held;
  r.trinkets().used = read_ids(data, "used_trinket_ids", limits::TRINKETS);
  // Needs both lists already read, since a copy may sit in either and the total decides.
  _trim_late_unique_copies(r.trinkets().held, r.trinkets().used);

  // 8. Masks and history.
  r.trinkets().mask_choices = read_ids(data, "mask_trainer_choices", limits::MASK_CHOICES);
  r.trinkets().pending_mask_selection = read_object(data, "pending_mask_selection", limits::SMALL_DICT);
  r.trinkets().ever_held = dict_has(data, "trinkets_ever_held")
                               ? read_ids(data, "trinkets_ever_held", limits::EVER_HELD_TRINKETS)
                               : held_as_read;
  // The default is the length of ever_held, so that list must be filled first.
  r.trinkets().gained_total = read_int(data, "trinkets_gained_total",
                                       static_cast<int64_t>(r.trinkets().ever_held.size()), 0, limits::MAX_AMOUNT);
  r.damage_dealt_total = read_whole(data, "damage_dealt_total", 0, 0, limits::MAX_WIDE);
  r.monsters_ever_owned = read_ids(data, "monsters_ever_owned", limits::EVER_OWNED_SPECIES);

  // 9. The shelf: empty, or exactly five slots.
  r.shop_content = read_shelf(shelf);

  // 10. Flags, queues, trainer, events, rewards, opponents and the slate.
  r.is_shop_frozen_next_round = read_flag(data, "is_shop_frozen_next_round");
  r.pending_round_start = read_flag(data, "pending_round_start");
  r.is_endless_mode = read_flag(data, "is_endless_mode");
  r.is_ranked = read_flag(data, "is_ranked");
  r.is_curated_run = read_flag(data, "is_curated_run");
  // The field is a Dict, so the ids are filtered as plain texts and then wrapped again; entries
  // that are not texts are lost on the way.
  r.pending_curated_shelves = id_list(read_ids(data, "pending_curated_shelves", limits::QUEUED_IDS));
  r.pending_trainer_options = id_list(read_ids(data, "pending_trainer_options", limits::QUEUED_IDS));
  // The fallback covers a missing, mistyped or over-long id. A stored empty text is kept, so the
  // empty trainer id of a new run survives a save and reload.
  r.trainer_id = read_text(data, "trainer_id", "youngster_m", limits::ID_TEXT);
  r.event_history = read_object_list(data, "event_history", limits::EVENT_ENTRIES, limits::SMALL_DICT);
  r.pending_event_id = read_text(data, "pending_event_id", "", limits::ID_TEXT);
  r.queued_event_id = read_text(data, "queued_event_id", "", limits::ID_TEXT);
  r.pending_shop_ready_event_options =
      read_object_list(data, "pending_shop_ready_event_options", limits::EVENT_ENTRIES, limits::SMALL_DICT);
  r.pending_reward = read_object(data, "pending_reward", limits::SMALL_DICT);
  r.pending_battle_opponent = read_object(data, "pending_battle_opponent", limits::OPPONENT_DICT);
  r.searched_opponent = read_object(data, "searched_opponent", limits::OPPONENT_DICT);
  r.searched_opponent_for = read_text_converted(data, "searched_opponent_for", limits::KEY_TEXT);
  r.match_request_for = read_text_converted(data, "match_request_for", limits::KEY_TEXT);
  r.seeds().match_salt_for = read_text_converted(data, "match_salt_for", limits::KEY_TEXT);
  r.seeds().match_salt = read_text_converted(data, "match_salt", limits::KEY_TEXT);
  r.seeds().match_salt_used = read_text_converted(data, "match_salt_used", limits::KEY_TEXT);
  r.faced_user_ids = read_ids(data, "faced_user_ids", limits::FACED_USERS, limits::KEY_TEXT);
  r.faced_run_ids = read_object(data, "faced_run_ids", limits::SMALL_DICT);
  if (const Dict& mmrs = field(data, "faced_opponent_mmrs"); mmrs.is_array())
    for (const Dict& mmr : mmrs) {
      if (r.faced_opponent_mmrs.size() >= limits::FACED_MMRS) break;
      // Entries that are not finite numbers are skipped, while finite ones out of range are
      // clamped and kept. The result can therefore be shorter than the stored list.
      if (mmr.is_number() && std::isfinite(to_real(mmr, NAN)))
        r.faced_opponent_mmrs.push_back(ranged_whole(&mmr, 0, -limits::MAX_AMOUNT, limits::MAX_AMOUNT));
    }
  r.prefetched_slate = read_object(data, "prefetched_slate", limits::SLATE_DICT);
  r.slate_targets = read_object(data, "slate_targets", limits::SMALL_DICT);
  r.slate_prefetch_complete = read_flag(data, "slate_prefetch_complete");

  // 11. The run id.
  r.run_id = read_text(data, "run_id", "", limits::KEY_TEXT);
  // A missing, mistyped, over-long or empty id gets a freshly generated one. Such a save no longer
  // matches the cloud copy of its run, so peek_local_and_cloud sees two different runs and offers
  // the cloud one.
  if (r.run_id.empty()) r.run_id = _generate_run_id();

  // 12. Origin, trust, the round salt and the offline trail.
  r.offline_origin = read_flag_converted(data, "offline_origin");
  r.untrusted = read_flag_converted(data, "untrusted");
  r.seeds().round_salt_for = read_text_converted(data, "round_salt_for", limits::KEY_TEXT);
  r.seeds().round_salt = read_text_converted(data, "round_salt", limits::KEY_TEXT);
  const Dict& trail = field(data, "offline_trail");
  // Anything but a list gives an empty list, so the field is an array either way.
  r.offline_trail = trail.is_array() ? bounded_copy(trail, limits::OFFLINE_TRAIL_DICT) : Dict::array();
  const Dict& battles = field(data, "battle_trail");
  r.battle_trail = battles.is_array() ? bounded_copy(battles, limits::BATTLE_TRAIL_DICT) : Dict::array();
  // The fallback is also the lower bound, so a smaller stored number becomes UNKNOWN_BALANCE, and
  // to_dictionary then leaves the key out.
  r.balance_version = read_whole(data, "balance_version", UNKNOWN_BALANCE, UNKNOWN_BALANCE, limits::MAX_WIDE);
  return run;
}

// Edits the dictionary in place, with no version check and no slot limit, unlike collection(). The
// caller must make sure that a save passes through only once, as the cooldown-speed conversion
// does not survive being repeated.
void RunData::_migrate_save(Dict& data) {
  for (const char* key : {"team", "bench", "overflow", "shop_content"}) {
    auto list = data.find(key);
    if (list == data.end() || !list->is_array()) continue;  // slot-keyed dictionaries are not migrated
    for (Dict& entry : *list) migrate_creature(entry);
  }
}

// Reduces each late-unique trinket to one copy across both lists. Two held and none used leave one
// held; one held and one used leave one used, so a spent trinket does not come back as unused. The
// remaining copy moves to the end of its list.
void RunData::_trim_late_unique_copies(std::vector<std::string>& held, std::vector<std::string>& used) {
  for (std::string_view id : LATE_UNIQUE_TRINKET_IDS) {
    const auto held_count = std::count(held.begin(), held.end(), id);
    const auto used_count = std::count(used.begin(), used.end(), id);
    // A single copy is left alone and so keeps its place in the list.
    if (held_count + used_count <= 1) continue;
    std::erase(held, id);
    std::erase(used, id);
    (used_count > 0 ? used : held).emplace_back(id);
  }
}

// --- New records. ---

std::string RunData::_generate_run_id() {
  // The time is cut to whole seconds and follows the random number: a draw of 42 at second 1000
  // gives "run_42_1000". The random part tells apart runs created within the same second.
  const auto seconds = static_cast<int64_t>(std::floor(os_services().unix_time()));
  return "run_" + std::to_string(unseeded_rng().next_u32()) + "_" + std::to_string(seconds);
}

namespace {
// The value lives inside the function and is built on the first call. It is shared by the two
// functions below and by create_new.
std::optional<int64_t>& new_run_seed() {
  static std::optional<int64_t> seed;
  return seed;
}
}  // namespace

// The seed stays in force for each later new run until it is replaced; passing an empty optional
// brings back random seeds.
void fix_new_run_seed(std::optional<int64_t> seed) { new_run_seed() = seed; }
std::optional<int64_t> fixed_new_run_seed() { return new_run_seed(); }

RunRef RunData::create_new() {
  RunRef run = create();
  RunData& r = *run;
  r.run_id = _generate_run_id();
  r.display_name = "";
  r.trainer_id = "";
  r.active_set_id = "starter";
  // A new run stands at round 0 with pending_round_start set. The reader's default of 1 applies
  // only when the key is missing, and its lower bound is 0, so a run saved at this point reads
  // back unchanged.
  r.current_round = 0;
  r.shop_rank = 0;
  r.gold = 0;
  r.free_rerolls = 0;
  r.current_wins = 0;
  r.vitals().lives = RunVitals::STARTING_LIVES;
  // Team and bench get their full number of empty places at once, so each slot index is valid from
  // the start, while overflow begins with no entries.
  r.team.assign(TEAM_SIZE, nullptr);
  r.bench.assign(BENCH_SIZE, nullptr);
  r.overflow.clear();
  r.pending_round_start = true;
  r.pending_event_id.clear();
  r.queued_event_id.clear();
  r.pending_reward = Dict::object();
  r.vitals().has_used_second_chance = false;
  // Tests whether a seed is present, not its value, so a fixed seed of 0 is used as given.
  r.seeds().current_seed = new_run_seed() ? *new_run_seed() : unseeded_rng().next_u32();
  r.blackboard = Dict::object();
  r.balance_version = BALANCE_VERSION;
  return run;
}

}  // namespace kelvari
