// The dex over a small content folder: natural order and its folding, set
// tabs and the listings of the four tabs, the filter and its popup, entries,
// marks, blackouts and inspects, tallies and descriptions, sizes, focus
// wiring and the pad, and the profile followed across an identity change.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/dex/dex_entry.h"
#include "game/presentation/dex/dex_filter_popup.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/presentation_world.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/services/fake_services.h"

namespace kelvari {
namespace {

using presentationtest::put_record;
using Category = DexUI::Category;

// Reduces a comparison result to -1, 0 or 1, so the table below can state a direction without
// depending on the size of the number natural_compare returns: -37 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(DexNaturalOrder, FoldsCaseAndComparesDigitRunsByValue) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"Alpha 9", "Alpha 10", -1},
      {"alpha 10", "Alpha 9", 1},
      {"beta", "Zeta", -1},
      {"BETA", "beta", 0},
      {"Alpha 10", "beta", -1},
      {"x7", "x007", -1},   // equal values: fewer leading zeros first
      {"x007", "x08", -1},  // values first, zeros only on a tie
      {"x", "x1", -1},
      // German: folding is by code point, not the C library's bytes.
      {"ÄRGER", "ärger", 0},
      {"Österreich 2", "österreich 12", -1},
      {"Straße", "STRASSE", 1},  // simple folding keeps ß one letter
      // Greek final sigma folds with the others.
      {"ΣΟΦΟΣ", "σοφος", 0},
      // Japanese and Korean: no case, digits still by value.
      {"ヒノコ 2", "ヒノコ 10", -1},
      {"ヒノコ", "ミズコ", -1},
      {"불꽃 9", "불꽃 10", -1},
      {"바다", "불꽃", -1},
  };
  // Each pair is compared in both directions. Swapping the arguments must flip the sign, and a
  // pair expected to be equal stays at 0 either way, so an order that depends on the argument
  // position fails here even if the first check passes.
  for (const Case& c : cases) {
    EXPECT_EQ(sign(natural_compare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(natural_compare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

// Three digits is a minimum width, not a limit: 7 of 42 becomes 007/042, while 1234 keeps all four
// digits.
TEST(DexNaturalOrder, TallyTextPadsToThreeDigits) {
  EXPECT_EQ(dex_tally_text(7, 42), "007/042");
  EXPECT_EQ(dex_tally_text(0, 0), "000/000");
  EXPECT_EQ(dex_tally_text(12, 1234), "012/1234");
}

TEST(DexNaturalOrder, FirstSetIsTheRunsThenThePreferenceThenTheFirstTab) {
  const std::vector<std::string> tabs = {"starter", "harune", "__unknown"};
  // Both harune and starter have tabs here, so this line shows that the run's set beats the
  // preference.
  EXPECT_EQ(dex_first_set(tabs, std::string("harune"), "starter"), "harune");
  EXPECT_EQ(dex_first_set(tabs, std::string("secret"), "harune"), "harune") << "a run set without a tab";
  // With no run and a preference that has no tab, the front of the list is taken.
  EXPECT_EQ(dex_first_set(tabs, std::nullopt, "gone"), "starter");
  EXPECT_EQ(dex_first_set({"__unknown"}, std::nullopt, "starter"), "__unknown");
  EXPECT_EQ(dex_first_set({}, std::nullopt, "starter"), "");
}

// One row of the species table in SetUp. Each row becomes a JSON record plus an English name, and
// the name is kept apart from the id so that sorting by one can be told from sorting by the other.
struct Species {
  std::string id;
  std::string name;
  int tier;
  std::vector<std::string> sets;
  std::vector<std::string> types;
  bool event_only;
  std::string base;
};

// Fixture that writes a small content folder, starts the world on it and builds the dex lazily.
// Tests put their run, profile or touch state in place first and then call dex(), which creates
// and populates the screen.
class DexTest : public presentationtest::PresentationWorld {
 protected:
  // The expected listings, tallies and row lengths further down are counted from the records
  // written here. Adding a species to starter, for example, changes the 009 totals and the grid
  // rows as well as the listing itself.
  void SetUp() override {
    const auto& root = begin_world();
    _root = root;
    // Writes one set record. No call below writes starter, although the species refer to it and
    // the tabs are expected to begin with it.
    auto set = [&](const std::string& id, int order, bool hidden) {
      put_record(root, "game/sets/" + id + ".json",
                 Dict{{"kind", "set"},
                      {"id", id},
                      {"name_key", "set." + id + ".name"},
                      {"display_order", order},
                      {"hidden", hidden}});
    };
    set("harune", 1, false);
    set("copper", 1, false);  // same order as harune: the id decides
    set("secret", 0, true);
    // The types all and null are present because the filter treats them specially: neither is
    // offered as an option, and a species of type all passes any type filter the tests set. The
    // type bug belongs to festival alone, so no species in harune has it.
    for (const char* type : {"fire", "water", "all", "null", "bug"})
      put_record(root, std::string("game/monsters/type_data/") + type + ".json",
                 Dict{{"kind", "type"},
                      {"id", type},
                      {"name_key", std::string("dextest.type.") + type},
                      {"bg_texture", "art/types/fire_bg.png"}});
    // Starter gets four species of tier 1, four of tier 2 and one of tier 3, which makes the nine
    // expected on its tab; myth is tier 6 and goes to the extra tab. Aardvark would lead by name
    // but comes last by tier, and the two Twins differ only by id. Painted has type all and
    // lost_myth is in a hidden set only.
    const std::vector<Species> species = {
        {"zeta", "Zeta", 1, {"starter"}, {"fire"}, false, ""},
        {"beta", "beta", 1, {"starter"}, {"water"}, false, ""},
        {"alpha10", "Alpha 10", 1, {"starter"}, {"fire"}, false, ""},
        {"alpha9", "Alpha 9", 1, {"starter"}, {"fire"}, false, ""},
        {"aardvark", "Aardvark", 3, {"starter"}, {"water"}, false, ""},
        {"twin_b", "Twin", 2, {"starter"}, {"fire"}, false, ""},
        {"twin_a", "Twin", 2, {"starter"}, {"fire"}, false, ""},
        {"grown", "Grown", 2, {"starter"}, {"fire"}, false, "zeta"},
        {"festival", "Festival", 2, {"starter"}, {"bug"}, true, ""},
        {"myth", "Myth", 6, {"starter"}, {"fire"}, false, ""},
        {"lost_myth", "Lost Myth", 6, {"secret"}, {"fire"}, false, ""},
        {"painted", "Painted", 5, {"harune"}, {"all"}, false, ""},
        {"harune_one", "Harune One", 2, {"harune"}, {"water"}, false, ""},
    };
    // Collects translation key to display name while the records are written, and goes into the
    // English table in one piece at the end of SetUp.
    Dict names = Dict::object();
    for (const Species& s : species) {
      Dict r{{"kind", "species"},
             {"id", s.id},
             {"name_key", "dextest." + s.id},
             {"tier", s.tier},
             {"cost", 3},
             {"event_only", s.event_only},
             {"types", Dict::array()},
             {"sets", Dict::array()},
             {"texture", "dextest/creature.png"},
             {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 5}}})}};
      for (const auto& t : s.types) r["types"].push_back(t);
      for (const auto& set_id : s.sets) r["sets"].push_back(set_id);
      // The key is written only for a species that has a base. Grown is the one row that does: it
      // names zeta, which is what lets the marks test see both cards share their marks.
      if (!s.base.empty()) r["base_species"] = s.base;
      put_record(root, "game/monsters/species_data/" + s.id + ".json", r);
      names["dextest." + s.id] = s.name;
    }
    // A trinket's display name is its own id, so name order and id order agree and the trinket
    // listing is decided by tier first.
    auto trinket = [&](const std::string& id, int tier, const std::vector<std::string>& sets) {
      Dict r{{"kind", "trinket"},           {"id", id},
             {"name_key", "dextest." + id}, {"tier", tier},
             {"icon", "dextest/icon.png"},  {"sets", Dict::array()}};
      for (const auto& s : sets) r["sets"].push_back(s);
      put_record(root, "game/trinkets/" + id + ".json", r);
      names["dextest." + id] = id;
    };
    trinket("charm", 2, {"starter"});
    // Without any set this trinket is left out of the listing, although tier 1 would have put it
    // first.
    trinket("loose", 1, {});
    // Trinkets differ from species here: one that belongs to a hidden set only is still listed.
    trinket("hidden_charm", 3, {"secret"});
    trinket("myth_charm", 6, {"starter"});
    // The item record has no sets entry at all, and the item tab is still expected to list it.
    put_record(root, "game/items/berry.json",
               Dict{{"kind", "item"},
                    {"id", "berry"},
                    {"name_key", "dextest.berry"},
                    {"tier", 1},
                    {"cost", 3},
                    {"icon", "dextest/icon.png"}});
    names["dextest.berry"] = "Berry";
    // Trainer records carry their translation key under name_string, where the other records use
    // name_key.
    auto trainer = [&](const std::string& id, const std::vector<std::string>& sets) {
      Dict r{{"kind", "trainer"},
             {"id", id},
             {"name_string", "dextest." + id},
             {"sets", Dict::array()},
             {"full_sprite", "dextest/trainer.png"},
             {"mugshot_center", Dict::array({40, 30})}};
      for (const auto& s : sets) r["sets"].push_back(s);
      put_record(root, "game/trainers/" + id + ".json", r);
      names["dextest." + id] = id;
    };
    trainer("walker", {"starter"});
    trainer("ghost", {"secret"});
    trainer("baker", {"harune"});
    // The pictures are made in memory and stored under the same paths the records use, so the
    // creature, icon and trainer art needs no image files in the content folder.
    TextureCache::instance().add("dextest/creature.png",
                                 Texture::from_image(Image(32, 32, Rgba8{200, 140, 70, 255}), "creature"));
    TextureCache::instance().add("dextest/icon.png",
                                 Texture::from_image(Image(24, 24, Rgba8{240, 240, 240, 255}), "icon"));
    TextureCache::instance().add("dextest/trainer.png",
                                 Texture::from_image(Image(144, 192, Rgba8{120, 90, 60, 255}), "trainer"));
    start_world("walker");
    Translation::instance().load();
    Dict english = Dict::object();
    for (const auto& [k, v] : names.items()) english[k] = v;
    // The test names are added after load() so that they join the game's own texts, which several
    // tests read through tr().
    Translation::instance().add_table("en", english);
    Translation::instance().set_locale("en");
  }
  // The dex is a child of the harness's scene root, so the raw pointer is dropped before the base
  // class takes the world down. The translation table is a shared instance and is cleared so that
  // the names added here do not reach other tests.
  void TearDown() override {
    _dex = nullptr;
    Translation::instance().clear();
    PresentationWorld::TearDown();
  }

  // Builds the dex on the first call and returns the same one afterwards, so the populate argument
  // counts only on that first call. Whatever the first listing must see, such as the run's set,
  // marks or touch mode, has to be set before any helper that calls dex(), including listed(),
  // card() and show().
  DexUI& dex(bool populate = true) {
    if (!_dex) {
      _dex = _h->root().make_child<DexUI>();
      _closes = _dex->close_requested.connect([this] { ++closes; });
      _h->step();
      if (populate) _dex->populate();
      _h->step();
    }
    return *_dex;
  }
  void show() {
    dex().play_show_animation();
    _h->step(2);
  }
  // Returns the ids in listing order. Trainers use a different entry class from the other three
  // tabs, so both casts are tried; an entry of neither kind would be left out.
  std::vector<std::string> listed() {
    std::vector<std::string> ids;
    for (DexEntryBase* e : dex().entries()) {
      if (auto* card = node_cast<DexEntry>(e))
        ids.push_back(dex_record_id(card->data()));
      else if (auto* t = node_cast<TrainerDexEntry>(e))
        ids.push_back(t->get_trainer()->id);
    }
    return ids;
  }
  // Finds the tab by its set_id metadata and not by its text, then activates it as a button so
  // that the dex's own handler runs. A fatal assertion ends only this helper, and the calling test
  // goes on.
  void press_set_tab(const std::string& id) {
    Button* pressed = nullptr;
    for (Button* tab : dex().set_tabs())
      if (to_str(tab->get_meta("set_id")) == id) pressed = tab;
    ASSERT_NE(pressed, nullptr) << "no set tab for " << id;
    pressed->activate();
    _h->step();
    // The tab's own set is the one listed, not whichever was shown before.
    EXPECT_EQ(dex().current_set_id(), id);
  }
  // A single pad press is what moves the input manager into controller mode. The helper has to
  // return void because ASSERT_TRUE returns from it on failure.
  void use_controller() {
    _h->press_pad(PadButton::DPAD_DOWN);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  // Gives nullptr when the id is not listed, and for trainers too, since their entries are not
  // DexEntry. Tests look a card up again after a relisting instead of keeping the old pointer.
  DexEntry* card(const std::string& id) {
    for (DexEntryBase* e : dex().entries())
      if (auto* c = node_cast<DexEntry>(e); c && dex_record_id(c->data()) == id) return c;
    return nullptr;
  }
  testkit::FakeUserServices& profile() { return _h->profile(); }

  std::filesystem::path _root;
  DexUI* _dex = nullptr;
  int closes = 0;
  ScopedConnection _closes;
};

TEST_F(DexTest, SetTabsInDisplayOrderThenIdWithoutHiddenAndTheExtraTabLast) {
  std::vector<std::string> ids;
  for (Button* tab : dex().set_tabs()) ids.push_back(to_str(tab->get_meta("set_id")));
  // Copper and harune both have order 1, so the id puts copper first. Secret has order 0 and would
  // come ahead of both if the hidden flag were ignored.
  EXPECT_EQ(ids, (std::vector<std::string>{"starter", "copper", "harune", "__unknown"}));
  // The expected text is the translation key itself, not a translated word.
  EXPECT_EQ(dex().set_tabs().back()->text(), "set.name.unknown");
  EXPECT_EQ(dex().current_set_id(), "starter");
  EXPECT_TRUE(dex().set_tabs().front()->is_pressed());
}

TEST_F(DexTest, TheLiveRunsSetIsShownFirstOverThePreference) {
  // The run is changed before the first dex() call, because populating is the moment when the
  // first set is chosen.
  _run->active_set_id = "harune";
  EXPECT_EQ(dex().current_set_id(), "harune");
  EXPECT_EQ(listed(), (std::vector<std::string>{"harune_one", "painted"}));
}

TEST_F(DexTest, ListingsOfEveryTab) {
  // Tier, then natural name, then id on equal names; the mythical and
  // hidden-set-only mythical are not on a set tab; an event-only species is.
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha9", "alpha10", "beta", "zeta", "festival", "grown", "twin_a",
                                                "twin_b", "aardvark"}));
  press_set_tab("__unknown");
  // Festival is listed on its set tab and here as well, being event-only. Lost_myth is missing
  // because its one set is hidden, while myth is here because tier 6 keeps it off the starter tab.
  EXPECT_EQ(listed(), (std::vector<std::string>{"festival", "myth"}));
  dex().switch_category(Category::TRINKET);
  EXPECT_EQ(listed(), (std::vector<std::string>{"charm", "hidden_charm", "myth_charm"})) << "no empty sets";
  dex().switch_category(Category::ITEM);
  EXPECT_EQ(listed(), (std::vector<std::string>{"berry"}));
  dex().switch_category(Category::TRAINER);
  std::vector<std::string> database_order;
  for (const TrainerRef& t : _db->get_all_trainers())
    if (t->id != "ghost") database_order.push_back(t->id);
  EXPECT_EQ(listed(), database_order) << "database order; the trainer of hidden sets only is not listed";
  // Guards the comparison above: two empty lists would also be equal, so walker and baker must
  // both be there.
  EXPECT_EQ(database_order.size(), 2u);
}

