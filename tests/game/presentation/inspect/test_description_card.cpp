// The description card's content: for each kind of content and each place a
// card stands (bench, shelf, dex, run summary, battle), the texts, colours,
// visible rows and price it shows; content it does not describe; tiers and
// stats from outside the expected ranges; numbers in a German locale.

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "card_fixture.h"
#include "engine/core/translation.h"
#include "game/model/battle_unit.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/keyword_ui.h"
#include "game/records/glossary.h"
#include "support/german_numbers.h"

namespace kelvari::cardtest {
namespace {

// Checks what a description card says for creatures, battle units, items and trinkets, in the
// places a card can stand. Most of it is a table: a case builds its content, sets the card's
// switches and names the values it expects, and check runs it on the one shared card. Since the
// card and the run are reused, check resets them before the content is built. The tests after the
// table cover changes from one content to the next, values outside the expected ranges, and number
// formatting.
enum class Price { NONE, SELL, LIST };

// The defaults give an ordinary card. The first two switches are fields of the card and stay set
// until changed; the other three are arguments of a single refresh.
struct Setup {
  bool show_base_cost = false;
  bool suppress_sell_value = false;
  bool obscured = false;
  bool is_used = false;
  // Empty means no replacement, so the content's own text is shown.
  std::string description_override{};
};

// A field left out is not checked, so a case names just what it is about. An empty vector is
// different from a missing one: it demands that no chips, stats or rows are shown.
struct Expect {
  std::optional<std::string> name{};
  std::optional<std::string> rarity{};
  std::optional<Price> price{};
  // Read together with Price::LIST. If it is forgotten, the check compares with "$-1" and fails
  // instead of passing unnoticed.
  std::optional<int> list_price{};
  std::optional<std::string> cooldown{};
  std::optional<bool> marker{};
  std::optional<std::vector<std::string>> stats{};
  std::optional<std::vector<std::string>> chips{};
  std::optional<bool> cast_row{};
  std::optional<std::string> description{};  // "" expects the description box hidden
  std::optional<std::vector<std::string>> keywords{};
  std::optional<std::string> keyword_text{};  // a keyword row's description holds this
  // One factor for red, green and blue alike: 1.0 leaves the picture as it is, 0.35 dims it.
  std::optional<double> tint{};
  std::optional<bool> blackout{};
};

// The content is a function and not a value, because it must be built after check has cleared the
// run; otherwise placing a creature on the bench would be undone before the card saw it.
struct Case {
  const char* name{};
  std::function<CardData()> data{};
  Setup setup{};
  Expect expect{};
};

class CardContentTest : public CardTest {
 protected:
  // The creature a case shows, for the sell value it should carry.
  MonsterRef _subject;

  // Puts the creature in the first bench slot and remembers it. Where a creature stands in the run
  // decides whether its card shows a sell value.
  MonsterRef on_bench(MonsterRef m) {
    _run->bench[0] = m;
    return _subject = m;
  }
  MonsterRef on_shelf(MonsterRef m) {
    _run->shop_content = {m};
    return _subject = m;
  }
  // The creature is in no slot of the run, as in the dex or when a battle unit is made from it.
  MonsterRef loose(MonsterRef m) { return _subject = std::move(m); }

