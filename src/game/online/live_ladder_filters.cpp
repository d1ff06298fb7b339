/*
 * Turns the matchmaking rules into filter texts for the server's pool collections. A rule that
 * does not apply gives an empty string, and all_of drops the empty ones, so a caller can list its
 * rules without testing which of them hold. The faced-opponent clauses read the run's history, the
 * others their arguments and the ladder's constants.
 */
#include "game/online/live_ladder_filters.h"

#include <optional>

#include "engine/core/numbers.h"
#include "game/online/rest.h"
#include "game/run/run_data.h"

namespace kelvari::online::live {

namespace {

constexpr int64_t MIXED_TEST_LIVE_VERSION = 28;

std::string n(int64_t v) { return std::to_string(v); }

// The faced humans' ids: not empty, not bots.
std::vector<std::string> faced_humans(const RunData& run) {
  std::vector<std::string> out;
  for (const std::string& id : run.faced_user_ids)
    if (!id.empty() && !OpponentLadder::_is_bot_id(id)) out.push_back(id);
  return out;
}

// The faced run ids of a user, when they may be met again with another run; nothing otherwise.
std::optional<std::vector<std::string>> relaxable_runs(const RunData& run, const std::string& user) {
  if (!OpponentLadder::PER_RUN_REMATCH || !run.faced_run_ids.is_object()) return std::nullopt;
  const Dict* runs = dict_get(run.faced_run_ids, user);
  // Nothing here means that the caller bars the user outright: with no run ids there is nothing to
  // exclude by run, and a user met MAX_MATCHES_PER_PLAYER times is used up.
  if (!runs || !runs->is_array() || runs->empty() || runs->size() >= OpponentLadder::MAX_MATCHES_PER_PLAYER)
    return std::nullopt;
  std::vector<std::string> out;
  for (const Dict& id : *runs) {
    // One unusable id spoils the whole list, since skipping it would let that run be met again.
    if (!id.is_string() || id.get_ref<const std::string&>().empty()) return std::nullopt;
    out.push_back(id.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<Walk> patch_parity_walks(PatchParity parity) {
  using V = VersionMode;
  switch (parity) {
    case PatchParity::PER_RUNG:
      return {{{V::EXACT, V::ANY}, {V::EXACT, V::ANY}, {V::EXACT, V::ANY}}};
    case PatchParity::WHOLE_LADDER:
      // The inner lists are the modes for the bot roll, the humans and the last resort. The first
      // walk has no last resort and the second no bot roll, so humans of other versions are tried
      // before the last resort.
      return {{{V::EXACT, V::ANY}, {V::EXACT}, {}}, {{}, {V::ANY}, {V::EXACT, V::ANY}}};
    case PatchParity::NERF_FLOOR:
      // Differs from WHOLE_LADDER in one place: the first walk's humans widen from the exact
      // version to the floor range.
      return {{{V::EXACT, V::ANY}, {V::EXACT, V::FLOOR}, {}}, {{}, {V::ANY}, {V::EXACT, V::ANY}}};
  }
  return {};
}

std::string version_clause(VersionMode mode) {
  switch (mode) {
    case VersionMode::EXACT:
      return "version=" + n(OpponentLadder::BALANCE_VERSION);
    case VersionMode::LIVE:
      return "version=" + n(MIXED_TEST_LIVE_VERSION);
    case VersionMode::FLOOR:
      return "(version>=" + n(OpponentLadder::PATCH_PARITY_FLOOR_VERSION) +
             " && version<=" + n(OpponentLadder::BALANCE_VERSION) + ")";
    case VersionMode::ANY:
      break;
  }
  // ANY still has an upper bound: rows newer than BALANCE_VERSION stay out.
  return "version<=" + n(OpponentLadder::BALANCE_VERSION);
}

std::string round_clause(int round) { return "round=" + n(round); }
std::string lower_mmr_clause(int64_t mmr) { return "mmr<=" + n(mmr); }
// With mmr 1200 and w 100 this gives "(mmr>=1100 && mmr<=1300)", both ends included.
std::string window_clause(int64_t mmr, int64_t w) { return "(mmr>=" + n(mmr - w) + " && mmr<=" + n(mmr + w) + ")"; }
std::string not_player_clause(const std::string& user_id) { return "user_id!=" + quote_filter_literal(user_id); }
std::string humans_clause() { return "user_id!~" + quote_filter_literal(OpponentLadder::BOT_PREFIX); }
std::string bots_clause() { return "user_id~" + quote_filter_literal(OpponentLadder::BOT_PREFIX); }
std::string not_quarantined_clause() { return "quarantined!=true"; }

std::string tier_clause(const std::string& player_tier) {
  if (player_tier == "master" || player_tier == "diamond") return "";
  return "rank_tier!=" + quote_filter_literal("master");
}

std::string endless_clause(const RunData* run) { return run && run->is_endless_mode ? "" : "is_endless!=true"; }

std::string set_clause(const RunData* run) {
  if (!run) return "";
  // Rows without a set id count as starter up to LEGACY_STARTER_MAX_VERSION. The outer parentheses
  // keep the || from mixing with the && that all_of puts around it.
  if (run->active_set_id == "starter")
    return "(set_id=" + quote_filter_literal("starter") +
           " || (set_id='' && version<=" + n(OpponentLadder::LEGACY_STARTER_MAX_VERSION) + "))";
  return "set_id=" + quote_filter_literal(run->active_set_id);
}

std::vector<std::string> pool_clauses(const RunData* run, bool with_set) {
  return {endless_clause(run), with_set ? set_clause(run) : ""};
}

std::string faced_strict_clause(const RunData& run) {
  std::vector<std::string> parts;
  for (const std::string& id : faced_humans(run)) parts.push_back("user_id!=" + quote_filter_literal(id));
  return all_of(parts);
}

std::string faced_relaxed_clause(const RunData& run) {
  std::vector<std::string> parts;
  for (const std::string& id : faced_humans(run)) {
    const std::string other_user = "user_id!=" + quote_filter_literal(id);
    const auto runs = relaxable_runs(run, id);
    if (!runs) {
      parts.push_back(other_user);
      continue;
    }
    // A row without a run id cannot be told from a run already faced, so it is refused. A user
    // faced in runs r1 and r2 passes only with a run id that is set and is neither of the two.
    std::vector<std::string> other_run = {"run_id!=''"};
    for (const std::string& r : *runs) other_run.push_back("run_id!=" + quote_filter_literal(r));
    parts.push_back("(" + other_user + " || (" + all_of(other_run) + "))");
  }
  return all_of(parts);
}

std::string all_of(const std::vector<std::string>& clauses) {
  std::string out;
  for (const std::string& c : clauses) {
    if (c.empty()) continue;
    if (!out.empty()) out += " && ";
    out += c;
  }
  return out;
}

}  // namespace kelvari::online::live
