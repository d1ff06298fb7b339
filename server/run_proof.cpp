#include "server/run_proof.h"

#include <algorithm>
#include <set>

#include "engine/core/crypto/digest.h"
#include "game/storage/pool_opponent.h"
#include "game/profile/profile_rules.h"
#include "game/rounds/opponent_nerf.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "server/resimulator.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr size_t MAX_ID_TEXT = 64;

using Creature = std::pair<std::string, int64_t>;  // species, level

// The creatures of a board's team as the ledger names them.
std::multiset<Creature> team_of(const Dict& board) {
  std::multiset<Creature> out;
  const Dict* team = dict_get(board, "team");
  if (!team || !team->is_array()) return out;
  for (const Dict& slot : *team)
    if (slot.is_object() && !dict_str(slot, "species_id").empty())
      out.emplace(dict_str(slot, "species_id"), dict_int(slot, "level", 1));
  return out;
}

std::multiset<Creature> snapshot_creatures(const Dict& snapshot) {
  std::multiset<Creature> out;
  const Dict* board = dict_get(snapshot, "b");
  if (!board || !board->is_array()) return out;
  for (const Dict& slot : *board)
    if (slot.is_object()) out.emplace(dict_str(slot, "s"), dict_int(slot, "l", 1));
  return out;
}

bool holds_all(const std::multiset<Creature>& held, const std::multiset<Creature>& wanted) {
  return std::includes(held.begin(), held.end(), wanted.begin(), wanted.end());
}

int64_t held_trinkets(const Dict& board) {
  const Dict* held = dict_get(board, "trinket_ids");
  return held && held->is_array() ? static_cast<int64_t>(held->size()) : 0;
}

// Whether `snapshot` shows the board that went into the battle: every creature
// of its team on the board (the bench and the waiting creatures are not in the
// battle), and the trinkets it held.
bool shows_board(const Dict& snapshot, const std::multiset<Creature>& team, int64_t trinkets) {
  return dict_int(snapshot, "tc", -1) == trinkets && holds_all(snapshot_creatures(snapshot), team);
}

// The snapshots of the round of each claim, in the run's order. A ledger entry
// carries the round of the write that brought it: the write sent as a battle
// is entered carries every action of its round, so the board of round r is
// among the entries stamped r at most, after those matched to earlier rounds.
// A trail groups its snapshots by round.
struct RoundSnapshots {
  std::vector<const Dict*> all;
  std::vector<int64_t> round;  // the round each one was taken in (at most)
};

RoundSnapshots snapshots_of(const Dict& record, const RunEvidence& evidence) {
  RoundSnapshots out;
  if (!evidence.from_trail) {
    for (const Dict& entry : evidence.snapshots) {
      out.all.push_back(&entry);
      out.round.push_back(dict_int(entry, "_round"));
    }
    return out;
  }
  const Dict* trail = dict_get(record, "trail");
  const Dict* rounds = trail && trail->is_object() ? dict_get(*trail, "rounds") : nullptr;
  if (!rounds || !rounds->is_array()) return out;
  for (const Dict& round : *rounds) {
    if (!round.is_object()) continue;
    const int64_t number = dict_int(round, "round");
    if (const Dict* start = dict_get(round, "start"); start && start->is_object()) {
      out.all.push_back(start);
      out.round.push_back(number);
    }
    if (const Dict* actions = dict_get(round, "actions"); actions && actions->is_array())
      for (const Dict& action : *actions) {
        out.all.push_back(&action);
        out.round.push_back(number);
      }
  }
  return out;
}

int64_t board_int(const Dict& board, const char* key) { return dict_int(board, key, -1); }

// A win costs no life (an event between battles may take one); a loss costs
// at least one, unless it took the last and the second chance gave one back.
bool lives_follow(bool won, int64_t before, int64_t after) {
  if (won) return after <= before;
  return after < before || after == RunVitals::SECOND_CHANCE_LIVES;
}

}  // namespace

