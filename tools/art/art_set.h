#pragma once
// The art set: every picture the content records and the request list name,
// planned as jobs (path, size, kind, parameters), painted, and written into the
// content folder. Also the contact sheets for review and the likeness measure
// that keeps creature sprites apart.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "art/pixel_art.h"
#include "engine/core/files.h"

namespace kelvari::art {

// The request list and the looks file, relative to the content folder.
inline constexpr const char* REQUESTS_FILE = "art/requests.json";
inline constexpr const char* LOOKS_FILE = "art/looks.json";

struct ArtJob {
  std::string path;  // relative to the content folder
  int width = 0;
  int height = 0;
  std::string kind;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  std::string about;
  std::string named_by;  // the record file or the request list
};

struct ArtPlan {
  std::vector<ArtJob> jobs;           // sorted by path, one per path
  std::vector<std::string> problems;  // bad requests, clashing sizes, unknown kinds
  nlohmann::ordered_json looks;       // the looks file
};

// Plans every picture of the content folder: the records' textures (through
// the game database) and the request list.
ArtPlan plan_art(const fs::path& content_root);

// The picture of one job, exactly its size; a labelled placeholder when the
// kind cannot paint it.
Picture render_job(const ArtJob& job, const nlohmann::ordered_json& looks);

// Contact sheets, one per category (the folder under art/), each picture at 1x
// and 2x with its name. Returns the files written.
std::vector<fs::path> write_contact_sheets(const ArtPlan& plan, const fs::path& out_dir);

// How unlike two pictures of the same size look, from 0 (the same) to 1: the
// share of pixels covered by either that differ in coverage, plus the colour
// distance where both are covered, each pixel weighted alike.
double picture_difference(const Picture& a, const Picture& b);

// The category of a path: "monsters" for "art/monsters/starter/x.png".
std::string category_of(const std::string& path);

}  // namespace kelvari::art
