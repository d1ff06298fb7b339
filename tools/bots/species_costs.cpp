/*
 * Builds the price and tier table from the species records on disk, then writes it or compares it
 * with the file already there. Paths are gathered and sorted first, so the result does not depend
 * on the order in which the disk lists them. A bad record does not stop the reading: findings
 * collect in the table's lists, and the export judges them afterwards. An unreadable record file
 * or an empty table ends the export before the target is touched.
 */
#include "bots/species_costs.h"

#include <algorithm>
#include <map>

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "engine/core/numbers.h"
#include "game/database/record_loader.h"

namespace kelvari::tools::bots {

namespace fs = std::filesystem;

namespace {

// Regular files under `dir` and its folders, symbolic links left alone.
void collect_files(const fs::path& dir, std::vector<fs::path>& files, SpeciesCostTable& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    out.warnings.push_back("Could not open directory: " + dir.string());
    return;
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code kind_ec;
    // symlink_status looks at the link itself. Following links instead could send the recursion
    // round without end when one points to a parent folder.
    const fs::file_status status = entry.symlink_status(kind_ec);
    if (kind_ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status))
      collect_files(entry.path(), files, out);
    else if (fs::is_regular_file(status) && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
}

}  // namespace

SpeciesCostTable read_species_costs(const fs::path& root) {
  SpeciesCostTable out;
  std::vector<fs::path> files;
  collect_files(root, files, out);
  // Relative paths with forward slashes give the same order wherever `root` lies. That order
  // decides which of two records with one id wins.
  std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
    return a.lexically_relative(root).generic_string() < b.lexically_relative(root).generic_string();
  });
  std::map<std::string, std::string> first_seen;
  // Only the id, cost and tier matter here; the content checker reports the rest.
  const ProblemSink quiet = [](const std::string&, const std::string&) {};
  const RecordRefs no_refs{};
  for (const fs::path& file : files) {
    const std::string where = file.lexically_relative(root).generic_string();
    Dict record;
    // Reading goes on after an error, so one run names every bad file. JSON that is not an object
    // counts as unreadable too.
    if (!read_json_file(file, record, "SpeciesCosts") || !record.is_object()) {
      out.errors.push_back("ERROR: Could not read " + file.string());
      continue;
    }
    // Records of other kinds may lie under the same root and are passed over without a warning.
    if (dict_str(record, "kind") != record_kind_text(RecordKind::SPECIES)) continue;
    RecordFields fields(record, where, quiet);
    const std::shared_ptr<MonsterSpeciesData> species = read_species_record(fields, no_refs);
    if (species->id.empty()) {
      out.warnings.push_back(format("WARNING: Species at %s has no ID, skipping.", file.string().c_str()));
      continue;
    }
    // With one id in a.json, b.json and c.json, the values of c.json stand and both warnings name
    // a.json, since first_seen keeps the first path.
    if (const auto seen = first_seen.find(species->id); seen != first_seen.end())
      out.warnings.push_back(format("WARNING: Species id %s at %s repeats the one at %s; the later values stand.",
                                    species->id.c_str(), where.c_str(), seen->second.c_str()));
    else
      first_seen.emplace(species->id, where);
    out.table[species->id] = Dict{{"cost", species->cost}, {"tier", species->tier}};
  }
  return out;
}

std::string species_costs_text(const Dict& table) { return table.dump(1, '\t') + "\n"; }

ExportOutcome export_species_costs(const fs::path& root, const fs::path& target, bool check_only) {
  ExportOutcome outcome;
  SpeciesCostTable read = read_species_costs(root);
  // Copied before any exit, so warnings are reported even when the export succeeds with code 0.
  outcome.err_lines = read.warnings;
  for (const std::string& error : read.errors) outcome.err_lines.push_back(error);
  if (!read.errors.empty()) {
    outcome.exit_code = 1;
    return outcome;
  }
  // Without this stop, a wrong `root` would replace a good table with an empty one.
  if (read.table.empty()) {
    outcome.err_lines.push_back("ERROR: No MonsterSpeciesData resources found in " + root.string());
    outcome.err_lines.push_back("Check that the path matches your project structure.");
    outcome.exit_code = 1;
    return outcome;
  }
  const std::string text = species_costs_text(read.table);
  if (check_only) {
    const std::optional<std::string> committed = read_text_file(target);
    // A missing target fails just as a differing one does. The whole text is compared, so a
    // changed indent is enough to fail even when the values agree.
    if (!committed || *committed != text) {
      outcome.err_lines.push_back("ERROR: " + target.string() +
                                  " is not current; run kelvari_tools export-species-costs and commit it.");
      outcome.exit_code = 1;
    } else {
      outcome.out_lines.push_back(format("%s is current (%d species).", target.string().c_str(),
                                         static_cast<int>(read.table.size())));
    }
    return outcome;
  }
  if (!write_file_atomic(target, text)) {
    outcome.err_lines.push_back("ERROR: Could not write to " + target.string());
    outcome.exit_code = 1;
    return outcome;
  }
  outcome.out_lines.push_back("=== Species Cost Export Complete ===");
  outcome.out_lines.push_back(
      format("Exported %d species to %s", static_cast<int>(read.table.size()), target.string().c_str()));
  outcome.out_lines.push_back(
      "Our server checks the species of every uploaded board against the game content it loads at start "
      "([game] content_dir) and needs no copy of this file.");
  outcome.out_lines.push_back("");
  outcome.out_lines.push_back("Preview:");
  for (const auto& [id, entry] : read.table.items())
    outcome.out_lines.push_back(format("  %s: %d gold (tier %d)", id.c_str(), static_cast<int>(dict_int(entry, "cost")),
                                       static_cast<int>(dict_int(entry, "tier"))));
  return outcome;
}

}  // namespace kelvari::tools::bots
