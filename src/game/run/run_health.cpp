// Health, lives, the run seed and its generators, the backend's round and
// match salts, the opponent search lock, rating samples and whether a run's
// board may join the matchmaking pool.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/crypto/digest.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "game/model/event_option.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunData";
// The salted seed keeps 13 hexadecimal digits (52 bits) of the digest.
constexpr size_t SALTED_SEED_HEX_DIGITS = 13;

std::string round_key(const std::string& run_id, int64_t round) { return run_id + ":" + std::to_string(round); }

// The option's health bonus, for an entry that names a known event and a
// valid option index; 0 otherwise.
int event_entry_hp_modifier(const GameDatabase& db, const Dict& entry) {
  EventRef event = db.get_event_by_id(dict_str(entry, "event_id"));
  const Dict* index = dict_get(entry, "choice_index");
  if (!event || !index || !is_number(*index)) return 0;
  const double value = to_real(*index);
  if (value != std::floor(value) || value < 0 || value >= static_cast<double>(event->options.size())) return 0;
  const EventOptionData& data = event->options[static_cast<size_t>(value)];
  auto option = make_behaviour<EventOption>(data.option_script);
  if (!option) return 0;
  option->configure(data.settings);
  return option->get_player_hp_modifier();
}
}  // namespace

// --- Health. ---

int64_t RunData::current_base_hp() const {
  const int r = current_round;
  if (r <= 0) return BASE_HP;
  const double c = r - 1;
  const double b = 15.0;
  const double l = 100.0;
  const double a = (26400.0 - 1331.0 * b - 11.0 * l) / 121.0;
  double raw = static_cast<double>(BASE_HP) + a * c * c + b * c * c * c + l * c;
  if (r >= LATE_HP_START_ROUND) raw = raw * (1.0 + LATE_HP_STEP * (r - LATE_HP_START_ROUND + 1));
  return round_to_int(raw / 100.0) * 100;
}

int64_t RunData::player_hp() const {
  int64_t total = current_base_hp();
  for (const PassiveRef& p : _passives_player_hp_modifier) total += p->on_get_player_hp_modifier();
  for (const MonsterRef& m : team)
    if (m && m->ability_instance) total += m->ability_instance->on_get_player_hp_modifier(*m);
  if (const GameDatabase* db = GameDatabase::find(); db && event_history.is_array())
    for (const Dict& entry : event_history) total += event_entry_hp_modifier(*db, entry);
  double percent = 0.0;
  for (const PassiveRef& p : _passives_player_hp_percent_modifier) percent += p->on_get_player_hp_percent_modifier();
  if (percent != 0.0) total = round_to_int(static_cast<double>(total) * (1.0 + percent));
  return total;
}

void RunData::notify_hp_changed() { player_hp_updated.emit(player_hp()); }

// --- Lives. ---

int RunData::lives_loss_for_round(int round_num) {
  if (round_num >= 5) return 3;
  if (round_num >= 3) return 2;
  return 1;
}

int RunData::lose_lives(int amount) {
  const int taken = std::min(std::max(0, amount), std::max(0, lives));
  lives -= taken;
  lives_lost += taken;
  return taken;
}

bool RunData::next_loss_ends_run() const {
  return has_used_second_chance && lives <= lives_loss_for_round(current_round);
}

int RunData::_max_lives_lost(int lives_left, bool used_second_chance) {
  const int granted = STARTING_LIVES + (used_second_chance ? SECOND_CHANCE_LIVES : 0);
  return std::max(0, granted - std::max(0, lives_left));
}

// --- Seeds. ---

bool RunData::advance_round_seed() {
  const bool salted = ROUND_SALT_ENABLED && !offline_origin && !round_salt.empty() &&
                      round_salt_for == round_key(run_id, current_round);
  if (salted) {
    const std::string digest =
        sha256_hex(std::to_string(current_seed) + ":" + std::to_string(current_round) + ":" + round_salt);
    uint64_t seed = 0;
    const char* begin = digest.data();
    if (digest.size() >= SALTED_SEED_HEX_DIGITS &&
        std::from_chars(begin, begin + SALTED_SEED_HEX_DIGITS, seed, 16).ec == std::errc()) {
      current_seed = static_cast<int64_t>(seed);
      return true;
    }
    log_error(COMPONENT, "could not digest the round salt; advancing the seed unsalted");
  }
  current_seed += static_cast<int64_t>(current_round) * UNSALTED_SEED_STEP;
  return false;
}

Pcg32 RunData::next_run_rng() {
  const int64_t sequence = dict_ranged_whole(blackboard, run_keys::RUN_RNG_SEQ, 0, 0, run_keys::MAX_SEQUENCE);
  blackboard[std::string(run_keys::RUN_RNG_SEQ)] = std::min(sequence + 1, run_keys::MAX_SEQUENCE);
  return Pcg32(fnv1a32(std::to_string(current_seed) + ":rng:" + std::to_string(sequence)));
}

