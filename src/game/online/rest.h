#pragma once
// The pieces every request of the cloud provider shares: record paths, filter
// literals, query encoding, client versions and the network interface checks
// that decide whether a request is worth sending at all.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/os/os_services.h"

namespace kelvari::online {

// "/api/collections/<collection>/records", and ".../<id>" for one row.
std::string records_path(std::string_view collection);
std::string record_path(std::string_view collection, std::string_view id);

// A text put between single quotes in a filter: every backslash and quote is
// escaped, so an id from outside can never end the literal early.
std::string escape_filter_literal(std::string_view text);
// `'text'` with the text escaped.
std::string quote_filter_literal(std::string_view text);

// True when `own` is an older version than `floor_version` ("1.3.9" below "1.4");
// a version that does not start with a digit never counts as older.
bool is_version_below(std::string_view own, std::string_view floor_version);

// Loopback, unspecified and link-local addresses: no way out of the device.
bool is_local_only_address(std::string_view address);
// True when some address leads off the device, or when the system lists none
// at all (it may simply not tell us).
bool has_routable_interface(const std::vector<NetworkInterface>& interfaces);
// "loopback", "link-local", "private" or "public": all a log may say about an
// address, since players paste logs into bug reports.
std::string address_kind(std::string_view address);
// "eth0=private,link-local; lo=loopback": names and address kinds only.
std::string describe_interfaces(const std::vector<NetworkInterface>& interfaces);

}  // namespace kelvari::online
