#pragma once
// What the game asks of the operating system, behind one interface so tests
// (and ports) can swap it: the platform kind, the browser, the clipboard, the
// Unix clock, the locale, the command line and environment, the device, its
// network interfaces, and the application's focus, background and close
// notices (which the window layer reports through the notify_* calls).
//
// `os_services()` answers the instance in the service registry, creating a
// DesktopOsServices there when none was installed; tests install a
// FakeOsServices (fake_os_services.h) to pretend to be another platform.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"

namespace kelvari {

enum class PlatformKind { DESKTOP, ANDROID, IOS, WEB, HANDHELD };
const char* platform_kind_name(PlatformKind kind);  // "desktop", "android", "ios", "web", "handheld"

struct NetworkInterface {
  std::string name;                    // "eth0"
  std::string friendly_name;           // a display name where the system has one, else ""
  std::vector<std::string> addresses;  // textual IPv4 and IPv6 addresses
};

class OsServices {
 public:
  virtual ~OsServices() = default;

  virtual PlatformKind platform() const = 0;
  bool is_mobile() const { return platform() == PlatformKind::ANDROID || platform() == PlatformKind::IOS; }

  // Opens an http or https address in the system browser; any other scheme is
  // refused. False when nothing could be started.
  virtual bool open_url(const std::string& url) = 0;
  virtual std::string clipboard_text() const = 0;
  virtual void set_clipboard_text(const std::string& text) = 0;

  virtual double unix_time() const = 0;  // seconds since 1970, with a fraction
  // The user's language, "ll" or "ll_CC" ("de_DE", "pt_BR"); "en" when unknown.
  virtual std::string locale() const = 0;
  // The program's arguments, without the program name.
  virtual const std::vector<std::string>& arguments() const = 0;
  bool has_argument(std::string_view argument) const;                  // has_argument("--touch")
  virtual std::string environment(const std::string& name) const = 0;  // "" when unset

  virtual std::string os_name() const = 0;       // "Linux"
  virtual std::string os_version() const = 0;    // the kernel or system release
  virtual std::string device_model() const = 0;  // "" when unknown
  // Stable for this user account on this device; "" is possible and allowed.
  virtual std::string device_id() const = 0;
  virtual std::vector<NetworkInterface> network_interfaces() const = 0;

  // Application lifecycle. Each notify_* emits only on a change of state.
  Signal<bool> focus_changed;  // true: gained, false: lost
  Signal<> entered_background;
  Signal<> resumed_from_background;
  Signal<> close_requested;  // the window's close button; the listener decides whether to quit
  bool has_focus() const { return _focused; }
  bool in_background() const { return _background; }
  void notify_focus(bool focused);
  void notify_background(bool background);
  void notify_close_request() { close_requested.emit(); }

 private:
  bool _focused = true;
  bool _background = false;
};

// The real thing on desktop systems (POSIX): browser through the desktop's
// opener program, an in-process clipboard (the window layer can override it
// with the system's), locale from the environment, device id from the user
// data folder. A Steam Deck (environment "SteamDeck" = "1") is a handheld.
struct DesktopOsOptions {
  std::vector<std::string> arguments{};
  std::filesystem::path data_dir{};  // where the device id lives; empty: the user data folder
  std::string url_opener{};          // empty: "xdg-open" ("open" on macOS)
};

class DesktopOsServices : public OsServices {
 public:
  explicit DesktopOsServices(DesktopOsOptions options = {});
  ~DesktopOsServices() override;

  PlatformKind platform() const override;
  bool open_url(const std::string& url) override;
  std::string clipboard_text() const override { return _clipboard; }
  void set_clipboard_text(const std::string& text) override { _clipboard = text; }
  double unix_time() const override;
  std::string locale() const override;
  const std::vector<std::string>& arguments() const override { return _options.arguments; }
  std::string environment(const std::string& name) const override;
  std::string os_name() const override;
  std::string os_version() const override;
  std::string device_model() const override;
  std::string device_id() const override;
  std::vector<NetworkInterface> network_interfaces() const override;

 private:
  void reap_children();
  DesktopOsOptions _options;
  std::string _clipboard;
  mutable std::string _device_id;
  std::vector<int> _children;
};

// Only http and https addresses without control characters or spaces.
bool is_browsable_url(std::string_view url);
// The locale of POSIX environment values, in the form locale() answers.
std::string locale_from_environment(std::string_view lc_all, std::string_view lc_messages, std::string_view lang);

OsServices& os_services();

}  // namespace kelvari
