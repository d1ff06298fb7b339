/*
 * Answers what the game asks about its system and passes on changes of focus and background. The
 * base class remembers both states, so a repeated notice emits nothing. The desktop class queries
 * the system on demand, but keeps the device id after its first use. Opening an address checks it,
 * starts an opener process and remembers its pid; finished openers are collected at the next
 * opening or at destruction. os_services hands out the registered instance and installs a desktop
 * one when there is none.
 */
#include "engine/core/os/os_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/core/files.h"
#include "engine/core/os/device_id.h"
#include "engine/core/services.h"

extern char** environ;

namespace kelvari {

const char* platform_kind_name(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::DESKTOP:
      return "desktop";
    case PlatformKind::ANDROID:
      return "android";
    case PlatformKind::IOS:
      return "ios";
    case PlatformKind::WEB:
      return "web";
    case PlatformKind::HANDHELD:
      return "handheld";
  }
  return "desktop";
}

bool OsServices::has_argument(std::string_view argument) const {
  const auto& args = arguments();
  return std::find(args.begin(), args.end(), argument) != args.end();
}

void OsServices::notify_focus(bool focused) {
  if (focused == _focused) return;
  // Stored before the signal goes out, so a listener that calls has_focus sees the new state, and
  // a nested notice with the same value stops at the test above.
  _focused = focused;
  focus_changed.emit(focused);
}

void OsServices::notify_background(bool background) {
  if (background == _background) return;
  _background = background;
  if (background)
    entered_background.emit();
  else
    resumed_from_background.emit();
}

bool is_browsable_url(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    // Something must follow the prefix, so a bare scheme is refused. It also keeps the loop below
    // inside the text.
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    // As a signed char, a byte from 0x80 up would be negative and fail the test below; unsigned,
    // UTF-8 text passes.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

std::string locale_from_environment(std::string_view lc_all, std::string_view lc_messages, std::string_view lang) {
  // The first non-empty value decides alone: LC_ALL = "C" gives "en" even when LANG is "de_DE".
  std::string_view value = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
  // Cutting comes before the comparison, so "C.UTF-8" becomes "C" and is answered as "en". With
  // neither mark present, the whole value stays.
  value = value.substr(0, value.find_first_of(".@"));  // "de_DE.UTF-8@euro" -> "de_DE"
  if (value.empty() || value == "C" || value == "POSIX") return "en";
  return std::string(value);
}

// ---- desktop ----

DesktopOsServices::DesktopOsServices(DesktopOsOptions options) : _options(std::move(options)) {
  if (_options.url_opener.empty()) {
#ifdef __APPLE__
    _options.url_opener = "open";
#else
    _options.url_opener = "xdg-open";
#endif
  }
}

DesktopOsServices::~DesktopOsServices() { reap_children(); }

PlatformKind DesktopOsServices::platform() const {
#ifdef __EMSCRIPTEN__
  return PlatformKind::WEB;
#else
  return environment("SteamDeck") == "1" ? PlatformKind::HANDHELD : PlatformKind::DESKTOP;
#endif
}

void DesktopOsServices::reap_children() {
  // WNOHANG keeps this from blocking: 0 means the child still runs and stays listed. Its pid
  // (ended and now collected) or -1 (nothing to wait for) drops it from the list.
  std::erase_if(_children, [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool DesktopOsServices::open_url(const std::string& url) {
  reap_children();
  if (!is_browsable_url(url)) return false;
#ifdef __EMSCRIPTEN__
  // The page opens the address in a new tab; it never reaches a script as code.
  const int opened = EM_ASM_INT(
      {
        if (typeof window === 'undefined') return 0;
        return window.open(UTF8ToString($0), '_blank', 'noopener') ? 1 : 0;
      },
      url.c_str());
  return opened != 0;
#else
  // The address goes to the opener as one argument, never through a shell.
  posix_spawn_file_actions_t actions;
  // The opener gets /dev/null for its three standard streams, so it neither reads the game's input
  // nor writes into its output.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = _options.url_opener;
  // argv wants writable char pointers, hence the local copies, which must live until the spawn
  // call returns.
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Looks the program up in PATH and returns an error number instead of setting errno. Success
  // means the opener was started, not that a page was shown.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Remembered so that reap_children can collect the exit status; an ended child stays a zombie
  // until then.
  _children.push_back(pid);
  return true;
#endif
}

double DesktopOsServices::unix_time() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string DesktopOsServices::environment(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  // getenv returns null for an unset name, which a std::string cannot be built from. Unset and
  // empty therefore look the same to callers.
  return v ? v : "";
}

std::string DesktopOsServices::locale() const {
  return locale_from_environment(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
}

std::string DesktopOsServices::os_name() const {
  utsname u{};
  return ::uname(&u) == 0 ? u.sysname : "";
}

std::string DesktopOsServices::os_version() const {
  utsname u{};
  return ::uname(&u) == 0 ? u.release : "";
}

std::string DesktopOsServices::device_model() const {
  auto text = read_text_file("/sys/devices/virtual/dmi/id/product_name");
  if (!text) return "";
  std::string s = *text;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string DesktopOsServices::device_id() const {
  // Keeping the id matters when the secret could not be written: loading again would draw another
  // secret and change the id within one run.
  if (_device_id.empty())
    _device_id = load_or_create_device_id(_options.data_dir.empty() ? user_data_dir() : _options.data_dir);
  return _device_id;
}

std::vector<NetworkInterface> DesktopOsServices::network_interfaces() const {
  std::vector<NetworkInterface> out;
#ifdef __EMSCRIPTEN__
  // A page sees no network interfaces.
  return out;
#else
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_name) continue;
    // getifaddrs lists one entry per address, so an interface with an IPv4 and an IPv6 address
    // comes up more than once. Entries with the same name are gathered into one result.
    auto found =
        std::find_if(out.begin(), out.end(), [&](const NetworkInterface& n) { return n.name == it->ifa_name; });
    if (found == out.end()) {
      out.push_back(NetworkInterface{it->ifa_name, "", {}});
      found = out.end() - 1;
    }
    // Checked after the interface was added, so one without an address is still reported, with an
    // empty list.
    if (!it->ifa_addr) continue;
    // Sized for the longest IPv6 text, which leaves room for IPv4 as well.
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof(text));
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr, text, sizeof(text));
    } else {
      continue;  // link-layer entries carry no address
    }
    found->addresses.emplace_back(text);
  }
  ::freeifaddrs(list);
  return out;
#endif
}

OsServices& os_services() {
  if (auto* os = services().find<OsServices>()) return *os;
  // Created with default options, so arguments() is empty here; a program that wants its command
  // line seen must install its own instance before the first call.
  return services().provide<OsServices>(std::make_unique<DesktopOsServices>());
}

}  // namespace kelvari
