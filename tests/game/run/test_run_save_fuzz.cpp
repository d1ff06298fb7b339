// Random and hostile documents through the save reader and the opponent
// reader (the same from_dictionary, fed saves and strangers' boards). Every
// document must read into a record within the bounds, write out finite
// numbers only, and be a fixed point: what the reader made of it reads back
// into the very same dictionary. Run it under the sanitizer build as well.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/run/run_save.h"
#include "game/run/run_save_fixture.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "support/nested_values.h"

namespace kelvari::savetest {
namespace {

namespace limits = run_save_limits;

// The same words serve as object keys and as string values, so a generated object can land on a
// key such as "team" or "level" and hold the wrong type there.
const std::vector<std::string> WORDS = {"sparkit",
                                        "brookfin",
                                        "emberoo",
                                        "tidalune",
                                        "berry",
                                        "whetstone",
                                        "crown",
                                        "lantern",
                                        "metal_bat",
                                        "tempo_charm",
                                        "membership_card",
                                        "species_id",
                                        "level",
                                        "is_shiny",
                                        "perm_buffs",
                                        "blackboard",
                                        "10",
                                        "team",
                                        "bench",
                                        "overflow",
                                        "shop_content",
                                        "trinket_ids",
                                        "round",
                                        "lives",
                                        "0",
                                        "5",
                                        "",
                                        "run_1_2"};

// Builds hostile values and damages existing ones. Its choices all come from one seeded generator,
// so a seed replays the same documents only while the order of draws stays the same: one extra
// draw shifts everything after it.
class Chaos {
 public:
  explicit Chaos(uint64_t seed) : _rng(seed) {}