TEST_F(DexTest, ChromeFollowsTheTab) {
  struct Case {
    Category category;
    bool achievements, set_tabs, filter_row, preview, trainer;
    int gap, margin;
  };
  // The creature tab alone has the tallies and set tabs. The trainer tab drops the filter row,
  // swaps the preview for the trainer panel and spaces its grid more widely, so the switch into it
  // changes every column.
  const Case cases[] = {{Category::KELVARI, true, true, true, true, false, 6, 4},
                        {Category::TRINKET, false, false, true, true, false, 6, 4},
                        {Category::ITEM, false, false, true, true, false, 6, 4},
                        {Category::TRAINER, false, false, false, false, true, 10, 2}};
  for (const Case& c : cases) {
    dex().switch_category(c.category);
    EXPECT_EQ(dex().achievement_row().visible(), c.achievements) << static_cast<int>(c.category);
    EXPECT_EQ(dex().set_tab_row().visible(), c.set_tabs);
    EXPECT_EQ(dex().filter_row().visible(), c.filter_row);
    EXPECT_EQ(dex().preview().visible(), c.preview);
    EXPECT_EQ(dex().trainer_panel().visible(), c.trainer);
    EXPECT_EQ(dex().grid().get_theme_constant("h_separation"), c.gap);
    EXPECT_EQ(dex().grid_margin().get_theme_constant("margin_top"), c.margin);
  }
}

