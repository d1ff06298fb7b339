/*
 * Keeps a server notice up to date and on screen from one per-frame loop. A countdown in process
 * starts poll, which only replaces _notice; refresh_display then compares _notice with what is
 * shown and fills, keeps or hides the popup. A signature made of the locale and the notice's
 * content tells whether the popup needs new text. A dismissal is remembered by id in the settings
 * or, without an id, by signature in memory.
 */
#include "game/presentation/widgets/title/server_notice.h"

#include <algorithm>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/run/data_provider.h"

namespace kelvari {

const NodeClass& ServerNotice::static_class() {
  static const NodeClass cls = NodeClass::define<ServerNotice>("ServerNotice", [](NodeClass&) {});
  return cls;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}
// "de_AT" gives "de"; a locale without an underscore is returned whole, since find then yields
// npos.
std::string language_part(std::string_view locale) { return std::string(locale.substr(0, locale.find('_'))); }
const char* flag(bool on) { return on ? "true" : "false"; }
// Server texts: anything but text counts as missing.
std::string raw_text(const Dict& notice, std::string_view key) {
  const Dict* v = dict_get(notice, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
}  // namespace

ServerNotice::ServerNotice() {
  set_name("ServerNotice");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  // The schedule keeps going while the game is paused.
  set_process_mode(ProcessMode::ALWAYS);
  _popup = make_child<BlockingPopup>();
  _popup->dismissed.connect([this] { dismiss(); });
  set_visible(false);
}

void ServerNotice::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
}

// The negated test also sends NaN to the default, which clamp would let through. So 0 gives 120
// seconds, 5 gives 30 and 7200 gives 1800.
double ServerNotice::poll_interval(const Dict& notice) {
  const double seconds = dict_real(notice, "poll_seconds", 0.0);
  if (!(seconds > 0)) return DEFAULT_POLL_SECONDS;
  return std::clamp(seconds, MIN_POLL_SECONDS, MAX_POLL_SECONDS);
}

// Tries the exact locale, then an entry of the same language, then "en", then the first text
// found. For "pt_BR" and the keys "en" and "pt", the second step picks "pt". The result may be
// empty, and refresh_display then puts in a built-in text.
std::string ServerNotice::resolve_text(const Dict& raw, const std::string& locale) {
  const std::string text = trim(raw.is_string() ? raw.get<std::string>() : std::string());
  if (text.empty() || text.front() != '{') return text;
  Dict parsed;
  // Text that merely starts with a brace, or is broken JSON, is shown as it came.
  if (!parse_json(text, parsed) || !parsed.is_object()) return text;
  auto text_at = [&](const std::string& key) -> std::string {
    const Dict* v = dict_get(parsed, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  if (std::string exact = text_at(locale); !exact.empty()) return exact;
  const std::string language = language_part(locale);
  for (auto it = parsed.begin(); it != parsed.end(); ++it)
    if (language_part(it.key()) == language && it.value().is_string() && !it.value().get<std::string>().empty())
      return it.value().get<std::string>();
  if (std::string en = text_at("en"); !en.empty()) return en;
  for (auto it = parsed.begin(); it != parsed.end(); ++it)
    if (it.value().is_string()) return it.value().get<std::string>();
  return "";
}

// The separator keeps neighbouring fields apart, so "ab" with "c" differs from "a" with "bc". The
// poll interval is left out on purpose of comparison: a change in it alone does not redraw the
// popup.
std::string ServerNotice::signature(const Dict& notice, const std::string& locale) {
  std::string s = locale;
  for (const std::string& part : {dict_str(notice, "id"), raw_text(notice, "title"), raw_text(notice, "body"),
                                  std::string(flag(dict_bool(notice, "dismissible", true))),
                                  std::string(flag(dict_bool(notice, "update_required", false)))}) {
    s += SIGNATURE_SEPARATOR;
    s += part;
  }
  return s;
}

bool ServerNotice::is_dismissed(const Dict& notice) const {
  // Such notices count as not dismissed even when their id matches the stored one.
  if (!dict_bool(notice, "dismissible", true) || dict_bool(notice, "update_required", false)) return false;
  const std::string id = dict_str(notice, "id");
  // The empty locale makes the key independent of language, so switching language does not bring a
  // dismissed notice back. dismiss must build its key the same way.
  if (id.empty()) return _dismissed_this_session.count(signature(notice, "")) != 0;
  const SettingsManager* settings = SettingsManager::find();
  return settings && settings->get_dismissed_notice_id() == id;
}

void ServerNotice::process(double delta) {
  _next_poll -= delta;
  // The countdown keeps falling below zero while an answer is pending; _polling is what stops a
  // second request from starting each frame.
  if (_next_poll <= 0 && !_polling) poll().detach();
  refresh_display();
}

Task<> ServerNotice::poll() {
  // Ties the coroutine to this node's lifetime, as it writes to members after the wait.
  co_await owned_by(lifetime());
  DataProvider* provider = provider_source ? provider_source() : services().find<DataProvider>();
  if (!provider) {
    // Without a new delay the next frame would try again at once.
    _next_poll = DEFAULT_POLL_SECONDS;
    co_return;
  }
  _polling = true;
  const Dict answer = co_await provider->check_connectivity();
  _polling = false;
  // A failed probe keeps the last notice and its interval, so a short outage does not take a
  // notice off the screen. An answer without "ok" counts as a success.
  if (!dict_bool(answer, "ok", true)) {
    _next_poll = poll_interval(_notice);
    co_return;
  }
  const Dict notice = dict_object(answer, "notice");
  // An inactive notice becomes an empty object, which refresh_display treats as nothing to show.
  _notice = dict_bool(notice, "active", false) ? notice : Dict::object();
  if (dict_bool(answer, "update_required", false)) {
    // A required update replaces whatever notice came along. Its empty texts make refresh_display
    // use the built-in update message, and only the poll interval is carried over.
    _notice = Dict{{"active", true},
                   {"id", ""},
                   {"title", ""},
                   {"body", ""},
                   {"dismissible", false},
                   {"update_required", true},
                   {"poll_seconds", dict_real(notice, "poll_seconds", 0.0)}};
  }
  _next_poll = poll_interval(_notice);
}

void ServerNotice::refresh_display() {
  const bool wanted = !_notice.empty() && !is_dismissed(_notice) && !(has_blocking_popup && has_blocking_popup());
  if (!wanted) {
    if (visible()) {
      set_visible(false);
      // Clearing the signature makes the notice get filled in afresh when it is wanted again.
      _shown_signature.clear();
    }
    return;
  }
  const std::string locale = Translation::instance().locale();
  const std::string sig = signature(_notice, locale);
  // This runs every frame, so unchanged content must leave here and not rebuild the popup.
  if (visible() && sig == _shown_signature) return;
  const bool update = dict_bool(_notice, "update_required", false);
  const bool dismissible = !update && dict_bool(_notice, "dismissible", true);
  std::string title = resolve_text(Dict(raw_text(_notice, "title")), locale);
  std::string body = resolve_text(Dict(raw_text(_notice, "body")), locale);
  if (title.empty()) title = tr(update ? "ui.update_required.title" : "ui.maintenance.title");
  if (body.empty()) body = tr(update ? "ui.update_required.body" : "ui.maintenance.default_body");
  _popup->show_message(title, body, dismissible, DISMISS_LABEL, !dismissible, BlockingPopup::TextSource::OUTSIDE);
  _shown_signature = sig;
  set_visible(true);
}

void ServerNotice::dismiss() {
  const std::string id = dict_str(_notice, "id");
  if (SettingsManager* settings = SettingsManager::find()) settings->set_dismissed_notice_id(id);
  if (id.empty()) _dismissed_this_session.insert(signature(_notice, ""));
  set_visible(false);
  _shown_signature.clear();
}

}  // namespace kelvari
