// The live ladder's filter clauses: the texts the server sees, literals that
// cannot be broken out of, and the rematch guard's strict and relaxed forms.

#include <gtest/gtest.h>

#include "game/online/live_ladder_filters.h"
#include "game/run/run_data.h"

namespace kelvari::online::live {
namespace {

// Compares the filter texts built from a run, a rating, a tier or a version mode with the exact
// strings expected, then checks the clauses that keep faced opponents away and the order of
// version modes in the ladder walks. A rule that does not apply gives an empty text, and all_of
// drops such texts, so callers can join clauses without testing each one.
TEST(LiveClauses, TextsOfEachRule) {
  auto run = RunData::create_new();
  run->active_set_id = "starter";
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  auto harune = RunData::create_new();
  harune->active_set_id = "harune";
  harune->is_endless_mode = true;
  // The window is centred on the rating: 1000 with a width of 200 gives 800 to 1200, both ends
  // included. Only the starter set also takes rows with an empty set_id, and those only up to
  // version 14. In the quote case the input ends in one backslash; both it and the apostrophe gain
  // a backslash, so the literal closes where it should.
  const std::vector<Case> cases = {
      {"round", round_clause(3), "round=3"},
      {"lower", lower_mmr_clause(1200), "mmr<=1200"},
      {"window", window_clause(1000, 200), "(mmr>=800 && mmr<=1200)"},
      {"humans", humans_clause(), "user_id!~'bot_'"},
      {"bots", bots_clause(), "user_id~'bot_'"},
      {"tier_gold", tier_clause("gold"), "rank_tier!='master'"},
      {"tier_diamond", tier_clause("diamond"), ""},
      {"tier_master", tier_clause("master"), ""},
      {"endless_casual_run", endless_clause(run.get()), "is_endless!=true"},
      {"endless_endless_run", endless_clause(harune.get()), ""},
      {"set_starter", set_clause(run.get()), "(set_id='starter' || (set_id='' && version<=14))"},
      {"set_other", set_clause(harune.get()), "set_id='harune'"},
      {"set_no_run", set_clause(nullptr), ""},
      {"exact", version_clause(VersionMode::EXACT), "version=28"},
      {"floor", version_clause(VersionMode::FLOOR), "(version>=27 && version<=28)"},
      {"any", version_clause(VersionMode::ANY), "version<=28"},
      {"quote_kept_inside", not_player_clause("o'brien\\"), "user_id!='o\\'brien\\\\'"},
      {"join_skips_empty", all_of({"a=1", "", "b=2"}), "a=1 && b=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(LiveClauses, FacedStrictAndRelaxed) {
  auto run = RunData::create_new();
  EXPECT_EQ(faced_strict_clause(*run), "");
  EXPECT_EQ(faced_relaxed_clause(*run), "");
  // The bot and the empty id must appear in neither form; the others keep the order of this list.
  run->faced_user_ids = {"bot_x", "", "once", "twice", "blank", "q'uote"};
  run->faced_run_ids = Dict{{"once", Dict::array({"r1"})},
                            {"twice", Dict::array({"r1", "r2"})},
                            {"blank", Dict::array({""})},
                            {"q'uote", Dict::array({"r'9"})}};
  EXPECT_EQ(faced_strict_clause(*run),
            "user_id!='once' && user_id!='twice' && user_id!='blank' && user_id!='q\\'uote'");
  // Someone met in a single known run may return with a different one, so "once" is barred only
  // for r1 and for rows that carry no run_id. Two recorded runs, or one recorded as an empty text,
  // bar the user entirely.
  EXPECT_EQ(faced_relaxed_clause(*run),
            "(user_id!='once' || (run_id!='' && run_id!='r1')) && user_id!='twice' && user_id!='blank' && "
            "(user_id!='q\\'uote' || (run_id!='' && run_id!='r\\'9'))");
}

// NERF_FLOOR gives two walks: the first tries humans at EXACT and then FLOOR with no last resort,
// the second has no bot roll and ends with EXACT and then ANY.
TEST(LiveWalks, ByPatchParity) {
  const auto floor = patch_parity_walks(PatchParity::NERF_FLOOR);
  ASSERT_EQ(floor.size(), 2u);
  EXPECT_EQ(floor[0].humans, (std::vector<VersionMode>{VersionMode::EXACT, VersionMode::FLOOR}));
  EXPECT_TRUE(floor[0].last_resort.empty());
  EXPECT_TRUE(floor[1].bot_roll.empty());
  EXPECT_EQ(floor[1].last_resort, (std::vector<VersionMode>{VersionMode::EXACT, VersionMode::ANY}));
  EXPECT_EQ(patch_parity_walks(PatchParity::PER_RUNG).size(), 1u);
  EXPECT_EQ(patch_parity_walks(PatchParity::WHOLE_LADDER)[0].humans, std::vector<VersionMode>{VersionMode::EXACT});
}

}  // namespace
}  // namespace kelvari::online::live