  // `n` must not be 0, since the remainder by zero is undefined. Callers that pass a size rule out
  // the empty container first.
  uint32_t below(uint32_t n) { return _rng.next_u32() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  const std::string& word() { return WORDS[below(static_cast<uint32_t>(WORDS.size()))]; }

  // Returns a small integer from -5 to 14, an odd double, an end of the int64_t range, or the
  // largest uint64_t, which no int64_t can hold. Several of the doubles are also outside every
  // integer type, so a plain cast in the reader would be undefined.
  Dict number() {
    static const std::vector<double> odd = {std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity(),
                                            1e308,
                                            -1e308,
                                            -0.0,
                                            0.5,
                                            9999.0,
                                            2.5e18};
    switch (below(4)) {
      case 0:
        // The cast comes before the subtraction because below() is unsigned: 0 - 5 would otherwise
        // wrap to 4294967291.
        return static_cast<int64_t>(below(20)) - 5;
      case 1:
        return odd[below(static_cast<uint32_t>(odd.size()))];
      case 2:
        return chance(50) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
      default:
        return std::numeric_limits<uint64_t>::max();
    }
  }

  // Each nested level passes a smaller depth. At depth 0 only the four scalar kinds can be drawn,
  // which is what ends the recursion.
  Dict value(int depth) {
    const uint32_t kind = depth <= 0 ? below(4) : below(7);
    switch (kind) {
      case 0:
        return nullptr;
      case 1:
        return chance(50);
      case 2:
        return number();
      case 3:
        return chance(5) ? std::string(5000, 'x') : word();
      case 4: {
        Dict a = Dict::array();
        // One array in twenty gets 300 entries, far more than the six team and four bench slots a
        // record has.
        const uint32_t n = chance(5) ? 300 : below(8);
        for (uint32_t i = 0; i < n; ++i) a.push_back(value(depth - 1));
        return a;
      }
      case 5:
        return creature(depth - 1);
      default: {
        Dict o = Dict::object();
        // A word drawn twice overwrites its earlier value, so the object may hold fewer than `n`
        // keys.
        for (uint32_t i = 0, n = below(8); i < n; ++i) o[word()] = value(depth - 1);
        return o;
      }
    }
  }

  // A creature-shaped dictionary with hostile values in some of its keys.
  Dict creature(int depth) {
    // These three keys are present in every creature, but the species may be any word, the level
    // any odd number and the shiny flag any scalar.
    Dict c = {{"species_id", word()}, {"level", number()}, {"is_shiny", value(0)}};
    // Half of the creatures get this key, and about half of those get the expected shape with
    // hostile numbers in it; the rest get a value of any kind.
    if (chance(50)) c["perm_buffs"] = chance(50) ? Dict{{"10", number()}, {"1", number()}} : value(depth);
    if (chance(50)) c["blackboard"] = value(depth);
    if (chance(30)) c["extra_types"] = value(depth);
    return c;
  }

  // Replaces, removes or floods a few values of `doc`.
  void mutate(Dict& doc, int rounds) {
    // Every round starts again at the root, so a later round can hit what an earlier one put
    // there. A round that descends into a scalar or an empty container changes nothing.
    for (int i = 0; i < rounds; ++i) mutate_at(doc, 0);
  }

  // A JSON text with bytes flipped, dropped or doubled.
  std::string scramble(std::string text) {
    // Makes one to six edits. An erase can empty the text, and the loop must then stop because
    // below(0) is not allowed.
    for (int i = 0, n = 1 + static_cast<int>(below(6)); i < n && !text.empty(); ++i) {
      const size_t at = below(static_cast<uint32_t>(text.size()));
      switch (below(3)) {
        case 0:
          // The literal has 13 characters, mostly JSON punctuation and pieces of numbers, so the
          // result often stays close to valid JSON. Keep the bound equal to its length.
          text[at] = "{}[]\",:0e-9an"[below(13)];
          break;
        case 1:
          text.erase(at, 1 + below(20));
          break;
        default:
          // substr() returns a copy, so inserting into the same string is fine. A drawn length of
          // 0 leaves the text as it was.
          text.insert(at, text.substr(at, below(40)));
          break;
      }
    }
    return text;
  }

 private:
  void mutate_at(Dict& node, int depth) {
    if (!node.is_structured() || node.empty() || depth > 12) return;
    const size_t index = below(static_cast<uint32_t>(node.size()));
    auto it = node.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    // Descends six times in ten, so the root's own entries are changed with a chance of 40%, those
    // one level down with 24%, then 14.4%, as long as there are containers to enter.
    if (chance(60)) return mutate_at(*it, depth + 1);
    switch (below(4)) {
      case 0:
        *it = value(3);
        break;
      case 1:
        node.erase(it);
        break;
      case 2: {
        Dict flood = Dict::array();
        // The copies are taken while the entry still holds its old value; only afterwards does the
        // array replace it.
        for (int i = 0; i < 70; ++i) flood.push_back(*it);
        *it = std::move(flood);
        break;
      }
      default:
        *it = testkit::nested_value(300);
        break;
    }
  }

  Pcg32 _rng;
};

// Only floating-point numbers can fail. JSON has no form for NaN or infinity, so such a number
// could not survive being written out.
bool all_finite(const Dict& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (!v.is_structured()) return true;
  for (const Dict& e : v)
    if (!all_finite(e)) return false;
  return true;
}

// A failed ASSERT leaves only this helper; read_and_check() carries on with the same record.
void expect_bounded(const RunData& run, const std::string& what) {
  ASSERT_EQ(run.team.size(), 6u) << what;
  ASSERT_EQ(run.bench.size(), 4u) << what;
  EXPECT_LE(run.overflow.size(), limits::OVERFLOW_SLOTS) << what;
  // The shelf is all or nothing: a partly filled list must not come out of the reader.
  EXPECT_TRUE(run.shop_content.empty() || run.shop_content.size() == limits::SHELF_SLOTS) << what;
  EXPECT_LE(run.trinkets().held.size(), limits::TRINKETS) << what;
  EXPECT_LE(run.trinkets().used.size(), limits::TRINKETS) << what;
  EXPECT_LE(run.trinkets().ever_held.size(), limits::EVER_HELD_TRINKETS) << what;
  EXPECT_GE(run.vitals().lives, 0) << what;
  EXPECT_LE(run.current_round, limits::MAX_ROUND) << what;
  // The limit is worked out from the lives left and the second chance, so the fields must agree
  // with each other as well as stay in range.
  EXPECT_LE(run.vitals().lives_lost, RunData::_max_lives_lost(run.vitals().lives, run.vitals().has_used_second_chance))
      << what;
  EXPECT_FALSE(run.run_id.empty()) << what;
  for (const auto* zone : {&run.team, &run.bench, &run.overflow})
    for (const MonsterRef& m : *zone)
      if (m) {
        // Empty slots are null and skipped. The upper limit is asked of the creature itself.
        EXPECT_GE(m->level, 1) << what;
        EXPECT_LE(m->level, m->get_max_level()) << what;
      }
}

// Reads `doc`, checks the record, and checks that its dictionary is a fixed point.
void read_and_check(const Dict& doc, const std::string& what, bool as_opponent) {
  RunRef run = RunData::from_dictionary(doc);
  ASSERT_TRUE(run) << what;
  expect_bounded(*run, what);
  const Dict written = run->to_dictionary();
  EXPECT_TRUE(all_finite(written)) << what;
  // The first reading may repair the document, so the comparison starts from what was written, not
  // from `doc`.
  const std::string again = to_json(RunData::from_dictionary(written)->to_dictionary());
  EXPECT_EQ(to_json(written), again) << what;
  if (as_opponent) {
    // What the battle set-up does with a drawn opponent before the fight.
    run->_rebuild_active_passives();
    EXPECT_TRUE(all_finite(run->to_opponent_dictionary())) << what;
    // The board can hold at most the six team slots, the four bench slots and the overflow.
    EXPECT_LE(run->ledger_board().size(), 6u + 4u + limits::OVERFLOW_SLOTS) << what;
  }
}

using RunSaveFuzz = SaveWorld;

TEST_F(RunSaveFuzz, RandomDocumentsReadIntoBoundedRecords) {
  // All documents share this generator, so a failure at document 17 is reproduced by running the
  // loop from 0, not by starting at 17.
  Chaos chaos(20260101);
  for (int i = 0; i < 300; ++i) {
    Dict doc = Dict::object();
    for (const char* key : {"team", "bench", "overflow", "shop_content", "trinket_ids", "used_trinket_ids",
                            "blackboard", "lives", "lives_lost", "round", "seed", "save_version", "offline_trail",
                            "searched_opponent", "run_id", "pending_reward"})
      if (chaos.chance(60)) doc[key] = chaos.value(4);
    read_and_check(doc, "random document " + std::to_string(i), i % 2 == 0);
    // The root itself may be null, a number or an array here, and the reader must still return a
    // record.
    read_and_check(chaos.value(5), "random value " + std::to_string(i), false);
  }
}

TEST_F(RunSaveFuzz, MutatedSavesAndOpponentBoardsReadIntoBoundedRecords) {
  Chaos chaos(77);
  const Dict save = parse_golden("full_run_save.json");
  const Dict opponent = parse_golden("opponent_form.json");
  for (int i = 0; i < 200; ++i) {
    // A fresh copy each time keeps the damage of one iteration out of the next.
    Dict s = save;
    chaos.mutate(s, 1 + static_cast<int>(chaos.below(8)));
    read_and_check(s, "mutated save " + std::to_string(i), false);
    Dict o = opponent;
    chaos.mutate(o, 1 + static_cast<int>(chaos.below(8)));
    read_and_check(o, "mutated opponent " + std::to_string(i), true);
  }
}

TEST_F(RunSaveFuzz, ScrambledSaveTextsNeverCrashTheReader) {
  Chaos chaos(4242);
  const std::vector<std::string> texts = {read_golden("full_run_save.json"), read_golden("opponent_form.json"),
                                          read_golden("v0_save.json")};
  int parsed = 0;
  for (int i = 0; i < 600; ++i) {
    Dict doc;
    // Text that no longer parses is skipped. The index picks the texts in turn, so i = 4 takes
    // texts[1], the opponent form, which is why the opponent checks below run for i % 3 == 1.
    if (!parse_json(chaos.scramble(texts[static_cast<size_t>(i) % texts.size()]), doc)) continue;
    ++parsed;
    read_and_check(doc, "scrambled text " + std::to_string(i), i % 3 == 1);
  }
  // Without this the test would pass even if no scrambled text ever reached the reader.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace kelvari::savetest
