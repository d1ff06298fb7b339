#include "engine/core/json_reader.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvari {

namespace {

// Builds the document from the parser's events. The parser itself keeps no
// recursion, and each limit is tested at the event that would pass it.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(const JsonLimits& limits) : _limits(limits) {}

  bool null() { return put(Dict()); }
  bool boolean(bool v) { return put(Dict(v)); }
  bool number_integer(Dict::number_integer_t v) { return put(Dict(v)); }
  bool number_unsigned(Dict::number_unsigned_t v) { return put(Dict(v)); }
  bool number_float(Dict::number_float_t v, const std::string&) { return put(Dict(v)); }
  bool string(std::string& v) {
    if (v.size() > _limits.max_text) return fail("a text longer than " + std::to_string(_limits.max_text) + " bytes");
    return put(Dict(std::move(v)));
  }
  bool binary(Dict::binary_t&) { return fail("a binary value"); }
  bool start_object(std::size_t) { return open(Dict::object()); }
  bool start_array(std::size_t) { return open(Dict::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (k.size() > _limits.max_text) return fail("a key longer than " + std::to_string(_limits.max_text) + " bytes");
    Frame& top = _stack.back();
    auto& storage = static_cast<Storage&>(top.value->get_ref<Dict::object_t&>());
    if (const std::optional<size_t> at = top.find(storage, k)) {
      top.pending = &storage[*at].second;
      return true;
    }
    if (storage.size() >= _limits.max_keys)
      return fail("an object of more than " + std::to_string(_limits.max_keys) + " keys");
    if (top.indexed) top.index.emplace(k, storage.size());
    storage.emplace_back(std::move(k), Dict());
    top.pending = &storage.back().second;
    top.maybe_index(storage);
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    if (_error.empty()) _error = e.what();
    return false;
  }

  Dict take() { return std::move(_root); }
  const std::string& error() const { return _error; }

 private:
  // The ordered object's own vector: appending to it directly skips the
  // linear search of its insert, which the index beside it replaces.
  using Storage = Dict::object_t::Container;
  // Below this many keys a linear search is cheaper than the index.
  static constexpr size_t INDEX_FROM = 32;

  struct Frame {
    Dict* value = nullptr;
    Dict* pending = nullptr;  // the member whose value comes next
    bool indexed = false;
    std::unordered_map<std::string, size_t> index;

    std::optional<size_t> find(const Storage& storage, const std::string& k) const {
      if (indexed) {
        const auto it = index.find(k);
        return it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
      }
      for (size_t i = 0; i < storage.size(); ++i)
        if (storage[i].first == k) return i;
      return std::nullopt;
    }
    void maybe_index(const Storage& storage) {
      if (indexed || storage.size() < INDEX_FROM) return;
      indexed = true;
      index.reserve(storage.size() * 2);
      for (size_t i = 0; i < storage.size(); ++i) index.emplace(storage[i].first, i);
    }
  };

  bool fail(std::string what) {
    if (_error.empty()) _error = "refused: " + std::move(what);
    return false;
  }

  // Places a value where the document expects the next one; its address.
  Dict* place(Dict&& v) {
    if (_stack.empty()) {
      _root = std::move(v);
      return &_root;
    }
    Frame& top = _stack.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<Dict::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    Dict* slot = top.pending;
    top.pending = nullptr;
    *slot = std::move(v);
    return slot;
  }

  bool put(Dict&& v) {
    if (++_values > _limits.max_values) return fail("more than " + std::to_string(_limits.max_values) + " values");
    place(std::move(v));
    return true;
  }

  bool open(Dict&& container) {
    if (static_cast<int>(_stack.size()) + 1 > _limits.max_depth)
      return fail("nested deeper than " + std::to_string(_limits.max_depth) + " levels");
    if (++_values > _limits.max_values) return fail("more than " + std::to_string(_limits.max_values) + " values");
    Dict* at = place(std::move(container));
    _stack.emplace_back();
    _stack.back().value = at;
    return true;
  }

  bool close() {
    _stack.pop_back();
    return true;
  }

  const JsonLimits& _limits;
  Dict _root;
  std::vector<Frame> _stack;
  int64_t _values = 0;
  std::string _error;
};

}  // namespace

bool read_json_bounded(std::string_view text, Dict& out, const JsonLimits& limits, std::string* error) {
  out = Dict();
  if (text.size() > limits.max_bytes) {
    if (error) *error = "refused: a text of more than " + std::to_string(limits.max_bytes) + " bytes";
    return false;
  }
  BoundedBuilder builder(limits);
  const bool ok = Dict::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    if (error) *error = builder.error().empty() ? "invalid JSON" : builder.error();
    return false;
  }
  out = builder.take();
  return true;
}

}  // namespace kelvari
