/*
 * Writes a record as JSON text straight into the caller's string, without building a second Dict.
 * append_whole_record fixes the key order and sends plain strings down a quick path, leaving
 * everything else to the JSON library.
 */
#include "server/record_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kelvari::server {

std::string collection_id(std::string_view name) {
  // Unsigned arithmetic wraps at 32 bits, so a name hashes alike everywhere. An empty name skips
  // the loop and gives "pbc_2166136261".
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  // Four prefix characters, ten digits and the terminator take 15 of the 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "pbc_%010u", hash);
  return text;
}

void append_json(std::string& out, const Dict& value) {
  // With `replace`, invalid UTF-8 becomes a replacement character instead of throwing midway
  // through the text.
  nlohmann::detail::serializer<Dict> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Dict::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

namespace {

// Texts of plain ASCII as they stand, others through the JSON writer.
void append_text(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (!plain) return append_json(out, Dict(text));
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

void append_whole_record(std::string& out, const CollectionSpec& spec, const Dict& row) {
  out += "{\"id\":";
  append_text(out, dict_str(row, "id"));
  out += ",\"collectionId\":";
  append_text(out, collection_id(spec.name));
  out += ",\"collectionName\":";
  append_text(out, spec.name);
  out += ",\"created\":";
  append_text(out, dict_str(row, "created"));
  out += ",\"updated\":";
  append_text(out, dict_str(row, "updated"));
  for (const auto& field : spec.fields) {
    out += ",\"";
    out += field.name;  // a schema name: letters, digits and "_"
    out += "\":";
    // A field absent from the row is still written, as null.
    const Dict* value = dict_get(row, field.name);
    if (value)
      append_json(out, *value);
    else
      out += "null";
  }
  out += '}';
}

}  // namespace kelvari::server
