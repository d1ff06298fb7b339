/*
 * Decides whether an administrator's password may go to a server, builds the request that carries
 * it and takes the token out of the answer. Nothing here sends or keeps state: the caller sends
 * the request and hands the response to admin_token_of. admin_sign_in_request does not look at the
 * URL's scheme, so sign_in_allowed has to be asked first.
 */
#include "dashboard/admin_sign_in.h"

#include "engine/core/json_reader.h"
#include "engine/core/numbers.h"

namespace kelvari::dashboard {

std::string host_of(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host has colons of its own, so it ends at its bracket. Without a closing one, npos + 1
  // wraps to 0 and the host is empty.
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool sign_in_allowed(std::string_view base_url) {
  if (base_url.starts_with("https://")) return true;
  if (!base_url.starts_with("http://")) return false;
  const std::string host = host_of(base_url);
  // The whole host must match, in lower case; other names for this machine are refused.
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string missing_credentials_message(const std::filesystem::path& encrypted, const std::filesystem::path& plain) {
  std::error_code ec;
  // With an error_code a failed check does not throw; it counts as no file.
  if (std::filesystem::exists(encrypted, ec)) return "";
  if (!plain.empty() && std::filesystem::exists(plain, ec))
    return plain.string() +
           " holds the password in clear text and is not used. Encrypt it with "
           "kelvari_dashboard --import-credentials FILE (docs/balance-dashboard.md).";
  return "No admin creds at " + encrypted.string() + ". Create them with kelvari_dashboard --set-credentials.";
}

std::string credentials_read_message(CredentialsRead read, const std::filesystem::path& encrypted) {
  switch (read) {
    case CredentialsRead::OK: return "";
    case CredentialsRead::MISSING: return "No admin creds at " + encrypted.string() + ".";
    case CredentialsRead::WRONG_PASSPHRASE: return "The pass phrase does not open the admin creds; nothing was sent.";
    case CredentialsRead::MALFORMED: return "Admin creds file is malformed.";
  }
  return "Admin creds file is malformed.";
}

std::string plain_http_message(std::string_view base_url) {
  return "No sign-in over plain HTTP to " + host_of(base_url) + ": use https:// (plain HTTP only to this machine).";
}

HttpRequest admin_sign_in_request(const std::string& base_url, const Credentials& credentials) {
  HttpRequest request;
  request.method = HttpMethod::POST;
  request.url = base_url + ADMIN_SIGN_IN_ROUTE;
  request.headers = {"Content-Type: application/json"};
  request.body = to_json(Dict{{"identity", credentials.identity}, {"password", credentials.password}});
  return request;
}

std::string admin_token_of(const HttpResponse& response, std::string& error) {
  if (response.result != HttpResult::SUCCESS || response.status != 200) {
    // Code 0 means the request itself did not succeed, so there is no status to show.
    error = format("Admin auth failed (code %d).", response.result == HttpResult::SUCCESS ? response.status : 0);
    return "";
  }
  Dict body;
  std::string token;
  if (read_json_bounded(response.body, body, JsonLimits::server_body()) && body.is_object())
    token = dict_str(body, "token");
  // Unreadable JSON and a body that is no object also end here. On success error keeps its old
  // content, so go by the token.
  if (token.empty()) error = "Admin auth failed (no token).";
  return token;
}

}  // namespace kelvari::dashboard
