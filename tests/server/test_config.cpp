// The command line and the configuration file of the server.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "server/http_server.h"
#include "server/pg_store.h"
#include "server/schema.h"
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
                                "[auth]\ntoken_ttl_seconds=3600\nsign_in_max_failures_per_identity=9\n"
                                "[storage]\nkind=\"postgresql\"\npostgres=\"host=db dbname=k\"\npool_size=8\n"
                                "postgres_password_file=\"/etc/k/pw\"\nstatement_timeout_ms=2500\n"));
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
  EXPECT_EQ(config.storage_kind, "postgresql");
  EXPECT_EQ(config.postgres, "host=db dbname=k");
  EXPECT_EQ(config.postgres_password_file, "/etc/k/pw");
  EXPECT_EQ(config.pool_size, 8);
  EXPECT_EQ(config.statement_timeout_ms, 2500);
}

// A store that cannot reach its database says where it tried, never with
// what password, whether the string is well formed or not.
TEST(ServerConfig, PostgresErrorsNameHostAndDatabaseOnly) {
  for (const char* conninfo : {"host=127.0.0.1 port=1 dbname=kelvari user=k password=hunter2 connect_timeout=2",
                               "postgresql://k:hunter2@127.0.0.1:1/kelvari", "host=127.0.0.1 password=hunter2 oops"}) {
    PgStore store(PgSettings{conninfo, "hunter3", 2, 1000});
    Schema schema;
    std::string error;
    ASSERT_TRUE(schema.load(builtin_schema_text(), error)) << error;
    EXPECT_FALSE(store.open(schema, error)) << conninfo;
    EXPECT_EQ(error.find("hunter"), std::string::npos) << error;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(describe_conninfo(conninfo).find("hunter"), std::string::npos);
  }
  EXPECT_EQ(describe_conninfo("host=db.internal port=5433 dbname=kelvari password=x"),
            "database \"kelvari\" on db.internal:5433");
}

TEST(ServerConfig, RefusesBadFilesAndHalfTls) {
  testkit::TempDir dir;
  const char* bad_files[] = {"[server]\nthreads=0\n",          "[server]\nthreads=\"many\"\n",
                             "[server]\nlisten=\"nowhere\"\n", "[auth]\ntoken_ttl_seconds=1\n",
                             "[server]\naccess_log=3\n",       "[storage]\nkind=\"mysql\"\n",
                             "[storage]\npool_size=-1\n",      "[server]\ntrusted_proxies=\"10.0.0.1, proxy\"\n"};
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

// The server rates runs with the game's content: it does not start without it.
TEST(ServerConfig, RefusesToStartWithoutTheGameContent) {
  testkit::TempDir dir;
  ASSERT_TRUE(fs::create_directories(dir / "empty_content"));
  ASSERT_TRUE(write_file_atomic(dir / "server.cfg",
                                "[game]\ncontent_dir=\"" + (dir / "nowhere").string() + "\"\nbalance_version=3\n"));
  ServerConfig config;
  std::vector<std::string> args = {"--data-dir", dir.path().string()};
  ASSERT_TRUE(parse_command_line(args, config).ok);
  std::string error;
  ASSERT_TRUE(load_config_file(config, args, error)) << error;
  EXPECT_EQ(config.balance_version, 3);
  for (const fs::path& content : {dir / "nowhere", dir / "empty_content"}) {
    SCOPED_TRACE(content.string());
    config.port = 0;
    config.content_dir = content;
    KelvariServer server(config);
    error.clear();
    EXPECT_FALSE(server.open(error));
    EXPECT_NE(error.find("[game] content_dir"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvari::server
