/*
 * Turns the game's records and a file of extra picture requests into a sorted list of art jobs,
 * and paints them. plan_art collects the jobs and the problems it meets, and render_job then
 * paints one job from its parameters and the plan's looks, with a labelled placeholder where no
 * fitting picture results. picture_difference scores how unlike two pictures are, and
 * write_contact_sheets renders a whole plan into one overview sheet per category. Jobs are keyed
 * by path while planning, so a picture has a single source.
 */
#include "art/art_set.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "art/creatures.h"
#include "art/painters.h"
#include "engine/core/log.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"

namespace kelvari::art {

namespace {

using Json = nlohmann::ordered_json;

// A missing file is not a problem and reads as an empty object. One that exists but can't be read,
// doesn't parse or isn't an object adds a problem. Either way the caller gets an object and can
// look up keys without checking the type.
Json read_json(const fs::path& file, std::vector<std::string>& problems, const std::string& name) {
  if (!fs::exists(file)) return Json::object();
  const auto text = read_text_file(file);
  // Parsing runs with exceptions off: bad input gives a discarded value and unread text gives
  // null, and the object check below catches both.
  Json value = text ? Json::parse(*text, nullptr, false) : Json();
  if (!value.is_object()) {
    problems.push_back(name + ": not a readable JSON object");
    return Json::object();
  }
  return value;
}

// Sizes of the pictures records name, by the field that names them.
ArtJob job_for_record(const NamedPicture& p, const Json& looks) {
  ArtJob job{p.path, 0, 0, "", Json::object(), "", p.source};
  job.params["id"] = p.id;
  // Copies the record's entry in a section of the looks over the parameters. An equal key in the
  // look wins, so a look may replace values set before the call, such as a trinket's tier.
  auto look = [&](const char* section) {
    if (looks.contains(section) && looks[section].contains(p.id) && looks[section][p.id].is_object())
      for (auto it = looks[section][p.id].begin(); it != looks[section][p.id].end(); ++it)
        job.params[it.key()] = it.value();
  };
  if (p.record_kind == "species") {
    job.kind = "creature";
    job.width = job.height = CREATURE_SIZE;
    job.params["shiny"] = p.field == "shiny_data.texture";
    job.about = std::string(p.field == "shiny_data.texture" ? "shiny " : "") + p.id;
  } else if (p.record_kind == "type") {
    // The braces build a complete new job before the assignment, so the id already stored in
    // job.params is carried over.
    job = {p.path, 40, 12, "type_chip", job.params, "type chip background of " + p.id, p.source};
  } else if (p.record_kind == "badge_case") {
    const bool lid = p.field == "lid_texture";
    // The lid is a strip of its three states, 3 * 160 = 480 pixels wide; the base is a single
    // picture.
    job = {p.path,     lid ? 480 : 160,
           120,        lid ? "case_lid" : "case_base",
           job.params, std::string("badge case ") + (lid ? "lid, shut / ajar / open" : "base") + " of " + p.id,
           p.source};
    look("badge_cases");
  } else if (p.record_kind == "item") {
    job = {p.path, 24, 24, "item", job.params, "item icon of " + p.id, p.source};
    look("items");
  } else if (p.record_kind == "trinket") {
    job = {p.path, 24, 24, "trinket", job.params, "trinket icon of " + p.id, p.source};
    job.params["tier"] = p.tier;
    look("trinkets");
  } else if (p.record_kind == "trainer") {
    job = {p.path, 144, 192, "trainer", job.params, "trainer " + p.id, p.source};
    look("trainers");
  } else if (p.record_kind == "event") {
    job = {p.path, 320, 180, "event_scene", job.params, "event scene of " + p.id, p.source};
    look("events");
  }
  return job;
}

}  // namespace

// Gives the folder right below the first one: "art/items/small/x.png" gives "items", while
// "art/x.png" has no such folder and gives "misc".
std::string category_of(const std::string& path) {
  const size_t a = path.find('/');
  if (a == std::string::npos) return "misc";
  const size_t b = path.find('/', a + 1);
  return b == std::string::npos ? "misc" : path.substr(a + 1, b - a - 1);
}

// Records are planned before requests, so that a request for a picture a record names can be
// recognised and refused. Problems are collected and planning goes on, which lets one run report
// them all.
ArtPlan plan_art(const fs::path& content_root) {
  ArtPlan plan;
  plan.looks = read_json(content_root / LOOKS_FILE, plan.problems, LOOKS_FILE);
  std::map<std::string, ArtJob> by_path;
  {
    LogCapture quiet;  // the content checker reports load problems; the plan only needs the records
    const GameDatabase db(content_root);
    // emplace keeps the first entry, so when two records name the same picture the first one
    // supplies the job.
    for (const NamedPicture& p : named_pictures(db)) by_path.emplace(p.path, job_for_record(p, plan.looks));
  }
  const Json requests = read_json(content_root / REQUESTS_FILE, plan.problems, REQUESTS_FILE);
  // Reports unusable paths into the same list of problems. The loop below therefore skips those
  // requests without a message of its own.
  const std::vector<std::string> requested = requested_pictures(content_root, &plan.problems);
  const std::vector<std::string>& kinds = known_kinds();
  if (requests.contains("pictures") && requests["pictures"].is_array()) {
    for (const auto& r : requests["pictures"]) {
      if (!r.is_object() || !r.contains("path") || !r["path"].is_string()) continue;
      const std::string path = r["path"].get<std::string>();
      if (std::find(requested.begin(), requested.end(), path) == requested.end()) continue;  // refused above
      ArtJob job{path,         0, 0, r.value("kind", ""), r.value("params", Json::object()), r.value("about", ""),
                 REQUESTS_FILE};
      if (r.contains("frames")) job.params["frames"] = r["frames"];
      if (r.contains("size") && r["size"].is_array() && r["size"].size() == 2 && r["size"][0].is_number_integer() &&
          r["size"][1].is_number_integer()) {
        job.width = r["size"][0].get<int>();
        job.height = r["size"][1].get<int>();
      }
      // A missing or malformed size leaves 0 x 0, so this one test covers it along with sizes out
      // of range.
      if (job.width <= 0 || job.height <= 0 || job.width > 2048 || job.height > 2048) {
        plan.problems.push_back(std::string(REQUESTS_FILE) + ": '" + path + "' needs a size of [width, height]");
        continue;
      }
      // No continue here: the job stays in the plan and is painted as a placeholder, so the
      // picture exists at its size.
      if (std::find(kinds.begin(), kinds.end(), job.kind) == kinds.end())
        plan.problems.push_back(std::string(REQUESTS_FILE) + ": '" + path + "' has an unknown kind '" + job.kind + "'");
      if (const auto it = by_path.find(path); it != by_path.end()) {
        // One source of truth per picture: what a record names is painted from the
        // record and its look, never also from a request that could say otherwise.
        plan.problems.push_back(std::string(REQUESTS_FILE) + ": '" + path + "' is named by " + it->second.named_by +
                                " and painted from its record and " + LOOKS_FILE + "; remove it here");
        continue;
      }
      by_path.emplace(path, job);
    }
  }
  // The map yields its entries by path, which makes the order of the jobs independent of the order
  // of records and requests.
  for (auto& [path, job] : by_path) plan.jobs.push_back(std::move(job));
  return plan;
}

namespace {

// What a screen shows until its picture exists: a frame with the picture's name.
Picture placeholder(int w, int h, const std::string& label) {
  Picture pic(w, h, colour(Ramp::PINK, Shade::LIGHT));
  for (int x = 0; x < w; ++x) pic.set(x, 0, OUTLINE), pic.set(x, h - 1, OUTLINE);
  for (int y = 0; y < h; ++y) pic.set(0, y, OUTLINE), pic.set(w - 1, y, OUTLINE);
  line(pic, 0, 0, w - 1, h - 1, colour(Ramp::PINK, Shade::MID));
  // The name is cut to what fits at 4 pixels a letter: a picture 10 wide has room for (10 - 2) / 4
  // = 2 letters.
  draw_label(pic, 2, 2, label.substr(0, static_cast<size_t>(std::max(0, (w - 2) / 4))), OUTLINE);
  return pic;
}

}  // namespace

// The result has the job's size whichever way it was painted, so callers can rely on width and
// height without a check.
Picture render_job(const ArtJob& job, const nlohmann::ordered_json& looks) {
  std::optional<Picture> pic;
  if (job.kind == "creature") {
    const std::string id = job.params.value("id", "");
    const Look look = resolve_look(looks, id);
    // An unknown creature leaves pic empty and so falls through to the placeholder.
    if (!look.empty()) pic = paint_creature(look, id, job.params.value("shiny", false));
  } else if (job.kind == "title_backdrop") {
    pic = paint_title_backdrop(job.width, job.height, job.params, looks);
  } else if (job.params.contains("look_of") && job.params["look_of"].is_string()) {
    // A second size of a record's picture (an item's small icon) is painted from
    // the record's own look, so the two can never disagree.
    Json params = job.params;
    // The item's look is laid over a copy of the job's parameters and wins on equal keys. An item
    // without a look is painted from the request's parameters alone.
    const std::string of = params["look_of"].get<std::string>();
    if (looks.contains("items") && looks["items"].contains(of) && looks["items"][of].is_object())
      for (auto it = looks["items"][of].begin(); it != looks["items"][of].end(); ++it) params[it.key()] = it.value();
    pic = paint_kind(job.kind, job.width, job.height, params);
  } else {
    pic = paint_kind(job.kind, job.width, job.height, job.params);
  }
  // A painter that returns another size is treated like one that returned nothing.
  if (!pic || pic->width != job.width || pic->height != job.height) {
    const std::string name = fs::path(job.path).stem().string();
    return placeholder(job.width, job.height, name);
  }
  return *pic;
}

// Returns 0 for no difference up to 1 for none in common. Pictures of unequal size count as wholly
// different, which also ensures both have the same blocks to compare.
double picture_difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  // Compared in blocks of 4x4 pixels, as the eye takes a small sprite in: per
  // block its coverage and its mean colour, so a one-pixel nudge costs little
  // and a new silhouette or palette costs a lot.
  constexpr int BLOCK = 4;
  const auto& pal = palette();
  struct Cell {
    double cover = 0, r = 0, g = 0, b = 0;
  };
  auto cells = [&](const Picture& pic) {
    // Rounded up so that edge pixels get a block too: a width of 10 makes 3 blocks, the last one
    // only 2 pixels wide.
    const int cw = (pic.width + BLOCK - 1) / BLOCK, ch = (pic.height + BLOCK - 1) / BLOCK;
    std::vector<Cell> out(static_cast<size_t>(cw * ch));
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const uint8_t c = pic.at(x, y);
        if (c == CLEAR) continue;
        Cell& cell = out[static_cast<size_t>((y / BLOCK) * cw + x / BLOCK)];
        cell.cover += 1.0 / (BLOCK * BLOCK);
        cell.r += pal[c].r, cell.g += pal[c].g, cell.b += pal[c].b;
      }
    for (Cell& cell : out)
      if (cell.cover > 0) {
        // Turns coverage back into a pixel count, 0.5 being 8 of 16, so the mean colour is taken
        // over the painted pixels and not over the clear ones.
        const double n = cell.cover * BLOCK * BLOCK;
        cell.r /= n, cell.g /= n, cell.b /= n;
      }
    return out;
  };
  const auto ca = cells(a), cb = cells(b);
  double total = 0.0;
  int counted = 0;
  for (size_t i = 0; i < ca.size(); ++i) {
    // Blocks empty in both pictures are left out of the average; otherwise a wide clear margin
    // would make small sprites look more alike.
    if (ca[i].cover == 0 && cb[i].cover == 0) continue;
    ++counted;
    const double colour =
        std::sqrt(std::pow(ca[i].r - cb[i].r, 2) + std::pow(ca[i].g - cb[i].g, 2) + std::pow(ca[i].b - cb[i].b, 2)) /
        255.0;
    // Colour counts only as far as both blocks are covered. Coverage of 1.0 against 0.5 with a
    // colour distance of 0.4 gives 0.5 + 0.5 * 0.4 = 0.7. The cap is needed because black against
    // white is a distance of about 1.73.
    total += std::min(1.0, std::abs(ca[i].cover - cb[i].cover) + std::min(ca[i].cover, cb[i].cover) * colour);
  }
  return counted == 0 ? 0.0 : total / counted;
}

