// Backend sign-in: the anonymous account of this install, sessions that bring
// their own token, and what never reaches the log.

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "game/online/install_secret.h"
#include "game/online/provider_factory.h"
#include "online/online_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

constexpr const char* SIGN_IN = "/api/collections/users/auth-with-password";
constexpr const char* CREATE = "/api/collections/users/records";

using SignIn = OnlineTest;

// The capture opens before the first provider and stays open to the end, so the log checks below
// cover both the first start and the restart.
TEST_F(SignIn, AnonymousAccountIsMadeOnceAndReusedAcrossRestarts) {
  LogCapture log;
  {
    auto provider = make_provider();
    EXPECT_TRUE(finish(provider->has_authenticated_session()));
  }
  EXPECT_EQ(backend.primary().requests("POST", CREATE), 1);
  EXPECT_EQ(log.count("Cloud: Authenticated anonymously successfully!"), 1u);

  backend.restart();
  auto again = make_provider();
  EXPECT_TRUE(finish(again->has_authenticated_session()));
  EXPECT_EQ(backend.primary().requests("POST", CREATE), 1) << "the same install signs in to the same account";
  // A fresh account costs two sign-in posts, as the Steam fallback in the table further down also
  // shows. The provider made after the restart adds one: 2 + 1 = 3. The bench's counts carry on
  // across restart().
  EXPECT_EQ(backend.primary().requests("POST", SIGN_IN), 3);

  // What the log must never hold: the secret's password, a token, a header.
  const auto secret = load_or_create_install_secret(user_data_dir() / std::string(INSTALL_SECRET_FILE));
  ASSERT_TRUE(secret.has_value());
  // The password is derived again from the stored secret and the user id, so the search looks for
  // the real value and not a sample.
  const std::string password = anonymous_credentials(auth->user_id, *secret).password;
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("Bearer"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("Authorization"), std::string::npos) << line.text;
  }
}

TEST_F(SignIn, IdAndBuiltInSaltNoLongerOpenTheAccount) {
  auto provider = make_provider();
  ASSERT_TRUE(finish(provider->has_authenticated_session()));
  // The account name follows from the user id alone: "u_" and the first 20 hex digits of its MD5.
  // The name can therefore be right here while the password, hashed from the id and a constant,
  // must still be refused.
  const std::string username = "u_" + md5_hex(auth->user_id).substr(0, 20);
  const BenchReply guessed = backend.admin(
      "POST", SIGN_IN, Dict{{"identity", username}, {"password", md5_hex(auth->user_id + "QuietHiddenCrux907?")}});
  EXPECT_NE(guessed.status, 200);
  EXPECT_FALSE(dict_has(guessed.body, "token"));
}

TEST_F(SignIn, SessionsThatBringTheirOwnToken) {
  struct Case {
    const char* name;
    bool oauth, steam, logged_in;
    std::string token;
    bool signed_in;
    // Counts posts to the sign-in path. Zero means that the session's own token, or the lack of a
    // session, settled the matter without the anonymous account.
    int anonymous_requests;
  };
  const Case cases[] = {
      {"google with a token", true, false, true, "session-token", true, 0},
      {"google without a token never falls back", true, false, true, "", false, 0},
      {"signed out", false, false, false, "", false, 0},
      {"steam with a token", false, true, true, "steam-token", true, 0},
      {"steam without one falls back to the anonymous account", false, true, true, "", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend for each case starts the counts at zero and holds no account yet, which is why
    // the fallback case costs two posts and not one.
    Backend bench;
    const Watch watched(*this, bench);
    point_at(bench.primary().url());
    auth->oauth = c.oauth;
    auth->steam = c.steam;
    auth->logged_in = c.logged_in;
    auth->token = c.token;
    auto provider = make_provider();
    EXPECT_EQ(finish(provider->has_authenticated_session()), c.signed_in);
    EXPECT_EQ(bench.primary().requests("POST", SIGN_IN), c.anonymous_requests);
    if (c.anonymous_requests == 0) {
      EXPECT_EQ(bench.primary().requests("POST", CREATE), 0);
    }
  }
}

TEST_F(SignIn, RefusedFallbacksOfAPlatformSessionEndInRecovery) {
  struct Case {
    int status;  // what every anonymous sign-in answers
    // The provider's count of refused fallbacks after three calls. The three refusals together
    // give a single mark; a 500 leaves both numbers at zero.
    int fallbacks;
    int marks;
  };
  // A 200 without a token is no sign-in; a server failure is not a refusal.
  const Case cases[] = {{200, 3, 1}, {400, 3, 1}, {404, 3, 1}, {500, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Backend bench;
    const Watch watched(*this, bench);
    point_at(bench.primary().url());
    auth->steam = true;
    // The auth object is shared by all the cases, so a mark left by the one before would be
    // counted again.
    auth->unrecoverable_marks = 0;
    const size_t rule = bench.primary().add_rule({"POST", SIGN_IN, Fault::FORCE_STATUS, -1, c.status});
    auto provider = make_provider();
    LogCapture log;
    // All three calls go to one provider, because failed_fallbacks() is read from that object.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(finish(provider->has_authenticated_session()));
    // At least three and not exactly three, since one call may post the sign-in more than once.
    EXPECT_GE(bench.primary().hits(rule), 3);
    EXPECT_EQ(log.count("Authenticated anonymously successfully!"), 0u);
    EXPECT_EQ(log.count("Cloud: Failed to authenticate."), 3u);
    EXPECT_EQ(provider->failed_fallbacks(), c.fallbacks);
    EXPECT_EQ(auth->unrecoverable_marks, c.marks);
  }
}

TEST_F(SignIn, OneSignInAtATime) {
  // The delayed first answer keeps the first call open while the second begins. One created
  // account shows that the two did not each make their own.
  backend.primary().add_rule({"POST", SIGN_IN, Fault::DELAY_FIRST_BYTE, 1, 0, 200});
  auto provider = make_provider();
  Task<bool> first = provider->has_authenticated_session();
  Task<bool> second = provider->has_authenticated_session();
  EXPECT_TRUE(finish(std::move(first)));
  EXPECT_TRUE(finish(std::move(second)));
  EXPECT_EQ(backend.primary().requests("POST", CREATE), 1);
}

}  // namespace

namespace {

TEST(ProviderFactory, ReleaseBuildsGetTheCloudProvider) {
  EXPECT_NE(dynamic_cast<PocketbaseProvider*>(make_data_provider(BuildKind::RELEASE).get()), nullptr);
  // The other kinds still return a provider, but of another type, and it reports through offers()
  // that it has no session check.
  for (BuildKind kind : {BuildKind::DEVELOPMENT, BuildKind::WEB}) {
    const auto provider = make_data_provider(kind);
    EXPECT_EQ(dynamic_cast<PocketbaseProvider*>(provider.get()), nullptr);
    EXPECT_FALSE(provider->offers(ProviderOp::HAS_AUTHENTICATED_SESSION));
  }
}

}  // namespace
