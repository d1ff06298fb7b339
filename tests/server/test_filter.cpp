// The filter language: what parses into which tree, and what is refused.

#include <gtest/gtest.h>

#include "server/filter.h"

namespace kelvari::server {
namespace {

// A compact text form of a tree, to compare parses in one line.
std::string show(const FilterNode& node) {
  if (node.kind != FilterNode::Kind::COMPARISON) {
    std::string out = node.kind == FilterNode::Kind::ALL_OF ? "and(" : "or(";
    for (size_t i = 0; i < node.children.size(); ++i) out += (i ? "," : "") + show(node.children[i]);
    return out + ")";
  }
  static const char* const OPS[] = {"=", "!=", ">", ">=", "<", "<=", "~", "!~"};
  std::string value;
  switch (node.value.kind) {
    case FilterValue::Kind::NULL_VALUE:
      value = "null";
      break;
    case FilterValue::Kind::BOOL:
      value = node.value.boolean ? "true" : "false";
      break;
    case FilterValue::Kind::INTEGER:
      value = "i" + std::to_string(node.value.integer);
      break;
    case FilterValue::Kind::REAL:
      value = "r" + std::to_string(node.value.real);
      break;
    case FilterValue::Kind::TEXT:
      value = "[" + node.value.text + "]";
      break;
  }
  return node.field + OPS[static_cast<int>(node.op)] + value;
}

TEST(FilterParse, ReadsTheGrammarIntoTrees) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"(user_id='U')", "user_id=[U]"},
      {"(user_id='U' && run_id='R')", "and(user_id=[U],run_id=[R])"},
      {"a=1 || b=2 && c=3", "or(a=i1,and(b=i2,c=i3))"},
      {"(a=1 || b=2) && c=3", "and(or(a=i1,b=i2),c=i3)"},
      {"x!=true", "x!=true"},
      {"x = false", "x=false"},
      {"x=null", "x=null"},
      {"set_id=''", "set_id=[]"},
      {"mmr>=-50 && mmr<=1.5", "and(mmr>=i-50,mmr<=r1.500000)"},
      {"a>1 && a<9", "and(a>i1,a<i9)"},
      {"user_id~'bot_' || user_id!~'x'", "or(user_id~[bot_],user_id!~[x])"},
      {"round~5", "round~i5"},
      {"name='it\\'s \\\\ here'", "name=[it's \\ here]"},
      {"name=\"double\"", "name=[double]"},
      {"name=\"it's \\\"so\\\"\"", "name=[it's \"so\"]"},
      {"user_data.display_name='Ann'", "user_data.display_name=[Ann]"},
      {"((((a=1))))", "a=i1"},
      {"(set_id='starter' || (set_id='' && version<=14))", "or(set_id=[starter],and(set_id=[],version<=i14))"},
  };
  for (const auto& c : cases) {
    FilterParse parse = parse_filter(c.text);
    ASSERT_TRUE(parse.ok) << c.text << ": " << parse.error;
    EXPECT_FALSE(parse.empty);
    EXPECT_EQ(show(parse.root), c.tree) << c.text;
  }
}

TEST(FilterParse, EmptyTextMatchesEverything) {
  for (const char* text : {"", "   "}) {
    FilterParse parse = parse_filter(text);
    EXPECT_TRUE(parse.ok);
    EXPECT_TRUE(parse.empty);
  }
}

TEST(FilterParse, RefusesMalformedAndHostileText) {
  const char* cases[] = {
      "(a=1",                   // unclosed
      "a=1)",                   // stray parenthesis
      "a=",                     // no value
      "=1",                     // no field
      "a==1",                   // no such operator
      "a='open",                // unterminated text
      "a='\\n'",                // unknown escape
      "a=\"open",               // unterminated text in double quotes
      "a=\"x'",                 // quotes do not pair across kinds
      "a=1 &&",                 // dangling join
      "a=1 & b=2",              // single ampersand
      "a=bareword",             // unquoted text
      "1=1",                    // a number is no field
      "a.=1",                   // empty path segment
      "a=1; DROP TABLE users",  // statement separator
      "a=1 -- comment",         // comment marker
      "a=1 /* x */",            // comment marker
      "a='x' OR 1=1",           // SQL words are no joins
      "user_id='' ) OR (1=1",   // quote breaking out
      "a=1e5",                  // no exponents
      "a=1.",                   // malformed real
      "a\"b=1",                 // quote in a field name
      "a'--=1",                 // quote and comment in a field name
      "a~true",                 // contains needs a text or a number
      "a!~null",
  };
  for (const char* text : cases) {
    FilterParse parse = parse_filter(text);
    EXPECT_FALSE(parse.ok) << text;
    EXPECT_FALSE(parse.error.empty()) << text;
  }
}

TEST(FilterParse, BoundsLengthAndNesting) {
  std::string deep(MAX_FILTER_DEPTH + 2, '(');
  deep += "a=1" + std::string(MAX_FILTER_DEPTH + 2, ')');
  EXPECT_FALSE(parse_filter(deep).ok);
  std::string long_text = "a='" + std::string(MAX_FILTER_LENGTH, 'x') + "'";
  EXPECT_FALSE(parse_filter(long_text).ok);
}

TEST(FilterParse, FieldPaths) {
  EXPECT_TRUE(is_field_path("a"));
  EXPECT_TRUE(is_field_path("user_data.display_name"));
  EXPECT_TRUE(is_field_path("_x9.y_"));
  for (const char* bad : {"", ".", "a.", ".a", "a..b", "9a", "a.9b", "a-b", "a b", "a\"", "a;"})
    EXPECT_FALSE(is_field_path(bad)) << bad;
}

}  // namespace
}  // namespace kelvari::server
