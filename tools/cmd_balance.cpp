// kelvari_tools balance [--tier N] [--set ID] [--mirror] [--boards N] [--seed S] [--rank R]
//                       [--counts 3,4,5,6] [--levels 1,2,3] [--seeds N] [--replays N] [--strict]
//                       [--round R] [--wins W] [--trinkets N]
//
// Measures how the base species of one shop tier hold their own (the two
// forms are described in balance/balance_measure.h): on mixed boards drawn as
// a shop offers them (the default), or like-for-like with --mirror. Prints
// each species' share with its 95% interval and its share per format, the
// head-to-head extremes, and the abilities that never changed a battle.
// Mixed boards stand in the round a player meets that rank, half of it won,
// no trinkets held; --round, --wins and --trinkets set them otherwise.
//
// Mixed: a species is out of balance when its whole interval lies outside
// 35% to 65%, unsure when the interval reaches past either bound (--strict
// counts that as out too). Mirror: out of balance when its share lies outside
// 20% to 80% or it wins or loses nine in ten of its matchups or more. Exit
// code 1 when any species is out of balance.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "balance/balance_measure.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_data.h"
#include "tool_command.h"

namespace {

using namespace kelvari;
using namespace kelvari::tools;

constexpr double FAIR_LOW = 0.35;
constexpr double FAIR_HIGH = 0.65;
constexpr double MIRROR_LOW = 0.2;
constexpr double MIRROR_HIGH = 0.8;
constexpr double NEARLY_EVERY_MATCHUP = 0.9;
// A head-to-head this one-sided is listed once it has battles enough to say so.
constexpr double EXTREME = 0.1;
constexpr int EXTREME_MIN_GAMES = 8;

int usage() {
  std::fprintf(stderr,
               "usage: kelvari_tools balance [--tier N] [--set ID] [--mirror] [--boards N] [--seed S] [--rank R]\n"
               "                             [--counts 3,4,5,6] [--levels 1,2,3] [--seeds N] [--replays N] "
               "[--strict]\n"
               "                             [--round R] [--wins W] [--trinkets N]\n");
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

std::string short_name(const std::string& id) { return id.substr(0, 6); }

std::string format_name(const BalanceReport::Format& f) {
  return f.count > 0 ? std::to_string(f.count) + "xL" + std::to_string(f.level) : "L" + std::to_string(f.level);
}

const Share* matchup_of(const BalanceReport& report, const std::string& a, const std::string& b) {
  const auto row = report.matchup.find(a);
  if (row == report.matchup.end()) return nullptr;
  const auto it = row->second.find(b);
  return it == row->second.end() ? nullptr : &it->second;
}

void print_matchups(const BalanceReport& report) {
  std::printf("\nwin share of the row against the column:\n%-12s", "");
  for (const SpeciesBalance& b : report.species) std::printf(" %6s", short_name(b.id).c_str());
  std::printf("\n");
  for (const SpeciesBalance& a : report.species) {
    std::printf("%-12s", a.id.c_str());
    for (const SpeciesBalance& b : report.species) {
      const Share* t = matchup_of(report, a.id, b.id);
      if (a.id == b.id || !t || t->games == 0)
        std::printf(" %6s", "-");
      else
        std::printf(" %6.2f", t->value());
    }
    std::printf("\n");
  }
}

void print_extremes(const BalanceReport& report) {
  std::printf("\nhead-to-head extremes (%.2f or more over at least %d battles):\n", 1.0 - EXTREME, EXTREME_MIN_GAMES);
  int listed = 0;
  for (const auto& [a, row] : report.matchup)
    for (const auto& [b, share] : row)
      if (share.games >= EXTREME_MIN_GAMES && share.value() >= 1.0 - EXTREME) {
        std::printf("  %-12s %.2f against %-12s (%d battles)\n", a.c_str(), share.value(), b.c_str(), share.games);
        ++listed;
      }
  if (listed == 0) std::printf("  none\n");
}

void print_abilities(const BalanceReport& report) {
  std::printf("\nabilities replayed without them:\n");
  int fired = 0;
  for (const SpeciesBalance& s : report.species) {
    if (!s.has_ability) {
      std::printf("  %-12s has no ability\n", s.id.c_str());
    } else if (s.changed == 0) {
      std::printf("  %-12s never fired: no result of %d changed%s\n", s.id.c_str(), s.replayed,
                  s.acts_in_battle ? "" : " (it acts only between battles)");
    } else {
      ++fired;
    }
  }
  std::printf("  %d other%s changed results\n", fired, fired == 1 ? "" : "s");
}

}  // namespace

KELVARI_TOOL_COMMAND(balance, "balance", "how one tier's species hold their own, on mixed or like-for-like boards") {
  BalanceOptions options;
  bool strict = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& key = args[i];
    if (key == "--mirror" || key == "--strict") {
      (key == "--mirror" ? options.mirror : strict) = true;
      continue;
    }
    if (i + 1 >= args.size()) return usage();
    const std::string& value = args[++i];
    bool ok = true;
    int seed = 0;
    if (key == "--tier") {
      ok = parse_int(value, 1, 6, options.tier);
    } else if (key == "--set") {
      options.set_id = value;
    } else if (key == "--counts") {
      ok = parse_list(value, 1, RunData::TEAM_SIZE, options.counts);
    } else if (key == "--levels") {
      ok = parse_list(value, 1, MonsterInstance::MAX_LEVEL, options.levels);
    } else if (key == "--seeds") {
      ok = parse_int(value, 1, 1000, options.seeds);
    } else if (key == "--boards") {
      ok = parse_int(value, 1, 1000000, options.boards);
    } else if (key == "--rank") {
      ok = parse_int(value, 1, 99, options.rank);
    } else if (key == "--trinkets") {
      ok = parse_int(value, 0, 99, options.trinkets);
    } else if (key == "--round") {
      ok = parse_int(value, 1, 99, options.round);
    } else if (key == "--wins") {
      ok = parse_int(value, 0, 99, options.wins);
    } else if (key == "--replays") {
      ok = parse_int(value, 0, 10000, options.replays);
    } else if (key == "--seed") {
      ok = parse_int(value, 0, 2000000000, seed);
      options.seed = seed;
    } else {
      return usage();
    }
    if (!ok) {
      std::fprintf(stderr, "kelvari_tools balance: bad value '%s' for %s\n", value.c_str(), key.c_str());
      return 2;
    }
  }

