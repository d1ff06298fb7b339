// Which profile is current and how far it can be trusted: the start-up load,
// the re-reads before a new run and on resume, the claim of a new run, the
// local snapshot that lets the game start offline, and the display name.

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/profile/user_manager.h"
#include "game/run/data_provider.h"
#include "game/run/run_manager.h"
#include "game/services/platform_client.h"
#include "game/services/signal_bus.h"
#include "game/storage/account_storage.h"
#include "game/storage/offline_journal.h"

namespace kelvari {

namespace {

void announce_refresh_failed() {
  if (SignalBus* bus = SignalBus::find()) bus->profile_refresh_failed.emit();
}

// Trims the space character only, not tabs. Text made of spaces alone needs the early return, as
// there is no first character to count from. For "  ab " the first index is 2 and the last 3,
// giving a length of 2.
std::string trim_spaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// An empty answer means either no platform client or no name; start-up treats both alike and goes
// on to its next source.
std::string platform_persona_name() {
  const PlatformPersona* client = services().find<PlatformPersona>();
  return client ? client->persona_name() : "";
}

}  // namespace

std::string UserManager::sanitize_display_name(std::string_view name) { return clean_display_name(name); }

// A provisional profile may lack a name that the account does have, so the question is put only
// once the profile is authoritative.
bool UserManager::needs_display_name() const {
  const AuthServices* auth = services().find<AuthServices>();
  return _profile_authoritative && auth && auth->is_oauth_session() && trim_spaces(_data.display_name).empty();
}

void UserManager::set_display_name(const std::string& new_name) {
  const std::string name = sanitize_display_name(new_name);
  // The cleaned name is compared, so input that differs only in what cleaning removes causes no
  // write.
  if (!_profile_authoritative || name.empty() || name == _data.display_name) return;
  _data.display_name = name;
  save_user();
}

// --- The snapshot. ---

std::filesystem::path UserManager::snapshot_path() {
  // Comes before the path is handed out, so that the reader, the writer and the existence check
  // all go through it.
  AccountStorage::adopt_legacy(SNAPSHOT_NAME, SNAPSHOT_OWNER_KEY);
  return AccountStorage::path_for(SNAPSHOT_NAME);
}

bool UserManager::has_profile_snapshot() const {
  // With the error code overload, a file system error reads as "no snapshot" instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(snapshot_path(), ec);
}

void UserManager::write_profile_snapshot() {
  if (_hooks.write_snapshot) {
    _hooks.write_snapshot(_data);
    return;
  }
  Dict form = _data.to_dictionary();
  // The owner is added to the file's form only, never to the profile; loading compares it and
  // takes it out again.
  form[std::string(SNAPSHOT_OWNER_KEY)] = AccountStorage::current_user_id();
  const std::filesystem::path file = snapshot_path();
  AccountStorage::ensure_dir();
  if (!write_file_atomic(file, to_json(form, 1))) log_warning("", "UserManager: could not write the profile snapshot");
}

bool UserManager::load_profile_snapshot() {
  const JsonLimits limits = JsonLimits::run_save();
  const std::optional<std::string> text = read_text_file(snapshot_path(), limits.max_bytes);
  if (!text) return false;
  Dict parsed;
  if (!read_json_bounded(*text, parsed, limits) || !parsed.is_object() || parsed.empty()) return false;
  const std::string owner = dict_str(parsed, SNAPSHOT_OWNER_KEY);
  const std::string current = AccountStorage::current_user_id();
  // The snapshot is turned down only when both ids are known and differ. A file without an owner,
  // or a session without a user id, does not count as a mismatch.
  if (!owner.empty() && !current.empty() && owner != current) {
    log_warning("", "UserManager: profile snapshot belongs to another account; not adopting it.");
    return false;
  }
  parsed.erase(std::string(SNAPSHOT_OWNER_KEY));
  // Adopted as provisional: it can be played on, but save_user() refuses it until the backend has
  // answered.
  adopt_profile(UserData::from_dictionary(parsed), false);
  return true;
}

// A provisional profile is never reported stale here, whatever its age. One confirmed at 1000 ms
// becomes stale at 301000 ms exactly.
bool UserManager::is_profile_snapshot_stale() const {
  return _profile_authoritative && now_msec() - _profile_confirmed_msec >= PROFILE_SNAPSHOT_MAX_AGE_MSEC;
}

// --- Loading and re-reading. ---

Task<bool> UserManager::initialize_user() {
  co_await owned_by(_lifetime);
  DataProvider* provider = data_provider();
  if (!provider) co_return true;
  // Every wait below may end under another account: its profile is not this one.
  const uint64_t epoch = _identity_epoch;
  const LoadUserAnswer answer = co_await provider->load_user();
  if (epoch != _identity_epoch) co_return false;
  // A failed read must stay distinct from an account without a profile. Treated as the latter, it
  // would lead to saving the in-memory profile over the real one.
  if (answer.status == LoadUserResult::LOAD_FAILED) {
    log_warning("", "UserManager: profile load failed; keeping in-memory profile, not seeding/saving.");
    co_return false;
  }
  // Collects the reasons to save from all the steps below, so that one write at the end covers
  // them.
  bool must_save = false;
  if (answer.status == LoadUserResult::LOADED && answer.data) {
    adopt_profile(UserData::from_dictionary(*answer.data), true);
  } else {
    must_save = true;  // creates the backend's copy
  }
  // The stale mark stays as it was: only a re-read or a replay's reload clears it.
  _profile_authoritative = true;
  _profile_confirmed_msec = now_msec();

  if (run_profile_migrations()) must_save = true;
  co_await reconcile_offline_journal(true);
  if (epoch != _identity_epoch) co_return false;
  if (_catch_up_badge_cases()) must_save = true;
  if (co_await _reconcile_season()) must_save = true;
  if (epoch != _identity_epoch) co_return false;

  // A name from the platform replaces the stored one at each start. The fetch further down is
  // tried only for a Steam session whose stored name is blank.
  const std::string persona = sanitize_display_name(platform_persona_name());
  if (!persona.empty()) {
    if (persona != _data.display_name) {
      _data.display_name = persona;
      must_save = true;
    }
  } else if (const AuthServices* auth = services().find<AuthServices>();
             auth && auth->is_steam_session() && trim_spaces(_data.display_name).empty()) {
    const std::string fetched = sanitize_display_name(co_await provider->fetch_steam_persona());
    if (epoch != _identity_epoch) co_return false;
    if (!fetched.empty()) {
      _data.display_name = fetched;
      must_save = true;
    }
  }

  if (must_save) save_user();
  // Needed besides save_user(), which writes no snapshot when it refuses and is not called at all
  // when nothing changed.
  write_profile_snapshot();
  co_return true;
}

Task<bool> UserManager::_refresh_profile(bool announce_failure) {
  co_await owned_by(_lifetime);
  DataProvider* provider = data_provider();
  if (!provider) co_return true;
  const uint64_t epoch = _identity_epoch;
  // Writes still queued have to land before the read; otherwise the backend could answer with an
  // older copy, and adopting it would drop the latest local changes.
  co_await provider->wait_for_save_flush();
  co_await provider->wait_for_profile_flush();
  if (epoch != _identity_epoch) co_return false;
  const LoadUserAnswer answer = co_await provider->load_user();
  if (epoch != _identity_epoch) co_return false;
  if (answer.status == LoadUserResult::LOAD_FAILED) {
    // Blocks save_user() until a later re-read succeeds, while the profile in memory stays usable.
    _profile_refresh_stale = true;
    if (announce_failure) announce_refresh_failed();
    co_return false;
  }
  // An answer without data still confirms the local profile, but nothing was replaced, so
  // `profile_adopted` is not emitted.
  const bool adopted = answer.status == LoadUserResult::LOADED && answer.data.has_value();
  if (adopted) adopt_profile(UserData::from_dictionary(*answer.data), true);
  _profile_authoritative = true;
  _profile_refresh_stale = false;
  _profile_confirmed_msec = now_msec();
  // Replayed after the adoption, which would otherwise wipe out the replayed results. The snapshot
  // and the signal come later still, so that both reflect them.
  if (session_online() && !OfflineJournal::read().records.empty()) {
    co_await reconcile_offline_journal(true);
    if (epoch != _identity_epoch) co_return false;
  }
  write_profile_snapshot();
  if (adopted) profile_adopted.emit();
  co_return true;
}

Task<bool> UserManager::claim_profile_for_new_run(std::string set_id) {
  co_await owned_by(_lifetime);
  if (const RunManager* rm = run_manager(); rm && !rm->session_online()) {
    const AuthServices* auth = services().find<AuthServices>();
    // Only an offline session caused by a failed claim is retried here, and not while sign-in
    // recovery is needed. Whatever comes of the retry, the run may start.
    if (rm->offline_from_failed_claim() && !(auth && auth->is_recovery_needed())) {
      if (co_await _refresh_profile(false))
        if (RunManager* back = run_manager()) back->begin_online_session();
    }
    co_return true;
  }
  const uint64_t epoch = _identity_epoch;
  // With two attempts the sequence is try, wait 0.4 seconds, try; no wait follows the last one.
  // The attempts stay quiet, and a failure is announced once at the end, only if no offline
  // session could begin either.
  for (int attempt = 1; attempt <= NEW_RUN_CLAIM_ATTEMPTS; ++attempt) {
    if (co_await _refresh_profile(false)) co_return true;
    if (epoch != _identity_epoch) break;
    if (attempt < NEW_RUN_CLAIM_ATTEMPTS) {
      co_await wait_seconds(NEW_RUN_CLAIM_BACKOFF_SEC, {Clock::REAL, true});
      if (epoch != _identity_epoch) break;
    }
  }
  // After an identity change no offline session is begun, since the claim was made for the
  // previous account.
  if (epoch == _identity_epoch)
    if (RunManager* rm = run_manager(); rm && rm->begin_unclaimed_offline_session(set_id)) co_return true;
  announce_refresh_failed();
  co_return false;
}

}  // namespace kelvari
