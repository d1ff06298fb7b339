// The tooltip relay: each of its four states against each of its eight
// requests (what it relays and the state it ends in), listeners that call it
// again from inside a relayed signal, and pins that die with their creature,
// even when a new creature is built at the very address of the old one.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/presentation/board/tooltip_relay.h"

namespace kelvari {
namespace {

enum class State { FREE, LOCKED, PINNED, LOCKED_AND_PINNED };
enum class Op { SHOW, HIDE, UNHOVER, BOX_TAP, LOCK, UNLOCK, PIN, UNPIN };

class RelayRecorder {
 public:
  explicit RelayRecorder(TooltipManager& relay, const TrinketRef& p, const TrinketRef& q) : _p(p), _q(q) {
    _connections.add(relay.requested_show.connect([this](const CardData& data, const std::string&, bool) {
      log.push_back(std::string("show ") + name_of(data));
    }));
    _connections.add(relay.requested_hide.connect([this] { log.push_back("hide"); }));
    _connections.add(relay.requested_hide_on_unhover.connect([this] { log.push_back("unhover"); }));
  }
  std::string name_of(const CardData& data) const {
    if (data.same_as(CardData(_p))) return "P";
    if (data.same_as(CardData(_q))) return "Q";
    return "?";
  }
  std::vector<std::string> log;

 private:
  TrinketRef _p, _q;
  ConnectionSet _connections;
};

TEST(TooltipRelay, EveryStateAgainstEveryRequest) {
  struct Cell {
    State state;
    Op op;
    char arg;  // 'P' (the pinned data, and the locked one), 'Q' (other data), '-' none
    std::vector<std::string> relayed;
    bool locked_after;
    char pinned_after;  // 'P', 'Q' or '-'
  };
  using V = std::vector<std::string>;
  const Cell cells[] = {
      // Free: everything is relayed.
      {State::FREE, Op::SHOW, 'Q', V{"show Q"}, false, '-'},
      {State::FREE, Op::HIDE, '-', V{"hide"}, false, '-'},
      {State::FREE, Op::UNHOVER, '-', V{"unhover"}, false, '-'},
      {State::FREE, Op::BOX_TAP, '-', V{"hide"}, false, '-'},
      {State::FREE, Op::LOCK, 'Q', V{"show Q"}, true, '-'},
      {State::FREE, Op::UNLOCK, '-', V{}, false, '-'},
      {State::FREE, Op::PIN, 'Q', V{"show Q"}, false, 'Q'},
      {State::FREE, Op::UNPIN, '-', V{}, false, '-'},
      // Locked on P: only the lock moves it; the unlock hides.
      {State::LOCKED, Op::SHOW, 'Q', V{}, true, '-'},
      {State::LOCKED, Op::HIDE, '-', V{}, true, '-'},
      {State::LOCKED, Op::UNHOVER, '-', V{}, true, '-'},
      {State::LOCKED, Op::BOX_TAP, '-', V{}, true, '-'},
      {State::LOCKED, Op::LOCK, 'Q', V{"show Q"}, true, '-'},
      {State::LOCKED, Op::UNLOCK, '-', V{"hide"}, false, '-'},
      {State::LOCKED, Op::PIN, 'Q', V{"show Q"}, true, 'Q'},
      {State::LOCKED, Op::UNPIN, '-', V{}, true, '-'},
      // Pinned to P: other data is refused, leaving it does not hide it, a hide does.
      {State::PINNED, Op::SHOW, 'P', V{"show P"}, false, 'P'},
      {State::PINNED, Op::SHOW, 'Q', V{}, false, 'P'},
      {State::PINNED, Op::HIDE, '-', V{"hide"}, false, 'P'},
      {State::PINNED, Op::UNHOVER, '-', V{}, false, 'P'},
      {State::PINNED, Op::BOX_TAP, '-', V{}, false, 'P'},
      {State::PINNED, Op::LOCK, 'P', V{"show P"}, true, 'P'},
      {State::PINNED, Op::LOCK, 'Q', V{}, false, 'P'},
      {State::PINNED, Op::UNLOCK, '-', V{}, false, 'P'},
      {State::PINNED, Op::PIN, 'P', V{}, false, 'P'},
      {State::PINNED, Op::PIN, 'Q', V{"show Q"}, false, 'Q'},
      {State::PINNED, Op::UNPIN, '-', V{}, false, '-'},
      // Locked and pinned to P.
      {State::LOCKED_AND_PINNED, Op::SHOW, 'P', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::SHOW, 'Q', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::HIDE, '-', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::UNHOVER, '-', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::BOX_TAP, '-', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::LOCK, 'P', V{"show P"}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::LOCK, 'Q', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::UNLOCK, '-', V{"hide"}, false, 'P'},
      {State::LOCKED_AND_PINNED, Op::PIN, 'P', V{}, true, 'P'},
      {State::LOCKED_AND_PINNED, Op::PIN, 'Q', V{"show Q"}, true, 'Q'},
      {State::LOCKED_AND_PINNED, Op::UNPIN, '-', V{}, true, '-'},
  };
  const TrinketRef p = std::make_shared<TrinketData>(), q = std::make_shared<TrinketData>();
  int index = 0;
  for (const Cell& c : cells) {
    SCOPED_TRACE("cell " + std::to_string(index++));
    TooltipManager relay;
    if (c.state == State::PINNED || c.state == State::LOCKED_AND_PINNED) relay.pin_tooltip(p);
    if (c.state == State::LOCKED || c.state == State::LOCKED_AND_PINNED) relay.lock_tooltip(p);
    RelayRecorder recorder(relay, p, q);
    const CardData arg = c.arg == 'P' ? CardData(p) : CardData(q);
    switch (c.op) {
      case Op::SHOW:
        relay.show_tooltip(arg);
        break;
      case Op::HIDE:
        relay.hide_tooltip();
        break;
      case Op::UNHOVER:
        relay.hide_tooltip_on_unhover();
        break;
      case Op::BOX_TAP:
        relay.hide_tooltip_after_box_tap();
        break;
      case Op::LOCK:
        relay.lock_tooltip(arg);
        break;
      case Op::UNLOCK:
        relay.unlock_tooltip();
        break;
      case Op::PIN:
        relay.pin_tooltip(arg);
        break;
      case Op::UNPIN:
        relay.unpin_tooltip();
        break;
    }
    EXPECT_EQ(recorder.log, c.relayed);
    EXPECT_EQ(relay.is_locked(), c.locked_after);
    EXPECT_EQ(relay.is_pinned(), c.pinned_after != '-');
    if (c.pinned_after == 'P') {
      EXPECT_TRUE(relay.is_pinned_to(p));
    }
    if (c.pinned_after == 'Q') {
      EXPECT_TRUE(relay.is_pinned_to(q));
    }
    // Pinning to nothing is refused in every state.
    recorder.log.clear();
    relay.pin_tooltip(CardData());
    EXPECT_TRUE(recorder.log.empty());
  }
}

TEST(TooltipRelay, ListenersThatCallAgainAreServedInsideTheCallAndARepeatedPinEndsTheLoop) {
  TooltipManager relay;
  const TrinketRef p = std::make_shared<TrinketData>(), q = std::make_shared<TrinketData>();
  RelayRecorder recorder(relay, p, q);
  // The tutorial pins whatever the card shows; the pin's own show comes back to it.
  int pins = 0;
  ScopedConnection again = relay.requested_show.connect([&](const CardData& data, const std::string&, bool) {
    ++pins;
    relay.pin_tooltip(data);
  });
  relay.pin_tooltip(p);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"show P"}));
  EXPECT_EQ(pins, 1);
  // A show of Q inside the show of P runs before the outer call returns.
  again.disconnect();
  relay.unpin_tooltip();
  recorder.log.clear();
  ScopedConnection nested = relay.requested_show.connect([&](const CardData& data, const std::string&, bool) {
    if (data.same_as(CardData(p))) relay.hide_tooltip();
  });
  relay.show_tooltip(p);
  relay.show_tooltip(q);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"show P", "hide", "show Q"}));
}

