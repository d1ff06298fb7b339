#pragma once
// A scripted OsServices for tests: pretends to be any platform, keeps a fixed
// clock and environment, and records the addresses the game opened.
//
//   auto& os = services().provide<OsServices>(std::make_unique<FakeOsServices>());
//   static_cast<FakeOsServices&>(os).kind = PlatformKind::ANDROID;

#include <map>
#include <string>
#include <vector>

#include "engine/core/os/os_services.h"

namespace kelvari {

class FakeOsServices : public OsServices {
 public:
  PlatformKind kind = PlatformKind::DESKTOP;
  bool open_url_succeeds = true;
  std::vector<std::string> opened_urls;  // every address the game asked to open
  std::string clipboard;
  double now = 1767139200.0;  // 2025-12-31 00:00:00 UTC
  std::string locale_name = "en";
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string os = "TestOS";
  std::string version = "1.0";
  std::string model = "Test Device";
  std::string id = "0123456789abcdef0123456789abcdef";
  std::vector<NetworkInterface> interfaces = {{"lo", "", {"127.0.0.1", "::1"}}, {"eth0", "", {"192.0.2.10"}}};

  PlatformKind platform() const override { return kind; }
  bool open_url(const std::string& url) override {
    opened_urls.push_back(url);
    return open_url_succeeds && is_browsable_url(url);
  }
  std::string clipboard_text() const override { return clipboard; }
  void set_clipboard_text(const std::string& text) override { clipboard = text; }
  double unix_time() const override { return now; }
  std::string locale() const override { return locale_name; }
  const std::vector<std::string>& arguments() const override { return args; }
  std::string environment(const std::string& name) const override {
    const auto it = env.find(name);
    return it == env.end() ? "" : it->second;
  }
  std::string os_name() const override { return os; }
  std::string os_version() const override { return version; }
  std::string device_model() const override { return model; }
  std::string device_id() const override { return id; }
  std::vector<NetworkInterface> network_interfaces() const override { return interfaces; }
};

}  // namespace kelvari
