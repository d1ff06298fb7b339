#pragma once
// A throwaway PostgreSQL cluster for one test process: a copy of a cluster
// made once by initdb, in a temporary folder, the server on a free 127.0.0.1
// port with its socket in that folder, a fresh database per test. A watchdog process stops the
// cluster and deletes the folder once the test process ends, however it ends.
// initdb refuses to run as root, so as root the tools run as the "postgres"
// account (or "nobody" when there is none).

#include <filesystem>
#include <string>

namespace kelvari::testkit {

class PgCluster {
 public:
  // The process's cluster, started on first use; nullptr with `why` set when
  // PostgreSQL is not installed or would not start.
  static PgCluster* shared(std::string& why);
  // A cluster of its own that keeps fsync and synchronous_commit on, for
  // figures of a durable setup (benchmarks); removed when the process ends.
  static PgCluster* start_durable(std::string& why);
  // The server's main process (its workers are its children); 0 if unknown.
  int postmaster_pid() const;

  // A new empty database; answers its connection string.
  std::string create_database();
  int port() const { return _port; }

  // Stops the server at once, as a crash would (in-flight transactions are
  // lost), and starts it again on the same port; for tests of an outage.
  bool stop_immediately();
  bool start_again();

  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

 private:
  PgCluster() = default;
  bool start(std::string& why);
  // initdb into `data`.
  bool init_data(const std::filesystem::path& data) const;
  // initdb is most of a cluster's start: it runs once per machine into a
  // template in /tmp, which each process copies; false when no copy could
  // be had (initdb is then run here).
  bool copy_template() const;
  // Gives a folder made as root to the account that owns the cluster's folder.
  bool own(const std::filesystem::path& dir) const;
  // Runs a PostgreSQL tool as the cluster's user; true when it succeeded.
  bool run_tool(const std::string& tool, const std::string& args) const;

  std::filesystem::path _bin;
  std::filesystem::path _dir;
  std::string _runner;  // "runuser -u postgres --" as root, else ""
  int _port = 0;
  int _databases = 0;
  std::string _options;  // the server's options, kept for a restart
  bool _durable = false;
};

}  // namespace kelvari::testkit