std::string read_battle_claims(const Dict& record, std::vector<BattleClaim>& out) {
  out.clear();
  const Dict* battles = dict_get(record, "battles");
  if (!battles || !battles->is_array() || battles->empty()) return NO_BATTLES;
  for (const Dict& entry : *battles) {
    const Dict* round = dict_get(entry, "round");
    const Dict* board = entry.is_object() ? dict_get(entry, "board") : nullptr;
    const std::string opponent = dict_str(entry, "opponent_id");
    if (!round || !round->is_number_integer() || !board || !board->is_object() || opponent.size() > MAX_ID_TEXT ||
        dict_str(entry, "match_salt").size() > MAX_ID_TEXT)
      return UNREADABLE_BATTLE;
    // A board from no pool is one no server can fight again.
    if (opponent.empty()) return UNKNOWN_OPPONENT;
    out.push_back(BattleClaim{to_int(*round), opponent, dict_str(entry, "match_salt"), *board});
  }
  std::sort(out.begin(), out.end(), [](const BattleClaim& a, const BattleClaim& b) { return a.round < b.round; });
  // One battle a round, from the first round on, as a run fights them.
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i].round != static_cast<int64_t>(i) + 1) return BATTLE_GAP;
  const int64_t last = out.back().round;
  const int64_t round = dict_int(record, "round");
  if (last > MAX_ROUND || round < last || round > last + 1) return BATTLE_GAP;
  return "";
}

std::string check_claims_against_evidence(const std::vector<BattleClaim>& claims, const Dict& record,
                                          const RunEvidence& evidence) {
  const RoundSnapshots snapshots = snapshots_of(record, evidence);
  size_t from = 0;
  int64_t seed_before = 0;
  for (const BattleClaim& claim : claims) {
    if (board_int(claim.board, "round") != claim.round) return BOARD_UNPROVED;
    // Played offline, the seed moves on by a fixed step each round: no round's
    // battle can be fought under a seed of the player's choosing.
    const int64_t seed = dict_int(claim.board, "seed");
    if (evidence.from_trail && claim.round > 1 && seed != seed_before + claim.round * RunSeeds::UNSALTED_SEED_STEP)
      return SEED_MISMATCH;
    seed_before = seed;
    // An empty team (every creature sold) is shown by any snapshot of its trinkets.
    const std::multiset<Creature> team = team_of(claim.board);
    const int64_t trinkets = held_trinkets(claim.board);
    // The newest snapshot of the round (or, with no action saved in it, of the
    // rounds before) that is not an earlier battle's shows the board.
    size_t found = SIZE_MAX;
    for (size_t i = from; i < snapshots.all.size() && snapshots.round[i] <= claim.round; ++i)
      if (shows_board(*snapshots.all[i], team, trinkets)) found = i;
    if (found == SIZE_MAX) return BOARD_UNPROVED;
    from = found;
  }
  return "";
}

std::string proof_key(const std::vector<BattleClaim>& claims) {
  std::string text;
  for (const BattleClaim& claim : claims)
    text += std::to_string(claim.round) + ":" + std::to_string(dict_int(claim.board, "seed")) + ";";
  return sha256_hex(text);
}

std::vector<std::string> claimed_opponent_ids(const std::vector<BattleClaim>& claims) {
  std::set<std::string> ids;
  for (const BattleClaim& claim : claims)
    if (claim.opponent_id != RunData::OWN_BOARD_ROW) ids.insert(claim.opponent_id);
  return {ids.begin(), ids.end()};
}

