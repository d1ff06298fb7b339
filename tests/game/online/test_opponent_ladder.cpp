// The bundle ladder over small fixture pools: which rung answers and which rows
// it gives, for the version walks, the MMR bands, the tier rule, the rematch
// guard, the set rule and the player's own rows; the nearest-MMR cut; and the
// seeded order.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/online/opponent_ladder.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"

namespace kelvari::online {
namespace {

// One stored opponent row as a case writes it. The defaults agree with those of LadderCase (same
// round, MMR, tier and set), so a case names just the fields it is about. Designated initialisers
// must follow declaration order, so moving a field here stops the cases that name it from
// compiling.
struct RowFields {
  std::string user{};
  int64_t mmr = 1000;
  int64_t version = 28;
  std::string set = "starter";
  std::string tier = "gold";
  std::string run_id = "run_x";
  int64_t round = 2;
};

Dict row(const RowFields& s) {
  Dict r = Dict::object();
  r["user_id"] = s.user;
  r["round"] = s.round;
  r["mmr"] = s.mmr;
  r["rank_tier"] = s.tier;
  r["version"] = s.version;
  // A set of "-" leaves the key out altogether, which is how the legacy and setless cases get a
  // row without a set_id.
  if (s.set != "-") r["set_id"] = s.set;
  r["run_id"] = s.run_id;
  return r;
}

// One ladder situation and its expected answer. When no rung answers, want_rung, want_users and
// want_pool are all empty. want_users has to be in sorted string order, because users_of sorts the
// rows it is compared with.
struct LadderCase {
  std::string name{};
  bool ranked = false;
  int round = 2;
  std::string tier = "gold";
  int64_t mmr = 1000;
  std::string set = "starter";
  std::vector<std::string> faced{};
  // Maps a user id to the runs of that user already met, such as u1 to runA and runC.
  Dict faced_runs = Dict::object();
  std::vector<RowFields> casual{};
  std::vector<RowFields> ranked_rows{};
  Dict target = Dict::object();
  std::string want_rung{};
  std::vector<std::string> want_users{};
  std::string want_pool{};
};

// Owns the rows that the pools point into, so it must outlive any LadderResult, whose items are
// pointers to the same rows. Moving a Fixture keeps the vectors' storage and with it the pointers;
// a copy would still point into the rows of the original.
struct Fixture {
  std::vector<Dict> casual_rows, ranked_rows;
  LadderPools pools;
};

Fixture pools_of(const LadderCase& c) {
  Fixture f;
  for (const RowFields& s : c.casual) f.casual_rows.push_back(row(s));
  for (const RowFields& s : c.ranked_rows) f.ranked_rows.push_back(row(s));
  // Addresses are taken after the row vectors are full, because a later push_back could reallocate
  // them and leave the pools dangling.
  for (const Dict& r : f.casual_rows) f.pools.casual.push_back(&r);
  for (const Dict& r : f.ranked_rows) f.pools.ranked.push_back(&r);
  return f;
}

std::shared_ptr<RunData> run_for(const LadderCase& c) {
  auto run = RunData::create_new();
  // A fixed seed keeps the shuffles repeatable; the seed tests overwrite it after this call.
  run->seeds().current_seed = 4242;
  run->is_ranked = c.ranked;
  run->current_round = c.round;
  run->current_wins = 1;
  run->active_set_id = c.set;
  run->faced_user_ids = c.faced;
  run->faced_run_ids = c.faced_runs;
  return run;
}

LadderContext context_for(const LadderCase& c) {
  LadderContext ctx;
  // The version cases are numbered around 28: 29 counts as newer, 27 as the floor and 26 as older.
  // Changing this constant means renumbering those rows.
  ctx.balance_version = OpponentLadder::BALANCE_VERSION;
  ctx.user_id = "me";
  ctx.player_mmr = c.mmr;
  ctx.player_tier = c.tier;
  ctx.runs_won = 3;  // no bot roll unless a case asks
  ctx.target = c.target;
  return ctx;
}

// Sorting drops the ladder's own order, so the cases check which rows came back and not their
// sequence.
std::vector<std::string> users_of(const LadderResult& r) {
  std::vector<std::string> out;
  for (const Dict* item : r.items) out.push_back(dict_str(*item, "user_id"));
  std::sort(out.begin(), out.end());
  return out;
}

Dict runs(std::initializer_list<const char*> ids) {
  Dict out = Dict::array();
  for (const char* id : ids) out.push_back(id);
  return out;
}

std::vector<LadderCase> ladder_cases() {
  std::vector<LadderCase> cases;
  auto add = [&](LadderCase c) { cases.push_back(std::move(c)); };
  // Versions.
  add({.name = "newer_version_never_drawn",
       .casual = {{.user = "h29", .mmr = 900, .version = 29}, {.user = "bot_1"}},
       .want_rung = "bots",
       .want_users = {"bot_1"},
       .want_pool = "casual"});
  // h27 is above the player's 1000, so the lower-MMR rung cannot take it, while h26 at 900 would
  // fit there. Getting h27 from the later casual_any rung shows that the first walk goes down the
  // rungs with version 27 before 26 is considered at all.
  add({.name = "floor_version_on_first_walk_before_older_lower",
       .casual = {{.user = "h27", .mmr = 1500, .version = 27}, {.user = "h26", .mmr = 900, .version = 26}},
       .want_rung = "casual_any",
       .want_users = {"h27"},
       .want_pool = "casual"});
  // With nothing at 27 or 28 the first walk comes back empty, and the second starts again from the
  // top rungs, so h26 is found by lower MMR.
  add({.name = "older_version_on_second_walk",
       .casual = {{.user = "h26", .mmr = 900, .version = 26}},
       .want_rung = "casual_lower_mmr",
       .want_users = {"h26"},
       .want_pool = "casual"});
  // Both rows are below 1000 and fit the same rung, yet the row of the exact version is returned
  // alone and not mixed with the older one.
  add({.name = "exact_version_preferred_in_a_rung",
       .casual = {{.user = "a", .mmr = 900, .version = 28}, {.user = "b", .mmr = 800, .version = 27}},
       .want_rung = "casual_lower_mmr",
       .want_users = {"a"},
       .want_pool = "casual"});
  // Ranked bands.
  add({.name = "round_one_meets_900_away_on_first_band",
       .ranked = true,
       .round = 1,
       .ranked_rows = {{.user = "r1900", .mmr = 1900, .round = 1}, {.user = "r1400", .mmr = 1400, .round = 1}},
       .want_rung = "ranked_band_1000",
       .want_users = {"r1400", "r1900"},
       .want_pool = "ranked"});
  // The rows of the case above, now in round two: r1400 is 400 away, outside the 200 band but
  // inside 500, so the ladder stops before r1900 comes into reach.
  add({.name = "round_two_narrow_band_first",
       .ranked = true,
       .ranked_rows = {{.user = "r1900", .mmr = 1900}, {.user = "r1400", .mmr = 1400}},
       .want_rung = "ranked_band_500",
       .want_users = {"r1400"},
       .want_pool = "ranked"});
  // 900 away misses the 200 and 500 bands, so the row has to wait for the 1000 band that round one
  // starts with.
  add({.name = "round_two_900_away_waits_for_widest_band",
       .ranked = true,
       .ranked_rows = {{.user = "r1900", .mmr = 1900}},
       .want_rung = "ranked_band_1000",
       .want_users = {"r1900"},
       .want_pool = "ranked"});
  // Tier rule.
  add({.name = "gold_meets_master_only_when_tier_dropped",
       .ranked = true,
       .ranked_rows = {{.user = "m", .mmr = 1000, .tier = "master"}},
       .want_rung = "ranked_drop_tier",
       .want_users = {"m"},
       .want_pool = "ranked"});
  // The same master row as above, at the player's own MMR. For a diamond player the tier rule lets
  // it through, so the narrowest band answers at once.
  add({.name = "diamond_meets_master_in_bands",
       .ranked = true,
       .tier = "diamond",
       .ranked_rows = {{.user = "m", .mmr = 1000, .tier = "master"}},
       .want_rung = "ranked_band_200",
       .want_users = {"m"},
       .want_pool = "ranked"});
  // The ranked pool holds just a bot, and a casual human is preferred to it. want_pool names the
  // pool the rows came from, which here differs from the kind of run.
  add({.name = "ranked_cross_pulls_casual_humans",
       .ranked = true,
       .casual = {{.user = "c"}},
       .ranked_rows = {{.user = "bot_r"}},
       .want_rung = "ranked_casual_humans",
       .want_users = {"c"},
       .want_pool = "casual"});
  // Slate targets.
  add({.name = "target_casual_skips_ranked_humans",
       .ranked = true,
       .casual = {{.user = "c"}},
       .ranked_rows = {{.user = "r"}},
       .target = {{"kind", "casual"}, {"mmr", 1000}},
       .want_rung = "ranked_casual_humans",
       .want_users = {"c"},
       .want_pool = "casual"});
  // Both humans sit at the target MMR and would fit, so it is the target's kind alone that sends
  // the pick down to the bots.
  add({.name = "target_bot_skips_every_human",
       .ranked = true,
       .casual = {{.user = "c"}, {.user = "bot_c"}},
       .ranked_rows = {{.user = "r"}},
       .target = {{"kind", "bot"}, {"mmr", 1000}},
       .want_rung = "bots",
       .want_users = {"bot_c"},
       .want_pool = "casual"});
  // Distances are measured from the target's 2000 and not from the player's 1000: near_target is 0
  // away, while near_player is 1000 away and misses the 200 band.
  add({.name = "target_ranked_moves_the_bands",
       .ranked = true,
       .ranked_rows = {{.user = "near_target", .mmr = 2000}, {.user = "near_player", .mmr = 1000}},
       .target = {{"kind", "ranked"}, {"mmr", 2000}},
       .want_rung = "ranked_band_200",
       .want_users = {"near_target"},
       .want_pool = "ranked"});
  // Rematch guard.
  add({.name = "faced_once_other_run_relaxed",
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({"runA"})}},
       .casual = {{.user = "u1", .mmr = 900, .run_id = "runB"}},
       .want_rung = "casual_lower_mmr_relaxed",
       .want_users = {"u1"},
       .want_pool = "casual"});
  // The row is the very run already met, so the relaxed rung refuses it too and it comes back only
  // once repeats are allowed.
  add({.name = "faced_once_same_run_only_on_repeat",
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({"runA"})}},
       .casual = {{.user = "u1", .mmr = 900, .run_id = "runA"}},
       .want_rung = "casual_repeat",
       .want_users = {"u1"},
       .want_pool = "casual"});
  // runB itself is new, but two runs of u1 are already on record. The relaxed rung therefore looks
  // at how often a user was met as well as at which run the row belongs to.
  add({.name = "faced_twice_only_on_repeat",
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({"runA", "runC"})}},
       .casual = {{.user = "u1", .mmr = 900, .run_id = "runB"}},
       .want_rung = "casual_repeat",
       .want_users = {"u1"},
       .want_pool = "casual"});
  // An empty id on record cannot show that runB is a different run, so the meeting counts as a
  // possible repeat.
  add({.name = "faced_with_empty_run_id_never_relaxed",
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({""})}},
       .casual = {{.user = "u1", .mmr = 900, .run_id = "runB"}},
       .want_rung = "casual_repeat",
       .want_users = {"u1"},
       .want_pool = "casual"});
  // The same rule from the other side: here the row lacks the run id and the record has one.
  add({.name = "row_with_empty_run_id_never_relaxed",
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({"runA"})}},
       .casual = {{.user = "u1", .mmr = 900, .run_id = ""}},
       .want_rung = "casual_repeat",
       .want_users = {"u1"},
       .want_pool = "casual"});
  // Relaxing happens band by band: the row is exactly at the player's MMR and is taken by the
  // relaxed form of the 200 band, not after all bands have failed.
  add({.name = "ranked_relaxed_band",
       .ranked = true,
       .faced = {"u1"},
       .faced_runs = {{"u1", runs({"runA"})}},
       .ranked_rows = {{.user = "u1", .run_id = "runB"}},
       .want_rung = "ranked_band_200_relaxed",
       .want_users = {"u1"},
       .want_pool = "ranked"});
  // Set rule.
  add({.name = "legacy_row_v14_is_starter",
       .casual = {{.user = "old", .mmr = 900, .version = 14, .set = "-"}},
       .want_rung = "casual_lower_mmr",
       .want_users = {"old"},
       .want_pool = "casual"});
  // One version later than the case above, a missing set_id no longer reads as starter, so the row
  // matches no set and no rung answers.
  add({.name = "legacy_row_v15_has_no_set",
       .casual = {{.user = "old", .mmr = 900, .version = 15, .set = "-"}},
       .want_rung = "",
       .want_pool = ""});
  // The missing set_id that shuts out a human row of version 15 is accepted on a bot, while the
  // starter human stays out of a harune run.
  add({.name = "setless_bot_meets_every_set",
       .set = "harune",
       .casual = {{.user = "bot_any", .set = "-"}, {.user = "h", .set = "starter"}},
       .want_rung = "bots",
       .want_users = {"bot_any"},
       .want_pool = "casual"});
  // Version, round and MMR all fit; the set alone rules the row out, on the repeat rung as well.
  add({.name = "other_set_never",
       .casual = {{.user = "h", .mmr = 900, .set = "harune"}},
       .want_rung = "",
       .want_pool = ""});
  // Own rows.
  add({.name = "own_rows_never_even_on_repeat",
       .faced = {"someone"},
       .casual = {{.user = "me", .mmr = 900}},
       .ranked_rows = {{.user = "me"}},
       .want_rung = "",
       .want_pool = ""});
  // The pick is for round 2 and the row is from round 3. The ladder does not widen to other rounds
  // by itself.
  add({.name = "wrong_round_never",
       .casual = {{.user = "h", .mmr = 900, .round = 3}},
       .want_rung = "",
       .want_pool = ""});
  return cases;
}

