// The screen tooltip: where it puts its card, which run it describes, the
// hover exit over its tap area; then one test screen (a board of creatures
// and a shelf of items and trinkets) played through with the mouse, with a
// controller only and with a finger, as a player would.

#include "card_fixture.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"

namespace kelvari::cardtest {
namespace {

constexpr Rect2 SCREEN{0, 0, 640, 360};

bool inside(const Rect2& outer, const Rect2& inner) {
  return inner.position.x >= outer.position.x - 0.5 && inner.position.y >= outer.position.y - 0.5 &&
         inner.end().x <= outer.end().x + 0.5 && inner.end().y <= outer.end().y + 0.5;
}

TEST(GameTooltipPlacement, BesideTheThingInsideTheScreen) {
  const Vec2 card{164, 150};
  const Rect2 things[] = {{20, 20, 48, 48},  {570, 20, 48, 48},   {300, 150, 48, 48}, {570, 300, 48, 48},
                          {10, 300, 48, 48}, {240, 10, 160, 340}, {0, 0, 640, 360}};
  for (const Rect2& thing : things) {
    SCOPED_TRACE(std::to_string(thing.position.x) + "," + std::to_string(thing.position.y));
    const Rect2 placed{GameTooltip::place_beside(thing, card, SCREEN), card};
    EXPECT_TRUE(inside(SCREEN, placed));
    if (thing.size.x < 200) {
      EXPECT_FALSE(placed.intersects(thing)) << "off the thing it describes";
    }
  }
  // Room on the right: the card goes there, level with the thing.
  const Vec2 right = GameTooltip::place_beside({100, 120, 48, 48}, card, SCREEN);
  EXPECT_EQ(right, (Vec2{148 + GameTooltip::GAP, 144 - card.y / 2}));
}

class GameTooltipTest : public CardTest {
 protected:
  GameTooltip& tooltip() {
    if (!_tooltip) {
      _tooltip = _h->root().make_child<GameTooltip>();
      _h->step();
    }
    return *_tooltip;
  }
  GameTooltip* _tooltip = nullptr;
};

TEST_F(GameTooltipTest, StartsHiddenAndDescribesTheLiveRunOrTheOneItIsGiven) {
  EXPECT_FALSE(tooltip().visible());
  _run->bench[0] = creature(PLAIN);
  _tips->show_tooltip(_run->bench[0]);
  ASSERT_TRUE(tooltip().visible());
  EXPECT_TRUE(tooltip().description_box().sell_value_label().visible()) << "on the live run's bench";
  EXPECT_EQ(tooltip().size(), tooltip().description_box().size());
  _tips->hide_tooltip();
  EXPECT_FALSE(tooltip().visible());

  // The run summary shows a finished run that does not hold this creature.
  RunRef finished = RunData::create();
  tooltip().run_data_override = finished;
  _tips->show_tooltip(_run->bench[0]);
  EXPECT_FALSE(tooltip().description_box().sell_value_label().visible());
  finished->bench = {_run->bench[0]};
  _tips->show_tooltip(_run->bench[0]);
  EXPECT_TRUE(tooltip().description_box().sell_value_label().visible());
  // A trinket's run detail comes from that run too.
  _tips->show_tooltip(trinket(CHARM), "", false);
  EXPECT_NE(shown(tooltip().description_box().description_label()).find(CHARM_DETAIL), std::string::npos);
}

TEST_F(GameTooltipTest, AHoverExitOverTheCardsTapAreaLeavesItUp) {
  tooltip().description_box().enable_tap_to_inspect();
  tooltip().description_box().enable_tap_to_inspect();
  int catchers = 0;
  for (Node* child : tooltip().description_box().children()) catchers += child->name() == "TapCatcher";
  EXPECT_EQ(catchers, 1) << "added once";
  _tips->show_tooltip(creature(PLAIN));
  _h->step();
  const Rect2 card = tooltip().description_box().global_rect();
  _h->send(InputEvent::mouse_motion(card.center(), {1, 1}));
  _tips->hide_tooltip_on_unhover();
  EXPECT_TRUE(tooltip().visible()) << "the finger went on to the card";
  _h->send(InputEvent::mouse_motion(card.end() + Vec2{30, 30}, {1, 1}));
  _tips->hide_tooltip_on_unhover();
  EXPECT_FALSE(tooltip().visible());
  // Without tap-to-inspect there is no tap area to rest on.
  GameTooltip* plain = _h->root().make_child<GameTooltip>("Plain");
  _h->step();
  _tips->show_tooltip(creature(PLAIN));
  _h->send(InputEvent::mouse_motion(plain->description_box().global_rect().center(), {1, 1}));
  _tips->hide_tooltip_on_unhover();
  EXPECT_FALSE(plain->visible());
}

// A shelf offer as the shop will draw one: it asks the relay as every
// requester does.
class ShelfOffer : public Control {
  KELVARI_NODE(ShelfOffer, Control)

