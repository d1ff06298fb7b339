/*
 * Turns filter text into a tree of comparisons and holds the helpers for field paths, literals and
 * missing values. parse_filter checks the length and hands the text to a Parser used for that one
 * run. The parser walks the text once through a shared position, descending from || groups to &&
 * groups to single comparisons, and a method returns false to stop the whole parse. The first
 * error recorded is the one reported. A parsed tree can then be walked for its field names, while
 * zero_satisfies settles how a row without a value compares.
 */
#include "server/filter.h"

#include <cctype>
#include <charconv>

namespace kelvari::server {
namespace {

// The cast matters: the <cctype> functions are undefined for negative values, which a plain char
// can hold for bytes above 127.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Recursive descent over: or := and ('||' and)* ; and := primary ('&&' primary)* ;
// primary := '(' or ')' | comparison ; comparison := path op literal.
class Parser {
 public:
  Parser(std::string_view text, size_t max_comparisons) : _text(text), _max_comparisons(max_comparisons) {}

  // Blank text succeeds with `empty` still true and a default root, so callers must check `empty`
  // before using the root. On failure the root may be partly filled.
  FilterParse run() {
    FilterParse out;
    skip_space();
    if (_pos == _text.size()) {
      out.ok = true;
      return out;
    }
    if (!parse_or(out.root, 0)) {
      out.error = _error;
      return out;
    }
    skip_space();
    // A complete expression may still leave text behind: "a=1)" parses a=1 and is then refused at
    // position 3.
    if (_pos != _text.size()) {
      out.error = "unexpected text at position " + std::to_string(_pos);
      return out;
    }
    out.ok = true;
    out.empty = false;
    return out;
  }

 private:
  bool fail(std::string message) {
    // Keeps the first message only, so an outer rule that fails afterwards can't replace the more
    // exact inner one. Returning false lets callers write `return fail(...)`.
    if (_error.empty()) _error = std::move(message) + " at position " + std::to_string(_pos);
    return false;
  }

  void skip_space() {
    while (_pos < _text.size() && std::isspace(static_cast<unsigned char>(_text[_pos]))) ++_pos;
  }

  // Leading space is consumed even when the token doesn't match. `_pos` never passes the end of
  // the text, which keeps substr from throwing; near the end it yields a shorter piece that simply
  // fails to match.
  bool take(std::string_view token) {
    skip_space();
    if (_text.substr(_pos, token.size()) != token) return false;
    _pos += token.size();
    return true;
  }

  bool parse_or(FilterNode& out, int depth) {
    // Nesting grows only through parentheses, and each passes through here, so this check bounds
    // the recursion. The outermost call has depth 0, so 32 nested parentheses are accepted and the
    // 33rd is refused.
    if (depth > MAX_FILTER_DEPTH) return fail("filter nested too deeply");
    return parse_joined(out, "||", FilterNode::Kind::ANY_OF, [&](FilterNode& n) { return parse_and(n, depth); });
  }

  bool parse_and(FilterNode& out, int depth) {
    // Called beneath parse_or, so && binds tighter: "a=1 || b=2 && c=3" becomes ANY_OF of a=1 and
    // an ALL_OF holding b=2 and c=3.
    return parse_joined(out, "&&", FilterNode::Kind::ALL_OF, [&](FilterNode& n) { return parse_primary(n, depth); });
  }

  // One or more `next` joined by `joiner`; a single one stands for itself.
  template <typename Next>
  bool parse_joined(FilterNode& out, std::string_view joiner, FilterNode::Kind kind, Next next) {
    FilterNode first;
    if (!next(first)) return false;
    if (!peek_is(joiner)) {
      out = std::move(first);
      return true;
    }
    // Children are added flat, so a chain of a hundred terms gives one node with a hundred
    // children rather than a hundred levels.
    out = FilterNode{};
    out.kind = kind;
    out.children.push_back(std::move(first));
    while (take(joiner)) {
      FilterNode more;
      if (!next(more)) return false;
      out.children.push_back(std::move(more));
    }
    return true;
  }

