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
//
// An object's members gather in a plain list of (key, value) pairs and move
// into the object when it closes, in one allocation. Appended to the object
// itself, every growth of its storage would copy the members read so far,
// values and all: its pairs hold a const key, which makes them copied rather
// than moved, so a body whose large member came first was copied whole
// again for each later key.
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
    Frame& top = _stack[_depth - 1];
    if (const std::optional<size_t> at = top.find(k)) {
      top.pending = *at;
      return true;
    }
    if (top.members.size() >= _limits.max_keys)
      return fail("an object of more than " + std::to_string(_limits.max_keys) + " keys");
    if (top.indexed) top.index.emplace(k, top.members.size());
    top.pending = top.members.size();
    top.members.emplace_back(std::move(k), Dict());
    top.maybe_index();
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
  // The ordered object's own vector, filled once its members are known.
  using Storage = Dict::object_t::Container;
  // Below this many keys a linear search is cheaper than the index.
  static constexpr size_t INDEX_FROM = 32;

  // One open container. Frames are kept when they close and used again by
  // the next container at their depth, with the lists' room.
  struct Frame {
    Dict* value = nullptr;
    std::vector<std::pair<std::string, Dict>> members;  // of an object, in order
    size_t pending = 0;                                  // the member whose value comes next
    bool indexed = false;
    std::unordered_map<std::string, size_t> index;

    std::optional<size_t> find(const std::string& k) const {
      if (indexed) {
        const auto it = index.find(k);
        return it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
      }
      for (size_t i = 0; i < members.size(); ++i)
        if (members[i].first == k) return i;
      return std::nullopt;
    }
    void maybe_index() {
      if (indexed || members.size() < INDEX_FROM) return;
      indexed = true;
      index.reserve(members.size() * 2);
      for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
    }
  };

  bool fail(std::string what) {
    if (_error.empty()) _error = "refused: " + std::move(what);
    return false;
  }

  // Places a value where the document expects the next one; its address.
  // A container's address holds while it is open: nothing is added beside
  // it until it closes.
  Dict* place(Dict&& v) {
    if (_depth == 0) {
      _root = std::move(v);
      return &_root;
    }
    Frame& top = _stack[_depth - 1];
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<Dict::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    Dict* slot = &top.members[top.pending].second;
    *slot = std::move(v);
    return slot;
  }

  bool put(Dict&& v) {
    if (++_values > _limits.max_values) return fail("more than " + std::to_string(_limits.max_values) + " values");
    place(std::move(v));
    return true;
  }

  bool open(Dict&& container) {
    if (static_cast<int>(_depth) + 1 > _limits.max_depth)
      return fail("nested deeper than " + std::to_string(_limits.max_depth) + " levels");
    if (++_values > _limits.max_values) return fail("more than " + std::to_string(_limits.max_values) + " values");
    Dict* at = place(std::move(container));
    if (_depth == _stack.size()) _stack.emplace_back();
    Frame& frame = _stack[_depth++];
    frame.value = at;
    frame.pending = 0;
    return true;
  }

  bool close() {
    Frame& frame = _stack[--_depth];
    if (frame.value->is_object()) {
      auto& storage = static_cast<Storage&>(frame.value->get_ref<Dict::object_t&>());
      storage.reserve(frame.members.size());
      for (auto& [k, v] : frame.members) storage.emplace_back(std::move(k), std::move(v));
      frame.members.clear();
      if (frame.indexed) {
        frame.index.clear();
        frame.indexed = false;
      }
    }
    return true;
  }

  const JsonLimits& _limits;
  Dict _root;
  std::vector<Frame> _stack;
  size_t _depth = 0;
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
