#pragma once
// Included before every source of the web build: what the web toolchain's
// libc++ (13) lacks of C++20 and the code uses. Native builds never see it.
#include <bit>
#include <compare>
#include <type_traits>
#include <utility>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_three_way_comparison) || __cpp_lib_three_way_comparison < 201907L
struct compare_three_way {
  template <class T, class U>
  constexpr auto operator()(T&& t, U&& u) const {
    return std::forward<T>(t) <=> std::forward<U>(u);
  }
  using is_transparent = void;
};
#endif

}  // namespace std