  bool peek_is(std::string_view token) {
    skip_space();
    return _text.substr(_pos, token.size()) == token;
  }

  bool parse_primary(FilterNode& out, int depth) {
    if (take("(")) {
      if (!parse_or(out, depth + 1)) return false;
      if (!take(")")) return fail("missing closing parenthesis");
      return true;
    }
    return parse_comparison(out);
  }

  bool parse_comparison(FilterNode& out) {
    // Counted across the whole text, not per group, and before the comparison is read. With a
    // limit of 256 the 257th stops the parse.
    if (++_comparisons > _max_comparisons) {
      _error = "more than " + std::to_string(_max_comparisons) + " comparisons (the most a filter may hold)";
      return false;
    }
    skip_space();
    size_t start = _pos;
    while (_pos < _text.size() && (is_ident_char(_text[_pos]) || _text[_pos] == '.')) ++_pos;
    std::string_view path = _text.substr(start, _pos - start);
    if (path.empty()) return fail("expected a field name");
    // The scan above takes digits and dots freely, so "a..b" or "1a" arrives here whole and is
    // refused as one bad name.
    if (!is_field_path(path)) return fail("invalid field name");
    out.kind = FilterNode::Kind::COMPARISON;
    out.field = std::string(path);
    if (!parse_operator(out.op)) return false;
    if (!parse_literal(out.value)) return false;
    bool like = out.op == FilterOp::CONTAINS || out.op == FilterOp::NOT_CONTAINS;
    if (like && (out.value.kind == FilterValue::Kind::NULL_VALUE || out.value.kind == FilterValue::Kind::BOOL))
      return fail("~ and !~ need a text or a number");
    return true;
  }

  bool parse_operator(FilterOp& op) {
    skip_space();
    // Longest operators first so that ">=" is not read as ">".
    static constexpr std::pair<std::string_view, FilterOp> OPS[] = {
        {"!=", FilterOp::NOT_EQUAL},    {">=", FilterOp::GREATER_EQUAL}, {"<=", FilterOp::LESS_EQUAL},
        {"!~", FilterOp::NOT_CONTAINS}, {"=", FilterOp::EQUAL},          {">", FilterOp::GREATER},
        {"<", FilterOp::LESS},          {"~", FilterOp::CONTAINS}};
    for (const auto& [token, value] : OPS) {
      if (_text.substr(_pos, token.size()) == token) {
        _pos += token.size();
        op = value;
        return true;
      }
    }
    return fail("expected a comparison operator");
  }

  bool parse_literal(FilterValue& value) {
    skip_space();
    if (_pos >= _text.size()) return fail("expected a value");
    char c = _text[_pos];
    // Clients of this dialect quote texts either way.
    if (c == '\'' || c == '"') return parse_text(value, c);
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return parse_number(value);
    size_t start = _pos;
    while (_pos < _text.size() && is_ident_char(_text[_pos])) ++_pos;
    // The whole word is read before comparing, so "trueish" isn't taken as true with text left
    // over.
    std::string_view word = _text.substr(start, _pos - start);
    if (word == "true" || word == "false") {
      value.kind = FilterValue::Kind::BOOL;
      value.boolean = word == "true";
      return true;
    }
    if (word == "null") {
      value.kind = FilterValue::Kind::NULL_VALUE;
      return true;
    }
    // Steps back so that the error names the start of the word, not its end.
    _pos = start;
    return fail("expected a quoted text, a number, true, false or null");
  }

  bool parse_text(FilterValue& value, char quote) {
    ++_pos;  // opening quote
    value.kind = FilterValue::Kind::TEXT;
    while (_pos < _text.size()) {
      char c = _text[_pos++];
      if (c == quote) return true;
      if (c == '\\') {
        if (_pos >= _text.size()) break;
        char next = _text[_pos++];
        // Only a backslash and the two quotes can be escaped. The quote that didn't open the text
        // needs no escape.
        if (next != '\\' && next != '\'' && next != '"') return fail("unknown escape in text");
        value.text.push_back(next);
        continue;
      }
      value.text.push_back(c);
    }
    return fail("unterminated text");
  }

