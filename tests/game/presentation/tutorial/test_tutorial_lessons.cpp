// Every lesson's steps in English, as one golden table: the texts with their
// placeholders filled, what each step lights, what it waits for and where its
// box stands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/dict.h"
#include "engine/core/translation.h"
#include "game/presentation/tutorial/tutorial_lessons.h"

namespace kelvari {
namespace {

// One line per step: "text | groups | action(argument) | x,y".
std::string describe(const std::vector<TutorialStep>& steps) {
  std::string out;
  for (const TutorialStep& s : steps) {
    std::string groups;
    for (const std::string& g : s.spotlight) groups += (groups.empty() ? "" : "+") + g;
    out += s.text + " | " + groups + " | " + s.action +
           (s.action_argument.empty() ? "" : "(" + s.action_argument + ")") + " | " +
           std::to_string(static_cast<int>(s.position.x)) + "," + std::to_string(static_cast<int>(s.position.y)) + "\n";
  }
  return out;
}

struct Case {
  const char* name;
  std::string_view id;
  LessonContext context;
  const char* expected;
};

LessonContext named(bool touch, bool drag, bool forced) {
  LessonContext c;
  c.touch_mode = touch;
  c.drag_to_buy = drag;
  c.target_species_id = "scorchimp";
  c.target_species_name = "Scorchimp";
  c.buy_forced = forced;
  return c;
}

LessonContext touch_tap() {
  LessonContext c;
  c.touch_mode = true;
  return c;
}

LessonContext pad() {
  LessonContext c;
  c.using_controller = true;
  return c;
}

TEST(TutorialLessons, EveryLessonInEnglish) {
  Translation::instance().load();
  Translation::instance().set_locale("en");
  const std::vector<Case> cases = {
#include "tutorial_lessons_golden.inc"
  };
  for (const Case& c : cases) EXPECT_EQ(describe(lessons::steps_for(c.id, c.context)), c.expected) << c.name;
  // KELVARI_WRITE_GOLDEN=1 writes the table's expected texts as they are now, to be read over.
  if (std::getenv("KELVARI_WRITE_GOLDEN")) {
    const std::filesystem::path inc = std::filesystem::path(__FILE__).parent_path() / "tutorial_lessons_golden.inc";
    std::ifstream in(inc);
    std::string line, out;
    size_t row = 0;
    while (std::getline(in, line)) {
      const size_t cut = line.rfind(", \"");
      if (line.rfind("{\"", 0) == 0 && cut != std::string::npos && row < cases.size()) {
        line = line.substr(0, cut) + ", " +
               to_json(Dict(describe(lessons::steps_for(cases[row].id, cases[row].context)))) + "},";
        ++row;
      }
      out += line + "\n";
    }
    std::ofstream(inc) << out;
  }
  // Every lesson of the table has steps; an id outside it has none.
  for (std::string_view id : lessons::ALL_IDS) EXPECT_FALSE(lessons::steps_for(id, {}).empty()) << id;
  EXPECT_TRUE(lessons::steps_for("first_dance", {}).empty());
}

}  // namespace
}  // namespace kelvari