TEST_F(DexTest, ShowTrainerBeforeAndAfterPopulate) {
  // Passing false leaves the dex built but not populated, which is the state the first two checks
  // need.
  DexUI& d = dex(false);
  EXPECT_FALSE(d.show_trainer("walker")) << "no profile yet";
  EXPECT_EQ(d.current_category(), Category::KELVARI);
  d.populate();
  EXPECT_TRUE(d.show_trainer("walker"));
  EXPECT_EQ(d.current_category(), Category::TRAINER);
  auto* selected = node_cast<TrainerDexEntry>(d.selected_entry());
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->get_trainer()->id, "walker");
  EXPECT_EQ(d.last_stats_trainer_id(), "walker");
  // Ghost belongs to a hidden set only, so it has no entry to select. The refusal must leave the
  // current tab as it was.
  EXPECT_FALSE(d.show_trainer("ghost"));
  EXPECT_EQ(d.current_category(), Category::TRAINER);
}

TEST_F(DexTest, TrainerStatisticsLineReadsTheProfile) {
  // The pair is runs won, then runs played.
  profile().trainer_runs["walker"] = {3, 8};
  dex().show_trainer("walker");
  EXPECT_EQ(dex().runs_won_label().text(), tr("ui.runs_won") + " - 3");
  EXPECT_EQ(dex().runs_played_label().text(), tr("ui.runs_played") + " - 8");
}

