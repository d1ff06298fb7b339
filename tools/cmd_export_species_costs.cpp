// kelvari_tools export-species-costs [--out FILE] [--content DIR] [--check]
//
// Writes the species price and tier table, "species_costs.json" at the
// repository root by default, from the species records of the content folder.
// --check writes nothing and fails when FILE is not current (CI runs it on
// the committed file).

#include <cstdio>

#include "bots/species_costs.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "tool_command.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: kelvari_tools export-species-costs [--out FILE] [--content DIR] [--check]\n");
  return 2;
}

}  // namespace

KELVARI_TOOL_COMMAND(export_species_costs, "export-species-costs",
                     "write species_costs.json, each species' cost and tier: [--out FILE] [--check]") {
  using namespace kelvari;
  fs::path content = content_dir();
  fs::path out;
  bool check = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size())
      out = args[++i];
    else if (args[i] == "--content" && i + 1 < args.size())
      content = args[++i];
    else if (args[i] == "--check")
      check = true;
    else
      return usage();
  }
  if (out.empty()) out = content.parent_path() / tools::bots::SPECIES_COSTS_FILE;
  set_console_log_level(LogLevel::ERROR);
  const tools::bots::ExportOutcome outcome =
      tools::bots::export_species_costs(content / tools::bots::SPECIES_FOLDER, out, check);
  for (const std::string& line : outcome.err_lines) std::fprintf(stderr, "%s\n", line.c_str());
  for (const std::string& line : outcome.out_lines) std::printf("%s\n", line.c_str());
  return outcome.exit_code;
}
