// The object of a Dict: the order of insertion, and lookups through the index
// that large objects keep beside it, agree with a plain list searched in order
// whatever the operations, across the size where the index starts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/ordered_map.h"
#include "engine/core/random.h"

namespace kelvari {
namespace {

using Map = OrderedMap<std::string, int>;

// The plain list the map must match: members in order, found by a search.
struct Reference {
  std::vector<std::pair<std::string, int>> items;
  int* find(const std::string& key) {
    for (auto& [k, v] : items)
      if (k == key) return &v;
    return nullptr;
  }
};

void expect_same(const Map& map, const Reference& ref, const std::string& when) {
  ASSERT_EQ(map.size(), ref.items.size()) << when;
  size_t i = 0;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(key, ref.items[i].first) << when << " at " << i;
    EXPECT_EQ(value, ref.items[i].second) << when << " at " << i;
    ++i;
  }
}

TEST(OrderedMap, AgreesWithAPlainListThroughInsertsErasesAndLookups) {
  Pcg32 rng(2027);
  for (const int keys : {8, static_cast<int>(Map::INDEX_FROM), 300, 5000}) {
    Map map;
    Reference ref;
    const uint32_t space = static_cast<uint32_t>(keys) * 2;
    const int ops = keys * 6;
    for (int op = 0; op < ops; ++op) {
      const std::string key = "k" + std::to_string(rng.next_u32() % space);
      const std::string when = std::to_string(keys) + " keys, op " + std::to_string(op);
      const uint32_t roll = rng.next_u32() % 10;
      if (roll < 6) {
        const auto [it, added] = map.emplace(key, op);
        EXPECT_EQ(added, ref.find(key) == nullptr) << when;
        if (added) ref.items.emplace_back(key, op);
        EXPECT_EQ(it->first, key) << when;
      } else if (roll < 8) {
        const size_t erased = map.erase(key);
        const size_t before = ref.items.size();
        std::erase_if(ref.items, [&](const auto& kv) { return kv.first == key; });
        EXPECT_EQ(erased, before - ref.items.size()) << when;
      } else {
        map[key] += 1;
        if (int* v = ref.find(key))
          *v += 1;
        else
          ref.items.emplace_back(key, 1);
      }
      // Every key of the space is found exactly where the list has it, or not at all.
      if (op % (ops / 8) == 0) {
        for (uint32_t k = 0; k < space; ++k) {
          const std::string probe = "k" + std::to_string(k);
          const int* want = ref.find(probe);
          const auto it = map.find(std::string_view(probe));
          ASSERT_EQ(it != map.end(), want != nullptr) << when << ": " << probe;
          EXPECT_EQ(map.count(probe), want ? 1u : 0u) << when << ": " << probe;
          if (want) {
            EXPECT_EQ(it->second, *want) << when << ": " << probe;
          }
        }
        expect_same(map, ref, when);
      }
    }
    expect_same(map, ref, std::to_string(keys) + " keys at the end");
    // Erasing a range from the middle keeps the order of the rest.
    if (map.size() > 4) {
      map.erase(map.begin() + 1, map.begin() + 3);
      ref.items.erase(ref.items.begin() + 1, ref.items.begin() + 3);
      expect_same(map, ref, "after a range erase");
      for (const auto& [k, v] : ref.items) {
        EXPECT_EQ(map.at(k), v);
      }
    }
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("k0"), map.end());
  }
}

TEST(OrderedMap, ADictKeepsItsOrderAndItsRepeatedKeysAsBefore) {
  // A repeated key keeps its first place and its last value, in the library's
  // parse as in the bounded reader; order counts for equality.
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(99 - i) + "\":" + std::to_string(i) + ",";
  text += "\"k99\":\"last\"}";
  const Dict parsed = Dict::parse(text);
  ASSERT_EQ(parsed.size(), 100u);
  EXPECT_EQ(parsed.begin().key(), "k99");
  EXPECT_EQ(parsed["k99"], "last");
  EXPECT_EQ(parsed["k0"], 99);
  Dict reordered = Dict::object();
  for (auto it = parsed.rbegin(); it != parsed.rend(); ++it) reordered[it.key()] = it.value();
  EXPECT_NE(reordered, parsed) << "the same members in another order are another object";
  Dict copy = parsed;
  copy.erase("k50");
  EXPECT_FALSE(copy.contains("k50"));
  EXPECT_EQ(copy.size(), 99u);
  EXPECT_EQ(to_json(parsed).find("\"k99\":\"last\""), 1u) << to_json(parsed).substr(0, 40);
}

}  // namespace
}  // namespace kelvari
