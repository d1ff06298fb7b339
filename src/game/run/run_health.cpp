// Health, lives, the run seed and its generators, the backend's round and
// match salts, the opponent search lock, rating samples and whether a run's
// board may join the matchmaking pool. The lives rules and the seeding live in
// their own values (run_vitals.cpp, run_seeds.cpp); this file joins them to
// the rest of the run.

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/event_option.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunData";

// Built anew for each call into the seeds, so the round it carries is the one the run is in at
// that moment.
RunSeeds::Scope seed_scope(const RunData& run) { return {run.run_id, run.current_round, run.offline_origin}; }

// The option's health bonus, for an entry that names a known event and a
// valid option index; 0 otherwise.
int event_entry_hp_modifier(const GameDatabase& db, const Dict& entry) {
  // An event the database does not know, a missing index or one that is not a number adds nothing
  // to the health; the run stays playable and the entry is simply passed over.
  EventRef event = db.get_event_by_id(dict_str(entry, "event_id"));
  const Dict* index = dict_get(entry, "choice_index");
  if (!event || !index || !is_number(*index)) return 0;
  const double value = to_real(*index);
  // The index is tested while still a real number, because casting a negative or oversized double
  // to size_t is undefined. With three options, 2 passes, while 3, -1 and 1.5 all give 0.
  if (value != std::floor(value) || value < 0 || value >= static_cast<double>(event->options.size())) return 0;
  const EventOptionData& data = event->options[static_cast<size_t>(value)];
  auto option = make_behaviour<EventOption>(data.option_script);
  if (!option) return 0;
  option->configure(data.settings);
  return option->get_player_hp_modifier();
}
}  // namespace

// --- Health. ---

int64_t RunData::current_base_hp() const { return RunVitals::base_hp(current_round); }

// Flat bonuses are all added first, then the percentages are summed and applied once. A flat total
// of 200 with two bonuses of 0.1 gives 200 * 1.2 = 240, not the 242 of applying them one after the
// other. Moving a flat source below the percentage step would change the result.
int64_t RunData::player_hp() const {
  int64_t total = current_base_hp();
  for (const PassiveRef& p : _passives_player_hp_modifier) total += p->on_get_player_hp_modifier();
  // Only the team counts; creatures on the bench or in the overflow give no health. Empty places
  // are null and are passed over.
  for (const MonsterRef& m : team)
    if (m && m->ability_instance) total += m->ability_instance->on_get_player_hp_modifier(*m);
  // The event bonuses are worked out again from the history each time, so without a database they
  // are missing from the total.
  if (const GameDatabase* db = GameDatabase::find(); db && event_history.is_array())
    for (const Dict& entry : event_history) total += event_entry_hp_modifier(*db, entry);
  double percent = 0.0;
  for (const PassiveRef& p : _passives_player_hp_percent_modifier) percent += p->on_get_player_hp_percent_modifier();
  // Skipped at zero, so a run without percentage bonuses keeps its whole-number total and never
  // goes through a double.
  if (percent != 0.0) total = round_to_int(static_cast<double>(total) * (1.0 + percent));
  return total;
}

void RunData::notify_hp_changed() { player_hp_updated.emit(player_hp()); }

// --- Lives. ---

int RunData::lives_loss_for_round(int round_num) { return RunVitals::loss_for_round(round_num); }

int RunData::lose_lives(int amount) { return _vitals->lose(amount); }

bool RunData::next_loss_ends_run() const { return _vitals->next_loss_ends_run(current_round); }

int RunData::lives() const { return _vitals->lives; }
int RunData::lives_lost() const { return _vitals->lives_lost; }
bool RunData::has_used_second_chance() const { return _vitals->has_used_second_chance; }
// Stores the number as given, with no bound applied, and leaves the tally of lost lives alone;
// count_lives_lost moves that one.
void RunData::set_lives(int lives) { _vitals->lives = lives; }
void RunData::count_lives_lost(int amount) { _vitals->lives_lost += amount; }
int64_t RunData::current_seed() const { return _seeds->current_seed; }

int RunData::_max_lives_lost(int lives_left, bool used_second_chance) {
  return RunVitals::max_lost(lives_left, used_second_chance);
}

// --- Seeds and salts. ---

bool RunData::advance_round_seed() { return _seeds->advance(seed_scope(*this)); }

// Each call uses up one sequence number: the first reads 0 and stores 1, the next reads 1 and
// stores 2. The counter sits in the blackboard, which is saved with the run, so a loaded run goes
// on from where it stopped. At the cap the number stays put.
Pcg32 RunData::next_run_rng() {
  const int64_t sequence = dict_ranged_whole(blackboard, run_keys::RUN_RNG_SEQ, 0, 0, run_keys::MAX_SEQUENCE);
  blackboard[std::string(run_keys::RUN_RNG_SEQ)] = std::min(sequence + 1, run_keys::MAX_SEQUENCE);
  return _seeds->run_rng(sequence);
}

