#pragma once
// The proof of a ranked run: every battle it claims is fought again here with
// the game's own rules, from inputs the server can check itself, before any
// rating moves. The player's board of each battle must be one the run's ledger
// (or, for a run played offline, its offline trail) showed in that round; the
// opponent is the pool row the device drew, read from this server's own pool;
// a battle against the player's own board (the pool was empty) is fought
// against that board. The faced ratings the settlement rates are the server's,
// and a record whose results the battles do not give is refused.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "server/ledger_check.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::server {

inline constexpr const char* NO_BATTLES = "no_battles";              // the record names no battle
inline constexpr const char* BATTLE_GAP = "battle_gap";              // rounds missing, repeated or out of order
inline constexpr const char* BOARD_UNPROVED = "board_unproved";      // a board the ledger never showed
inline constexpr const char* UNKNOWN_OPPONENT = "unknown_opponent";  // a row the pool does not hold
inline constexpr const char* WRONG_OPPONENT = "wrong_opponent";      // a row of another round, set or player
inline constexpr const char* UNREADABLE_BATTLE = "unreadable_battle";
inline constexpr const char* SEED_MISMATCH = "seed_mismatch";  // a seed the rules did not derive
inline constexpr const char* FOREIGN_RUN = "foreign_run";      // a run another account settled
inline constexpr const char* REPLAYED_RUN = "replayed_run";    // the battles of a run settled before
inline constexpr const char* RESULT_MISMATCH = "result_mismatch";  // fought again, a battle ends otherwise

// One battle as the record claims it.
struct BattleClaim {
  int64_t round = 0;
  std::string opponent_id;  // a pool row id, or RunData::OWN_BOARD_ROW
  std::string match_salt;
  Dict board;  // the player's board as it went in (the opponent form)
};

// The battles of a ranked record, oldest first, and whether they are shaped as
// one run's battles: "" or the refusal.
std::string read_battle_claims(const Dict& record, std::vector<BattleClaim>& out);

// Whether each claimed board is one the run's snapshots showed in its round,
// and whether its numbers follow from the battles before it as claimed. Needs
// no battle fought: "" or the refusal.
std::string check_claims_against_evidence(const std::vector<BattleClaim>& claims, const Dict& record,
                                          const RunEvidence& evidence);

// What names the run's battles whatever run id the record gives them (the
// seed and round of each board), so that a run settled once is never settled
// again under another id or by another account.
std::string proof_key(const std::vector<BattleClaim>& claims);

// The pool rows the claims name (own boards left out), each once.
std::vector<std::string> claimed_opponent_ids(const std::vector<BattleClaim>& claims);

// A pool row the server holds, as read from its pool.
struct PoolOpponent {
  Dict row;
  bool ranked = true;  // read from the ranked pool
};

// What the rules say of the run.
struct ProvedRun {
  std::string refusal;  // "" when the run may be settled
  int wins = 0;
  int lives = 0;
  // One rating sample a battle after the first, as the game samples them.
  std::vector<int64_t> faced;
  // The first battle whose result is not the one the record (or the board
  // after it) claims, else -1: the run is then refused (RESULT_MISMATCH).
  int64_t disputed_round = -1;
  bool disputed_won = false;
};

struct ProofContext {
  std::string user_id;
  std::string run_id;
  std::string set_id;
  std::string rank_tier;  // the player's tier while the run was played (the opponents' weakening)
  int64_t ranked_mmr = 1000;  // the player's own rating: the rating of his own board
  int64_t balance_version = 0;
};

// Fights every claimed battle and holds the results against the record. Runs
// the battle rules: call on the replay thread only.
ProvedRun prove_battles(const std::vector<BattleClaim>& claims, const Dict& record,
                        const std::map<std::string, PoolOpponent>& pool, const ProofContext& context);

}  // namespace kelvari::server
