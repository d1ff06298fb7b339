/*
 * Supplies the small game world the shop tests run in and the fixture that opens a shop on it.
 * Content files name their behaviour by script key, and the effects and passives registered here
 * answer to those keys, so a shop loads them the same way as real content. The tree is built once
 * and shared, while the knobs, database, shop and event log are fresh for each test. Tests steer
 * the passives through the shared knobs and read results back as text.
 */
#include "game/shop/test_shop_world.h"

#include "game/database/game_database.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/run/run_seeds.h"

namespace kelvari::shoptest {

namespace {

// Succeeds without touching the run, so whatever changes after a purchase is the shop's own doing.
class GoodEffect : public ItemEffect {
 public:
  bool execute(ItemContext&) override { return true; }
};

// Overrides nothing, so a use gets whatever result the base class gives by default.
class FizzleEffect : public ItemEffect {};

// Turns the run down in the check for usability and leaves execution at the base behaviour.
class PickyEffect : public ItemEffect {
 public:
  bool can_use_with_run(RunAccess&) override { return false; }
};

class RefundBerry : public BerryEffect {
 public:
  bool execute(ItemContext& context) override {
    // The use is given back and success still reported, so the purchase goes through without
    // counting against the round's item uses.
    _refund_item_use(*context.run_data);
    return true;
  }
};

class PlainPotion : public PotionEffect {
 public:
  bool execute(ItemContext&) override { return true; }
};

class HalfPricePassive : public Passive {
 public:
  double on_get_shop_item_discount() override { return 0.5; }
};

class NoItemsPassive : public Passive {
 public:
  // The knob is read on each query, so a test can hold the trinket first and switch items off
  // later.
  bool on_get_shop_items_disabled() override { return shop_knobs().items_off; }
};

// Takes 3 off every creature's price and claims that buy as its free one.
class ChargePassive : public Passive {
 public:
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    // A creature costing 5 is offered at 2, and one costing 3 has its whole price taken off.
    monster.add_ongoing_buff(this, Stat::COST, -3.0);
  }
  bool is_free_first_buy_charge() override { return true; }
  int free_charge_priority() override { return 1; }
  // Adds two entries per purchase, so even positions hold the price answer and odd positions the
  // claim answer.
  void on_monster_bought(MonsterInstance&, RunAccess& run) override {
    shop_knobs().charge_saw.push_back(run.is_current_buy_already_free() ? "free" : "paid");
    shop_knobs().charge_saw.push_back(run.is_current_buy_charge_claimed_by_other(*this) ? "other" : "claimed");
  }
};

// These keys must match the script names in the content tree below, letter for letter, since that
// text is the only link between a file and its class.
KELVARI_REGISTER_ITEM_EFFECT(GoodEffect, "shoptest_good");
KELVARI_REGISTER_ITEM_EFFECT(FizzleEffect, "shoptest_fizzle");
KELVARI_REGISTER_ITEM_EFFECT(PickyEffect, "shoptest_picky");
KELVARI_REGISTER_ITEM_EFFECT(RefundBerry, "shoptest_refund");
KELVARI_REGISTER_ITEM_EFFECT(PlainPotion, "shoptest_plain_potion");
KELVARI_REGISTER_PASSIVE(HalfPricePassive, "shoptest_half");
KELVARI_REGISTER_PASSIVE(NoItemsPassive, "shoptest_no_items");
KELVARI_REGISTER_PASSIVE(ChargePassive, "shoptest_charge");

}  // namespace

ShopKnobs& shop_knobs() {
  // The passives are created through the registry and have no way to reach the fixture, so both
  // sides meet in this one static object.
  static ShopKnobs knobs;
  return knobs;
}

const testkit::ContentTree& shop_world() {
  // Built on first use and kept for the whole process, so the tests share the same files and must
  // not change them.
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    using testkit::ContentTree;
    auto tree = std::make_unique<ContentTree>();
    tree->put("game/sets/starter.json", ContentTree::set("starter"));
    tree->put("game/sets/other.json", ContentTree::set("other", 1));
    tree->put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
    struct S {
      const char* id;
      int tier;
      int cost;
      const char* set;
      bool shiny;
    };
    // Tests rely on details of this table: foreign ids start with 'o' and starter ids do not,
    // pebble alone has a shiny form, and brute costs 5.
    for (const S& s : {S{"pebble", 1, 3, "starter", true}, S{"spark", 1, 3, "starter", false},
                       S{"moss", 1, 3, "starter", false}, S{"brute", 2, 5, "starter", false},
                       S{"myth_a", 6, 10, "starter", false}, S{"myth_b", 6, 10, "starter", false},
                       S{"o1", 1, 3, "other", false}, S{"o2", 1, 3, "other", false}, S{"o3", 1, 3, "other", false}}) {
      Dict d = ContentTree::species(s.id, s.tier, {s.set}, {"fire"});
      d["cost"] = s.cost;
      // An empty object is enough, since it is the presence of the key that gives the species a
      // shiny form.
      if (s.shiny) d["shiny_data"] = Dict::object();
      tree->put(std::string("game/monsters/species_data/") + s.id + ".json", d);
    }
    // Board fillers the shop never offers (they belong to no set).
    for (int i = 1; i <= 10; ++i) {
      const std::string id = "f" + std::to_string(i);
      tree->put("game/monsters/species_data/" + id + ".json", ContentTree::species(id, 1, {}, {"fire"}));
    }
    tree->put(
        "game/packs/species_packs.json",
        Dict{{"version", 1},
             {"packs", Dict::array({Dict{{"id", "o_pack"}, {"set", "other"}, {"species", {"o1", "o2", "o3"}}}})}});
    auto item = [&](const std::string& id, int tier, int cost, const std::string& script) {
      tree->put("game/items/" + id + ".json",
                Dict{{"kind", "item"}, {"id", id}, {"tier", tier}, {"cost", cost}, {"effect_script", script}});
    };
    item("i_good", 1, 4, "shoptest_good");
    item("i_dud", 1, 4, "shoptest_fizzle");
    item("i_picky", 1, 4, "shoptest_picky");
    item("b_refund", 1, 2, "shoptest_refund");
    item("p_plain", 1, 3, "shoptest_plain_potion");
    item("portal_potion", 3, 5, "portal_potion");
    item("glimmer_potion", 5, 5, "glimmer_potion");
    for (const auto& [id, script] :
         std::vector<std::pair<std::string, std::string>>{{"t_half", "shoptest_half"},
                                                          {"t_no_items", "shoptest_no_items"},
                                                          {"t_charge", "shoptest_charge"},
                                                          {"mystic_incense", ""}}) {
      Dict d = ContentTree::trinket(id, 1, {"starter"});
      // The key is left out entirely for a trinket that names no script.
      if (!script.empty()) d["passive_script"] = script;
      tree->put("game/trinkets/" + id + ".json", d);
    }
    tree->put("game/trainers/tr_plain.json", ContentTree::trainer("tr_plain", {"starter"}));
    return tree;
  }();
  return *built;
}

