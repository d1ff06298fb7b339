// kelvari_tools battle A.json B.json [--seed N] [--trace] [--repeat N]
//
// Simulates the committed battle between two saved boards (the opponent
// dictionary form), A as team 0 and B as team 1, with the packaged content,
// and prints the winner and the tick count; --trace adds one line per cast
// and knockout. The seed replaces team 0's run seed, the battle's only source
// of randomness. Designers and the battle benchmark reproduce battles with it.
// --repeat N plays the same battle N times more and prints the battles per
// second, which compares builds (native, node, a browser) on one machine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "balance/board_battle.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/run_seeds.h"
#include "tool_command.h"

namespace {

using namespace kelvari;
using kelvari::tools::play_board_battle;
using kelvari::tools::read_board;

std::string unit_name(const BattleUnit& u) {
  return "team " + std::to_string(u.team_id) + " slot " + std::to_string(u.slot_index) + " (" +
         (u.data() ? u.data()->id : std::string("?")) + ")";
}

int usage() {
  std::fprintf(stderr,
               "usage: kelvari_tools battle A.json B.json [--seed N] [--trace] [--repeat N]   (--help explains the files)\n");
  return 2;
}

constexpr const char* HELP_TEXT =
    "usage: kelvari_tools battle A.json B.json [--seed N] [--trace] [--repeat N]\n"
    "\n"
    "Simulates the committed battle of board A (team 0) against board B (team 1)\n"
    "with the packaged content, and prints the winner, the tick count and both\n"
    "health pools. --trace adds a line per cast and knockout; --seed N replaces\n"
    "A's run seed, the battle's only source of randomness. --repeat N plays the\n"
    "battle N times more and prints how many battles a second that was.\n"
    "\n"
    "A board file is one JSON object in the opponent form of a saved run, the\n"
    "form a run uploads for other players (at most 2 MiB). The keys it reads:\n"
    "  save_version   the save format version (this program knows up to %d). A\n"
    "                 board without it is read as the oldest version, 0, whose\n"
    "                 cooldown-speed buffs (perm_buffs key \"10\") are rescaled\n"
    "                 from the old multiplier form m to 1/m - 1. A board newer\n"
    "                 than this program is refused.\n"
    "  team           a list of up to 6 creatures, {} for an empty slot:\n"
    "                 {\"species_id\", \"level\", \"is_shiny\", \"perm_buffs\":\n"
    "                 {stat number as text or stat key: amount}, \"extra_types\",\n"
    "                 \"blackboard\"}\n"
    "  trinket_ids, used_trinket_ids, mask_trainer_choices   lists of ids\n"
    "  trainer_id, set_id, display_name, round, wins, seed, blackboard\n"
    "Missing keys take their defaults; values out of range are bounded as the\n"
    "game bounds an uploaded board.\n";

int help() {
  std::printf(HELP_TEXT, RunData::SAVE_VERSION);
  return 0;
}

}  // namespace

KELVARI_TOOL_COMMAND(battle, "battle", "simulate a battle between two saved boards") {
  std::vector<std::string> files;
  bool trace = false;
  bool has_seed = false;
  int64_t seed = 0;
  long repeat = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return help();
    if (args[i] == "--trace") {
      trace = true;
    } else if (args[i] == "--seed") {
      if (i + 1 >= args.size()) return usage();
      char* end = nullptr;
      seed = std::strtoll(args[++i].c_str(), &end, 10);
      if (end == args[i].c_str() || *end != '\0') {
        std::fprintf(stderr, "kelvari_tools battle: --seed needs a whole number, not '%s'\n", args[i].c_str());
        return 2;
      }
      has_seed = true;
    } else if (args[i] == "--repeat") {
      if (i + 1 >= args.size()) return usage();
      char* end = nullptr;
      repeat = std::strtol(args[++i].c_str(), &end, 10);
      if (end == args[i].c_str() || *end != '\0' || repeat < 1 || repeat > 1000000) {
        std::fprintf(stderr, "kelvari_tools battle: --repeat needs a count from 1 to 1000000, not '%s'\n",
                     args[i].c_str());
        return 2;
      }
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage();

  // The content summary would drown the result; warnings still show.
  set_console_log_level(LogLevel::WARNING);
  // Held trinkets make their passives through the service registry's database.
  services().create<GameDatabase>();
  RunRef sides[2];
  Dict boards[2];
  for (int team = 0; team < 2; ++team) {
    Dict& board = boards[team];
    if (!read_json_file(files[static_cast<size_t>(team)], board, "Battle", JsonLimits::board()) || !board.is_object()) {
      std::fprintf(stderr, "kelvari_tools battle: cannot read a board from %s\n",
                   files[static_cast<size_t>(team)].c_str());
      return 1;
    }
    // A newer writer may mean anything by its keys; reading it as ours would
    // battle some other board than the one in the file.
    const int64_t version = dict_int(board, "save_version", 0);
    if (version > RunData::SAVE_VERSION) {
      std::fprintf(stderr,
                   "kelvari_tools battle: %s is a board of save version %lld; this program reads versions up to %d\n",
                   files[static_cast<size_t>(team)].c_str(), static_cast<long long>(version), RunData::SAVE_VERSION);
      return 1;
    }
    sides[team] = read_board(board);
  }
  if (has_seed) sides[0]->seeds().current_seed = seed;

  auto watch = [&](BattleSimulation& sim, const int& tick) {
    if (!trace) return;
    sim.data->action_triggered.connect([&tick](const ActionUnitData& u, const EffectsSummary& effects) {
      std::string line =
          "tick " + std::to_string(tick) + ": cast team " + std::to_string(u.team) + " slot " + std::to_string(u.slot);
      for (const CastEffect& e : effects) line += " " + e.type + " " + format_real_short(e.val);
      std::printf("%s\n", line.c_str());
    });
    sim.data->unit_knocked_out.connect([&sim, &tick](int team, int slot) {
      const BattleUnitRef u = sim.get_unit(team, slot);
      std::printf("tick %d: knockout %s\n", tick, u ? unit_name(*u).c_str() : "?");
    });
  };
  const tools::BoardBattleResult r = play_board_battle(sides[0], sides[1], watch);
  if (r.over)
    std::printf("winner: team %d\n", r.winner);
  else
    std::printf("winner: none (stopped after %d ticks)\n", r.ticks);
  std::printf("ticks: %d (%.2f s)\n", r.ticks, r.seconds);
  std::printf("health: %s / %s\n", format_real_short(r.health[0]).c_str(), format_real_short(r.health[1]).c_str());
  if (repeat > 0) {
    // Each battle starts from the boards as read: a battle may change its runs.
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < repeat; ++k) {
      RunRef a = read_board(boards[0]);
      RunRef b = read_board(boards[1]);
      if (has_seed) a->seeds().current_seed = seed;
      play_board_battle(a, b);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("repeat: %ld battles in %.3f s, %.1f battles per second\n", repeat, seconds,
                seconds > 0 ? static_cast<double>(repeat) / seconds : 0.0);
  }
  return 0;
}