TEST_F(DexTest, FilterPassRuleAndOptions) {
  // A type filter keeps the species of that type and those of the type "all".
  press_set_tab("harune");
  // Harune_one passes by its own type water and painted by its type all.
  dex().set_filter(DexFilter::type("water"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"harune_one", "painted"}));
  dex().set_filter(DexFilter::type("bug"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"painted"}));
  // With the type "all" listed, every type but "all" and "null" is offered.
  const DexFilterOptions options = dex_filter_options(dex().filter_source(), true, _db);
  // No species in harune has the type fire or bug; both are offered because painted, being of type
  // all, would pass them.
  EXPECT_EQ(options.types, (std::vector<std::string>{"bug", "fire", "water"}));
  // The bug filter is still set and lists painted alone, which is tier 5. Tier 2 comes from
  // harune_one, so the options are drawn from the unfiltered source and a player can move from one
  // filter to another.
  EXPECT_EQ(options.tiers, (std::vector<int>{2, 5}));
  dex().open_filter();
  _h->step(4);
  std::vector<std::string> keys;
  for (DexFilterOptionButton* o : dex().filter_popup().options())
    if (o->filter.kind == DexFilterKind::RARITY) keys.push_back(o->label().text());
  EXPECT_EQ(keys, (std::vector<std::string>{"rarity.uncommon", "rarity.legendary"}));
  // Trinkets: rarities only.
  dex().filter_popup().close();
  dex().switch_category(Category::TRINKET);
  dex().open_filter();
  _h->step();
  EXPECT_FALSE(dex().filter_popup().type_section().visible());
  EXPECT_TRUE(dex().filter_popup().rarity_section().visible());
  dex().filter_popup().close();
  dex().switch_category(Category::TRAINER);
  dex().open_filter();
  _h->step();
  EXPECT_FALSE(dex().filter_popup().is_open()) << "no filter on the trainer tab";
}