  set_console_log_level(LogLevel::WARNING);
  GameDatabase database;
  const BalanceReport report = measure_balance(database, options);
  if (report.species.empty()) {
    std::fprintf(stderr, "kelvari_tools balance: fewer than two base species of tier %d in set '%s'\n", options.tier,
                 options.set_id.c_str());
    return 1;
  }

  std::printf("tier %d of set '%s', %s: %zu species, %d battles", options.tier, options.set_id.c_str(),
              options.mirror ? "like-for-like boards" : "mixed boards", report.species.size(), report.battles);
  if (report.unfinished > 0) std::printf(", %d unfinished (counted as draws)", report.unfinished);
  std::printf(", %.1f s each on average\n", report.battles > 0 ? report.seconds / report.battles : 0.0);
  if (options.mirror) {
    print_matchups(report);
  } else {
    std::printf("boards filled at shop rank %d, tier odds", report.rank);
    for (const auto& [tier, weight] : report.tier_weights.items())
      std::printf(" %s:%s", tier.c_str(), to_json(weight).c_str());
    std::printf(", one of tier %d at least;\nround %d, %d wins, %d trinkets; seed %lld, %d board pairs, each from both "
                "sides\n",
                options.tier, report.round, report.wins, options.trinkets, static_cast<long long>(options.seed),
                options.boards);
  }

  std::printf("\nwin share per format and overall:\n%-12s", "");
  for (const auto& f : report.formats) std::printf(" %5s", format_name(f).c_str());
  std::printf("  overall  95%% interval  battles%s\n", options.mirror ? "  matchups won/lost" : "");
  bool any_out = false;
  for (const SpeciesBalance& s : report.species) {
    std::printf("%-12s", s.id.c_str());
    for (const Share& t : s.per_format) std::printf(" %5.2f", t.value());
    const double share = s.overall.value();
    std::printf("  %6.2f   %.2f-%.2f   %7d", share, s.overall.low(), s.overall.high(), s.overall.games);
    bool out = false;
    const char* flag = "";
    if (options.mirror) {
      int won = 0;
      int lost = 0;
      if (auto row = report.matchup.find(s.id); row != report.matchup.end())
        for (const auto& [b, t] : row->second) {
          won += t.value() > 0.5 ? 1 : 0;
          lost += t.value() < 0.5 ? 1 : 0;
        }
      const double nearly_all = NEARLY_EVERY_MATCHUP * static_cast<double>(report.species.size() - 1);
      std::printf("  %5d/%-5d", won, lost);
      out = share < MIRROR_LOW || share > MIRROR_HIGH || won >= nearly_all || lost >= nearly_all;
    } else if (s.overall.high() < FAIR_LOW || s.overall.low() > FAIR_HIGH) {
      out = true;
    } else if (s.overall.low() < FAIR_LOW || s.overall.high() > FAIR_HIGH) {
      out = strict;
      flag = strict ? "  <- out of balance (its interval)" : "  <- unsure";
    }
    if (out && !*flag) flag = "  <- out of balance";
    any_out = any_out || out;
    std::printf("%s\n", flag);
  }
  print_extremes(report);
  print_abilities(report);
  return any_out ? 1 : 0;
}
