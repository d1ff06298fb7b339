// The command line and the configuration file of the server.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "server/server_config.h"
#include "support/temp_dir.h"

namespace kelvari::server {
namespace {

TEST(ServerConfig, DefaultsListenOnLoopbackWithDataInTheUserFolder) {
  ServerConfig config;
  std::string error;
  ASSERT_TRUE(load_config_file(config, {}, error)) << error;
  EXPECT_EQ(config.host, "127.0.0.1");
  EXPECT_EQ(config.port, 8090);
  EXPECT_EQ(config.data_dir, user_data_dir() / "server");
  EXPECT_TRUE(config.tls_cert.empty());
}

TEST(ServerConfig, ReadsTheCommandLine) {
  ServerConfig config;
  CommandLine line = parse_command_line(
      {"--listen", "0.0.0.0:9000", "--data-dir", "/srv/k", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, config);
  ASSERT_TRUE(line.ok) << line.error;
  EXPECT_EQ(config.host, "0.0.0.0");
  EXPECT_EQ(config.port, 9000);
  EXPECT_EQ(config.data_dir, "/srv/k");
  EXPECT_EQ(config.tls_cert, "c.pem");
  EXPECT_EQ(config.tls_key, "k.pem");
  EXPECT_EQ(parse_command_line({"--listen", "[::1]:80"}, config).ok, true);
  EXPECT_EQ(config.host, "::1");
  EXPECT_EQ(parse_command_line({"admin-create", "a@b"}, config).command,
            (std::vector<std::string>{"admin-create", "a@b"}));

  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--listen"}, {"--listen", "8090"}, {"--listen", "host:99999"}, {"--listen", "host:x"}, {"--frobnicate"}}) {
    ServerConfig fresh;
    EXPECT_FALSE(parse_command_line(bad, fresh).ok) << bad[0];
  }
}

TEST(ServerConfig, TheFileSetsValuesAndTheCommandLineWins) {
  testkit::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "server.cfg",
                                "[server]\nlisten=\"10.0.0.1:7000\"\nthreads=12\nmax_per_page=200\naccess_log=false\n"
                                "[auth]\ntoken_ttl_seconds=3600\nsign_in_max_failures_per_identity=9\n"));
  std::vector<std::string> args = {"--data-dir", (dir.path()).string(), "--listen", "127.0.0.1:7001"};
  ServerConfig config;
  ASSERT_TRUE(parse_command_line(args, config).ok);
  std::string error;
  ASSERT_TRUE(load_config_file(config, args, error)) << error;
  EXPECT_EQ(config.host, "127.0.0.1");
  EXPECT_EQ(config.port, 7001);
  EXPECT_EQ(config.threads, 12);
  EXPECT_EQ(config.max_per_page, 200);
  EXPECT_FALSE(config.access_log);
  EXPECT_EQ(config.token_ttl_seconds, 3600);
  EXPECT_EQ(config.sign_in_limits.max_per_identity, 9);
}

TEST(ServerConfig, RefusesBadFilesAndHalfTls) {
  testkit::TempDir dir;
  const char* bad_files[] = {"[server]\nthreads=0\n", "[server]\nthreads=\"many\"\n", "[server]\nlisten=\"nowhere\"\n",
                             "[auth]\ntoken_ttl_seconds=1\n", "[server]\naccess_log=3\n"};
  for (const char* text : bad_files) {
    ASSERT_TRUE(write_file_atomic(dir / "bad.cfg", text));
    ServerConfig config;
    std::vector<std::string> args = {"--config", (dir / "bad.cfg").string(), "--data-dir", dir.path().string()};
    parse_command_line(args, config);
    std::string error;
    EXPECT_FALSE(load_config_file(config, args, error)) << text;
    EXPECT_FALSE(error.empty());
  }
  ServerConfig missing;
  std::vector<std::string> args = {"--config", (dir / "none.cfg").string()};
  parse_command_line(args, missing);
  std::string error;
  EXPECT_FALSE(load_config_file(missing, args, error));

  ServerConfig half;
  args = {"--data-dir", dir.path().string(), "--tls-cert", "c.pem"};
  parse_command_line(args, half);
  EXPECT_FALSE(load_config_file(half, args, error));
}

}  // namespace
}  // namespace kelvari::server