// Switching options produces two toggles, a release and a press, in either order. The popup must
// report them as one change whose value is the new option, without a passing state of no filter in
// between.
TEST_F(DexTest, SwitchingAnOptionIsOneChangeInEitherOrder) {
  show();
  dex().open_filter();
  _h->step(4);
  DexFilterPopup& popup = dex().filter_popup();
  int changes = 0;
  // Declared after the counter it captures, so it is destroyed before it.
  ScopedConnection c = popup.filter_changed.connect([&](DexFilter) { ++changes; });
  // Searches the popup's options on every call, so no button pointer is held across a close and
  // reopen. It returns nullptr for a tier that is not offered, which is why both tiers are
  // asserted before their first use.
  auto rarity = [&](int tier) -> DexFilterOptionButton* {
    for (DexFilterOptionButton* o : popup.options())
      if (o->filter == DexFilter::rarity(tier)) return o;
    return nullptr;
  };
  ASSERT_NE(rarity(1), nullptr);
  ASSERT_NE(rarity(2), nullptr);
  rarity(1)->set_pressed(true);
  _h->step();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dex().filter(), DexFilter::rarity(1));
  // Reopen, then switch: the release first, then the press.
  dex().open_filter();
  _h->step(4);
  // Cleared after reopening, so the count covers the switch alone.
  changes = 0;
  // If the release were reported by itself, this would count two changes: first no filter, then
  // rarity 2.
  rarity(1)->set_pressed(false);
  rarity(2)->set_pressed(true);
  _h->step(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dex().filter(), DexFilter::rarity(2));
  // The press first, then the release of the old option.
  dex().open_filter();
  _h->step(4);
  changes = 0;
  // Setting the state silently and emitting toggled by hand fixes the order of the signals: option
  // 1 on, then option 2 off. The late release of the old option must not wipe out the choice just
  // made.
  rarity(1)->set_pressed_no_signal(true);
  rarity(1)->toggled.emit(true);
  rarity(2)->set_pressed_no_signal(false);
  rarity(2)->toggled.emit(false);
  _h->step(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dex().filter(), DexFilter::rarity(1));
  EXPECT_FALSE(popup.is_open()) << "a choice closes the popup";
  // Pressing the active option releases it: no filter, whole listing.
  dex().open_filter();
  _h->step(4);
  changes = 0;
  // No press follows this release, so it stands as a change to no filter and all nine species
  // return.
  rarity(1)->set_pressed(false);
  _h->step(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dex().filter(), DexFilter::none());
  EXPECT_EQ(listed().size(), 9u);
}

TEST_F(DexTest, FilterDroppedOnSwitchAndHideAndClearingNothingDoesNotRelist) {
  show();
  dex().set_filter(DexFilter::rarity(1));
  // Tier 1 in starter is alpha9, alpha10, beta and zeta.
  EXPECT_EQ(listed().size(), 4u);
  EXPECT_FALSE(dex().filter_clear_button().disabled());
  press_set_tab("copper");
  EXPECT_EQ(dex().filter(), DexFilter::none());
  press_set_tab("starter");
  dex().set_filter(DexFilter::rarity(1));
  dex().switch_category(Category::TRINKET);
  EXPECT_EQ(dex().filter(), DexFilter::none());
  // A filter left over from the creature tab would show here: the listed trinkets have tiers 2, 3
  // and 6, so rarity 1 would leave none.
  EXPECT_EQ(listed().size(), 3u);
  // Hiding with the popup open closes it and drops the filter.
  dex().set_filter(DexFilter::rarity(2));
  dex().open_filter();
  dex().set_visible(false);
  EXPECT_FALSE(dex().filter_popup().is_open());
  EXPECT_EQ(dex().filter(), DexFilter::none());
  // Clearing while nothing is filtered keeps the very same entries.
  DexEntryBase* first = dex().entries().front();
  dex().clear_filter();
  EXPECT_EQ(dex().entries().front(), first);
  EXPECT_TRUE(dex().filter_clear_button().disabled());
}