  bool parse_number(FilterValue& value) {
    size_t start = _pos;
    if (_text[_pos] == '-') ++_pos;
    bool digits = false, fraction = false;
    while (_pos < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_pos]))) {
      ++_pos;
      digits = true;
    }
    if (_pos < _text.size() && _text[_pos] == '.') {
      fraction = true;
      ++_pos;
      bool frac_digits = false;
      while (_pos < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_pos]))) {
        ++_pos;
        frac_digits = true;
      }
      // Digits are needed on both sides of the point, so "1." is malformed. So is "1e5", because a
      // letter directly follows the digits.
      digits = digits && frac_digits;
    }
    if (!digits || (_pos < _text.size() && is_ident_char(_text[_pos]))) {
      _pos = start;
      return fail("malformed number");
    }
    std::string_view number = _text.substr(start, _pos - start);
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (!fraction) {
      value.kind = FilterValue::Kind::INTEGER;
      auto result = std::from_chars(first, last, value.integer);
      if (result.ec == std::errc() && result.ptr == last) return true;
    }
    // Also reached by whole numbers too large for int64_t: 9223372036854775808 becomes a REAL,
    // with the precision of a double.
    value.kind = FilterValue::Kind::REAL;
    auto result = std::from_chars(first, last, value.real);
    if (result.ec == std::errc() && result.ptr == last) return true;
    _pos = start;
    return fail("number out of range");
  }

  std::string_view _text;
  size_t _max_comparisons;
  size_t _comparisons = 0;
  size_t _pos = 0;
  std::string _error;
};

}  // namespace

FilterParse parse_filter(std::string_view text, size_t max_comparisons) {
  if (text.size() > MAX_FILTER_LENGTH) {
    FilterParse out;
    out.error = "filter too long";
    return out;
  }
  return Parser(text, max_comparisons).run();
}

void collect_filter_fields(const FilterNode& node, std::vector<std::string>& out) {
  if (node.kind == FilterNode::Kind::COMPARISON) {
    // Duplicates stay: a field compared twice is listed twice.
    out.push_back(node.field);
    return;
  }
  for (const auto& child : node.children) collect_filter_fields(child, out);
}

bool is_field_path(std::string_view path) {
  if (path.empty()) return false;
  bool segment_start = true;
  for (char c : path) {
    if (c == '.') {
      if (segment_start) return false;
      segment_start = true;
      continue;
    }
    if (segment_start ? !is_ident_start(c) : !is_ident_char(c)) return false;
    segment_start = false;
  }
  // Still being at a segment start means the path ended in a dot, as in "a.".
  return !segment_start;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    // Doesn't validate: "a.b" gives two parts, "a." gives "a" and an empty part, and an empty path
    // gives one empty part.
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// For a missing x, x<5 holds because 0<5, while x>=1 doesn't. A null literal gives false, as do
// the contains operators through filter_holds.
bool zero_satisfies(FilterOp op, const FilterValue& v) {
  switch (v.kind) {
    case FilterValue::Kind::TEXT:
      return filter_holds<std::string>(op, "", v.text);
    case FilterValue::Kind::INTEGER:
      return filter_holds<int64_t>(op, 0, v.integer);
    case FilterValue::Kind::REAL:
      return filter_holds<double>(op, 0.0, v.real);
    case FilterValue::Kind::BOOL:
      return filter_holds<int>(op, 0, v.boolean ? 1 : 0);
    default:
      return false;
  }
}

FilterNode text_equals(std::string field, std::string text) {
  // The node's kind is already COMPARISON by default. The text goes in as it is, so it must not be
  // escaped first.
  FilterNode node;
  node.field = std::move(field);
  node.op = FilterOp::EQUAL;
  node.value.kind = FilterValue::Kind::TEXT;
  node.value.text = std::move(text);
  return node;
}

std::string filter_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // The inverse of parse_text: it's becomes 'it\'s', which parses back to the same text. Double
    // quotes need no escape inside single quotes.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace kelvari::server
