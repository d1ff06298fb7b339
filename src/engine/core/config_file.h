#pragma once
// The small configuration file format of "settings.cfg" and friends:
//   [section]
//   key=value
// Values are typed: integers, reals, true/false, "quoted text", and JSON arrays
// or objects. Unknown sections and keys, and their order, survive a round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/files.h"

namespace kelvari {

class ConfigFile {
 public:
  bool load(const fs::path& path);  // false when missing or unreadable (the file stays empty)
  bool save(const fs::path& path) const;
  // Parses text; lines that cannot be read are skipped with a warning, and then
  // the answer is false (the rest of the file is still read). Past `max_keys`
  // entries (sections and keys) reading stops there, with a warning, and the
  // answer is false: a file that size is no file of ours.
  bool parse(std::string_view text, size_t max_keys = SIZE_MAX);
  std::string to_string() const;

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  Variant get_value(std::string_view section, std::string_view key, const Variant& fallback = Variant()) const;
  void set_value(std::string_view section, std::string_view key, const Variant& value);
  void erase_key(std::string_view section, std::string_view key);
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  void clear() { _data = Dict::object(); }
  const Dict& as_dict() const { return _data; }

 private:
  Dict _data = Dict::object();  // section -> key -> value, in file order
};

}  // namespace kelvari
