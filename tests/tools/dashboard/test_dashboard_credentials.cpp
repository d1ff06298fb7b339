// The administrator's credentials at rest and on the way out: encrypted
// under a pass phrase, a clear-text file read only to be encrypted, and no
// sign-in over plain HTTP except to this machine.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dashboard/credentials.h"
#include "dashboard/session.h"
#include "dashboard_fixture.h"
#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "support/temp_dir.h"

namespace kelvari::dashboard {
namespace {

using testkit::TempDir;

// Checks how the administrator's credentials are stored, read back and withheld from unsuitable
// servers. The encrypted writer and reader are run as a pair on one file, whose bytes must show
// neither field and whose mode must bar other users. The clear-text reader is tried on good and
// malformed files. The address rule is tested by itself first and then through a whole
// DashboardSession, where the refusal has to reach the model's status without a sign-in request.
TEST(DashboardCredentials, EncryptedUnderThePassPhraseAndOwnerOnly) {
  TempDir dir;
  const auto path = dir.path() / CREDENTIALS_FILE_NAME;
  ASSERT_TRUE(write_credentials(path, {"admin@kelvari.test", "hunter2 but longer"}, "the pass phrase"));
  const std::string stored = read_text_file(path).value_or("");
  EXPECT_EQ(stored.find("hunter2"), std::string::npos);
  EXPECT_EQ(stored.find("admin@kelvari.test"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // 0077 masks the group and other bits: mode 0600 leaves 0, while 0644 would leave 044 and fail.
  EXPECT_EQ(info.st_mode & 0077, 0u) << "readable by others";

  Credentials out;
  EXPECT_EQ(read_credentials(path, "the pass phrase", out), CredentialsRead::OK);
  EXPECT_EQ(out.identity, "admin@kelvari.test");
  EXPECT_EQ(out.password, "hunter2 but longer");
  EXPECT_EQ(read_credentials(path, "another phrase", out), CredentialsRead::WRONG_PASSPHRASE);
  EXPECT_EQ(read_credentials(dir.path() / "none", "the pass phrase", out), CredentialsRead::MISSING);
}

// Both fields must be present and be strings; a further key does no harm.
TEST(DashboardCredentials, PlainFilesAreReadOnlyInTheirShape) {
  TempDir dir;
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"email": "a@b.c", "password": "pw", "other": 1})", true},
      {R"({"email": "a@b.c"})", false},
      {R"({"email": 7, "password": "pw"})", false},
      {R"(["a@b.c", "pw"])", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / PLAIN_CREDENTIALS_FILE_NAME;
    ASSERT_TRUE(write_file_atomic(path, c.text));
    EXPECT_EQ(read_plain_credentials(path).has_value(), c.reads) << c.text;
  }
}

// The host is compared as a whole, so 127.0.0.1.example.net is refused although it begins with the
// loopback address. The scheme counts too: ftp is refused even to 127.0.0.1.
TEST(DashboardCredentials, SignInOnlyOverHttpsOrToThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.kelvari-marquell.net", true}, {"http://127.0.0.1:8090", true},
      {"http://localhost", true},                 {"http://[::1]:8090/", true},
      {"http://api.kelvari-marquell.net", false}, {"http://127.0.0.1.example.net", false},
      {"http://localhost.example.net:80", false}, {"ftp://127.0.0.1", false},
      {"http://evil@example.net", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(sign_in_allowed(url), allowed) << url;
}

TEST(DashboardCredentials, APlainHttpServerElsewhereGetsNoSignIn) {
  TempDir dir;
  ASSERT_TRUE(write_credentials(dir.path() / CREDENTIALS_FILE_NAME, {"a@b.c", "pw"}, "phrase"));
  DashboardModel model{testing::fixture_catalog()};
  HttpClient http;
  SessionOptions o;
  o.base_url = "http://stats.example.net";
  o.credentials_path = dir.path() / CREDENTIALS_FILE_NAME;
  // The phrase matches the one the file was written under, so the refusal can only come from the
  // server's address.
  o.ask_passphrase = []() -> Task<std::optional<std::string>> { co_return std::string("phrase"); };
  DashboardSession session(model, http, o);
  Task<void> fetch = session.fetch_main(28);
  // The fetch is a coroutine driven by the scheduler. 100 frames of 0.01 s cap the wait at one
  // second of scheduler time, so a stuck fetch fails the next assertion instead of hanging.
  for (int i = 0; i < 100 && !fetch.done(); ++i) Scheduler::main().advance_frame(0.01);
  ASSERT_TRUE(fetch.done());
  EXPECT_EQ(model.status(),
            "[color=red]No sign-in over plain HTTP to stats.example.net: use https:// (plain HTTP only to this "
            "machine).[/color]");
  EXPECT_EQ(session.sign_in_requests(), 0);
  EXPECT_FALSE(session.fetching());
}

}  // namespace
}  // namespace kelvari::dashboard