Pcg32 RunData::pick_rng(int round_num, std::string_view tag) const {
  std::string text = std::to_string(current_seed) + ":pick:" + std::string(tag) + ":" + std::to_string(round_num);
  if (has_match_salt()) text += ":" + match_salt;
  return Pcg32(fnv1a32(text));
}

// --- Salts. ---

bool RunData::adopt_round_salt(const std::string& salt_for, const std::string& salt) {
  if (!ROUND_SALT_ENABLED || offline_origin || salt.empty() || run_id.empty()) return false;
  const size_t colon = salt_for.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (std::string_view(salt_for).substr(0, colon) != run_id) return false;
  const std::string_view round_text = std::string_view(salt_for).substr(colon + 1);
  int64_t round = 0;
  const auto parsed = std::from_chars(round_text.data(), round_text.data() + round_text.size(), round);
  if (round_text.empty() || parsed.ec != std::errc() || parsed.ptr != round_text.data() + round_text.size())
    return false;
  if (round <= current_round) return false;
  if (salt_for == round_salt_for && salt == round_salt) return false;
  round_salt_for = salt_for;
  round_salt = salt;
  return true;
}

std::string RunData::match_key() const { return round_key(run_id, current_round); }

bool RunData::has_match_salt() const {
  return MATCH_SALT_ENABLED && !match_salt.empty() && match_salt_for == match_key();
}

bool RunData::adopt_match_salt(const std::string& salt_for, const std::string& salt) {
  if (!MATCH_SALT_ENABLED || offline_origin || salt.empty() || run_id.empty()) return false;
  if (salt_for != match_key() || has_match_salt()) return false;
  match_salt_for = salt_for;
  match_salt = salt;
  return true;
}

// --- Opponent search lock. ---

OpponentCodec& RunData::opponent_codec() {
  static OpponentCodec codec;
  return codec;
}

void RunData::set_searched_opponent(const std::string& key, const RunData& enemy) {
  const OpponentCodec& codec = opponent_codec();
  if (!codec.to_opponent_dictionary) {
    log_error(COMPONENT, "no opponent form is installed; the drawn opponent is not locked");
    return;
  }
  Dict stored = codec.to_opponent_dictionary(enemy);
  if (!stored.is_object()) stored = Dict::object();
  stored["matched"] = Dict{{"user_id", enemy._matched_user_id},
                           {"mmr", enemy._matched_opponent_mmr},
                           {"run_id", enemy._matched_run_id},
                           {"mmr_is_ranked", enemy._matched_mmr_is_ranked}};
  searched_opponent_for = key;
  searched_opponent = std::move(stored);
}

std::shared_ptr<RunData> RunData::get_searched_opponent(const std::string& key) const {
  if (searched_opponent_for != key || !searched_opponent.is_object() || searched_opponent.empty()) return nullptr;
  const OpponentCodec& codec = opponent_codec();
  if (!codec.from_dictionary) return nullptr;
  std::shared_ptr<RunData> enemy = codec.from_dictionary(searched_opponent);
  if (!enemy) return nullptr;
  enemy->_rebuild_active_passives();
  const Dict matched = dict_object(searched_opponent, "matched");
  enemy->_matched_user_id = dict_str(matched, "user_id", "");
  enemy->_matched_opponent_mmr = dict_int(matched, "mmr", -1);
  enemy->_matched_run_id = dict_str(matched, "run_id", "");
  enemy->_matched_mmr_is_ranked = dict_bool(matched, "mmr_is_ranked", true);
  return enemy;
}

// --- Rating samples and uploads. ---

void RunData::record_faced_opponent_mmr(const std::string& uid, int64_t mmr, int round_faced, bool mmr_is_ranked) {
  if (!is_ranked || round_faced == 1) return;
  int64_t sample = mmr;
  if (uid.starts_with(BOT_USER_PREFIX) || mmr < 0)
    sample = BOT_SAMPLE_MMR;
  else if (!mmr_is_ranked)
    return;
  faced_opponent_mmrs.push_back(sample);
}

bool RunData::is_plausible_ranked_sample(int64_t mmr) { return mmr >= 0 && mmr <= MAX_RANKED_SAMPLE_MMR; }

std::string RunData::get_active_mmr_field() const { return is_ranked ? "ranked_mmr" : "mmr"; }

bool RunData::should_upload_to_matchmaking() const {
  if (trainer_id == UNLISTED_TRAINER_ID) return false;
  if (is_endless_mode || !has_ever_held_mythical()) return true;
  const UserServices* user = services().find<UserServices>();
  return is_ranked && user && rank_is_master(user->profile());
}

}  // namespace kelvari
