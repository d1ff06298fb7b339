#include "engine/core/json_reader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kelvari {

namespace {

// Builds the document from the parser's events. The parser itself keeps no
// recursion, and each limit is tested at the event that would pass it. Keys
// go straight into their object, whose index keeps each insert constant time.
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
    auto& members = top.value->get_ref<Dict::object_t&>();
    // A repeated key keeps its first place; its last value wins.
    auto at = members.find(k);
    if (at == members.end()) {
      if (members.size() >= _limits.max_keys)
        return fail("an object of more than " + std::to_string(_limits.max_keys) + " keys");
      at = members.emplace(std::move(k), Dict()).first;
    }
    top.pending = static_cast<size_t>(at - members.begin());
    return true;
  }

  // The fault named as a person reads it, with the byte it was found at; the
  // library's own words follow for anything else.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    if (!_error.empty()) return false;
    const std::string what = e.what();
    const std::string at = " at byte " + std::to_string(position);
    if (what.find("number overflow") != std::string::npos)
      _error = "a number out of range" + at;
    else if (what.find("UTF-8") != std::string::npos)
      _error = "invalid UTF-8" + at;
    else
      _error = "invalid JSON" + at + ": " + what;
    return false;
  }

  Dict take() { return std::move(_root); }
  const std::string& error() const { return _error; }

 private:
  // One open container. Frames are kept when they close and used again by
  // the next container at their depth.
  struct Frame {
    Dict* value = nullptr;
    size_t pending = 0;  // the member of an object whose value comes next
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
    auto& members = top.value->get_ref<Dict::object_t&>();
    Dict* slot = &(members.begin() + static_cast<std::ptrdiff_t>(top.pending))->second;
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
    --_depth;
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
