// The per-install secret behind the anonymous account's password.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "game/online/install_secret.h"
#include "support/temp_dir.h"

using namespace kelvari;
using namespace kelvari::online;
namespace fs = std::filesystem;

namespace {

// Creates and reloads secrets in temporary directories, checking size, file mode and reuse, then
// derives account credentials from ids and secrets held in memory. The mode here is 0600 and is
// what both a new file and a repaired one must end with.
constexpr fs::perms OWNER_ONLY = fs::perms::owner_read | fs::perms::owner_write;

TEST(InstallSecret, MadeOnceOwnerOnlyAndReused) {
  testkit::TempDir dir;
  // The "nested" directory does not exist yet, so the first load has to create the parent as well
  // as the file.
  const fs::path file = dir.path() / "nested" / std::string(INSTALL_SECRET_FILE);
  const auto first = load_or_create_install_secret(file);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), INSTALL_SECRET_BYTES);
  // Masking with perms::all keeps the special bits too, so the mode must match exactly.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, OWNER_ONLY);
  EXPECT_EQ(load_or_create_install_secret(file), first);

  testkit::TempDir other;
  EXPECT_NE(load_or_create_install_secret(other.path() / "s"), first) << "every install draws its own";
}

TEST(InstallSecret, WideFileIsNarrowedDamagedFileIsKept) {
  testkit::TempDir dir;
  const fs::path wide = dir.path() / "wide";
  ASSERT_TRUE(write_file_atomic(wide, std::string(INSTALL_SECRET_BYTES, 'k')));
  // Mode 0644: the load must keep the content and drop the two extra read bits.
  fs::permissions(wide,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(load_or_create_install_secret(wide), std::string(INSTALL_SECRET_BYTES, 'k'));
  EXPECT_EQ(fs::status(wide).permissions() & fs::perms::all, OWNER_ONLY);

  const fs::path short_file = dir.path() / "short";
  ASSERT_TRUE(write_file_atomic(short_file, "abc"));
  // Three bytes are not a full secret, so the load gives no value and leaves the file alone. A
  // fresh secret would yield a different password for the same id, as the next test shows.
  EXPECT_FALSE(load_or_create_install_secret(short_file).has_value());
  EXPECT_EQ(read_text_file(short_file), "abc") << "never replaced behind the player's back";
}

// The username depends on the player id alone, while the password changes when either the id or
// the secret does.
TEST(InstallSecret, PasswordNeedsTheSecretNotJustTheId) {
  const std::string secret_a(INSTALL_SECRET_BYTES, 'a');
  const std::string secret_b(INSTALL_SECRET_BYTES, 'b');
  const AnonymousCredentials a = anonymous_credentials("player-1", secret_a);
  EXPECT_EQ(a.username, "u_" + md5_hex("player-1").substr(0, 20));
  EXPECT_EQ(a.password.size(), 64u);
  EXPECT_EQ(a.password, anonymous_credentials("player-1", secret_a).password);
  EXPECT_NE(a.password, anonymous_credentials("player-1", secret_b).password);
  EXPECT_NE(a.password, anonymous_credentials("player-2", secret_a).password);
  EXPECT_EQ(anonymous_credentials("player-1", secret_b).username, a.username);
  EXPECT_NE(a.password, md5_hex("player-1"));
}

}  // namespace
