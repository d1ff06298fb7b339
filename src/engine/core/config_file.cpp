/*
 * Reads and writes the sectioned key=value text, holding it as a Dict of sections, each a Dict of
 * keys. parse() merges into that Dict line by line, load() empties it first, and the accessors and
 * to_string() work on what it then holds. Values go through JSON in both directions, so their
 * types last.
 */
#include "engine/core/config_file.h"

#include "engine/core/log.h"
#include "engine/core/strings.h"

namespace kelvari {

namespace {
// Files written on Windows end their lines with "\r\n".
constexpr std::string_view BLANKS = " \t\r";
}  // namespace

bool ConfigFile::load(const fs::path& path) {
  clear();
  const auto text = read_text_file(path);
  if (!text) return false;
  // The answer of parse() is dropped, so a file with skipped lines still loads as true.
  parse(*text);
  return true;
}

bool ConfigFile::save(const fs::path& path) const { return write_file_atomic(path, to_string()); }

bool ConfigFile::parse(std::string_view text, size_t max_keys) {
  bool clean = true;
  std::string section;
  size_t line_no = 0;
  size_t entries = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl), BLANKS);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Counted before the line is understood, so section lines and unreadable ones use up the limit
    // too: with max_keys 2, the third such line ends the reading.
    if (++entries > max_keys) {
      log_warning("ConfigFile", "more than " + std::to_string(max_keys) + " entries; the rest from line " +
                                    std::to_string(line_no) + " on is not read");
      return false;
    }
    // A lone "[" fails this test, so the size here is at least 2 and the subtraction cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(trim(line.substr(1, line.size() - 2), BLANKS));
      // A section named twice keeps its earlier keys.
      if (!_data.contains(section)) _data[section] = Dict::object();
      continue;
    }
    // The first '=' splits, so "a=b=c" gives key a and text b=c.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      log_warning("ConfigFile", "line " + std::to_string(line_no) + " is not key=value, skipped");
      clean = false;
      continue;
    }
    const std::string key(trim(line.substr(0, eq), BLANKS));
    const std::string_view raw = trim(line.substr(eq + 1), BLANKS);
    Dict value;
    if (!parse_json(raw, value)) value = std::string(raw);  // a bare word reads as text
    _data[section][key] = value;
  }
  return clean;
}

std::string ConfigFile::to_string() const {
  std::string out;
  bool first = true;
  for (auto it = _data.begin(); it != _data.end(); ++it) {
    if (!first) out += "\n";
    first = false;
    // Keys read before any section line sit under the empty name, which gets no header.
    if (!it.key().empty()) out += "[" + it.key() + "]\n\n";
    for (auto kv = it.value().begin(); kv != it.value().end(); ++kv) out += kv.key() + "=" + to_json(kv.value()) + "\n";
  }
  return out;
}

bool ConfigFile::has_section(std::string_view section) const { return dict_has(_data, section); }

bool ConfigFile::has_key(std::string_view section, std::string_view key) const {
  const Dict* s = dict_get(_data, section);
  return s && dict_has(*s, key);
}

Variant ConfigFile::get_value(std::string_view section, std::string_view key, const Variant& fallback) const {
  const Dict* s = dict_get(_data, section);
  const Dict* v = s ? dict_get(*s, key) : nullptr;
  return v ? *v : fallback;
}

void ConfigFile::set_value(std::string_view section, std::string_view key, const Variant& value) {
  _data[std::string(section)][std::string(key)] = value;
}

void ConfigFile::erase_key(std::string_view section, std::string_view key) {
  // operator[] would create a missing section, hence the test; erasing the last key leaves an
  // empty section behind.
  if (_data.contains(section)) _data[std::string(section)].erase(std::string(key));
}

std::vector<std::string> ConfigFile::sections() const {
  std::vector<std::string> out;
  for (auto it = _data.begin(); it != _data.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::string> ConfigFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  const Dict* s = dict_get(_data, section);
  if (s)
    for (auto it = s->begin(); it != s->end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace kelvari
