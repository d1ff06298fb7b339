/*
 * Gives the provider interface its fallback bodies, so a subclass can override some operations and
 * inherit the rest. Bodies that go through not_implemented log the operation's name before
 * returning a neutral value, while settle_run, get_active_season and check_connectivity answer
 * silently. The coroutines await nothing, and no state is kept between calls.
 */
#include "game/run/data_provider.h"

#include "engine/core/log.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "DataProvider";

void not_implemented(std::string_view operation) { log_error(COMPONENT, std::string(operation) + " not implemented"); }
}  // namespace

void DataProvider::upload_team(RunData&, bool, const std::string&, int, const Dict&) { not_implemented("upload_team"); }

Task<std::shared_ptr<RunData>> DataProvider::get_enemy_run_data(int, std::shared_ptr<RunData>) {
  not_implemented("get_enemy_run_data");
  co_return nullptr;
}

bool DataProvider::save_run(RunData&) {
  not_implemented("save_run");
  return false;
}

Task<std::shared_ptr<RunData>> DataProvider::load_run() {
  not_implemented("load_run");
  co_return nullptr;
}

Task<void> DataProvider::clear_save(std::string) {
  not_implemented("clear_save");
  co_return;
}

Task<Dict> DataProvider::settle_run(Dict) {
  co_return Dict{{"status", "missing"}, {"code", 404}, {"body", Dict::object()}};
}

Task<bool> DataProvider::check_has_save_async() {
  not_implemented("check_has_save_async");
  co_return false;
}

void DataProvider::save_user(const Dict&) { not_implemented("save_user"); }

Task<LoadUserAnswer> DataProvider::load_user() {
  not_implemented("load_user");
  // The default answer is LOAD_FAILED without data, so callers can tell it from NEW_USER and need
  // not treat the account as fresh.
  co_return LoadUserAnswer{};
}

Task<Dict> DataProvider::get_active_season() { co_return Dict{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}}; }

Task<Dict> DataProvider::check_connectivity() {
  co_return Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", Dict::object()}};
}

Task<int> DataProvider::get_master_rank(int) {
  not_implemented("get_master_rank");
  co_return 0;
}

Task<Dict> DataProvider::get_master_leaderboard(int) {
  not_implemented("get_master_leaderboard");
  co_return Dict::array();
}

// Emscripten is tested first, so a web build that also defines KELVARI_DEVELOPMENT_BUILD still
// reports WEB.
BuildKind current_build_kind() {
#if defined(__EMSCRIPTEN__)
  return BuildKind::WEB;
#elif defined(KELVARI_DEVELOPMENT_BUILD)
  return BuildKind::DEVELOPMENT;
#else
  return BuildKind::RELEASE;
#endif
}

}  // namespace kelvari
