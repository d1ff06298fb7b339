// kelvari_tools balance [--tier N] [--set ID] [--counts 1,2,3,4,5,6] [--levels 1,2,3] [--seeds N]
//
// A round robin of the base species of one shop tier: for every pair of
// distinct species, every team size and level asked for and every seed, a
// board of that many copies of one species fights the same board of the
// other, once from each side. Boards travel in the opponent dictionary form,
// as the battle command reads them, so evolving species evolve on the way to
// level 3. Prints the win share of each species against each other one, its
// share per format and overall, and flags a species whose overall share lies
// outside 20% to 80% or that wins or loses nine in ten of its matchups or
// more (exit code 1).
// A draw (both pools emptied at once, or no end) counts half to each side.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "board_battle.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "tool_command.h"

namespace {

using namespace kelvari;

constexpr double LOWEST_SHARE = 0.2;
constexpr double HIGHEST_SHARE = 0.8;
constexpr double NEARLY_EVERY_MATCHUP = 0.9;

struct Format {
  int count;
  int level;
};

struct Tally {
  double points = 0.0;
  int games = 0;
  double share() const { return games > 0 ? points / games : 0.0; }
  void add(double p) {
    points += p;
    ++games;
  }
};

int usage() {
  std::fprintf(
      stderr,
      "usage: kelvari_tools balance [--tier N] [--set ID] [--counts 1,2,3,4,5,6] [--levels 1,2,3] [--seeds N]\n");
  return 2;
}

bool parse_int(const std::string& text, int lo, int hi, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

bool parse_list(const std::string& text, int lo, int hi, std::vector<int>& out) {
  out.clear();
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    int v = 0;
    if (!parse_int(text.substr(start, comma - start), lo, hi, v)) return false;
    out.push_back(v);
    start = comma + 1;
  }
  return !out.empty();
}

Dict board_of(const std::string& species_id, const Format& f, int64_t seed) {
  Dict team = Dict::array();
  for (int i = 0; i < f.count; ++i) team.push_back(Dict{{"species_id", species_id}, {"level", f.level}});
  return Dict{{"team", std::move(team)}, {"seed", seed}};
}

std::string short_name(const std::string& id) { return id.substr(0, 6); }

}  // namespace

KELVARI_TOOL_COMMAND(balance, "balance", "round robin of one tier's species on like-for-like boards") {
  int tier = 1;
  std::string set_id = "starter";
  std::vector<int> counts = {1, 2, 3, 4, 5, 6};
  std::vector<int> levels = {1, 2, 3};
  int seeds = 2;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return usage();
    const std::string& key = args[i];
    const std::string& value = args[++i];
    bool ok = true;
    if (key == "--tier")
      ok = parse_int(value, 1, 6, tier);
    else if (key == "--set")
      set_id = value;
    else if (key == "--counts")
      ok = parse_list(value, 1, RunData::TEAM_SIZE, counts);
    else if (key == "--levels")
      ok = parse_list(value, 1, MonsterInstance::MAX_LEVEL, levels);
    else if (key == "--seeds")
      ok = parse_int(value, 1, 1000, seeds);
    else
      return usage();
    if (!ok) {
      std::fprintf(stderr, "kelvari_tools balance: bad value '%s' for %s\n", value.c_str(), key.c_str());
      return 2;
    }
  }

  set_console_log_level(LogLevel::WARNING);
  GameDatabase database;
  std::vector<std::string> ids;
  for (const SpeciesRef& s : database.get_species_pool_by_tier(tier, set_id))
    if (database.get_base_species_id(s->id) == s->id) ids.push_back(s->id);
  std::sort(ids.begin(), ids.end());
  if (ids.size() < 2) {
    std::fprintf(stderr, "kelvari_tools balance: fewer than two base species of tier %d in set '%s'\n", tier,
                 set_id.c_str());
    return 1;
  }
  std::vector<Format> formats;
  for (int level : levels)
    for (int count : counts) formats.push_back({count, level});

  std::map<std::string, std::map<std::string, Tally>> matchup;  // a -> b -> a's results
  std::map<std::string, std::vector<Tally>> per_format;         // a -> format -> a's results
  std::map<std::string, Tally> overall;
  int battles = 0;
  int unfinished = 0;
  for (size_t fi = 0; fi < formats.size(); ++fi)
    for (const std::string& a : ids)
      for (const std::string& b : ids) {
        if (a == b) continue;
        for (int s = 1; s <= seeds; ++s) {
          const int64_t seed = 1000003LL * s;
          const tools::BoardBattleResult r = tools::play_board_battle(
              tools::read_board(board_of(a, formats[fi], seed)), tools::read_board(board_of(b, formats[fi], seed + 1)));
          ++battles;
          if (!r.over) ++unfinished;
          // One sudden-death hit may empty both pools at once: neither board won.
          const bool drawn = !r.over || (r.health[0] <= 0 && r.health[1] <= 0);
          const double pa = drawn ? 0.5 : r.winner == 0 ? 1.0 : 0.0;
          for (const auto& [me, other, p] : {std::tuple{a, b, pa}, std::tuple{b, a, 1.0 - pa}}) {
            matchup[me][other].add(p);
            per_format[me].resize(formats.size());
            per_format[me][fi].add(p);
            overall[me].add(p);
          }
        }
      }

  std::printf("tier %d of set '%s': %zu species, %zu formats (count x level), %d seed%s, both sides: %d battles", tier,
              set_id.c_str(), ids.size(), formats.size(), seeds, seeds == 1 ? "" : "s", battles);
  if (unfinished > 0) std::printf(", %d unfinished (counted as draws)", unfinished);
  std::printf("\n\nwin share of the row against the column:\n%-12s", "");
  for (const std::string& b : ids) std::printf(" %6s", short_name(b).c_str());
  std::printf("\n");
  for (const std::string& a : ids) {
    std::printf("%-12s", a.c_str());
    for (const std::string& b : ids) {
      if (a == b)
        std::printf(" %6s", "-");
      else
        std::printf(" %6.2f", matchup[a][b].share());
    }
    std::printf("\n");
  }

  std::printf("\nwin share per format and overall:\n%-12s", "");
  for (const Format& f : formats) std::printf(" %2dxL%d", f.count, f.level);
  std::printf("  overall  matchups won/lost\n");
  bool all_in_range = true;
  for (const std::string& a : ids) {
    std::printf("%-12s", a.c_str());
    for (const Tally& t : per_format[a]) std::printf(" %5.2f", t.share());
    int won = 0;
    int lost = 0;
    for (const auto& [b, t] : matchup[a]) {
      won += t.share() > 0.5 ? 1 : 0;
      lost += t.share() < 0.5 ? 1 : 0;
    }
    const double share = overall[a].share();
    const int others = static_cast<int>(ids.size()) - 1;
    const double nearly_all = NEARLY_EVERY_MATCHUP * others;
    const bool flagged = share < LOWEST_SHARE || share > HIGHEST_SHARE || won >= nearly_all || lost >= nearly_all;
    all_in_range = all_in_range && !flagged;
    std::printf("  %6.2f   %5d/%-5d%s\n", share, won, lost, flagged ? "  <- out of balance" : "");
  }
  return all_in_range ? 0 : 1;
}