 public:
  CardData data;
  bool controller() const { return _h_controller && _h_controller(); }
  std::function<bool()> _h_controller;

  Variant get_drag_data(Vec2) override {
    if (TooltipManager* tips = TooltipManager::find()) tips->lock_tooltip(data);
    auto preview = std::make_unique<Control>("OfferPreview");
    preview->set_mouse_filter(MouseFilter::IGNORE);
    set_drag_preview(std::move(preview));
    return Dict{{"type", "shop_purchase"}, {"index", index()}};
  }

 protected:
  void on_mouse_enter() override {
    if (!controller())
      if (TooltipManager* tips = TooltipManager::find()) tips->show_tooltip(data);
  }
  void on_mouse_exit() override {
    if (!controller())
      if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_on_unhover();
  }
  void on_focus_enter() override {
    if (TooltipManager* tips = TooltipManager::find()) tips->show_tooltip(data);
  }
  void on_focus_exit() override {
    if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_on_unhover();
  }
  void on_drag_end(bool) override {
    if (TooltipManager* tips = TooltipManager::find()) tips->unlock_tooltip();
  }
};

}  // namespace

const NodeClass& ShelfOffer::static_class() {
  static const NodeClass cls = NodeClass::define<ShelfOffer>("ShelfOffer", [](NodeClass&) {});
  return cls;
}

namespace {

// A screen with a board of three creatures, a shelf of an item and two
// trinkets, its hover card and an inspect popup, wired as a screen wires them.
class TooltipScreenTest : public GameTooltipTest {
 protected:
  void build(bool touch) {
    set_touch(touch);
    for (int i = 0; i < 3; ++i) _run->team[static_cast<size_t>(i)] = creature(i == 1 ? SEED : PLAIN);
    _board = _h->root().add_child(std::make_unique<MonsterTeamUI>("Board"));
    _board->set_position({20, 190});
    _board->refresh();
    // A column of wares: each card then opens beside them, over no other ware.
    auto* shelf = _h->root().make_child<VBoxContainer>("Shelf");
    shelf->set_position({380, 40});
    shelf->add_theme_constant_override("separation", 8);
    const CardData wares[] = {item(BERRY), trinket(CHARM), trinket(CHARM)};
    for (const CardData& ware : wares) {
      auto* offer = shelf->make_child<ShelfOffer>();
      offer->data = ware;
      offer->set_custom_minimum_size({48, 48});
      offer->set_focus_mode(FocusMode::ALL);
      offer->_h_controller = [this] { return _h->input_manager().is_using_controller(); };
      _offers.push_back(offer);
    }
    // The screen's controller focus lights its slots, and with them the card.
    for (MonsterSlotUI* slot : _board->team_slots) {
      slot->focus_entered.connect([slot] { slot->set_focus_visual(true); });
      slot->focus_exited.connect([slot] { slot->set_focus_visual(false); });
    }
    _inspect = _h->root().make_child<MonsterInspectPopup>("Inspect");
    GameTooltip& tip = tooltip();
    if (touch) tip.description_box().enable_tap_to_inspect();
    tip.description_box().tapped.connect([this](const CardData& data) {
      if (const MonsterRef& m = data.monster()) _inspect->open(m);
      if (!_inspect->is_open()) _tips->hide_tooltip_after_box_tap();
    });
    _h->step(2);
  }
  MonsterSlotUI& slot(int i) { return *_board->team_slots[static_cast<size_t>(i)]; }
  void point(Vec2 at) {
    _h->send(InputEvent::mouse_motion(at, {1, 1}));
    _h->step();
  }
  void tap(Vec2 at) {
    _h->send(InputEvent::touch(0, true, at));
    _h->step();
    _h->send(InputEvent::touch(0, false, at));
    _h->step();
  }
  // The card is up, describes `data`, sits inside the screen and off `thing`.
  void expect_card_for(const CardData& data, const Rect2& thing) {
    ASSERT_TRUE(tooltip().visible());
    EXPECT_TRUE(tooltip().description_box().current_data().same_as(data));
    const Rect2 card = tooltip().description_box().global_rect();
    EXPECT_TRUE(inside(SCREEN, card));
    EXPECT_FALSE(card.intersects(thing)) << "over the thing it describes";
  }