// The groups hold pointers into plan.jobs, so the plan must outlive the call. Only sheets that
// were written are returned.
std::vector<fs::path> write_contact_sheets(const ArtPlan& plan, const fs::path& out_dir) {
  std::map<std::string, std::vector<const ArtJob*>> groups;
  for (const ArtJob& job : plan.jobs) groups[category_of(job.path)].push_back(&job);
  std::vector<fs::path> written;
  fs::create_directories(out_dir);
  for (const auto& [category, jobs] : groups) {
    // Rows of cells: each picture at 1x, then 2x, with its name under them.
    constexpr int PAD = 4, SHEET_WIDTH = 1280;
    struct Cell {
      Picture pic;
      std::string name;
      int w, h;
    };
    std::vector<Cell> cells;
    for (const ArtJob* job : jobs) {
      Picture pic = render_job(*job, plan.looks);
      // The double-size copy is added only where both copies fit in a row. A trainer 144 wide
      // needs 144 * 3 + 4 = 436 of the 1272 pixels and gets one; a lid 480 wide needs 1444 and
      // doesn't.
      const int scale2 = pic.width * 3 + PAD <= SHEET_WIDTH - 2 * PAD ? 2 : 0;
      const std::string name = fs::path(job->path).stem().string();
      const int w = std::max(pic.width * (1 + scale2) + (scale2 ? PAD : 0), label_width(name));
      const int h = pic.height * std::max(1, scale2) + 8;
      cells.push_back({std::move(pic), name, w, h});
    }
    // Positions are worked out before anything is drawn, because the sheet's height must be known
    // when its picture is created.
    int x = PAD, y = PAD, row_h = 0, height = PAD;
    std::vector<std::pair<int, int>> at;
    for (const Cell& c : cells) {
      // The x > PAD test keeps a cell wider than the sheet at the start of its row; without it,
      // such a cell would first leave an empty row behind.
      if (x + c.w > SHEET_WIDTH - PAD && x > PAD) x = PAD, y += row_h + PAD, row_h = 0;
      at.push_back({x, y});
      x += c.w + PAD * 2;
      row_h = std::max(row_h, c.h);
      height = y + row_h + PAD;
    }
    Picture sheet(SHEET_WIDTH, height + 10, colour(Ramp::GREY, Shade::LIGHT));
    draw_label(sheet, PAD, height + 2, category + " - " + std::to_string(cells.size()) + " pictures", OUTLINE);
    for (size_t i = 0; i < cells.size(); ++i) {
      const auto [cx, cy] = at[i];
      const Cell& c = cells[i];
      sheet.blit(c.pic, cx, cy);
      // Must stay the same condition as for scale2 above, or the copy would be drawn into space
      // the cell did not reserve.
      if (c.pic.width * 3 + PAD <= SHEET_WIDTH - 2 * PAD) sheet.blit(c.pic.scaled(2), cx + c.pic.width + PAD, cy);
      draw_label(sheet, cx, cy + c.h - 6, c.name, OUTLINE);
    }
    const fs::path file = out_dir / (category + ".png");
    const auto bytes = encode_png(sheet);
    if (write_file_atomic(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) written.push_back(file);
  }
  return written;
}

}  // namespace kelvari::art
