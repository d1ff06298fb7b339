#pragma once
// The administrator's sign-in to our server, as the dashboard and the bot
// board generator both make it: the encrypted credentials opened with the
// developer's pass phrase, the sign-in request and the token read from its
// answer. Messages are plain text; a window may dress them.

#include <filesystem>
#include <string>
#include <string_view>

#include "dashboard/credentials.h"
#include "engine/core/net/http_client.h"

namespace kelvari::dashboard {

inline constexpr const char* ADMIN_SIGN_IN_ROUTE = "/api/admins/auth-with-password";

// Plain HTTP only to this machine: anything else must be HTTPS, whose
// certificates the client always verifies.
bool sign_in_allowed(std::string_view base_url);
// The host of a URL ("[::1]" kept in brackets), for messages.
std::string host_of(std::string_view url);

// Why no sign-in can be tried: no encrypted file (or only the refused
// clear-text one); empty when the encrypted file is there.
std::string missing_credentials_message(const std::filesystem::path& encrypted, const std::filesystem::path& plain);
// What an opening of the encrypted file that did not succeed means; empty for OK.
std::string credentials_read_message(CredentialsRead read, const std::filesystem::path& encrypted);
// The refusal of a sign-in over plain HTTP to another machine.
std::string plain_http_message(std::string_view base_url);

HttpRequest admin_sign_in_request(const std::string& base_url, const Credentials& credentials);

// The token of a sign-in's answer; empty with `error` set when there is none.
std::string admin_token_of(const HttpResponse& response, std::string& error);

}  // namespace kelvari::dashboard
