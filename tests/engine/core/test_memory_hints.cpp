#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/memory_hints.h"

using namespace kelvari;

namespace {

char pattern(size_t i) { return static_cast<char>((i * 2654435761u) >> 24); }

}  // namespace

// Advice is only a hint: whatever the size or alignment, the bytes already in
// the buffer and around the advised part stay as they were, and the buffer
// takes new bytes as before.
TEST(MemoryHints, HugePageAdviceKeepsEveryByte) {
  constexpr size_t MIB = size_t{1} << 20;
  struct Case {
    size_t offset, bytes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {4095, 2 * MIB - 1}, {0, 2 * MIB}, {17, 5 * MIB + 123}, {MIB, 6 * MIB}};
  const size_t total = 8 * MIB;
  std::unique_ptr<char[]> buffer(new char[total]);
  for (const Case& c : cases) {
    for (size_t i = 0; i < total; ++i) buffer[i] = pattern(i);
    advise_huge_pages(buffer.get() + c.offset, c.bytes);
    size_t wrong = 0;
    for (size_t i = 0; i < total; ++i) wrong += buffer[i] != pattern(i);
    EXPECT_EQ(wrong, 0u) << "offset " << c.offset << ", " << c.bytes << " bytes";
    for (size_t i = c.offset; i < c.offset + c.bytes; ++i) buffer[i] = static_cast<char>(~pattern(i));
    wrong = 0;
    for (size_t i = c.offset; i < c.offset + c.bytes; ++i) wrong += buffer[i] != static_cast<char>(~pattern(i));
    EXPECT_EQ(wrong, 0u) << "offset " << c.offset << ", " << c.bytes << " bytes";
  }
  advise_huge_pages(nullptr, 4 * MIB);
  std::string fresh;
  fresh.reserve(3 * MIB);
  advise_huge_pages(fresh.data(), fresh.capacity());
  fresh.assign(3 * MIB, 'k');
  EXPECT_EQ(fresh.find_first_not_of('k'), std::string::npos);
}