TEST(TooltipRelay, APinDiesWithItsCreatureAndANewCreatureAtItsAddressIsNotPinned) {
  auto species = std::make_shared<MonsterSpeciesData>();
  species->id = "relay_test";
  // The creatures live in one place, so the second is built at the first one's address.
  alignas(MonsterInstance) unsigned char storage[sizeof(MonsterInstance)];
  auto build = [&] {
    return MonsterRef(new (storage) MonsterInstance(species), [](MonsterInstance* m) { m->~MonsterInstance(); });
  };
  TooltipManager relay;
  MonsterRef first = build();
  const void* address = first.get();
  std::weak_ptr<MonsterInstance> watch = first;
  relay.pin_tooltip(first);
  relay.lock_tooltip(first);
  relay.unlock_tooltip();
  ASSERT_TRUE(relay.is_pinned_to(first));

  // Sold: nothing in the relay keeps it alive, and the pin goes with it.
  first.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(relay.is_pinned());

  MonsterRef second = build();
  ASSERT_EQ(second.get(), address);
  EXPECT_FALSE(relay.is_pinned_to(second));
  int shows = 0, unhovers = 0;
  ScopedConnection a = relay.requested_show.connect([&](const CardData&, const std::string&, bool) { ++shows; });
  ScopedConnection b = relay.requested_hide_on_unhover.connect([&] { ++unhovers; });
  relay.show_tooltip(second);
  relay.hide_tooltip_on_unhover();
  relay.pin_tooltip(second);
  EXPECT_EQ(shows, 2) << "its show is relayed, and pinning it is a new pin";
  EXPECT_EQ(unhovers, 1) << "a freed pin refuses nothing";
  relay.unpin_tooltip();
  second.reset();
}

TEST(TooltipRelay, SameDataIsTheSameObjectNotAnEqualOne) {
  auto species = std::make_shared<MonsterSpeciesData>();
  const MonsterRef a = MonsterInstance::create(species), b = MonsterInstance::create(species);
  const BattleUnitRef unit = BattleUnit::create(a, 0, 0);
  EXPECT_TRUE(CardData(a).same_as(CardData(a)));
  EXPECT_FALSE(CardData(a).same_as(CardData(b)));
  EXPECT_FALSE(CardData(a).same_as(CardData(unit))) << "a unit is not its creature";
  EXPECT_FALSE(CardData().same_as(CardData()));
  const TrinketRef t = std::make_shared<TrinketData>();
  EXPECT_TRUE(CardData(t).same_as(CardData(t)));
  EXPECT_FALSE(CardData(t).same_as(CardData(std::make_shared<TrinketData>(*t))));
  EXPECT_EQ(CardData(MonsterRef()).kind(), CardData::Kind::NONE) << "an empty handle is no data";
}

}  // namespace
}  // namespace kelvari
