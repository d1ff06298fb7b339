#include "engine/core/dict_limits.h"

#include <cmath>
#include <optional>

namespace kelvari {

namespace {

class BoundedCopier {
 public:
  explicit BoundedCopier(const DictLimits& limits) : limits_(limits), budget_(limits.max_nodes) {}

  std::optional<Dict> copy(const Dict& v, int depth) {
    if (budget_ <= 0) return drop();
    if (v.is_null() || v.is_boolean() || v.is_number_integer()) return take(v);
    if (v.is_number_float()) return std::isfinite(v.get<double>()) ? take(v) : drop();
    if (v.is_string()) return v.get_ref<const std::string&>().size() <= limits_.max_text ? take(v) : drop();
    if (!v.is_array() && !v.is_object()) return drop();  // binary and discarded values
    if (depth + 1 > limits_.max_depth) return drop();
    --budget_;
    Dict out = v.is_array() ? Dict::array() : Dict::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (budget_ <= 0) {
        dropped_ = true;
        break;
      }
      if (v.is_object() && it.key().size() > limits_.max_text) {
        dropped_ = true;
        continue;
      }
      std::optional<Dict> kept = copy(*it, depth + 1);
      if (!kept) continue;
      if (v.is_array())
        out.push_back(std::move(*kept));
      else
        out[it.key()] = std::move(*kept);
    }
    return out;
  }

  bool dropped() const { return dropped_; }

 private:
  std::optional<Dict> take(const Dict& v) {
    --budget_;
    return v;
  }
  std::optional<Dict> drop() {
    dropped_ = true;
    return std::nullopt;
  }

  const DictLimits& limits_;
  int64_t budget_;
  bool dropped_ = false;
};

}  // namespace

Dict bounded_copy(const Dict& value, const DictLimits& limits, bool* dropped) {
  BoundedCopier copier(limits);
  std::optional<Dict> out = copier.copy(value, 0);
  if (dropped) *dropped = copier.dropped();
  return out ? std::move(*out) : Dict();
}

}  // namespace kelvari
