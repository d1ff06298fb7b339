/*
 * Checks the text pieces the glossary builds by wrapping translated words, amounts and counts in
 * colour or rainbow markup. The fixture supplies an English table first, because the expected
 * strings contain its words, and the tests then compare whole strings, markup included.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/model/ability.h"
#include "game/records/glossary.h"

namespace kelvari {
namespace {

class GlossaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::instance().add_table("en", Dict{{"ui.lives_count.one", "{count} Life"},
                                                 {"ui.lives_count.other", "{count} Lives"},
                                                 {"rarity.common", "Common"},
                                                 {"rarity.mythic", "Mythic"},
                                                 {"rarity.rare", "Rare"},
                                                 {"keyword.shiny", "Shiny"},
                                                 {"keyword.trinket", "Trinket"},
                                                 {"ability.multiplier", "x{multiplier}"},
                                                 {"ability.trigger.cast", "On Cast"},
                                                 {"ability.trigger.battle_lost", "Defeat"}});
  }
};

TEST_F(GlossaryTest, TermsAreColouredTranslations) {
  EXPECT_EQ(Glossary::get_term(Term::TRINKET), "[color=c571b4]Trinket[/color]");
  EXPECT_EQ(Glossary::get_term(Term::DEFEAT), "[color=#f1a73c]Defeat[/color]");
  LogCapture capture;
  // An enum value without a term gives an empty string and a logged message that names the value.
  EXPECT_EQ(Glossary::get_term(99), "");
  EXPECT_TRUE(capture.contains("GameText: Missing term in dictionary for enum value -> 99"));
}

TEST_F(GlossaryTest, FormattedPieces) {
  struct Case {
    std::string got, want;
  };
  // The texts are produced while this table is built, so the loop below only compares finished
  // strings. Rarity 9 is expected with the colour of 6 but the word of 0. Lives pick singular or
  // plural by magnitude: 1 and -1 read Life, while 0, 2 and -2 read Lives. A multiplier drops a
  // needless fraction, so 2 gives x2 and 1.5 stays x1.5.
  const std::vector<Case> cases = {
      {Glossary::gold_text(5, true), "[color=#f1a73c]+$5[/color]"},
      {Glossary::gold_text(-3), "[color=#f1a73c]$-3[/color]"},
      {Glossary::get_rarity_text(0), "[color=#70707a]Common[/color]"},
      {Glossary::get_rarity_text(9), "[color=#dc2844]Common[/color]"},
      {Glossary::get_rarity_text(6), "[color=#dc2844]Mythic[/color]"},
      {Glossary::get_rarity_text(3, false), "Rare"},
      {Glossary::get_lives_count_text(1), "[color=#ef426b]1 Life[/color]"},
      {Glossary::get_lives_count_text(0), "[color=#ef426b]0 Lives[/color]"},
      {Glossary::get_lives_count_text(-1), "[color=#ef426b]-1 Life[/color]"},
      {Glossary::get_lives_count_text(2), "[color=#ef426b]2 Lives[/color]"},
      {Glossary::get_lives_count_text(-2), "[color=#ef426b]-2 Lives[/color]"},
      {Glossary::get_shiny_text(), "[rainbow freq=1, sat=0.5]Shiny[/rainbow]"},
      {Glossary::get_mult_text(1.5), "x1.5"},
      {Glossary::get_mult_text(2), "x2"},
      {Ability::on_cast_text(), "[color=#f1a73c]On Cast[/color]\n"},
      {Ability::on_defeat_text(), "[color=#f1a73c]Defeat[/color]\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The cases have no names, so a failure is identified by its index.
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].got, cases[i].want);
  }
}

}  // namespace
}  // namespace kelvari
