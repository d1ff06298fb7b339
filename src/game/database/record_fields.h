#pragma once
// RecordFields: checked reading of one content record. Every read falls back
// to the field's default like the tolerant dict readers, and also reports what
// was wrong (a value of the wrong kind, out of its range, an unknown key), so
// a content author sees the file and the field of each problem in the log.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/numbers.h"

namespace kelvari {

// Receives one problem: the record's path and the message.
using ProblemSink = std::function<void(const std::string& path, const std::string& message)>;

class RecordFields {
 public:
  // `where` names the record ("game/sets/starter.json"); `prefix` is prepended to
  // field names of nested objects ("shiny.").
  RecordFields(const Dict& record, std::string where, ProblemSink sink, std::string prefix = "");

  bool has(std::string_view key) const;
  const Dict* raw(std::string_view key);  // marks the key as read

  std::string text(std::string_view key, std::string_view fallback = "");
  // Whole numbers; reals with a fraction are reported and cut toward zero.
  int whole(std::string_view key, int fallback, int lo, int hi);
  double real(std::string_view key, double fallback, double lo, double hi);
  bool flag(std::string_view key, bool fallback = false);
  Color color(std::string_view key, const Color& fallback = Color{});
  // A list of texts (ids, keys); entries of another kind are reported and skipped.
  std::vector<std::string> text_list(std::string_view key);
  // An object value; a value of another kind is reported and read as empty.
  std::optional<Dict> object(std::string_view key);

  void problem(std::string_view key, const std::string& message);
  // Reports every key of the record that no read asked for.
  void report_unknown_keys();
  const std::string& where() const { return _where; }
  const ProblemSink& sink() const { return _sink; }

 private:
  const Dict* find(std::string_view key);

  const Dict& _record;
  std::string _where;
  ProblemSink _sink;
  std::string _prefix;
  std::set<std::string, std::less<>> _read;
};

}  // namespace kelvari
