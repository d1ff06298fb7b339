#pragma once
// The species price and tier table, "species_costs.json" at the repository
// root: every species record under the species folder, walked in sorted path
// order, as {id: {"cost", "tier"}}, tab-indented.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari::tools::bots {

inline constexpr const char* SPECIES_COSTS_FILE = "species_costs.json";
inline constexpr const char* SPECIES_FOLDER = "game/monsters/species_data";

struct SpeciesCostTable {
  Dict table = Dict::object();
  std::vector<std::string> warnings;
  std::vector<std::string> errors;  // any error: nothing may be written
};

// Reads the table from the species records under `root`. Symbolic links are
// never followed; a folder that cannot be opened is reported and skipped.
SpeciesCostTable read_species_costs(const std::filesystem::path& root);

// The file's text: one tab per level, a newline at the end.
std::string species_costs_text(const Dict& table);

struct ExportOutcome {
  int exit_code = 0;
  std::vector<std::string> out_lines;  // the summary and the preview
  std::vector<std::string> err_lines;  // warnings and errors
};

// Reads the table and writes it to `target` atomically (an earlier file stays
// whole on any error). With `check_only`, writes nothing and fails when
// `target` does not hold the current table.
ExportOutcome export_species_costs(const std::filesystem::path& root, const std::filesystem::path& target,
                                   bool check_only = false);

}  // namespace kelvari::tools::bots