  std::vector<std::string> chip_names() {
    std::vector<std::string> out;
    // Compares node names and not captions, so a chip reads as "Type_fire" or "Item" here.
    for (TypeUI* chip : card().type_chips()) out.push_back(chip->name());
    return out;
  }
  std::vector<std::string> stat_texts() {
    std::vector<std::string> out;
    for (Label* label : card().stat_labels()) out.push_back(label->text());
    return out;
  }
  std::vector<std::string> keyword_names() {
    std::vector<std::string> out;
    for (KeywordUI* row : card().keyword_rows()) out.push_back(shown(row->keyword_label()));
    return out;
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    // Clears what the last case left in the run, so that a creature still on the bench cannot lend
    // its price to the next case and the order of the table does not matter.
    _run->bench[0] = nullptr;
    _run->shop_content.clear();
    _subject = nullptr;
    DescriptionBox& box = card();
    // Both switches are written for every case, also when false, because the card still holds
    // those of the case before.
    box.show_base_cost = c.setup.show_base_cost;
    box.suppress_sell_value = c.setup.suppress_sell_value;
    // Built once and kept, since current_data is later compared with this same content.
    const CardData data = c.data();
    box.refresh(data, c.setup.description_override, c.setup.obscured, c.setup.is_used, _run.get());
    const Expect& e = c.expect;
    EXPECT_TRUE(box.current_data().same_as(data));
    if (e.name) {
      EXPECT_EQ(box.name_label().text(), *e.name);
    }
    if (e.rarity) {
      EXPECT_EQ(box.rarity_label().text(), *e.rarity);
    }
    if (e.price) {
      const Label& price = box.sell_value_label();
      // The price is either shown or hidden as a whole; its text and colour are compared just in
      // the two cases where it is visible.
      EXPECT_EQ(price.visible(), *e.price != Price::NONE);
      const bool sell_colour = price.get_theme_color("font_color") == CardTexts::SELL_VALUE_COLOR;
      if (*e.price == Price::SELL) {
        // A failed ASSERT leaves check, not the test: the rest of this case is skipped and the
        // loop goes on with the next one.
        ASSERT_TRUE(_subject);
        // The expected price is asked of the creature, so a change in how sell values are worked
        // out does not break the table.
        EXPECT_EQ(price.text(), "$" + std::to_string(_subject->get_sell_value()));
        EXPECT_TRUE(sell_colour);
      }
      if (*e.price == Price::LIST) {
        EXPECT_EQ(price.text(), "$" + std::to_string(e.list_price.value_or(-1)));
        EXPECT_FALSE(sell_colour) << "a list price keeps the label's own colour";
      }
    }
    if (e.cooldown) {
      EXPECT_EQ(box.cooldown_label().text(), *e.cooldown);
    }
    if (e.marker) {
      EXPECT_EQ(box.limit_marker().visible(), *e.marker);
    }
    if (e.stats) {
      EXPECT_EQ(stat_texts(), *e.stats);
    }
    if (e.chips) {
      EXPECT_EQ(chip_names(), *e.chips);
    }
    if (e.cast_row) {
      EXPECT_EQ(box.cast_stats_row().visible(), *e.cast_row);
    }
    if (e.description) {
      // An empty description must hide its whole container, not leave an empty box standing.
      EXPECT_EQ(box.description_container().visible(), !e.description->empty());
      if (!e.description->empty()) {
        EXPECT_EQ(shown(box.description_label()), *e.description);
      }
    }
    if (e.keywords) {
      EXPECT_EQ(keyword_names(), *e.keywords);
    }
    if (e.keyword_text) {
      // It is enough that one row holds the text, because a card can have several rows and the
      // case does not say which.
      bool found = false;
      for (KeywordUI* row : box.keyword_rows())
        found = found || shown(row->description_label()).find(*e.keyword_text) != std::string::npos;
      EXPECT_TRUE(found) << "no keyword row says " << *e.keyword_text;
    }
    if (e.tint) {
      EXPECT_EQ(box.sprite().modulate(), (Color{*e.tint, *e.tint, *e.tint, 1}));
    }
    if (e.blackout) {
      // The material's switch is a number, 1 for the silhouette and 0 for the normal picture.
      EXPECT_EQ(to_int(box.blackout_material()->param("enabled")), *e.blackout ? 1 : 0);
    }
  }
};

TEST_F(CardContentTest, EveryKindInEveryPlace) {
  // The expected readouts follow 4 s divided by 1 + speed. Speed -0.25 gives 4 / 0.75 = 5.3, 0.125
  // gives 4 / 1.125 = 3.6, and 19 gives exactly 0.2. Speed 100 would give 0.04, which is raised to
  // the lowest readout of 0.1, and that is when the marker appears.
  auto sped = [this](double speed) {
    MonsterRef m = creature(PLAIN);
    set_stats(m, {{Stat::COOLDOWN_SPEED, speed}});
    return loose(m);
  };
  const std::string unique = "Unique ";
  const std::vector<Case> cases = {
      {"a creature on the bench: its sell value in the sell colour",
       [&] { return CardData(on_bench(creature(PLAIN))); },
       {},
       {.name = "Plainling",
        .rarity = "Uncommon",
        .price = Price::SELL,
        .cooldown = "4.0\nsec",
        .marker = false,
        .stats = std::vector<std::string>{"Damage 5"},
        .chips = std::vector<std::string>{"Type_fire"},
        .cast_row = true,
        .description = PLAIN_ABILITY_TEXT,
        .keywords = std::vector<std::string>{},
        .tint = 1.0,
        .blackout = false}},
      {"the same creature on the shelf: no price",
       [&] { return CardData(on_shelf(creature(PLAIN))); },
       {},
       {.price = Price::NONE}},
      {"in the dex: the list price in the label's colour",
       [&] { return CardData(loose(creature(PLAIN))); },
       {.show_base_cost = true},
       {.price = Price::LIST, .list_price = PLAIN_COST}},
      {"in the run summary: no price though it is on the board",
       [&] { return CardData(on_bench(creature(PLAIN))); },
       {.suppress_sell_value = true},
       {.price = Price::NONE}},
      {"a battle unit: its in-battle values (its rows too) and its creature's sell value",
       [&] {
         // The unit's modifiers add to its creature's stats: damage 5 + 50 reads 55, and the
         // shield of 4 brings a label and a keyword row. The creature is on no bench, yet its sell
         // value is still expected.
         BattleUnitRef unit = BattleUnit::create(loose(creature(PLAIN)), 0, 0);
         unit->add_modifier(Stat::DAMAGE, 50, nullptr);
         unit->add_modifier(Stat::SHIELD, 4, nullptr);
         return CardData(unit);
       },
       {},
       {.name = "Plainling",
        .price = Price::SELL,
        .stats = std::vector<std::string>{"Damage 55", "Shield 4"},
        .keywords = std::vector<std::string>{"Shield"}}},
      {"a battle unit in the dex form: no price",
       [&] { return CardData(BattleUnit::create(creature(PLAIN), 0, 0)); },
       {.show_base_cost = true},
       {.price = Price::NONE}},
      {"a cooldown brought down to nothing reads 0.1 with the marker",
       [&] { return CardData(sped(100)); },
       {},
       {.cooldown = "0.1\nsec", .marker = true}},
      {"a cooldown of 0.2 has no marker",
       [&] { return CardData(sped(19)); },
       {},
       {.cooldown = "0.2\nsec", .marker = false}},
      {"speed 0: no readout row", [&] { return CardData(sped(0)); }, {}, {.keywords = std::vector<std::string>{}}},
      {"speed -0.25",
       [&] { return CardData(sped(-0.25)); },
       {},
       {.cooldown = "5.3\nsec",
        .keywords = std::vector<std::string>{"Cooldown Speed"},
        .keyword_text = "Now -25%: 4s becomes 5.3s."}},
      {"speed 0.125",
       [&] { return CardData(sped(0.125)); },
       {},
       {.keywords = std::vector<std::string>{"Cooldown Speed"}, .keyword_text = "Now +12.5%: 4s becomes 3.6s."}},
      {"cast count 1: no label",
       [&] {
         MonsterRef m = creature(PLAIN);
         // One cast is the normal state, so it gets no label; the next case shows that the label
         // starts at 2.
         set_stats(m, {{Stat::CAST_CT, 1}});
         return CardData(loose(m));
       },
       {},
       {.stats = std::vector<std::string>{"Damage 5"}}},
      {"cast count 2: name, colon, blank, count",
       [&] {
         MonsterRef m = creature(PLAIN);
         set_stats(m, {{Stat::CAST_CT, 2}});
         return CardData(loose(m));
       },
       {},
       {.stats = std::vector<std::string>{"Damage 5", "Multicast: 2"}}},
      {"burn 0 and shield 3: only the shield row, at 15%",
       [&] {
         MonsterRef m = creature(PLAIN);
         // A burn of 0 counts as no burn, so neither a label nor a keyword row may appear for it.
         set_stats(m, {{Stat::BURN, 0}, {Stat::SHIELD, 3}});
         return CardData(loose(m));
       },
       {},
       {.stats = std::vector<std::string>{"Damage 5", "Shield 3"},
        .keywords = std::vector<std::string>{"Shield"},
        .keyword_text = "deal 15% less"}},
      {"every status: labels in the stat order, rows burn, poison, shock, shield",
       [&] {
         MonsterRef m = creature(PLAIN);
         // Set in a mixed order on purpose of the check: the labels and the keyword rows each
         // follow an order of their own, not the order of setting, and the two differ.
         set_stats(m, {{Stat::SHOCK, 4}, {Stat::BURN, 2}, {Stat::POISON, 3}, {Stat::SHIELD, 1}, {Stat::HEAL, 6}});
         return CardData(loose(m));
       },
       {},
       {.stats = std::vector<std::string>{"Damage 5", "Shield 1", "Heal 6", "Poison 3", "Burn 2", "Shock 4"},
        .keywords = std::vector<std::string>{"Burn", "Poison", "Shock", "Shield"}}},
      {"its own keywords, then the speed row it does not list",
       [&] {
         // This creature has a keyword but no ability text, so its description is hidden while its
         // own keyword comes before the row added for its speed.
         MonsterRef m = creature(SILENT);
         set_stats(m, {{Stat::COOLDOWN_SPEED, 0.5}});
         return CardData(loose(m));
       },
       {},
       {.rarity = "Common", .description = "", .keywords = std::vector<std::string>{"Sturdy", "Cooldown Speed"}}},
      {"a painted creature: one chip for every type",
       [&] { return CardData(loose(creature(PAINTED))); },
       {},
       {.chips = std::vector<std::string>{"Type_all"}}},
      {"an item",
       [&] { return CardData(item(BERRY)); },
       {},
       {.name = "Berry",
        .rarity = "Common",
        .price = Price::NONE,
        .chips = std::vector<std::string>{"Item"},
        .cast_row = false,
        .description = BERRY_TEXT,
        .keywords = std::vector<std::string>{}}},
      {"an item in the dex",
       [&] { return CardData(item(BERRY)); },
       {.show_base_cost = true},
       {.price = Price::LIST, .list_price = 3}},
      {"a unique trinket with its run detail",
       [&] { return CardData(trinket(CHARM)); },
       {},
       {.name = "Charm",
        .rarity = "Rare",
        .price = Price::NONE,
        .chips = std::vector<std::string>{"Trinket"},
        .cast_row = false,
        .description = unique + CHARM_TEXT + " " + CHARM_DETAIL,
        .tint = 1.0}},
      {"a used trinket: the suffix after the name and before the text, the picture dimmed",
       [&] { return CardData(trinket(CHARM)); },
       {.is_used = true},
       {.name = "Charm (used)", .description = "(used) " + unique + CHARM_TEXT + " " + CHARM_DETAIL, .tint = 0.35}},
      {"a trinket with a replacement text",
       [&] { return CardData(trinket(CHARM)); },
       {.description_override = "Copies the trainer."},
       {.description = "Copies the trainer."}},
      {"an undiscovered creature: a silhouette and question marks, even in the dex",
       [&] { return CardData(loose(creature(PLAIN))); },
       {.show_base_cost = true, .obscured = true},
       {.name = "???",
        .rarity = "Uncommon",
        .price = Price::NONE,
        .cooldown = "???",
        .marker = false,
        .stats = std::vector<std::string>{"???"},
        .chips = std::vector<std::string>{},
        .cast_row = true,
        .description = "???",
        .keywords = std::vector<std::string>{},
        .blackout = true}},
      {"an undiscovered trinket: no cast row",
       [&] { return CardData(trinket(CHARM)); },
       {.obscured = true},
       {.name = "???", .rarity = "Rare", .cast_row = false, .description = "???", .blackout = true}},
  };
  // The whole table runs on the same card, so it also covers the change from one kind of content
  // to another, for example from a creature with a cast row to an item without one.
  for (const Case& c : cases) check(c);
}

TEST_F(CardContentTest, ObscuredCardsComeBackInFullAndTheirFanIsEmptied) {
  card().always_show_extras = true;
  // SEED would fan out two cards, so a count of 0 shows that an undiscovered creature does not
  // give away what it refers to.
  card().refresh(creature(SEED), "", true);
  EXPECT_EQ(card().reference_stage_count(), 0);
  EXPECT_EQ(to_int(card().blackout_material()->param("enabled")), 1);
  // The same card is refreshed without the flag. The fan, the name and the picture must all come
  // back, with nothing left over from the hidden state.
  card().refresh(creature(SEED));
  EXPECT_EQ(card().reference_stage_count(), 2);
  EXPECT_EQ(card().name_label().text(), "Seedling");
  EXPECT_EQ(to_int(card().blackout_material()->param("enabled")), 0);
  // Setting the parameter changes the picture only if the sprite uses that very material, so the
  // two pointers are compared.
  EXPECT_EQ(card().sprite().material(), card().blackout_material()) << "the sprite draws through it";
}

TEST_F(CardContentTest, ContentOfNoKindKeepsTheCardButHidesItsPrice) {
  _run->bench[0] = creature(PLAIN);
  card().refresh(_run->bench[0], "", false, false, _run.get());
  // The price has to be visible first, or finding it hidden at the end would prove nothing.
  ASSERT_TRUE(card().sell_value_label().visible());
  card().refresh(CardData());
  // The old name and stats stay in place because empty content is not drawn over them. The price
  // alone goes.
  EXPECT_EQ(card().name_label().text(), "Plainling");
  EXPECT_EQ(card().stat_labels().size(), 1u);
  EXPECT_FALSE(card().sell_value_label().visible());
}

TEST_F(CardContentTest, ExtrasShowOnlyWhenAskedFor) {
  MonsterRef m = creature(PLAIN);
  set_stats(m, {{Stat::BURN, 2}});
  card().refresh(m);
  EXPECT_FALSE(card().keyword_column().visible());
  EXPECT_FALSE(card().reference_column().visible());
  // Hidden columns do not mean missing rows: code that counts the rows gets the same answer
  // whether the extras are shown or not.
  EXPECT_EQ(card().keyword_rows().size(), 1u) << "the rows are made either way";
  card().always_show_extras = true;
  card().refresh(m);
  EXPECT_TRUE(card().keyword_column().visible());
  EXPECT_TRUE(card().reference_column().visible());
  // The columns get their places when a frame runs, so the positions below can be compared only
  // after this step.
  _h->step();
  const Rect2 body = card().global_rect();
  EXPECT_GE(card().keyword_column().global_rect().position.x, body.end().x) << "beside the card, not over it";
}

TEST_F(CardContentTest, TiersOutsideTheSixRowsTakeTheNearestRow) {
  struct Tier {
    int tier;
    const char* rarity;
    std::string_view colour;
  };
  // Tiers 0 and -3 lie below the table and take its first row; 9 lies above and takes the last
  // row, the same one as tier 6. Without that limit such a tier would index outside the colours.
  for (const Tier& t : {Tier{0, "Common", Glossary::RARITY_COLORS[0]}, Tier{-3, "Common", Glossary::RARITY_COLORS[0]},
                        Tier{9, "Mythic", Glossary::RARITY_COLORS[5]}, Tier{6, "Mythic", Glossary::RARITY_COLORS[5]}}) {
    SCOPED_TRACE(t.tier);
    // A copy is changed, because the record that trinket returns is shared and a new tier in it
    // could reach other users.
    auto odd = std::make_shared<TrinketData>(*trinket(CHARM));
    odd->tier = t.tier;
    card().refresh(TrinketRef(odd));
    EXPECT_EQ(card().rarity_label().text(), t.rarity);
    EXPECT_EQ(card().frame_panel().self_modulate(), Color::from_hex(t.colour));
    // Items go through the same limits, checked here by the rarity text alone.
    auto thing = std::make_shared<ItemData>(*item(BERRY));
    thing->tier = t.tier;
    card().refresh(ItemRef(thing));
    EXPECT_EQ(card().rarity_label().text(), t.rarity);
  }
}

TEST_F(CardContentTest, StatsFromAHostileBoardPrintAsWholeNumbers) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Value {
    double in;
    int out;
  };
  // Values that are not finite become 0. Finite ones beyond the range of an int stop at its ends,
  // and the rest lose their fraction toward zero, so -3.9 gives -3 and not -4. Converting NaN or
  // 1e30 to int directly would be undefined behaviour.
  for (const Value& v : {Value{std::nan(""), 0}, Value{inf, 0}, Value{-inf, 0}, Value{1e30, INT32_MAX},
                         Value{-1e30, INT32_MIN}, Value{3.9, 3}, Value{-3.9, -3}})
    EXPECT_EQ(CardTexts::stat_integer(v.in), v.out) << v.in;

