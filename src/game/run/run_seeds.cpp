// The run seed, its generators and the round and match salts.

#include "game/run/run_seeds.h"

#include <charconv>

#include "engine/core/crypto/digest.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {
// Steps a run's seed from round to round and derives generators by hashing that seed into a text
// key, so equal seeds and keys give equal rolls. Salts are stored beside the run and round they
// are held for and count only while that key matches the caller's scope. A round salt has to be
// adopted before its round begins, because advance reads it when stepping into that round. A match
// salt is adopted during its own round and changes pick_rng from then on.
constexpr std::string_view COMPONENT = "RunData";
// The salted seed keeps 13 hexadecimal digits (52 bits) of the digest.
constexpr size_t SALTED_SEED_HEX_DIGITS = 13;
}  // namespace

std::string RunSeeds::round_key(std::string_view run_id, int64_t round) {
  return std::string(run_id) + ":" + std::to_string(round);
}

bool RunSeeds::advance(const Scope& scope) {
  const bool salted = ROUND_SALT_ENABLED && !scope.offline && !round_salt.empty() &&
                      round_salt_for == round_key(scope.run_id, scope.round);
  if (salted) {
    const std::string digest =
        sha256_hex(std::to_string(current_seed) + ":" + std::to_string(scope.round) + ":" + round_salt);
    uint64_t seed = 0;
    const char* begin = digest.data();
    // Thirteen hexadecimal digits reach at most 2^52 - 1, so the cast to a signed seed cannot turn
    // negative.
    if (digest.size() >= SALTED_SEED_HEX_DIGITS &&
        std::from_chars(begin, begin + SALTED_SEED_HEX_DIGITS, seed, 16).ec == std::errc()) {
      current_seed = static_cast<int64_t>(seed);
      return true;
    }
    log_error(COMPONENT, "could not digest the round salt; advancing the seed unsalted");
  }
  // Seed 1000 in round 3 becomes 1000 + 3 * 69 = 1207.
  current_seed += static_cast<int64_t>(scope.round) * UNSALTED_SEED_STEP;
  return false;
}

Pcg32 RunSeeds::run_rng(int64_t sequence) const {
  return Pcg32(fnv1a32(std::to_string(current_seed) + ":rng:" + std::to_string(sequence)));
}

Pcg32 RunSeeds::pick_rng(const Scope& scope, int round_num, std::string_view tag) const {
  std::string text = std::to_string(current_seed) + ":pick:" + std::string(tag) + ":" + std::to_string(round_num);
  // The salt is checked against the scope's round, not against round_num.
  if (has_match_salt(scope)) text += ":" + match_salt;
  return Pcg32(fnv1a32(text));
}

bool RunSeeds::adopt_round_salt(const Scope& scope, const std::string& salt_for, const std::string& salt) {
  if (!ROUND_SALT_ENABLED || scope.offline || salt.empty() || scope.run_id.empty()) return false;
  // Split at the last colon, so a run id may itself contain colons.
  const size_t colon = salt_for.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (std::string_view(salt_for).substr(0, colon) != scope.run_id) return false;
  const std::string_view round_text = std::string_view(salt_for).substr(colon + 1);
  int64_t round = 0;
  const auto parsed = std::from_chars(round_text.data(), round_text.data() + round_text.size(), round);
  if (round_text.empty() || parsed.ec != std::errc() || parsed.ptr != round_text.data() + round_text.size())
    return false;
  // In round 4 only salts for round 5 or later pass; the seed of round 4 has already been stepped.
  if (round <= scope.round) return false;
  if (salt_for == round_salt_for && salt == round_salt) return false;
  round_salt_for = salt_for;
  round_salt = salt;
  return true;
}

bool RunSeeds::has_match_salt(const Scope& scope) const {
  return MATCH_SALT_ENABLED && !match_salt.empty() && match_salt_for == round_key(scope.run_id, scope.round);
}

bool RunSeeds::adopt_match_salt(const Scope& scope, const std::string& salt_for, const std::string& salt) {
  if (!MATCH_SALT_ENABLED || scope.offline || salt.empty() || scope.run_id.empty()) return false;
  // The first salt stays for the whole round, so repeated picks keep giving the same result.
  if (salt_for != round_key(scope.run_id, scope.round) || has_match_salt(scope)) return false;
  match_salt_for = salt_for;
  match_salt = salt;
  return true;
}

}  // namespace kelvari
