/*
 * Keeps one subject in a variant, tells its kind, hands out its handle and compares subjects by
 * ownership. The constructors store nothing for a null handle, so a kind other than NONE means
 * that there was a real subject to hold.
 */
#include "game/presentation/widgets/inspect/card_data.h"

namespace kelvari {

namespace {

// Owner equivalence: both name the same ownership group (and so the same
// object), whatever its address.
bool same_owner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

template <class Ref>
const Ref& held(const std::variant<std::monostate, MonsterRef, BattleUnitRef, ItemRef, TrinketRef>& subject) {
  // A null handle that lives as long as the program, so the accessors can return a reference even
  // when the subject is of another kind.
  static const Ref none;
  const Ref* ref = std::get_if<Ref>(&subject);
  return ref ? *ref : none;
}

}  // namespace

CardData::CardData(MonsterRef monster) {
  if (monster) _subject = std::move(monster);
}
CardData::CardData(BattleUnitRef unit) {
  if (unit) _subject = std::move(unit);
}
CardData::CardData(ItemRef item) {
  if (item) _subject = std::move(item);
}
CardData::CardData(TrinketRef trinket) {
  if (trinket) _subject = std::move(trinket);
}

// Holds only while Kind lists its values in the order of the variant's alternatives.
CardData::Kind CardData::kind() const { return static_cast<Kind>(_subject.index()); }

const MonsterRef& CardData::monster() const { return held<MonsterRef>(_subject); }
const BattleUnitRef& CardData::battle_unit() const { return held<BattleUnitRef>(_subject); }
const ItemRef& CardData::item() const { return held<ItemRef>(_subject); }
const TrinketRef& CardData::trinket() const { return held<TrinketRef>(_subject); }

std::weak_ptr<const void> CardData::identity() const {
  return std::visit(
      [](const auto& ref) -> std::weak_ptr<const void> {
        if constexpr (std::is_same_v<std::decay_t<decltype(ref)>, std::monostate>)
          return {};
        else
          return std::shared_ptr<const void>(ref);
      },
      _subject);
}

bool CardData::same_as(const CardData& other) const {
  // Two empty weak handles count as the same owner, so empty data has to be ruled out before the
  // comparison.
  if (!*this || !other) return false;
  return same_owner(identity(), other.identity());
}

bool CardHandle::refers_to(const CardData& data) const {
  if (!data || !alive()) return false;
  return same_owner(_subject, data.identity());
}

}  // namespace kelvari
