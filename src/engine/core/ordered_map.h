#pragma once
// The object of a Dict: members in insertion order, with a hash index beside
// the order once an object grows past a few keys, so inserting and looking up
// a key cost the same in an object of ten keys or of a million. Small objects
// (nearly all of them) keep no index and are searched in order, as before.
//
// It has the shape nlohmann::basic_json expects of its object type. Members
// are (key, value) pairs in a vector; a key must not be changed through an
// iterator (the index would lose it). Erasing shifts the later members and
// rebuilds the index: linear, as erasing from the middle of an order is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvari {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class OrderedMap {
 public:
  using key_type = Key;
  using mapped_type = T;
  // Not a const key: the vector then moves its members when it grows instead
  // of copying every key and value already read.
  using value_type = std::pair<Key, T>;
  using Container = std::vector<value_type>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using reverse_iterator = typename Container::reverse_iterator;
  using const_reverse_iterator = typename Container::const_reverse_iterator;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using pointer = value_type*;
  using const_pointer = const value_type*;
  // Transparent: a key may be looked up as a std::string_view or a literal.
  using key_compare = std::equal_to<>;

  // Below this many members a search in order is as quick as the index.
  static constexpr size_type INDEX_FROM = 16;

  OrderedMap() = default;
  template <class It>
  OrderedMap(It first, It last) {
    insert(first, last);
  }
  OrderedMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

  iterator begin() noexcept { return _items.begin(); }
  iterator end() noexcept { return _items.end(); }
  const_iterator begin() const noexcept { return _items.begin(); }
  const_iterator end() const noexcept { return _items.end(); }
  const_iterator cbegin() const noexcept { return _items.cbegin(); }
  const_iterator cend() const noexcept { return _items.cend(); }
  reverse_iterator rbegin() noexcept { return _items.rbegin(); }
  reverse_iterator rend() noexcept { return _items.rend(); }
  const_reverse_iterator rbegin() const noexcept { return _items.rbegin(); }
  const_reverse_iterator rend() const noexcept { return _items.rend(); }

  bool empty() const noexcept { return _items.empty(); }
  size_type size() const noexcept { return _items.size(); }
  size_type max_size() const noexcept { return std::min<size_type>(_items.max_size(), UINT32_MAX - 1); }
  size_type capacity() const noexcept { return _items.capacity(); }
  void reserve(size_type n) { _items.reserve(n); }
  void clear() noexcept {
    _items.clear();
    _slots.clear();
  }

  template <class K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    const size_type at = position(view(key));
    if (at != NONE) return {begin() + static_cast<difference_type>(at), false};
    _items.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    indexed_append();
    return {std::prev(end()), true};
  }
  std::pair<iterator, bool> insert(value_type&& value) {
    return emplace(std::move(value.first), std::move(value.second));
  }
  std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }

  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key)).first->second;
  }
  template <class K>
  const T& operator[](const K& key) const {
    return at(key);
  }
  template <class K>
  T& at(const K& key) {
    const size_type i = position(view(key));
    if (i == NONE) throw std::out_of_range("key not found");
    return _items[i].second;
  }
  template <class K>
  const T& at(const K& key) const {
    const size_type i = position(view(key));
    if (i == NONE) throw std::out_of_range("key not found");
    return _items[i].second;
  }

  template <class K>
  iterator find(const K& key) {
    const size_type i = position(view(key));
    return i == NONE ? end() : begin() + static_cast<difference_type>(i);
  }
  template <class K>
  const_iterator find(const K& key) const {
    const size_type i = position(view(key));
    return i == NONE ? end() : begin() + static_cast<difference_type>(i);
  }
  template <class K>
  size_type count(const K& key) const {
    return position(view(key)) == NONE ? 0 : 1;
  }

  template <class K, class = std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>>>
  size_type erase(const K& key) {
    const size_type i = position(view(key));
    if (i == NONE) return 0;
    erase(begin() + static_cast<difference_type>(i));
    return 1;
  }
  iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(const_iterator first, const_iterator last) {
    const difference_type offset = first - cbegin();
    if (first == last) return begin() + offset;
    _items.erase(first, last);
    rebuild();
    return begin() + offset;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a._items == b._items; }
  friend auto operator<=>(const OrderedMap& a, const OrderedMap& b) { return a._items <=> b._items; }

 private:
  static constexpr size_type NONE = static_cast<size_type>(-1);

  template <class K>
  static std::string_view view(const K& key) {
    return std::string_view(key);
  }
  static size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  size_type position(std::string_view key) const {
    if (_slots.empty()) {
      for (size_type i = 0; i < _items.size(); ++i)
        if (_items[i].first == key) return i;
      return NONE;
    }
    const size_t mask = _slots.size() - 1;
    for (size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const uint32_t slot = _slots[s];
      if (slot == 0) return NONE;
      if (_items[slot - 1].first == key) return slot - 1;
    }
  }

  // Files the member just appended; the table grows before it is half full.
  void indexed_append() {
    if (_slots.empty()) {
      if (_items.size() >= INDEX_FROM) rebuild();
      return;
    }
    if (_items.size() * 2 > _slots.size()) {
      rebuild();
      return;
    }
    place(_items.size() - 1);
  }
  void place(size_type i) {
    const size_t mask = _slots.size() - 1;
    size_t s = hash(_items[i].first) & mask;
    while (_slots[s] != 0) s = (s + 1) & mask;
    _slots[s] = static_cast<uint32_t>(i + 1);
  }
  void rebuild() {
    _slots.clear();
    if (_items.size() < INDEX_FROM) return;
    size_t room = 64;
    while (room < _items.size() * 4) room *= 2;
    _slots.assign(room, 0);
    for (size_type i = 0; i < _items.size(); ++i) place(i);
  }

  Container _items;
  // Open addressing: member position + 1, 0 for an empty slot.
  std::vector<uint32_t> _slots;
};

}  // namespace kelvari
