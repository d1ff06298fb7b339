/*
 * Tests the art pipeline at two levels: the pictures committed under the content directory, and
 * the encoder, look resolver and planner on small inputs made in the tests. The ShippedArt tests
 * share one plan, render its jobs again and compare the results with the files on disk or with
 * each other. Likeness is judged by picture_difference against a threshold set in each test, and
 * pairs that are too close are gathered into one string so a single run names them all. The ArtKit
 * and ArtPlan tests do not use that shared plan; the last one writes its own content root in a
 * temporary directory.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <set>

#include "art/art_set.h"
#include "art/creatures.h"
#include "art/pixel_art.h"
#include "engine/core/log.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"
#include "support/temp_dir.h"

using namespace kelvari;
using namespace kelvari::art;

namespace {

// A file that can't be read comes back as an empty vector, so the failure shows up in the caller's
// next check: no PNG size, or bytes that don't match.
std::vector<uint8_t> read_bytes(const fs::path& file) {
  const auto text = read_text_file(file);
  return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>{};
}

// Enough of a PNG reader to prove the encoder's output: chunk CRCs, the
// header, and the inflated rows back to palette indices.
Picture decode_indexed_png(const std::vector<uint8_t>& png) {
  // PNG integers are big-endian: the bytes 0, 0, 1, 0 read as 256. The high bytes are widened to
  // uint32_t first, because a byte promoted to int could overflow when shifted by 24.
  auto u32 = [&](size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  int w = 0, h = 0;
  std::vector<uint8_t> packed;
  // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte CRC, so at least 12 bytes must remain for another one.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t len = u32(at);
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    // The CRC covers the type and the data but not the length, hence the start at at + 4 and the
    // len + 4 bytes.
    EXPECT_EQ(u32(at + 8 + len), static_cast<uint32_t>(crc32(0, png.data() + at + 4, len + 4))) << type;
    if (type == "IHDR") {
      w = static_cast<int>(u32(at + 8)), h = static_cast<int>(u32(at + 12));
      EXPECT_EQ(png[at + 16], 8);  // bit depth
      EXPECT_EQ(png[at + 17], 3);  // indexed colour
    }
    // A PNG may split one compressed stream over several IDAT chunks, so they are joined here and
    // inflated only after the walk.
    if (type == "IDAT")
      packed.insert(packed.end(), png.begin() + static_cast<long>(at) + 8,
                    png.begin() + static_cast<long>(at + 8 + len));
    at += 12 + len;
  }
  // Each row carries a filter byte before its w indices, so a 7x3 picture inflates to 8 * 3 = 24
  // bytes.
  std::vector<uint8_t> raw(static_cast<size_t>((w + 1) * h));
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  Picture pic(w, h);
  for (int y = 0; y < h; ++y) {
    // Filter 0 means the row is stored unchanged. That is what lets the loop below copy bytes
    // straight into indices, with x + 1 stepping over the filter byte.
    EXPECT_EQ(raw[static_cast<size_t>(y * (w + 1))], 0) << "row filter";
    for (int x = 0; x < w; ++x) pic.set(x, y, raw[static_cast<size_t>(y * (w + 1) + x + 1)]);
  }
  return pic;
}

// Planning loads the whole game database, so it is done once for the suite. Tests get the plan as
// a const reference, which keeps one test from changing it for the next; plan() may be called only
// between the suite's set-up and tear-down.
class ShippedArt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plan_ = new ArtPlan(plan_art(content_dir())); }
  static void TearDownTestSuite() {
    delete plan_;
    plan_ = nullptr;
  }
  static const ArtPlan& plan() { return *plan_; }
  static inline ArtPlan* plan_ = nullptr;
};

}  // namespace

TEST_F(ShippedArt, EveryPictureTheContentNamesExistsAtItsSize) {
  EXPECT_TRUE(plan().problems.empty()) << to_json(Dict(plan().problems), 1);
  std::set<std::string> planned;
  for (const ArtJob& job : plan().jobs) {
    planned.insert(job.path);
    const auto size = png_size(read_bytes(content_dir() / job.path));
    ASSERT_TRUE(size.has_value()) << job.path << " is missing or not a PNG";
    EXPECT_EQ(*size, std::pair(job.width, job.height)) << job.path;
  }
  // Nothing a record names escapes the plan.
  LogCapture quiet;
  // The records are loaded afresh instead of being read out of the plan, so a picture the plan
  // dropped can still be found here.
  const GameDatabase db;
  for (const NamedPicture& p : named_pictures(db)) EXPECT_TRUE(planned.contains(p.path)) << p.path;
}

// Rendering twice tells two failures apart. Two unequal runs mean a painter depends on more than
// the job and the looks; two equal runs that differ from the file mean the committed picture is
// stale. The first case stops the test, the second goes on to list every stale file.
TEST_F(ShippedArt, RegeneratingGivesTheCommittedBytes) {
  for (const ArtJob& job : plan().jobs) {
    const auto first = encode_png(render_job(job, plan().looks));
    const auto second = encode_png(render_job(job, plan().looks));
    ASSERT_EQ(first, second) << job.path << " is not deterministic";
    EXPECT_EQ(first, read_bytes(content_dir() / job.path))
        << job.path << " differs from a fresh run: run kelvari_tools gen-art and commit the art";
  }
}

TEST_F(ShippedArt, EveryCreatureHasItsOwnLookAndItsShinyStandsOut) {
  // Measured in 4x4 blocks: every sprite nudged by a pixel scores under 0.17
  // against itself, the closest two species 0.26 and the mildest shiny 0.19.
  constexpr double DISTINCT = 0.22;
  // Lower than DISTINCT because a shiny only has to stand out from its own plain form, not pass
  // for another species. The mildest one, at 0.19, clears it by 0.01.
  constexpr double SHINY_SHIFT = 0.18;
  // Plain sprites sit in a list so pairs can be walked by index, shinies in a map so they can be
  // found from their plain form. The assignment in the loop picks its target: the shiny entry for
  // the id, or the picture of a pair just appended to plain.
  std::vector<std::pair<std::string, Picture>> plain;
  std::map<std::string, Picture> shiny;
  for (const ArtJob& job : plan().jobs) {
    if (job.kind != "creature") continue;
    const std::string id = job.params.value("id", "");
    // Without a look render_job returns a placeholder, which would then be compared as if it were
    // a sprite. Stopping here names the real cause.
    ASSERT_FALSE(resolve_look(plan().looks, id).empty()) << id << " has no look in " << LOOKS_FILE;
    (job.params.value("shiny", false) ? shiny[id] : plain.emplace_back(id, Picture()).second) =
        render_job(job, plan().looks);
  }
  // The loops below pass on an empty list, so a plan that lost its creatures has to fail here.
  ASSERT_GE(plain.size(), 20u);
  // Every pair too alike, so one look change is checked against all of them at once.
  std::string too_alike;
  for (size_t i = 0; i < plain.size(); ++i)
    for (size_t j = i + 1; j < plain.size(); ++j) {
      const double d = picture_difference(plain[i].second, plain[j].second);
      if (d < DISTINCT) too_alike += " " + plain[i].first + "/" + plain[j].first + "=" + std::to_string(d);
    }
  EXPECT_EQ(too_alike, "") << "pairs under " << DISTINCT;
  for (const auto& [id, pic] : plain) {
    // Holds the threshold from the other side: if a shift of one pixel scored 0.22 or more, two
    // species could pass as distinct by position alone.
    Picture nudged(pic.width, pic.height);
    nudged.blit(pic, 1, 0);
    EXPECT_LT(picture_difference(pic, nudged), DISTINCT)
        << id << ": the measure no longer tells a nudge from a new look";
  }
  for (const auto& [id, pic] : plain) {
    // Skips species without a shiny job. It also keeps shiny[id] below from inserting an empty
    // picture and measuring against that.
    if (!shiny.contains(id)) continue;
    EXPECT_GE(picture_difference(pic, shiny[id]), SHINY_SHIFT) << id;
  }
}

TEST_F(ShippedArt, NoTwoRecordsInOneFolderShareALook) {
  // Free-standing creature sprites must differ by a new look (above). Pictures
  // that fill their canvas or share a frame (a tier's trinket frame, an event's
  // sky and ground, a trainer's card) score low even when their glyphs read
  // clearly apart, so there the floor only catches two records painted alike.
  constexpr double NEAR_IDENTICAL = 0.05;
  struct Shown {
    std::string record, name;
    Picture pic;
  };
  std::map<std::string, std::vector<Shown>> by_folder;
  for (const ArtJob& job : plan().jobs) {
    if (job.kind == "creature") continue;
    // A record's picture, or a second size or a type's icon painted from one.
    const bool of_record = job.named_by != REQUESTS_FILE || job.params.contains("look_of") || job.kind == "type_icon";
    if (!of_record) continue;
    // A picture planned from a record is identified by the file that names it. One planned from a
    // request uses look_of, or its id when there is none.
    const std::string record =
        job.named_by != REQUESTS_FILE ? job.named_by : job.params.value("look_of", job.params.value("id", ""));
    by_folder[fs::path(job.path).parent_path()].push_back(
        {record, fs::path(job.path).stem().string(), render_job(job, plan().looks)});
  }
  // Indexing creates an empty entry for a folder the plan doesn't have, so a renamed folder fails
  // with size 0 instead of quietly leaving no pairs to compare.
  for (const char* folder : {"art/items", "art/items/small", "art/trinkets", "art/types", "art/events",
                             "art/trainers", "art/badge_cases"})
    EXPECT_GE(by_folder[folder].size(), 2u) << folder << " is checked";
  std::string too_alike;
  for (const auto& [folder, shown] : by_folder)
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        // One record may name several pictures, such as a badge case's base and lid, and those are
        // allowed to look alike. Pairs of different sizes score 1.0, so they are never reported
        // either.
        if (shown[i].record == shown[j].record) continue;
        const double d = picture_difference(shown[i].pic, shown[j].pic);
        if (d < NEAR_IDENTICAL)
          too_alike += " " + folder + ": " + shown[i].name + "/" + shown[j].name + "=" + std::to_string(d);
      }
  EXPECT_EQ(too_alike, "") << "pairs under " << NEAR_IDENTICAL;
}

TEST_F(ShippedArt, NoRecordFileNamesAPictureThatIsMissing) {
  // Retired records never load, so the plan paints nothing for them: they must
  // not name a picture either.
  std::vector<std::string> missing;
  // A std::function because the walk calls itself by name. Iterating an object yields its values,
  // so keys are not looked at, and a string counts as a picture name only when it ends in .png.
  const std::function<void(const nlohmann::json&, const fs::path&)> walk = [&](const nlohmann::json& v,
                                                                               const fs::path& file) {
    if (v.is_structured()) {
      for (const auto& child : v) walk(child, file);
    } else if (v.is_string() && v.get<std::string>().ends_with(".png") &&
               !fs::exists(content_dir() / v.get<std::string>())) {
      missing.push_back(fs::relative(file, content_dir()).string() + ": " + v.get<std::string>());
    }
  };
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(content_dir() / "game")) {
    if (entry.path().extension() != ".json") continue;
    const auto text = read_text_file(entry.path());
    ASSERT_TRUE(text) << entry.path();
    walk(nlohmann::json::parse(*text, nullptr, false), entry.path());
    ++files;
  }
  // With too few files read, an empty list of missing pictures would prove little.
  EXPECT_GT(files, 100);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST(ArtKit, PngRoundTripsThePaletteIndices) {
  Picture pic(7, 3);
  // The pattern changes along both axes and the picture isn't square, so swapped axes or a shifted
  // row would show up in the comparison.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) pic.set(x, y, static_cast<uint8_t>((x * 5 + y * 11) % PALETTE_SIZE));
  const auto png = encode_png(pic);
  EXPECT_EQ(png_size(png), std::pair(7, 3));
  EXPECT_EQ(decode_indexed_png(png).pixels, pic.pixels);
  EXPECT_FALSE(png_size({'n', 'o', 't'}).has_value());
}

TEST(ArtKit, AGrownFormKeepsItsBaseAndAddsToIt) {
  // "tree" gives no plan, body or size, so those must come through "bud". Its features are merged
  // key by key: eyes stay 2 from the base while leaves go from 2 to 4.
  const Look looks = Look::parse(R"({"creatures": {
      "bud": {"plan": "plant", "size": 0.6, "body": "green", "features": {"leaves": 2, "eyes": 2}},
      "tree": {"grown_from": "bud", "features": {"leaves": 4, "horns": "two"}},
      "loop": {"grown_from": "loop", "body": "red"}}})");
  const Look tree = resolve_look(looks, "tree");
  EXPECT_EQ(tree["plan"], "plant");
  EXPECT_EQ(tree["body"], "green");
  EXPECT_DOUBLE_EQ(tree["size"].get<double>(), 0.75);  // grown forms are larger unless told otherwise
  EXPECT_EQ(tree["features"]["eyes"], 2);
  EXPECT_EQ(tree["features"]["leaves"], 4);
  EXPECT_EQ(resolve_look(looks, "loop")["body"], "red");  // a form growing from itself does not recurse
  EXPECT_TRUE(resolve_look(looks, "nobody").empty());
  EXPECT_EQ(look_ramp(tree, "body", false), Ramp::GREEN);
  EXPECT_NE(look_ramp(tree, "body", true), Ramp::GREEN);
}

TEST(ArtPlan, ReportsBadRequestsAndPaintsPlaceholdersForUnknownLooks) {
  testkit::TempDir dir;
  fs::create_directories(dir / "art");
  // One request is good and the others each break one rule: no size, an unknown kind, a path
  // outside art/, a picture a record already names, and no path at all.
  ASSERT_TRUE(write_file_atomic(dir / "art/requests.json", R"({"version": 1, "pictures": [
      {"path": "art/ui/ok.png", "size": [16, 16], "kind": "icon", "params": {"glyph": "star", "ramp": "yellow"}},
      {"path": "art/ui/nosize.png", "kind": "icon"},
      {"path": "art/ui/odd.png", "size": [10, 10], "kind": "no_such_painter"},
      {"path": "../outside.png", "size": [8, 8], "kind": "icon"},
      {"path": "art/monsters/blank.png", "size": [48, 48], "kind": "icon", "params": {"glyph": "star"}},
      {"size": [8, 8]}]})"));
  fs::create_directories(dir / "game/monsters/species_data/set_x/t1_blank");
  // No looks file is written, which is not a problem in itself, but it leaves this species without
  // a look, so its sprite has to come out as a placeholder.
  ASSERT_TRUE(write_file_atomic(dir / "game/monsters/species_data/set_x/t1_blank/blank.json",
                                R"({"kind": "species", "id": "blank", "name_key": "monster.name.blank",
                                    "texture": "art/monsters/blank.png", "stats": [{}]})"));
  const ArtPlan plan = plan_art(dir.path());
  // The order matters. The two path problems come from requested_pictures, which runs before
  // plan_art goes through the requests, so they precede the others although they stand later in
  // the file.
  EXPECT_EQ(plan.problems, (std::vector<std::string>{
                               "art/requests.json: '../outside.png' is not a path inside art/",
                               "art/requests.json: a picture request has no 'path'",
                               "art/requests.json: 'art/ui/nosize.png' needs a size of [width, height]",
                               "art/requests.json: 'art/ui/odd.png' has an unknown kind 'no_such_painter'",
                               "art/requests.json: 'art/monsters/blank.png' is named by "
                               "game/monsters/species_data/set_x/t1_blank/blank.json and painted from its record "
                               "and art/looks.json; remove it here",
                           }));
  std::vector<std::string> paths;
  for (const ArtJob& job : plan.jobs) {
    paths.push_back(job.path);
    const Picture pic = render_job(job, plan.looks);
    EXPECT_EQ(std::pair(pic.width, pic.height), std::pair(job.width, job.height)) << job.path;
    EXPECT_NE(std::count(pic.pixels.begin(), pic.pixels.end(), CLEAR), static_cast<long>(pic.pixels.size()))
        << job.path;
  }
  // Jobs come out sorted by path. The unknown kind keeps its job and is painted as a placeholder,
  // while the request without a size is dropped.
  EXPECT_EQ(paths, (std::vector<std::string>{"art/monsters/blank.png", "art/ui/odd.png", "art/ui/ok.png"}));
}