ProvedRun prove_battles(const std::vector<BattleClaim>& claims, const Dict& record,
                        const std::map<std::string, PoolOpponent>& pool, const ProofContext& context) {
  ProvedRun out;
  auto refuse = [&out](const char* reason, int64_t round = -1, bool won = false) {
    out.refusal = reason;
    out.disputed_round = round;
    out.disputed_won = won;
    return out;
  };
  // Every opponent is the server's before any battle is fought.
  for (const BattleClaim& claim : claims) {
    if (claim.opponent_id == RunData::OWN_BOARD_ROW) continue;
    auto found = pool.find(claim.opponent_id);
    if (found == pool.end()) return refuse(UNKNOWN_OPPONENT, claim.round);
    const Dict& row = found->second.row;
    const std::string set_id = dict_str(row, "set_id");
    if (dict_int(row, "round") != claim.round || dict_str(row, "user_id") == context.user_id ||
        (!set_id.empty() && !context.set_id.empty() && set_id != context.set_id))
      return refuse(WRONG_OPPONENT, claim.round);
  }
  int wins = 0;
  int lives_before = -1;
  bool won_before = false;
  int wins_before_last = 0;
  // The first battle whose result differs from what the record claims.
  auto disagree = [&out](int64_t round, bool won) {
    if (out.disputed_round >= 0) return;
    out.disputed_round = round;
    out.disputed_won = won;
  };
  for (const BattleClaim& claim : claims) {
    RunRef board = RunData::from_dictionary(claim.board);
    if (!board) return refuse(UNREADABLE_BATTLE, claim.round);
    // A run is over at its tenth win: no battle follows it.
    if (wins >= ProfileRules::WINS_TO_WIN_RUN) break;
    // The numbers the board went in with follow from the battles before it.
    const int lives = board->vitals().lives;
    if (board->current_wins != wins || (lives_before >= 0 && !lives_follow(won_before, lives_before, lives)))
      disagree(claim.round - 1, won_before);
    board->run_id = context.run_id;
    board->is_ranked = true;
    board->is_curated_run = false;  // the scripted first run is never ranked
    board->seeds().match_salt_for.clear();
    board->seeds().match_salt.clear();
    board->active_set_id = context.set_id.empty() ? board->active_set_id : context.set_id;
    if (!claim.match_salt.empty()) {
      board->seeds().match_salt_for = RunSeeds::round_key(context.run_id, claim.round);
      board->seeds().match_salt = claim.match_salt;
    }

    RunRef enemy;
    int64_t sample = -1;
    if (claim.opponent_id == RunData::OWN_BOARD_ROW) {
      enemy = pool::self_clone(board.get(), static_cast<int>(claim.round), "");
      sample = context.ranked_mmr;
    } else {
      const PoolOpponent& found = pool.at(claim.opponent_id);
      const Dict& row = found.row;
      const std::string owner = dict_str(row, "user_id");
      enemy = pool::enemy_from_item(row, static_cast<int>(claim.round), found.ranked, "");
      const int64_t mmr = dict_int(row, "mmr", -1);
      if (owner.starts_with(RunData::BOT_USER_PREFIX) || mmr < 0)
        sample = RunData::BOT_SAMPLE_MMR;
      else if (found.ranked)
        sample = mmr;
    }
    if (!enemy) return refuse(UNREADABLE_BATTLE, claim.round);
    // Weakened as the device weakened it, from the same pick generator.
    if (!board->is_endless_mode)
      OpponentNerf::apply(*enemy, board.get(), OpponentNerf::scale_for(board.get(), context.rank_tier));
    const BattleReplay replay = replay_battle(board, enemy);
    if (!replay.ran) return refuse(UNREADABLE_BATTLE, claim.round);
    if (claim.round != 1 && sample >= 0) out.faced.push_back(sample);
    wins_before_last = wins;
    if (replay.won) ++wins;
    won_before = replay.won;
    lives_before = lives;
  }

  // The end of the run: the record's numbers are those the last battle left.
  const std::string outcome = dict_str(record, "outcome");
  const int64_t claimed_wins = dict_int(record, "total_wins");
  const int64_t claimed_lives = dict_int(record, "lives");
  const int64_t last_round = claims.back().round;
  // A run abandoned in its last battle never took that battle's result.
  const bool unfought_last = outcome == "abandoned" && dict_int(record, "round") == last_round &&
                             claimed_wins == wins_before_last && claimed_lives == lives_before;
  if (unfought_last) {
    if (!out.faced.empty() && last_round != 1) out.faced.pop_back();
    out.wins = wins_before_last;
    out.lives = lives_before;
    return out;
  }
  if (claimed_wins != wins || !lives_follow(won_before, lives_before, claimed_lives)) disagree(last_round, won_before);
  out.wins = wins;
  out.lives = static_cast<int>(claimed_lives);
  if (out.disputed_round >= 0) out.refusal = RESULT_MISMATCH;
  return out;
}

}  // namespace kelvari::server
