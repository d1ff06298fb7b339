#pragma once
// Percent-encoding of URL parts (RFC 3986): query values, filter expressions,
// redirect addresses.

#include <string>
#include <string_view>

namespace kelvari {

// Keeps the unreserved characters (letters, digits, "-", ".", "_", "~") and writes
// every other byte as "%XX" with upper-case hexadecimal digits.
std::string url_encode(std::string_view text);
// Decodes "%XX" escapes; a malformed escape is kept as it stands. `plus_is_space`
// reads "+" as a space, as HTML forms write queries.
std::string url_decode(std::string_view text, bool plus_is_space = false);

}  // namespace kelvari
