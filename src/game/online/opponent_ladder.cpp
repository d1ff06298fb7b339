/*
 * Finds the candidate rows for a round by walking down a ladder of rungs, from the best-suited
 * opponents to repeats and finally bots. pick_candidates sorts the pool rows into human and bot
 * lists, a Walker tries the rungs in order, and the first one for which _take finds enough rows
 * ends the walk. One generator serves the bot roll and the shuffles, so adding or reordering draws
 * changes what a given run meets. Results hold pointers to the pools' rows, which must outlive
 * them.
 */
#include "game/online/opponent_ladder.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/ranged_read.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"

namespace kelvari::online {

namespace {

using Rows = std::vector<const Dict*>;

std::string_view text_of(const Dict& row, std::string_view key) {
  const Dict* v = dict_get(row, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Each pointer is dereferenced unchecked, so the input must hold no nulls; the order of the rows
// is kept.
template <class Keep>
Rows filtered(const Rows& rows, Keep keep) {
  Rows out;
  out.reserve(rows.size());
  for (const Dict* row : rows)
    if (keep(*row)) out.push_back(row);
  return out;
}

// Rows here have already passed the round, version, set and exclusion tests of pick_candidates,
// and the human lists leave out the player's own rows.
struct Lists {
  Rows casual_humans, casual_bots, ranked_humans, ranked_bots;
};

// One ladder call: the lists, the run, the generator and what the rungs share.
class Walker {
 public:
  // Keeps references to the lists, run, context and generator, so all four must outlive the
  // walker.
  Walker(const Lists& lists, const RunData& run, const LadderContext& ctx, Pcg32& rng)
      : _lists(lists), _run(run), _ctx(ctx), _rng(rng), _version(ctx.balance_version) {}

  std::optional<LadderResult> take(std::string name, const Rows& rows, const char* pool, int64_t near = -1) {
    return OpponentLadder::_take(std::move(name), rows, _version, pool, _rng, near);
  }

  // Tries users the run has not faced at all, then widens to faced users with another run. The
  // relaxed rows include the strict ones, so a strict list that was too short is topped up rather
  // than replaced. The "_relaxed" suffix in the result's name tells which pass succeeded.
  std::optional<LadderResult> human_rung(const std::string& name, const Rows& rows, const char* pool,
                                         int64_t near = -1) {
    if (rows.empty()) return std::nullopt;
    if (auto got = take(name, filtered(rows, [&](const Dict& r) { return OpponentLadder::_not_faced_strict(r, _run); }),
                        pool, near))
      return got;
    return take(name + "_relaxed",
                filtered(rows, [&](const Dict& r) { return OpponentLadder::_not_faced_relaxed(r, _run); }), pool, near);
  }

  // Each walk's copy of a list: the first of two walks keeps the rows of the versions it admits.
  std::vector<std::optional<std::pair<int64_t, int64_t>>> walks() const {
    // An empty range admits every version still in the lists. With WHOLE_LADDER, rows of the
    // current version get a try at every human rung before an older row is considered; NERF_FLOOR
    // does the same with the span from the floor version to the current one. PER_RUNG walks once
    // and leaves the preference for current rows to _take.
    switch (_ctx.patch_parity.value_or(OpponentLadder::PATCH_PARITY)) {
      case PatchParity::PER_RUNG:
        return {std::nullopt};
      case PatchParity::WHOLE_LADDER:
        return {std::pair{_version, _version}, std::nullopt};
      case PatchParity::NERF_FLOOR:
        return {std::pair{OpponentLadder::PATCH_PARITY_FLOOR_VERSION, _version}, std::nullopt};
    }
    return {std::nullopt};
  }

  static Rows in_walk(const Rows& rows, const std::optional<std::pair<int64_t, int64_t>>& range) {
    if (!range) return rows;
    return filtered(rows, [&](const Dict& r) {
      const int64_t v = OpponentLadder::row_version(r);
      return v >= range->first && v <= range->second;
    });
  }

  std::optional<LadderResult> casual() {
    const double chance = OpponentLadder::casual_bot_chance(_run, _ctx.runs_won);
    // The roll is drawn only when there is a chance to test, so other runs keep their generator
    // untouched for the rungs below. If the bot list is too short, the walk goes on to humans.
    if (chance > 0.0 && _rng.randf() < chance)
      if (auto got = take("bot_roll", _lists.casual_bots, "casual")) return got;
    const int64_t mmr = _ctx.player_mmr;
    for (const auto& walk : walks()) {
      const Rows casual_humans = in_walk(_lists.casual_humans, walk);
      // Equal MMR counts as lower, and a row without an MMR reads as 0, so it normally lands here
      // too.
      const Rows lower = filtered(casual_humans, [&](const Dict& r) { return OpponentLadder::row_mmr(r) <= mmr; });
      if (auto got = human_rung("casual_lower_mmr", lower, "casual")) return got;
      if (auto got = human_rung("casual_any", casual_humans, "casual")) return got;
      if (auto got = human_rung("casual_ranked_humans", in_walk(_lists.ranked_humans, walk), "ranked")) return got;
    }
    // Repeats come after both walks and use the full lists, with neither the rematch filter nor a
    // version range, so that a known human is still preferred to a bot.
    if (OpponentLadder::_has_faced_humans(_run)) {
      if (auto got = take("casual_repeat", _lists.casual_humans, "casual")) return got;
      if (auto got = take("casual_repeat", _lists.ranked_humans, "ranked")) return got;
    }
    if (auto got = take("bots", _lists.casual_bots, "casual")) return got;
    return take("bots", _lists.ranked_bots, "ranked");
  }

  std::optional<LadderResult> ranked(int target_round, int64_t mmr) {
    // For other tiers, master rows are held back from the bands and "ranked_any_tier";
    // "ranked_drop_tier" lets them in again once those rungs have failed.
    const bool sees_masters = _ctx.player_tier == "master" || _ctx.player_tier == "diamond";
    const Rows same_tier = sees_masters ? _lists.ranked_humans : filtered(_lists.ranked_humans, [](const Dict& r) {
      return text_of(r, "rank_tier") != "master";
    });
    // Each window is a distance on both sides, ends included: at MMR 2000 the first band spans
    // 1800 to 2200. The bands are nested, so a wider one still offers the rows that were too few
    // for the narrower. Round 1 goes straight to the widest.
    const std::vector<int64_t> windows =
        target_round == 1 ? std::vector<int64_t>{1000} : std::vector<int64_t>{200, 500, 1000};
    for (const auto& walk : walks()) {
      const Rows tier_rows = in_walk(same_tier, walk);
      for (const int64_t w : windows) {
        const Rows band =
            filtered(tier_rows, [&](const Dict& r) { return std::llabs(OpponentLadder::row_mmr(r) - mmr) <= w; });
        if (auto got = human_rung("ranked_band_" + std::to_string(w), band, "ranked")) return got;
      }
      // These two rungs have no MMR limit, so they pass the MMR on and _take keeps the nearest
      // rows when there are more than it returns.
      if (auto got = human_rung("ranked_any_tier", tier_rows, "ranked", mmr)) return got;
      if (auto got = human_rung("ranked_drop_tier", in_walk(_lists.ranked_humans, walk), "ranked", mmr)) return got;
      if (auto got = human_rung("ranked_casual_humans", in_walk(_lists.casual_humans, walk), "casual")) return got;
    }
    if (OpponentLadder::_has_faced_humans(_run)) {
      if (auto got = take("ranked_repeat", _lists.ranked_humans, "ranked")) return got;
      if (auto got = take("ranked_repeat", _lists.casual_humans, "casual")) return got;
    }
    if (auto got = take("bots", _lists.ranked_bots, "ranked")) return got;
    return take("bots", _lists.casual_bots, "casual");
  }

 private:
  const Lists& _lists;
  const RunData& _run;
  const LadderContext& _ctx;
  Pcg32& _rng;
  int64_t _version;
};

}  // namespace

// Must run again after either list changes, because pick_candidates reads only the index once
// `indexed` is set. Rows without a round are filed under -1. The index holds pointers, not copies.
void LadderPools::index_by_round() {
  casual_by_round.clear();
  ranked_by_round.clear();
  for (const Dict* row : casual)
    if (row && row->is_object()) casual_by_round[OpponentLadder::row_round(*row)].push_back(row);
  for (const Dict* row : ranked)
    if (row && row->is_object()) ranked_by_round[OpponentLadder::row_round(*row)].push_back(row);
  indexed = true;
}

int64_t OpponentLadder::row_round(const Dict& row) { return dict_int(row, "round", -1); }
int64_t OpponentLadder::row_mmr(const Dict& row) { return dict_int(row, "mmr", 0); }
int64_t OpponentLadder::row_version(const Dict& row) { return dict_int(row, "version", 0); }
std::string OpponentLadder::row_text(const Dict& row, std::string_view key) { return std::string(text_of(row, key)); }

std::vector<const Dict*> OpponentLadder::usable_rows(const std::vector<const Dict*>& rows, int64_t balance_version) {
  return filtered(rows, [&](const Dict& r) { return r.is_object() && row_version(r) <= balance_version; });
}

// Builds "user|run|round", such as "u1|r7|5", the form that the entries of exclude_keys must match
// exactly. A missing part is left empty but its separator stays.
std::string OpponentLadder::_row_key(const Dict& row) {
  std::string key(text_of(row, "user_id"));
  key += '|';
  key += text_of(row, "run_id");
  key += '|';
  // A round the server stored as a text stays that text; a number is written whole.
  if (const Dict* round = dict_get(row, "round"); round && round->is_number())
    key += std::to_string(dict_int(row, "round"));
  else
    key += text_of(row, "round");
  return key;
}

bool OpponentLadder::_is_bot_id(std::string_view user_id) { return user_id.starts_with(BOT_PREFIX); }

bool OpponentLadder::_is_bot(const Dict& row) { return _is_bot_id(text_of(row, "user_id")); }

// A row that names a set belongs to that set alone. Without a name, a bot fits any set, while a
// human row counts only for "starter" and only up to LEGACY_STARTER_MAX_VERSION.
bool OpponentLadder::_row_in_set(const Dict& row, std::string_view set_id) {
  const std::string_view row_set = text_of(row, "set_id");
  if (row_set == set_id) return true;
  if (!row_set.empty()) return false;
  if (_is_bot(row)) return true;
  return set_id == "starter" && row_version(row) <= LEGACY_STARTER_MAX_VERSION;
}

bool OpponentLadder::_not_faced_strict(const Dict& row, const RunData& run) {
  return !contains(run.faced_user_ids, text_of(row, "user_id"));
}

// Lets a faced user return with a run not met yet. If "u1" was met in run "r1", a row of "r2"
// passes while the meetings stay below MAX_MATCHES_PER_PLAYER, and a row of "r1" does not.
bool OpponentLadder::_not_faced_relaxed(const Dict& row, const RunData& run) {
  const std::string_view user = text_of(row, "user_id");
  if (!contains(run.faced_user_ids, user)) return true;
  if (!PER_RUN_REMATCH) return false;
  const Dict* runs = run.faced_run_ids.is_object() ? dict_get(run.faced_run_ids, user) : nullptr;
  // A faced user with no recorded runs is refused, since nothing shows which of their runs was
  // met.
  if (!runs || !runs->is_array() || runs->empty() || runs->size() >= MAX_MATCHES_PER_PLAYER) return false;
  const std::string_view run_id = text_of(row, "run_id");
  if (run_id.empty()) return false;
  for (const Dict& faced : *runs) {
    const std::string_view id = faced.is_string() ? std::string_view(faced.get_ref<const std::string&>()) : "";
    // An empty recorded id could stand for this very run, so it blocks the user as a match would.
    if (id.empty() || id == run_id) return false;
  }
  return true;
}

bool OpponentLadder::_has_faced_humans(const RunData& run) {
  return std::any_of(run.faced_user_ids.begin(), run.faced_user_ids.end(),
                     [](const std::string& id) { return !id.empty() && !_is_bot_id(id); });
}

// A curated run depends on the round alone: certain bots in the opening rounds, no bot roll
// afterwards. Otherwise the chance applies only to a player with no won run, and ends once this
// run passes NEW_PLAYER_MAX_WINS.
double OpponentLadder::casual_bot_chance(const RunData& run, int64_t runs_won) {
  if (CuratedRun::is_active(&run)) return run.current_round <= CURATED_BOT_ROUNDS ? 1.0 : 0.0;
  return runs_won == 0 && run.current_wins <= NEW_PLAYER_MAX_WINS ? NEW_PLAYER_BOT_CHANCE : 0.0;
}

std::optional<LadderResult> OpponentLadder::_take(std::string name, const std::vector<const Dict*>& rows,
                                                  int64_t balance_version, std::string pool, Pcg32& rng,
                                                  int64_t near_mmr) {
  // Leaves before any shuffle, so a failed rung draws nothing from the generator.
  if (rows.size() < MIN_ROWS_PER_ROUND) return std::nullopt;
  // The minimum was tested on all rows, not on these, so a single row of the current version is
  // enough to push out all the older ones.
  Rows chosen = filtered(rows, [&](const Dict& r) { return row_version(r) == balance_version; });
  if (chosen.empty()) chosen = rows;
  rng.shuffle(chosen);
  if (near_mmr >= 0 && chosen.size() > MATCH_CANDIDATES) {
    // The earlier shuffle together with a stable sort makes ties random: near 2000, rows at 1900
    // and 2100 are equally close. The second shuffle keeps the nearest row from always standing
    // first.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Dict* a, const Dict* b) {
      return std::llabs(row_mmr(*a) - near_mmr) < std::llabs(row_mmr(*b) - near_mmr);
    });
    chosen.resize(MATCH_CANDIDATES);
    rng.shuffle(chosen);
  }
  if (chosen.size() > MATCH_CANDIDATES) chosen.resize(MATCH_CANDIDATES);
  return LadderResult{std::move(name), std::move(chosen), std::move(pool)};
}

// Without a run, or when no rung succeeds, the result is a default LadderResult.
LadderResult OpponentLadder::pick_candidates(const LadderPools& pools, int target_round, const RunData* run,
                                             const LadderContext& ctx) {
  if (!run) return {};
  Pcg32 rng = run->pick_rng(target_round, "ladder");
  const std::unordered_set<std::string>* excluded =
      ctx.exclude_keys && !ctx.exclude_keys->empty() ? ctx.exclude_keys.get() : nullptr;

  Lists lists;
  auto sort_rows = [&](const Rows& pool, Rows& humans, Rows& bots) {
    for (const Dict* row : pool) {
      // The round is tested again because the whole pool is passed in when no index was built.
      if (!row || !row->is_object() || row_round(*row) != target_round) continue;
      if (row_version(*row) > ctx.balance_version || !_row_in_set(*row, run->active_set_id)) continue;
      if (excluded && excluded->contains(_row_key(*row))) continue;
      if (_is_bot(*row))
        bots.push_back(row);
      else if (text_of(*row, "user_id") != ctx.user_id)
        humans.push_back(row);
    }
  };
  // Static, so the reference returned for a round with no rows stays valid after the lambda ends.
  static const Rows NONE;
  auto at_round = [&](const std::unordered_map<int64_t, Rows>& index, const Rows& all) -> const Rows& {
    if (!pools.indexed) return all;
    auto it = index.find(target_round);
    return it == index.end() ? NONE : it->second;
  };
  sort_rows(at_round(pools.casual_by_round, pools.casual), lists.casual_humans, lists.casual_bots);
  sort_rows(at_round(pools.ranked_by_round, pools.ranked), lists.ranked_humans, lists.ranked_bots);

  std::optional<LadderResult> got;
  if (run->is_ranked) {
    int64_t mmr = ctx.player_mmr;
    // A target steers the ranked walk by changing its inputs: "ranked" replaces the player's MMR
    // if it carries one of 0 or more, "casual" empties the ranked humans so the walk falls to
    // casual ones, and "bot" empties both human lists. Bot lists are kept throughout as the last
    // resort.
    const std::string kind = ctx.target.is_object() ? dict_str(ctx.target, "kind") : "";
    if (kind == "ranked" && dict_int(ctx.target, "mmr", -1) >= 0)
      mmr = dict_int(ctx.target, "mmr");
    else if (kind == "casual")
      lists.ranked_humans.clear();
    else if (kind == "bot") {
      lists.ranked_humans.clear();
      lists.casual_humans.clear();
    }
    LadderContext with_mmr = ctx;
    with_mmr.player_mmr = mmr;
    Walker walker(lists, *run, with_mmr, rng);
    got = walker.ranked(target_round, mmr);
  } else {
    Walker walker(lists, *run, ctx, rng);
    got = walker.casual();
  }
  return got ? std::move(*got) : LadderResult{};
}

}  // namespace kelvari::online