  // A creature that came with broken numbers: a unit of it shows whole numbers, and no "nan".
  MonsterRef m = creature(PLAIN);
  set_stats(m, {{Stat::HEAL, std::nan("")}, {Stat::SHIELD, 1e30}});
  // The broken number is written straight into the buffs, so the totals are recalculated by hand;
  // until then the card would still read the old cooldown.
  m->_permanent_buffs.set(Stat::COOLDOWN, std::nan(""));
  m->_recalculate_all();
  // The creature and a unit made from it are both tried, since a unit shows its in-battle values
  // and not the creature's own.
  for (const CardData& data : {CardData(m), CardData(BattleUnit::create(m, 0, 0))}) {
    card().refresh(data);
    for (Label* label : card().stat_labels()) EXPECT_EQ(label->text().find("nan"), std::string::npos) << label->text();
    EXPECT_EQ(card().cooldown_label().text().find("nan"), std::string::npos) << card().cooldown_label().text();
  }
  // The loop ended on the battle unit, so the creature is shown again before its exact texts are
  // compared.
  card().refresh(m);
  std::vector<std::string> texts;
  for (Label* label : card().stat_labels()) texts.push_back(label->text());
  // The shield stops at 999999999, which is lower than the INT32_MAX that stat_integer returns for
  // the same 1e30: the shown stat has a tighter limit of its own. The NaN heal reads 0.
  EXPECT_EQ(texts, (std::vector<std::string>{"Damage 5", "Shield 999999999", "Heal 0"}));
}

TEST_F(CardContentTest, NumbersKeepTheirPointOnAGermanSystem) {
  // Holds the German number format for as long as this object lives, so it has to be a named local
  // that lasts to the end of the test.
  testkit::GermanNumbers german;
  // If the format could not be switched, the checks below would pass without testing anything, so
  // the test stops here.
  ASSERT_TRUE(german.active()) << "no German locale could be made";
  MonsterRef m = creature(PLAIN);
  set_stats(m, {{Stat::COOLDOWN_SPEED, 0.125}});
  card().refresh(m);
  // 4 / 1.125 is 3.56 and rounds to 3.6. Formatting that follows the system would write "3,6"
  // here.
  EXPECT_EQ(card().cooldown_label().text(), "3.6\nsec");
  ASSERT_EQ(card().keyword_rows().size(), 1u);
  EXPECT_NE(shown(card().keyword_rows()[0]->description_label()).find("+12.5%: 4s becomes 3.6s"), std::string::npos);
}

TEST_F(CardContentTest, TranslatedFormatsAreFilledWithoutReadingThemAsPrintf) {
  EXPECT_EQ(CardTexts::fill_integer("Damage %d", 12), "Damage 12");
  // The first %d takes the number and %% becomes a single percent sign; a second %d stays as it
  // is, since there is no second number to put in it.
  EXPECT_EQ(CardTexts::fill_integer("%d%% of %d", 7), "7% of %d") << "one number, the rest as text";
  // A translation is data and may hold any conversion. Passed to printf, %s or %n would read or
  // write through arguments that do not exist, so they must come out unchanged.
  EXPECT_EQ(CardTexts::fill_integer("%s %n %x", 7), "%s %n %x");
  // A percent sign at the very end has nothing after it, and the filling must not read past the
  // text to look for more.
  EXPECT_EQ(CardTexts::fill_integer("ends in %", 7), "ends in %");
  // A whole number loses its point and zeros, while a real fraction keeps its digits.
  EXPECT_EQ(CardTexts::trimmed_number(2.0), "2");
  EXPECT_EQ(CardTexts::trimmed_number(12.5), "12.5");
  EXPECT_EQ(CardTexts::trimmed_number(0.3), "0.3");
}

}  // namespace
}  // namespace kelvari::cardtest