TEST_F(DexTest, FilterLabelShowsTheValueAndFollowsTheLanguage) {
  // SetUp gives the types name keys but no texts, so the one shown in the label is added here.
  Translation::instance().add_table("en", Dict{{"dextest.type.water", "Water"}});
  dex().set_filter(DexFilter::type("water"));
  EXPECT_EQ(dex().filter_label().text(), tr("ui.dex.filter.button", Dict{{"value", "Water"}}));
  dex().clear_filter();
  EXPECT_EQ(dex().filter_label().text(), tr("ui.dex.filter.button", Dict{{"value", tr("ui.dex.filter.none")}}));
  Translation::instance().set_locale("de");
  // Nothing is relisted or filtered after the locale change, so the label has to refresh itself.
  EXPECT_EQ(dex().filter_label().text(), tr("ui.dex.filter.button", Dict{{"value", tr("ui.dex.filter.none")}}));
  // Checks for the German word directly, because the comparison above would also hold if both
  // sides fell back to the same untranslated text.
  EXPECT_NE(dex().filter_label().text().find("Keiner"), std::string::npos);
}

TEST_F(DexTest, UnmetMythicalsAreSilhouettesAndRefuseInspect) {
  press_set_tab("__unknown");
  DexEntry* myth = card("myth");
  ASSERT_NE(myth, nullptr);
  EXPECT_TRUE(myth->is_obscured());
  EXPECT_EQ(myth->name_label().text(), "???");
  EXPECT_EQ(myth->name_label().get_theme_color("font_color"), Color::from_hex("#dc2844"));
  EXPECT_EQ(to_int(myth->sprite().material()->param("enabled")), 1);
  // Selecting it: obscured, no hint target; right-click opens nothing.
  InputEvent right;
  right.type = InputEventType::MOUSE_BUTTON;
  right.button = static_cast<int>(MouseButton::RIGHT);
  right.pressed = true;
  // The event goes straight to the card, so no pointer position is involved. It counts as handled
  // and selects the card even though the inspect popup stays shut.
  EXPECT_TRUE(myth->gui_input(right));
  EXPECT_TRUE(dex().selected_obscured());
  EXPECT_FALSE(dex().inspect_popup().is_open());
  // A creature below tier 6 opens at level 1; trinkets never do.
  DexEntry* festival = card("festival");
  festival->gui_input(right);
  _h->step();
  EXPECT_TRUE(dex().inspect_popup().is_open());
  // Festival is tier 2, so the same right-click that an unmet mythical refuses opens the popup
  // here.
  EXPECT_EQ(dex().inspect_popup().chosen_level(), 1);
  dex().inspect_popup().close();
  _h->step(20);
  // After meeting it, the next listing shows it plainly.
  profile().mythicals.insert("myth");
  press_set_tab("starter");
  press_set_tab("__unknown");
  EXPECT_FALSE(card("myth")->is_obscured());
  EXPECT_EQ(card("myth")->name_label().text(), "Myth");
  dex().switch_category(Category::TRINKET);
  // The trinket of tier 6 follows the same rule, and having met myth does not reveal it.
  EXPECT_TRUE(card("myth_charm")->is_obscured());
  EXPECT_FALSE(card("charm")->is_obscured());
  card("charm")->gui_input(right);
  EXPECT_FALSE(dex().inspect_popup().is_open());
}

TEST_F(DexTest, MarksAreSharedAlongALineAndTalliesIgnoreTheFilter) {
  // Zeta's two marks also count for grown, which has zeta as its base. With beta's single mark the
  // first tally is zeta, grown and beta, 003, and the second is zeta and grown, 002.
  profile().marks["zeta"] = DexMarks{true, true, false};
  profile().marks["beta"] = DexMarks{true, false, false};
  dex();
  for (const char* id : {"zeta", "grown"}) {
    EXPECT_TRUE(card(id)->mark_earned(0)) << id;
    EXPECT_TRUE(card(id)->mark_earned(1)) << id;
    EXPECT_FALSE(card(id)->mark_earned(2)) << id;
  }
  EXPECT_FALSE(card("alpha9")->mark_earned(0));
  EXPECT_EQ(dex().tally_label(0).text(), "003/009");
  EXPECT_EQ(dex().tally_label(1).text(), "002/009");
  EXPECT_EQ(dex().tally_label(2).text(), "000/009");
  dex().set_filter(DexFilter::rarity(3));
  // Rarity 3 lists aardvark alone, which has no marks. A tally taken from the filtered listing
  // would read 000/001.
  EXPECT_EQ(dex().tally_label(0).text(), "003/009");
}

TEST_F(DexTest, DescriptionsShowOneAtATime) {
  // Capturing starts before the first dex() call, so messages logged while the screen is built are
  // included.
  LogCapture log;
  dex().toggle_description(0);
  EXPECT_TRUE(dex().description(0).visible());
  dex().toggle_description(1);
  EXPECT_FALSE(dex().description(0).visible());
  EXPECT_TRUE(dex().description(1).visible());
  dex().toggle_description(1);
  EXPECT_FALSE(dex().description(1).visible());
  EXPECT_NE(dex().description_text(0).text().find("[color=#f1a73c]"), std::string::npos);
  _h->step(2);
  // If the finished description were looked up as a key, the log would name it. The first 24
  // characters are enough to recognise that message.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(log.contains("missing key '" + dex().description_text(i).text().substr(0, 24)))
        << "a description is translated once, not again as a key";
}