class LadderTable : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderTable, FirstRungAndItsRows) {
  const LadderCase& c = GetParam();
  const Fixture f = pools_of(c);
  const auto run = run_for(c);
  const LadderResult got = OpponentLadder::pick_candidates(f.pools, c.round, run.get(), context_for(c));
  EXPECT_EQ(got.rung, c.want_rung);
  EXPECT_EQ(users_of(got), c.want_users);
  EXPECT_EQ(got.pool, c.want_pool);
  // Pools indexed by round answer the same rows in the same order.
  LadderPools indexed = f.pools;
  indexed.index_by_round();
  const LadderResult again = OpponentLadder::pick_candidates(indexed, c.round, run.get(), context_for(c));
  EXPECT_EQ(again.rung, got.rung);
  // The copied pools hold the same row pointers, so this compares addresses in sequence and not
  // just equal contents.
  EXPECT_EQ(again.items, got.items);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rungs, LadderTable, ::testing::ValuesIn(ladder_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// Twelve rows on one rung: the nearest cut keeps the five closest in MMR, the casual cut the head of the shuffle.
TEST(LadderCuts, NearestFiveOnRankedAnyTierFirstFiveOfShuffleOnCasualAny) {
  LadderCase ranked{.ranked = true};
  LadderCase casual{};
  for (int i = 0; i < 12; ++i) {
    // Every row is more than 1000 from the player, so the bands pass and the unrestricted rung cuts.
    ranked.ranked_rows.push_back({.user = "r" + std::to_string(i), .mmr = 2001 + 100 * (11 - i)});
    casual.casual.push_back({.user = "c" + std::to_string(i), .mmr = 2000});
  }
  {
    const Fixture f = pools_of(ranked);
    const auto run = run_for(ranked);
    const LadderResult got = OpponentLadder::pick_candidates(f.pools, 2, run.get(), context_for(ranked));
    EXPECT_EQ(got.rung, "ranked_any_tier");
    EXPECT_EQ(users_of(got), (std::vector<std::string>{"r10", "r11", "r7", "r8", "r9"}));
  }
  {
    const Fixture f = pools_of(casual);
    const auto run = run_for(casual);
    const LadderResult got = OpponentLadder::pick_candidates(f.pools, 2, run.get(), context_for(casual));
    EXPECT_EQ(got.rung, "casual_any");
    // Stops the test here if the count is off, since the loop below indexes five items.
    ASSERT_EQ(got.items.size(), 5u);
    // Replays the pick by hand: the whole pool in its original order, shuffled by a fresh
    // generator for the same round and label. This matches as long as the ladder draws nothing
    // from the generator before its shuffle.
    std::vector<const Dict*> order = f.pools.casual;
    Pcg32 rng = run->pick_rng(2, "ladder");
    rng.shuffle(order);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got.items[i], order[i]) << i;
  }
}

TEST(LadderSeed, SameSeedAndRoundGiveTheSameListAnotherRoundAnother) {
  LadderCase c{};
  // The same twelve users exist in both rounds, so lists for round 2 and round 3 can differ only
  // through the shuffle and not through who is available.
  for (int round : {2, 3})
    for (int i = 0; i < 12; ++i) c.casual.push_back({.user = "c" + std::to_string(i), .mmr = 2000, .round = round});
  const Fixture f = pools_of(c);
  // Keeps the order as returned, unlike users_of, because the order is what the seed decides.
  auto users_in_order = [&](int64_t seed, int round) {
    auto run = run_for(c);
    run->seeds().current_seed = seed;
    std::vector<std::string> out;
    for (const Dict* item : OpponentLadder::pick_candidates(f.pools, round, run.get(), context_for(c)).items)
      out.push_back(dict_str(*item, "user_id"));
    return out;
  };
  EXPECT_EQ(users_in_order(7, 2), users_in_order(7, 2));
  // Different draws could in theory agree: five ordered picks out of twelve give 95040 lists. The
  // seeds here are part of the expectation.
  EXPECT_NE(users_in_order(7, 2), users_in_order(7, 3));
  EXPECT_NE(users_in_order(7, 2), users_in_order(8, 2));
}

// A new casual player's bot roll is the generator's first draw: below 0.3 the bot comes first, else the human.
TEST(LadderSeed, BotRollIsTheFirstDraw) {
  LadderCase c{.casual = {{.user = "h", .mmr = 900}, {.user = "bot_b"}}};
  const Fixture f = pools_of(c);
  int bot_rounds = 0;
  int human_rounds = 0;
  for (int64_t seed = 1; seed <= 40; ++seed) {
    auto run = run_for(c);
    run->seeds().current_seed = seed;
    run->current_wins = 0;
    LadderContext ctx = context_for(c);
    ctx.runs_won = 0;
    // Looks ahead at the draw with a separate generator. pick_rng has to start the same sequence
    // on each call with the same seed, round and label, or this prediction would not match the
    // ladder.
    const bool bot = run->pick_rng(2, "ladder").randf() < OpponentLadder::NEW_PLAYER_BOT_CHANCE;
    const LadderResult got = OpponentLadder::pick_candidates(f.pools, 2, run.get(), ctx);
    EXPECT_EQ(got.rung, bot ? "bot_roll" : "casual_lower_mmr") << seed;
    (bot ? bot_rounds : human_rounds)++;
    // A veteran with eight wins never rolls.
    run->current_wins = 8;
    // ctx still says no runs won, so the wins of the current run are enough to switch the roll
    // off.
    EXPECT_EQ(OpponentLadder::pick_candidates(f.pools, 2, run.get(), ctx).rung, "casual_lower_mmr") << seed;
  }
  // Both outcomes must turn up within the forty seeds, otherwise the loop would have checked just
  // one branch.
  EXPECT_GT(bot_rounds, 0);
  EXPECT_GT(human_rounds, 0);
}

// The scripted first run meets bots in its first three rounds whatever the profile, and humans after.
TEST(LadderSeed, CuratedFirstRunMeetsBotsUpToRoundThree) {
  for (int round : {1, 2, 3, 4, 5}) {
    // Both rows carry the round under test, since a row of another round is never drawn.
    LadderCase c{.round = round,
                 .casual = {{.user = "h", .mmr = 900, .round = round}, {.user = "bot_b", .round = round}}};
    const Fixture f = pools_of(c);
    auto run = run_for(c);
    run->is_curated_run = true;
    LadderContext ctx = context_for(c);
    // Five runs won rules out the new-player roll, so a bot_roll answer here can come only from
    // the curated flag.
    ctx.runs_won = 5;
    EXPECT_EQ(OpponentLadder::pick_candidates(f.pools, round, run.get(), ctx).rung,
              round <= 3 ? "bot_roll" : "casual_lower_mmr")
        << round;
  }
}

TEST(LadderRows, RowKeyAndExclusion) {
  const Dict r = row({.user = "u", .run_id = "run_9", .round = 4});
  EXPECT_EQ(OpponentLadder::_row_key(r), "u|run_9|4");
  // Missing fields become empty parts and the two separators stay, so the key keeps its shape.
  EXPECT_EQ(OpponentLadder::_row_key(Dict::object()), "||");

  LadderCase c{.casual = {{.user = "a", .mmr = 900, .run_id = "ra"}, {.user = "b", .mmr = 900, .run_id = "rb"}}};
  const Fixture f = pools_of(c);
  const auto run = run_for(c);
  LadderContext ctx = context_for(c);
  // The trailing 2 is the default round of RowFields; the key has to match the row in user, run
  // and round.
  ctx.exclude_keys->insert("a|ra|2");
  EXPECT_EQ(users_of(OpponentLadder::pick_candidates(f.pools, 2, run.get(), ctx)), (std::vector<std::string>{"b"}));
  // Without a run there is no answer, even though b is still available.
  EXPECT_EQ(OpponentLadder::pick_candidates(f.pools, 2, nullptr, ctx).rung, "");
}

}  // namespace
}  // namespace kelvari::online
