// gen-art: paints every picture the content records and the art request list
// name (creatures plain and shiny, icons, frames, effect sheets, backgrounds,
// cursors, badge cases, trainers) into the content folder's art/. The output
// is deterministic: running it again rewrites the same bytes, and only files
// whose bytes changed are written.
//
//   kelvari_tools gen-art [--content DIR] [--sheet DIR]
//     --content DIR  the content folder to read and write (default: the build's)
//     --sheet DIR    write one labelled contact sheet per category into DIR instead

#include <chrono>
#include <cstdio>

#include "art/art_set.h"
#include "engine/core/files.h"
#include "tool_command.h"

namespace kelvari::tools {

KELVARI_TOOL_COMMAND(gen_art, "gen-art", "paint the art set into content/art [--content DIR] [--sheet DIR]") {
  fs::path content = content_dir();
  fs::path sheet_dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--content" && i + 1 < args.size()) {
      content = args[++i];
    } else if (args[i] == "--sheet" && i + 1 < args.size()) {
      sheet_dir = args[++i];
    } else {
      std::fprintf(stderr, "usage: kelvari_tools gen-art [--content DIR] [--sheet DIR]\n");
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const art::ArtPlan plan = art::plan_art(content);
  for (const std::string& p : plan.problems) std::fprintf(stderr, "gen-art: %s\n", p.c_str());
  if (!sheet_dir.empty()) {
    for (const fs::path& file : art::write_contact_sheets(plan, sheet_dir)) std::printf("wrote %s\n", file.c_str());
    return plan.problems.empty() ? 0 : 1;
  }
  size_t written = 0, total_bytes = 0;
  bool ok = true;
  for (const art::ArtJob& job : plan.jobs) {
    const auto bytes = art::encode_png(art::render_job(job, plan.looks));
    total_bytes += bytes.size();
    const fs::path file = content / job.path;
    const std::string data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (read_text_file(file) == data) continue;
    fs::create_directories(file.parent_path());
    if (!write_file_atomic(file, data)) {
      std::fprintf(stderr, "gen-art: cannot write %s\n", file.c_str());
      ok = false;
      continue;
    }
    ++written;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("gen-art: %zu pictures (%zu bytes), %zu rewritten, in %.0f ms\n", plan.jobs.size(), total_bytes, written,
              ms);
  return ok && plan.problems.empty() ? 0 : 1;
}

}  // namespace kelvari::tools
