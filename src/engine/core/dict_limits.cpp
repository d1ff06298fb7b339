/*
 * Copies a dictionary value depth first under limits on depth, node count and text length, leaving
 * out what breaks them. One budget is shared by the whole walk, so early members can use up what
 * later ones would need, and a single flag records that something was lost.
 */
#include "engine/core/dict_limits.h"

#include <cmath>
#include <optional>

namespace kelvari {

namespace {

class BoundedCopier {
 public:
  explicit BoundedCopier(const DictLimits& limits) : _limits(limits), _budget(limits.max_nodes) {}

  std::optional<Dict> copy(const Dict& v, int depth) {
    if (_budget <= 0) return drop();
    if (v.is_null() || v.is_boolean() || v.is_number_integer()) return take(v);
    if (v.is_number_float()) return std::isfinite(v.get<double>()) ? take(v) : drop();
    if (v.is_string()) return v.get_ref<const std::string&>().size() <= _limits.max_text ? take(v) : drop();
    if (!v.is_array() && !v.is_object()) return drop();  // binary and discarded values
    // With max_depth 1, [[5]] becomes []: the inner array would be level 2.
    if (depth + 1 > _limits.max_depth) return drop();
    // Paid before its members are visited, so a container keeps its place even when all of them
    // are dropped.
    --_budget;
    Dict out = v.is_array() ? Dict::array() : Dict::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (_budget <= 0) {
        _dropped = true;
        break;
      }
      if (v.is_object() && it.key().size() > _limits.max_text) {
        _dropped = true;
        continue;
      }
      std::optional<Dict> kept = copy(*it, depth + 1);
      // A dropped array element leaves no gap: [1, NaN, 2] becomes [1, 2], so later indexes shift.
      if (!kept) continue;
      if (v.is_array())
        out.push_back(std::move(*kept));
      else
        out[it.key()] = std::move(*kept);
    }
    return out;
  }

  bool dropped() const { return _dropped; }

 private:
  std::optional<Dict> take(const Dict& v) {
    --_budget;
    return v;
  }
  std::optional<Dict> drop() {
    _dropped = true;
    return std::nullopt;
  }

  const DictLimits& _limits;
  int64_t _budget;
  bool _dropped = false;
};

}  // namespace

Dict bounded_copy(const Dict& value, const DictLimits& limits, bool* dropped) {
  BoundedCopier copier(limits);
  std::optional<Dict> out = copier.copy(value, 0);
  if (dropped) *dropped = copier.dropped();
  return out ? std::move(*out) : Dict();
}

}  // namespace kelvari
