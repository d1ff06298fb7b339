/*
 * Builds the server's route table for records and accounts by pairing each HTTP method and path
 * with a lambda that forwards to one RecordApi method. The lambdas decide nothing themselves: they
 * pass on the path parameters by position along with the request, and return the ApiResponse
 * unchanged.
 */
#include "server/record_routes.h"

namespace kelvari::server {

// The lambdas capture `api` by reference, so it must outlive the table and any request still being
// handled through it.
void add_record_routes(RouteTable& table, RecordApi& api) {
  using T = RouteThread;
  // Runs on an I/O thread, so health() has to stay quick and must not wait.
  table.add("GET", "/api/health", T::IO, "whether the server is up",
            [&api](const ApiRequest&) { return api.health(); });
  // A draw from the opponent pools whose rows are all in memory is answered
  // on the I/O thread, saving two threads a wake-up each.
  table.add(
      "GET", "/api/collections/{collection}/records", T::IO_FIRST, "a page of a collection's rows",
      [&api](const ApiRequest& r) { return api.list(r.params[0], r); },
      [&api](const ApiRequest& r) { return api.may_list_from_memory(r.params[0], r); });
  table.add("POST", "/api/collections/{collection}/records", T::WORKERS, "a new row",
            [&api](const ApiRequest& r) { return api.create(r.params[0], r); });
  // Parameters follow the order of the braces: for /api/collections/decks/records/abc, params[0]
  // is "decks" and params[1] is "abc".
  table.add("GET", "/api/collections/{collection}/records/{id}", T::WORKERS, "one row",
            [&api](const ApiRequest& r) { return api.view(r.params[0], r.params[1], r); });
  table.add("PATCH", "/api/collections/{collection}/records/{id}", T::WORKERS, "a change to one row",
            [&api](const ApiRequest& r) { return api.update(r.params[0], r.params[1], r); });
  table.add("DELETE", "/api/collections/{collection}/records/{id}", T::WORKERS, "removes one row",
            [&api](const ApiRequest& r) { return api.remove(r.params[0], r.params[1], r); });
  // Needs a worker thread, since password hashing is costly and a sign-in may wait for its turn to
  // hash.
  table.add("POST", "/api/collections/{collection}/auth-with-password", T::WORKERS,
            "signs an account in with its password",
            [&api](const ApiRequest& r) { return api.auth_with_password(r.params[0], r); });
  table.add("POST", "/api/collections/{collection}/auth-refresh", T::WORKERS, "a fresh token for a signed-in account",
            [&api](const ApiRequest& r) { return api.auth_refresh(r.params[0], r); });
  table.add("POST", "/api/collections/{collection}/auth-sign-out", T::WORKERS,
            "ends every token of the signed-in account",
            [&api](const ApiRequest& r) { return api.auth_sign_out(r.params[0], r); });
  // Administrator paths have no {collection}, so these handlers must not read params.
  table.add("POST", "/api/admins/auth-with-password", T::WORKERS, "signs an administrator in",
            [&api](const ApiRequest& r) { return api.admin_auth_with_password(r); });
  table.add("POST", "/api/admins/auth-refresh", T::WORKERS, "a fresh administrator token",
            [&api](const ApiRequest& r) { return api.admin_auth_refresh(r); });
  table.add("POST", "/api/admins/auth-sign-out", T::WORKERS, "ends every token of the administrator",
            [&api](const ApiRequest& r) { return api.admin_auth_sign_out(r); });
}

}  // namespace kelvari::server