  MonsterTeamUI* _board = nullptr;
  std::vector<ShelfOffer*> _offers;
  MonsterInspectPopup* _inspect = nullptr;
};

TEST_F(TooltipScreenTest, WithTheMouse) {
  build(false);
  point(slot(0).global_rect().center());
  expect_card_for(_run->team[0], slot(0).global_rect());
  point(slot(1).global_rect().center());
  expect_card_for(_run->team[1], slot(1).global_rect());
  point(_offers[0]->global_rect().center());
  expect_card_for(_offers[0]->data, _offers[0]->global_rect());
  point({330, 10});
  EXPECT_FALSE(tooltip().visible()) << "left for empty space";

  // A drag from the shelf keeps the card on the dragged offer across the others.
  const Vec2 start = _offers[0]->global_rect().center();
  point(start);
  _h->send(InputEvent::mouse_button(MouseButton::LEFT, true, start, mouse_button_bit(MouseButton::LEFT)));
  for (const Vec2 to : {start + Vec2{12, 0}, _offers[1]->global_rect().center(), _offers[2]->global_rect().center()})
    _h->send(InputEvent::mouse_motion(to, to - start, mouse_button_bit(MouseButton::LEFT)));
  _h->step();
  ASSERT_TRUE(_h->gui().is_dragging());
  EXPECT_TRUE(_tips->is_locked());
  ASSERT_TRUE(tooltip().visible());
  EXPECT_TRUE(tooltip().description_box().current_data().same_as(_offers[0]->data)) << "still the dragged one";
  _h->send(InputEvent::mouse_button(MouseButton::LEFT, false, _offers[2]->global_rect().center()));
  _h->step();
  EXPECT_FALSE(_h->gui().is_dragging());
  EXPECT_FALSE(tooltip().visible()) << "the end of the drag hides it";
  point({330, 10});
  point(slot(2).global_rect().center());
  expect_card_for(_run->team[2], slot(2).global_rect());
}

TEST_F(TooltipScreenTest, WithAControllerOnly) {
  build(false);
  use_controller(true);
  slot(0).grab_focus();
  _h->step();
  expect_card_for(_run->team[0], slot(0).global_rect());
  const Vec2 first = tooltip().global_position();
  slot(2).grab_focus();
  _h->step();
  expect_card_for(_run->team[2], slot(2).global_rect());
  EXPECT_NE(tooltip().global_position(), first) << "it follows the focus";
  _offers[1]->grab_focus();
  _h->step();
  expect_card_for(_offers[1]->data, _offers[1]->global_rect());
  // The pointer resting somewhere changes nothing while the pad is in charge.
  _offers[1]->release_focus();
  _h->step();
  EXPECT_FALSE(tooltip().visible());
}

TEST_F(TooltipScreenTest, WithAFinger) {
  build(true);
  tap(slot(1).global_rect().center());
  expect_card_for(_run->team[1], slot(1).global_rect());
  // The finger lifts from the slot and comes down on the card: the card stays for the tap.
  const Vec2 on_card = tooltip().description_box().global_rect().center();
  _h->send(InputEvent::touch(0, true, on_card));
  _h->step();
  ASSERT_TRUE(tooltip().visible());
  _h->send(InputEvent::touch(0, false, on_card));
  _h->step();
  EXPECT_TRUE(_inspect->is_open()) << "a tap on a creature's card inspects it";
  EXPECT_EQ(_inspect->source_monster(), _run->team[1]);
  _inspect->close();
  _h->step(20);

  // An item's card has nothing to inspect: the tap puts it away.
  tap(_offers[0]->global_rect().center());
  expect_card_for(_offers[0]->data, _offers[0]->global_rect());
  tap(tooltip().description_box().global_rect().center());
  EXPECT_FALSE(_inspect->is_open());
  EXPECT_FALSE(tooltip().visible());

  // A tap on empty space lets the card go.
  tap(slot(0).global_rect().center());
  ASSERT_TRUE(tooltip().visible());
  tap({330, 10});
  EXPECT_FALSE(tooltip().visible());
}

}  // namespace
}  // namespace kelvari::cardtest
