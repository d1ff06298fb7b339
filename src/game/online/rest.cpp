/*
 * Builds record paths and filter literals, compares client versions and sorts network addresses by
 * how far they reach. The functions keep no state, so they can be called in any order. Addresses
 * are judged by their leading text, in lower case, and are not parsed.
 */
#include "game/online/rest.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kelvari::online {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which plain char can yield.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Each part gives the number of its leading digits; the first part with other
// characters after its digits is the last one, and a part without leading
// digits ends the list before itself.
std::vector<int64_t> version_parts(std::string_view version) {
  std::vector<int64_t> parts;
  const std::string text = trim(version);
  size_t pos = 0;
  // Allows pos to equal the size, so the empty part after a trailing dot is still visited and ends
  // the list.
  while (pos <= text.size()) {
    const size_t dot = std::min(text.find('.', pos), text.size());
    const std::string_view part = std::string_view(text).substr(pos, dot - pos);
    size_t digits = 0;
    int64_t value = 0;
    while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits]))) {
      // Digits stop being added once the value reaches 10^9, so it stays below 10^10 and can't
      // overflow however long the part is.
      if (value < 1'000'000'000) value = value * 10 + (part[digits] - '0');
      ++digits;
    }
    if (digits == 0) break;
    parts.push_back(value);
    // "1.4b.2" gives {1, 4}: the "b" ends the list, and the 2 is not read.
    if (digits < part.size() || dot == text.size()) break;
    pos = dot + 1;
  }
  return parts;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_private_v4(std::string_view a) {
  if (starts_with(a, "10.") || starts_with(a, "192.168.")) return true;
  if (starts_with(a, "172.")) {
    const int second = std::atoi(std::string(a.substr(4)).c_str());
    return second >= 16 && second <= 31;
  }
  return false;
}

}  // namespace

std::string records_path(std::string_view collection) {
  // The collection name is inserted as it stands, without URL encoding.
  return "/api/collections/" + std::string(collection) + "/records";
}

std::string record_path(std::string_view collection, std::string_view id) {
  return records_path(collection) + "/" + std::string(id);
}

std::string escape_filter_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash needs escaping too: left alone at the end of a text, it would escape the
    // closing quote.
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string quote_filter_literal(std::string_view text) { return "'" + escape_filter_literal(text) + "'"; }

bool is_version_below(std::string_view own, std::string_view floor_version) {
  const std::vector<int64_t> a = version_parts(own);
  const std::vector<int64_t> b = version_parts(floor_version);
  // A version that can't be read on either side gives no verdict, and so never counts as below.
  if (a.empty() || b.empty()) return false;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Missing parts count as zero, so "1.4" equals "1.4.0" and is below "1.4.1".
    const int64_t x = i < a.size() ? a[i] : 0;
    const int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

bool is_local_only_address(std::string_view address) {
  const std::string a = lower(address);
  if (a.empty() || a == "0.0.0.0" || a == "::" || a == "::1") return true;
  if (starts_with(a, "127.") || starts_with(a, "169.254.")) return true;
  // The link-local block fe80::/10 runs from fe80 to febf, hence four prefixes.
  return starts_with(a, "fe8") || starts_with(a, "fe9") || starts_with(a, "fea") || starts_with(a, "feb");
}

bool has_routable_interface(const std::vector<NetworkInterface>& interfaces) {
  bool any_address = false;
  for (const NetworkInterface& iface : interfaces) {
    for (const std::string& address : iface.addresses) {
      any_address = true;
      if (!is_local_only_address(address)) return true;
    }
  }
  // Reached with addresses only when all of them were local-only; interfaces that list no
  // addresses count as no information.
  return !any_address;
}

std::string address_kind(std::string_view address) {
  const std::string a = lower(address);
  if (a.empty() || a == "0.0.0.0" || a == "::" || a == "::1" || starts_with(a, "127.")) return "loopback";
  if (starts_with(a, "169.254.") || starts_with(a, "fe8") || starts_with(a, "fe9") || starts_with(a, "fea") ||
      starts_with(a, "feb"))
    return "link-local";
  // fc and fd together cover the IPv6 unique local block fc00::/7. Text that matches none of the
  // tests is reported as public.
  if (is_private_v4(a) || starts_with(a, "fc") || starts_with(a, "fd")) return "private";
  return "public";
}

std::string describe_interfaces(const std::vector<NetworkInterface>& interfaces) {
  std::string out;
  for (const NetworkInterface& iface : interfaces) {
    if (!out.empty()) out += "; ";
    out += !iface.friendly_name.empty() ? iface.friendly_name : !iface.name.empty() ? iface.name : "?";
    out += "=";
    std::vector<std::string> kinds;
    for (const std::string& address : iface.addresses) {
      std::string kind = address_kind(address);
      // Each kind is listed once, in order of first appearance: two private addresses and a
      // link-local one read "private,link-local".
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
    }
    for (size_t i = 0; i < kinds.size(); ++i) out += (i ? "," : "") + kinds[i];
  }
  return out;
}

}  // namespace kelvari::online