TEST_F(DexTest, ScrollFitAndSizesByInput) {
  // The second argument is taken from the first and the result is held between 0 and 209: 300 - 80
  // = 220 is capped at 209, 250 - 80 = 170 passes unchanged, and 50 - 80 = -30 becomes 0.
  EXPECT_EQ(DexUI::scroll_fit(300, 80), 209);
  EXPECT_EQ(DexUI::scroll_fit(250, 80), 170);
  EXPECT_EQ(DexUI::scroll_fit(50, 80), 0);
  EXPECT_EQ(dex().category_tab(Category::KELVARI).custom_minimum_size(), (Vec2{100, 22}));
  EXPECT_EQ(dex().filter_panel().custom_minimum_size().y, 64);
  EXPECT_LE(dex().scroll().custom_minimum_size().y, 209);
  EXPECT_GT(dex().scroll().custom_minimum_size().y, 100);
}

TEST_F(DexTest, TouchSizes) {
  // Touch mode is set before the dex exists, so the screen is built with the touch sizes from the
  // start.
  set_touch(true);
  dex();
  EXPECT_EQ(dex().category_tab(Category::ITEM).custom_minimum_size(), (Vec2{100, 32}));
  EXPECT_EQ(dex().close_button().custom_minimum_size(), (Vec2{32, 32}));
  EXPECT_EQ(dex().filter_set_button().custom_minimum_size().y, 32);
  EXPECT_EQ(dex().set_tabs().front()->custom_minimum_size(), (Vec2{60, 32}));
  // On touch the fixed panel height of 64 applies on the trainer tab but not on the creature tab;
  // with a mouse the creature tab has it too.
  EXPECT_EQ(dex().filter_panel().custom_minimum_size().y, 0);
  dex().switch_category(Category::TRAINER);
  EXPECT_EQ(dex().filter_panel().custom_minimum_size().y, 64);
}

TEST_F(DexTest, GridNeighboursPerTab) {
  show();
  _h->step(2);
  const std::vector<DexEntryBase*> e = dex().entries();
  ASSERT_EQ(e.size(), 9u);
  // Neighbours are stored as node paths relative to the control, so they are resolved from that
  // control and compared as nodes. A path leading back to the control itself means that focus
  // stays put in that direction.
  auto target = [](Control* from, Side side) -> Node* { return from->get_node(from->focus_neighbor(side)); };
  // Nine entries in two rows, the second one shorter.
  const auto rows = rows_from_positions(std::vector<Control*>(e.begin(), e.end()));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_GT(rows[0].size(), rows[1].size());
  // Index of the last entry in the longer first row, which has no entry directly below it.
  const size_t end = rows[0].size() - 1;
  EXPECT_EQ(target(rows[0][0], SIDE_LEFT), &dex().filter_clear_button());
  EXPECT_EQ(target(rows[1][0], SIDE_LEFT), &dex().filter_clear_button());
  EXPECT_EQ(target(rows[0][1], SIDE_LEFT), rows[0][0]);
  EXPECT_EQ(target(rows[0][end], SIDE_RIGHT), rows[0][end]);
  EXPECT_EQ(target(rows[0][end], SIDE_BOTTOM), rows[1].back()) << "a shorter row gives its last entry";
  EXPECT_EQ(target(rows[1][1], SIDE_TOP), rows[0][1]);
  EXPECT_EQ(target(rows[0][1], SIDE_TOP), dex().set_tabs().front()) << "the pressed set tab";
  EXPECT_EQ(target(rows[1][0], SIDE_BOTTOM), &dex().tally_button(1)) << "the medal tally";
  // Up from the tally leads to the last entry of the last row, not back to the entry the focus
  // came from.
  EXPECT_EQ(target(&dex().tally_button(1), SIDE_TOP), rows[1].back());
  EXPECT_EQ(target(&dex().filter_set_button(), SIDE_RIGHT), rows[0][0]);
  EXPECT_EQ(target(&dex().category_tab(Category::TRAINER), SIDE_RIGHT), &dex().close_button());
  dex().switch_category(Category::TRAINER);
  _h->step(2);
  DexEntryBase* t0 = dex().entries().front();
  // The trainer tab shows no filter row, set tabs or tallies, so left and down hold on the entry
  // and up goes to the category tab instead.
  EXPECT_EQ(target(t0, SIDE_LEFT), t0);
  EXPECT_EQ(target(t0, SIDE_TOP), &dex().category_tab(Category::TRAINER));
  EXPECT_EQ(target(t0, SIDE_BOTTOM), t0);
}

