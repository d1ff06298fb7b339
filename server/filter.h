#pragma once
// The record filter language of the list route: comparisons of a field with a
// literal, joined by && and || and grouped by parentheses. The text is parsed
// into a tree here; each store turns the tree into its own query with bound
// values, so nothing of the request text ever becomes part of a query.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::server {

enum class FilterOp { EQUAL, NOT_EQUAL, GREATER, GREATER_EQUAL, LESS, LESS_EQUAL, CONTAINS, NOT_CONTAINS };

struct FilterValue {
  enum class Kind { NULL_VALUE, BOOL, INTEGER, REAL, TEXT };
  Kind kind = Kind::NULL_VALUE;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;

  bool is_empty_text() const { return kind == Kind::TEXT && text.empty(); }
};

struct FilterNode {
  enum class Kind { COMPARISON, ALL_OF, ANY_OF };
  Kind kind = Kind::COMPARISON;
  // Comparison: a dotted field path ("round", "user_data.display_name").
  std::string field;
  FilterOp op = FilterOp::EQUAL;
  FilterValue value;
  // AllOf (&&) and AnyOf (||).
  std::vector<FilterNode> children;
};

struct FilterParse {
  bool ok = false;
  bool empty = true;  // the filter text held nothing: every row matches
  FilterNode root;
  std::string error;
};

inline constexpr size_t MAX_FILTER_LENGTH = 16384;
inline constexpr int MAX_FILTER_DEPTH = 32;
// The most comparisons a list request's filter may hold. A database turns a
// long chain of || into a tree as deep as the chain, which SQLite refuses
// past about a thousand; the bound keeps every request far below that on
// both stores, so both give the same answer.
inline constexpr size_t MAX_FILTER_COMPARISONS = 256;

// `max_comparisons` bounds filters from outside; the server's own are short.
FilterParse parse_filter(std::string_view text, size_t max_comparisons = SIZE_MAX);

// A text as a filter literal: single quotes, with quotes and backslashes
// inside escaped, so an outside value can never end the literal early.
std::string filter_literal(std::string_view text);

// The comparison `field = 'text'`, built without a round trip through text.
FilterNode text_equals(std::string field, std::string text);

// Every field path the tree compares, in order of appearance.
void collect_filter_fields(const FilterNode& node, std::vector<std::string>& out);

// A dotted path of identifiers ([A-Za-z_][A-Za-z0-9_]*), as fields, sort keys
// and field lists use them.
bool is_field_path(std::string_view path);
std::vector<std::string> split_path(std::string_view path);

// Whether `a op b` holds, for the comparison operators (false for the others).
template <typename T>
bool filter_holds(FilterOp op, const T& a, const T& b) {
  switch (op) {
    case FilterOp::EQUAL:
      return a == b;
    case FilterOp::NOT_EQUAL:
      return a != b;
    case FilterOp::GREATER:
      return a > b;
    case FilterOp::GREATER_EQUAL:
      return a >= b;
    case FilterOp::LESS:
      return a < b;
    case FilterOp::LESS_EQUAL:
      return a <= b;
    default:
      return false;
  }
}

// A field without a value compares as the zero value of the literal's kind
// ('' for texts, 0 for numbers, false for booleans): so `x!=true` holds for a
// false or missing x, and `x=''` for an empty or missing one. Both stores
// translate filters with this one rule.
bool zero_satisfies(FilterOp op, const FilterValue& v);

}  // namespace kelvari::server
