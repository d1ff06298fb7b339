#pragma once
// What the ongoing-buff pass and the ongoing hooks see of a participant: a
// creature in the shop phase or a battle unit in battle. Both give ongoing
// buffs, read statistics and answer the knocked-out and silenced questions, so
// abilities write their ongoing effects once for both.
//
// BuffSource says who granted an ongoing buff: an object (an ability or a
// passive, compared by identity) or a text (compared by value). Passive
// sources survive reset_non_passive_ongoing_buffs; a root class marks its
// instances as such sources with `static constexpr bool PASSIVE_BUFF_SOURCE = true;`.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/model/stat.h"

namespace kelvari {

class Ability;
class MonsterInstance;

template <class T>
inline constexpr bool is_passive_buff_source_v = requires {
  requires T::PASSIVE_BUFF_SOURCE;
};

class BuffSource {
 public:
  enum class Kind { TEXT, OBJECT, PASSIVE };

  BuffSource() = default;
  BuffSource(std::string text) : _kind(Kind::TEXT), _text(std::move(text)) {}  // NOLINT: implicit
  BuffSource(std::string_view text) : _kind(Kind::TEXT), _text(text) {}        // NOLINT
  BuffSource(const char* text) : _kind(Kind::TEXT), _text(text) {}             // NOLINT
  template <class T>
  requires std::is_class_v<T> BuffSource(const T* object)  // NOLINT: implicit, so `this` is a source
      : _kind(is_passive_buff_source_v<T> ? Kind::PASSIVE : Kind::OBJECT), _object(object) {}
  template <class T>
  requires std::is_class_v<T> BuffSource(const std::shared_ptr<T>& object)
      : BuffSource(static_cast<const T*>(object.get())) {}  // NOLINT

  Kind kind() const { return _kind; }
  bool is_text() const { return _kind == Kind::TEXT; }
  bool is_passive() const { return _kind == Kind::PASSIVE; }
  const std::string& text() const { return _text; }
  // The granting object's address, for identity only (nullptr for a text source).
  const void* object() const { return _object; }

  bool operator==(const BuffSource& o) const {
    if (is_text() != o.is_text()) return false;
    return is_text() ? _text == o._text : _object == o._object;
  }

 private:
  Kind _kind = Kind::TEXT;
  std::string _text;
  const void* _object = nullptr;
};

class OngoingUnit {
 public:
  virtual ~OngoingUnit() = default;

  // The creature behind a battle unit, or the creature itself.
  virtual MonsterInstance* get_monster() = 0;
  virtual Ability* get_ability() const = 0;
  virtual bool is_dead() const = 0;
  virtual bool is_silenced() const = 0;
  virtual int get_team_id() const = 0;
  virtual int get_slot_index() const = 0;
  virtual int get_level() const = 0;
  // The statistic as this participant uses it (final in battle, get_stat in the shop).
  virtual double get_stat(const StatKey& stat) const = 0;
  virtual bool has_type(std::string_view type_id) const = 0;
  virtual void add_ongoing_buff(const BuffSource& source, const StatKey& stat, double amount) = 0;
  virtual void remove_ongoing_buffs_from_source(const BuffSource& source) = 0;
};

// The participants of one ongoing pass; entries may be empty (nullptr).
using OngoingUnits = std::vector<OngoingUnit*>;

// How many times each participant's on_ongoing_update runs in this pass (1 to
// begin with). Abilities raise the counts of others in on_compute_ongoing_repeats.
class RepeatCounts {
 public:
  RepeatCounts() = default;
  // The list is the pass's own and stays as it is while the counts live; the
  // counts are only stored once someone raises one, as few passes do.
  explicit RepeatCounts(const OngoingUnits& units) : _units(&units) {}

  // 1 for a participant that is not part of the pass.
  int get(const OngoingUnit* unit) const {
    if (_counts.empty()) return 1;
    const int i = index_of(unit);
    return i < 0 ? 1 : _counts[static_cast<size_t>(i)];
  }
  void set(const OngoingUnit* unit, int count) {
    const int i = index_of(unit);
    if (i < 0) return;
    if (_counts.empty()) _counts.assign(_units->size(), 1);
    _counts[static_cast<size_t>(i)] = count;
  }
  void raise(const OngoingUnit* unit, int by) { set(unit, get(unit) + by); }

 private:
  int index_of(const OngoingUnit* unit) const {
    if (!unit || !_units) return -1;
    for (size_t i = 0; i < _units->size(); ++i)
      if ((*_units)[i] == unit) return static_cast<int>(i);
    return -1;
  }

  const OngoingUnits* _units = nullptr;
  std::vector<int> _counts;
};

}  // namespace kelvari