TEST_F(DexTest, SevenEntriesInRowsOfFiveAndTwo) {
  // Two of the nine hidden: the rows and their neighbours come from what is laid out.
  show();
  _h->step(2);
  const std::vector<DexEntryBase*> all = dex().entries();
  ASSERT_EQ(all.size(), 9u);
  // Hidden entries stay in the list handed to rows_from_positions but take no place in the rows: 9
  // - 2 = 7 entries give five and two.
  all[7]->set_visible(false);
  all[8]->set_visible(false);
  _h->step(2);
  auto target = [](Control* from, Side side) -> Node* { return from->get_node(from->focus_neighbor(side)); };
  const auto rows = rows_from_positions(std::vector<Control*>(all.begin(), all.end()));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 5u);
  ASSERT_EQ(rows[1].size(), 2u);
  // Column 3 does not exist in a row of two, so the target is its last index, 1. The way back goes
  // by column, so up from there reaches index 1 and not the starting index 3.
  EXPECT_EQ(target(rows[0][3], SIDE_BOTTOM), rows[1][1]) << "down from the fourth lands on the second";
  EXPECT_EQ(target(rows[1][1], SIDE_TOP), rows[0][1]) << "and up from there on the second of the first row";
  EXPECT_EQ(target(rows[1][1], SIDE_RIGHT), rows[1][1]) << "the row's end holds";
}

TEST_F(DexTest, ShouldersWrapWithSoundAndCancelClosesDescriptionsFirst) {
  dex().level_cycle_sfx = sound();
  show();
  use_controller();
  const uint64_t before = sounds_queued();
  // The first tab is current, so one step left wraps round to the last, and one step right from
  // there wraps back to the first.
  _h->press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_EQ(dex().current_category(), Category::TRAINER);
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(dex().current_category(), Category::KELVARI);
  // A lower bound, since other sounds may be queued by the same presses; the two tab changes must
  // add at least one each.
  EXPECT_GE(sounds_queued(), before + 2);
  dex().toggle_description(2);
  _h->press_pad(PadButton::B);
  EXPECT_FALSE(dex().description(2).visible());
  // The first B is used up by the open description, so no close request goes out until the second
  // press.
  EXPECT_EQ(closes, 0);
  _h->press_pad(PadButton::B);
  EXPECT_EQ(closes, 1);
}

TEST_F(DexTest, GlyphsOnlyWithAPadOffTheTrainerTabAndNoPopup) {
  show();
  EXPECT_FALSE(dex().level_glyph().visible());
  use_controller();
  _h->step();
  EXPECT_TRUE(dex().level_glyph().visible());
  EXPECT_TRUE(dex().shiny_glyph().visible());
  const Rect2 button = dex().filter_set_button().global_rect();
  const Rect2 glyph = dex().level_glyph().global_rect();
  // The glyph's right edge lies 2 pixels inside the button's right edge, within half a pixel.
  EXPECT_NEAR(glyph.end().x, button.end().x - 2, 0.5);
  dex().open_filter();
  _h->step();
  EXPECT_FALSE(dex().level_glyph().visible());
  dex().filter_popup().close();
  dex().switch_category(Category::TRAINER);
  _h->step();
  EXPECT_FALSE(dex().level_glyph().visible());
}

TEST_F(DexTest, TheOpenPopupKeepsTheFocus) {
  show();
  use_controller();
  // Set before opening, so the popup has a pressed option on which to place the focus.
  dex().set_filter(DexFilter::rarity(2));
  dex().open_filter();
  _h->step(5);
  DexFilterPopup& popup = dex().filter_popup();
  ASSERT_TRUE(popup.is_finished());
  Control* focused = _h->gui().focus_owner();
  ASSERT_NE(node_cast<DexFilterOptionButton>(focused), nullptr);
  EXPECT_EQ(node_cast<DexFilterOptionButton>(focused)->filter, DexFilter::rarity(2));
  // Focus is moved by force to a control outside the popup, and one frame later it must be back on
  // the option.
  dex().close_button().grab_focus();
  _h->step();
  EXPECT_EQ(_h->gui().focus_owner(), focused) << "seeded back on the pressed option";
}

TEST_F(DexTest, AnAdoptedProfileListsAgain) {
  dex();
  EXPECT_FALSE(card("beta")->mark_earned(0));
  profile().marks["beta"] = DexMarks{true, false, false};
  // The check follows without stepping a frame, so the relisting has to happen inside the signal
  // itself. The card is fetched again because the listing is new.
  profile().profile_adopted.emit();
  EXPECT_TRUE(card("beta")->mark_earned(0));
  EXPECT_EQ(dex().tally_label(0).text(), "001/009");
  profile().marks.clear();
  // A second route to the same result: a changed session identity also makes the dex read the
  // profile again, which by now holds no marks.
  services().find<AuthServices>()->session_identity_changed.emit();
  EXPECT_FALSE(card("beta")->mark_earned(0));
}

TEST_F(DexTest, ADexFreedMidFinishLeavesNoWorkBehind) {
  show();
  use_controller();
  dex().open_filter();
  // Opening the popup and switching tabs with no frame in between leaves their follow-up work
  // pending when the dex is taken out of the tree.
  dex().switch_category(Category::TRINKET);
  _dex->parent()->remove_child(_dex);
  _dex = nullptr;
  // These frames give any work still queued the chance to run against the removed dex. The test
  // passes by getting through them, so there is nothing to compare afterwards.
  _h->step(6);
  SUCCEED();
}

}  // namespace
}  // namespace kelvari