// Moves no counter, unlike next_run_rng: the generator is asked for by round and tag, so using it
// does not shift the numbered draws.
Pcg32 RunData::pick_rng(int round_num, std::string_view tag) const {
  return _seeds->pick_rng(seed_scope(*this), round_num, tag);
}

bool RunData::adopt_round_salt(const std::string& salt_for, const std::string& salt) {
  return _seeds->adopt_round_salt(seed_scope(*this), salt_for, salt);
}

std::string RunData::match_key() const { return RunSeeds::round_key(run_id, current_round); }

bool RunData::has_match_salt() const { return _seeds->has_match_salt(seed_scope(*this)); }

bool RunData::adopt_match_salt(const std::string& salt_for, const std::string& salt) {
  return _seeds->adopt_match_salt(seed_scope(*this), salt_for, salt);
}

// --- Opponent search lock. ---

OpponentCodec& RunData::opponent_codec() {
  // One codec serves all runs. It is filled in through the returned reference, and both lock
  // methods below check for their function before calling it.
  static OpponentCodec codec;
  return codec;
}

void RunData::set_searched_opponent(const std::string& key, const RunData& enemy) {
  const OpponentCodec& codec = opponent_codec();
  if (!codec.to_opponent_dictionary) {
    log_error(COMPONENT, "no opponent form is installed; the drawn opponent is not locked");
    return;
  }
  // Anything but an object is replaced by an empty one, so that the matched fields can be stored
  // under a key.
  Dict stored = codec.to_opponent_dictionary(enemy);
  if (!stored.is_object()) stored = Dict::object();
  stored["matched"] = enemy.matched_fields();
  // Key and opponent change together and only once the form is ready; the early return above
  // leaves an earlier lock as it was.
  searched_opponent_for = key;
  searched_opponent = std::move(stored);
}

std::shared_ptr<RunData> RunData::get_searched_opponent(const std::string& key) const {
  // A lock taken under another key counts as no lock.
  if (searched_opponent_for != key || !searched_opponent.is_object() || searched_opponent.empty()) return nullptr;
  const OpponentCodec& codec = opponent_codec();
  if (!codec.from_dictionary) return nullptr;
  std::shared_ptr<RunData> enemy = codec.from_dictionary(searched_opponent);
  if (!enemy) return nullptr;
  enemy->_rebuild_active_passives();
  // The matched fields travel beside the opponent's form, under their own key, and are put back
  // last, over whatever the decoded run holds.
  enemy->adopt_matched_fields(dict_object(searched_opponent, "matched"));
  return enemy;
}

Dict RunData::matched_fields() const {
  return Dict{{"user_id", _matched_user_id},
              {"mmr", _matched_opponent_mmr},
              {"run_id", _matched_run_id},
              {"row_id", _matched_row_id},
              {"mmr_is_ranked", _matched_mmr_is_ranked}};
}

// Reads the keys that matched_fields writes, so the two must change together. A missing rating
// becomes -1, which record_faced_opponent_mmr takes as unknown.
void RunData::adopt_matched_fields(const Dict& matched) {
  _matched_user_id = dict_str(matched, "user_id", "");
  _matched_opponent_mmr = dict_int(matched, "mmr", -1);
  _matched_run_id = dict_str(matched, "run_id", "");
  _matched_row_id = dict_str(matched, "row_id", "");
  _matched_mmr_is_ranked = dict_bool(matched, "mmr_is_ranked", true);
}

// --- Rating samples and uploads. ---

void RunData::record_faced_opponent_mmr(const std::string& uid, int64_t mmr, int round_faced, bool mmr_is_ranked) {
  if (!is_ranked || round_faced == 1) return;
  // The bot and unknown-rating test comes before the ranked flag, so such opponents leave the bot
  // sample even when the flag is false. A real player at 1500 is recorded as 1500 if the rating is
  // ranked and not at all otherwise.
  int64_t sample = mmr;
  if (uid.starts_with(BOT_USER_PREFIX) || mmr < 0)
    sample = BOT_SAMPLE_MMR;
  else if (!mmr_is_ranked)
    return;
  faced_opponent_mmrs.push_back(sample);
}

bool RunData::is_plausible_ranked_sample(int64_t mmr) { return mmr >= 0 && mmr <= MAX_RANKED_SAMPLE_MMR; }

std::string RunData::get_active_mmr_field() const { return is_ranked ? "ranked_mmr" : "mmr"; }

// The order matters: an unlisted trainer is refused even in endless mode, and endless runs pass
// before the mythical rule is looked at. A run that has held a mythical needs ranked play and a
// master profile; without user services it stays out.
bool RunData::should_upload_to_matchmaking() const {
  if (trainer_id == UNLISTED_TRAINER_ID) return false;
  if (is_endless_mode || !has_ever_held_mythical()) return true;
  const UserServices* user = services().find<UserServices>();
  return is_ranked && user && rank_is_master(user->profile());
}

}  // namespace kelvari
