#pragma once
// What a description card shows: one creature, a creature in a battle, an
// item or a trinket, held by the handle its owners share.
//
// `CardData` holds its subject strongly: it is what a request carries on its
// way to a card, and what a card remembers as the content it shows. A
// `CardHandle` only remembers which subject it was: the tooltip relay keeps
// its pin that way, so a pinned creature that is sold, merged or left behind
// by a screen change is freed as usual, and the pin dies with it.
//
// Two data are the same when they hold the same object. That is decided by
// the object's shared ownership, never by its address: a new creature built
// where a freed one stood is another creature.

#include <memory>
#include <variant>

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/records/item_record.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class CardData {
 public:
  enum class Kind { NONE, MONSTER, BATTLE_UNIT, ITEM, TRINKET };

  CardData() = default;
  // Implicit, so a requester hands its creature, unit, item or trinket as it is.
  CardData(MonsterRef monster);  // NOLINT(google-explicit-constructor)
  CardData(BattleUnitRef unit);  // NOLINT(google-explicit-constructor)
  CardData(ItemRef item);        // NOLINT(google-explicit-constructor)
  CardData(TrinketRef trinket);  // NOLINT(google-explicit-constructor)

  // NONE for an empty handle as well as for no handle at all.
  Kind kind() const;
  explicit operator bool() const { return kind() != Kind::NONE; }

  // The subject of that kind, null for any other kind.
  const MonsterRef& monster() const;
  const BattleUnitRef& battle_unit() const;
  const ItemRef& item() const;
  const TrinketRef& trinket() const;

  // Both hold the same object (never true of two empty data).
  bool same_as(const CardData& other) const;

 private:
  friend class CardHandle;
  std::weak_ptr<const void> identity() const;

  std::variant<std::monostate, MonsterRef, BattleUnitRef, ItemRef, TrinketRef> _subject;
};

class CardHandle {
 public:
  CardHandle() = default;
  explicit CardHandle(const CardData& data) : _subject(data.identity()) {}

  // The subject still exists.
  bool alive() const { return !_subject.expired(); }
  // Names this live subject.
  bool refers_to(const CardData& data) const;
  void reset() { _subject.reset(); }

 private:
  std::weak_ptr<const void> _subject;
};

}  // namespace kelvari
