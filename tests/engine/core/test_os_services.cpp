/*
 * The desktop services, the fake that replaces them in tests, and the device id kept on disk are
 * checked here. The desktop tests use the real environment, network interfaces and user data
 * folder, while the fake records what it is asked and takes its platform and variables from plain
 * fields. Code reaches the current implementation through os_services(), so providing a fake in
 * the service registry changes what it returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/os/device_id.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"

using namespace kelvari;

namespace {

TEST(OsServices, LocaleFromTheEnvironment) {
  struct Case {
    const char *lc_all, *lc_messages, *lang, *expected;
  };
  // The first variable that is not empty decides, in the order LC_ALL, LC_MESSAGES, LANG. The
  // encoding after the dot and the variant after the @ are dropped, so "ca_ES@valencia" gives
  // "ca_ES"; C, POSIX and no setting at all give "en".
  const Case cases[] = {
      {"", "", "de_DE.UTF-8", "de_DE"},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
      {"pt_BR", "fr_FR", "de_DE", "pt_BR"},
      {"", "", "ca_ES@valencia", "ca_ES"},
      {"", "", "ja", "ja"},
      {"", "", "C.UTF-8", "en"},
      {"POSIX", "", "", "en"},
      {"", "", "", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(locale_from_environment(c.lc_all, c.lc_messages, c.lang), c.expected) << c.lang;
}

TEST(OsServices, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    std::string url;
    std::string opener;
    bool opened;
  };
  // The opener "true" is a command that succeeds and does nothing, so no browser starts and a
  // refusal in those rows comes from the address alone. The scheme matches in either case, but
  // needs a host after it, and a space or line break is refused. The last row has a good address
  // and an opener that cannot be run.
  const std::vector<Case> cases = {
      {"https://accounts.example.com/o/oauth2/auth?state=s&redirect_uri=http%3A%2F%2F127.0.0.1", "true", true},
      {"HTTP://127.0.0.1:8090/openid/login", "true", true},
      {"file:///etc/passwd", "true", false},
      {"javascript:alert(1)", "true", false},
      {"https://", "true", false},
      {"https://example.com/a b", "true", false},
      {"https://example.com/\n--flag", "true", false},
      {"https://example.com/", "/nonexistent/opener", false},
  };
  for (const auto& c : cases) {
    DesktopOsServices os({.url_opener = c.opener});
    EXPECT_EQ(os.open_url(c.url), c.opened) << c.url;
  }
}

TEST(OsServices, DesktopAnswersItsQueries) {
  ::setenv("KELVARI_TEST_VAR", "value 1", 1);
  DesktopOsServices os({.arguments = {"--touch", "--windowed"}});
  EXPECT_EQ(os.environment("KELVARI_TEST_VAR"), "value 1");
  EXPECT_EQ(os.environment("KELVARI_TEST_UNSET_VAR"), "");
  EXPECT_TRUE(os.has_argument("--touch"));
  // Arguments match whole: a prefix of "--touch" does not count.
  EXPECT_FALSE(os.has_argument("--tou"));
  // 1.7e9 seconds after the Unix epoch falls in November 2023, so a clock counting from system
  // start would fail here.
  EXPECT_GT(os.unix_time(), 1.7e9);
  EXPECT_FALSE(os.os_name().empty());
  EXPECT_FALSE(os.is_mobile());
  EXPECT_EQ(os.platform(), PlatformKind::DESKTOP);
  ::setenv("SteamDeck", "1", 1);
  // The same object has just answered DESKTOP, so the variable is looked up at the call and not
  // remembered from construction.
  EXPECT_EQ(os.platform(), PlatformKind::HANDHELD);
  ::unsetenv("SteamDeck");
  ::unsetenv("KELVARI_TEST_VAR");

  bool loopback = false;
  for (const auto& n : os.network_interfaces())
    for (const auto& a : n.addresses) loopback = loopback || a == "127.0.0.1";
  EXPECT_TRUE(loopback);

  os.set_clipboard_text("KLV-1234");
  EXPECT_EQ(os.clipboard_text(), "KLV-1234");
  const std::string id = os.device_id();
  EXPECT_EQ(id.size(), 32u);
  // A second object gives the same id, so it does not depend on the state of the first.
  EXPECT_EQ(DesktopOsServices().device_id(), id);  // kept in the user data folder
}

TEST(OsServices, LifecycleNoticesFireOnChangesOnly) {
  FakeOsServices os;
  std::vector<std::string> heard;
  os.focus_changed.connect([&](bool f) { heard.push_back(f ? "focus" : "blur"); });
  os.entered_background.connect([&] { heard.push_back("background"); });
  os.resumed_from_background.connect([&] { heard.push_back("resumed"); });
  os.close_requested.connect([&] { heard.push_back("close"); });
  EXPECT_TRUE(os.has_focus());
  os.notify_focus(true);
  os.notify_focus(false);
  os.notify_focus(false);
  os.notify_background(true);
  os.notify_background(true);
  os.notify_background(false);
  os.notify_focus(true);
  os.notify_close_request();
  os.notify_close_request();
  // Nine notices leave six entries. The first focus notice repeats the starting state, and the
  // second blur and second background repeat the one before, so all three are silent. A close
  // request is an event and not a state, so both are heard.
  EXPECT_EQ(heard, (std::vector<std::string>{"blur", "background", "resumed", "focus", "close", "close"}));
  EXPECT_FALSE(os.in_background());
}

TEST(OsServices, TestsCanPretendToBeAnotherPlatform) {
  EXPECT_NE(dynamic_cast<DesktopOsServices*>(&os_services()), nullptr);  // the default
  services().reset();
  // The registry takes ownership, and the reference keeps the fake's own fields within reach. The
  // cast holds because the object handed over is a FakeOsServices.
  auto& fake = static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  fake.kind = PlatformKind::ANDROID;
  fake.env["SteamDeck"] = "0";
  EXPECT_EQ(&os_services(), &fake);
  EXPECT_TRUE(os_services().is_mobile());
  EXPECT_STREQ(platform_kind_name(os_services().platform()), "android");
  EXPECT_TRUE(os_services().open_url("https://example.com/applink/google?k=1"));
  EXPECT_FALSE(os_services().open_url("intent://x"));
  // The fake records an address whether it accepts or refuses it, so the refused intent address
  // counts too.
  EXPECT_EQ(fake.opened_urls.size(), 2u);
  EXPECT_EQ(os_services().environment("SteamDeck"), "0");
}

TEST(OsDeviceId, StablePerAccountAndMachine) {
  const fs::path folder = user_data_dir() / "a";
  // The id depends on both a secret stored in the folder and the machine's name, which is why
  // changing either one below must change the id.
  const std::string id = load_or_create_device_id(folder, "machine-1");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(load_or_create_device_id(folder, "machine-1"), id);
  // The folder copied to another machine gives another id; so does another account.
  EXPECT_NE(load_or_create_device_id(folder, "machine-2"), id);
  EXPECT_NE(load_or_create_device_id(user_data_dir() / "b", "machine-1"), id);
  // The stored secret is not the id itself.
  EXPECT_NE(read_text_file(folder / std::string(DEVICE_ID_FILE)), id);
}

TEST(OsDeviceId, DamagedOrUnwritableSecret) {
  const fs::path folder = user_data_dir() / "c";
  const std::string id = load_or_create_device_id(folder, "m");
  ASSERT_TRUE(write_file_atomic(folder / std::string(DEVICE_ID_FILE), "not hex at all"));
  const std::string replaced = load_or_create_device_id(folder, "m");
  EXPECT_NE(replaced, id);
  // The replacement was written back: if the damaged file had stayed, each call would make yet
  // another id.
  EXPECT_EQ(load_or_create_device_id(folder, "m"), replaced);

  // A plain file stands where the folder should be, so nothing can be stored beneath it. The
  // caller still gets a full id, and only the log tells that it will not last.
  ASSERT_TRUE(write_file_atomic(user_data_dir() / "plain_file", "x"));
  // The capture has to exist before the call whose warning it is to catch.
  LogCapture logs;
  const std::string transient = load_or_create_device_id(user_data_dir() / "plain_file", "m");
  EXPECT_EQ(transient.size(), 32u);
  EXPECT_TRUE(logs.contains("DeviceId: could not keep the device id"));
}

}  // namespace