std::vector<std::string> shelf_text(const ShelfContents& shelf) {
  std::vector<std::string> out;
  for (const ShelfContent& c : shelf) {
    // A slot can have the creature or item type and still hold a null reference. Both checks are
    // needed before the dereference, and such a slot falls through to "-".
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) {
      out.push_back((*m)->data->id + ((*m)->is_shiny ? "*" : ""));
    } else if (const auto* i = std::get_if<ItemRef>(&c); i && *i) {
      // The cost is that of the shelf copy, so discounts show: i_good reads "item:i_good@4" at
      // full price and "item:i_good@2" at half.
      out.push_back("item:" + (*i)->id + "@" + std::to_string((*i)->cost));
    } else {
      out.push_back("-");
    }
  }
  return out;
}

// The order matters: the knobs are reset before any passive can read them, and the database exists
// before the run starts and the shop rolls from it. Listeners are attached after the setup, then
// pending work is run off and the log emptied, so a test starts with no events of the opening.
void ShopPlay::SetUp() {
  RunManagerTest::SetUp();
  shop_knobs() = ShopKnobs{};
  _db = &services().create<GameDatabase>(shop_world().root());
  started();
  run().gold = 20;
  run().trainer_id = "tr_plain";
  _shop = std::make_unique<ShopManager>(_rm->data());
  _shop->setup(run().seeds().current_seed);
  ShopManager& s = *_shop;
  auto note = [this](std::string e) { _events.push_back(std::move(e)); };
  _watching +=
      s.shop_updated.connect([note](const ShelfContents&, bool animate) { note(animate ? "shelf*" : "shelf"); });
  _watching += s.item_bought.connect([note](int index) { note("bought:" + std::to_string(index)); });
  _watching += s.error_message.connect([note](const std::string& msg) { note("error:" + msg); });
  _watching += s.reroll_cost_updated.connect([note](int cost) { note("cost:" + std::to_string(cost)); });
  _watching += s.freeze_state_changed.connect([note](bool frozen) { note(frozen ? "frozen" : "thawed"); });
  _watching += _bus->monster_bought.connect([note](const MonsterRef& m) { note("bus:monster:" + m->data->id); });
  _watching += _bus->item_bought.connect([note] { note("bus:item"); });
  _watching += _bus->shop_rerolled.connect([note] { note("bus:rerolled"); });
  frames();
  _events.clear();
}

// Undone in reverse: the listeners write into this fixture and hang on the shop's signals, so they
// go first, then the shop, and last the base fixture with the run the shop works on.
void ShopPlay::TearDown() {
  _watching.clear();
  _shop.reset();
  RunManagerTest::TearDown();
}

ItemRef ShopPlay::priced(const std::string& item_id) {
  const ItemRef record = _db->get_item_by_id(item_id);
  // ASSERT macros need a function returning void, so a missing record is reported with EXPECT
  // here.
  EXPECT_TRUE(record) << item_id;
  return _shop->price_shop_item(record);
}

// Writes the slot directly, without a signal, a roll or a repricing. The returned handle is the
// creature on the shelf, so a test can watch it change.
MonsterRef ShopPlay::put_monster(int slot, const std::string& species_id) {
  MonsterRef m = monster(species_id);
  _shop->current_shop_items[static_cast<size_t>(slot)] = m;
  return m;
}

// A run that has not rolled yet reads as 0. Tests compare differences, not absolute values.
int64_t ShopPlay::roll_seq() const { return dict_int(_rm->data()->blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0); }

// Returns the log and leaves an empty one in a single step, so the next call gives only what came
// after.
std::vector<std::string> ShopPlay::take_events() { return std::exchange(_events, {}); }

}  // namespace kelvari::shoptest
